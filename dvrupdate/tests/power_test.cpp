// The power detector: status broadcasts from the power source (a hand-switched
// one and the platform's reading of a power_supply folder), and the answers
// to the device's power requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plat/debug.h"
#include "plat/power.h"
#include "plat/sync.h"
#include "plat/window.h"
#include "power/power_detector.h"
#include "power/power_names.h"

namespace dashlift {
namespace {

namespace fs = std::filesystem;

// One registered message received by the test window, with both of its parameters.
struct Heard {
  uint32_t message;
  plat::WParam wp;
  plat::LParam lp;
};

class PowerTest : public ::testing::Test {
 protected:
  // The same names are registered as the detector uses, so the message ids here match the ones it
  // posts.
  void SetUp() override {
    // Shared request events stay within this test.
    dir_ = fs::temp_directory_path() / ("dashlift_power_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("TUNORA_WINDOW_PEER_DIR", dir_.c_str(), 1);
    statusMessage = plat::registerMessage(kPowerStatusMessageName);
    acks[0] = plat::registerMessage(kSuspendAckMessage);
    acks[1] = plat::registerMessage(kResumeAckMessage);
    acks[2] = plat::registerMessage(kPowerOffAckMessage);
    if (!plat::isClassRegistered(u"PowerTestWnd"))
      plat::registerClass({u"PowerTestWnd", 0,
                           [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
                             auto* self = reinterpret_cast<PowerTest*>(plat::userData(w));
                             // Only registered messages (ids from kMsgRegisteredFirst up) are
                             // recorded, so ordinary window traffic stays out of heard.
                             if (self && m >= plat::kMsgRegisteredFirst) self->heard.push_back({m, wp, lp});
                             return plat::defaultWindowProc(w, m, wp, lp);
                           },
                           {}});
    plat::CreateWindowParams params;
    params.className = u"PowerTestWnd";
    window = plat::createWindow(params);
    plat::setUserData(window, reinterpret_cast<uintptr_t>(this));
  }
  void TearDown() override {
    plat::destroyWindow(window);
    // An empty folder is set back, so a later test does not read this test's power_supply folder.
    plat::setPowerSupplyFolder({});
    unsetenv("TUNORA_WINDOW_PEER_DIR");
    fs::remove_all(dir_);
  }
  template <typename Done>
  bool pumpUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      plat::pumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The wParam of each status message, in the order heard.
  std::vector<plat::WParam> statuses() const {
    std::vector<plat::WParam> out;
    for (const Heard& h : heard)
      if (h.message == statusMessage) out.push_back(h.wp);
    return out;
  }
  size_t count(uint32_t message) const {
    return static_cast<size_t>(std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.message == message; }));
  }

  fs::path dir_;
  plat::Window window;
  uint32_t statusMessage = 0;
  uint32_t acks[3] = {};
  std::vector<Heard> heard;
};

TEST_F(PowerTest, StatusAtStartAndAtEveryChange) {
  SimulatedPowerSource source;
  source.set({1, 0x08});
  CPowerDetector detector(&source);
  ASSERT_TRUE(detector.Init());
  ASSERT_TRUE(pumpUntil([&] { return statuses().size() == 1; }));
  // The status's lParam carries the source's second field; heard[0] is taken as the first status.
  EXPECT_EQ(heard[0].lp, 0x08);  // the battery flag rides along
  source.set({0, 0x08});
  ASSERT_TRUE(pumpUntil([&] { return statuses().size() == 2; }));
  source.set({1, 0x08});
  ASSERT_TRUE(pumpUntil([&] { return statuses().size() == 3; }));
  // One broadcast at Init and one for each change: 1, then 0, then 1.
  EXPECT_EQ(statuses(), (std::vector<plat::WParam>{1, 0, 1}));
  detector.DeInit();
  source.set({0, 0x08});
  // Twenty pumps give any stray broadcast time to arrive.
  for (int i = 0; i < 20; ++i) plat::pumpPendingMessages();
  EXPECT_EQ(statuses().size(), 3u);  // nothing after DeInit
}

TEST_F(PowerTest, PowerSupplyFolderOfflineThenOnline) {
  fs::path folder = dir_ / "power_supply";
  fs::create_directories(folder / "AC");
  // The AC folder has a type file reading Mains and an online file reading 0, so the first status
  // must be 0.
  std::ofstream(folder / "AC" / "type") << "Mains\n";
  std::ofstream(folder / "AC" / "online") << "0\n";
  plat::setPowerSupplyFolder(folder);
  auto source = platformPowerSource();
  CPowerDetector detector(source.get());
  ASSERT_TRUE(detector.Init());
  ASSERT_TRUE(pumpUntil([&] { return statuses().size() == 1; }));
  EXPECT_EQ(statuses()[0], 0u);
  std::ofstream(folder / "AC" / "online") << "1\n";
  // Re-reads the folder at once after the file changed; the next status must then be 1.
  plat::checkPowerStatusNow();
  ASSERT_TRUE(pumpUntil([&] { return statuses().size() == 2; }));
  EXPECT_EQ(statuses()[1], 1u);
}

TEST_F(PowerTest, RequestsAreAcknowledged) {
  SimulatedPowerSource source;
  CPowerDetector detector(&source);
  ASSERT_TRUE(detector.Init());
  EXPECT_EQ(detector.requestState(), kRequestIdle);
  // The request event to set, the index of the expected ack in acks, and the request state
  // expected after it.
  struct Case {
    const char* event;
    int ack;
    int stateAfter;
  } cases[] = {
      {kSuspendRequestEvent, 0, kRequestSuspend},
      {kResumeRequestEvent, 1, kRequestIdle},  // back to idle once answered
      {kPowerOffRequestEvent, 2, kRequestOff},
  };
  for (const Case& c : cases) {
    auto request = plat::NamedEvent::openShared(c.event);
    ASSERT_TRUE(request);
    // The count before the event, so only the ack caused by this event is awaited.
    const size_t before = count(acks[c.ack]);
    request->event().set();
    ASSERT_TRUE(pumpUntil([&] { return count(acks[c.ack]) == before + 1; })) << c.event;
    EXPECT_EQ(detector.requestState(), c.stateAfter) << c.event;
    // The status broadcast of the start may come in between: look at the ack.
    auto ack = std::find_if(heard.rbegin(), heard.rend(), [&](const Heard& h) { return h.message == acks[c.ack]; });
    ASSERT_NE(ack, heard.rend());
    // Each ack arrives with both parameters zero.
    EXPECT_EQ(ack->wp, 0u);
    EXPECT_EQ(ack->lp, 0);
  }
}

TEST_F(PowerTest, StopWhileBothThreadsWait) {
  SimulatedPowerSource source;
  CPowerDetector detector(&source);
  ASSERT_TRUE(detector.Init());
  auto start = std::chrono::steady_clock::now();
  // DeInit must return within 5 s even though both threads are blocked waiting.
  detector.DeInit();  // joins both threads through their stop events
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A request now is answered by nobody.
  auto request = plat::NamedEvent::openShared(kSuspendRequestEvent);
  // With the detector stopped, no ack follows even after twenty rounds of pumping.
  request->event().set();
  for (int i = 0; i < 20; ++i) plat::pumpPendingMessages();
  EXPECT_EQ(count(acks[0]), 0u);
}

TEST_F(PowerTest, UnreadableStatusIsLogged) {
  plat::DebugCapture log;
  SimulatedPowerSource source;
  source.failReads(5);
  CPowerDetector detector(&source);
  ASSERT_TRUE(detector.Init());
  // The failing read leaves this line in the log.
  EXPECT_TRUE(pumpUntil([&] { return log.contains("GetSystemPowerStatusEx2() fail!!!, ErrorCode(5)"); }));
  // When reads fail, no status is broadcast at all.
  EXPECT_TRUE(statuses().empty());
}

}  // namespace
}  // namespace dashlift
