// Loads the engine by its module name, installs a virtual clock and a private
// device root, and records the events sinks receive.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/text.h"
#include <unistd.h>
#include <functional>
#include "vexo/mc.h"
#include "zant/engine.h"
#include "zant/test_control.h"

namespace enginetest {

// One event as a sink received it, with the id of the thread that delivered it, so tests can check
// on which thread events arrive.
struct Received {
  uint32_t code;
  uintptr_t p1;
  uintptr_t p2;
  std::thread::id thread;
};

// A sink that keeps every event; hooks see the raw parameters during the call.
class RecordingSink final : public McObject<IZantMediaEventSink> {
 public:
  // The hook runs before the lock is taken, so a hook may call events(), codes() or count()
  // without blocking on the same mutex; the event is stored after the hook returns, and every call
  // answers S_OK.
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t p1, uintptr_t p2) override {
    if (hook) hook(code, p1, p2);
    std::lock_guard lock(mutex_);
    events_.push_back({code, p1, p2, std::this_thread::get_id()});
    return plat::S_OK;
  }
  // Returns a copy taken under the lock, so callers can walk it while events keep arriving.
  std::vector<Received> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Codes in arrival order, built from one snapshot; count() below works on its own snapshot the
  // same way.
  std::vector<uint32_t> codes() const {
    std::vector<uint32_t> c;
    for (const auto& e : events()) c.push_back(e.code);
    return c;
  }
  size_t count(uint32_t code) const {
    size_t n = 0;
    for (const auto& e : events()) n += e.code == code;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  IZantMediaEventSink* sink() { return exposed(); }
  // Called on the delivering thread with each event's raw parameters, before the event is stored.
  std::function<void(uint32_t, uintptr_t, uintptr_t)> hook;

 private:
  // The destructor is private, so a sink cannot live on the stack or be deleted directly; SetUp
  // hands the new object to McPtr::adopt.
  ~RecordingSink() override = default;
  mutable std::mutex mutex_;
  std::vector<Received> events_;
};

class EngineTest : public ::testing::Test {
 protected:
  // Each test gets its own device root under the temp folder, named by process id and test name,
  // and wiped first so files from an earlier run cannot show up.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("zant-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    plat::PathConfig cfg;
    cfg.deviceRoot = root_;
    cfg.programDir = root_ / "program";
    // Paths and the virtual clock are installed before the engine module is loaded.
    plat::configurePaths(cfg);
    scoped_ = std::make_unique<plat::ScopedClock>(clock_);
    Status s = plat::E_FAIL;
    // s receives the load status, but only the returned handle is checked.
    module_ = plat::loadModule(std::string_view(zant::kEngineModuleName), &s);
    ASSERT_TRUE(module_) << "engine module not found";
    createPlayer_ = module_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    createManager_ = module_->function<ZantCreateDeviceManagerFn>(zant::kFactoryDeviceManager);
    auto getControl = module_->function<ZantGetTestControlFn>(zant::kExportTestControl);
    ASSERT_TRUE(createPlayer_ && createManager_ && getControl);
    ASSERT_EQ(getControl(&IZantTestControl::iid, control_.putVoid()), plat::S_OK);
    control_->SetEventThreading(0);
    control_->SetSimulatedMedia(1);  // the files of these tests are not real streams
    // Each test starts with no injected failures and an empty call log.
    control_->ClearFailures();
    control_->ClearCallLog();
    // A null scenario must be refused with E_POINTER; this also proves the control answers before
    // any test relies on it.
    ASSERT_EQ(control_->LoadScenarioText(nullptr, 0), plat::E_POINTER);
    sink_ = McPtr<RecordingSink>::adopt(new RecordingSink());
  }

  // The source is closed and the sink disconnected while the player still exists; then interfaces
  // are released, streams first, and remaining work is pumped before the virtual clock is removed
  // and the folder deleted.
  void TearDown() override {
    if (player_) {
      player_->CloseSource();
      player_->Disconnect(nullptr, sink_->sink());
    }
    streams_.reset();
    player_.reset();
    manager_.reset();
    if (control_) {
      control_->SetEventThreading(0);
      control_->ClearFailures();
      const Guid none{};
      (void)none;
      control_->Pump(nullptr);
    }
    scoped_.reset();
    std::filesystem::remove_all(root_);
  }

  // Created on first use and cached; a failed creation is recorded as a non-fatal test failure and
  // the empty pointer is returned.
  McPtr<IZantSourceDeviceManager> manager() {
    if (!manager_) {
      EXPECT_EQ(createManager_(&IZantSourceDeviceManager::iid, manager_.putVoid(), 0), plat::S_OK);
    }
    return manager_;
  }

  // Returns the first listed device whose type, with the kSourceClassMask bits cleared, equals
  // maskedKind; maskedKind 0 takes the first device. Returns null when the enumeration failed, is
  // empty or has no match.
  McPtr<IZantSourceDevice> device(uint32_t typeFilter, uint32_t maskedKind = 0) {
    McPtr<IZantEnum> list;
    EXPECT_EQ(manager()->EnumDevices(typeFilter, list.put()), plat::S_OK);
    for (;;) {
      IMcUnknown* item = nullptr;
      if (!list || list->Next(1, &item, nullptr) != plat::S_OK) return nullptr;
      // adopt takes over the reference Next handed out, so each device skipped by the loop is
      // released on the next pass.
      auto dev = McPtr<IZantSourceDevice>::adopt(static_cast<IZantSourceDevice*>(item));
      uint32_t type = 0;
      dev->GetType(&type);
      if (maskedKind == 0 || (type & ~zant::kSourceClassMask) == maskedKind) return dev;
    }
  }

  // Creates the player and opens the live tuner with the recording sink.
  void openLive() {
    // ASSERT_ in a void helper returns only from the helper; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_EQ(createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
    auto tuner = device(zant::kSourceClassLive);
    ASSERT_TRUE(tuner);
    ASSERT_EQ(player_->Open(tuner.get(), 0, nullptr, nullptr, sink_->sink()), plat::S_OK);
    ASSERT_EQ(player_->GetServiceStreams(streams_.put()), plat::S_OK);
    // Both interfaces are queried from the service streams object; a null from either fails the
    // helper.
    channels_ = mcQuery<IZantChannelManager>(streams_.get());
    store_ = mcQuery<IZantPropertyStore>(streams_.get());
    ASSERT_TRUE(channels_ && store_);
  }

  // Restricts to Tokyo (region 13): the Tokyo line-up without a scan.
  void tokyoLineUp() {
    ASSERT_EQ(store_->Set(zant::kPropRegion, 13), plat::S_OK);
    uint32_t n = 0;
    ASSERT_EQ(channels_->GetCount(&n), plat::S_OK);
    // Exactly ten channels must remain once the region is set, with no scan run.
    ASSERT_EQ(n, 10u);
  }

  // Makes a device folder and returns its device path.
  std::u16string folder(const char* name) {
    std::filesystem::create_directories(root_ / name);
    // The device path is a backslash followed by the name, e.g. "music" gives u"\\music", while
    // the folder itself lives under root_.
    return u"\\" + plat::utf8ToUtf16(name);
  }

  // Advances the clock in steps, pumping the engine's timed work.
  void advance(uint64_t ms, uint64_t step = 100) {
    // Steps of at most step ms, pumping after each: advance(250) moves 100, 100, then 50. ms 0
    // does nothing; step must be greater than zero.
    for (uint64_t done = 0; done < ms; done += step) {
      clock_.advance(std::min(step, ms - done));
      control_->Pump(nullptr);
    }
  }

  std::filesystem::path root_;
  // Owned by the fixture; scoped_ installs it for the test and is reset in TearDown before the
  // folder is removed.
  plat::VirtualClock clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
  plat::ModuleHandle module_;
  ZantCreateMediaPlayerFn createPlayer_ = nullptr;
  ZantCreateDeviceManagerFn createManager_ = nullptr;
  McPtr<IZantTestControl> control_;
  McPtr<IZantSourceDeviceManager> manager_;
  McPtr<IZantMediaPlayer> player_;
  McPtr<IZantServiceStreams> streams_;
  McPtr<IZantChannelManager> channels_;
  McPtr<IZantPropertyStore> store_;
  McPtr<RecordingSink> sink_;
};

}  // namespace enginetest
