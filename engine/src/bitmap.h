// The simulated path's test card: colour bars with a band whose hue depends
// on the service. Snapshots take it as a 24-bit uncompressed BMP file; the
// screen as pixels on the overlay plane.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace zantsim {

// The card's top-down rows of R, G, B bytes (width and height clamped to
// 1..4096).
std::vector<uint8_t> testCardRgb(uint32_t width, uint32_t height, uint32_t seed);

// The bytes of a BMP file of width x height (both 1..4096).
std::string renderTestCard(uint32_t width, uint32_t height, uint32_t seed);

// A 24-bit BMP file of a picture given as top-down rows of R, G, B bytes
// (rowBytes apart); empty for a size outside 1..4096.
std::string encodeBmp24(uint32_t width, uint32_t height, const uint8_t* rgb, size_t rowBytes);

}  // namespace zantsim
