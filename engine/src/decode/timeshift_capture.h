// What the broadcast sends of a live service as it goes on air: a second
// file tuner on the service's multiplex, paced by the stream's clock (so it
// follows the broadcast whatever the player does: pausing, reading ahead),
// with the service's PIDs only. Its packets go to the recorder's stream and
// the time-shift buffer. PAT packets are rewritten to list the service
// alone, as a recording's are.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/tuner_feed.h"

namespace zantsim::decode {

class TimeShiftCapture {
 public:
  struct Service {
    std::u16string multiplexPath;
    uint16_t transportStreamId = 0;
    uint16_t programNumber = 0;
    uint16_t pmtPid = 0;
    std::vector<uint16_t> pids;  // besides the PAT and the PMT
  };
  // Whole packets, with the moment (on clockMs()) they went on air; called
  // on the capture tuner's thread.
  using Sink = std::function<void(const uint8_t* packets, size_t length, uint64_t airMs)>;
  // Starts at `fromMs` of the recording (the point the broadcast has reached).
  static std::unique_ptr<TimeShiftCapture> start(const Service& service, uint64_t fromMs, Sink sink,
                                                 std::function<uint64_t()> clockMs, std::string* why);
  ~TimeShiftCapture();  // the tuner stops (no call to the sink after this)

 private:
  TimeShiftCapture(Sink sink, const Service& service, std::function<uint64_t()> clockMs)
      : sink_(std::move(sink)), service_(service), clockMs_(std::move(clockMs)) {}
  size_t onData(const uint8_t* data, size_t length);

  Sink sink_;
  const Service service_;
  std::function<uint64_t()> clockMs_;
  std::unique_ptr<TunerFeed> tuner_;
  std::vector<uint8_t> carry_;  // a packet split across two deliveries
  std::vector<uint8_t> out_;
  uint8_t patCounter_ = 0;
  uint64_t earlyMs_ = 0;  // how much earlier than delivered the bytes went on air
};

}  // namespace zantsim::decode
