// The live service's stream as the recorder writes it: the bytes the tuner
// delivered to the pipeline (the service's PMT, elementary streams, EIT and
// TOT, already filtered by PID), kept in a bounded ring, with every PAT
// packet replaced by one that lists this service alone, so a recording is a
// playable single-service transport stream.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zantsim::live {

// Writes into `packet` (188 bytes) a PAT that lists one service alone.
void writeSingleServicePat(uint8_t* packet, uint16_t transportStreamId, uint16_t programNumber, uint16_t pmtPid,
                           uint8_t continuityCounter);

class StreamRecord {
 public:
  static constexpr size_t kRingBytes = 4u << 20;  // about a minute of a full-segment stream

  // Starts a new stream (a channel change): what was kept is dropped.
  void start(uint16_t transportStreamId, uint16_t programNumber, uint16_t pmtPid);
  void append(const uint8_t* data, size_t length);
  // Bytes delivered since start(), in whole packets.
  uint64_t received() const;
  // The packets from `from` to `to` (multiples of 188; what the ring no
  // longer holds is skipped), with PAT packets rewritten.
  void copy(uint64_t from, uint64_t to, std::string* out);

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> ring_;
  uint64_t total_ = 0;
  uint16_t tsid_ = 0;
  uint16_t program_ = 0;
  uint16_t pmtPid_ = 0;
  uint8_t patCounter_ = 0;
};

}  // namespace zantsim::live
