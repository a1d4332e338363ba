// The logind bridge against a stand-in logind on a private message bus (a
// dbus-daemon of the test's own): it takes a "delay" inhibitor for sleep and
// shutdown, turns PrepareForSleep and PrepareForShutdown into the shell's
// power requests, and lets go of the inhibitor only once the player has
// answered (or its time is up). The stand-in hands out the write end of a
// pipe as the inhibitor, as logind does, and sees it released when the read
// end reports the hang-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_shell.h"
#include "plat/message.h"
#include "plat/window.h"
#include "power_bridge.h"

// Used as the environment of the spawned dbus-daemon.
extern char** environ;

namespace devshell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The predicate is checked right after each pump, so a condition that a pumped message makes true
// ends the wait in the same round; the result says whether it held before the limit.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    plat::pumpPendingMessages();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// A private bus: dbus-daemon with a configuration of our own.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& dir) {
    const fs::path socket = dir / "bus";
    const fs::path config = dir / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << socket.string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    std::string program = "dbus-daemon";
    std::string configArg = "--config-file=" + config.string();
    std::string nofork = "--nofork";
    char* argv[] = {program.data(), configArg.data(), nofork.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH; on failure pid_ stays 0 and address_ stays empty, which SetUp
    // turns into a skipped test.
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!pid_) return;
    // The daemon creates the socket once it listens; if it never appears within 20 s the address
    // stays empty, and the daemon is still stopped by the destructor.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    if (fs::exists(socket)) address_ = "unix:path=" + socket.string();
  }
  ~PrivateBus() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = 0;
  std::string address_;
};

// logind's manager object as far as the bridge uses it, on a thread of its own.
class FakeLogind {
 public:
  // Blocks until run() has finished its setup, successful or not, or 20 s have passed.
  explicit FakeLogind(const std::string& address) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 20s, [&] { return started_; });
  }
  // stop_ is seen within one sd_bus_wait round (20000 µs, i.e. 20 ms); the read ends are closed
  // only after the thread is joined, since the handler adds to them.
  ~FakeLogind() {
    stop_ = true;
    thread_.join();
    for (int fd : readEnds_) ::close(fd);
  }
  bool ok() const { return ok_; }
  int inhibitors() const { return inhibitCalls_.load(); }
  // Holds the last Inhibit call's what and mode joined by a space, e.g. "sleep:shutdown delay".
  std::string lastWhat() {
    std::lock_guard lock(mutex_);
    return what_;
  }
  // True while the newest inhibitor is still held.
  bool held() {
    std::lock_guard lock(mutex_);
    if (readEnds_.empty()) return false;
    // With no events requested, poll still reports a hang-up once every copy of the write end is
    // closed; a result of 0 means the inhibitor is still open. Older read ends are not checked.
    pollfd p{readEnds_.back(), 0, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  // The signal is queued rather than sent here so that the bus is used only on its own thread; the
  // loop sends it on its next round.
  void emit(const char* member, bool start) {
    std::lock_guard lock(mutex_);
    pending_.push_back([this, member, start] {
      sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", member, "b",
                         static_cast<int>(start));
    });
  }

 private:
  // Answers Inhibit with the write end of a fresh pipe as a file descriptor ("h"), keeping the
  // read end to watch; sd-bus handlers report failure as a negative errno.
  static int inhibit(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeLogind*>(userdata);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    if (sd_bus_message_read(m, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard lock(self->mutex_);
      self->what_ = std::string(what) + " " + mode;
      self->readEnds_.push_back(p[0]);
    }
    ++self->inhibitCalls_;
    const int r = sd_bus_reply_method_return(m, "h", p[1]);
    ::close(p[1]);  // the reply carries its own copy
    return r;
  }

  void run(const std::string& address) {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
        SD_BUS_VTABLE_END};
    sd_bus_slot* slot = nullptr;
    // The chain stops at the first failing step; fd negotiation is needed to send the inhibitor
    // descriptor, and taking the logind name is what lets the bridge find this object.
    ok_ = sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address.c_str()) >= 0 &&
          sd_bus_set_bus_client(bus_, 1) >= 0 && sd_bus_negotiate_fds(bus_, 1) >= 0 && sd_bus_start(bus_) >= 0 &&
          sd_bus_add_object_vtable(bus_, &slot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                   this) >= 0 &&
          sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
    {
      // started_ is set even when setup failed, so the constructor does not wait the full 20 s.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    cv_.notify_all();
    while (ok_ && !stop_) {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard lock(mutex_);
        // Swapping under the lock keeps it short; the queued signals then run without it.
        work.swap(pending_);
      }
      for (auto& w : work) w();
      // One processed message loops straight back to look for more; otherwise the thread sleeps up
      // to 20 ms on the bus.
      if (sd_bus_process(bus_, nullptr) > 0) continue;
      sd_bus_wait(bus_, 20000);
    }
    sd_bus_slot_unref(slot);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }

  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool started_ = false;
  bool ok_ = false;
  // Atomic because the destructor sets it on the test thread while the bus thread reads it.
  std::atomic<bool> stop_{false};
  std::atomic<int> inhibitCalls_{0};
  std::string what_;
  std::vector<int> readEnds_;
  std::deque<std::function<void()>> pending_;
};

// The player: answers each request when `answer` allows.
class Player {
 public:
  Player() {
    if (!plat::isClassRegistered(u"BridgeTestPlayer")) {
      plat::WindowClass c;
      c.name = u"BridgeTestPlayer";
      c.proc = &Player::proc;
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"BridgeTestPlayer";
    window_ = plat::createWindow(p);
    plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  }
  ~Player() {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  std::atomic<bool> answer{true};
  // Counts per request, indexed by the PowerRequest value cast from 0, 1 and 2.
  std::atomic<int> requests[3] = {0, 0, 0};

 private:
  // Each of the three request messages is counted and, while answer is true, acknowledged by
  // broadcasting its playerAck message; anything else goes to the default procedure.
  static plat::LResult proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    auto* self = reinterpret_cast<Player*>(plat::userData(w));
    if (!self) return plat::defaultWindowProc(w, msg, wp, lp);
    for (int i = 0; i < 3; ++i) {
      const auto r = static_cast<PowerRequest>(i);
      if (msg == plat::registerMessage(powerNames(r).request)) {
        ++self->requests[i];
        if (self->answer) plat::broadcastMessage(plat::registerMessage(powerNames(r).playerAck), 0, 0);
        return 0;
      }
    }
    return plat::defaultWindowProc(w, msg, wp, lp);
  }
  plat::Window window_;
};

class PowerBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("devshell-bridge-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "peers");
    ::setenv("TUNORA_WINDOW_PEER_DIR", (dir_ / "peers").c_str(), 1);
    bus_ = std::make_unique<PrivateBus>(dir_);
    // A skip from SetUp leaves the test body unrun; TearDown still removes the directory.
    if (bus_->address().empty()) GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    ::setenv("TUNORA_LOGIND_BUS", bus_->address().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TUNORA_LOGIND_BUS");
    ::unsetenv("TUNORA_WINDOW_PEER_DIR");
    // The daemon is stopped before its socket's directory is removed.
    bus_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(PowerBridgeTest, SleepAndShutdownWaitForThePlayer) {
  FakeLogind logind(bus_->address());
  ASSERT_TRUE(logind.ok());
  DeviceShell::Options options;
  options.namedEvents = false;
  DeviceShell shell(options);
  Player player;
  auto bridge = PowerBridge::startLogind(shell, {}, 3000ms);
  ASSERT_NE(bridge, nullptr);
  // One Inhibit call covers both sleep and shutdown in delay mode.
  EXPECT_EQ(logind.lastWhat(), "sleep:shutdown delay");
  ASSERT_TRUE(logind.held());

  struct Case {
    const char* signal;
    bool start;
    int request;        // index of the request the player hears; -1 none
    bool heldAfter;     // whether an inhibitor is held afterwards
  } cases[] = {
      {"PrepareForSleep", true, 0, false},      // going to sleep: suspend, then let go
      {"PrepareForSleep", false, 1, true},      // woke up: a new inhibitor, resume
      {"PrepareForShutdown", true, 2, false},   // shutting down: power off, then let go
      {"PrepareForShutdown", false, -1, true},  // cancelled: a new inhibitor
  };
  int announcements = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + (c.start ? " true" : " false"));
    // The count before the signal, so each case looks for exactly one new request; cases with no
    // request use 0 and never read it.
    const int before = c.request >= 0 ? player.requests[c.request].load() : 0;
    logind.emit(c.signal, c.start);
    ++announcements;
    // Waiting for the bridge to count the announcement orders the checks below after the signal
    // was handled.
    ASSERT_TRUE(pumpUntil([&] { return bridge->announcements() == announcements; }));
    if (c.request >= 0) {
      EXPECT_TRUE(pumpUntil([&] { return player.requests[c.request].load() == before + 1; }));
    }
    EXPECT_TRUE(pumpUntil([&] { return bridge->inhibiting() == c.heldAfter && logind.held() == c.heldAfter; }));
  }
}

TEST_F(PowerBridgeTest, InhibitorHeldUntilThePlayerAnswersOrTimeRunsOut) {
  FakeLogind logind(bus_->address());
  ASSERT_TRUE(logind.ok());
  DeviceShell::Options options;
  options.namedEvents = false;
  DeviceShell shell(options);
  Player player;
  player.answer = false;
  // With ackWait at 3000 ms the release, if the player stays silent, comes well within pumpUntil's
  // 20 s.
  auto bridge = PowerBridge::startLogind(shell, {}, 3000ms);
  ASSERT_NE(bridge, nullptr);
  logind.emit("PrepareForSleep", true);
  ASSERT_TRUE(pumpUntil([&] { return player.requests[0].load() == 1; }));
  // The player is silent: the machine must not sleep under it at once...
  plat::pumpPendingMessages();
  // Right after the request, with no acknowledgement, the pipe must still be open.
  EXPECT_TRUE(logind.held());
  // ...but it is not kept awake for ever either.
  EXPECT_TRUE(pumpUntil([&] { return !logind.held(); }));
}

TEST_F(PowerBridgeTest, NoLogindOnTheBus) {
  DeviceShell::Options options;
  options.namedEvents = false;
  DeviceShell shell(options);
  EXPECT_EQ(PowerBridge::startLogind(shell, {}), nullptr);
}

}  // namespace
}  // namespace devshell
