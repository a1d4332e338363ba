// What a live service's stream says while it plays, besides pictures and
// sound: captions (the caption PES, decoded with libaribb24), the emergency
// information descriptor of its PMT, and the time table. Fed with the bytes
// the tuner delivers, in order, on the tuner's thread; the callbacks run
// there too and must only hand the news on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/si_tables.h"
#include "plat/clock.h"

namespace zantsim::live {

// One run of caption text with the same position and colours, in the
// caption plane's coordinates (the decoder's plane, e.g. 320 x 180).
struct CaptionRegion {
  std::u16string text;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t fontWidth = 0;
  int32_t fontHeight = 0;
  uint32_t foreground = 0xFFFFFF;  // 0xRRGGBB
  uint32_t background = 0x000000;
};

// A caption statement: what the screen shows from its time on (no regions:
// the screen is cleared).
struct CaptionStatement {
  std::optional<uint64_t> pts;  // 90 kHz, 33 bits
  int32_t planeWidth = 0;
  int32_t planeHeight = 0;
  std::vector<CaptionRegion> regions;
  std::u16string text() const;  // the regions' text, a line per region row
};

inline constexpr size_t kMaxCaptionPesBytes = 64 * 1024;

// Decodes one caption PES packet (from its start code); nothing when it is
// not a caption statement or is damaged. oneSegment picks profile C, else A.
std::optional<CaptionStatement> decodeCaptionPes(const uint8_t* pes, size_t length, bool oneSegment);

class LiveMonitor {
 public:
  struct Callbacks {
    std::function<void(CaptionStatement)> caption;
    // The service's emergency information each time it changes (empty: none).
    std::function<void(std::vector<EmergencyService>)> emergency;
    // Each TOT or TDT read.
    std::function<void(plat::FileTime broadcastUtc)> time;
  };
  LiveMonitor(uint16_t serviceId, uint16_t pmtPid, uint16_t captionPid, bool oneSegment, Callbacks callbacks);
  ~LiveMonitor();
  LiveMonitor(const LiveMonitor&) = delete;
  LiveMonitor& operator=(const LiveMonitor&) = delete;

  // Transport-stream bytes in order (whole packets or not).
  void feed(const uint8_t* data, size_t length);
  // The stream jumped (a seek): partial packets and PES are dropped.
  void reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zantsim::live
