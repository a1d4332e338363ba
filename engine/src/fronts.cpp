// The component objects the engine hands out: the player (with its recorder,
// snapshot and time-shift parts), the per-source service streams (with the
// channel manager and property store), and the source device manager.
#include "fronts.h"

#include "player.h"

namespace zantsim {

namespace {

// Interfaces whose method names clash with the player's (Start, Stop) are
// parts of the player object: their QueryInterface, AddRef and Release go
// to the player's identity.
class RecorderPart final : public McForward<IZantRecorder> {
 public:
  // core_ is a borrowed raw pointer. It stays valid because each part is a member of PlayerObj,
  // which owns the same core through core_.
  RecorderPart(IMcNonDelegatingUnknown* owner, PlayerCore* core) : McForward(owner), core_(core) {}
  Status Start() override {
    ZSIM_ENTER("IZantRecorder::Start");
    return core_->recordStart();
  }
  Status Stop() override {
    ZSIM_ENTER("IZantRecorder::Stop");
    return core_->recordStop();
  }
  // These two getters go straight to the core without ZSIM_ENTER, unlike Start and Stop.
  Status GetFileName(char16_t* buffer, uint32_t capacity) override { return core_->recordFileName(buffer, capacity); }
  Status GetBytesWritten(uint64_t* bytes) override { return core_->recordBytes(bytes); }

 private:
  PlayerCore* core_;
};

class SnapshotPart final : public McForward<IZantSnapshot> {
 public:
  // Like RecorderPart, it borrows the core of its owning PlayerObj and forwards reference counting
  // to that player.
  SnapshotPart(IMcNonDelegatingUnknown* owner, PlayerCore* core) : McForward(owner), core_(core) {}
  Status Take(uint32_t format) override {
    ZSIM_ENTER("IZantSnapshot::Take");
    return core_->snapshot(format);
  }
  // This getter skips ZSIM_ENTER, unlike Take.
  Status GetLastFile(char16_t* buffer, uint32_t capacity) override { return core_->lastSnapshot(buffer, capacity); }

 private:
  PlayerCore* core_;
};

class TimeShiftPart final : public McForward<IZantTimeShift> {
 public:
  // Like the other parts, it borrows the owner's core. Start's argument is passed through
  // unchanged.
  TimeShiftPart(IMcNonDelegatingUnknown* owner, PlayerCore* core) : McForward(owner), core_(core) {}
  Status Start(uint32_t arg) override {
    ZSIM_ENTER("IZantTimeShift::Start");
    return core_->timeShiftStart(arg);
  }
  Status Stop() override {
    ZSIM_ENTER("IZantTimeShift::Stop");
    return core_->timeShiftStop();
  }
  Status GetLength(ZantTime* length, uint32_t* ms) override {
    ZSIM_ENTER("IZantTimeShift::GetLength");
    return core_->timeShiftLength(length, ms);
  }
  Status GetPosition(ZantTime* position, uint32_t* ms) override {
    ZSIM_ENTER("IZantTimeShift::GetPosition");
    return core_->timeShiftPosition(position, ms);
  }
  Status Seek(uint32_t origin, uint32_t ms) override {
    ZSIM_ENTER("IZantTimeShift::Seek");
    return core_->timeShiftSeek(origin, ms);
  }

 private:
  PlayerCore* core_;
};

// The object answers three interfaces and forwards each of them to one PlayerCore. It shares
// ownership of that core, so a streams object from GetServiceStreams keeps the core alive after
// the player is released. The player's destructor detaches the core for that case.
class StreamsObj final : public SimObject<IZantServiceStreams, IZantChannelManager, IZantPropertyStore> {
 public:
  explicit StreamsObj(std::shared_ptr<PlayerCore> core) : core_(std::move(core)) {}

  // IZantServiceStreams
  Status EnumVideo(IZantChannel* channel, IZantEnum** out) override {
    ZSIM_ENTER("IZantServiceStreams::EnumVideo");
    return core_->enumStreams(channel, zant::kStreamVideo, out);
  }
  Status ApplyVideo(IZantChannel* channel, IZantStream* stream) override {
    ZSIM_ENTER("IZantServiceStreams::ApplyVideo");
    return core_->applyStream(channel, stream, zant::kStreamVideo);
  }
  // These three getters go to the core without ZSIM_ENTER.
  Status GetSignalQuality(uint32_t* quality) override { return core_->signalQuality(quality); }
  Status GetSignalLevel(uint32_t* level) override { return core_->signalLevel(level); }
  Status GetBroadcastTime(plat::FileTime* utc) override { return core_->broadcastTime(utc); }
  // The runtime's alarm is read under mu. With no alarm, *out stays null and S_FALSE is returned.
  // Otherwise the exposed interface gets an AddRef that the caller must release.
  Status GetEmergencyAlarm(IZantEmergencyAlarm** out) override {
    if (out == nullptr) return plat::E_POINTER;
    std::lock_guard lock(Runtime::get().mu);
    *out = nullptr;
    if (!Runtime::get().alarm) return plat::S_FALSE;
    *out = Runtime::get().alarm->exposed();
    (*out)->AddRef();
    return plat::S_OK;
  }
  // batteryLocked is called with the runtime mutex held, and the status is copied out before the
  // lock is dropped.
  Status GetBatteryStatus(ZantBatteryStatus* status) override {
    if (status == nullptr) return plat::E_POINTER;
    std::lock_guard lock(Runtime::get().mu);
    *status = Runtime::get().batteryLocked();
    return plat::S_OK;
  }
  // The audio and subtitle methods differ from the video ones only in the stream kind passed to
  // the same core call.
  Status ApplyAudio(IZantChannel* channel, IZantStream* stream) override {
    ZSIM_ENTER("IZantServiceStreams::ApplyAudio");
    return core_->applyStream(channel, stream, zant::kStreamAudio);
  }
  Status EnumAudio(IZantChannel* channel, IZantEnum** out) override {
    ZSIM_ENTER("IZantServiceStreams::EnumAudio");
    return core_->enumStreams(channel, zant::kStreamAudio, out);
  }
  Status ApplySubtitle(IZantChannel* channel, IZantStream* stream) override {
    ZSIM_ENTER("IZantServiceStreams::ApplySubtitle");
    return core_->applyStream(channel, stream, zant::kStreamSubtitle);
  }
  Status EnumSubtitles(IZantChannel* channel, IZantEnum** out) override {
    ZSIM_ENTER("IZantServiceStreams::EnumSubtitles");
    return core_->enumStreams(channel, zant::kStreamSubtitle, out);
  }
  Status GetCAInfo(IZantCAInfo** out) override {
    ZSIM_ENTER("IZantServiceStreams::GetCAInfo");
    return core_->caInfo(out);
  }

  // IZantChannelManager
  Status ScanRegion(uint32_t country, uint32_t region, IMcUnknown* identity, IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantChannelManager::ScanRegion");
    return core_->scanRegion(country, region, identity, sink);
  }
  Status ScanRange(uint32_t startKHz, uint32_t endKHz, uint32_t bandwidthKHz, IMcUnknown* identity,
                   IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantChannelManager::ScanRange");
    return core_->scanRange(startKHz, endKHz, bandwidthKHz, identity, sink);
  }
  // Both arguments are ignored, because stopScan takes none.
  Status StopScan(uint32_t, uint32_t) override {
    ZSIM_ENTER("IZantChannelManager::StopScan");
    return core_->stopScan();
  }
  Status Save(const char16_t* folder) override {
    ZSIM_ENTER("IZantChannelManager::Save");
    return core_->saveList(folder);
  }
  Status Restore(const char16_t* folder) override {
    ZSIM_ENTER("IZantChannelManager::Restore");
    return core_->restoreList(folder);
  }
  Status GetList(IZantEnum** out) override {
    ZSIM_ENTER("IZantChannelManager::GetList");
    return core_->getList(out);
  }
  Status SelectById(uint32_t id) override {
    ZSIM_ENTER("IZantChannelManager::SelectById");
    return core_->selectById(id);
  }
  Status Select(IZantChannel* channel) override {
    ZSIM_ENTER("IZantChannelManager::Select");
    return core_->select(channel);
  }
  Status SelectByIndex(int32_t index) override {
    ZSIM_ENTER("IZantChannelManager::SelectByIndex");
    return core_->selectByIndex(index);
  }
  Status GetCurrent(int32_t* index, IZantChannel** channel) override {
    ZSIM_ENTER("IZantChannelManager::GetCurrent");
    return core_->getCurrent(index, channel);
  }
  Status GetCount(uint32_t* count) override {
    ZSIM_ENTER("IZantChannelManager::GetCount");
    return core_->getCount(count);
  }

  // IZantPropertyStore
  Status GetCountries(uint32_t sourceType, uint32_t* count, ZantPropertyEntry* list) override {
    ZSIM_ENTER("IZantPropertyStore::GetCountries");
    return core_->countries(sourceType, count, list);
  }
  Status Get(uint32_t id, uint32_t* value) override {
    ZSIM_ENTER("IZantPropertyStore::Get");
    return core_->storeGet(id, value);
  }
  Status GetRegions(uint32_t country, uint32_t* count, ZantPropertyEntry* list) override {
    ZSIM_ENTER("IZantPropertyStore::GetRegions");
    return core_->regions(country, count, list);
  }
  Status Set(uint32_t id, uint32_t value) override {
    ZSIM_ENTER("IZantPropertyStore::Set");
    return core_->storeSet(id, value);
  }

 private:
  // The destructor is private, so code outside the class cannot delete the object directly or
  // create it on the stack.
  ~StreamsObj() override = default;
  const std::shared_ptr<PlayerCore> core_;
};

// The player implements four interfaces directly and exposes recorder, snapshot and time-shift
// parts through queryExtra. Construction registers the core with the Runtime, and destruction
// detaches it.
class PlayerObj final : public SimObject<IZantMediaPlayer, IZantPlayerSettings, IZantMediaSeeking, IZantPropertySet> {
 public:
  // core_ is declared before the three parts, so it is built first and core_.get() is valid when
  // the parts take it. Each part gets this player as owner.
  PlayerObj()
      : core_(std::make_shared<PlayerCore>(identity())),
        recorder_(this, core_.get()),
        snapshot_(this, core_.get()),
        timeShift_(this, core_.get()) {
    Runtime::get().registerPlayer(core_);
  }

  // IZantMediaPlayer
  Status Connect(IMcUnknown* identity, IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantMediaPlayer::Connect");
    return core_->connect(identity, sink);
  }
  Status Disconnect(IMcUnknown* identity, IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantMediaPlayer::Disconnect");
    return core_->disconnect(identity, sink);
  }
  Status Open(IZantSourceDevice* source, ZantWindow window, const char16_t* path, IMcUnknown* identity,
              IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantMediaPlayer::Open");
    return core_->open(source, window, path, identity, sink);
  }
  Status CloseSource() override {
    ZSIM_ENTER("IZantMediaPlayer::CloseSource");
    return core_->closeSource();
  }
  Status GetServiceStreams(IZantServiceStreams** out) override {
    ZSIM_ENTER("IZantMediaPlayer::GetServiceStreams");
    if (out == nullptr) return plat::E_POINTER;
    *out = nullptr;
    // *out is cleared first, so every failure leaves it null. Withholding is checked before the
    // source, so a test can hide this interface even while a source is open.
    if (Runtime::get().withheld(IZantServiceStreams::iid)) return plat::E_NOINTERFACE;
    {
      // hasSource is read under mu. The lock ends before mcCreate, so the streams object is built
      // unlocked.
      std::lock_guard lock(Runtime::get().mu);
      if (!core_->hasSource()) return plat::E_FAIL;
    }
    // The new StreamsObj shares core_ and can outlive this player.
    return mcCreate<StreamsObj>(out, core_);
  }
  // The second argument is ignored.
  Status GetState(int32_t* state, uint32_t) override {
    ZSIM_ENTER("IZantMediaPlayer::GetState");
    return core_->getState(state);
  }
  Status GetSource(IZantSourceDevice** out) override {
    ZSIM_ENTER("IZantMediaPlayer::GetSource");
    return core_->getSource(out);
  }
  // Run's argument is ignored.
  Status Run(uint32_t) override {
    ZSIM_ENTER("IZantMediaPlayer::Run");
    return core_->run();
  }
  // Suspend and Pause call the same core method and differ only in the flag: false for Suspend,
  // true for Pause.
  Status Suspend() override {
    ZSIM_ENTER("IZantMediaPlayer::Suspend");
    return core_->pause(false);
  }
  Status Pause() override {
    ZSIM_ENTER("IZantMediaPlayer::Pause");
    return core_->pause(true);
  }
  Status Stop() override {
    ZSIM_ENTER("IZantMediaPlayer::Stop");
    return core_->stop();
  }
  Status GetCapabilities(uint32_t* caps) override {
    ZSIM_ENTER("IZantMediaPlayer::GetCapabilities");
    return core_->getCapabilities(caps);
  }
  Status SetVideoWindow(ZantWindow window, int32_t x, int32_t y, int32_t w, int32_t h) override {
    ZSIM_ENTER("IZantMediaPlayer::SetVideoWindow");
    return core_->setVideoWindow(window, x, y, w, h);
  }

  // IZantPlayerSettings
  Status GetSupportedIds(uint32_t* count, uint32_t* ids) override {
    ZSIM_ENTER("IZantPlayerSettings::GetSupportedIds");
    return core_->getSupportedIds(count, ids);
  }
  Status GetDWORD(uint32_t id, uint32_t* value) override {
    ZSIM_ENTER("IZantPlayerSettings::GetDWORD");
    return core_->getDword(id, value);
  }
  Status GetRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* factory) override {
    ZSIM_ENTER("IZantPlayerSettings::GetRange");
    return core_->getRange(id, minimum, maximum, factory);
  }
  Status GetString(uint32_t id, char16_t* buffer, uint32_t capacity) override {
    ZSIM_ENTER("IZantPlayerSettings::GetString");
    return core_->getString(id, buffer, capacity);
  }
  Status SetDWORD(uint32_t id, uint32_t value) override {
    ZSIM_ENTER("IZantPlayerSettings::SetDWORD");
    return core_->setDword(id, value);
  }
  // GetKind here, like Get below, goes to the core without ZSIM_ENTER.
  Status GetKind(uint32_t id, uint32_t* kind) override { return core_->getKind(id, kind); }
  Status SetString(uint32_t id, const char16_t* text) override {
    ZSIM_ENTER("IZantPlayerSettings::SetString");
    return core_->setString(id, text);
  }

  // IZantMediaSeeking
  Status SetPosition(const ZantTime* position) override {
    ZSIM_ENTER("IZantMediaSeeking::SetPosition");
    return core_->seekSet(position);
  }
  Status GetDuration(ZantTime* duration) override {
    ZSIM_ENTER("IZantMediaSeeking::GetDuration");
    return core_->seekDuration(duration);
  }
  Status GetPosition(ZantTime* position) override {
    ZSIM_ENTER("IZantMediaSeeking::GetPosition");
    return core_->seekPosition(position);
  }

  // IZantPropertySet
  Status Set(const Guid& set, uint32_t property, const void* data, uint32_t size) override {
    ZSIM_ENTER("IZantPropertySet::Set");
    return core_->propertySet(set, property, data, size);
  }
  Status Get(const Guid& set, uint32_t property, void* data, uint32_t size, uint32_t* returned) override {
    return core_->propertyGet(set, property, data, size, returned);
  }

 protected:
  // A withheld iid is refused before any match, so withholding also hides the three parts. Each
  // part is handed out through its own interface pointer, and its reference counting goes to this
  // player.
  Status queryExtra(const Guid& iid, void** out) override {
    if (Runtime::get().withheld(iid)) return plat::E_NOINTERFACE;
    if (iid == IZantRecorder::iid) return exposeInterface(static_cast<IZantRecorder*>(&recorder_), out);
    if (iid == IZantSnapshot::iid) return exposeInterface(static_cast<IZantSnapshot*>(&snapshot_), out);
    if (iid == IZantTimeShift::iid) return exposeInterface(static_cast<IZantTimeShift*>(&timeShift_), out);
    return plat::E_NOINTERFACE;
  }

 private:
  // StreamsObj instances and the Runtime may still hold the core, so it is detached here
  // explicitly. Members are destroyed in reverse order, so the parts go before core_.
  ~PlayerObj() override { core_->detach(); }
  const std::shared_ptr<PlayerCore> core_;
  RecorderPart recorder_;
  SnapshotPart snapshot_;
  TimeShiftPart timeShift_;
};

// The manager keeps no state of its own: sinks and devices live in the Runtime. Every manager
// instance therefore sees the same devices and notifies the same subscribers.
class DeviceManagerObj final : public SimObject<IZantSourceDeviceManager> {
 public:
  Status Advise(IMcUnknown* sinkObject, IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantSourceDeviceManager::Advise");
    return Runtime::get().deviceSinks->add(sinkObject, sink);
  }
  Status Unadvise(IMcUnknown* sinkObject, IZantMediaEventSink* sink) override {
    ZSIM_ENTER("IZantSourceDeviceManager::Unadvise");
    // Only sink is checked; sinkObject is passed to remove as it is. The result of remove is not
    // checked, and the call always reports S_OK.
    if (sink == nullptr) return plat::E_POINTER;
    Runtime::get().deviceSinks->remove(sinkObject, sink);
    return plat::S_OK;
  }
  Status EnumDevices(uint32_t typeFilter, IZantEnum** out) override {
    ZSIM_ENTER("IZantSourceDeviceManager::EnumDevices");
    if (out == nullptr) return plat::E_POINTER;
    *out = nullptr;
    // The enumerator is allocated before the runtime lock is taken.
    ZantEnumObj* list = newEnum();
    if (list == nullptr) return plat::E_OUTOFMEMORY;
    Runtime& rt = Runtime::get();
    std::lock_guard lock(rt.mu);
    for (const auto& d : rt.devices) {
      // Devices that are not present are skipped whatever the filter.
      if (!d->present()) continue;
      uint32_t type = d->type();
      // A filter of zero matches every present device. Otherwise the source-class bits must be
      // equal. The standard bits must also be equal, unless the filter has none, in which case
      // every device of that class matches.
      bool match = typeFilter == 0 ||
                   ((type & zant::kSourceClassMask) == (typeFilter & zant::kSourceClassMask) &&
                    ((typeFilter & zant::kStandardMask) == 0 || (type & zant::kStandardMask) == (typeFilter & zant::kStandardMask)));
      if (match) list->append(d->exposed());
    }
    *out = list->exposed();
    return plat::S_OK;
  }
  Status GetSourceInfo(const char16_t* channelName, IZantSourceDevice** out) override {
    ZSIM_ENTER("IZantSourceDeviceManager::GetSourceInfo");
    if (channelName == nullptr || out == nullptr) return plat::E_POINTER;
    *out = nullptr;
    // The name is taken up to plat::kMaxPath characters, so an overlong input is cut.
    std::u16string name(channelName, plat::boundedLength(channelName, plat::kMaxPath));
    Runtime& rt = Runtime::get();
    std::lock_guard lock(rt.mu);
    bool known = false;
    // The name only has to match some channel in the runtime. The device returned is then the
    // first live and present one, not a device tied to that channel.
    for (const auto& c : rt.channels) known = known || c->info().name == name;
    if (!known) return plat::E_FAIL;
    for (const auto& d : rt.devices) {
      if (d->isLive() && d->present()) {
        *out = d->exposed();
        (*out)->AddRef();
        return plat::S_OK;
      }
    }
    return plat::E_FAIL;
  }
  // Both arguments are ignored. Every present device is announced, then a collected event follows.
  Status Start(uint32_t, uint32_t) override {
    ZSIM_ENTER("IZantSourceDeviceManager::Start");
    Runtime& rt = Runtime::get();
    Outbox out;
    {
      // Events are gathered under mu and delivered only after it is released, so no sink is called
      // with mu held.
      std::lock_guard lock(rt.mu);
      for (const auto& d : rt.devices) {
        if (!d->present()) continue;
        // keep holds a reference to the device. The event's shared_ptr points at the device with a
        // deleter that does nothing but capture keep. This keeps the device alive while the event
        // exists and releases it with the event instead of deleting it.
        McPtr<DeviceObj> keep = d;
        out.push_back({rt.deviceSinks, McPtr<IMcUnknown>::share(identity()), zant::kEvSourceArrival,
                       reinterpret_cast<uintptr_t>(d->exposed()), 0, std::shared_ptr<void>(d.get(), [keep](void*) {})});
      }
      // This event goes to the same sinks after all arrivals, even when no device is present.
      out.push_back({rt.deviceSinks, McPtr<IMcUnknown>::share(identity()), zant::kEvDevicesCollected, 0, 0, nullptr});
    }
    rt.deliver(std::move(out));
    return plat::S_OK;
  }
  Status Stop(uint32_t, uint32_t) override {
    // Stop does nothing beyond ZSIM_ENTER and reports success.
    ZSIM_ENTER("IZantSourceDeviceManager::Stop");
    return plat::S_OK;
  }

 private:
  ~DeviceManagerObj() override = default;
};

}  // namespace

// *out is cleared before iid is checked, so a null iid still leaves *out null. When Runtime::enter
// yields a status for this name, that status is returned before any object is built.
Status createPlayer(const Guid* iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return plat::E_POINTER;
  if (auto injected = Runtime::get().enter("CoCreateZNMediaPlayer")) return *injected;
  auto* p = new (std::nothrow) PlayerObj();
  if (p == nullptr) return plat::E_OUTOFMEMORY;
  // The construction reference is released after query, as in ZNGetTestControl.
  Status s = p->query(*iid, out);
  p->release();
  return s;
}

// The checks run in the same order as in createPlayer, under the device manager's entry name.
Status createDeviceManager(const Guid* iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return plat::E_POINTER;
  if (auto injected = Runtime::get().enter("CoCreateZNSourceDeviceManager")) return *injected;
  auto* m = new (std::nothrow) DeviceManagerObj();
  if (m == nullptr) return plat::E_OUTOFMEMORY;
  Status s = m->query(*iid, out);
  m->release();
  return s;
}

}  // namespace zantsim
