// Text of the broadcast's tables (service, network and event names, event
// descriptions) is coded as 8-bit ARIB STD-B24 characters. It is decoded with
// libaribb24, the field's library, into UTF-16 for the engine's interfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zantsim::live {

// Longest text decoded; longer input is cut (a table field holds at most 255 bytes).
inline constexpr size_t kMaxAribTextBytes = 4096;

// Decodes one text field. Full-width ASCII forms and the ideographic space
// come back as ASCII. Invalid escape sequences and truncated characters
// are skipped by the decoder; nothing is read beyond `length` bytes.
std::u16string decodeAribText(const uint8_t* data, size_t length);

}  // namespace zantsim::live
