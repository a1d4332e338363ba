// The IP datacast machinery of mode 1, as the IpModeSink of the file tuner.
//
// Built so far: the section demultiplexer that the streaming thread feeds with
// the raw stream, the time-table handler on PID 0x14 (TDT and TOT) behind
// GetParam 0x1000C, the strict reading of IPv4 request texts, and the checks
// of every IP operation. The table scan (StartIpScan) is not built yet and is
// refused with kTapfeedNotSupported; without a scan result the platform list
// reports -1 entries and no address resolves, so filter requests fail with
// kTapfeedFailed after their argument checks, as they do for a tuner that was
// tuned with Tune alone.
//
// Design decisions:
// - The time-table filter lives as long as the sink (from Open in mode 1 to
//   Close), so a stream tuned with Tune alone also yields the broadcast time;
//   mode 1 delivers the whole stream unfiltered, so no PID has to be requested.
// - Before any TDT or TOT arrived, the broadcast time is all zeros.
// - Request addresses are read by one strict parser: the text must end within
//   its 64 bytes and be four decimal fields 0..255; anything else is refused
//   with kTapfeedBadArgument (a lenient reading that maps bad text to
//   255.255.255.255 would match the broadcast address).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "file_tuner.h"
#include "ts/section_demux.h"

namespace tapfeed {

// IpFilterRequest: the argument of the filter operations (76 bytes).
struct IpFilterRequest {
  uint32_t addressKind;  // 0 = IPv4; every other kind is not supported
  char address[64];      // dotted decimal, NUL-terminated
  int32_t platformId;    // -1 = any platform
  uint32_t port;         // UDP destination port (stream filters)
};
static_assert(sizeof(IpFilterRequest) == 76);

// BroadcastTime: the output of GetParam 0x1000C (24 bytes).
struct BroadcastTime {
  char country[4];
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
  int32_t offsetMinutes;
};
static_assert(sizeof(BroadcastTime) == 24);

// The four bytes (network order) of a dotted-decimal IPv4 text held in a
// buffer of `capacity` bytes; nothing when the text does not end within the
// buffer or is not exactly four decimal fields 0..255 (no signs, spaces,
// empty fields or more than three digits).
std::optional<std::array<uint8_t, 4>> parseIpv4Text(const char* text, size_t capacity);

class IpDatacastSink final : public IpModeSink {
 public:
  explicit IpDatacastSink(FileTuner& tuner);
  ~IpDatacastSink() override;
  IpDatacastSink(const IpDatacastSink&) = delete;
  IpDatacastSink& operator=(const IpDatacastSink&) = delete;

  // False when the demultiplexer or the time-table filter could not be made.
  bool ready() const { return demux_ && timeFilter_; }

  void feed(const uint8_t* data, size_t length) override;
  int32_t getIpPlatforms(void* entries, uint32_t* count) override;
  int32_t addIpStreamFilter(void* filter, void* callback, void* context) override;
  int32_t removeIpStreamFilter(void* filter) override;
  int32_t addIpSectionFilter(void* filter, void* callback, void* context) override;
  int32_t removeIpSectionFilter(void* filter) override;
  int32_t getParam(TapfeedParam* param) override;

  // The time-table handler (sections of PID 0x14, on the streaming thread).
  void onTimeTable(const uint8_t* section, size_t length);

 private:
  // The checks every filter operation starts with; kTapfeedOk when the
  // request may go on, its address then in `address`.
  int32_t checkFilterRequest(const void* filter, std::array<uint8_t, 4>& address) const;
  int32_t writeBroadcastTime(BroadcastTime& out);

  FileTuner& tuner_;
  ts::demux::SectionDemux* demux_ = nullptr;
  ts::demux::SectionFilter* timeFilter_ = nullptr;

  // Broadcast time (timeMutex_).
  std::mutex timeMutex_;
  bool haveTime_ = false;
  plat::FileTime utc_ = 0;       // UTC of the last TDT or TOT
  uint64_t utcTick_ = 0;         // tick count when it arrived
  int32_t offsetMinutes_ = 0;    // from the last TOT
  char country_[4] = {};         // from the last TOT
};

// The factory FileTuner uses for mode 1 unless a test installs another.
std::unique_ptr<IpModeSink> makeIpDatacastSink(FileTuner& tuner);

}  // namespace tapfeed
