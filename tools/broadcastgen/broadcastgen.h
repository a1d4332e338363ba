// Broadcast folders for tests and the demo: multiplexes of several services
// with the tables a one-segment receiver reads (PAT, PMT, NIT with the
// terrestrial delivery system, TS information and partial reception
// descriptors, SDT, EIT present/following and schedule, TOT), ARIB STD-B24
// text, caption PES and emergency information in the PMT, and media made by
// the ffmpeg program. Built on tsgen's section and packet writers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tsgen.h"

namespace broadcastgen {

using tsgen::Bytes;

// UTF-8 to 8-bit ARIB STD-B24 text: ASCII through the alphanumeric set,
// everything else through the kanji set (JIS X 0208). Characters neither set
// holds become "?".
std::string aribText(std::string_view utf8);

struct Event {
  uint16_t id = 0;
  tsgen::UtcTime start{};  // broadcast time (JST)
  int seconds = 0;
  std::string title;
  std::string text;
  std::string extended;    // one extended event item ("内容")
  int genre = -1;          // content nibbles; -1 none
  int minimumAge = 0;      // 0 none, else 4..18
};

// One caption statement: shown from `at` seconds of the multiplex until the next one.
struct Caption {
  double at = 0;
  std::string text;  // empty: clears the screen
};

struct Service {
  uint16_t id = 0;
  std::string name;
  std::string provider;
  uint8_t sdtType = 0x01;
  bool oneSegment = true;
  bool scrambled = false;   // free_CA_mode in the SDT and a CA descriptor in the PMT
  uint16_t pmtPid = 0;
  uint16_t videoPid = 0;    // 0: no video (radio)
  uint16_t audioPid = 0;
  uint16_t captionPid = 0;  // 0: no captions
  std::vector<Event> events;  // the first is present, the second following
  std::vector<Caption> captions;
  Bytes media;  // an ffmpeg stream (video 0x100, audio 0x101); empty: tables only
};

struct Alarm {
  uint16_t serviceId = 0;
  double from = 0;  // seconds of the multiplex: the descriptor says "started"
  double to = 0;    // then "ended" until the end
  int signalLevel = 0;
  std::vector<uint16_t> areas;
};

struct Multiplex {
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  uint16_t networkId = 0;
  std::string networkName;
  std::string tsName;
  uint8_t remoteKey = 0;
  uint16_t frequency = 0;  // 1/7 MHz units; 0: no terrestrial delivery system descriptor
  bool withNit = true;
  bool withSdt = true;
  bool withEit = true;
  std::optional<tsgen::UtcTime> tot;  // broadcast time at the start (JST)
  double seconds = 2;  // length when no service carries media
  std::vector<Service> services;
  std::vector<Alarm> alarms;
};

// The UHF channel's frequency value (1/7 MHz units): channel 13 is 473 1/7 MHz.
inline uint16_t uhfFrequencyValue(int channel) { return static_cast<uint16_t>(3312 + (channel - 13) * 42); }

Bytes buildMultiplex(const Multiplex& mux, std::string& error);

// A test card with the label drawn in it and a tone, one-segment shaped
// (H.264 320x240 15 fps, AAC); `video` false gives sound only.
bool makeServiceMedia(double seconds, const std::string& label, int toneHz, bool video, int keyFrameFrames,
                      const std::string& workDir, Bytes& ts, std::string& error);

// The caption PES of one statement (ARIB caption data group, profile C).
Bytes captionPes(uint64_t pts90k, const std::string& utf8Text);

}  // namespace broadcastgen
