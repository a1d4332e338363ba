/*
 * Keeps the process-wide engine state: the scenario's devices, channels and lists, the players,
 * alarms, battery, signal and reception overrides, and the test hooks. The world fields are
 * guarded by mu, the test log and failures by testMu_, and the task list and delivery queue by
 * timeMu_. Timed work goes through schedule into a list sorted by due time. Events are gathered
 * into an Outbox under mu and passed to deliver once the lock is released. deliver fires them at
 * once on the engine thread or when unthreaded, and otherwise queues them for engineLoop.
 */
#include "runtime.h"

#include <cstdlib>

#include "live/broadcast.h"

#include <algorithm>

#include "objects.h"
#include "player.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace zantsim {

namespace {
constexpr size_t kMaxLogLines = 20000;
constexpr uint32_t kVirtualClockPollMs = 5;
}

Runtime& Runtime::get() {
  static Runtime runtime;
  return runtime;
}

Runtime::Runtime() {
  // The platform's power state must outlive the runtime's watch on it, so it
  // is made first (statics end in the reverse order of their making).
  (void)plat::powerStatus();
  {
    std::lock_guard lock(mu);
    // The built-in scenario is loaded first, so a scenario file that cannot be read or parsed
    // leaves it in place and prints one debug line.
    loadScenario(defaultScenario());
    // The program's --scenario: the simulated broadcast to play instead of the built-in one.
    if (const char* file = std::getenv("TUNORA_SCENARIO"); file && *file) {
      std::string text, error;
      Scenario s;
      if (plat::failed(plat::readWholeFileHost(file, &text, kMaxScenarioBytes)))
        plat::debugPrintf("engine: the scenario %s cannot be read\n", file);
      else if (plat::failed(parseScenario(text, &s, &error)))
        plat::debugPrintf("engine: the scenario %s is refused: %s\n", file, error.c_str());
      else
        loadScenario(s);
    }
    // A broadcast folder given in the environment puts the broadcast tuner in front of the
    // scenario's devices.
    if (const char* folder = std::getenv("TUNORA_BROADCAST"); folder && *folder) useBroadcastFolder(folder);
  }
  // An engine runs its timed work and calls its sinks on its own thread; only
  // the test interface switches to calling-thread mode (work runs in Pump).
  setThreading(true);
}

Runtime::~Runtime() {
  powerWatch_.reset();  // waits for a power report in flight, before the world goes
  setThreading(false);
}

// ---- test hooks ----

std::optional<Status> enterHook(const char* method) { return Runtime::get().enter(method); }
bool withheldHook(const Guid& iid) { return Runtime::get().withheld(iid); }

std::optional<Status> Runtime::enter(const char* method) {
  std::lock_guard lock(testMu_);
  // The log is halved when it reaches kMaxLogLines, dropping the oldest 10000 lines at once rather
  // than one line per call.
  if (log_.size() >= kMaxLogLines) log_.erase(log_.begin(), log_.begin() + kMaxLogLines / 2);
  log_.emplace_back(method);
  auto it = failures_.find(std::string_view(method));
  if (it == failures_.end()) return std::nullopt;
  Status result = it->second.result;
  // A count of 0 makes the failure last until clearFailures. A count of 2 fails two calls, then
  // the entry is erased and later calls run normally.
  if (it->second.remaining > 0 && --it->second.remaining == 0) failures_.erase(it);
  return result;
}

void Runtime::injectFailure(std::string method, Status result, uint32_t times) {
  std::lock_guard lock(testMu_);
  // Replaces any failure set earlier for the same method.
  failures_[std::move(method)] = {result, times};
}

void Runtime::clearFailures() {
  std::lock_guard lock(testMu_);
  failures_.clear();
}

void Runtime::withhold(const Guid& iid, bool on) {
  std::lock_guard lock(testMu_);
  // Erasing first keeps at most one entry per interface, whether it is turned on or off.
  std::erase(withheld_, iid);
  if (on) withheld_.push_back(iid);
}

bool Runtime::withheld(const Guid& iid) {
  std::lock_guard lock(testMu_);
  return std::find(withheld_.begin(), withheld_.end(), iid) != withheld_.end();
}

std::string Runtime::callLog() {
  std::lock_guard lock(testMu_);
  std::string out;
  for (const std::string& line : log_) {
    out += line;
    out += '\n';
  }
  return out;
}

void Runtime::clearCallLog() {
  std::lock_guard lock(testMu_);
  log_.clear();
}

// ---- threads, time and delivery ----

bool Runtime::onEngineThread() const { return engineThreadId_.load() == std::this_thread::get_id(); }

Status Runtime::setThreading(bool engineThread) {
  if (onEngineThread()) return plat::E_FAIL;  // the engine thread cannot stop itself
  if (engineThread == threaded_.load()) return plat::S_OK;
  if (engineThread) {
    // stop_ is cleared before the thread starts, so the new loop does not exit at once after an
    // earlier shutdown.
    stop_ = false;
    threaded_ = true;
    thread_ = plat::Thread("zant-engine", [this] { engineLoop(); });
  } else {
    stop_ = true;
    wake_.set();
    thread_.join();
    threaded_ = false;
    // Whatever was still queued is delivered here, on the caller's thread.
    std::deque<Batch> rest;
    {
      std::lock_guard lock(timeMu_);
      rest.swap(queue_);
    }
    for (Batch& b : rest) {
      fireAll(b.items);
      // Setting done releases a caller that is waiting in deliver for this batch.
      if (b.done) b.done->set();
    }
  }
  return plat::S_OK;
}

void Runtime::schedule(uint64_t delayMs, std::function<void()> fn, const void* owner) {
  {
    std::lock_guard lock(timeMu_);
    Task t{plat::tickCount() + delayMs, nextSeq_++, std::move(fn), owner};
    // Ordering by due time and then by sequence number keeps tasks with the same due time in the
    // order they were scheduled; upper_bound places the new task after all equal keys.
    auto pos = std::upper_bound(tasks_.begin(), tasks_.end(), t,
                                [](const Task& a, const Task& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); });
    tasks_.insert(pos, std::move(t));
  }
  // Wakes the engine loop so it recomputes its wait, since the new task may now be first.
  wake_.set();
}

void Runtime::cancel(const void* owner) {
  std::vector<Task> dropped;  // destroyed outside the lock: they may hold references
  // Only tasks still in the list are removed; a task already taken out by runOneDueTask still
  // runs.
  std::lock_guard lock(timeMu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->owner == owner) {
      dropped.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Runtime::runOneDueTask() {
  Task t;
  {
    std::lock_guard lock(timeMu_);
    // The front task is the earliest due. It is moved out under timeMu_ and run after the lock is
    // released, so it may schedule or cancel tasks itself.
    if (tasks_.empty() || tasks_.front().due > plat::tickCount()) return false;
    t = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
  }
  t.fn();
  return true;
}

uint32_t Runtime::pump() {
  uint32_t ran = 0;
  // While the engine thread runs, tasks run there and pump does nothing. Unthreaded, pump runs due
  // tasks on the caller's thread, at most 100000 per call, so tasks that keep rescheduling with
  // zero delay cannot loop forever.
  if (threaded_) return 0;
  while (ran < 100000 && runOneDueTask()) ++ran;
  return ran;
}

void Runtime::fireAll(Outbox& out) {
  for (Outgoing& o : out)
    if (o.sinks) o.sinks->fire(o.sender.get(), o.code, o.p1, o.p2);
}

void Runtime::deliver(Outbox&& out, bool wait) {
  if (out.empty()) return;
  // Firing at once on the engine thread also keeps a waiting call from blocking the only thread
  // that drains the queue.
  if (!threaded_ || onEngineThread()) {
    fireAll(out);
    return;
  }
  std::shared_ptr<plat::Event> done;
  // With wait, the caller blocks until the engine thread has fired the batch; the event is shared,
  // so it outlives whichever side finishes first.
  if (wait) done = std::make_shared<plat::Event>(plat::Event::Reset::Manual);
  {
    std::lock_guard lock(timeMu_);
    queue_.push_back({std::move(out), done});
  }
  wake_.set();
  if (done) done->wait();
}

void Runtime::engineLoop() {
  // Recorded so that onEngineThread and deliver can recognise calls made from inside this loop.
  engineThreadId_ = std::this_thread::get_id();
  while (!stop_) {
    // Each pass fires the queued batches before it runs due tasks.
    for (;;) {
      Batch b;
      {
        std::lock_guard lock(timeMu_);
        if (queue_.empty()) break;
        b = std::move(queue_.front());
        queue_.pop_front();
      }
      fireAll(b.items);
      if (b.done) b.done->set();
    }
    while (!stop_ && runOneDueTask()) {
    }
    uint32_t timeout = plat::kInfinite;
    {
      std::lock_guard lock(timeMu_);
      // A batch queued while tasks ran restarts the pass without waiting.
      if (!queue_.empty()) continue;
      if (!tasks_.empty()) {
        uint64_t now = plat::tickCount();
        uint64_t due = tasks_.front().due;
        // The wait lasts until the first task is due, at most 1000 ms, and an overdue task gives
        // 0. For example, a task due in 2500 ms wakes the loop after 1000 ms, and the loop then
        // computes the wait again.
        timeout = due > now ? static_cast<uint32_t>(std::min<uint64_t>(due - now, 1000)) : 0;
        // A virtual clock (tests) moves without telling this thread: look
        // again soon. The clock may be replaced at any time, so no listener
        // is kept on it.
        if (timeout > kVirtualClockPollMs && dynamic_cast<plat::VirtualClock*>(&plat::currentClock()) != nullptr)
          timeout = kVirtualClockPollMs;
      }
    }
    wake_.wait(timeout);
  }
  engineThreadId_ = std::thread::id{};
}

// ---- world ----

Status Runtime::loadScenario(const Scenario& s) {
  // Returns E_FAIL while any live player has a source, so devices and channels are never replaced
  // under an open source.
  for (auto& weak : players)
    if (auto core = weak.lock(); core && core->hasSource()) return plat::E_FAIL;
  scenario = s;
  devices.clear();
  for (const DeviceInfo& d : s.devices) devices.push_back(McPtr<DeviceObj>::adopt(new DeviceObj(d)));
  channels.clear();
  for (const auto& c : s.channels) channels.push_back(McPtr<ChannelObj>::adopt(new ChannelObj(c)));
  // Channel lists, the signal, CA and reception overrides, the sample flow and the reception log
  // all return to their defaults with the new scenario.
  lists.clear();
  signalOverride.reset();
  caStatusOverride.reset();
  reception.flowing = ReceptionFlow::kAll;
  sampleFlow.reset();
  reception.casError = watchpost::kCasOk;
  {
    std::lock_guard lock(testMu_);
    receptionLog_.clear();
  }
  // batteryGiven pins the battery to the scenario's figures; when the battery is not pinned,
  // batteryLocked reads the platform's power status.
  batteryPinned = s.batteryGiven;
  batteryLevel = s.batteryLevel;
  batteryCharging = s.batteryCharging;
  alarm.reset();
  scenarioLoadedTick = plat::tickCount();
  scheduleScriptLocked();
  if (!broadcastFolder.empty()) {
    // The broadcast tuner is not part of a scenario: it stays, listed first.
    devices.insert(devices.begin(), McPtr<DeviceObj>::adopt(new DeviceObj({kBroadcastDeviceId, u"Broadcast Tuner",
                                                                           zant::kSourceTypeIsdbTTuner, true})));
    // The broadcast channels keep their objects across scenario loads and come after the
    // scenario's own channels.
    for (const auto& c : broadcastChannels) channels.push_back(c);
  }
  return plat::S_OK;
}

Status Runtime::useBroadcastFolder(std::string hostFolder) {
  for (auto& weak : players)
    if (auto core = weak.lock(); core && core->hasSource()) return plat::E_FAIL;
  // Everything from an earlier folder is removed first: the tuner device, the channels that have a
  // multiplex path, its list and the shift. An empty folder stops there and leaves no broadcast
  // tuner.
  std::erase_if(devices, [](const McPtr<DeviceObj>& d) { return d->info().id == kBroadcastDeviceId; });
  std::erase_if(channels, [](const McPtr<ChannelObj>& c) { return !c->info().multiplexPath.empty(); });
  lists.erase(kBroadcastDeviceId);
  broadcastChannels.clear();
  broadcastProblems.clear();
  broadcastShift.reset();
  broadcastFolder = std::move(hostFolder);
  if (broadcastFolder.empty()) return plat::S_OK;
  devices.insert(devices.begin(), McPtr<DeviceObj>::adopt(new DeviceObj({kBroadcastDeviceId, u"Broadcast Tuner",
                                                                         zant::kSourceTypeIsdbTTuner, true})));
  reindexBroadcastLocked();
  return plat::S_OK;
}

void Runtime::reindexBroadcastLocked() {
  if (broadcastFolder.empty()) return;
  // The first indexing fixes the shift that replays the recordings as live;
  // later scans keep it, so the guide does not slide.
  live::BroadcastIndex index = live::indexBroadcast(broadcastFolder, plat::utcNow(), broadcastShift);
  std::erase_if(channels, [](const McPtr<ChannelObj>& c) { return !c->info().multiplexPath.empty(); });
  // A service that is still there keeps its object (lists and players hold it).
  std::vector<McPtr<ChannelObj>> next;
  for (const auto& mux : index.multiplexes)
    for (const auto& svc : mux.services) {
      McPtr<ChannelObj> obj;
      for (const auto& old : broadcastChannels) {
        const ChannelInfo& o = old->info();
        // A service reuses an old object only when its id, multiplex path, name, frequency, guide
        // and scrambling all agree; any difference makes a new object.
        if (o.channelId() == svc->channelId() && o.multiplexPath == svc->multiplexPath && o.name == svc->name &&
            o.frequencyKHz == svc->frequencyKHz && o.guide == svc->guide && o.scrambled == svc->scrambled)
          obj = old;
      }
      if (!obj) obj = McPtr<ChannelObj>::adopt(new ChannelObj(svc));
      next.push_back(obj);
    }
  broadcastChannels = std::move(next);
  // Channels with a multiplex path were removed above, so the rebuilt services are appended only
  // once.
  for (const auto& c : broadcastChannels) channels.push_back(c);
  broadcastProblems = std::move(index.problems);
  if (!broadcastShift) broadcastShift = index.shift;
}

void Runtime::scheduleScriptLocked() {
  // Cancelling by the owner &scenario drops the previous script's tasks and also the timed end of
  // any alarm raised with a duration, which uses the same owner.
  cancel(&scenario);
  for (const ScriptedEvent& e : scenario.script) {
    // Each task captures its own copy of the event, so the event stays valid if the scenario is
    // replaced before the task runs.
    ScriptedEvent copy = e;
    // atMs counts from this call, because schedule adds the delay to the current tick.
    schedule(e.atMs, [this, copy] {
      switch (copy.kind) {
        case ScriptedEvent::Kind::Event: {
          Outbox out;
          {
            std::lock_guard lock(mu);
            broadcastLocked(out, copy.code, copy.p1, copy.p2, nullptr);
          }
          deliver(std::move(out));
          break;
        }
        case ScriptedEvent::Kind::Alarm: raiseAlarm(copy.alarmKind, copy.areas, copy.durationMs); break;
        case ScriptedEvent::Kind::Battery: setBattery(static_cast<int32_t>(copy.p1), copy.p2 != 0); break;
        case ScriptedEvent::Kind::Signal: setSignalLevel(copy.p1); break;
        case ScriptedEvent::Kind::CAStatus: setCAStatus(copy.p1); break;
        case ScriptedEvent::Kind::Reception: {
          // Only the attributes the element gave change (p1 says which).
          const uint32_t given = copy.p1 & ReceptionFlow::kAll;
          // For example, with everything flowing (7), p1 = kVideo and p2 = 0 give (7 & ~2) | 0 =
          // 5: video stops while tuner and audio keep flowing.
          const uint32_t flowing = (reception.flowing.load() & ~given) | (copy.p2 & given);
          const bool casGiven = (copy.p1 & kReceptionCasGiven) != 0;
          // Without the CA bit in p1, the current CA error is kept.
          setReception(flowing, casGiven ? static_cast<int32_t>(copy.code) : reception.casError.load());
          break;
        }
      }
    }, &scenario);
  }
}

McPtr<ChannelObj> Runtime::channelFor(uint32_t channelId) {
  for (const auto& c : channels)
    if (c->info().channelId() == channelId) return c;
  return nullptr;
}

DeviceObj* Runtime::deviceById(uint32_t id) {
  for (const auto& d : devices)
    if (d->info().id == id) return d.get();
  return nullptr;
}

void Runtime::registerPlayer(const std::shared_ptr<PlayerCore>& core) {
  std::lock_guard lock(mu);
  // Expired entries are pruned at each registration, so the list does not grow with players that
  // are gone.
  std::erase_if(players, [](const std::weak_ptr<PlayerCore>& w) { return w.expired(); });
  players.push_back(core);
}

void Runtime::broadcastLocked(Outbox& out, uint32_t code, uintptr_t p1, uintptr_t p2, std::shared_ptr<void> keep) {
  for (auto& weak : players) {
    auto core = weak.lock();
    // Only players with a source get the event. Each entry holds the sink set, a reference to the
    // player's identity as sender, and keep, which holds the payload alive until delivery.
    if (!core || !core->hasSource()) continue;
    out.push_back({core->sinks(), McPtr<IMcUnknown>::share(core->identity()), code, p1, p2, keep});
  }
}

void Runtime::broadcastEmergency(const std::vector<live::EmergencyService>& list) {
  Outbox out;
  {
    std::lock_guard lock(mu);
    const live::EmergencyService* on = nullptr;
    // The last started entry in the list decides. An alarm starts only when none is active, and it
    // ends only when one is active and no entry is started.
    for (const auto& e : list)
      if (e.started) on = &e;
    const bool active = alarm && alarm->active();
    if (on && !active) {
      std::vector<uint32_t> areas(on->areaCodes.begin(), on->areaCodes.end());
      // The message is chosen by the entry's signal level: 0 gives the first text and any other
      // level gives the second.
      std::vector<std::u16string> texts{on->signalLevel == 0 ? u"緊急警報放送（第1種開始信号）" : u"緊急警報放送（第2種開始信号）"};
      alarm = McPtr<AlarmObj>::adopt(new AlarmObj(nextAlarmId++, true, zant::kSourceClassLive | zant::kStandardIsdbT, 0,
                                                  std::move(areas), std::move(texts)));
      // The shared pointer's deleter owns a reference to the alarm, which keeps the exposed object
      // alive until every sink has been called.
      broadcastLocked(out, zant::kEvEmergencyAlarm, reinterpret_cast<uintptr_t>(alarm->exposed()), 0,
                      std::shared_ptr<void>(alarm.get(), [keep = alarm](void*) {}));
    } else if (!on && active) {
      // The end is a new object with the same id, kind, areas and messages, but marked inactive.
      McPtr<AlarmObj> over = McPtr<AlarmObj>::adopt(new AlarmObj(alarm->id(), false, zant::kSourceClassLive | zant::kStandardIsdbT,
                                                                 alarm->kind(), alarm->areas(), alarm->messages()));
      alarm.reset();
      broadcastLocked(out, zant::kEvEmergencyAlarm, reinterpret_cast<uintptr_t>(over->exposed()), 0,
                      std::shared_ptr<void>(over.get(), [keep = over](void*) {}));
    }
  }
  deliver(std::move(out));
}

void Runtime::noteCaption(const std::u16string& text) {
  std::lock_guard lock(testMu_);
  // Only the newest 200 captions are kept.
  if (captions_.size() >= 200) captions_.pop_front();
  captions_.push_back(plat::utf16ToUtf8(text));
}

void Runtime::setReception(uint32_t flowing, int32_t casError) {
  // Bits outside kAll are dropped.
  reception.flowing = flowing & ReceptionFlow::kAll;
  reception.casError = casError;
}

void Runtime::noteReception(const char* stateName) {
  std::lock_guard lock(testMu_);
  if (receptionLog_.size() >= 200) receptionLog_.pop_front();
  receptionLog_.emplace_back(stateName);
}

std::string Runtime::receptionLog() {
  std::lock_guard lock(testMu_);
  std::string out;
  for (const auto& line : receptionLog_) out += line + "\n";
  return out;
}

std::string Runtime::captionLog() {
  std::lock_guard lock(testMu_);
  std::string out;
  for (const auto& c : captions_) out += c + "\n";
  return out;
}

void Runtime::raiseAlarm(uint32_t kind, std::vector<uint32_t> areas, uint32_t durationMs) {
  Outbox out;
  McPtr<AlarmObj> active;
  {
    std::lock_guard lock(mu);
    uint32_t id = nextAlarmId++;
    std::vector<std::u16string> texts;
    texts.push_back(kind == zant::kAlarmKindTsunami ? u"津波警報が発表されました。" : u"緊急地震速報。強い揺れに警戒してください。");
    // A raised alarm replaces any active one; the timed end below checks for that case.
    active = McPtr<AlarmObj>::adopt(new AlarmObj(id, true, zant::kSourceClassLive | zant::kStandardIsdbT, kind, areas, texts));
    alarm = active;
    broadcastLocked(out, zant::kEvEmergencyAlarm, reinterpret_cast<uintptr_t>(active->exposed()), 0,
                    std::shared_ptr<void>(active.get(), [keep = active](void*) {}));
  }
  deliver(std::move(out));
  // A duration of 0 leaves the alarm active until another alarm replaces it or a scenario is
  // loaded.
  if (durationMs == 0) return;
  // The end task uses the scenario owner, so loading a new scenario cancels it.
  schedule(durationMs, [this, active] {
    Outbox ended;
    {
      std::lock_guard lock(mu);
      if (alarm.get() != active.get()) return;  // replaced by a newer alarm
      McPtr<AlarmObj> over = McPtr<AlarmObj>::adopt(
          new AlarmObj(active->id(), false, zant::kSourceClassLive | zant::kStandardIsdbT, active->kind(), active->areas(),
                       active->messages()));
      alarm.reset();
      broadcastLocked(ended, zant::kEvEmergencyAlarm, reinterpret_cast<uintptr_t>(over->exposed()), 0,
                      std::shared_ptr<void>(over.get(), [keep = over](void*) {}));
    }
    deliver(std::move(ended));
  }, &scenario);
}

void Runtime::setSignalLevel(uint32_t level) {
  std::vector<std::shared_ptr<PlayerCore>> cores;
  {
    std::lock_guard lock(mu);
    // Levels above 100 are stored as 100.
    signalOverride = std::min<uint32_t>(level, 100);
    for (auto& w : players)
      if (auto c = w.lock()) cores.push_back(c);
  }
  // The cores are collected under mu and told only after it is released, because their own state
  // is guarded by that same lock.
  for (auto& c : cores) c->signalChanged();
}

void Runtime::setBattery(int32_t level, bool charging) {
  Outbox out;
  {
    std::lock_guard lock(mu);
    // Pinning stops power-status reports from reaching players, since the watch returns early,
    // until a scenario without batteryGiven is loaded; a level of 150 is reported as 100.
    batteryPinned = true;
    batteryLevel = std::clamp(level, 0, 100);
    batteryCharging = charging;
    auto record = std::make_shared<ZantBatteryStatus>(batteryLocked());
    // The Outbox entry keeps the record alive until every sink has read it.
    broadcastLocked(out, zant::kEvBattery, reinterpret_cast<uintptr_t>(record.get()), 0, record);
  }
  deliver(std::move(out));
}

ZantBatteryStatus Runtime::batteryLocked() const {
  if (batteryPinned) return {batteryLevel, static_cast<uint8_t>(batteryCharging)};
  // 255 (level unknown) reaches the indicator, which then keeps its frame.
  const plat::PowerStatus power = plat::powerStatus();
  return {static_cast<int32_t>(power.batteryPercent), static_cast<uint8_t>(power.charging)};
}

void Runtime::watchPowerLocked() {
  // Only one watch is ever made; later calls return at once.
  if (powerWatch_) return;
  // Called on the poller's thread, without any engine lock held.
  powerWatch_ = plat::watchPowerStatus([this](const plat::PowerStatus&) {
    Outbox out;
    {
      std::lock_guard lock(mu);
      if (batteryPinned) return;
      auto record = std::make_shared<ZantBatteryStatus>(batteryLocked());
      broadcastLocked(out, zant::kEvBattery, reinterpret_cast<uintptr_t>(record.get()), 0, record);
    }
    deliver(std::move(out));
  });
}

void Runtime::setCAStatus(uint32_t status) {
  Outbox out;
  {
    std::lock_guard lock(mu);
    // The override goes as p1 to every player that has a source.
    caStatusOverride = status;
    broadcastLocked(out, zant::kEvCAStatusChanged, status, 0, nullptr);
  }
  deliver(std::move(out));
}

Status Runtime::setDevicePresent(uint32_t id, bool present) {
  Outbox out;
  {
    std::lock_guard lock(mu);
    DeviceObj* d = deviceById(id);
    // An unknown id gives E_INVALIDARG, and an unchanged state gives S_OK with no event.
    if (d == nullptr) return plat::E_INVALIDARG;
    if (d->present() == present) return plat::S_OK;
    d->setPresent(present);
    uintptr_t dev = reinterpret_cast<uintptr_t>(d->exposed());
    auto keep = std::shared_ptr<void>(d, [ref = McPtr<DeviceObj>::share(d)](void*) {});
    // Device events go to deviceSinks rather than to players and have no sender; an arrival
    // carries the device in p1 and a removal carries it in p2.
    if (present) out.push_back({deviceSinks, nullptr, zant::kEvSourceArrival, dev, 0, keep});
    else out.push_back({deviceSinks, nullptr, zant::kEvSourceRemoved, 0, dev, keep});
  }
  deliver(std::move(out));
  return plat::S_OK;
}

}  // namespace zantsim
