/*
 * Watches four report streams (tuner, CA module, video, audio) and turns how long each has been
 * silent into one state. Callers feed records through Report, either directly or through Reporter
 * objects that hold a reference to the monitor. Each record stamps its item with the platform
 * clock under that item's own mutex. A background thread stays parked on the run event until
 * Start, then evaluates the ages every kEvaluateEveryMs and passes each change to the callback
 * under the recursive monitor lock. Start and Pause both reset every item and clear the state. The
 * thread holds a shared_ptr to MonitorCore, so the core outlives a Monitor destroyed on that
 * thread.
 */
#include "monitor.h"

#include "plat/clock.h"

namespace watchpost {

// One watched item: when it last delivered, when it was last reset, and what it said.
struct Item {
  // Guards the four fields below; mutable so the const age() can lock it.
  mutable std::mutex mutex;
  uint64_t reportedAt = 0;
  uint64_t resetAt = 0;
  uint32_t value = 0;
  // Only the CAS item's casError is read, by evaluate(); the other kinds of report leave theirs at
  // kCasUnknown.
  int32_t casError = kCasUnknown;

  // Both times get the same now, so a freshly reset item has age 0 and must stay silent for a
  // whole limit before it counts as silent.
  void reset(uint64_t now) {
    std::lock_guard lock(mutex);
    reportedAt = now;
    resetAt = now;
    value = 0;
    casError = kCasUnknown;
  }
  // Clamped at 0 when now is not past reportedAt, so a report stamped after the caller read the
  // clock gives 0 rather than a wrapped age.
  uint64_t age(uint64_t now) const {
    std::lock_guard lock(mutex);
    return now > reportedAt ? now - reportedAt : 0;
  }
};

struct MonitorCore {
  Item tuner, cas, video, audio;
  // kStateNone after Start or Pause never equals an evaluated state, so the first evaluation
  // afterwards always counts as a change.
  std::atomic<uint32_t> state{kStateNone};
  std::atomic<bool> audioOnly{false};
  std::recursive_mutex lock;  // the monitor lock: the callback runs under it
  StateCallback callback = nullptr;
  void* context = nullptr;
  // Manual reset: once Start sets it, the thread passes every wait until Pause resets it.
  plat::Event run{plat::Event::Reset::Manual, false};  // "run or pause"
  plat::Event wake{plat::Event::Reset::Auto, false};   // ends a sleep early (destruction)
  std::atomic<bool> running{true};
  std::atomic<std::thread::id> threadId{};

  // One clock reading for all four items, so they age in step.
  void resetItems() {
    const uint64_t now = plat::tickCount();
    tuner.reset(now);
    cas.reset(now);
    video.reset(now);
    audio.reset(now);
  }

  // Media count as silent when audio is past kMediaSilentMs and either audioOnly is set or video
  // is past it too. For example, with audioOnly false, old audio and recent video still give
  // Normal. When media are silent, a tuner past kTunerSilentMs gives NoSignal; otherwise a last
  // CAS error of kCasDevice gives CasDevice, and anything else gives WeakSignal. Each age() call
  // takes its own item lock, so the items are not read as one snapshot.
  uint32_t evaluate() const {
    const uint64_t now = plat::tickCount();
    if (audio.age(now) > kMediaSilentMs && (audioOnly || video.age(now) > kMediaSilentMs)) {
      if (tuner.age(now) > kTunerSilentMs) return kStateNoSignal;
      int32_t casError;
      {
        // Read under the CAS item's lock because Report writes this field from other threads.
        std::lock_guard l(cas.mutex);
        casError = cas.casError;
      }
      return casError == kCasDevice ? kStateCasDevice : kStateWeakSignal;
    }
    return kStateNormal;
  }

  // The callback gets code 0 and a pointer to a local copy of the new state. It runs under the
  // recursive monitor lock, which SetCallback and the destructor also take, so the callback cannot
  // be swapped mid-call. A destructor running inside the callback on this thread can still take
  // the lock again.
  void tryModifyStatus(uint32_t next) {
    // An unchanged state is not reported, so the callback never sees the same state twice in a
    // row.
    if (state.load() == next) return;
    state = next;
    std::lock_guard l(lock);
    if (callback) callback(context, 0, &next, 0);
  }

  // Sleeps for an interval of the platform clock (a virtual clock in tests),
  // looking at it every few milliseconds of real time.
  void sleepOnClock(uint64_t ms) {
    // Measures virtual milliseconds, not real time. running is checked on each pass, and wake cuts
    // the current 5 ms wait short, so destruction ends the sleep at once.
    const uint64_t start = plat::tickCount();
    while (running && plat::tickCount() - start < ms) wake.wait(5);
  }

  // The shared_ptr is taken by value, which keeps the core alive after the Monitor is gone.
  static void threadMain(std::shared_ptr<MonitorCore> core) {
    core->threadId = std::this_thread::get_id();
    while (core->running) {
      // Blocks here while paused; the destructor calls Start so this returns and the running check
      // below ends the loop.
      core->run.wait();
      if (!core->running) break;
      core->tryModifyStatus(core->evaluate());
      core->sleepOnClock(kEvaluateEveryMs);
    }
  }
};

// Pause resets the items, the state and the run event before the thread exists, so the thread
// parks at run.wait until Start.
Monitor::Monitor() : core_(std::make_shared<MonitorCore>()) {
  Pause();
  try {
    // On failure thread_ stays empty; the destructor then finds it not joinable and returns early.
    thread_ = std::thread(&MonitorCore::threadMain, core_);
  } catch (const std::system_error&) {
    // No thread: the monitor never reports.
  }
}

Monitor::~Monitor() {
  {
    // Clearing under the monitor lock waits out a callback running on another thread, and no
    // callback fires after this block.
    std::lock_guard l(core_->lock);
    core_->callback = nullptr;
    core_->context = nullptr;
  }
  // Setting run frees a paused thread from its wait; the item reset Start also does no longer
  // matters here.
  Start(0);  // the thread is not held at its wait
  core_->running = false;
  // Ends the 5 ms wait in sleepOnClock at once.
  core_->wake.set();
  if (!thread_.joinable()) return;
  // A thread cannot join itself; detaching lets it finish the callback and exit through its own
  // core reference.
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Released from inside the callback: the thread ends by itself after it
    // returns (it holds the core, not this object).
    thread_.detach();
  } else {
    thread_.join();
  }
}

// The new reporter takes a reference to this monitor in its constructor.
Status Monitor::CreateReporter(IWatchpostReporter** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = nullptr;
  auto* reporter = new (std::nothrow) Reporter(this);
  if (reporter == nullptr) return plat::E_OUTOFMEMORY;
  *out = reporter->exposed();
  return plat::S_OK;
}

Status Monitor::Report(uint32_t kind, const void* record) {
  MonitorCore& c = *core_;
  // One clock reading, taken before validation, stamps whichever item the record updates.
  const uint64_t now = plat::tickCount();
  switch (kind) {
    case kReportTuner: {
      if (record == nullptr) return plat::E_INVALIDARG;
      const auto* r = static_cast<const TunerRecord*>(record);
      if (r->size != sizeof(TunerRecord)) return plat::E_INVALIDARG;
      if (r->value == 0) return plat::E_FAIL;  // not data: the item stays as old as it was
      std::lock_guard l(c.tuner.mutex);
      c.tuner.reportedAt = now;
      c.tuner.value = r->value;
      return plat::S_OK;
    }
    case kReportCas: {
      if (record == nullptr) return plat::E_INVALIDARG;
      const auto* r = static_cast<const CasRecord*>(record);
      if (r->size != sizeof(CasRecord)) return plat::E_INVALIDARG;
      std::lock_guard l(c.cas.mutex);
      c.cas.reportedAt = now;
      c.cas.value = r->value;
      c.cas.casError = r->error;
      return plat::S_OK;
    }
    case kReportMedia: {
      if (record == nullptr) return plat::E_INVALIDARG;
      // Only the first 32 bits of a media record are read; there is no size field to check.
      // kMediaVideo stamps video, kMediaAudio stamps audio, and 3 gives E_UNEXPECTED.
      const uint32_t selector = *static_cast<const uint32_t*>(record);
      Item* item = selector == kMediaVideo ? &c.video : selector == kMediaAudio ? &c.audio : nullptr;
      if (item == nullptr) return plat::E_UNEXPECTED;
      std::lock_guard l(item->mutex);
      item->reportedAt = now;
      // The selector itself is stored as the item's value.
      item->value = selector;
      return plat::S_OK;
    }
    default:
      return plat::E_UNEXPECTED;
  }
}

Status Monitor::SetCallback(StateCallback callback, void* context) {
  std::lock_guard l(core_->lock);
  core_->callback = callback;
  core_->context = context;
  return plat::S_OK;
}

Status Monitor::Start(uint32_t audioOnly) {
  core_->resetItems();
  // A nonzero audioOnly drops video from the silence test in evaluate().
  core_->audioOnly = audioOnly != 0;
  // Cleared so the first evaluation after Start reports even a state equal to the one before the
  // Pause.
  core_->state = kStateNone;
  core_->run.set();
  return plat::S_OK;
}

Status Monitor::Pause() {
  core_->resetItems();
  core_->state = kStateNone;
  core_->run.reset();
  return plat::S_OK;
}

// For Normal, 1 becomes 2 and 4 stays 4. WeakSignal forces 1 and NoSignal forces 0. kStateNone and
// CasDevice leave the level as passed.
Status Monitor::AdjustSignalLevel(uint32_t* level) {
  if (level == nullptr) return plat::E_INVALIDARG;
  switch (core_->state.load()) {
    case kStateNormal:
      if (*level < 2) *level = 2;
      break;
    case kStateWeakSignal:
      *level = 1;
      break;
    case kStateNoSignal:
      *level = 0;
      break;
    default:
      break;
  }
  return plat::S_OK;
}

uint32_t Monitor::state() const { return core_->state.load(); }

Reporter::Reporter(Monitor* monitor) : monitor_(monitor) { monitor_->addRef(); }
// Drops the reference the constructor took.
Reporter::~Reporter() { monitor_->release(); }

Status Reporter::Report(uint32_t kind, const void* record) {
  // The monitor's status is discarded, so a refused record still gives S_OK to the caller.
  monitor_->Report(kind, record);
  return plat::S_OK;
}

}  // namespace watchpost

extern "C" __attribute__((visibility("default"))) Status CoCreateWatchpost(IWatchpostMonitor** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = nullptr;
  auto* monitor = new (std::nothrow) watchpost::Monitor();
  if (monitor == nullptr) return plat::E_OUTOFMEMORY;
  const Status st = monitor->query(IWatchpostMonitor::iid, reinterpret_cast<void**>(out));
  // The creating reference is released whatever the query returned, so the caller holds only what
  // the query handed out.
  monitor->release();
  return st;
}
