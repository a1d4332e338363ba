/*
 * Computes a non-reflected CRC-32 with polynomial 0x04C11DB7, eight input bytes per step using
 * eight lookup tables built at compile time. The caller supplies the starting value and applies
 * any final step, so one running value can be passed through several calls.
 */
#include "ts/crc32.h"

#include <array>

namespace ts {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    // Divides one byte, placed in the top 8 bits, by the polynomial a bit at a time. It XORs the
    // polynomial in whenever the bit shifted out is set.
    for (int bit = 0; bit < 8; ++bit) c = (c << 1) ^ ((c & 0x80000000u) ? 0x04C11DB7u : 0u);
    t[0][i] = c;
  }
  // t[k][i]: the byte i followed by k zero bytes.
  for (size_t k = 1; k < 8; ++k) {
    // Extends row k-1 by one zero byte: shift out the top byte and fold it back through t[0].
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
  return t;
}

constexpr Tables kTables = makeTables();

inline uint32_t loadBig32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
  while (size >= 8) {
    const uint32_t a = crc ^ loadBig32(data);
    const uint32_t b = loadBig32(data + 4);
    // The eight table lookups XOR together to the same result as eight byte-at-a-time steps. The
    // first four bytes go through the rows with the most trailing zeros.
    crc = kTables[7][a >> 24] ^ kTables[6][(a >> 16) & 0xFF] ^ kTables[5][(a >> 8) & 0xFF] ^ kTables[4][a & 0xFF] ^
          kTables[3][b >> 24] ^ kTables[2][(b >> 16) & 0xFF] ^ kTables[1][(b >> 8) & 0xFF] ^ kTables[0][b & 0xFF];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) crc = (crc << 8) ^ kTables[0][(crc >> 24) ^ *data++];
  return crc;
}

}  // namespace ts
