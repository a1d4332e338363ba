// The service information of a one-segment / full-segment ISDB-T broadcast
// that the engine reads besides PAT and PMT: SDT (service names and types),
// NIT (network name, TS information, frequencies, one-segment services), EIT
// (the programme guide) and the emergency information descriptor of the PMT.
//
// Each parser takes one whole section as the section demultiplexer delivers
// it (table_id to CRC_32), checks the CRC and every length against the bytes
// given, and returns false for a section it refuses. Descriptors that do not
// fit their loop are dropped; text is decoded with libaribb24.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plat/clock.h"

namespace zantsim::live {

inline constexpr uint8_t kTableNitActual = 0x40;
inline constexpr uint8_t kTableSdtActual = 0x42;
inline constexpr uint8_t kTableEitPfActual = 0x4E;
inline constexpr uint8_t kTableEitScheduleFirst = 0x50;  // actual, 0x50..0x5F
inline constexpr uint8_t kTableEitScheduleLast = 0x5F;
inline constexpr uint8_t kTableTot = 0x73;
inline constexpr uint8_t kTableTdt = 0x70;

inline constexpr uint16_t kPidNit = 0x0010;
inline constexpr uint16_t kPidSdt = 0x0011;
inline constexpr uint16_t kPidEit = 0x0012;        // full-segment EIT
inline constexpr uint16_t kPidOneSegEit = 0x0027;  // one-segment EIT
inline constexpr uint16_t kPidTot = 0x0014;
// One-segment services carry their PMT on these PIDs.
inline constexpr uint16_t kOneSegPmtFirst = 0x1FC8;
inline constexpr uint16_t kOneSegPmtLast = 0x1FCF;

// Broadcast times are Japan Standard Time (UTC+9).
inline constexpr int32_t kBroadcastOffsetMinutes = 9 * 60;

struct SdtService {
  uint16_t serviceId = 0;
  uint8_t serviceType = 0;
  bool freeCaMode = false;  // scrambled
  std::u16string name;
  std::u16string provider;
};

struct Sdt {
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  std::vector<SdtService> services;
};

struct NitStream {
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  uint32_t frequencyKHz = 0;  // first frequency of the terrestrial delivery system descriptor; 0 without one
  uint8_t remoteKey = 0;      // TS information descriptor; 0 without one
  std::u16string tsName;
  std::vector<uint16_t> partialServices;  // partial reception descriptor: the one-segment services
  std::vector<std::pair<uint16_t, uint8_t>> serviceList;  // service id and type
};

struct Nit {
  uint16_t networkId = 0;
  std::u16string networkName;
  std::vector<NitStream> streams;
};

struct EitEvent {
  uint16_t eventId = 0;
  std::optional<plat::FileTime> startUtc;  // none: undefined start
  uint32_t durationSeconds = 0;
  std::u16string title;
  std::u16string text;      // short event text
  std::u16string extended;  // extended event items and text, joined
  uint8_t genre = 0xFF;     // content nibbles (level 1 << 4 | level 2) of the first entry; 0xFF none
  uint32_t minimumAge = 0;  // parental rating: 0 none, else the minimum age
};

struct Eit {
  uint8_t tableId = 0;
  uint16_t serviceId = 0;
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  uint8_t sectionNumber = 0;
  uint8_t versionNumber = 0;
  std::vector<EitEvent> events;
};

struct EmergencyService {
  uint16_t serviceId = 0;
  bool started = false;    // start_end_flag: 1 while the alarm is on
  uint8_t signalLevel = 0;  // 0 first kind, 1 second kind
  std::vector<uint16_t> areaCodes;  // 12-bit codes
};

struct PmtStream {
  uint8_t streamType = 0;
  uint16_t pid = 0;
  int componentTag = -1;  // stream identifier descriptor; -1 without one
  std::string language;   // ISO 639 language descriptor (three letters)
};

struct PmtInfo {
  uint16_t programNumber = 0;
  uint16_t pcrPid = 0x1FFF;
  bool conditionalAccess = false;  // a CA descriptor in the program loop
  std::vector<PmtStream> streams;
  std::vector<EmergencyService> emergency;
};

struct PatInfo {
  uint16_t transportStreamId = 0;
  std::vector<std::pair<uint16_t, uint16_t>> programs;  // program number (not 0) and PMT PID
};

bool parsePat(const uint8_t* section, size_t length, PatInfo& out);
bool parsePmt(const uint8_t* section, size_t length, PmtInfo& out);
bool parseSdt(const uint8_t* section, size_t length, Sdt& out);
bool parseNit(const uint8_t* section, size_t length, Nit& out);
bool parseEit(const uint8_t* section, size_t length, Eit& out);
// The TOT's (or TDT's) time as UTC.
bool parseTimeTable(const uint8_t* section, size_t length, plat::FileTime& utc);

// 40-bit MJD + BCD hh:mm:ss in broadcast time to UTC; none for an invalid value.
std::optional<plat::FileTime> broadcastTimeToUtc(const uint8_t bytes[5]);
// The frequency of a terrestrial delivery system descriptor value (1/7 MHz units).
inline uint32_t isdbFrequencyKHz(uint16_t value) { return static_cast<uint32_t>((value * 2000ull + 7) / 14); }
// The UHF channel (13..62) of a frequency; 0 outside the band.
uint32_t uhfChannelOf(uint32_t frequencyKHz);
uint32_t uhfFrequencyKHz(uint32_t channel);

}  // namespace zantsim::live
