#include "ts/packet.h"

namespace ts {

std::optional<PcrSample> readPcr(const uint8_t* p, size_t available) {
  if (available < 12) return std::nullopt;
  if (p[1] & 0x80) return std::nullopt;  // transport_error_indicator
  const uint8_t control = (p[3] >> 4) & 0x3;
  if (!(control & 0x2)) return std::nullopt;  // no adaptation field
  const uint8_t afLength = p[4];
  const bool payload = control & 0x1;
  // A PCR needs the flags byte and six PCR bytes inside the field.
  if (afLength < 7) return std::nullopt;
  if (payload ? afLength > 182 : afLength != 183) return std::nullopt;
  const uint8_t flags = p[5];
  if (!(flags & 0x10)) return std::nullopt;
  const uint64_t base = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) |
                        (uint64_t(p[9]) << 1) | (p[10] >> 7);
  const uint32_t extension = ((p[10] & 0x1) << 8) | p[11];
  return PcrSample{pcrToMilliseconds(base, extension), (flags & 0x80) != 0};
}

}  // namespace ts
