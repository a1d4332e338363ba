// What the broadcast sends while the viewer is behind live: a second file
// tuner on the service's multiplex, paced by the stream's clock (so it
// follows the broadcast as it goes on air, whatever the player does), with
// the service's PIDs only, writing into the time-shift buffer. PAT packets
// are rewritten to list the service alone, as a recording's are.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/tuner_feed.h"
#include "live/timeshift_buffer.h"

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
  // Starts at `fromMs` of the recording (the point the broadcast has
  // reached); each part written carries the moment (on clockMs()) it went
  // on air.
  static std::unique_ptr<TimeShiftCapture> start(const Service& service, uint64_t fromMs, live::TimeShiftBuffer& buffer,
                                                 std::function<uint64_t()> clockMs, std::string* why);
  ~TimeShiftCapture();  // the tuner stops before the buffer can go

 private:
  TimeShiftCapture(live::TimeShiftBuffer& buffer, const Service& service, std::function<uint64_t()> clockMs)
      : buffer_(buffer), service_(service), clockMs_(std::move(clockMs)) {}
  size_t onData(const uint8_t* data, size_t length);

  live::TimeShiftBuffer& buffer_;
  const Service service_;
  std::function<uint64_t()> clockMs_;
  std::unique_ptr<TunerFeed> tuner_;
  std::vector<uint8_t> carry_;  // a packet split across two deliveries
  std::vector<uint8_t> out_;
  uint8_t patCounter_ = 0;
  uint64_t earlyMs_ = 0;  // how much earlier than delivered the bytes went on air
};

}  // namespace zantsim::decode
