/*
 * Packs a region choice into one stored number and back, maps area codes to string keys, picks a
 * standard's scan-range settings and step, and formats a found channel's number and frequency
 * columns. Every function here is stateless; the scan page calls them from its handlers.
 */
#include "windows/setting/scan_values.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/main_window/main_dialogs.h"

namespace tunora::setting {
namespace {

struct PickerArea {
  uint16_t code;
  std::string_view key;
};
// The picker's own areas; every other code is an emergency-warning area.
constexpr std::array<PickerArea, 14> kPickerAreas{{
    {4095, "/RegionAll"},         {4094, "/RegionChina"},          {4093, "/Japan/DongBei"},
    {4092, "/Japan/BeiLuXinYue"}, {4091, "/Japan/DongHai"},        {4090, "/Japan/SiGuo"},
    {4089, "/Japan/JiuZhouChongShen"}, {4088, "/Japan/ZaHuang"},   {4087, "/Japan/HanGuan"},
    {4086, "/Japan/XuChuan"},     {4085, "/Japan/JingLu"},         {4084, "/Japan/BeiJian"},
    {4083, "/Japan/ShiLan"},      {4082, "/Japan/DaiHun"},
}};

constexpr uint32_t kIsdbTChannel13KHz = 473143;

plat::String16 decimal(uint64_t v) { return plat::utf8ToUtf16(std::to_string(v)); }

}  // namespace

// Any area or city index outside 0..99 yields 0, the every-region value. Example: area 2, city 5,
// engine id 7 gives 3 x 10000 + 500 + 7 = 30507.
uint32_t EncodeRegion(int32_t area, int32_t city, uint32_t engineId) {
  if (area < 0 || area > 99 || city < 0 || city > 99) return 0;
  if (engineId > kMaxEngineRegionId) engineId = 0;
  return static_cast<uint32_t>(area + 1) * 10000u + static_cast<uint32_t>(city) * 100u + engineId;
}

// Reverses EncodeRegion: 30507 gives area 3 - 1 = 2, city 305 mod 100 = 5 and engine id 7. A value
// of 0 keeps the default area of -1.
RegionValue DecodeRegion(uint32_t value) {
  RegionValue r;
  if (value == 0) return r;
  r.area = static_cast<int32_t>(value / 10000) - 1;
  r.city = static_cast<int32_t>((value / 100) % 100);
  r.engineId = value % 100;
  return r;
}

// Emergency-warning keys are checked first, so a code known there wins over a picker area with the
// same code.
std::string_view RegionKey(uint32_t areaCode) {
  const std::string_view alarm = mainwnd::alarmAreaKey(areaCode);
  if (!alarm.empty()) return alarm;
  for (const PickerArea& a : kPickerAreas)
    if (a.code == areaCode) return a.key;
  return {};
}

ScanStandard ScanStandardOf(uint32_t sourceType) {
  switch (zant::sourceStandard(sourceType)) {
    case 0x4: return {"/Setting/Scan/StartFreq/ISDBT", "/Setting/Scan/EndFreq/ISDBT", 6000};
    case 0x10: return {"/Setting/Scan/StartFreq/CMMB", "/Setting/Scan/EndFreq/CMMB", 8000};
    case 0x8: return {"/Setting/Scan/StartFreq/DTMB", "/Setting/Scan/EndFreq/DTMB", 8000};
    default: return {"/Setting/Scan/StartFreq/DVBT", "/Setting/Scan/EndFreq/DVBT", 8000};
  }
}

// Example: service number 1234 gives 1234 mod 200 = 34, then 34 / 10 = 3.
plat::String16 ChannelNumberText(std::optional<uint32_t> serviceNumber) {
  if (!serviceNumber) return {};
  return decimal((*serviceNumber % 200) / 10);
}

plat::String16 ChannelFrequencyText(bool isdbT, std::optional<ZantTuningInfo> tuning) {
  if (!tuning) return u"0";
  const uint32_t f = tuning->frequencyKHz;
  if (isdbT) {
    if (f < kIsdbTChannel13KHz || tuning->bandwidthKHz == 0) return {};
    // Example: 479143 kHz with a 6000 kHz bandwidth gives 6000 / 6000 + 13 = channel 14.
    return decimal((f - kIsdbTChannel13KHz) / tuning->bandwidthKHz + 13);
  }
  // The kHz part is padded to three digits, so 474500 shows "474.500", while 474000 shows just
  // "474".
  const uint32_t mhz = f / 1000, khz = f % 1000;
  if (khz == 0) return decimal(mhz);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%03u", mhz, khz);
  return plat::utf8ToUtf16(text);
}

}  // namespace tunora::setting
