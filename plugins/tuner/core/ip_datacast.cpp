/*
 * Serves mode 1 from raw chunks that the tuner's streaming thread pushes into a section
 * demultiplexer. A filter on PID 0x14 keeps the latest broadcast time from TDT and TOT sections,
 * while MPE section filters pass sections to a datagram dispatcher that calls the engine's UDP
 * stream callbacks. startIpScan reads a file's tables into an IpScanResult and then tunes the
 * tuner to that file; each filter request resolves an IPv4 address and platform to a PID through
 * that result. Engine operations run under the tuner's operation lock, streamMutex_ guards the
 * stream filters against dispatcher callbacks, mpeMutex_ guards the section-filter slots and
 * timeMutex_ guards the time.
 */
#include "ip_datacast.h"

#include <algorithm>
#include <cstring>

#include "plat/clock.h"
#include "plat/file.h"
#include "plat/text.h"
#include "ts/crc32.h"
#include "ts/descriptors.h"
#include "ts/tables.h"

namespace tapfeed {

namespace {

// The time table PID is filtered from construction on, but it enters the tuner's PID list only
// after a successful scan.
constexpr uint16_t kTimeTablePid = 0x14;
constexpr size_t kAddressCapacity = sizeof(IpFilterRequest::address);

// The sink whose stream-filter callback runs on this thread, if any.
thread_local const IpDatacastSink* tCallbackOwner = nullptr;

// Packs the bytes most significant first, e.g. {192,168,1,2} gives 0xC0A80102, the form compared
// with the dispatcher's registration address.
uint32_t addressNumber(const std::array<uint8_t, 4>& b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Adapter for the demultiplexer: the context is the sink passed at construction; the PID and the
// 32-bit argument are ignored.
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
  // Fields are copied before the check, but years outside 1601..30827 yield nullopt, so the caller
  // keeps its previous time.
  if (t.year < 1601 || t.year > 30827) return std::nullopt;
  return plat::systemTimeToFileTime(st);
}

// Four BCD digits hhmm as minutes.
int32_t bcdMinutes(uint16_t bcd) {
  // Example: 0x0130 gives 0 + 60*1 + 10*3 + 0 = 90 minutes; nibbles are not checked to be decimal.
  return 600 * ((bcd >> 12) & 0xF) + 60 * ((bcd >> 8) & 0xF) + 10 * ((bcd >> 4) & 0xF) + (bcd & 0xF);
}

}  // namespace

std::optional<std::array<uint8_t, 4>> parseIpv4Text(const char* text, size_t capacity) {
  if (!text) return std::nullopt;
  // Without a NUL inside the capacity the text is rejected, so parsing never reads past the field.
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
      // The three-digit cap keeps value at most 999 before the 255 check.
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
  dispatcher_ = ts::demux::DatagramDispatcher::create();
  if (demux_) timeFilter_ = demux_->addSectionFilter(kTimeTablePid, &timeTableHandler, this);
}

IpDatacastSink::~IpDatacastSink() {
  // The tuner has joined its streaming thread before it releases the sink,
  // so no feed runs here; releasing the demultiplexer frees its filters.
  if (demux_) demux_->release();
  // The demultiplexer goes first because its MPE filters hold dispatcher_ as their context.
  if (dispatcher_) dispatcher_->release();
}

// Runs on the tuner's streaming thread; without a demultiplexer the data are dropped.
void IpDatacastSink::feed(const uint8_t* data, size_t length) {
  if (demux_) demux_->feed(data, length);
}

// TDT sections are used after parsing alone, TOT sections must also pass the CRC check; other
// table IDs and sections under 3 bytes are ignored.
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
      // Each descriptor's last entry is used, and a later descriptor overwrites an earlier one.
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
  // The tick at arrival lets writeBroadcastTime advance the time by the milliseconds elapsed
  // since.
  utcTick_ = plat::tickCount();
  haveTime_ = true;
  // A TDT updates only the time, so offset and country stay those of the last TOT.
  if (fromTot) {
    offsetMinutes_ = offset;
    std::memcpy(country_, country, sizeof country_);
  }
}

// Before any time arrives the record is all zeros but the result is still OK; afterwards, 1500 ms
// after a section the reported time is 1.5 s past it.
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
    // extra points to an in/out entry count here, and to the caller's record size for the
    // broadcast time, which must equal sizeof(BroadcastTime) exactly.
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

// ---- engine operations ---------------------------------------------------------------

bool IpDatacastSink::insideStreamCallback() const { return tCallbackOwner == this; }

// The busy checks run before the lock and scanning_ is checked again under it; inside a stream
// callback streamMutex_ is already held, so the stopIpMode below would block on it.
int32_t IpDatacastSink::startIpScan(void* request, int32_t flag) {
  if (flag != 0) return kTapfeedBadArgument;
  if (scanning_ || insideStreamCallback()) return kTapfeedBusy;
  if (!request) return kTapfeedBadArgument;
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  if (scanning_) return kTapfeedBusy;
  auto* scan = static_cast<TapfeedIpScanRequest*>(request);

  // The file: the request's path, or the file-name callback's answer, which
  // the request then keeps. Either must end within its 260 units.
  plat::String16 path;
  // A given path must end within kTapfeedPathCapacity: a length equal to the capacity means no
  // terminator and is rejected.
  if (scan->pathKind == kTapfeedIpScanPathGiven && scan->path[0] != 0) {
    const size_t length = plat::boundedLength(scan->path, kTapfeedPathCapacity);
    if (length >= kTapfeedPathCapacity) return kTapfeedBadArgument;
    path.assign(scan->path, length);
  } else {
    TapfeedFileNameCallback callback;
    void* context;
    if (!tuner_.fileNameCallback(callback, context)) return kTapfeedBadArgument;
    char16_t buffer[kTapfeedPathCapacity] = {};
    if (callback(context, buffer, kTapfeedPathCapacity) == 0) return kTapfeedBadArgument;
    const size_t length = plat::boundedLength(buffer, kTapfeedPathCapacity);
    if (length == 0 || length >= kTapfeedPathCapacity) return kTapfeedBadArgument;
    path.assign(buffer, length);
    // The answer is written back into the request so that the Tune below reads scan->path in both
    // branches.
    plat::copyBounded(scan->path, kTapfeedPathCapacity, path);
    scan->pathKind = kTapfeedIpScanPathGiven;
  }
  plat::File file;
  // The file is opened before anything is stopped, so an unreadable file leaves the current IP
  // mode and tuning untouched.
  if (plat::failed(file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)))
    return kTapfeedBadArgument;

  // Nothing may read the file beside the scan.
  stopIpMode();
  // stopIpMode untunes only when a scan result exists; a file tuned with Tune alone is untuned
  // here.
  if (tuner_.state() == 3) tuner_.untune();

  // Reports only when the request has a progress callback; the record lives on the stack and is
  // passed only when asked for.
  auto progress = [scan](uint32_t code, uintptr_t value, bool withRecord) {
    if (!scan->progress) return;
    TapfeedIpScanProgress record{code, 0, value};
    scan->progress(scan->progressContext, code, 0, withRecord ? &record : nullptr);
  };
  int32_t outcome = 0;
  // The Done record carries a pointer to outcome (1 or 0), valid only during that callback; the
  // return value is the operation's status.
  auto finish = [&](bool success) {
    outcome = success ? 1 : 0;
    progress(kTapfeedIpScanDone, reinterpret_cast<uintptr_t>(&outcome), true);
    return success ? kTapfeedOk : kTapfeedFailed;
  };

  // Set before the long read, so the unlocked checks of other calls answer busy instead of waiting
  // on the lock.
  scanning_ = true;
  tuner_.setScanning(true);
  progress(kTapfeedIpScanStarted, 0, false);
  progress(kTapfeedIpScanPercent, 0, true);
  std::optional<IpScanResult> found;
  {
    // The fetcher is scoped so it is gone before the file is closed.
    SectionFetcher fetcher([&file](uint8_t* buffer, size_t capacity, size_t& got) {
      return plat::succeeded(file.read(buffer, capacity, &got));
    }, scanIdle_);
    // found stays empty when the fetcher is not ready or the tables are not found.
    if (fetcher.ready()) found = scanIpTables(fetcher);
  }
  progress(kTapfeedIpScanPercent, 100, true);
  tuner_.setScanning(false);
  scanning_ = false;
  file.close();
  if (!found) return finish(false);

  // Streaming starts from the file's first byte into a clean demultiplexer.
  demux_->reset();
  TapfeedTuneRequest tune{0, 0, scan->path, kTapfeedTuneWriteBackName, 0};
  if (tuner_.tune(&tune) != kTapfeedOk) return finish(false);
  // The result is kept only after the tune succeeded, so a failed tune leaves getIpPlatforms
  // reporting -1.
  result_ = std::make_unique<IpScanResult>(std::move(*found));
  const int32_t status = finish(true);
  // Remembered so that stopIpMode removes the time PID only if it was added.
  timePidListed_ = tuner_.addPid(kTimeTablePid) == kTapfeedOk;
  return status;
}

int32_t IpDatacastSink::getIpPlatforms(void* entries, uint32_t* count) {
  if (scanning_ || insideStreamCallback()) return kTapfeedBusy;
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  if (scanning_) return kTapfeedBusy;
  if (tuner_.state() != 3) return kTapfeedWrongState;
  if (!count) return kTapfeedBadArgument;
  // On entry count holds the caller's capacity; on return it holds what listIpPlatforms wrote, or
  // -1.
  int32_t written = -1;  // no scan result: a file tuned with Tune alone
  if (result_) {
    int32_t capacity;
    std::memcpy(&capacity, count, sizeof capacity);
    // A capacity of zero or below is allowed with null entries.
    if (capacity > 0 && !entries) return kTapfeedBadArgument;
    written = listIpPlatforms(*result_, static_cast<TapfeedIpPlatformEntry*>(entries), capacity);
  }
  std::memcpy(count, &written, sizeof written);
  return kTapfeedOk;
}

// Order of checks: a call from a stream callback is busy first, a non-zero addressKind is not
// supported, the tuner must be tuned (state 3), then the text must be a dotted IPv4 address.
int32_t IpDatacastSink::checkFilterRequest(const void* filter, Address& address) const {
  if (insideStreamCallback()) return kTapfeedBusy;
  if (!filter) return kTapfeedBadArgument;
  IpFilterRequest request;
  std::memcpy(&request, filter, sizeof request);
  if (request.addressKind != 0) return kTapfeedNotSupported;
  if (tuner_.state() != 3) return kTapfeedWrongState;
  const auto parsed = parseIpv4Text(request.address, kAddressCapacity);
  if (!parsed) return kTapfeedBadArgument;
  address.kind = request.addressKind;
  address.bytes = *parsed;
  address.platformId = request.platformId;
  return kTapfeedOk;
}

std::optional<uint16_t> IpDatacastSink::resolve(const Address& address) const {
  // Without a scan result nothing resolves, so every filter request fails.
  if (!result_) return std::nullopt;
  return resolveIpAddress(*result_, address.bytes, address.platformId);
}

// Slots are shared per PID with engine and stream users counted apart: two stream filters on one
// PID give one demultiplexer filter with streamUsers 2 and a single addPid.
int32_t IpDatacastSink::addMpeUse(uint16_t pid, bool engine) {
  {
    std::lock_guard<std::mutex> lock(mpeMutex_);
    MpeSlot* slot = nullptr;
    for (auto& s : mpe_) {
      if (s.filter && s.pid == pid) {
        slot = &s;
        break;
      }
      // The first free slot is only remembered; the loop goes on so an existing filter for the
      // PID, even later in the array, wins.
      if (!s.filter && !slot) slot = &s;
    }
    if (!slot) return kTapfeedNoFreeSlot;
    const bool isNew = !slot->filter;
    if (isNew) {
      slot->filter = demux_->addSectionFilter(pid, &ts::demux::DatagramDispatcher::sectionHandler, dispatcher_);
      if (!slot->filter) return kTapfeedFailed;
      slot->pid = pid;
    }
    ++(engine ? slot->engineUsers : slot->streamUsers);
    if (!isNew) return kTapfeedOk;
  }
  // The PID list is changed after mpeMutex_ is released, so that lock is not held while calling
  // into the tuner.
  tuner_.addPid(pid);
  return kTapfeedOk;
}

int32_t IpDatacastSink::dropMpeUse(uint16_t pid, bool engine) {
  {
    std::lock_guard<std::mutex> lock(mpeMutex_);
    auto it = std::find_if(mpe_.begin(), mpe_.end(), [&](const MpeSlot& s) { return s.filter && s.pid == pid; });
    if (it == mpe_.end()) return kTapfeedNotFound;
    int& users = engine ? it->engineUsers : it->streamUsers;
    if (users == 0) return kTapfeedNotFound;
    // With engineUsers 1 and streamUsers 1, dropping the engine use keeps the filter; it goes only
    // when both counts reach zero.
    if (--users > 0 || it->engineUsers + it->streamUsers > 0) return kTapfeedOk;
    demux_->removeFilter(it->filter);
    *it = MpeSlot{};
  }
  tuner_.removePid(pid);
  return kTapfeedOk;
}

// references counts the stream filters sharing one address and platform; the last one gives up the
// stream use of the PID. Callers hold the operation lock.
void IpDatacastSink::dropAddressReference(const Address& address) {
  auto it = std::find_if(requested_.begin(), requested_.end(),
                         [&](const RequestedAddress& r) { return r.address == address; });
  if (it == requested_.end()) return;
  if (--it->references > 0) return;
  dropMpeUse(it->pid, false);
  requested_.erase(it);
}

// The callback and context are not used: an engine section filter only counts an engine use of the
// PID, whose sections go to the dispatcher.
int32_t IpDatacastSink::addIpSectionFilter(void* filter, void*, void*) {
  Address address;
  const int32_t status = checkFilterRequest(filter, address);
  if (status != kTapfeedOk) return status;
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  const auto pid = resolve(address);
  return pid ? addMpeUse(*pid, true) : kTapfeedFailed;
}

int32_t IpDatacastSink::removeIpSectionFilter(void* filter) {
  Address address;
  const int32_t status = checkFilterRequest(filter, address);
  if (status != kTapfeedOk) return status;
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  const auto pid = resolve(address);
  return pid ? dropMpeUse(*pid, true) : kTapfeedFailed;
}

int32_t IpDatacastSink::addIpStreamFilter(void* filter, void* callback, void* context) {
  Address address;
  const int32_t status = checkFilterRequest(filter, address);
  if (status != kTapfeedOk) return status;
  if (!callback) return kTapfeedBadArgument;
  IpFilterRequest request;
  std::memcpy(&request, filter, sizeof request);
  // The registration takes a 16-bit port, so larger values are rejected.
  if (request.port > 0xFFFF) return kTapfeedBadArgument;
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  const uint32_t number = addressNumber(address.bytes);

  // A filter for this address and port already exists: nothing changes.
  size_t freeSlot = kStreamFilters;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    for (size_t i = 0; i < kStreamFilters; ++i) {
      const auto& f = streams_[i];
      if (f && f->address == number && f->request.port == request.port) return kTapfeedAlreadyPresent;
      if (!f && freeSlot == kStreamFilters) freeSlot = i;
    }
  }
  if (freeSlot == kStreamFilters) return kTapfeedNoFreeSlot;

  // A reference on the distinct request; the first one filters its PID.
  auto entry = std::find_if(requested_.begin(), requested_.end(),
                            [&](const RequestedAddress& r) { return r.address == address; });
  if (entry == requested_.end()) {
    // The number of distinct addresses is capped before any PID is filtered.
    if (requested_.size() >= kRequestedAddresses) return kTapfeedFailed;
    const auto pid = resolve(address);
    if (!pid) return kTapfeedFailed;
    const int32_t added = addMpeUse(*pid, false);
    if (added != kTapfeedOk) return added;
    // References start at 0; the increment below counts this filter for new and existing entries
    // alike.
    requested_.push_back({address, *pid, 0});
    entry = requested_.end() - 1;
  }
  ++entry->references;

  auto made = std::make_unique<StreamFilter>();
  made->request = request;
  made->address = number;
  made->held = address;
  std::memcpy(&made->callback, &callback, sizeof callback);
  made->context = context;
  made->registration = dispatcher_->registerUdp({number, static_cast<uint16_t>(request.port), &onDatagram, this});
  // A failed registration gives back the reference taken above, and the filter object is freed.
  if (made->registration < 0) {
    dropAddressReference(address);
    return kTapfeedFailed;
  }
  // The slot chosen earlier is still free: each writer of streams_ here holds the operation lock.
  std::lock_guard<std::mutex> lock(streamMutex_);
  streams_[freeSlot] = std::move(made);
  return kTapfeedOk;
}

// Matches by address and port only; the platform id takes part only through the address reference.
int32_t IpDatacastSink::removeIpStreamFilter(void* filter) {
  Address address;
  const int32_t status = checkFilterRequest(filter, address);
  if (status != kTapfeedOk) return status;
  IpFilterRequest request;
  std::memcpy(&request, filter, sizeof request);
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  const uint32_t number = addressNumber(address.bytes);
  std::unique_ptr<StreamFilter> removed;
  {
    // Waits for a callback under way; afterwards none can start.
    std::lock_guard<std::mutex> lock(streamMutex_);
    for (auto& f : streams_) {
      if (f && f->address == number && f->request.port == request.port) {
        removed = std::move(f);
        break;
      }
    }
  }
  if (!removed) return kTapfeedNotFound;
  // Unregistering happens after the filter left the array, outside streamMutex_.
  dispatcher_->unregister(removed->registration);
  dropAddressReference(removed->held);
  return kTapfeedOk;
}

// Runs on the streaming thread inside feed; holding streamMutex_ makes a removal wait for a
// running callback. tCallbackOwner lets engine calls made from the callback return busy, and the
// outer owner is restored for nested sinks. Only the first matching filter is called.
void IpDatacastSink::onDatagram(void* context, const ts::demux::UdpRegistration& registration,
                                const uint8_t* payload, size_t length, uint16_t port) {
  auto* self = static_cast<IpDatacastSink*>(context);
  std::lock_guard<std::mutex> lock(self->streamMutex_);
  for (const auto& f : self->streams_) {
    if (!f || f->address != registration.address || f->request.port != port || !f->callback) continue;
    const IpDatacastSink* outer = tCallbackOwner;
    tCallbackOwner = self;
    f->callback(f->context, &f->request, port, 0, payload, static_cast<uint32_t>(length));
    tCallbackOwner = outer;
    return;
  }
}

// Without a scan result nothing is torn down, not even the tuning. Otherwise filters leave the
// array under the lock and are unregistered afterwards, every section filter is removed, the PIDs
// leave the tuner's list, then the tuner is untuned and the result dropped.
void IpDatacastSink::stopIpMode() {
  if (!result_) return;
  std::array<std::unique_ptr<StreamFilter>, kStreamFilters> taken;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    taken.swap(streams_);
  }
  for (auto& f : taken)
    if (f) dispatcher_->unregister(f->registration);
  requested_.clear();
  // Every section filter goes, those of the stream filters and those the
  // engine added itself.
  std::vector<uint16_t> pids;
  {
    std::lock_guard<std::mutex> lock(mpeMutex_);
    for (auto& slot : mpe_) {
      if (!slot.filter) continue;
      demux_->removeFilter(slot.filter);
      pids.push_back(slot.pid);
      slot = MpeSlot{};
    }
  }
  for (const uint16_t pid : pids) tuner_.removePid(pid);
  if (timePidListed_) tuner_.removePid(kTimeTablePid);
  timePidListed_ = false;
  tuner_.untune();
  result_.reset();
}

// Close path: takes the operation lock that stopIpMode's callers are expected to hold.
void IpDatacastSink::stop() {
  std::lock_guard<std::recursive_mutex> op(tuner_.operationLock());
  stopIpMode();
}

std::unique_ptr<IpModeSink> makeIpDatacastSink(FileTuner& tuner) {
  auto sink = std::make_unique<IpDatacastSink>(tuner);
  // A sink that is not ready is discarded, and the factory returns null.
  if (!sink->ready()) return nullptr;
  return sink;
}

}  // namespace tapfeed
