// The arithmetic of the scan page, kept apart so it can be checked alone:
// the stored region value, the region table (area code -> string key), the
// scan range of a source type and the texts of a found channel's row.
//
// Region value (32 bits): 0 = every region; otherwise
// (area index + 1) x 10000 + city index x 100 + engine region id, with area
// and city indexes below 100 and the engine id 1..99 (0: none). An engine id
// outside 1..99 is stored as 0, so it never spills into the city or area
// parts.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "plat/text.h"
#include "zant/engine.h"

namespace tunora::setting {

inline constexpr uint32_t kMaxEngineRegionId = 99;

struct RegionValue {
  int32_t area = -1;  // -1: every region
  int32_t city = 0;
  uint32_t engineId = 0;
};
uint32_t EncodeRegion(int32_t area, int32_t city, uint32_t engineId);
RegionValue DecodeRegion(uint32_t value);
// The value with its engine-id part cleared.
constexpr uint32_t WithoutEngineId(uint32_t value) { return value / 100 * 100; }

// The string key of an area code: the emergency-warning areas, then the
// picker's own areas (4082..4095); empty for an unknown code.
std::string_view RegionKey(uint32_t areaCode);

// Scan range of a source type's standard (bits 16..27): ISDB-T (4) scans
// with 6000 kHz steps, CMMB (0x10), DTMB (8) and DVB-T (anything else) with
// 8000; the frequencies come from the standard's settings.
struct ScanStandard {
  const char* startPath;
  const char* endPath;
  uint32_t bandwidthKHz;
};
ScanStandard ScanStandardOf(uint32_t sourceType);

// The found list's columns. Number: (n mod 200) / 10 of the service number,
// nothing without one. Frequency: ISDB-T shows the UHF channel
// ((f - 473143) / bandwidth + 13), nothing for a frequency below channel 13
// or a zero bandwidth; other standards show MHz ("474", "474.500"); an
// unreadable tuning record shows "0".
plat::String16 ChannelNumberText(std::optional<uint32_t> serviceNumber);
plat::String16 ChannelFrequencyText(bool isdbT, std::optional<ZantTuningInfo> tuning);

}  // namespace tunora::setting
