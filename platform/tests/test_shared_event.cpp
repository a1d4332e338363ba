// Named events shared between processes. The two-process tests start this
// program again as a second process that plays the device's power listener:
// it waits for the three power requests (and a local stop event) and answers
// each through a shared event of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/sync.h"
#include "plat/thread.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using plat::Event;
using plat::NamedEvent;

constexpr char kChildFlag[] = "TUNORA_SHARED_EVENT_TEST_CHILD";
constexpr const char* kRequests[] = {
    "_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_",
    "_KESTRIN_Technology,Inc._All_APP_PowerResume_Request_",
    "_KESTRIN_Technology,Inc._All_APP_PowerOFF_Request_",
};
constexpr char kChildReady[] = "SharedEventTest child ready";  // manual reset
constexpr char kChildHeard[] = "SharedEventTest child heard";  // auto reset, one per request

// The listener: answers suspend and resume, ends on power off. Exit code:
// the number of requests heard, or 100+ on a set-up failure.
int runChild() {
  std::vector<std::shared_ptr<NamedEvent>> requests;
  for (const char* name : kRequests) {
    auto e = NamedEvent::openShared(name, Event::Reset::Auto);
    if (!e) return 101;
    requests.push_back(e);
  }
  auto ready = NamedEvent::openShared(kChildReady, Event::Reset::Manual);
  auto heard = NamedEvent::openShared(kChildHeard, Event::Reset::Auto);
  if (!ready || !heard) return 102;
  Event stop;  // a local event in the same wait, as the power detector has
  if (std::getenv("TUNORA_SHARED_EVENT_TEST_HANG")) {
    ready->event().set();
    for (;;) pause();  // killed by the test while it holds the names
  }
  ready->event().set();
  int count = 0;
  for (;;) {
    int which = plat::waitAny({&requests[0]->event(), &requests[1]->event(), &requests[2]->event(), &stop}, 30000);
    if (which < 0) return 103;  // the parent never asked
    ++count;
    heard->event().set();
    if (which == 2) return count;
  }
}

class SharedEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tunora_shev_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("TUNORA_WINDOW_PEER_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TUNORA_WINDOW_PEER_DIR");
    fs::remove_all(dir_);
  }

  pid_t spawnChild(bool hang = false) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = std::string(kChildFlag) + "=1";
    std::string hangFlag = "TUNORA_SHARED_EVENT_TEST_HANG=1";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(flag.data());
    if (hang) env.push_back(hangFlag.data());
    env.push_back(nullptr);
    char* argv[] = {self.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    return child;
  }

  static int waitExit(pid_t child) {
    int status = -1;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  size_t eventFiles() const {
    size_t n = 0;
    for (auto& entry : fs::directory_iterator(dir_ / "events"))
      if (entry.path().extension() == ".event") ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(SharedEventTest, RequestsReachAnotherProcessAndAreConsumedThere) {
  std::vector<std::shared_ptr<NamedEvent>> requests;
  for (const char* name : kRequests) requests.push_back(NamedEvent::openShared(name));
  for (auto& r : requests) ASSERT_TRUE(r);
  auto ready = NamedEvent::openShared(kChildReady, Event::Reset::Manual);
  auto heard = NamedEvent::openShared(kChildHeard);
  ASSERT_TRUE(ready && heard);

  pid_t child = spawnChild();
  ASSERT_GT(child, 0);
  ASSERT_TRUE(ready->event().wait(20000));
  EXPECT_TRUE(ready->event().isSet());  // manual reset: stays set for every process

  for (int request : {0, 1}) {
    requests[request]->event().set();
    ASSERT_TRUE(heard->event().wait(20000)) << kRequests[request];
    // The other process consumed the auto-reset request: nothing is left here.
    EXPECT_FALSE(requests[request]->event().isSet());
    EXPECT_FALSE(requests[request]->event().wait(0));
  }
  requests[2]->event().set();
  ASSERT_TRUE(heard->event().wait(20000));
  EXPECT_EQ(waitExit(child), 3);
}

TEST_F(SharedEventTest, OneSetWakesExactlyOneWaitAcrossProcesses) {
  auto suspend = NamedEvent::openShared(kRequests[0]);
  auto off = NamedEvent::openShared(kRequests[2]);
  auto ready = NamedEvent::openShared(kChildReady, Event::Reset::Manual);
  auto heard = NamedEvent::openShared(kChildHeard);
  ASSERT_TRUE(suspend && off && ready && heard);
  pid_t child = spawnChild();
  ASSERT_GT(child, 0);
  ASSERT_TRUE(ready->event().wait(20000));

  // A thread here waits on the same request as the other process; one set
  // ends exactly one of the two waits.
  std::atomic<int> localWoke{0};
  Event localStop;
  plat::Thread local("local-waiter", [&] {
    if (plat::waitAny({&suspend->event(), &localStop}, 30000) == 0) localWoke = 1;
  });
  plat::sleepMs(50);  // let both waits start (either order is fine)
  suspend->event().set();
  bool childWoke = false;
  for (int i = 0; i < 2000 && !childWoke && !localWoke; ++i) childWoke = heard->event().wait(10);
  ASSERT_TRUE(childWoke || localWoke);
  // The other wait stays asleep.
  if (!childWoke) childWoke = heard->event().wait(300);
  plat::sleepMs(childWoke ? 300 : 0);
  localStop.set();
  local.join();
  EXPECT_EQ(localWoke.load() + (childWoke ? 1 : 0), 1);

  off->event().set();
  ASSERT_TRUE(heard->event().wait(20000));
  EXPECT_EQ(waitExit(child), childWoke ? 2 : 1);
}

TEST_F(SharedEventTest, NameEndsWithItsLastHolderEvenWhenItDies) {
  size_t filesWhileHeld = 0;
  {
    auto ready = NamedEvent::openShared(kChildReady, Event::Reset::Manual);
    ASSERT_TRUE(ready);
    pid_t child = spawnChild(/*hang=*/true);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ready->event().wait(20000));
    bool existed = false;
    auto suspend = NamedEvent::openShared(kRequests[0], Event::Reset::Auto, false, &existed);
    EXPECT_TRUE(existed);  // the other process holds it
    suspend->event().set();
    filesWhileHeld = eventFiles();
    kill(child, SIGKILL);
    waitExit(child);
  }
  // Nobody holds the names any more: they start afresh, unsignalled.
  bool existed = true;
  auto suspend = NamedEvent::openShared(kRequests[0], Event::Reset::Auto, false, &existed);
  ASSERT_TRUE(suspend);
  EXPECT_FALSE(existed);
  EXPECT_FALSE(suspend->event().isSet());
  // The dead process could not clean up its names; a last holder that
  // closes normally removes the name's file (here "ready" and the request).
  suspend.reset();
  EXPECT_EQ(eventFiles(), filesWhileHeld - 2);
}

TEST_F(SharedEventTest, OneObjectPerNameAndModeFixedByFirstOpen) {
  bool existed = true;
  auto first = NamedEvent::openShared("Mode test", Event::Reset::Manual, true, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(first->shared());
  auto second = NamedEvent::openShared("Mode test", Event::Reset::Auto, false, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(second->event().wait(0));
  EXPECT_TRUE(second->event().wait(0));  // still manual
  second->event().reset();
  EXPECT_FALSE(first->event().isSet());
  // The process-wide kind is a name space of its own.
  auto local = NamedEvent::open("Mode test", Event::Reset::Auto, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_FALSE(local->shared());
  EXPECT_NE(local, first);
}

TEST_F(SharedEventTest, WaitAnyMixesLocalAndSharedEvents) {
  auto shared = NamedEvent::openShared(kRequests[1]);
  ASSERT_TRUE(shared);
  Event local;
  plat::Thread setter("setter", [&] {
    plat::sleepMs(20);
    shared->event().set();
  });
  EXPECT_EQ(plat::waitAny({&local, &shared->event()}, 20000), 1);
  setter.join();
  local.set();
  EXPECT_EQ(plat::waitAny({&local, &shared->event()}, 0), 0);
  EXPECT_EQ(plat::waitAny({&local, &shared->event()}, 10), -1);
}

TEST_F(SharedEventTest, NamesMapToSafeDistinctFiles) {
  struct Case {
    std::string name;
    bool opens;
  };
  const std::string longA(250, 'a');
  const std::string longB = std::string(249, 'a') + "b";
  const Case cases[] = {
      {"", false},
      {std::string(256, 'x'), false},
      {"../../escape", true},
      {"with/slash", true},
      {"\\NAND\\ISDBT", true},
      {"AtscNotify", true},
      {"atscnotify", true},  // names compare exactly
      {longA, true},
      {longB, true},  // shares the shortened prefix of longA
  };
  std::vector<std::shared_ptr<NamedEvent>> keep;
  for (const Case& c : cases) {
    bool existed = true;
    auto e = NamedEvent::openShared(c.name, Event::Reset::Manual, false, &existed);
    EXPECT_EQ(bool(e), c.opens) << c.name;
    if (!e) continue;
    EXPECT_FALSE(existed) << c.name;
    keep.push_back(e);
  }
  EXPECT_EQ(eventFiles(), keep.size());
  for (auto& entry : fs::directory_iterator(dir_ / "events")) {
    EXPECT_EQ(entry.path().parent_path(), dir_ / "events");
    EXPECT_LE(entry.path().filename().string().size(), 255u);
  }
  keep.back()->event().set();
  EXPECT_FALSE(keep[keep.size() - 2]->event().isSet());
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kChildFlag)) return runChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
