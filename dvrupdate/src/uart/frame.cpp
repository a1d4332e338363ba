/*
 * Builds outgoing frames and parses incoming bytes into FrameRecords. buildFrame writes big-endian
 * fields and a 16-bit sum. FrameRecord::make produces the record the parser would: it builds the
 * wire frame only to get the checksum, and stores fields low byte first. FrameParser is a
 * byte-at-a-time state machine (sync pair, type, code, length, payload, checksum) that keeps a
 * running sum and, in finish, hands a matching record to the callback and starts over.
 */
#include "uart/frame.h"

#include <cstring>

namespace dashlift {

size_t buildFrame(uint8_t type, uint16_t code, std::span<const uint8_t> payload, uint8_t (&out)[kMaxFrame]) {
  if (payload.size() > kMaxPayload) return 0;
  const size_t n = payload.size();
  out[0] = 0xA5;
  out[1] = 0x5A;
  out[2] = type;
  out[3] = static_cast<uint8_t>(code >> 8);
  out[4] = static_cast<uint8_t>(code);
  out[5] = static_cast<uint8_t>(n >> 8);
  out[6] = static_cast<uint8_t>(n);
  if (n) std::memcpy(out + 7, payload.data(), n);
  uint16_t sum = 0;
  // The sum wraps at 16 bits. Example: type 0x10, code 0x0010, no payload: A5+5A+10+00+10+00+00 =
  // 0x011F, so the frame ends 01 1F and is 9 bytes long.
  for (size_t i = 0; i < 7 + n; ++i) sum = static_cast<uint16_t>(sum + out[i]);
  out[7 + n] = static_cast<uint8_t>(sum >> 8);
  out[8 + n] = static_cast<uint8_t>(sum);
  return n + kFrameOverhead;
}

FrameRecord FrameRecord::make(uint8_t type, uint16_t code, std::span<const uint8_t> payload) {
  FrameRecord r;
  // Longer payloads are cut to 64 bytes, so buildFrame below never refuses them.
  const size_t n = payload.size() > kMaxPayload ? kMaxPayload : payload.size();
  uint8_t wire[kMaxFrame];
  buildFrame(type, code, payload.first(n), wire);
  r.bytes[0] = 0x5A;
  r.bytes[1] = 0xA5;
  r.bytes[2] = type;
  r.bytes[3] = static_cast<uint8_t>(code);
  r.bytes[4] = static_cast<uint8_t>(code >> 8);
  r.bytes[5] = static_cast<uint8_t>(n);
  r.bytes[6] = static_cast<uint8_t>(n >> 8);
  if (n) std::memcpy(r.bytes.data() + 7, payload.data(), n);
  // The wire checksum is high byte first, so its bytes swap to match the parser's low-byte-first
  // record.
  r.bytes[71] = wire[8 + n];
  r.bytes[72] = wire[7 + n];
  return r;
}

void FrameParser::reset() {
  stage_ = Stage::Sync;
  previous_ = 0;
  fieldBytes_ = 0;
  length_ = 0;
  payloadBytes_ = 0;
  sum_ = 0;
  // Clearing the record makes bytes past a short payload read as zero instead of keeping the
  // previous frame's bytes.
  record_.bytes.fill(0);
}

void FrameParser::feedByte(uint8_t b) {
  switch (stage_) {
    case Stage::Sync:
      // A match clears previous_ so this 5A cannot pair again. Example: A5 A5 5A syncs on the
      // second A5.
      if (previous_ == 0xA5 && b == 0x5A) {
        record_.bytes[0] = 0x5A;
        record_.bytes[1] = 0xA5;
        sum_ = 0xA5 + 0x5A;
        stage_ = Stage::Type;
        previous_ = 0;
      } else {
        previous_ = b;
      }
      return;
    case Stage::Type:
      record_.bytes[2] = b;
      sum_ = static_cast<uint16_t>(sum_ + b);
      stage_ = Stage::Code;
      fieldBytes_ = 0;
      return;
    case Stage::Code:
      // High byte first on the wire, low byte first in the record.
      record_.bytes[fieldBytes_ == 0 ? 4 : 3] = b;
      sum_ = static_cast<uint16_t>(sum_ + b);
      if (++fieldBytes_ == 2) {
        stage_ = Stage::Length;
        fieldBytes_ = 0;
      }
      return;
    case Stage::Length:
      record_.bytes[fieldBytes_ == 0 ? 6 : 5] = b;
      sum_ = static_cast<uint16_t>(sum_ + b);
      // length_ starts at 0 from reset, so the high byte arrives first. Example: 00 40 gives 64
      // and is accepted; 00 41 gives 65 and is dropped.
      length_ = static_cast<uint16_t>((length_ << 8) | b);
      if (++fieldBytes_ == 2) {
        fieldBytes_ = 0;
        if (length_ > kMaxPayload) {
          ++dropped_;
          reset();
        } else {
          payloadBytes_ = 0;
          // A zero-length frame goes straight to its checksum.
          stage_ = length_ ? Stage::Payload : Stage::Checksum;
        }
      }
      return;
    case Stage::Payload:
      record_.bytes[7 + payloadBytes_] = b;
      sum_ = static_cast<uint16_t>(sum_ + b);
      if (++payloadBytes_ == length_) stage_ = Stage::Checksum;
      return;
    case Stage::Checksum:
      // Checksum bytes are not added to sum_; the high byte arrives first and goes to index 72.
      record_.bytes[fieldBytes_ == 0 ? 72 : 71] = b;
      if (++fieldBytes_ == 2) finish();
      return;
  }
}

void FrameParser::finish() {
  if (record_.checksum() == sum_) {
    ++delivered_;
    if (onFrame_) onFrame_(record_);
  } else {
    ++dropped_;
  }
  // The callback gets the record before this reset clears it, so it must copy anything it keeps.
  reset();
}

}  // namespace dashlift
