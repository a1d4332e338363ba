// Checks a caption PES payload (the synchronised PES data with its data group)
// before the ARIB caption parser sees it, and hands on a rebuilt copy that is
// consistent in every length.
//
// The parser copies each data unit into a buffer sized by the data unit loop
// length without comparing the two, reads past the group on a short packet,
// and keeps a fixed table of character patterns that a packet with many
// pattern units overruns. A broadcast (or a damaged recording) must never be
// able to write outside those buffers, so every length is checked here: the
// data group fits the packet and its CRC-16 is right, the loop fits the group,
// every unit starts with the unit separator and fits the loop. Only statement
// bodies (parameter 0x20) are kept: the player draws no downloaded character
// patterns, and the other unit kinds carry nothing it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zantsim::live {

// `payload` starts at the data identifier (0x80 or 0x81) after the PES
// header. Returns the checked payload rebuilt with no private header bytes,
// or nothing when any length, marker or the CRC is wrong.
std::optional<std::vector<uint8_t>> checkedCaptionPayload(const uint8_t* payload, size_t length);

// CRC-16 of ITU-T (polynomial 0x1021, initial value 0) as the data group carries it.
uint16_t captionCrc16(const uint8_t* data, size_t length);

}  // namespace zantsim::live
