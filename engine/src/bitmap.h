// A test card for snapshots: colour bars with a band whose hue depends on the
// service, encoded as a 24-bit uncompressed BMP file.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>

namespace zantsim {

// The bytes of a BMP file of width x height (both 1..4096).
std::string renderTestCard(uint32_t width, uint32_t height, uint32_t seed);

// A 24-bit BMP file of a picture given as top-down rows of R, G, B bytes
// (rowBytes apart); empty for a size outside 1..4096.
std::string encodeBmp24(uint32_t width, uint32_t height, const uint8_t* rgb, size_t rowBytes);

}  // namespace zantsim
