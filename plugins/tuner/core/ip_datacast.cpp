#include "ip_datacast.h"

#include <cstring>

#include "plat/clock.h"
#include "ts/crc32.h"
#include "ts/descriptors.h"
#include "ts/tables.h"

namespace tapfeed {

namespace {

constexpr uint16_t kTimeTablePid = 0x14;
constexpr size_t kAddressCapacity = sizeof(IpFilterRequest::address);

void timeTableHandler(void* context, uint16_t, uint32_t, const uint8_t* section, size_t length) {
  static_cast<IpDatacastSink*>(context)->onTimeTable(section, length);
}

std::optional<plat::FileTime> toFileTime(const ts::si::CalendarTime& t) {
  plat::SystemTime st;
  st.year = static_cast<uint16_t>(t.year);
  st.month = static_cast<uint16_t>(t.month);
  st.day = static_cast<uint16_t>(t.day);
  st.hour = static_cast<uint16_t>(t.hour);
  st.minute = static_cast<uint16_t>(t.minute);
  st.second = static_cast<uint16_t>(t.second);
  if (t.year < 1601 || t.year > 30827) return std::nullopt;
  return plat::systemTimeToFileTime(st);
}

// Four BCD digits hhmm as minutes.
int32_t bcdMinutes(uint16_t bcd) {
  return 600 * ((bcd >> 12) & 0xF) + 60 * ((bcd >> 8) & 0xF) + 10 * ((bcd >> 4) & 0xF) + (bcd & 0xF);
}

}  // namespace

std::optional<std::array<uint8_t, 4>> parseIpv4Text(const char* text, size_t capacity) {
  if (!text) return std::nullopt;
  const void* nul = std::memchr(text, 0, capacity);
  if (!nul) return std::nullopt;
  const char* end = static_cast<const char*>(nul);
  std::array<uint8_t, 4> out{};
  const char* p = text;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    int value = 0;
    int digits = 0;
    while (p != end && *p >= '0' && *p <= '9') {
      if (++digits > 3) return std::nullopt;
      value = value * 10 + (*p - '0');
      ++p;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    out[field] = static_cast<uint8_t>(value);
  }
  if (p != end) return std::nullopt;
  return out;
}

IpDatacastSink::IpDatacastSink(FileTuner& tuner) : tuner_(tuner) {
  demux_ = ts::demux::SectionDemux::create(this);
  if (demux_) timeFilter_ = demux_->addSectionFilter(kTimeTablePid, &timeTableHandler, this);
}

IpDatacastSink::~IpDatacastSink() {
  // The tuner has joined its streaming thread before it releases the sink,
  // so no feed runs here; releasing the demultiplexer frees its filters.
  if (demux_) demux_->release();
}

void IpDatacastSink::feed(const uint8_t* data, size_t length) {
  if (demux_) demux_->feed(data, length);
}

void IpDatacastSink::onTimeTable(const uint8_t* section, size_t length) {
  if (length < 3) return;
  const uint8_t tableId = section[0];
  ts::si::CalendarTime time;
  bool fromTot = false;
  int32_t offset = 0;
  char country[4] = {};
  if (tableId == ts::si::kTableIdTdt) {
    ts::si::Tdt tdt;
    if (ts::si::parseTdt(section, length, tdt) < 0) return;
    time = tdt.time;
  } else if (tableId == ts::si::kTableIdTot) {
    ts::si::Tot tot;
    if (ts::si::parseTot(section, length, tot) < 0) return;
    if (!ts::sectionCrcOk(section, length)) return;
    time = tot.time;
    fromTot = true;
    for (const auto& d : tot.descriptors) {
      if (d.id != ts::si::kIdLocalTimeOffset) continue;
      const auto* fields = d.as<ts::si::LocalTimeOffsetFields>();
      if (!fields || fields->entries.empty()) continue;
      const auto& entry = fields->entries.back();
      offset = bcdMinutes(entry.localTimeOffset);
      if (entry.polarityNegative) offset = -offset;
      std::memcpy(country, entry.countryCode.data(), 3);
      country[3] = 0;
    }
  } else {
    return;
  }
  const auto utc = toFileTime(time);
  if (!utc) return;
  std::lock_guard<std::mutex> lock(timeMutex_);
  utc_ = *utc;
  utcTick_ = plat::tickCount();
  haveTime_ = true;
  if (fromTot) {
    offsetMinutes_ = offset;
    std::memcpy(country_, country, sizeof country_);
  }
}

int32_t IpDatacastSink::writeBroadcastTime(BroadcastTime& out) {
  std::lock_guard<std::mutex> lock(timeMutex_);
  BroadcastTime result{};
  if (haveTime_) {
    const uint64_t elapsedMs = plat::tickCount() - utcTick_;
    const plat::SystemTime st = plat::fileTimeToSystemTime(utc_ + elapsedMs * plat::kFileTimePerMs);
    std::memcpy(result.country, country_, sizeof result.country);
    result.year = st.year;
    result.month = st.month;
    result.day = st.day;
    result.hour = st.hour;
    result.minute = st.minute;
    result.second = st.second;
    result.offsetMinutes = offsetMinutes_;
  }
  std::memcpy(&out, &result, sizeof result);
  return kTapfeedOk;
}

int32_t IpDatacastSink::getParam(TapfeedParam* param) {
  switch (param->id) {
    case kTapfeedParamIpPlatforms: {
      auto* count = reinterpret_cast<uint32_t*>(param->extra);
      if (!param->value || !count) return kTapfeedBadArgument;
      return getIpPlatforms(param->value, count);
    }
    case kTapfeedParamBroadcastTime: {
      const auto* size = reinterpret_cast<const int32_t*>(param->extra);
      if (!param->value || !size || *size != static_cast<int32_t>(sizeof(BroadcastTime))) return kTapfeedBadArgument;
      return writeBroadcastTime(*static_cast<BroadcastTime*>(param->value));
    }
    default: return kTapfeedNotSupported;
  }
}

int32_t IpDatacastSink::getIpPlatforms(void* entries, uint32_t* count) {
  if (tuner_.state() != 3) return kTapfeedWrongState;
  if (!count) return kTapfeedBadArgument;
  // No table scan has run, so there is no platform list: -1 entries, as for a
  // tuner tuned with Tune alone. Nothing is written into the array.
  (void)entries;
  const int32_t none = -1;
  std::memcpy(count, &none, sizeof none);
  return kTapfeedOk;
}

int32_t IpDatacastSink::checkFilterRequest(const void* filter, std::array<uint8_t, 4>& address) const {
  if (!filter) return kTapfeedBadArgument;
  IpFilterRequest request;
  std::memcpy(&request, filter, sizeof request);
  if (request.addressKind != 0) return kTapfeedNotSupported;
  if (tuner_.state() != 3) return kTapfeedWrongState;
  const auto parsed = parseIpv4Text(request.address, kAddressCapacity);
  if (!parsed) return kTapfeedBadArgument;
  address = *parsed;
  return kTapfeedOk;
}

// Without a scan result no address resolves to a PID: adding fails, and no
// filter exists that could be removed.
int32_t IpDatacastSink::addIpStreamFilter(void* filter, void* callback, void*) {
  std::array<uint8_t, 4> address;
  const int32_t status = checkFilterRequest(filter, address);
  if (status != kTapfeedOk) return status;
  if (!callback) return kTapfeedBadArgument;
  return kTapfeedFailed;
}

int32_t IpDatacastSink::removeIpStreamFilter(void* filter) {
  std::array<uint8_t, 4> address;
  const int32_t status = checkFilterRequest(filter, address);
  return status != kTapfeedOk ? status : kTapfeedNotFound;
}

int32_t IpDatacastSink::addIpSectionFilter(void* filter, void*, void*) {
  std::array<uint8_t, 4> address;
  const int32_t status = checkFilterRequest(filter, address);
  return status != kTapfeedOk ? status : kTapfeedFailed;
}

int32_t IpDatacastSink::removeIpSectionFilter(void* filter) {
  std::array<uint8_t, 4> address;
  const int32_t status = checkFilterRequest(filter, address);
  return status != kTapfeedOk ? status : kTapfeedFailed;
}

std::unique_ptr<IpModeSink> makeIpDatacastSink(FileTuner& tuner) {
  auto sink = std::make_unique<IpDatacastSink>(tuner);
  if (!sink->ready()) return nullptr;
  return sink;
}

}  // namespace tapfeed
