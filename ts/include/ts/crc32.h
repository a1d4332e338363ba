// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, initial value all ones,
// no reflection, no final inversion). Run over a whole section including its
// CRC_32 field, a good section gives 0. Slice-by-8: eight bytes per step with
// tables computed at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts {

// Continues `crc` over `size` bytes; start with 0xFFFFFFFF.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size);

inline uint32_t crc32(const uint8_t* data, size_t size) { return crc32Update(0xFFFFFFFFu, data, size); }

// True when the section (from table_id to the end of CRC_32) checks out.
inline bool sectionCrcOk(const uint8_t* section, size_t length) {
  return length >= 4 && crc32(section, length) == 0;
}

}  // namespace ts
