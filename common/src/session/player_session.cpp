// The player session over the media engine (see vexo/player_session.h).
//
// The session object keeps the interface and the engine's sink; the work is
// done by the parts it composes, each in its own file:
//   session_state     what the parts share (engine binding, source, flags, sinks)
//   engine_settings   the numbered settings mirrored between store and engine
//   capture_control   recording, snapshots, time-shifting
//   playback_control  run, pause, stop, seek, position; the video's hide stack
//   channel_control   scanning, the channel cache, channel choice, streams
//   source_control    opening and closing sources, file types
// Parts are built in that order, each given the ones before it that it uses.
#include "vexo/player_session.h"

#include "capture_control.h"
#include "channel_control.h"
#include "component_factory.h"
#include "engine_settings.h"
#include "playback_control.h"
#include "session_state.h"
#include "source_control.h"

namespace vexo {
namespace {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::E_NOTIMPL;
using plat::S_OK;
using namespace vexo::session;

class PlayerSession final : public McObject<IVexoCmnPlayerSession, IZantMediaEventSink> {
 public:
  // The members are declared in the same order as these initializers, so each part is built after
  // the parts it is given. Reordering the fields would hand a part references to objects not yet
  // built.
  PlayerSession()
      : state_(identity(), static_cast<IZantMediaEventSink*>(this)),
        settings_(state_),
        capture_(state_, settings_),
        playback_(state_, settings_, capture_),
        channels_(state_, playback_, capture_),
        sources_(state_, settings_, playback_, channels_) {}

  // ---- engine binding ----
  Status SetMediaPlayer(IZantMediaPlayer* player) override {
    if (player == nullptr) return E_FAIL;
    // The settings interface is queried before the lock is taken, which keeps engine calls outside
    // the shared mutex. A null player is refused and leaves the earlier binding in place.
    auto adopted = McPtr<IZantMediaPlayer>::adopt(player);
    auto settings = mcQuery<IZantPlayerSettings>(player);
    std::lock_guard lock(state_.mutex);
    state_.player_ = std::move(adopted);
    state_.engineSettings = std::move(settings);
    return S_OK;
  }
  // The pointer is only borrowed from the session's reference and stays valid only while the
  // session keeps the same player.
  IZantMediaPlayer* GetMediaPlayer() override {
    std::lock_guard lock(state_.mutex);
    return state_.player_.get();
  }
  Status SetSetting(IVexoCmnSetting* store) override {
    state_.store = store;
    uint32_t type = 0;
    // The channel type is read from the store only here. When the store is null or the read fails,
    // the earlier channel type stays.
    if (store != nullptr && plat::succeeded(store->GetDWORD("/Setting/ChannelType", &type))) state_.channelType = type;
    return S_OK;
  }
  IVexoCmnSetting* GetSetting() override { return state_.store; }

  Status SetVideoWindow(ZantWindow window) override {
    // The window is stored before placing, so later opens hand it to the engine. With no player
    // yet, placeVideo returns S_OK, and the placement happens again on play or on opening a
    // playlist item.
    state_.window = window;
    return playback_.placeVideo(window);
  }
  ZantWindow GetVideoWindow() override { return state_.window.load(); }

  Status Advise(IZantMediaEventSink* sink) override {
    // An accepted sink marks the session opened at once, and setFlags reports the new word to
    // every sink, the new one included.
    Status s = state_.sinks.advise(sink);
    if (plat::failed(s)) return s;
    state_.setFlags(kFlagsOpened);
    return S_OK;
  }
  Status Unadvise(IZantMediaEventSink* sink) override {
    Status s = state_.sinks.unadvise(sink);
    // Only an invalid argument is passed back; any other failure of the sink list reads as
    // success.
    return s == E_INVALIDARG ? s : S_OK;
  }

  IZantSourceDevice* GetSource() override {
    std::lock_guard lock(state_.mutex);
    return state_.source.get();
  }
  uint32_t GetSourceType() override { return state_.sourceType.load(); }
  uint32_t GetCapabilities() override { return state_.capabilities.load(); }
  uint32_t GetControlFlags() override { return state_.flags.value(); }
  Status GetState(int32_t* state, uint32_t timeoutMs) override { return state_.state(state, timeoutMs); }

  // ---- sources ----
  Status OpenSource(IZantSourceDevice* source) override { return sources_.openSource(source); }
  Status OpenFile(IVexoCmnSourceManager* sources, const char16_t* path) override {
    return sources_.openFile(sources, path);
  }
  Status OpenPlaylistItem(IVexoCmnSourceManager* sources, IVexoCmnPlaylist* playlist, int32_t index) override {
    return sources_.openPlaylistItem(sources, playlist, index);
  }
  Status OpenPlaylistIndex(IVexoCmnSourceManager* sources, int32_t index) override {
    // held takes a reference, which keeps the playlist alive while openPlaylistItem closes the
    // current source and so releases the session's own pointer to it.
    auto playlist = state_.held(state_.playlist);
    if (!playlist) return E_FAIL;
    return sources_.openPlaylistItem(sources, playlist.get(), index);
  }
  IVexoCmnPlaylist* GetPlaylist() override {
    std::lock_guard lock(state_.mutex);
    return state_.playlist.get();
  }
  Status GetPlaylistIndex(int32_t* index) override {
    if (index == nullptr) return E_INVALIDARG;
    std::lock_guard lock(state_.mutex);
    *index = state_.playlistIndex;
    return S_OK;
  }
  // Close fires kSessionClosed. CloseQuiet keeps the engine's property store bound and only prints
  // a debug line for the released source.
  Status Close() override { return sources_.close(false); }
  Status CloseQuiet() override { return sources_.close(true); }

  // ---- playback ----
  Status Play(uint32_t arg) override { return playback_.play(arg); }
  Status Pause() override { return playback_.pause(); }
  Status Suspend() override { return playback_.suspend(); }
  Status Stop() override { return playback_.stop(); }
  Status Seek(uint32_t ms) override {
    ZantTime t = msToTime(ms);
    return playback_.seek(&t);
  }
  Status SeekTime(const ZantTime* time) override { return playback_.seek(time); }
  Status GetDuration(uint32_t* ms) override {
    if (ms == nullptr) return E_INVALIDARG;
    ZantTime t{};
    Status s = playback_.duration(&t);
    // The output is written only on success; on failure the caller's value is left as it was.
    if (plat::succeeded(s)) *ms = timeToMs(t);
    return s;
  }
  Status GetDurationTime(ZantTime* time) override { return playback_.duration(time); }
  Status GetPosition(uint32_t* ms) override {
    if (ms == nullptr) return E_INVALIDARG;
    ZantTime t{};
    Status s = playback_.position(&t);
    if (plat::succeeded(s)) *ms = timeToMs(t);
    return s;
  }
  Status GetPositionTime(ZantTime* time) override { return playback_.position(time); }
  Status ShowVideo(uint32_t show) override { return playback_.showVideo(show); }

  // ---- recording, snapshots, time-shift ----
  Status TakeSnapshot() override { return capture_.takeSnapshot(); }
  Status StartRecord() override { return capture_.startRecord(); }
  Status StopRecord() override { return capture_.stopRecord(); }
  Status StartTimeShift(uint32_t arg) override { return capture_.startTimeShift(arg); }
  Status StopTimeShift() override { return capture_.stopTimeShift(); }
  Status GetTimeShiftLength(uint32_t* ms) override {
    // The unused form is passed as null, so the capture part fills only the form asked for.
    return ms == nullptr ? E_INVALIDARG : capture_.timeShiftLength(nullptr, ms);
  }
  Status GetTimeShiftLengthTime(ZantTime* time) override {
    return time == nullptr ? E_INVALIDARG : capture_.timeShiftLength(time, nullptr);
  }
  Status GetTimeShiftPosition(uint32_t* ms) override {
    return ms == nullptr ? E_INVALIDARG : capture_.timeShiftPosition(nullptr, ms);
  }
  Status GetTimeShiftPositionTime(ZantTime* time) override {
    return time == nullptr ? E_INVALIDARG : capture_.timeShiftPosition(time, nullptr);
  }
  Status SeekTimeShift(uint32_t ms) override { return capture_.seekTimeShift(ms); }
  Status SeekTimeShiftTime(const ZantTime* time) override {
    if (time == nullptr) return E_INVALIDARG;
    return capture_.seekTimeShift(timeToMs(*time));
  }

  // ---- channels ----
  Status SaveChannelList() override { return channels_.saveList(); }
  Status RestoreChannelList() override { return channels_.restoreList(); }
  Status ScanRegion(uint32_t country, uint32_t region) override { return channels_.scanRegion(country, region); }
  Status ScanRange(uint32_t startKHz, uint32_t endKHz, uint32_t bandwidthKHz) override {
    return channels_.scanRange(startKHz, endKHz, bandwidthKHz);
  }
  Status StopScan(uint32_t reserved1, uint32_t reserved2) override { return channels_.stopScan(reserved1, reserved2); }
  Status SelectChannelById(uint32_t id) override { return channels_.selectById(id); }
  Status SelectChannelByIndex(int32_t index) override { return channels_.selectByIndex(index); }
  Status SelectChannel(IZantChannel* channel) override { return channels_.select(channel); }
  IZantChannel* GetCurrentChannel() override { return channels_.current(); }
  int32_t GetCurrentChannelIndex() override { return channels_.currentIndex(); }
  Status PreviousChannel() override { return channels_.step(false); }
  Status NextChannel() override { return channels_.step(true); }
  Status DisableAllStreams(IZantChannel* channel) override { return channels_.disableAllStreams(channel); }
  Status SelectStream(IZantChannel* channel, int32_t index) override { return channels_.selectStream(channel, index); }
  int32_t GetSelectedStream(IZantChannel* channel) override { return channels_.selectedStream(channel); }
  int32_t SupportsParentalAge() override { return settings_.supports(zant::kSetParentalAge); }
  int32_t SupportsParentalContent() override { return settings_.supports(zant::kSetParentalContent); }
  uint32_t GetChannelType() override { return state_.channelType.load(); }
  Status SetChannelType(uint32_t type) override {
    // The type is kept only in memory. SetSetting reads it from the store again each time a store
    // is set.
    state_.channelType = type;
    return S_OK;
  }
  uint32_t GetChannelCount() override { return channels_.count(); }
  Status GetChannelList(IZantEnum** out) override { return channels_.list(out); }
  Status GetFilteredChannelList(IVexoCmnCollection** out) override { return channels_.filteredList(out); }
  Status EnumStreams(IZantChannel* channel, IZantEnum** out) override { return channels_.enumStreams(channel, out); }

  // ---- settings by id ----
  Status GetSettingDWORD(uint32_t id, uint32_t* value) override { return settings_.getDword(id, value); }
  Status SetSettingDWORD(uint32_t id, uint32_t value, uint32_t save) override {
    return settings_.setDword(id, value, save);
  }
  Status GetSettingString(uint32_t id, char16_t* buffer, uint32_t capacity) override {
    return settings_.getString(id, buffer, capacity);
  }
  Status SetSettingString(uint32_t id, const char16_t* text) override { return settings_.setString(id, text); }
  uint32_t GetMode() override { return state_.mode.load(); }

  Status QueryEngineInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return E_FAIL;
    *out = nullptr;
    // A time-shift interface is asked of the engine afresh on each call, and any engine failure is
    // reported as E_FAIL.
    if (iid == IZantTimeShift::iid) {
      auto player = state_.player();
      if (!player) return E_FAIL;
      return plat::succeeded(player->QueryInterface(iid, out)) ? S_OK : E_FAIL;
    }
    // The session's own interfaces are lent without a reference, as the
    // callers expect.
    std::lock_guard lock(state_.mutex);
    const SourceInterfaces& bound = state_.bound;
    // An interface not bound for the current source still returns S_OK with a null pointer; only
    // an unknown iid returns E_FAIL.
    if (iid == IZantServiceStreams::iid) *out = bound.streams.get();
    else if (iid == IZantChannelManager::iid) *out = bound.channels.get();
    else if (iid == IZantPlayerSettings::iid) *out = state_.engineSettings.get();
    else if (iid == IZantRecorder::iid) *out = bound.recorder.get();
    else if (iid == IZantSnapshot::iid) *out = bound.snapshot.get();
    else if (iid == IZantPropertyStore::iid) *out = bound.properties.get();
    else return E_FAIL;
    return S_OK;
  }

  int32_t GetUseJapaneseFont() override { return sources_.useJapaneseFont(); }
  Status SetSourceUseJapaneseFont(int32_t flag) override { return sources_.setSourceUseJapaneseFont(flag); }
  int32_t IsRegisteredFileType() override { return state_.registeredType.load(); }
  Status RegisterFileType(const char16_t* extension) override { return sources_.registerFileType(extension); }
  Status SetBusy(uint32_t busy) override {
    // While this is non-zero, openPlaylistItem refuses to open anything.
    state_.busy = busy;
    return S_OK;
  }
  Status SetEngineProperty(uint32_t id, uint32_t value) override {
    auto properties = state_.held(state_.bound.properties);
    // A quiet close keeps the property store bound, so this still works after CloseQuiet. After a
    // full close it returns E_NOTIMPL.
    if (!properties) return E_NOTIMPL;
    return properties->Set(id, value);
  }

  // ---- the engine's sink: pass every event on, then act on it ----
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t p1, uintptr_t p2) override {
    // The engine's event reaches the sinks before any session event this switch derives from it.
    // For example, a sink sees kEvScanProgress before kSessionScanProgress.
    state_.fire(code, p1, p2);
    switch (code) {
      case zant::kEvTunerInitialized:
        state_.setFlags(kFlagsOpened);
        // Only a file source has its channel flags worked out again once the tuner is up.
        if (isFileClass(state_.sourceType.load())) channels_.recomputeFlags();
        break;
      case zant::kEvRecordStopped:
        state_.setFlags(kFlagsRecordDone);
        break;
      case zant::kEvStateChanged: {
        // Running with a duration (a file, or a time-shift buffer) can wind.
        uint32_t duration = 0;
        // Example: kStateRunning with a duration that reads successfully sets kFlagsSeekable. Any
        // other state, or a failed duration query, clears it.
        if (p1 == zant::kStateRunning && plat::succeeded(GetDuration(&duration)))
          state_.setFlags(kFlagsSeekable);
        else
          state_.clearFlags(kFlagsSeekable);
        break;
      }
      case zant::kEvCapabilities:
        // The word is stored before applyCapabilities runs, so the channel part sees the new
        // value.
        state_.capabilities = static_cast<uint32_t>(p2);
        channels_.applyCapabilities();
        // Only a word without the time-shift bit can mean an end, and the helper confirms that
        // against the engine.
        if (!(p2 & zant::kCapTimeShiftActive)) timeShiftMayHaveEnded();
        break;
      case zant::kEvScanStopped:
      case zant::kEvScanFinished:
        channels_.recomputeFlags();
        break;
      case zant::kEvScanBegin:
        state_.fire(kSessionScanBegin, 0, 0);
        break;
      case zant::kEvScanProgress:
        state_.fire(kSessionScanProgress, p1, p2);
        break;
      case zant::kEvTimeUpdated:
        state_.fire(kSessionTimeChanged, 0, 0);
        break;
      case zant::kEvServiceChanged:
        // A p1 of 0 leaves the mode untouched; the next signal-quality event sets it.
        if (p1 != 0) state_.mode = kModeSignalBad;  // still searching for the service
        break;
      case zant::kEvSignalQuality:
        // Close sends this event with p1 of 0 through the session's own sink, so the mode returns
        // to 0 then.
        state_.mode = static_cast<uint32_t>(p1);
        break;
      default:
        break;
    }
    return S_OK;
  }

 private:
  // The engine ends a time-shift by itself (a buffer it can no longer write,
  // a service change) and says so only with its capability word: the session
  // reports that end as it does its own stop. The engine's current word is
  // asked, not the event's, so that a word sent before the start cannot end it.
  void timeShiftMayHaveEnded() {
    // There is nothing to report unless the session started a time-shift that is still marked as
    // running.
    if (!state_.timeShifting.load()) return;
    uint32_t now = 0;
    auto player = state_.player();
    // A missing player or a failed capability query counts as ended.
    if (player && plat::succeeded(player->GetCapabilities(&now)) && (now & zant::kCapTimeShiftActive)) return;
    // When two calls race, only the one that turns the flag from true to false clears
    // kFlagsSeekable and fires kSessionTimeShiftStopped; the other returns quietly.
    if (!state_.timeShifting.exchange(false)) return;
    state_.clearFlags(kFlagsSeekable);
    state_.fire(kSessionTimeShiftStopped, 0, 0);
  }

  ~PlayerSession() override {
    // The engine holds a reference to the session's sink while it calls it,
    // and Close makes it call; a count held here keeps those calls from
    // destroying the object a second time.
    addRef();
    Close();
    // The lock is taken only after Close returns, because Close locks the same non-recursive mutex
    // itself.
    std::lock_guard lock(state_.mutex);
    // Close has released and cleared the per-source interfaces; what is left
    // is released exactly once here.
    state_.engineSettings.reset();
    // Assigning a fresh SourceInterfaces releases each bound pointer, including a property store
    // that a quiet close left behind.
    state_.bound = SourceInterfaces{};
    state_.player_.reset();
  }

  SessionState state_;
  EngineSettings settings_;
  CaptureControl capture_;
  PlaybackControl playback_;
  ChannelControl channels_;
  SourceControl sources_;
};

}  // namespace
}  // namespace vexo

extern "C" Status CoCreateVexoCmnPlayerSession(IVexoCmnPlayerSession** out) {
  return vexo::createComponent<vexo::PlayerSession>(out);
}
