/*
 * Keeps the latest bytes delivered to the recorder in a fixed ring and hands them out as whole
 * packets with the PAT rewritten. total_ counts every byte appended since start(). A stream offset
 * therefore names one byte, and total_ modulo the ring size is where the next byte goes. The mutex
 * lets appends on one thread interleave with copies on another. start() must come first, because
 * with no ring, append and copy do nothing.
 */
#include "live/stream_record.h"

#include <algorithm>
#include <cstring>

#include "ts/crc32.h"

namespace zantsim::live {

void writeSingleServicePat(uint8_t* p, uint16_t tsid, uint16_t program, uint16_t pmtPid, uint8_t counter) {
  // section_length 13 covers the 5 header bytes after it, one 4-byte program entry and the CRC_32;
  // 0xC1 gives version 0 with current_next_indicator set.
  uint8_t section[16] = {0x00, 0xB0, 13,
                         static_cast<uint8_t>(tsid >> 8), static_cast<uint8_t>(tsid), 0xC1, 0x00, 0x00,
                         static_cast<uint8_t>(program >> 8), static_cast<uint8_t>(program),
                         static_cast<uint8_t>(0xE0 | (pmtPid >> 8 & 0x1F)), static_cast<uint8_t>(pmtPid)};
  const uint32_t crc = ts::crc32(section, 12);
  section[12] = static_cast<uint8_t>(crc >> 24);
  section[13] = static_cast<uint8_t>(crc >> 16);
  section[14] = static_cast<uint8_t>(crc >> 8);
  section[15] = static_cast<uint8_t>(crc);
  // The packet is payload-unit-start on PID 0, payload only, with pointer_field 0; the bytes after
  // the section stay 0xFF stuffing.
  std::memset(p, 0xFF, 188);
  p[0] = 0x47;
  p[1] = 0x40;
  p[2] = 0x00;
  p[3] = static_cast<uint8_t>(0x10 | (counter & 0x0F));
  p[4] = 0x00;  // pointer_field
  std::memcpy(p + 5, section, sizeof section);
}

void StreamRecord::start(uint16_t transportStreamId, uint16_t programNumber, uint16_t pmtPid) {
  std::lock_guard lock(mutex_);
  ring_.assign(kRingBytes, 0);
  total_ = 0;
  tsid_ = transportStreamId;
  program_ = programNumber;
  pmtPid_ = pmtPid;
  patCounter_ = 0;
}

void StreamRecord::append(const uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  if (ring_.empty()) return;
  // An append larger than the ring keeps only its last ring-size bytes, counting the skipped ones
  // in total_.
  if (length > ring_.size()) {
    data += length - ring_.size();
    total_ += length - ring_.size();
    length = ring_.size();
  }
  size_t at = static_cast<size_t>(total_ % ring_.size());
  // A write that reaches the ring's end wraps: with a 10-byte ring, total_ 8 and 5 bytes, 2 go to
  // 8..9 and 3 to 0..2.
  const size_t first = std::min(length, ring_.size() - at);
  std::memcpy(ring_.data() + at, data, first);
  std::memcpy(ring_.data(), data + first, length - first);
  total_ += length;
}

uint64_t StreamRecord::received() const {
  std::lock_guard lock(mutex_);
  return total_ - total_ % 188;
}

void StreamRecord::copy(uint64_t from, uint64_t to, std::string* out) {
  std::lock_guard lock(mutex_);
  out->clear();
  if (ring_.empty()) return;
  const uint64_t end = std::min<uint64_t>(to, total_ - total_ % 188);
  const uint64_t oldest = total_ > ring_.size() ? total_ - ring_.size() : 0;
  // The stream starts on a packet boundary: packets start at multiples of 188.
  uint64_t at = std::max(from, oldest);
  // Rounds up to a packet start, so from 1000 begins at 1128.
  at = (at + 187) / 188 * 188;
  uint8_t packet[188];
  for (; at + 188 <= end; at += 188) {
    for (size_t i = 0; i < 188; ++i) packet[i] = ring_[static_cast<size_t>((at + i) % ring_.size())];
    if (packet[0] != 0x47) continue;  // out of step: never written as a packet
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    // The PAT counter persists across copy calls and only its low nibble is written.
    if (pid == 0x0000) writeSingleServicePat(packet, tsid_, program_, pmtPid_, patCounter_++);
    out->append(reinterpret_cast<const char*>(packet), 188);
  }
}

}  // namespace zantsim::live
