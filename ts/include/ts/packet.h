// Transport packets: the constants, a read-only view of one packet with its
// header fields, and PCR extraction.
//
// PIDs are 13 bits (0..8191). PID 0x1FFF is the null packet's PID; the tuner
// also uses it in a PID list to mean "every PID passes". The section
// demultiplexer's filter that takes every PID uses 8192 (ts::demux::kAllPids),
// which is not a PID at all, so the two can never be confused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ts {

inline constexpr uint8_t kSyncByte = 0x47;
inline constexpr size_t kPacketSize = 188;  // a packet proper, whatever the stride
inline constexpr size_t kPacket188 = 188;
inline constexpr size_t kPacket192 = 192;  // a 4-byte time code before each packet
inline constexpr size_t kPacket204 = 204;  // 16 parity bytes after each packet
inline constexpr size_t kPidCount = 8192;
inline constexpr uint16_t kNullPid = 0x1FFF;

inline uint16_t packetPid(const uint8_t* packet) {
  return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

struct PcrSample {
  uint64_t milliseconds;
  bool discontinuity;  // discontinuity_indicator of the adaptation field
};

// Milliseconds of a 33-bit PCR base and 9-bit extension (27 MHz clock).
inline uint64_t pcrToMilliseconds(uint64_t base, uint32_t extension) {
  return (base * 300 + extension) * 1000 / 27 / 1000000;
}

// The PCR of the packet starting at `packet`, with `available` bytes readable
// from there. Needs transport_error_indicator clear, an adaptation field
// whose length is 7..182 with a payload or exactly 183 without, the PCR flag,
// and the 12 bytes up to the end of the PCR inside `available`.
std::optional<PcrSample> readPcr(const uint8_t* packet, size_t available);

// A view of one whole 188-byte packet starting at its sync byte. Nothing is
// copied; the bytes must outlive the view. `valid()` says whether the header
// can be trusted for the payload: sync byte present and an adaptation field
// that fits the packet.
class Packet {
 public:
  explicit Packet(const uint8_t* bytes) : p_(bytes) {}

  const uint8_t* data() const { return p_; }
  bool hasSync() const { return p_[0] == kSyncByte; }
  bool transportError() const { return (p_[1] & 0x80) != 0; }
  bool payloadUnitStart() const { return (p_[1] & 0x40) != 0; }
  bool transportPriority() const { return (p_[1] & 0x20) != 0; }
  uint16_t pid() const { return packetPid(p_); }
  uint8_t scrambling() const { return p_[3] >> 6; }
  bool hasAdaptationField() const { return (p_[3] & 0x20) != 0; }
  bool hasPayload() const { return (p_[3] & 0x10) != 0; }
  uint8_t continuityCounter() const { return p_[3] & 0x0F; }

  // adaptation_field_length, 0 without an adaptation field.
  size_t adaptationFieldLength() const { return hasAdaptationField() ? p_[4] : 0; }
  // The adaptation field's flag byte; 0 when there is no field or it is empty.
  uint8_t adaptationFlags() const { return adaptationFieldLength() > 0 ? p_[5] : 0; }
  bool discontinuityIndicator() const { return (adaptationFlags() & 0x80) != 0; }
  std::optional<PcrSample> pcr() const { return readPcr(p_, kPacketSize); }

  bool valid() const { return hasSync() && (!hasAdaptationField() || p_[4] <= 183); }
  // The payload: empty for a packet without one, or whose adaptation field
  // does not fit.
  size_t payloadOffset() const { return hasAdaptationField() ? 5 + size_t{p_[4]} : 4; }
  size_t payloadSize() const {
    if (!hasPayload() || !valid()) return 0;
    const size_t offset = payloadOffset();
    return offset < kPacketSize ? kPacketSize - offset : 0;
  }
  const uint8_t* payload() const { return p_ + payloadOffset(); }

 private:
  const uint8_t* p_;
};

}  // namespace ts
