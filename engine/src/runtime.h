// The engine's process state: the broadcast world every player and device
// manager of this loaded engine shares, the timeline of timed work, the
// delivery of events and the test hooks (call log, injected failures,
// withheld interfaces).
//
// Threads: the engine thread starts with the runtime and delivers every event
// and runs the timed work as the platform clock passes. Only the test
// interface switches to calling-thread mode, where events go out on the
// thread that caused them and timed work runs in pump().
//
// Locking: `mu` guards the world. Nothing holds `mu` (or any other lock of
// the engine) while a sink is called: work collects its events in an Outbox
// and hands it to deliver() after unlocking.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/power.h"
#include "plat/sync.h"
#include "plat/thread.h"
#include "sim_object.h"
#include "sink_set.h"
#include "vexo/collection.h"
#include "live/si_tables.h"
#include "reception.h"
#include "world.h"
#include "zant/engine.h"

namespace zantsim {

class PlayerCore;
class DeviceObj;
class ChannelObj;
class AlarmObj;

// One event on its way to a set of sinks. `keep` holds whatever p1 or p2
// point at, so the pointer stays valid for the whole call.
struct Outgoing {
  std::shared_ptr<SinkSet> sinks;
  McPtr<IMcUnknown> sender;
  uint32_t code = 0;
  uintptr_t p1 = 0;
  uintptr_t p2 = 0;
  std::shared_ptr<void> keep;
};
using Outbox = std::vector<Outgoing>;

// The CMMB path's sample flow (cmmb_path.cpp) of the service last tuned, for
// the test interface: samples pushed and popped, guide samples among them,
// frames lost for want of a free pooled buffer, times the consumer ran dry,
// discontinuities seen, samples that failed their check, and the queue now.
struct SampleFlowStats {
  std::atomic<uint32_t> pushed{0}, popped{0}, guide{0}, poolEmpty{0}, underruns{0}, discontinuities{0}, corrupt{0};
  std::atomic<uint32_t> queued{0}, queuedMs{0};
  void reset() {
    for (auto* v : {&pushed, &popped, &guide, &poolEmpty, &underruns, &discontinuities, &corrupt, &queued, &queuedMs})
      v->store(0);
  }
};

class Runtime {
 public:
  static Runtime& get();
  ~Runtime();

  // ---- test hooks ----
  // Records the call; returns the injected result when a failure is armed.
  std::optional<Status> enter(const char* method);
  void injectFailure(std::string method, Status result, uint32_t times);
  void clearFailures();
  void withhold(const Guid& iid, bool on);
  bool withheld(const Guid& iid);
  std::string callLog();
  void clearCallLog();

  // ---- threads and time ----
  Status setThreading(bool engineThread);
  bool threaded() const { return threaded_.load(); }
  bool onEngineThread() const;
  // Runs fn after delayMs of platform-clock time (on the engine thread, or in
  // pump()). owner lets a closing object cancel its pending work.
  void schedule(uint64_t delayMs, std::function<void()> fn, const void* owner);
  void cancel(const void* owner);
  uint32_t pump();
  // Calls the sinks now (calling-thread mode, or on the engine thread), or
  // queues the events for the engine thread; wait blocks until they were
  // delivered (used where no callback may follow the return).
  void deliver(Outbox&& out, bool wait = false);

  // ---- world (guarded by mu) ----
  std::mutex mu;
  Scenario scenario;
  std::vector<McPtr<DeviceObj>> devices;
  std::vector<McPtr<ChannelObj>> channels;                    // one object per scenario channel, for life
  std::map<uint32_t, std::vector<McPtr<ChannelObj>>> lists;   // device id -> its channel list
  std::vector<std::weak_ptr<PlayerCore>> players;
  std::shared_ptr<SinkSet> deviceSinks = std::make_shared<SinkSet>();
  std::optional<uint32_t> signalOverride;
  std::optional<uint32_t> caStatusOverride;
  // Set by the scenario's static battery, a scripted battery or the test
  // interface; otherwise the battery follows the platform's power status.
  bool batteryPinned = false;
  int32_t batteryLevel = 100;
  bool batteryCharging = false;
  McPtr<AlarmObj> alarm;
  uint32_t nextAlarmId = 1;
  uint64_t scenarioLoadedTick = 0;
  // Files play through the simulated path instead of being decoded (tests).
  std::atomic<bool> simulatedMedia{false};

  // The broadcast folder's live tuner (live/broadcast.h), listed first when a
  // folder is set ($TUNORA_BROADCAST or useBroadcastFolder). Its services are
  // in `channels` too; a scan on it indexes the folder again.
  static constexpr uint32_t kBroadcastDeviceId = 0x0B00;
  std::string broadcastFolder;
  std::vector<McPtr<ChannelObj>> broadcastChannels;
  std::vector<std::string> broadcastProblems;
  std::optional<int64_t> broadcastShift;  // added to the recordings' times (100-ns units)
  // Sets the folder and indexes it (caller holds mu); empty removes the device.
  Status useBroadcastFolder(std::string hostFolder);
  void reindexBroadcastLocked();
  bool isBroadcastDevice(uint32_t deviceId) const { return !broadcastFolder.empty() && deviceId == kBroadcastDeviceId; }

  // Replaces the world with a scenario (E_FAIL while a player has a source).
  Status loadScenario(const Scenario& s);
  McPtr<ChannelObj> channelFor(uint32_t channelId);  // caller holds mu
  DeviceObj* deviceById(uint32_t id);                  // caller holds mu
  // Sinks of every live player with a source, for world-wide events.
  void broadcastLocked(Outbox& out, uint32_t code, uintptr_t p1, uintptr_t p2, std::shared_ptr<void> keep);
  void raiseAlarm(uint32_t kind, std::vector<uint32_t> areas, uint32_t durationMs);
  // The emergency information of a live broadcast: an alarm while a service
  // says "started", ended when it says so (or stops saying anything).
  void broadcastEmergency(const std::vector<live::EmergencyService>& list);
  // Caption statements shown on the live service (the last 200), for the test interface.
  void noteCaption(const std::u16string& text);
  std::string captionLog();
  void setSignalLevel(uint32_t level);
  void setBattery(int32_t level, bool charging);
  // The battery as reported now (caller holds mu).
  ZantBatteryStatus batteryLocked() const;
  // Starts following the platform's power status (idempotent; caller holds mu).
  void watchPowerLocked();
  void setCAStatus(uint32_t status);
  // What the simulated reception lets through (scenario <reception>, the test
  // interface); every player's media path reports through it. Changes are
  // atomic: paths read it on their own threads.
  ReceptionFlow reception;
  SampleFlowStats sampleFlow;
  void setReception(uint32_t flowing, int32_t casError);
  // Each reception state a session's monitor reported ("normal", "no signal"...), the last 200.
  void noteReception(const char* stateName);
  std::string receptionLog();
  Status setDevicePresent(uint32_t id, bool present);
  void registerPlayer(const std::shared_ptr<PlayerCore>& core);

 private:
  Runtime();
  void scheduleScriptLocked();
  void engineLoop();
  bool runOneDueTask();
  static void fireAll(Outbox& out);

  // test hooks
  std::mutex testMu_;
  std::vector<std::string> log_;
  struct Failure {
    Status result;
    uint32_t remaining;  // 0: every call
  };
  std::map<std::string, Failure, std::less<>> failures_;
  std::deque<std::string> captions_;
  std::deque<std::string> receptionLog_;
  std::vector<Guid> withheld_;

  // timeline and engine thread
  struct Task {
    uint64_t due;
    uint64_t seq;
    std::function<void()> fn;
    const void* owner;
  };
  struct Batch {
    Outbox items;
    std::shared_ptr<plat::Event> done;
  };
  std::mutex timeMu_;
  std::vector<Task> tasks_;  // kept sorted by (due, seq)
  uint64_t nextSeq_ = 1;
  std::deque<Batch> queue_;
  std::atomic<bool> threaded_{false};
  std::atomic<bool> stop_{false};
  plat::Event wake_{plat::Event::Reset::Auto};
  std::atomic<std::thread::id> engineThreadId_{};
  plat::Thread thread_;
  plat::PowerWatch powerWatch_;
};

}  // namespace zantsim
