// Frames of the DVR serial link, in both directions (multi-byte fields
// big-endian on the wire):
//   A5 5A | type | code (2) | length N (2) | payload (N <= 64) | checksum (2)
// The checksum is the 16-bit sum of every byte before it, sync bytes included.
// Types: 0x10 tool to DVR, 0x20 acknowledgement, 0x80 indication.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace dashlift {

inline constexpr size_t kMaxPayload = 64;
inline constexpr size_t kFrameOverhead = 9;
inline constexpr size_t kMaxFrame = kMaxPayload + kFrameOverhead;  // 73

enum FrameType : uint8_t { kFrameToDvr = 0x10, kFrameAck = 0x20, kFrameInd = 0x80 };

// Bit 15 of a code asks for the current value (a query); without it the
// code orders an action.
inline constexpr uint16_t kQueryBit = 0x8000;

// A received frame as the handlers get it: 73 bytes with the two-byte fields
// stored low byte first: [0] 5A, [1] A5, [2] type, [3..4] code, [5..6] length,
// [7..] payload, [71..72] checksum.
struct FrameRecord {
  std::array<uint8_t, kMaxFrame> bytes{};

  uint8_t type() const { return bytes[2]; }
  uint16_t code() const { return static_cast<uint16_t>(bytes[3] | (bytes[4] << 8)); }
  uint16_t length() const { return static_cast<uint16_t>(bytes[5] | (bytes[6] << 8)); }
  const uint8_t* payload() const { return bytes.data() + 7; }
  uint16_t checksum() const { return static_cast<uint16_t>(bytes[71] | (bytes[72] << 8)); }
  // For tests and the simulated DVR: a record as the parser would produce it.
  static FrameRecord make(uint8_t type, uint16_t code, std::span<const uint8_t> payload);
};

// Writes the frame into out; returns its length (N + 9), or 0 when the
// payload is longer than 64 bytes (nothing is written then).
size_t buildFrame(uint8_t type, uint16_t code, std::span<const uint8_t> payload, uint8_t (&out)[kMaxFrame]);

// The receive parser, fed byte by byte. A complete frame whose checksum
// matches is handed to the callback; a mismatch is dropped. A length above 64
// drops the frame at once. After a frame (good, bad or dropped) the search for
// the sync pair starts again, so a stray A5 inside a payload cannot cut a
// frame short.
class FrameParser {
 public:
  using Callback = std::function<void(const FrameRecord&)>;
  explicit FrameParser(Callback onFrame) : onFrame_(std::move(onFrame)) {}

  void feed(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) feedByte(b);
  }
  void feedByte(uint8_t b);
  void reset();

  // Counters for diagnostics and tests.
  uint64_t framesDelivered() const { return delivered_; }
  uint64_t framesDropped() const { return dropped_; }

 private:
  enum class Stage : uint8_t { Sync, Type, Code, Length, Payload, Checksum };
  void finish();

  Callback onFrame_;
  Stage stage_ = Stage::Sync;
  uint8_t previous_ = 0;
  uint8_t fieldBytes_ = 0;   // bytes of the current two-byte field received
  uint16_t length_ = 0;
  uint16_t payloadBytes_ = 0;
  uint16_t sum_ = 0;         // running checksum of what was received
  FrameRecord record_;
  uint64_t delivered_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace dashlift
