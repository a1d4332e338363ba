/*
 * Runs one player session over a source device, either a live tuner or a media file, and keeps its
 * play, pause, stop, scan and record states together with recording, time-shift, snapshots,
 * channel choice, settings and the parental block. Nearly every public method follows one pattern:
 * it takes Runtime::mu, changes the session's fields, queues events into an Outbox through the
 * Locked helpers, and calls rt.deliver only after the lock is released, so sinks are never called
 * with the lock held. Timed work goes on the runtime's timeline under one of three owner keys
 * (this, &scanOwner_, &timeShiftOwner_), so rt.cancel can drop a whole group at once. Each
 * callback holds only a weak_ptr and does nothing once the session is gone. The media path in
 * media_ (decoding, CMMB or simulated) can be swapped by usePathLocked, which carries the window,
 * audio settings and callbacks over to the new path.
 */
#include "player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "live/broadcast.h"
#include "plat/debug.h"
#include "plat/gfx/image.h"
#include "plat/file.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace zantsim {

namespace {

// Recording writes what has arrived and checks its limits every 500 ms; a 2048 MB file limit is
// therefore checked about twice a second.
constexpr uint32_t kRecordTickMs = 500;
// One scan frequency is visited per 100 ms step, so the 40-channel UHF region scan takes about 4
// s.
constexpr uint32_t kScanStepMs = 100;
// While quality stays in the worst band, the searching notice is repeated once per second.
constexpr uint32_t kSearchRepeatMs = 1000;
// On paths that do not report progress, the first-frame event is simulated this long after
// playback starts or a parental block is lifted.
constexpr uint32_t kFirstFrameMs = 200;
// A path-driven time-shift buffer is checked this often for a finished catch-up or a write
// failure.
constexpr uint32_t kTimeShiftTickMs = 200;
// A weak signal (data stopped, the tuner still locked) reads as one bar at most.
constexpr uint32_t kWeakSignalLevel = 20;
// Caps the steps scanRange may build: at 1000 kHz spacing a span of 1,999,999 kHz gives 2000 steps
// and is accepted, while 2,000,000 kHz gives 2001 and is rejected.
constexpr size_t kMaxScanSteps = 2000;
// IZantSnapshot::Take formats.
constexpr uint32_t kSnapshotBmp = 1;
// PNG and JPEG are made by decoding the captured BMP and encoding it again.
constexpr uint32_t kSnapshotPng = 2;
constexpr uint32_t kSnapshotJpeg = 3;
// Passed unchanged to encodeJpeg for every JPEG snapshot.
constexpr int kJpegQuality = 90;

// Indexed by setting id: each row gives the kind, the lowest and highest value setDword accepts,
// and the factory value the constructor loads. Row 0 is the kind-none row that settingDef falls
// back to, so unknown ids are rejected by their kind. String rows have no range.
const SettingDef kSettings[24] = {
    {zant::kSettingNone, 0, 0, 0},          // 0
    {zant::kSettingDword, 0, 3, 0},         // 1 display mode
    {zant::kSettingDword, 0, 2, 0},         // 2 interlace mode
    {zant::kSettingDword, 0, 255, 127},     // 3 contrast
    {zant::kSettingDword, 0, 255, 127},     // 4 brightness
    {zant::kSettingDword, 0, 255, 127},     // 5 hue
    {zant::kSettingDword, 0, 255, 127},     // 6 saturation
    {zant::kSettingDword, 0, 255, 127},     // 7 gamma
    {zant::kSettingDword, 0, 14, 0},        // 8 equaliser preset
    {zant::kSettingDword, 0, 2, 0},         // 9 audio channel mode
    {zant::kSettingDword, 0, 100, 50},      // 10 volume
    {zant::kSettingDword, 0, 1, 0},         // 11 mute
    {zant::kSettingDword, 0, 1, 1},         // 12 synchronise time
    {zant::kSettingString, 0, 0, 0},        // 13 channel cache path
    {zant::kSettingString, 0, 0, 0},        // 14 recording folder
    {zant::kSettingDword, 1, 4095, 2048},   // 15 file size limit, MB
    {zant::kSettingDword, 10, 65535, 1024}, // 16 disk limit, MB
    {zant::kSettingDword, 0, 1, 0},         // 17 encryption
    {zant::kSettingString, 0, 0, 0},        // 18 snapshot folder
    {zant::kSettingDword, 0, 20, 0},        // 19 parental age (0 off)
    {zant::kSettingDword, 0, 255, 0},       // 20 parental content bits
    {zant::kSettingString, 0, 0, 0},        // 21 time-shift folder
    {zant::kSettingDword, 1, 1200, 300},    // 22 time-shift buffer, seconds
    {zant::kSettingDword, 0, 1, 1},         // 23 video output
};

// Only the time-of-day fields count; the date fields are ignored. Example: 1:02:03.004 gives (3600
// + 120 + 3) * 1000 + 4 = 3,723,004 ms.
uint32_t recordToMs(const ZantTime& t) {
  return ((t.hour * 3600u + t.minute * 60u + t.second) * 1000u) + t.milliseconds;
}

// The inverse of recordToMs with the date left at zero: 3,723,004 ms gives hour 1, minute 62 % 60
// = 2, second 3723 % 60 = 3 and 4 ms. Hours do not wrap at 24, so 90,000,000 ms reads as 25 hours.
ZantTime msToRecord(uint32_t ms) {
  ZantTime t{};
  t.year = 0;
  t.month = 0;
  t.day = 0;
  t.hour = static_cast<uint16_t>(ms / 3600000);
  t.minute = static_cast<uint16_t>(ms / 60000 % 60);
  t.second = static_cast<uint16_t>(ms / 1000 % 60);
  t.milliseconds = static_cast<uint16_t>(ms % 1000);
  return t;
}

// Builds prefix, four-digit year, two-digit month and day, an underscore, two-digit hour, minute
// and second, then ext, from the local clock. Two names taken within the same second are equal,
// which freeName resolves with a numeric suffix.
std::u16string timestampName(const char* prefix, const char* ext) {
  plat::SystemTime t = plat::localSystemTime();
  return plat::utf8ToUtf16(plat::formatString("%s%04u%02u%02u_%02u%02u%02u%s", prefix, t.year, t.month, t.day, t.hour,
                                              t.minute, t.second, ext));
}

// A free name in folder: base.ext, else base_1.ext, base_2.ext ...
std::u16string freeName(const std::u16string& folder, const char* prefix, const char* ext) {
  // The timestamp is taken once, so every candidate in the loop shares it even if the loop runs
  // into the next second.
  std::u16string base = timestampName(prefix, "");
  std::u16string ext16 = plat::utf8ToUtf16(ext);
  // Tries at most 1000 candidates, from the bare base to base_999; the first one with no existing
  // file is returned.
  for (int n = 0; n < 1000; ++n) {
    std::u16string name = base + (n ? plat::utf8ToUtf16(plat::formatString("_%d", n)) : u"") + ext16;
    std::u16string path = plat::joinDevicePath(folder, name);
    if (!plat::fileExists(path)) return path;
  }
  // Every candidate taken: callers treat the empty path as E_FAIL.
  return {};
}

// The name a file's audio stream is listed by: its language, or its number.
std::u16string audioStreamName(const std::string& language, size_t index) {
  // The two known three-letter codes get display names, any other code is shown as written, and an
  // empty code gets a 1-based number: index 2 becomes "Audio 3".
  if (language == "jpn") return u"日本語";
  if (language == "eng") return u"English";
  if (!language.empty()) return plat::utf8ToUtf16(language);
  return u"Audio " + plat::utf8ToUtf16(std::to_string(index + 1));
}

}  // namespace

// Ids of 24 and above map to row 0, so no lookup reads past the table; the caller then rejects the
// id because its kind is none.
const SettingDef& settingDef(uint32_t id) { return kSettings[id < 24 ? id : 0]; }

// Starts at 1 to skip the none row and copies the factory value of every dword setting into
// dwords_; setDword can change these values later.
PlayerCore::PlayerCore(IMcUnknown* identity) : identity_(identity) {
  for (uint32_t id = 1; id < 24; ++id)
    if (kSettings[id].kind == zant::kSettingDword) dwords_[id] = static_cast<uint32_t>(kSettings[id].factory);
}

PlayerCore::~PlayerCore() = default;

// The identity is cleared under the lock before anything else, so emitLocked drops every event
// from here on, including the ones closeSource queues while closing; the sinks are then emptied.
void PlayerCore::detach() {
  // The front object is being destroyed: from here on nothing names it as a
  // sender (which would take a reference on a dying object).
  {
    std::lock_guard lock(Runtime::get().mu);
    identity_ = nullptr;
  }
  closeSource();
  sinks_->clear();
}

// True only while a source is open and the front object has not been detached.
bool PlayerCore::hasSource() { return source_ && identity_ != nullptr; }

// ---- helpers (Runtime::mu held) ----

void PlayerCore::emitLocked(Outbox& out, uint32_t code, uintptr_t p1, uintptr_t p2, std::shared_ptr<void> keep) {
  // Events are only queued here. Each entry carries the sink set, a counted reference on the
  // sender, the code, two parameters and keep, which keeps whatever p1 or p2 points at alive until
  // delivery. Once detach has cleared the identity, nothing is queued.
  if (identity_ == nullptr) return;
  out.push_back({sinks_, McPtr<IMcUnknown>::share(identity_), code, p1, p2, std::move(keep)});
}

// Setting the same state again sends nothing. A real change sends the state, then the capability
// word (which depends on the state), then re-evaluates reception watching, which needs a running
// or recording state.
void PlayerCore::setStateLocked(Outbox& out, int32_t state) {
  if (state_ == state) return;
  state_ = state;
  emitLocked(out, zant::kEvStateChanged, static_cast<uint32_t>(state));
  emitCapsLocked(out);
  followReceptionLocked(out);
}

// Play is offered while nothing plays (stopped or paused) and Pause while it
// plays, so a play button can show the one that applies; the word is sent
// again (0x20002) with every state change.
uint32_t PlayerCore::capabilitiesLocked() const {
  // Worked case: a live tuner in the recording state gets Stop, Snapshot, TimeShift, Record and
  // Recording, but neither PlayLive (not idle) nor Pause (not running).
  if (!source_) return 0;
  uint32_t c = zant::kCapStop | zant::kCapSnapshot;
  const bool idle = state_ == zant::kStateStopped || state_ == zant::kStatePaused;
  const bool running = state_ == zant::kStateRunning;
  if (liveLocked()) {
    c |= zant::kCapTimeShift | zant::kCapRecord;
    if (idle) c |= zant::kCapPlayLive;
    if (rec_.active) c |= zant::kCapRecording;
    if (ts_.active) c |= zant::kCapTimeShiftActive;
  } else {
    c |= zant::kCapSeek;
    if (idle) c |= zant::kCapPlayFile;
  }
  if (running) c |= zant::kCapPause;
  return c;
}

void PlayerCore::emitCapsLocked(Outbox& out) { emitLocked(out, zant::kEvCapabilities, 0, capabilitiesLocked()); }

// Live means the open device is a tuner; with no source this is false.
bool PlayerCore::liveLocked() const { return source_ && source_->isLive(); }

// Channel lists live in the runtime, keyed by device id, so a list outlives the session and is
// shared by every session on that device. With no source, the list under key 0 is used. Callers
// may assign a new list through the returned reference.
std::vector<McPtr<ChannelObj>>& PlayerCore::listLocked() { return Runtime::get().lists[source_ ? source_->info().id : 0]; }

// Three bands: 40 and above give 0, 15 to 39 give 1, below 15 gives 2. Band 2 is the one that
// starts the tuner's searching notices.
uint32_t PlayerCore::qualityOf(uint32_t level) { return level >= 40 ? 0 : level >= 15 ? 1 : 2; }

// No channel gives 0 and a file gives 100. On a live channel the runtime's override replaces the
// measured level, then the monitor's verdict may lower it: a measured 73 under a weak-signal
// verdict becomes 20 (quality band 1), and a no-signal verdict gives 0.
uint32_t PlayerCore::effectiveSignalLocked() const {
  if (!current_) return 0;
  if (!liveLocked()) return 100;
  const auto& over = Runtime::get().signalOverride;
  const uint32_t level = over ? *over : current_->info().signalLevel;
  // The status monitor's verdict only ever lowers the measured level.
  if (reception_ == watchpost::kStateWeakSignal) return std::min(level, kWeakSignalLevel);
  if (reception_ == watchpost::kStateNoSignal) return 0;
  return level;
}

// Files always report OK. A card-reader failure reported by the monitor wins over the runtime
// override, which wins over the scenario's status for scrambled services.
uint32_t PlayerCore::caStatusLocked() const {
  if (!liveLocked()) return zant::kCAOk;
  if (reception_ == watchpost::kStateCasDevice) return zant::kCANoCard;  // the card reader failed
  const Runtime& rt = Runtime::get();
  if (rt.caStatusOverride) return *rt.caStatusOverride;
  if (current_ && current_->info().scrambled) return rt.scenario.caStatusScrambled;
  return zant::kCAOk;
}

// ---- reception ----

void PlayerCore::followReceptionLocked(Outbox& out) {
  // Watching needs a monitor, a live channel, a path that can be watched and a running or
  // recording state. It is compared with watching_, so the monitor is started or paused only when
  // that answer changes.
  const bool watch = watch_ && liveLocked() && current_ && media_->watchable() &&
                     (state_ == zant::kStateRunning || state_ == zant::kStateRecording);
  if (watch == watching_) return;
  if (!watch) {
    // On leaving watch, the verdict is reset to none, so a lowered level or a card-reader status
    // is lifted and announced.
    stopWatchingLocked();
    applyReceptionLocked(out, watchpost::kStateNone);
    return;
  }
  watching_ = true;
  // The monitor is told whether the service carries no picture.
  watch_->start(audioOnlyService(current_->info().serviceType));
}

void PlayerCore::stopWatchingLocked() {
  // The monitor is paused, not destroyed; the same watch_ serves later runs and later paths.
  if (!watching_) return;
  watching_ = false;
  watch_->pause();
}

void PlayerCore::applyReceptionLocked(Outbox& out, uint32_t state) {
  // Both figures are taken before the verdict changes, so only values that really moved are
  // announced. Example: a live channel at 73 receiving a weak verdict drops to 20, and
  // signalChangedLocked reports the new level and the move from quality band 0 to 1.
  if (state == reception_) return;
  const uint32_t levelBefore = effectiveSignalLocked();
  const uint32_t caBefore = caStatusLocked();
  reception_ = state;
  // The verdict is stored even without a live channel; the events are simply skipped.
  if (!current_ || !liveLocked()) return;
  if (effectiveSignalLocked() != levelBefore) signalChangedLocked(out);
  if (const uint32_t ca = caStatusLocked(); ca != caBefore) emitLocked(out, zant::kEvCAStatusChanged, ca);
}

void PlayerCore::receptionChanged(uint32_t state, uint64_t generation) {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // A verdict of an earlier run (before a pause, stop or channel change) is stale.
    if (!watch_ || !watching_ || generation != watch_->generation()) return;
    rt.noteReception(receptionStateName(state));
    applyReceptionLocked(out, state);
  }
  rt.deliver(std::move(out));
}

// ---- lifecycle ----

Status PlayerCore::connect(IMcUnknown* identity, IZantMediaEventSink* sink) { return sinks_->add(identity, sink); }

// A pair that was never connected is still answered with S_OK, because the result of remove is not
// looked at.
Status PlayerCore::disconnect(IMcUnknown* identity, IZantMediaEventSink* sink) {
  if (sink == nullptr) return plat::E_POINTER;
  sinks_->remove(identity, sink);
  return plat::S_OK;
}

Status PlayerCore::open(IZantSourceDevice* source, ZantWindow window, const char16_t* path, IMcUnknown* identity,
                        IZantMediaEventSink* sink) {
  // Opening closes any earlier source, picks a media path for the device, and leaves the session
  // stopped on success.
  if (source == nullptr) return plat::E_POINTER;
  Runtime& rt = Runtime::get();
  Outbox out;
  Status result = plat::S_OK;
  {
    std::lock_guard lock(rt.mu);
    DeviceObj* device = nullptr;
    // The device is found by comparing the caller's interface with each runtime device's exposed
    // one.
    for (const auto& d : rt.devices)
      if (d->exposed() == source) device = d.get();
    if (device == nullptr) return plat::E_INVALIDARG;  // not one of this engine's devices
    if (!device->present()) return plat::E_FAIL;
    // A reopen closes the previous source first, so its closing events are queued ahead of the new
    // source's.
    if (source_) closeLocked(out);
    // The sink is registered before any event is queued, so it hears the initializing event.
    if (sink != nullptr) sinks_->add(identity, sink);
    source_ = McPtr<DeviceObj>::share(device);
    window_ = window;
    path_ = path ? std::u16string(path) : std::u16string();
    emitLocked(out, zant::kEvTunerInitializing);
    // Which path a tuner gets depends on the device and on whether the runtime asks for simulated
    // media.
    if (device->isLive()) {
      // The broadcast folder's tuner decodes what the recordings carry; the
      // simulated tuners (and tests that ask for it) model the stream.
      const bool decoded = rt.isBroadcastDevice(device->info().id) && !rt.simulatedMedia;
      const bool cmmb = zant::sourceStandard(device->type()) == zant::sourceStandard(zant::kStandardCmmb);
      // The broadcast folder's tuner decodes unless simulated media is set; any other tuner of the
      // CMMB standard gets the CMMB path; everything else gets the simulated path.
      usePathLocked(decoded ? createDecodingPath() : cmmb ? createCmmbPath() : createSimulatedPath());
      emitLocked(out, zant::kEvTunerInitialized, 0);
      // A live source stays stopped until a channel is tuned; run refuses to start without a
      // channel.
      setStateLocked(out, zant::kStateStopped);
      rt.watchPowerLocked();
      // The battery figures are copied into a shared object: p1 carries its address and keep holds
      // it until the sinks have been called.
      auto battery = std::make_shared<ZantBatteryStatus>(rt.batteryLocked());
      emitLocked(out, zant::kEvBattery, reinterpret_cast<uintptr_t>(battery.get()), 0, battery);
    } else {
      // A file is opened through the chosen path, which reports its duration.
      usePathLocked(rt.simulatedMedia ? createSimulatedPath() : createDecodingPath());
      uint32_t duration = 0;
      Status opened = media_->openFile(path_, &duration);
      // On failure both the initialized and not-supported events carry the error, and the source
      // is dropped, so the session has no source afterwards.
      if (plat::failed(opened)) {
        result = opened;
        emitLocked(out, zant::kEvTunerInitialized, static_cast<uint32_t>(result));
        emitLocked(out, zant::kEvNotSupported, 0, 1);
        source_.reset();
      } else {
        // A file's list is rebuilt on every open. Files of the other-media kind end up with an
        // empty list.
        auto& list = listLocked();
        list.clear();
        if (zant::sourceClass(device->type()) == zant::kSourceClassFile &&
            (device->type() & ~zant::kSourceClassMask) != zant::kFileKindOtherMedia) {
          // A recorded stream carries one service: named after the file.
          auto info2 = std::make_shared<ChannelInfo>();
          info2->serviceId = 1;
          // The transport stream id comes from the low 16 bits of the path's hash, so one path
          // gets the same id on every open during a run.
          info2->transportStreamId = static_cast<uint32_t>(std::hash<std::u16string>{}(path_) & 0xFFFF);
          info2->name = plat::deviceFileNameOf(path_);
          info2->displayName = info2->name;
          info2->serviceType = zant::kServicePartialTv;
          info2->frequencyKHz = 0;
          info2->programmes.push_back({info2->name, u"", 60, 0});
          // One audio stream per language the file reports, ids counted up from 0x83. Example:
          // languages "jpn" and "" give 日本語 with id 0x83 and "Audio 2" with id 0x84.
          if (const auto languages = media_->audioLanguages()) {
            // The file's own audio streams, in its order.
            for (size_t i = 0; i < languages->size(); ++i)
              info2->streams.push_back({zant::kStreamAudio, (*languages)[i], audioStreamName((*languages)[i], i),
                                        static_cast<uint32_t>(0x83 + i)});
          } else {
            // A path that reports no languages gets one Japanese stream.
            info2->streams.push_back({zant::kStreamAudio, "jpn", u"日本語", 0x83});
          }
          list.push_back(McPtr<ChannelObj>::adopt(new ChannelObj(info2)));
        }
        // The stopped state is set last, so the capability word sent with it already sees the file
        // source.
        emitLocked(out, zant::kEvTunerInitialized, 0);
        emitLocked(out, zant::kEvServiceListUpdated);
        setStateLocked(out, zant::kStateStopped);
      }
    }
  }
  // Delivery happens outside the lock. On a failed file open the events still go out, since the
  // sink was registered first.
  rt.deliver(std::move(out));
  return result;
}

// Teardown order matters: timers owned by this session and by the scan are cancelled first so none
// fires halfway through, and a running recording is stopped while media_ is still open, because
// its final write reads from the path.
void PlayerCore::closeLocked(Outbox& out) {
  Runtime& rt = Runtime::get();
  rt.cancel(this);
  if (scan_.active) {
    rt.cancel(&scanOwner_);
    scan_ = {};
  }
  if (rec_.active) stopRecordingLocked(out, 0);
  // This also cancels the buffer tick and stops the path's own time-shift buffer.
  endTimeShiftLocked();
  stopWatchingLocked();
  reception_ = watchpost::kStateNone;
  media_->close();
  current_.reset();
  searching_ = false;
  parentalBlocked_ = false;
  broadcastOffset_.reset();
  source_.reset();
  path_.clear();
  // The closed state is set directly, not through setStateLocked, so no capability or reception
  // follow-up is queued; a recording stopped just above may already have queued a running state
  // ahead of this one.
  state_ = zant::kStateClosed;
  emitLocked(out, zant::kEvStateChanged, zant::kStateClosed);
}

Status PlayerCore::closeSource() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // Closing with no source is answered with S_FALSE and sends nothing.
    if (!source_) return plat::S_FALSE;
    closeLocked(out);
  }
  // Delivered before returning: nothing for this source arrives afterwards.
  rt.deliver(std::move(out), true);
  // Sinks registered for a scan are dropped only after the closing events have been delivered.
  scanSinks_->clear();
  return plat::S_OK;
}

Status PlayerCore::getState(int32_t* state) {
  if (state == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *state = state_;
  return plat::S_OK;
}

// On success the caller receives its own reference to the device interface and must release it.
Status PlayerCore::getSource(IZantSourceDevice** out) {
  if (out == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *out = nullptr;
  if (!source_) return plat::S_FALSE;
  *out = source_->exposed();
  (*out)->AddRef();
  return plat::S_OK;
}

Status PlayerCore::getCapabilities(uint32_t* caps) {
  if (caps == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *caps = capabilitiesLocked();
  return plat::S_OK;
}

Status PlayerCore::setVideoWindow(ZantWindow window, int32_t x, int32_t y, int32_t w, int32_t h) {
  // A window of no size arrives as -1 by -1 (the caller subtracts a border): no video area.
  std::lock_guard lock(Runtime::get().mu);
  window_ = window;
  // Only width and height are clamped: a -1 by -1 window becomes 0 by 0, while x and y pass
  // through unchanged.
  videoRect_ = {x, y, std::max(w, 0), std::max(h, 0)};
  // The clamped size is also kept in videoRect_, so a later path change reuses it.
  media_->setVideoWindow(window, x, y, videoRect_[2], videoRect_[3]);
  return plat::S_OK;
}

// ---- media paths ----

void PlayerCore::usePathLocked(std::unique_ptr<MediaPath> path) {
  // The outgoing path is closed before the new one takes its place.
  if (media_) media_->close();
  media_ = std::move(path);
  // The reception monitor is created once per session and kept across path changes. Its callback
  // may run on another thread, so it only schedules receptionChanged on the timeline under the
  // owner key this, which rt.cancel(this) also drops.
  if (!watch_) {
    // The monitor calls back on its own thread: the verdict goes to the
    // engine's timeline (cancelled with this session's other work).
    std::weak_ptr<PlayerCore> weak = weak_from_this();
    const void* owner = this;
    watch_ = std::make_unique<ReceptionWatch>(Runtime::get().reception, [weak, owner](uint32_t state, uint64_t generation) {
      Runtime::get().schedule(0, [weak, state, generation] {
        if (auto self = weak.lock()) self->receptionChanged(state, generation);
      }, owner);
    });
  }
  // The new path reports arriving data to the same monitor.
  media_->setArrivals(watch_->arrivals());
  // The new path shows its pictures where the old one did.
  media_->setVideoWindow(window_, videoRect_[0], videoRect_[1], videoRect_[2], videoRect_[3]);
  // The picture on or off flag comes from the video property that propertySet stores.
  media_->showVideo(videoShown_ != 0);
  applyAudioSettingsLocked();
  useLiveNewsLocked();
  // Paths that do not report progress get no callbacks: run and scheduleEndOfFileLocked simulate
  // their first frame and end of file with timers.
  if (!media_->reportsProgress()) return;
  // The path's threads only hand the news to the engine thread, which takes
  // the world lock and calls the sinks.
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  const void* owner = this;
  media_->setProgressCallbacks(
      [weak, owner] {
        Runtime::get().schedule(0, [weak] {
          if (auto self = weak.lock()) self->pathShowedFirstFrame();
        }, owner);
      },
      [weak, owner] {
        Runtime::get().schedule(0, [weak] {
          if (auto self = weak.lock()) self->pathReachedEnd();
        }, owner);
      });
}

// Captions, emergency lists and broadcast time from the path arrive on the path's own threads;
// each is passed on by scheduling work on the timeline under the owner key this.
void PlayerCore::useLiveNewsLocked() {
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  const void* owner = this;
  MediaPath::LiveNews news;
  news.caption = [owner](std::u16string text) {
    // The caption handler needs no session: the text goes straight to the runtime.
    Runtime::get().schedule(0, [text] { Runtime::get().noteCaption(text); }, owner);
  };
  news.emergency = [weak, owner](std::vector<live::EmergencyService> list) {
    Runtime::get().schedule(0, [weak, list] {
      if (auto self = weak.lock()) self->broadcastEmergency(list);
    }, owner);
  };
  news.time = [weak, owner](plat::FileTime utc) {
    Runtime::get().schedule(0, [weak, utc] {
      auto self = weak.lock();
      if (!self) return;
      Outbox out;
      {
        std::lock_guard lock(Runtime::get().mu);
        // A time table arriving after the channel was dropped or the source closed is ignored.
        if (!self->current_ || !self->liveLocked()) return;
        if (self->noteBroadcastTimeLocked(utc)) self->emitLocked(out, zant::kEvTimeUpdated);
      }
      Runtime::get().deliver(std::move(out));
    }, owner);
  };
  media_->setLiveNews(std::move(news));
}

// A TOT or TDT of the service on air: the broadcast's clock from then on runs
// with the platform's. What was read is the moment on screen, which lies
// behind live while time-shifting. True (0x3000B is due) for the first
// table of a service and when the clock moved by more than 2 s.
bool PlayerCore::noteBroadcastTimeLocked(plat::FileTime tableUtc) {
  // An optional runtime shift is handed to broadcastTimeOf together with the path's duration.
  const int64_t shift = Runtime::get().broadcastShift.value_or(0);
  // Only a path-driven time-shift says how far behind live the picture is; the clock-modelled one
  // is left out here.
  const uint64_t behind = ts_.active && ts_.byPath ? timeShiftBehindLocked() : 0;
  const plat::FileTime aired = plat::utcNow() - behind * plat::kFileTimePerMs;
  const plat::FileTime t = live::broadcastTimeOf(tableUtc, shift, media_->durationMs(), aired);
  const int64_t offset = static_cast<int64_t>(t) - static_cast<int64_t>(aired);
  // Example: a stored offset of +5 s and a new one of +6.5 s differ by 1.5 s, so this returns
  // false and sends no event, yet the new offset is still stored.
  const bool moved = !broadcastOffset_ || std::llabs(*broadcastOffset_ - offset) > 2 * static_cast<int64_t>(plat::kFileTimePerSecond);
  broadcastOffset_ = offset;
  return moved;
}

Status PlayerCore::broadcastTime(plat::FileTime* utc) {
  if (utc == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  // A file or a simulated service without a multiplex path answers with the platform clock and
  // S_OK.
  const plat::FileTime now = plat::utcNow();
  *utc = now;
  if (current_ && liveLocked() && !current_->info().multiplexPath.empty()) {
    // A broadcast service: its time tables; none read yet: the platform's clock, S_FALSE.
    if (!broadcastOffset_) return plat::S_FALSE;
    *utc = static_cast<plat::FileTime>(static_cast<int64_t>(now) + *broadcastOffset_);
  }
  return plat::S_OK;  // the simulated broadcast runs on the platform's clock
}

void PlayerCore::broadcastEmergency(const std::vector<live::EmergencyService>& list) {
  Runtime& rt = Runtime::get();
  {
    std::lock_guard lock(rt.mu);
    // The list is dropped when no live channel is tuned; the runtime is called only after the lock
    // has been released.
    if (!current_ || !liveLocked()) return;
  }
  rt.broadcastEmergency(list);
}

void PlayerCore::applyCaptionChoiceLocked() {
  // Captions are shown only when some subtitle stream of the tuned channel is not disabled; with
  // no channel they are hidden.
  bool shown = false;
  if (current_)
    for (StreamObj* s : current_->streams(zant::kStreamSubtitle))
      if (!s->appliedDisabled()) shown = true;
  media_->showCaptions(shown);
}

void PlayerCore::applyAudioSettingsLocked() {
  // Channel mode, volume and mute go to the path together, the mute flag becoming a bool.
  media_->setAudioSettings(dwords_[zant::kSetChannelMode], dwords_[zant::kSetVolume], dwords_[zant::kSetMute] != 0);
}

void PlayerCore::pathShowedFirstFrame() {
  Outbox out;
  {
    std::lock_guard lock(Runtime::get().mu);
    // A first frame reported after a stop or pause is not announced.
    if (state_ != zant::kStateRunning && state_ != zant::kStateRecording) return;
    emitLocked(out, zant::kEvFirstVideoFrame);
  }
  Runtime::get().deliver(std::move(out));
}

void PlayerCore::pathReachedEnd() {
  Outbox out;
  {
    std::lock_guard lock(Runtime::get().mu);
    // A file that reaches its end halts and returns to stopped; a live path's end is ignored,
    // since a live recording repeats.
    if (state_ != zant::kStateRunning || liveLocked()) return;  // a live recording repeats
    media_->halt();
    setStateLocked(out, zant::kStateStopped);
    emitLocked(out, zant::kEvEndOfFile, 1, zant::kStateStopped);
  }
  Runtime::get().deliver(std::move(out));
}

// ---- playback ----

uint32_t PlayerCore::positionMsLocked() const { return media_->positionMs(); }

// The time left decides the delay: a duration of 60,000 ms at position 45,000 ms fires after
// 15,000 ms.
void PlayerCore::scheduleEndOfFileLocked() {
  Runtime& rt = Runtime::get();
  // Cancelling under this also drops the session's other timers owned by this (a pending
  // first-frame notice, guide change, search or live news), not only an earlier end-of-file timer.
  rt.cancel(this);
  uint32_t remaining = media_->durationMs() - positionMsLocked();
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  rt.schedule(remaining, [weak] {
    auto self = weak.lock();
    if (!self) return;
    Runtime& r = Runtime::get();
    Outbox out;
    {
      std::lock_guard lock(r.mu);
      // A seek that moved the position back makes the timer do nothing; seekSet schedules a new
      // one.
      if (self->state_ != zant::kStateRunning || self->liveLocked() ||
          self->positionMsLocked() < self->media_->durationMs())
        return;
      self->media_->halt();
      self->setStateLocked(out, zant::kStateStopped);
      self->emitLocked(out, zant::kEvEndOfFile, 1, zant::kStateStopped);
    }
    r.deliver(std::move(out));
  }, this);
}

Status PlayerCore::run() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!source_) return plat::E_FAIL;
    // A scan or recording already owns the session.
    if (state_ == zant::kStateScanning || state_ == zant::kStateRecording) return plat::E_FAIL;
    if (liveLocked()) {
      if (!current_) return plat::E_FAIL;
      // Resuming a paused clock-modelled time-shift keeps the pause as delay: behind 0 s and
      // paused for 8 s gives a base of 8000 ms.
      if (ts_.active && ts_.paused) {
        ts_.behindBase = timeShiftBehindLocked();
        ts_.paused = false;
      }
      // A simulated live path is never halted by pause, so it needs no start.
      if (media_->reportsProgress()) media_->start();
    } else {
      // A file with no duration cannot play.
      if (media_->durationMs() == 0) return plat::E_FAIL;
      media_->start();
      // Without progress reports, end of file is simulated with a timer.
      if (!media_->reportsProgress()) scheduleEndOfFileLocked();
    }
    bool wasRunning = state_ == zant::kStateRunning;
    setStateLocked(out, zant::kStateRunning);
    // A radio or data service has no picture to be first on screen.
    const bool pictures = !liveLocked() || !current_ || !audioOnlyService(current_->info().serviceType);
    // The simulated first frame is sent only when entering the running state, so a second run
    // while running does not repeat it.
    if (!wasRunning && !media_->reportsProgress() && pictures) {
      std::weak_ptr<PlayerCore> weak = weak_from_this();
      rt.schedule(kFirstFrameMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        Outbox o;
        {
          std::lock_guard l(Runtime::get().mu);
          if (self->state_ != zant::kStateRunning && self->state_ != zant::kStateRecording) return;
          // While a parental block holds, the picture stays away; checkParentalLocked sends the
          // event when the block is lifted.
          if (self->parentalBlocked_) return;  // no picture until the block is lifted
          self->emitLocked(o, zant::kEvFirstVideoFrame);
        }
        Runtime::get().deliver(std::move(o));
      }, this);
    }
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

// Pause toggles: running -> paused, paused -> running (the play button calls
// it in the paused state). Suspend only pauses.
Status PlayerCore::pause(bool toggle) {
  Runtime& rt = Runtime::get();
  Outbox out;
  bool resume = false;
  {
    std::lock_guard lock(rt.mu);
    if (!source_) return plat::E_FAIL;
    // A call that does not toggle, made while paused, is answered with S_FALSE and leaves the
    // session paused.
    if (state_ == zant::kStatePaused) {
      if (!toggle) return plat::S_FALSE;
      resume = true;
    } else if (state_ != zant::kStateRunning) {
      return plat::E_FAIL;
    } else {
      if (liveLocked()) {
        // The pause start is noted, so timeShiftBehindLocked counts the paused time as delay.
        if (ts_.active && !ts_.paused) {
          ts_.paused = true;
          ts_.pausedSince = plat::tickCount();
        }
        if (media_->reportsProgress()) media_->halt();
      } else if (media_->playing()) {
        media_->halt();
        // Pausing a simulated file drops the pending end-of-file timer; run schedules a new one
        // from the current position.
        rt.cancel(this);
      }
      setStateLocked(out, zant::kStatePaused);
    }
  }
  // Resuming goes through run, called after this lock is released because run takes the lock
  // itself.
  if (resume) return run();
  rt.deliver(std::move(out));
  return plat::S_OK;
}

Status PlayerCore::stop() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!source_) return plat::E_FAIL;
    // A running scan must be ended with stopScan.
    if (state_ == zant::kStateScanning) return plat::E_FAIL;
    // A recording is stopped first, writing what arrived up to now.
    if (rec_.active) stopRecordingLocked(out, 0);
    // Only file paths and paths that report progress are halted; a simulated live path is left
    // running.
    if (!liveLocked() || media_->reportsProgress()) media_->halt();
    rt.cancel(this);
    setStateLocked(out, zant::kStateStopped);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

// ---- settings ----

Status PlayerCore::getSupportedIds(uint32_t* count, uint32_t* ids) {
  // The same call either counts or fills. With ids null, count receives the total. With a buffer,
  // count is its capacity on entry and the number written on return. Example: a capacity of 5 with
  // more ids in the range writes 5, returns count 5 and gives S_FALSE.
  if (count == nullptr) return plat::E_POINTER;
  uint32_t capacity = ids ? *count : 0;
  uint32_t n = 0;
  for (uint32_t id = zant::kFirstSettingId; id <= zant::kLastSettingId; ++id) {
    if (n < capacity) ids[n] = id;
    ++n;
  }
  *count = std::min(n, capacity);
  if (ids == nullptr) *count = n;
  return capacity >= n ? plat::S_OK : plat::S_FALSE;
}

Status PlayerCore::getKind(uint32_t id, uint32_t* kind) {
  if (kind == nullptr) return plat::E_POINTER;
  *kind = settingDef(id).kind;
  return *kind == zant::kSettingNone ? plat::E_INVALIDARG : plat::S_OK;
}

Status PlayerCore::getRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* factory) {
  const SettingDef& d = settingDef(id);
  if (d.kind != zant::kSettingDword) return plat::E_INVALIDARG;
  // Any of the three outputs may be null and is then skipped.
  if (minimum) *minimum = d.minimum;
  if (maximum) *maximum = d.maximum;
  if (factory) *factory = d.factory;
  return plat::S_OK;
}

Status PlayerCore::getDword(uint32_t id, uint32_t* value) {
  if (value == nullptr) return plat::E_POINTER;
  if (settingDef(id).kind != zant::kSettingDword) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  *value = dwords_[id];
  return plat::S_OK;
}

Status PlayerCore::setDword(uint32_t id, uint32_t value) {
  const SettingDef& d = settingDef(id);
  if (d.kind != zant::kSettingDword) return plat::E_INVALIDARG;
  // The bounds come from the table: volume 101 against a maximum of 100 is rejected and the stored
  // value stays.
  if (value < static_cast<uint32_t>(d.minimum) || value > static_cast<uint32_t>(d.maximum)) return plat::E_INVALIDARG;
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    dwords_[id] = value;
    // Audio settings reach the path at once; dword settings other than these and the parental age
    // are only stored and read when used, such as the file limit in recordTick or the buffer
    // length at time-shift start.
    if (id == zant::kSetChannelMode || id == zant::kSetVolume || id == zant::kSetMute) applyAudioSettingsLocked();
    // Changing the age limit rechecks the programme on air, which can block or unblock it
    // immediately.
    if (id == zant::kSetParentalAge) checkParentalLocked(out);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

Status PlayerCore::getString(uint32_t id, char16_t* buffer, uint32_t capacity) {
  if (settingDef(id).kind != zant::kSettingString) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  // Only ids whose row is of the string kind are answered; copyTextCapacity fills the caller's
  // buffer from the stored text.
  return zant::copyTextCapacity(strings_[id], buffer, capacity);
}

Status PlayerCore::setString(uint32_t id, const char16_t* text) {
  if (text == nullptr) return plat::E_POINTER;
  if (settingDef(id).kind != zant::kSettingString) return plat::E_INVALIDARG;
  // Text reaching the path-length bound is rejected, so stored text is always shorter than
  // kMaxPath.
  size_t len = plat::boundedLength(text, plat::kMaxPath);
  if (len >= plat::kMaxPath) return plat::E_INVALIDARG;  // longer than a path may be
  std::lock_guard lock(Runtime::get().mu);
  strings_[id].assign(text, len);
  return plat::S_OK;
}

// ---- folders, recorder, snapshot ----

Status PlayerCore::folderOf(uint32_t settingId, std::u16string* folder) {
  *folder = strings_[settingId];
  while (folder->size() > 1 && folder->back() == u'\\') folder->pop_back();
  // Trailing backslashes are stripped but a single character is kept, so a lone backslash stays.
  // An empty setting or a folder that does not exist gives E_FOLDER_MISSING.
  if (folder->empty() || !plat::directoryExists(*folder)) return plat::E_FOLDER_MISSING;
  return plat::S_OK;
}

Status PlayerCore::recordStart() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!liveLocked() || !current_) return plat::E_FAIL;
    // A second start while recording is answered with S_FALSE.
    if (rec_.active) return plat::S_FALSE;
    // Recording starts from running or paused, and the state becomes recording either way.
    if (state_ != zant::kStateRunning && state_ != zant::kStatePaused) return plat::E_FAIL;
    std::u16string folder;
    if (Status s = folderOf(zant::kSetRecordPath, &folder); plat::failed(s)) return s;
    std::u16string name = freeName(folder, "REC_", ".ts");
    if (name.empty()) return plat::E_FAIL;
    plat::File f;
    // CreateNew fails instead of overwriting a file that appeared after freeName checked.
    if (Status s = f.open(name, plat::FileAccess::Write, plat::FileDisposition::CreateNew); plat::failed(s)) return s;
    rec_.active = true;
    rec_.file = std::move(f);
    rec_.name = name;
    rec_.folder = folder;
    rec_.bytes = 0;
    // The path's received-byte count at this moment is the baseline, so the file holds only the
    // stream from now on.
    rec_.streamStart = media_->receivedBytes();
    auto keep = std::make_shared<std::u16string>(name);
    // p1 points into the name's copy, which keep holds until the sinks have been called.
    emitLocked(out, zant::kEvRecordFileCreated, reinterpret_cast<uintptr_t>(keep->c_str()), 0, keep);
    setStateLocked(out, zant::kStateRecording);
    std::weak_ptr<PlayerCore> weak = weak_from_this();
    // Starts the tick chain; recordTick re-arms it until recording stops.
    rt.schedule(kRecordTickMs, [weak] {
      if (auto self = weak.lock()) self->recordTick();
    }, this);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

// Writes the stream that arrived since recording began and is not yet in the
// file, as transport-stream packets. Returns the event code of a write
// failure (the disk is full), else 0.
uint32_t PlayerCore::writeDueLocked() {
  // Example: baseline 1,000,000 and 188,000 bytes written give 1,188,000; with 1,376,000 received,
  // the next 188,000 bytes are copied.
  const uint64_t from = rec_.streamStart + rec_.bytes;
  const uint64_t to = media_->receivedBytes();
  if (to <= from) return 0;
  std::string chunk;
  media_->streamBytes(from, to, &chunk);
  // A failed write leaves bytes unchanged and reports the disk-limit code.
  if (plat::failed(rec_.file.write(chunk.data(), chunk.size()))) return zant::kEvRecordDiskLimit;
  rec_.bytes += chunk.size();
  return 0;
}

// Writes what arrived since the last tick and applies the file-size and
// disk limits.
void PlayerCore::recordTick() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // A tick left over from a recording that has already stopped does nothing.
    if (!rec_.active) return;
    uint32_t stopCode = writeDueLocked();
    const uint64_t mb = 1024ull * 1024ull;
    // A 2048 MB setting stops the file at 2048 * 1,048,576 = 2,147,483,648 bytes.
    if (stopCode == 0 && rec_.bytes >= dwords_[zant::kSetFileLimitMb] * mb) stopCode = zant::kEvRecordFileLimit;
    if (stopCode == 0) {
      std::vector<plat::FindEntry> files;
      uint64_t total = 0;
      // Sums every .ts file in the folder; the file being written counts with the bytes written so
      // far rather than its listed size.
      if (plat::succeeded(plat::findFiles(plat::joinDevicePath(rec_.folder, u"*.ts"), &files)))
        for (const auto& f : files) total += (f.name == plat::deviceFileNameOf(rec_.name)) ? rec_.bytes : f.size;
      plat::DiskSpace space;
      // Less than 10 MB free for the caller also stops recording; if the free space cannot be
      // read, this check does not apply.
      bool diskLow = plat::succeeded(plat::diskFreeSpace(rec_.folder, &space)) && space.freeToCaller < 10 * mb;
      if (total >= dwords_[zant::kSetDiskLimitMb] * mb || diskLow) stopCode = zant::kEvRecordDiskLimit;
    }
    // A stop ends the chain; otherwise the next tick is armed.
    if (stopCode != 0) {
      stopRecordingLocked(out, stopCode);
    } else {
      std::weak_ptr<PlayerCore> weak = weak_from_this();
      rt.schedule(kRecordTickMs, [weak] {
        if (auto self = weak.lock()) self->recordTick();
      }, this);
    }
  }
  rt.deliver(std::move(out));
}

void PlayerCore::stopRecordingLocked(Outbox& out, uint32_t reasonCode) {
  // A stop caused by a limit writes nothing more; a requested stop first writes everything that
  // has arrived.
  if (reasonCode == 0) writeDueLocked();  // a requested stop keeps everything up to now
  rec_.file.flush();
  rec_.file.close();
  rec_.active = false;
  // The cause is announced before the stopped event.
  if (reasonCode != 0) emitLocked(out, reasonCode);
  emitLocked(out, zant::kEvRecordStopped);
  // The session returns from recording to running; otherwise the capability word is sent again so
  // the recording bit disappears.
  if (state_ == zant::kStateRecording) setStateLocked(out, zant::kStateRunning);
  else emitCapsLocked(out);
}

Status PlayerCore::recordStop() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!rec_.active) return plat::S_FALSE;
    stopRecordingLocked(out, 0);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

Status PlayerCore::recordFileName(char16_t* buffer, uint32_t capacity) {
  std::lock_guard lock(Runtime::get().mu);
  // The name of the last recording stays readable after it stops, because stopRecordingLocked
  // leaves rec_.name in place.
  return zant::copyTextCapacity(rec_.name, buffer, capacity);
}

Status PlayerCore::recordBytes(uint64_t* bytes) {
  if (bytes == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *bytes = rec_.bytes;
  return plat::S_OK;
}

Status PlayerCore::snapshot(uint32_t format) {
  if (format != kSnapshotBmp && format != kSnapshotPng && format != kSnapshotJpeg) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  if (!source_) return plat::E_FAIL;
  // A live source needs a tuned channel to have a picture.
  if (liveLocked() && !current_) return plat::E_FAIL;
  if (state_ == zant::kStateClosed || state_ == zant::kStateScanning) return plat::E_FAIL;
  std::u16string folder;
  if (Status s = folderOf(zant::kSetSnapshotPath, &folder); plat::failed(s)) return s;
  // The path hands back its current frame as BMP data; an empty result means nothing can be
  // captured yet.
  std::string image = media_->captureFrame();
  if (image.empty()) return plat::E_FAIL;  // no picture on screen yet
  const char* ext = ".bmp";
  if (format != kSnapshotBmp) {
    plat::Image decoded;
    if (plat::failed(plat::decodeBmp(image, &decoded))) return plat::E_FAIL;
    std::string encoded;
    Status s = format == kSnapshotPng ? plat::encodePng(decoded.pixels, false, &encoded)
                                      : plat::encodeJpeg(decoded.pixels, kJpegQuality, &encoded);
    if (plat::failed(s)) return s;
    image = std::move(encoded);
    ext = format == kSnapshotPng ? ".png" : ".jpg";
  }
  // The name is taken after encoding, so its extension matches the bytes written.
  std::u16string name = freeName(folder, "SNAP_", ext);
  if (name.empty()) return plat::E_FAIL;
  if (Status s = plat::atomicReplace(name, image); plat::failed(s)) return s;
  // Only a written snapshot replaces the remembered name.
  lastSnapshot_ = name;
  return plat::S_OK;
}

Status PlayerCore::lastSnapshot(char16_t* buffer, uint32_t capacity) {
  std::lock_guard lock(Runtime::get().mu);
  return zant::copyTextCapacity(lastSnapshot_, buffer, capacity);
}

// ---- time-shift ----

uint32_t PlayerCore::timeShiftLengthLocked() const {
  // A path-driven buffer reports its own length. Otherwise the length is the time since start,
  // capped at the buffer setting: 420 s elapsed under a 300 s setting gives 300,000 ms.
  if (!ts_.active) return 0;
  if (ts_.byPath) {
    uint32_t length = 0;
    media_->timeShiftFigures(&length, nullptr);
    return length;
  }
  uint64_t length = plat::tickCount() - ts_.startTick;
  return static_cast<uint32_t>(std::min<uint64_t>(length, dwords_[zant::kSetTimeShiftSeconds] * 1000ull));
}

uint32_t PlayerCore::timeShiftBehindLocked() const {
  if (ts_.byPath) {
    uint32_t behind = 0;
    media_->timeShiftFigures(nullptr, &behind);
    return behind;
  }
  // The base delay plus the current pause, capped at the length: a base of 5000 ms, 10 s paused
  // and a 12,000 ms buffer give 12,000 ms.
  uint64_t behind = ts_.behindBase;
  if (ts_.paused) behind += plat::tickCount() - ts_.pausedSince;
  return static_cast<uint32_t>(std::min<uint64_t>(behind, timeShiftLengthLocked()));
}

Status PlayerCore::timeShiftStart(uint32_t arg) {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!liveLocked() || !current_) return plat::E_FAIL;
    // While active, a nonzero argument asks the path to catch up; a path that cannot do so reports
    // E_INVALIDARG, and a zero argument is answered with S_FALSE.
    if (ts_.active) {
      if (arg == 0) return plat::S_FALSE;
      const Status s = media_->catchUp(arg);
      return s == plat::E_NOTIMPL ? plat::E_INVALIDARG : s;
    }
    std::u16string folder;
    if (Status s = folderOf(zant::kSetTimeShiftPath, &folder); plat::failed(s)) return s;
    // A path that answers E_NOTIMPL leaves time-shift to the engine, which models it from tick
    // counts.
    const Status s = media_->startTimeShift(folder, dwords_[zant::kSetTimeShiftSeconds]);
    if (plat::failed(s) && s != plat::E_NOTIMPL) return s;
    ts_.byPath = s != plat::E_NOTIMPL;
    if (ts_.byPath) scheduleTimeShiftTickLocked();
    ts_.active = true;
    ts_.startTick = plat::tickCount();
    ts_.behindBase = 0;
    // Started while paused, the delay begins growing now.
    ts_.paused = state_ == zant::kStatePaused;
    ts_.pausedSince = plat::tickCount();
    emitCapsLocked(out);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

void PlayerCore::endTimeShiftLocked() {
  // Cancels the buffer tick owner and resets every time-shift field in one step.
  if (!ts_.active) return;
  Runtime::get().cancel(&timeShiftOwner_);
  if (ts_.byPath) media_->stopTimeShift();
  ts_ = {};
}

void PlayerCore::scheduleTimeShiftTickLocked() {
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  Runtime::get().schedule(kTimeShiftTickMs, [weak] {
    if (auto self = weak.lock()) self->timeShiftTick();
  }, &timeShiftOwner_);
}

// The path's buffer looked at: a catch-up that reached live goes on live; a
// buffer that can no longer be written (a full disk) ends time-shifting,
// which the capability word without its time-shifting bit tells the player.
void PlayerCore::timeShiftTick() {
  Outbox out;
  {
    std::lock_guard lock(Runtime::get().mu);
    // A tick left over after time-shift ended, or under the clock model, does nothing.
    if (!ts_.active || !ts_.byPath) return;
    // A failed tick ends time-shifting and sends the capability word without its time-shift bit.
    if (plat::failed(media_->timeShiftTick())) {
      endTimeShiftLocked();
      emitCapsLocked(out);
    } else {
      scheduleTimeShiftTickLocked();
    }
  }
  Runtime::get().deliver(std::move(out));
}

Status PlayerCore::timeShiftStop() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // With no active time-shift the call is answered with S_FALSE and nothing is sent.
    if (!ts_.active) return plat::S_FALSE;
    endTimeShiftLocked();
    emitCapsLocked(out);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

Status PlayerCore::timeShiftLength(ZantTime* record, uint32_t* ms) {
  std::lock_guard lock(Runtime::get().mu);
  if (!ts_.active) return plat::E_FAIL;
  uint32_t v = timeShiftLengthLocked();
  // Both outputs are optional and carry the same length.
  if (record) *record = msToRecord(v);
  if (ms) *ms = v;
  return plat::S_OK;
}

Status PlayerCore::timeShiftPosition(ZantTime* record, uint32_t* ms) {
  std::lock_guard lock(Runtime::get().mu);
  if (!ts_.active) return plat::E_FAIL;
  uint32_t v = timeShiftBehindLocked();
  // The position is the delay behind live, not a time from the start of the buffer.
  if (record) *record = msToRecord(v);
  if (ms) *ms = v;
  return plat::S_OK;
}

Status PlayerCore::timeShiftSeek(uint32_t origin, uint32_t ms) {
  // Only origin 0 is accepted: the value is how far behind live to go.
  if (origin != 0) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  if (!ts_.active) return plat::E_FAIL;
  if (ts_.byPath) return media_->seekTimeShift(ms);
  // Clamped to the buffer: seeking 90,000 ms into a 60,000 ms buffer gives 60,000; a paused
  // session measures its pause from now again.
  ts_.behindBase = std::min(ms, timeShiftLengthLocked());
  if (ts_.paused) ts_.pausedSince = plat::tickCount();
  return plat::S_OK;
}

// ---- seeking (files) ----

Status PlayerCore::seekSet(const ZantTime* position) {
  if (position == nullptr) return plat::E_POINTER;
  Runtime& rt = Runtime::get();
  std::lock_guard lock(rt.mu);
  // Seeking applies to files only; live sources are answered with E_NOTIMPL.
  if (!source_ || liveLocked()) return plat::E_NOTIMPL;
  uint32_t ms = recordToMs(*position);
  // A time past the end is rejected: 1:00.000 in a 45 s file gives E_INVALIDARG.
  if (ms > media_->durationMs()) return plat::E_INVALIDARG;
  media_->seek(ms);
  // A simulated file that is playing needs its end-of-file timer recomputed from the new position.
  if (media_->playing() && !media_->reportsProgress()) scheduleEndOfFileLocked();
  return plat::S_OK;
}

Status PlayerCore::seekDuration(ZantTime* duration) {
  if (duration == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  if (!source_ || liveLocked()) return plat::E_NOTIMPL;
  *duration = msToRecord(media_->durationMs());
  return plat::S_OK;
}

Status PlayerCore::seekPosition(ZantTime* position) {
  if (position == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  if (!source_ || liveLocked()) return plat::E_NOTIMPL;
  *position = msToRecord(positionMsLocked());
  return plat::S_OK;
}

// ---- property set ----

Status PlayerCore::propertySet(const Guid& set, uint32_t property, const void* data, uint32_t size) {
  if (data == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  // The output property's first byte is only stored, for propertyGet to report back.
  if (set == zant::kPropSetOutput && property == 1) {
    if (size < 1) return plat::E_INVALIDARG;
    outputProperty_ = *static_cast<const uint8_t*>(data);
    return plat::S_OK;
  }
  if (set == zant::kPropSetVideo && property == 1) {
    if (size < 4) return plat::E_INVALIDARG;
    // Four bytes are copied into videoShown_; any nonzero value shows the picture.
    std::memcpy(&videoShown_, data, 4);
    media_->showVideo(videoShown_ != 0);
    return plat::S_OK;
  }
  return plat::E_NOTIMPL;
}

Status PlayerCore::propertyGet(const Guid& set, uint32_t property, void* data, uint32_t size, uint32_t* returned) {
  if (data == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  // A buffer smaller than the property falls through to E_NOTIMPL rather than E_INVALIDARG.
  if (set == zant::kPropSetOutput && property == 1 && size >= 1) {
    *static_cast<uint8_t*>(data) = outputProperty_;
    if (returned) *returned = 1;
    return plat::S_OK;
  }
  if (set == zant::kPropSetVideo && property == 1 && size >= 4) {
    std::memcpy(data, &videoShown_, 4);
    if (returned) *returned = 4;
    return plat::S_OK;
  }
  return plat::E_NOTIMPL;
}

// ---- service streams ----

namespace {
// Looks through the runtime's channel set, then every device's list; callers hold Runtime::mu
// while it reads them.
ChannelObj* channelObjOf(IZantChannel* channel) {
  Runtime& rt = Runtime::get();
  for (const auto& c : rt.channels)
    if (c->channel() == channel) return c.get();
  for (auto& [id, list] : rt.lists)
    for (const auto& c : list)
      if (c->channel() == channel) return c.get();
  return nullptr;
}
}  // namespace

Status PlayerCore::enumStreams(IZantChannel* channel, uint32_t kind, IZantEnum** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (channel == nullptr) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  ChannelObj* c = channelObjOf(channel);
  if (c == nullptr) return plat::E_INVALIDARG;
  // An enumeration is returned even when the channel has no stream of that kind; it is then empty.
  ZantEnumObj* list = newEnum();
  if (list == nullptr) return plat::E_OUTOFMEMORY;
  for (StreamObj* s : c->streams(kind)) list->append(s->exposed());
  *out = list->exposed();
  return plat::S_OK;
}

Status PlayerCore::applyStream(IZantChannel* channel, IZantStream* stream, uint32_t kind) {
  if (channel == nullptr || stream == nullptr) return plat::E_INVALIDARG;
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    ChannelObj* c = channelObjOf(channel);
    if (c == nullptr) return plat::E_INVALIDARG;
    StreamObj* found = nullptr;
    for (StreamObj* s : c->streams(kind))
      if (s->exposed() == stream) found = s;
    if (found == nullptr) return plat::E_INVALIDARG;
    // The stream's own state is changed first; the effects on the tuned channel follow.
    found->apply();
    // A subtitle change on the tuned channel recomputes caption display and is announced.
    if (kind == zant::kStreamSubtitle && current_.get() == c) {
      applyCaptionChoiceLocked();
      emitLocked(out, zant::kEvSubtitleChanged);
    }
    // An audio stream switched on for the file that plays: the media path
    // plays it from the current position.
    if (kind == zant::kStreamAudio && current_.get() == c && !found->appliedDisabled() && source_ && !liveLocked()) {
      const auto audio = c->streams(kind);
      // The path selects audio by position within the channel's audio streams, as built at file
      // open.
      const size_t index = static_cast<size_t>(std::find(audio.begin(), audio.end(), found) - audio.begin());
      // A path without audio selection answers E_NOTIMPL, which is accepted.
      if (const Status st = media_->selectAudio(index); plat::failed(st) && st != plat::E_NOTIMPL) return st;
    }
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

Status PlayerCore::signalQuality(uint32_t* quality) {
  if (quality == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  // Quality needs a tuned channel, while signalLevel just reports 0 without one.
  if (!current_) return plat::E_FAIL;
  *quality = qualityOf(effectiveSignalLocked());
  return plat::S_OK;
}

Status PlayerCore::signalLevel(uint32_t* level) {
  if (level == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *level = effectiveSignalLocked();
  return plat::S_OK;
}

Status PlayerCore::caInfo(IZantCAInfo** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  Runtime& rt = Runtime::get();
  std::lock_guard lock(rt.mu);
  // A file source is answered with S_FALSE and a null object.
  if (!liveLocked()) return plat::S_FALSE;  // no card reader on file sources
  const uint32_t status = caStatusLocked();
  // The object is built with the status computed now and the scenario's CA id and key data
  // version; the caller receives its interface.
  auto* ca = new (std::nothrow) CAInfoObj(rt.scenario.caId, rt.scenario.caKeyDataVersion, status);
  if (ca == nullptr) return plat::E_OUTOFMEMORY;
  *out = ca->exposed();
  return plat::S_OK;
}

// ---- channels ----

Status PlayerCore::tuneLocked(Outbox& out, size_t index) {
  // An index past the list end is rejected before anything changes.
  auto& list = listLocked();
  if (index >= list.size()) return plat::E_INVALIDARG;
  Runtime& rt = Runtime::get();
  // Every timer owned by this belongs to the old service and is dropped.
  rt.cancel(this);
  // A path-driven buffer held the service being left, so it ends; a clock-modelled one carries on.
  if (ts_.byPath) endTimeShiftLocked();  // the buffer held the service left
  broadcastOffset_.reset();
  emitLocked(out, zant::kEvServiceChanging);
  // The new service is watched afresh once it runs.
  stopWatchingLocked();
  reception_ = watchpost::kStateNone;
  current_ = list[index];
  // A file is tuned by rewinding to the start.
  if (liveLocked()) media_->tune(&current_->info());
  else media_->seek(0);
  applyCaptionChoiceLocked();
  uint32_t level = effectiveSignalLocked();
  uint32_t quality = qualityOf(level);
  lastQuality_ = quality;
  // The first parameter is 1 when the new service starts in quality band 2.
  emitLocked(out, zant::kEvServiceChanged, quality == 2 ? 1 : 0);
  // The state is forced to tuning so that setStateLocked always sends a stopped state, even when
  // the session was already stopped.
  state_ = zant::kStateTuning;
  setStateLocked(out, zant::kStateStopped);
  emitLocked(out, zant::kEvServiceListUpdated);
  emitLocked(out, zant::kEvServiceInfoUpdated);
  emitLocked(out, zant::kEvStreamsUpdated);
  // A broadcast service that carries captions: its subtitle streams are new,
  // and the player applies its stored caption choice to them.
  if (liveLocked() && !current_->info().multiplexPath.empty() && !current_->streams(zant::kStreamSubtitle).empty())
    emitLocked(out, zant::kEvSubtitleChanged);
  // Bars are the level divided by 20: 73 gives 3 and 100 gives 5.
  emitLocked(out, zant::kEvSignalChanged, level / 20, level);
  emitLocked(out, zant::kEvSignalQuality, quality);
  if (liveLocked()) emitLocked(out, zant::kEvTimeUpdated);
  McPtr<ChannelObj> keep = current_;
  // The shared pointer does not own the channel: its deleter only holds a copy of keep, keeping
  // the channel alive until delivery.
  emitLocked(out, zant::kEvProgramUpdated, 0, reinterpret_cast<uintptr_t>(keep->channel()),
             std::shared_ptr<void>(keep.get(), [k = keep](void*) {}));
  // A status is announced for scrambled services and whenever an override is set.
  if (liveLocked() && (current_->info().scrambled || rt.caStatusOverride)) {
    uint32_t status = rt.caStatusOverride ? *rt.caStatusOverride : rt.scenario.caStatusScrambled;
    emitLocked(out, zant::kEvCAStatusChanged, status);
  }
  parentalBlocked_ = false;  // a new service: its own programme decides
  media_->setBlocked(false);
  checkParentalLocked(out);
  searching_ = false;
  // A service tuned in quality band 2 starts the once-per-second searching notice.
  if (quality == 2) scheduleSearchLocked();
  scheduleGuideChangeLocked();
  return plat::S_OK;
}

// The parental block: a programme on air rated above setting 19 is blocked
// (0x3000E with its rating; the media path shows no picture and plays no
// sound), each time a channel, a programme or the setting makes it so. The
// engine has no event for the block's end: when the programme on air comes
// back within the setting (the next programme, a higher or no limit) the
// picture returns and 0x20009 says so, as after any start, which is what
// the player's video window waits for to show the picture again.
void PlayerCore::checkParentalLocked(Outbox& out) {
  // Example: a limit of 12 and a programme rated 15 gives rating 15. The blocked event is sent on
  // every check while the block holds, not only when it begins.
  const uint32_t age = dwords_[zant::kSetParentalAge];
  uint32_t rating = 0;
  if (current_ && age != 0)
    if (auto p = current_->presentProgramme(); p && p->tmpl->minimumAge > age) rating = p->tmpl->minimumAge;
  if (rating != 0) emitLocked(out, zant::kEvParentalBlocked, rating);
  const bool blocked = rating != 0;
  // Only a change of block state reaches the path.
  if (blocked == parentalBlocked_) return;
  parentalBlocked_ = blocked;
  media_->setBlocked(blocked);
  // When the block is lifted on a simulated path while playing, the first-frame event follows 200
  // ms later.
  if (blocked || media_->reportsProgress()) return;  // a decoding path reports its next picture itself
  if (state_ != zant::kStateRunning && state_ != zant::kStateRecording) return;
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  Runtime::get().schedule(kFirstFrameMs, [weak] {
    auto self = weak.lock();
    if (!self) return;
    Outbox o;
    {
      std::lock_guard l(Runtime::get().mu);
      if (self->parentalBlocked_ || (self->state_ != zant::kStateRunning && self->state_ != zant::kStateRecording)) return;
      self->emitLocked(o, zant::kEvFirstVideoFrame);
    }
    Runtime::get().deliver(std::move(o));
  }, this);
}

// A broadcast service's programme on air ends: the guide changed (0x40007)
// and the next programme's rating is checked against setting 19.
void PlayerCore::scheduleGuideChangeLocked() {
  // Only live services with a guide are followed.
  if (!current_ || !liveLocked() || current_->info().guide.empty()) return;
  const auto present = current_->presentProgramme();
  if (!present) return;
  const plat::FileTime now = plat::utcNow();
  // Fires 1 ms after the programme's end; an end already past gives 1 ms. Example: an end 2.5 s
  // away gives 2501 ms.
  const uint64_t ms = present->endUtc() > now ? (present->endUtc() - now) / plat::kFileTimePerMs + 1 : 1;
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  McPtr<ChannelObj> channel = current_;
  Runtime::get().schedule(ms, [weak, channel] {
    auto self = weak.lock();
    if (!self) return;
    Outbox out;
    {
      std::lock_guard lock(Runtime::get().mu);
      // A timer for a channel no longer tuned, or for a closed source, does nothing.
      if (self->current_.get() != channel.get() || !self->source_) return;
      self->emitLocked(out, zant::kEvProgramUpdated, 0, reinterpret_cast<uintptr_t>(channel->channel()),
                       std::shared_ptr<void>(channel.get(), [k = channel](void*) {}));
      self->checkParentalLocked(out);
      // Re-arms for the programme that is now on air.
      self->scheduleGuideChangeLocked();
    }
    Runtime::get().deliver(std::move(out));
  }, this);
}

// While the signal is bad the tuner keeps searching and says so every second.
void PlayerCore::scheduleSearchLocked() {
  // Only one search chain runs at a time.
  if (searching_) return;
  searching_ = true;
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  Runtime::get().schedule(kSearchRepeatMs, [weak] {
    auto self = weak.lock();
    if (!self) return;
    Outbox out;
    {
      std::lock_guard lock(Runtime::get().mu);
      // The flag is cleared before the check, so a chain that stops here can be started again by
      // signalChangedLocked or tuneLocked.
      self->searching_ = false;
      if (!self->current_ || qualityOf(self->effectiveSignalLocked()) != 2) return;
      self->emitLocked(out, zant::kEvServiceChanged, 1);
      self->scheduleSearchLocked();
    }
    Runtime::get().deliver(std::move(out));
  }, this);
}

// The same as signalChangedLocked, for callers that do not hold the lock.
void PlayerCore::signalChanged() {
  Outbox out;
  {
    std::lock_guard lock(Runtime::get().mu);
    signalChangedLocked(out);
  }
  Runtime::get().deliver(std::move(out));
}

void PlayerCore::signalChangedLocked(Outbox& out) {
  if (!current_ || !liveLocked()) return;
  uint32_t level = effectiveSignalLocked();
  uint32_t quality = qualityOf(level);
  // The level is always announced; quality events go out only on a change of band.
  emitLocked(out, zant::kEvSignalChanged, level / 20, level);
  // Example: a change from band 1 to 2 sends the quality, a service-changed event with 1, and
  // starts searching; a change from 2 back to 0 sends the quality and a service-changed event with
  // 0.
  if (quality != lastQuality_) {
    emitLocked(out, zant::kEvSignalQuality, quality);
    if (quality == 2) {
      emitLocked(out, zant::kEvServiceChanged, 1);
      scheduleSearchLocked();
    } else if (lastQuality_ == 2) {
      emitLocked(out, zant::kEvServiceChanged, 0);
    }
    lastQuality_ = quality;
  }
}

Status PlayerCore::selectByIndex(int32_t index) {
  Runtime& rt = Runtime::get();
  Outbox out;
  Status s;
  {
    std::lock_guard lock(rt.mu);
    if (!source_) return plat::E_FAIL;
    if (state_ == zant::kStateRecording || state_ == zant::kStateScanning) return plat::E_FAIL;
    // A negative index is rejected before the cast to size_t.
    if (index < 0) return plat::E_INVALIDARG;
    s = tuneLocked(out, static_cast<size_t>(index));
  }
  rt.deliver(std::move(out));
  return s;
}

Status PlayerCore::selectById(uint32_t id) {
  // If two channels share an id, the later one in the list wins.
  int32_t index = -1;
  {
    std::lock_guard lock(Runtime::get().mu);
    if (!source_) return plat::E_FAIL;
    auto& list = listLocked();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->info().channelId() == id) index = static_cast<int32_t>(i);
  }
  // The lock was released, so selectByIndex checks the session again.
  if (index < 0) return plat::E_INVALIDARG;
  return selectByIndex(index);
}

Status PlayerCore::select(IZantChannel* channel) {
  if (channel == nullptr) return plat::E_POINTER;
  int32_t index = -1;
  {
    std::lock_guard lock(Runtime::get().mu);
    if (!source_) return plat::E_FAIL;
    auto& list = listLocked();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->channel() == channel) index = static_cast<int32_t>(i);
  }
  if (index < 0) return plat::E_INVALIDARG;
  return selectByIndex(index);
}

Status PlayerCore::getCurrent(int32_t* index, IZantChannel** channel) {
  std::lock_guard lock(Runtime::get().mu);
  // Outputs are reset first, so a caller sees -1 and null whenever S_FALSE is returned.
  if (index) *index = -1;
  if (channel) *channel = nullptr;
  if (!source_ || !current_) return plat::S_FALSE;
  auto& list = listLocked();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == current_.get()) {
      if (index) *index = static_cast<int32_t>(i);
      break;
    }
  }
  if (channel) {
    *channel = current_->channel();
    (*channel)->AddRef();
  }
  return plat::S_OK;
}

Status PlayerCore::getCount(uint32_t* count) {
  if (count == nullptr) return plat::E_POINTER;
  std::lock_guard lock(Runtime::get().mu);
  *count = source_ ? static_cast<uint32_t>(listLocked().size()) : 0;
  return plat::S_OK;
}

Status PlayerCore::getList(IZantEnum** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  std::lock_guard lock(Runtime::get().mu);
  if (!source_) return plat::E_FAIL;
  ZantEnumObj* list = newEnum();
  if (list == nullptr) return plat::E_OUTOFMEMORY;
  // Channels are listed in the order of the device's list.
  for (const auto& c : listLocked()) list->append(c->channel());
  *out = list->exposed();
  return plat::S_OK;
}

// ---- scans ----

Status PlayerCore::startScanLocked(Outbox& out, std::vector<uint32_t> steps, uint32_t bandwidthKHz, uint32_t region,
                                   IMcUnknown* identity, IZantMediaEventSink* sink) {
  // Scans run only on tuners, never while recording or during another scan, and need at least one
  // step.
  if (!liveLocked()) return plat::E_FAIL;
  if (scan_.active || state_ == zant::kStateRecording) return plat::E_FAIL;
  if (steps.empty()) return plat::E_INVALIDARG;
  // The sink is added to the scan's own set, separate from the session's sinks.
  if (sink != nullptr) scanSinks_->add(identity, sink);
  // Playback timers owned by this are dropped, since the scan takes over the tuner.
  Runtime::get().cancel(this);
  // The broadcast tuner reads its folder again: recordings added or removed since count.
  if (Runtime::get().isBroadcastDevice(source_->info().id)) Runtime::get().reindexBroadcastLocked();
  scan_ = {};
  scan_.active = true;
  scan_.steps = std::move(steps);
  scan_.bandwidthKHz = bandwidthKHz;
  scan_.region = region;
  // The state before the scan is kept in scan_.stateBefore.
  scan_.stateBefore = state_;
  // Any time-shift ends, whatever its kind.
  endTimeShiftLocked();
  setStateLocked(out, zant::kStateScanning);
  // Scan-begin goes only to the scan's sinks, after the scanning state in the same outbox.
  out.push_back({scanSinks_, McPtr<IMcUnknown>::share(identity_), zant::kEvScanBegin, 0, 0, nullptr});
  std::weak_ptr<PlayerCore> weak = weak_from_this();
  Runtime::get().schedule(kScanStepMs, [weak] {
    if (auto self = weak.lock()) self->scanStep();
  }, &scanOwner_);
  return plat::S_OK;
}

Status PlayerCore::scanRegion(uint32_t country, uint32_t region, IMcUnknown* identity, IZantMediaEventSink* sink) {
  Runtime& rt = Runtime::get();
  Outbox out;
  Status s;
  {
    std::lock_guard lock(rt.mu);
    const CountryInfo* found = nullptr;
    for (const auto& c : rt.scenario.countries)
      if (c.id == country) found = &c;
    // The country must be one the scenario knows; region 0 means any region.
    if (found == nullptr) return plat::E_INVALIDARG;
    if (region != 0 && std::none_of(found->regions.begin(), found->regions.end(), [&](const RegionInfo& r) { return r.id == region; }))
      return plat::E_INVALIDARG;
    // The UHF television band, channels 13 to 52, 6 MHz apart.
    std::vector<uint32_t> steps;
    // Channel 13 is 473,143 kHz and channel 52 is 473,143 + 39 * 6000 = 707,143 kHz: 40 steps.
    for (uint32_t ch = 13; ch <= 52; ++ch) steps.push_back(473143 + (ch - 13) * 6000);
    s = startScanLocked(out, std::move(steps), 6000, region, identity, sink);
  }
  rt.deliver(std::move(out));
  return s;
}

Status PlayerCore::scanRange(uint32_t startKHz, uint32_t endKHz, uint32_t bandwidthKHz, IMcUnknown* identity,
                             IZantMediaEventSink* sink) {
  // The start must be nonzero, the end no lower than the start, and the spacing between 1000 and
  // 10000 kHz.
  if (startKHz == 0 || endKHz < startKHz || bandwidthKHz < 1000 || bandwidthKHz > 10000) return plat::E_INVALIDARG;
  if ((endKHz - startKHz) / bandwidthKHz + 1 > kMaxScanSteps) return plat::E_INVALIDARG;
  Runtime& rt = Runtime::get();
  Outbox out;
  Status s;
  {
    std::lock_guard lock(rt.mu);
    std::vector<uint32_t> steps;
    // Steps stop at or below the end: 470,000 to 482,000 at 6000 gives 470,000, 476,000 and
    // 482,000.
    for (uint32_t f = startKHz; f <= endKHz; f += bandwidthKHz) steps.push_back(f);
    // A range scan uses the region set through storeSet.
    s = startScanLocked(out, std::move(steps), bandwidthKHz, region_, identity, sink);
  }
  rt.deliver(std::move(out));
  return s;
}

void PlayerCore::scanStep() {
  Runtime& rt = Runtime::get();
  Outbox out;
  bool finished = false;
  {
    std::lock_guard lock(rt.mu);
    // A step left over from a scan that has already ended does nothing.
    if (!scan_.active) return;
    uint32_t freq = scan_.steps[scan_.next];
    auto status = std::make_shared<ZantScanStatus>();
    bool any = false;
    uint32_t bestLevel = 0;
    const bool broadcast = rt.isBroadcastDevice(source_->info().id);
    for (const auto& c : rt.channels) {
      const ChannelInfo& info = c->info();
      // The broadcast tuner takes only services with a multiplex path, and other tuners only those
      // without one.
      if (info.multiplexPath.empty() == broadcast) continue;  // another tuner's services
      uint32_t diff = info.frequencyKHz > freq ? info.frequencyKHz - freq : freq - info.frequencyKHz;
      // A service counts if it lies within half the spacing: at 473,143 kHz with 6000 kHz spacing,
      // a service at 475,000 kHz differs by 1857, and 3714 < 6000 lets it in.
      if (diff * 2 >= scan_.bandwidthKHz || !info.receivedIn(scan_.region)) continue;
      // A service found at several frequencies is listed once.
      if (std::find(scan_.found.begin(), scan_.found.end(), c) == scan_.found.end()) scan_.found.push_back(c);
      any = true;
      bestLevel = std::max(bestLevel, info.signalLevel);
    }
    // The frequency count goes up once per step that found any service.
    if (any) ++scan_.frequenciesFound;
    ++scan_.next;
    status->size = sizeof(ZantScanStatus);
    // Phase 1 while steps remain, 2 on the last one.
    status->phase = scan_.next < scan_.steps.size() ? 1 : 2;
    // Percent of steps done: 10 of 40 gives 25.
    status->percent = static_cast<int32_t>(scan_.next * 100 / scan_.steps.size());
    status->frequenciesFound = scan_.frequenciesFound;
    status->programsFound = static_cast<int32_t>(scan_.found.size());
    status->frequencyKHz = static_cast<int32_t>(freq);
    status->bandwidthKHz = static_cast<int32_t>(scan_.bandwidthKHz);
    // In the UHF band the channel number is derived from the frequency: 479,143 kHz at 6000 kHz
    // spacing gives 14. Below the band the step count is used.
    status->physicalChannel = freq >= 473143 ? static_cast<int32_t>((freq - 473143) / scan_.bandwidthKHz + 13)
                                             : static_cast<int32_t>(scan_.next);
    status->signalLevel = static_cast<int32_t>(bestLevel);
    out.push_back({scanSinks_, McPtr<IMcUnknown>::share(identity_), zant::kEvScanProgress,
                   static_cast<uintptr_t>(status->percent), reinterpret_cast<uintptr_t>(status.get()), status});
    if (scan_.next >= scan_.steps.size()) {
      // The new list, in the order of the services' numbers.
      std::vector<McPtr<ChannelObj>> list = scan_.found;
      // A stable sort keeps the order of discovery among services with equal numbers.
      std::stable_sort(list.begin(), list.end(), [](const McPtr<ChannelObj>& a, const McPtr<ChannelObj>& b) {
        return a->info().serviceNumber < b->info().serviceNumber;
      });
      listLocked() = std::move(list);
      // A tuned channel missing from the new list is dropped.
      if (current_ && std::find(listLocked().begin(), listLocked().end(), current_) == listLocked().end()) current_.reset();
      scan_.active = false;
      scan_.found.clear();
      setStateLocked(out, zant::kStateStopped);
      emitLocked(out, zant::kEvServiceListUpdated);
      out.push_back({scanSinks_, McPtr<IMcUnknown>::share(identity_), zant::kEvScanFinished, 0, 0, nullptr});
      finished = true;
    } else {
      std::weak_ptr<PlayerCore> weak = weak_from_this();
      rt.schedule(kScanStepMs, [weak] {
        if (auto self = weak.lock()) self->scanStep();
      }, &scanOwner_);
    }
  }
  // The final step is delivered before returning, so the scan's sinks can be cleared right after.
  rt.deliver(std::move(out), finished);
  if (finished) scanSinks_->clear();
}

Status PlayerCore::stopScan() {
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // Stopping without a scan is answered with S_FALSE. A stopped scan leaves the channel list as
    // it was and drops what it found.
    if (!scan_.active) return plat::S_FALSE;
    rt.cancel(&scanOwner_);
    scan_ = {};
    setStateLocked(out, zant::kStateStopped);
    out.push_back({scanSinks_, McPtr<IMcUnknown>::share(identity_), zant::kEvScanStopped, 0, 0, nullptr});
  }
  // The scan's sink hears of the stop before this returns, and nothing after.
  rt.deliver(std::move(out), true);
  scanSinks_->clear();
  return plat::S_OK;
}

// ---- channel list files ----
// "ChannelList.txt" in the folder: a header line, then one "tsid sid" line per
// channel in list order (hexadecimal).

namespace {
// The file must start with exactly this line.
constexpr char kListHeader[] = "ZANT-CHANNEL-LIST 1";
// restoreList reads at most this many bytes.
constexpr uint64_t kMaxListFile = 64 * 1024;
}  // namespace

Status PlayerCore::saveList(const char16_t* folder) {
  if (folder == nullptr) return plat::E_POINTER;
  // Example line: transport stream 32736 and service 1024 are written as "7FE0 0400".
  std::string text = std::string(kListHeader) + "\n";
  std::u16string path;
  {
    std::lock_guard lock(Runtime::get().mu);
    if (!source_) return plat::E_FAIL;
    for (const auto& c : listLocked())
      text += plat::formatString("%04X %04X\n", c->info().transportStreamId, c->info().serviceId);
    std::u16string dir(folder, plat::boundedLength(folder, plat::kMaxPath));
    if (!plat::directoryExists(dir)) return plat::E_PATH_NOT_FOUND;
    path = plat::joinDevicePath(dir, u"ChannelList.txt");
  }
  // The file is written after the lock is released.
  return plat::atomicReplace(path, text);
}

Status PlayerCore::restoreList(const char16_t* folder) {
  if (folder == nullptr) return plat::E_POINTER;
  // The file is read and parsed before the lock is taken; nothing changes if it is rejected.
  std::u16string dir(folder, plat::boundedLength(folder, plat::kMaxPath));
  std::string text;
  if (Status s = plat::readWholeFile(plat::joinDevicePath(dir, u"ChannelList.txt"), &text, kMaxListFile); plat::failed(s))
    return s;
  size_t nl = text.find('\n');
  if (nl == std::string::npos || text.substr(0, nl) != kListHeader) return plat::E_DATA_INVALID;
  std::vector<uint32_t> ids;
  size_t pos = nl + 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Empty lines, such as the one after the last newline, are skipped.
    if (line.empty()) continue;
    unsigned tsid = 0, sid = 0;
    char extra = 0;
    // Exactly two hex fields of up to four digits: anything after them, even a single character,
    // is read by %c and rejects the whole file. "7FE0 0400" becomes the id 0x7FE00400.
    if (std::sscanf(line.c_str(), "%4X %4X%c", &tsid, &sid, &extra) != 2) return plat::E_DATA_INVALID;
    // A file with more than kMaxChannels lines is rejected.
    if (ids.size() >= kMaxChannels) return plat::E_DATA_INVALID;
    ids.push_back((tsid << 16) | sid);
  }
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    // The list is restored only onto an open tuner.
    if (!source_ || !liveLocked()) return plat::E_FAIL;
    std::vector<McPtr<ChannelObj>> list;
    for (uint32_t id : ids)
      if (auto c = rt.channelFor(id)) list.push_back(c);  // services the broadcast no longer carries are dropped
    listLocked() = std::move(list);
    // A tuned channel missing from the restored list is dropped.
    if (current_ && std::find(listLocked().begin(), listLocked().end(), current_) == listLocked().end()) current_.reset();
    emitLocked(out, zant::kEvServiceListUpdated);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

// ---- property store ----

Status PlayerCore::countries(uint32_t sourceType, uint32_t* count, ZantPropertyEntry* list) {
  if (count == nullptr) return plat::E_POINTER;
  Runtime& rt = Runtime::get();
  std::lock_guard lock(rt.mu);
  // A zero type means the open device's type; countries are filtered by that type's standard.
  uint32_t type = sourceType != 0 ? sourceType : (source_ ? source_->type() : 0);
  uint32_t standard = zant::sourceStandard(type);
  uint32_t capacity = list ? *count : 0;
  uint32_t n = 0;
  for (const auto& c : rt.scenario.countries) {
    if (c.standard != standard) continue;
    // Names are cut to 256 characters; beyond the capacity entries are only counted.
    if (n < capacity) {
      list[n].id = c.id;
      plat::copyBounded(list[n].name, 256, c.name);
    }
    ++n;
  }
  // No country for the standard gives E_FAIL.
  if (n == 0) return plat::E_FAIL;
  *count = list ? std::min(n, capacity) : n;
  return (list == nullptr || capacity >= n) ? plat::S_OK : plat::S_FALSE;
}

Status PlayerCore::regions(uint32_t country, uint32_t* count, ZantPropertyEntry* list) {
  if (count == nullptr) return plat::E_POINTER;
  Runtime& rt = Runtime::get();
  std::lock_guard lock(rt.mu);
  for (const auto& c : rt.scenario.countries) {
    if (c.id != country) continue;
    uint32_t n = static_cast<uint32_t>(c.regions.size());
    uint32_t capacity = list ? *count : 0;
    // Same counting rule as countries: with list null, count receives the total; too small a list
    // gives S_FALSE.
    for (uint32_t i = 0; i < n && i < capacity; ++i) {
      list[i].id = c.regions[i].id;
      plat::copyBounded(list[i].name, 256, c.regions[i].name);
    }
    *count = list ? std::min(n, capacity) : n;
    return (list == nullptr || capacity >= n) ? plat::S_OK : plat::S_FALSE;
  }
  // An unknown country gives E_INVALIDARG.
  return plat::E_INVALIDARG;
}

Status PlayerCore::storeGet(uint32_t id, uint32_t* value) {
  if (value == nullptr) return plat::E_POINTER;
  // The region property is the only one this store holds.
  if (id != zant::kPropRegion) return plat::E_INVALIDARG;
  std::lock_guard lock(Runtime::get().mu);
  *value = region_;
  return plat::S_OK;
}

// Property 81 restricts reception to one region: the channel list becomes
// that region's line-up at once (no scan needed); 0 lifts the restriction.
Status PlayerCore::storeSet(uint32_t id, uint32_t value) {
  if (id != zant::kPropRegion) return plat::E_INVALIDARG;
  Runtime& rt = Runtime::get();
  Outbox out;
  {
    std::lock_guard lock(rt.mu);
    if (!liveLocked()) return plat::E_FAIL;
    if (value != 0) {
      bool known = false;
      for (const auto& c : rt.scenario.countries)
        for (const auto& r : c.regions) known = known || r.id == value;
      if (!known) return plat::E_INVALIDARG;
    }
    region_ = value;
    // Value 0 lifts the restriction but leaves the current list as it is.
    if (value == 0) return plat::S_OK;
    std::vector<McPtr<ChannelObj>> list;
    // The tuner's own services only, as a scan finds them.
    const bool broadcast = rt.isBroadcastDevice(source_->info().id);
    for (const auto& c : rt.channels)
      if (c->info().multiplexPath.empty() != broadcast && c->info().receivedIn(value)) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [](const McPtr<ChannelObj>& a, const McPtr<ChannelObj>& b) {
      return a->info().serviceNumber < b->info().serviceNumber;
    });
    listLocked() = std::move(list);
    if (current_ && std::find(listLocked().begin(), listLocked().end(), current_) == listLocked().end()) current_.reset();
    emitLocked(out, zant::kEvServiceListUpdated);
    // The scan-finished event goes to the session's sinks, so views refresh as they do after a
    // real scan.
    emitLocked(out, zant::kEvScanFinished);
  }
  rt.deliver(std::move(out));
  return plat::S_OK;
}

}  // namespace zantsim
