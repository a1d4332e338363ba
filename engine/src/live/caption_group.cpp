/*
 * Checks a caption PES payload layer by layer and rebuilds it with only its statement-body data
 * units. checkedCaptionPayload works inward: the data identifier and private stream marks, the
 * data group header and its size, the group's CRC-16 from captionCrc16, the management or
 * statement header length from groupDataHeaderLength, then each data unit of the loop. Any
 * mismatch rejects the whole payload. The kept units go into a fresh group whose sizes and CRC are
 * recomputed, so every length a later reader sees agrees with the bytes that are there.
 */
#include "live/caption_group.h"

namespace zantsim::live {
namespace {

constexpr uint8_t kUnitSeparator = 0x1F;
constexpr uint8_t kStatementBody = 0x20;

// Big-endian 24-bit field, used for the loop length and each unit's size; the caller must already
// have checked that three bytes remain.
uint32_t read24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]; }

// Appends the low 16 bits big-endian; rebuilt group sizes never exceed the original 16-bit group
// size, so nothing is lost.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put24(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 16));
  put16(out, v);
}

// Length of the caption management or statement header before the data unit
// loop length, or 0 when it does not fit in `n` bytes.
size_t groupDataHeaderLength(bool management, const uint8_t* p, size_t n) {
  if (n < 1) return 0;
  // Time control mode in the top two bits decides whether a 5-byte time field (OTM in management
  // data, STM in statements) sits before the rest.
  const uint8_t tmd = p[0] >> 6;
  size_t at = 1;
  if (management) {
    if (tmd == 0x02) at += 5;  // OTM
    if (at + 1 > n) return 0;
    const uint8_t languages = p[at++];
    // Each language entry is one byte with the DMF in its low nibble, one extra byte when the DMF
    // is 0x0C..0x0E, then four more; e.g. two languages with DMF 0x0C then 0x00 add 6 + 5 = 11
    // bytes after the count.
    for (uint8_t i = 0; i < languages; ++i) {
      if (at + 1 > n) return 0;
      const uint8_t dmf = p[at] & 0x0F;
      at += 1;
      if (dmf >= 0x0C && dmf <= 0x0E) at += 1;  // display condition
      at += 4;                                  // language code, format, TCS, roll-up
      if (at > n) return 0;
    }
  } else if (tmd == 0x01 || tmd == 0x02) {
    at += 5;  // STM
  }
  // The header is at least 1 byte long, so 0 can only mean "does not fit", including when the time
  // field alone runs past n.
  return at <= n ? at : 0;
}

}  // namespace

uint16_t captionCrc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

std::optional<std::vector<uint8_t>> checkedCaptionPayload(const uint8_t* payload, size_t length) {
  if (payload == nullptr || length < 3) return std::nullopt;
  if (payload[0] != 0x80 && payload[0] != 0x81) return std::nullopt;  // synchronised / asynchronous PES data
  if (payload[1] != 0xFF) return std::nullopt;                       // private stream
  // The low nibble of the third byte counts private header bytes to skip; e.g. 0xF2 puts the data
  // group at offset 5.
  const size_t groupAt = 3 + static_cast<size_t>(payload[2] & 0x0F);
  // The 5-byte group header and the 2-byte CRC must be present before group_size can be read and
  // used.
  if (groupAt + 5 + 2 > length) return std::nullopt;
  const uint8_t* group = payload + groupAt;
  const size_t groupSize = static_cast<size_t>(group[3]) << 8 | group[4];
  if (groupAt + 5 + groupSize + 2 > length) return std::nullopt;
  // The CRC covers the 5 header bytes plus group_size data bytes and follows them directly.
  const uint16_t stored = static_cast<uint16_t>(group[5 + groupSize] << 8 | group[5 + groupSize + 1]);
  if (captionCrc16(group, 5 + groupSize) != stored) return std::nullopt;

  const uint8_t groupId = group[0] >> 2;
  // Group ids 0x00 and 0x20 carry management data; any other low-5-bit value is a statement group.
  const bool management = (groupId & 0x1F) == 0;  // group A or B management data
  const uint8_t* data = group + 5;
  const size_t headerLength = groupDataHeaderLength(management, data, groupSize);
  if (headerLength == 0 || headerLength + 3 > groupSize) return std::nullopt;
  const size_t loopLength = read24(data + headerLength);
  const uint8_t* loop = data + headerLength + 3;
  // Cannot underflow: the check above guarantees groupSize >= headerLength + 3.
  if (loopLength > groupSize - headerLength - 3) return std::nullopt;

  std::vector<uint8_t> units;
  for (size_t at = 0; at < loopLength;) {
    // Each unit is separator, parameter, 24-bit size, data; fewer than 5 bytes left or a wrong
    // separator rejects the payload instead of skipping ahead.
    if (loopLength - at < 5 || loop[at] != kUnitSeparator) return std::nullopt;
    const uint8_t parameter = loop[at + 1];
    const size_t unitSize = read24(loop + at + 2);
    if (unitSize > loopLength - at - 5) return std::nullopt;
    if (parameter == kStatementBody) units.insert(units.end(), loop + at, loop + at + 5 + unitSize);
    at += 5 + unitSize;
  }

  // Rebuilt: no private header bytes, the same group and data header, the
  // kept units, a new CRC.
  std::vector<uint8_t> rebuiltGroup(group, group + 3);
  // e.g. a 2-byte header and one kept unit of size 5 (10 bytes with its unit header) give 2 + 3 +
  // 10 = 15 bytes of group data.
  const size_t rebuiltSize = headerLength + 3 + units.size();
  put16(rebuiltGroup, static_cast<uint32_t>(rebuiltSize));
  rebuiltGroup.insert(rebuiltGroup.end(), data, data + headerLength);
  put24(rebuiltGroup, static_cast<uint32_t>(units.size()));
  rebuiltGroup.insert(rebuiltGroup.end(), units.begin(), units.end());
  put16(rebuiltGroup, captionCrc16(rebuiltGroup.data(), rebuiltGroup.size()));

  // The private-header count nibble is cleared, matching the group now starting directly at offset
  // 3.
  std::vector<uint8_t> out{payload[0], payload[1], static_cast<uint8_t>(payload[2] & 0xF0)};
  out.insert(out.end(), rebuiltGroup.begin(), rebuiltGroup.end());
  return out;
}

}  // namespace zantsim::live
