/*
 * Builds a synthetic test picture and encodes pictures as 24-bit BMP files. testCardRgb fills
 * top-down RGB rows: seven colour bars over the top three quarters, and below them a ramp tinted
 * by the seed. renderTestCard hands those rows to encodeBmp24, which writes the 54-byte header and
 * then the rows bottom-up in B, G, R order, each padded to a multiple of four bytes.
 */
#include "bitmap.h"

#include <algorithm>
#include <vector>

namespace zantsim {

namespace {
// Writes the value little-endian, low byte first, as the BMP header fields require.
void put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
}  // namespace

std::vector<uint8_t> testCardRgb(uint32_t width, uint32_t height, uint32_t seed) {
  width = std::clamp<uint32_t>(width, 1, 4096);
  height = std::clamp<uint32_t>(height, 1, 4096);
  static const uint8_t bars[7][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                     {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
  // The products wrap modulo 256, so for example seed 2 gives the tint 74, 146, 46.
  const uint8_t tint[3] = {static_cast<uint8_t>(seed * 37), static_cast<uint8_t>(seed * 73), static_cast<uint8_t>(seed * 151)};
  // Top-down RGB rows.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* px = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x, px += 3) {
      // Rows from height*3/4 down form the ramp band; for a height of 480 that is rows 360 to 479.
      if (y < height * 3 / 4) {
        // Spreads the columns evenly over the seven bars; for a width of 700, x 99 picks bar 0 and
        // x 699 picks bar 6.
        const uint8_t* c = bars[std::min<uint32_t>(x * 7 / width, 6)];
        px[0] = c[0];
        px[1] = c[1];
        px[2] = c[2];
      } else {
        // The lower band: a ramp in the service's colour.
        uint32_t ramp = x * 255 / std::max<uint32_t>(width - 1, 1);
        for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(tint[k] * ramp / 255);
      }
    }
  }
  return rgb;
}

std::string renderTestCard(uint32_t width, uint32_t height, uint32_t seed) {
  width = std::clamp<uint32_t>(width, 1, 4096);
  height = std::clamp<uint32_t>(height, 1, 4096);
  const std::vector<uint8_t> rgb = testCardRgb(width, height, seed);
  return encodeBmp24(width, height, rgb.data(), static_cast<size_t>(width) * 3);
}

std::string encodeBmp24(uint32_t width, uint32_t height, const uint8_t* rgb, size_t rowBytes) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096 || rgb == nullptr) return {};
  // Rounds each row up to a multiple of four bytes; for example, width 5 gives 15 bytes of pixels
  // and a stride of 16.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * height;
  std::string b;
  b.reserve(54 + imageSize);
  b += "BM";
  put32(b, 54 + imageSize);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, width);
  put32(b, height);
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, imageSize);
  // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  // The row buffer is reused, and only its first width*3 bytes are overwritten, so the padding
  // bytes stay zero.
  std::string line(stride, '\0');
  for (uint32_t row = 0; row < height; ++row) {
    // rowBytes is the distance between source rows, so it may be larger than width*3.
    const uint8_t* src = rgb + static_cast<size_t>(height - 1 - row) * rowBytes;  // bottom-up
    for (uint32_t x = 0; x < width; ++x) {
      line[x * 3] = static_cast<char>(src[x * 3 + 2]);
      line[x * 3 + 1] = static_cast<char>(src[x * 3 + 1]);
      line[x * 3 + 2] = static_cast<char>(src[x * 3]);
    }
    b += line;
  }
  return b;
}

}  // namespace zantsim
