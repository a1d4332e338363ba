// The TV status monitor on the virtual clock: states from the ages of the
// reports, refused records, the callback, signal-level capping and lifetime.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor.h"
#include "plat/clock.h"

namespace {

using namespace std::chrono_literals;
using namespace watchpost;

// Records the states the callback reports.
struct States {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> seen;

  // Records *state only for code 0 with a non-null state. Anything else is logged as 999, so an
  // unexpected call fails every comparison.
  static Status callback(void* context, uint32_t code, const uint32_t* state, uintptr_t) {
    auto* self = static_cast<States*>(context);
    std::lock_guard lock(self->mutex);
    self->seen.push_back(code == 0 && state ? *state : 999u);
    self->changed.notify_all();
    return plat::S_OK;
  }
  // True once the latest recorded state equals state, within 10 s of real time. An earlier match
  // later followed by another state does not count.
  bool waitFor(uint32_t state) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return !seen.empty() && seen.back() == state; });
  }
  uint32_t last() {
    std::lock_guard lock(mutex);
    // An empty record reads as kStateNone.
    return seen.empty() ? kStateNone : seen.back();
  }
  std::vector<uint32_t> all() {
    std::lock_guard lock(mutex);
    return seen;
  }
  void clear() {
    std::lock_guard lock(mutex);
    seen.clear();
  }
};

class WatchpostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock is installed before the monitor is created, so its thread reads this clock
    // from the start.
    scoped_ = std::make_unique<plat::ScopedClock>(clock_);
    ASSERT_EQ(CoCreateWatchpost(monitor_.put()), plat::S_OK);
    ASSERT_EQ(monitor_->SetCallback(&States::callback, &states_), plat::S_OK);
  }
  void TearDown() override {
    // The monitor goes first, so its thread ends while the virtual clock is still installed.
    monitor_.reset();
    scoped_.reset();
  }
  // Moves the platform clock on, giving the monitor thread real time to look.
  void advance(uint64_t ms, const std::function<void()>& each = nullptr) {
    // Works in steps of 100 virtual ms: each() runs before each step, and 10 ms of real sleep
    // follows it. The monitor thread polls every 5 ms, so it sees every step; advance(3800) makes
    // 38 steps.
    for (uint64_t done = 0; done < ms; done += 100) {
      if (each) each();
      clock_.advance(100);
      std::this_thread::sleep_for(10ms);
    }
  }
  // Passed by address because Report reads a media record as a bare uint32_t selector.
  Status media(uint32_t selector) { return monitor_->Report(kReportMedia, &selector); }
  Status tuner(uint32_t value) {
    TunerRecord r;
    r.value = value;
    return monitor_->Report(kReportTuner, &r);
  }
  Status cas(int32_t error) {
    CasRecord r;
    // The CAS value plays no part in evaluate(); only the error does.
    r.value = 1;
    r.error = error;
    return monitor_->Report(kReportCas, &r);
  }

  plat::VirtualClock clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
  McPtr<IWatchpostMonitor> monitor_;
  States states_;
};

TEST_F(WatchpostTest, FactoryAndInterfaces) {
  EXPECT_EQ(CoCreateWatchpost(nullptr), plat::E_INVALIDARG);
  McPtr<IMcUnknown> unknown;
  EXPECT_EQ(monitor_->QueryInterface(IID_IUnknown, unknown.putVoid()), plat::S_OK);
  McPtr<IWatchpostReporter> notOnMonitor;
  EXPECT_EQ(monitor_->QueryInterface(IWatchpostReporter::iid, notOnMonitor.putVoid()), plat::E_NOINTERFACE);
  EXPECT_EQ(monitor_->CreateReporter(nullptr), plat::E_INVALIDARG);
  McPtr<IWatchpostReporter> reporter;
  ASSERT_EQ(monitor_->CreateReporter(reporter.put()), plat::S_OK);
  McPtr<IWatchpostReporter> again;
  EXPECT_EQ(reporter->QueryInterface(IWatchpostReporter::iid, again.putVoid()), plat::S_OK);
  // The reporter keeps its monitor alive and always answers S_OK.
  monitor_.reset();
  const uint32_t bad = 7;
  // Selector 7 and a null tuner record are refused by the monitor, but the reporter hides both
  // behind S_OK.
  EXPECT_EQ(reporter->Report(kReportMedia, &bad), plat::S_OK);
  EXPECT_EQ(reporter->Report(kReportTuner, nullptr), plat::S_OK);
}

TEST_F(WatchpostTest, RecordsAreCheckedBeforeTheyCount) {
  TunerRecord tunerOk;
  tunerOk.value = 9;
  TunerRecord tunerZero;
  struct {
    // Size 12 differs from sizeof(TunerRecord), so the record is refused before its value is read.
    uint32_t size = 12;
    uint32_t value = 9;
    uint32_t extra = 0;
  } tunerLong;
  CasRecord casOk;
  TunerRecord casShort;  // 8 bytes
  casShort.value = 1;
  const uint32_t video = kMediaVideo, audio = kMediaAudio, other = 3;
  struct Case {
    const char* name;
    uint32_t kind;
    const void* record;
    Status expected;
  } cases[] = {
      {"tuner", kReportTuner, &tunerOk, plat::S_OK},
      {"tuner null", kReportTuner, nullptr, plat::E_INVALIDARG},
      {"tuner wrong size", kReportTuner, &tunerLong, plat::E_INVALIDARG},
      {"tuner value 0", kReportTuner, &tunerZero, plat::E_FAIL},
      {"cas", kReportCas, &casOk, plat::S_OK},
      {"cas null", kReportCas, nullptr, plat::E_INVALIDARG},
      {"cas wrong size", kReportCas, &casShort, plat::E_INVALIDARG},
      {"video", kReportMedia, &video, plat::S_OK},
      {"audio", kReportMedia, &audio, plat::S_OK},
      {"media null", kReportMedia, nullptr, plat::E_INVALIDARG},
      {"media selector 3", kReportMedia, &other, plat::E_UNEXPECTED},
      {"kind 3", 3, &video, plat::E_UNEXPECTED},
  };
  // Kind 3 falls through to the default case of Report.
  for (const auto& c : cases) EXPECT_EQ(monitor_->Report(c.kind, c.record), c.expected) << c.name;
  EXPECT_EQ(monitor_->AdjustSignalLevel(nullptr), plat::E_INVALIDARG);
}

TEST_F(WatchpostTest, WithoutReportsNormalThenWeakThenNoSignal) {
  ASSERT_EQ(monitor_->Start(0), plat::S_OK);
  // Start resets every item to the current clock, so the first evaluation sees ages of 0 and
  // reports Normal.
  ASSERT_TRUE(states_.waitFor(kStateNormal));
  // With no reports, all four items age together; at 3800 virtual ms the media limit is not yet
  // passed.
  advance(3800);
  // Real time for the thread to evaluate the last clock step before the check.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(states_.last(), kStateNormal) << "weak too early";
  // By 4200 ms the media silence is past its limit while the tuner's is not, which gives Weak. The
  // next 1000 ms takes the tuner past its limit as well.
  advance(400);
  ASSERT_TRUE(states_.waitFor(kStateWeakSignal));
  advance(1000);
  ASSERT_TRUE(states_.waitFor(kStateNoSignal));
  // Each change once, in order.
  EXPECT_EQ(states_.all(), (std::vector<uint32_t>{kStateNormal, kStateWeakSignal, kStateNoSignal}));
}

TEST_F(WatchpostTest, WhichSilenceCounts) {
  struct Case {
    const char* name;
    uint32_t audioOnly;
    bool video, audio, tuner, tunerZero;
    int32_t casError;  // -2: no CAS report
    uint32_t expected;
  } cases[] = {
      {"pictures and sound", 0, true, true, false, false, -2, kStateNormal},
      {"sound alone, audio-only service", 1, false, true, false, false, -2, kStateNormal},
      {"pictures alone, audio-only service", 1, true, false, true, false, -2, kStateWeakSignal},
      {"pictures alone", 0, true, false, false, false, -2, kStateNormal},
      {"tuner only, CA device error", 0, false, false, true, false, kCasDevice, kStateCasDevice},
      {"tuner only, CA data error", 0, false, false, true, false, kCasData, kStateWeakSignal},
      {"tuner value 0 does not count", 0, false, false, false, true, -2, kStateNoSignal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    states_.clear();
    // Each Start resets items and state, so a case inherits neither ages nor the previous last
    // state.
    ASSERT_EQ(monitor_->Start(c.audioOnly), plat::S_OK);
    // Reports are sent before every 100 ms step, which keeps the chosen items young for all 6000
    // virtual ms.
    advance(6000, [&] {
      if (c.video) media(kMediaVideo);
      if (c.audio) media(kMediaAudio);
      if (c.tuner) tuner(5);
      if (c.tunerZero) {
        // The refused value leaves the tuner item ageing, so with both media silent the case ends
        // in NoSignal.
        EXPECT_EQ(tuner(0), plat::E_FAIL);
      }
      if (c.casError != -2) cas(c.casError);
    });
    EXPECT_TRUE(states_.waitFor(c.expected)) << "last state " << states_.last();
    ASSERT_EQ(monitor_->Pause(), plat::S_OK);
    // Never the same state twice in a row while started (a Pause clears the
    // state, so the first evaluation after Start always reports).
    const auto all = states_.all();
    // tryModifyStatus drops unchanged states, so neighbours must differ.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i], all[i - 1]) << i;
  }
}

TEST_F(WatchpostTest, SignalLevelCappedByTheState) {
  struct Case {
    uint32_t state;
    uint32_t in;
    uint32_t out;
  } cases[] = {{kStateNone, 0, 0}, {kStateNormal, 0, 2}, {kStateNormal, 1, 2}, {kStateNormal, 4, 4},
               {kStateWeakSignal, 4, 1}, {kStateNoSignal, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Pausing clears the state; the kStateNone case checks that the level is left alone while
    // paused.
    ASSERT_EQ(monitor_->Pause(), plat::S_OK);
    states_.clear();
    if (c.state != kStateNone) {
      ASSERT_EQ(monitor_->Start(0), plat::S_OK);
      // The thread may still sleep out its 200 ms of the (virtual) clock.
      advance(300);
      // Tuner reports keep the tuner young while both media pass their limit, giving Weak rather
      // than NoSignal.
      if (c.state == kStateWeakSignal) advance(4500, [&] { tuner(1); });
      // With no reports at all, every item passes its limit.
      if (c.state == kStateNoSignal) advance(5500);
      ASSERT_TRUE(states_.waitFor(c.state));
    }
    uint32_t level = c.in;
    ASSERT_EQ(monitor_->AdjustSignalLevel(&level), plat::S_OK);
    EXPECT_EQ(level, c.out);
  }
}

// The last reference dropped from inside the callback, on the monitor thread.
struct SelfRelease {
  IWatchpostMonitor* monitor = nullptr;
  std::mutex mutex;
  std::condition_variable done;
  bool released = false;
  static Status callback(void* context, uint32_t, const uint32_t*, uintptr_t) {
    auto* self = static_cast<SelfRelease*>(context);
    IWatchpostMonitor* m = nullptr;
    {
      std::lock_guard lock(self->mutex);
      // Swapped under the mutex so only the first callback takes the pointer and releases it.
      std::swap(m, self->monitor);
    }
    // The last reference is dropped on the monitor thread, inside tryModifyStatus, so the
    // destructor runs on that thread and takes its detach path.
    if (m) m->Release();
    std::lock_guard lock(self->mutex);
    self->released = true;
    self->done.notify_all();
    return plat::S_OK;
  }
};

TEST_F(WatchpostTest, LastReleaseFromInsideTheCallback) {
  SelfRelease self;
  IWatchpostMonitor* m = nullptr;
  // A raw pointer rather than McPtr, because the callback drops the only reference.
  ASSERT_EQ(CoCreateWatchpost(&m), plat::S_OK);
  self.monitor = m;
  ASSERT_EQ(m->SetCallback(&SelfRelease::callback, &self), plat::S_OK);
  ASSERT_EQ(m->Start(0), plat::S_OK);
  std::unique_lock lock(self.mutex);
  // A hang here means the destructor blocked on its own thread.
  EXPECT_TRUE(self.done.wait_for(lock, 10s, [&] { return self.released; })) << "the monitor deadlocked on itself";
}

TEST_F(WatchpostTest, DestructionWhilePausedOrStarted) {
  for (bool started : {false, true}) {
    McPtr<IWatchpostMonitor> m;
    ASSERT_EQ(CoCreateWatchpost(m.put()), plat::S_OK);
    // Paused, the thread sits at run.wait; started, it sits in sleepOnClock, which the frozen
    // virtual clock never ends. The destructor must free it from either wait within the 5 s bound.
    if (started) m->Start(1);
    const auto t0 = std::chrono::steady_clock::now();
    m.reset();  // joins the thread
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  }
}

}  // namespace
