// The device shell stand-in: its windows and what they answer (press
// thread, backlight through the real Glowset library, dimming), the requests
// it sends the player, and the power requests with their acknowledgements,
// in this process and from the devshell program in another one (the player
// side played by this test's window, the dash-cam tool's side by a shared
// named event).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device_shell.h"
#include "glowset.h"
#include "plat/message.h"
#include "plat/sync.h"
#include "plat/window.h"
#include "shell/shell_backlight.h"

extern char** environ;

namespace devshell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (pumping this thread's messages) until done() or about 20 s.
bool pumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    plat::pumpPendingMessages();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// The player's side: a top-level window that records what the shell sends
// and, when asked to, answers power requests the way the player does.
class PlayerWindow {
 public:
  explicit PlayerWindow(bool answer) : answer_(answer) {
    if (!plat::isClassRegistered(u"TestPlayer")) {
      plat::WindowClass c;
      c.name = u"TestPlayer";
      c.proc = &PlayerWindow::proc;
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"TestPlayer";
    p.title = u"Player";
    window_ = plat::createWindow(p);
    plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  }
  ~PlayerWindow() {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  int count(const char* name, plat::WParam wp = 0, plat::LParam lp = 0) const {
    const uint32_t n = plat::registerMessage(name);
    int c = 0;
    for (const auto& m : heard)
      if (m.message == n && m.wParam == wp && m.lParam == lp) ++c;
    return c;
  }
  std::vector<plat::Message> heard;

 private:
  static plat::LResult proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    auto* self = reinterpret_cast<PlayerWindow*>(plat::userData(w));
    if (!self || msg < plat::kMsgRegisteredFirst) return plat::defaultWindowProc(w, msg, wp, lp);
    self->heard.push_back(plat::Message{w, msg, wp, lp, 0});
    if (self->answer_) {
      for (PowerRequest r : {PowerRequest::Suspend, PowerRequest::Resume, PowerRequest::PowerOff})
        if (msg == plat::registerMessage(powerNames(r).request))
          plat::broadcastMessage(plat::registerMessage(powerNames(r).playerAck), 0, 0);
    }
    return 0;
  }
  plat::Window window_;
  bool answer_;
};

class DeviceShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("devshell-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n_));
    fs::create_directories(dir_ / "peers");
    ::setenv("TUNORA_WINDOW_PEER_DIR", (dir_ / "peers").c_str(), 1);
    ::setenv("TUNORA_BACKLIGHT_SYSFS", (dir_ / "no-sysfs").c_str(), 1);
    device_ = glowset::BacklightDevice::open({}, dir_ / "backlight");
    backlight_ = std::make_unique<glowset::ShellBacklight>(device_.get(), glowset::BacklightLevels{0, 100, 10, 70, 30},
                                                           [this] { return night_; });
  }
  void TearDown() override {
    backlight_.reset();
    device_.reset();
    ::unsetenv("TUNORA_WINDOW_PEER_DIR");
    ::unsetenv("TUNORA_BACKLIGHT_SYSFS");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  DeviceShell::Options options(bool dimming = true) {
    DeviceShell::Options o;
    o.backlight = backlight_.get();
    o.dimmingSupported = dimming;
    return o;
  }

  static inline int n_ = 0;
  fs::path dir_;
  bool night_ = false;
  std::unique_ptr<glowset::BacklightDevice> device_;
  std::unique_ptr<glowset::ShellBacklight> backlight_;
};

TEST_F(DeviceShellTest, PublishesTheShellAndTaskBarWindows) {
  DeviceShell shell(options());
  EXPECT_EQ(plat::findWindow(u"", u"MainMenu"), shell.mainMenu());
  EXPECT_EQ(plat::findWindow(u"hhtaskbar", u""), shell.taskBar()) << "class found without regard to case";
  EXPECT_TRUE(pumpUntil([&] { return shell.taskBarVisible(); }));
  // The press thread: the shell names it, and presses posted to it are heard.
  const auto id = static_cast<uint32_t>(plat::sendMessage(shell.mainMenu(), plat::kMsgUser + 1, 0, 0));
  EXPECT_EQ(id, shell.pressThreadId());
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(plat::postThreadMessage(id, kMsgShellPress, 1, 0));
  EXPECT_TRUE(plat::postThreadMessage(id, kMsgShellPress, 1, 0));
  EXPECT_TRUE(pumpUntil([&] { return shell.presses() == 2; }));
}

TEST_F(DeviceShellTest, BacklightThroughTheGlowsetLibrary) {
  DeviceShell shell(options());
  GlowLevels levels{};
  ASSERT_EQ(GLOW_GetSettingVal(0, &levels), 1);
  EXPECT_EQ(levels.minimum, 0);
  EXPECT_EQ(levels.maximum, 100);
  EXPECT_EQ(levels.step, 10);
  EXPECT_EQ(levels.day, 70);
  EXPECT_EQ(levels.night, 30);

  struct Case {
    const char* name;
    DeviceShell::BacklightMode mode;
    bool up;
    int32_t selector;
    int32_t expected;
  } cases[] = {
      {"day up", DeviceShell::BacklightMode::Answer, true, 0, 80},
      {"night down", DeviceShell::BacklightMode::Answer, false, 1, 20},
      {"bad selector", DeviceShell::BacklightMode::Answer, true, 2, -1},
      {"refused", DeviceShell::BacklightMode::Refuse, true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.setBacklightMode(c.mode);
    EXPECT_EQ(c.up ? GLOW_BLValueUP(0, c.selector) : GLOW_BLValueDOWN(0, c.selector), c.expected);
  }
  // The day level shows by day on the (simulated) device.
  EXPECT_EQ(device_->rawValue(), 80);
  // A scripted reply wins over the model.
  shell.setBacklightMode(DeviceShell::BacklightMode::Answer);
  shell.scriptBacklight(kGlowReadFirst, 0x050A02);
  ASSERT_EQ(GLOW_GetSettingVal(0, &levels), 1);
  EXPECT_EQ(levels.minimum, 5);
  EXPECT_EQ(levels.maximum, 10);
  EXPECT_EQ(levels.step, 2);
}

TEST_F(DeviceShellTest, DimmingExchange) {
  const uint32_t dim = plat::registerMessage("WM_QL_DIMCTL");
  {
    DeviceShell shell(options(true));
    PlayerWindow player(false);
    // Nobody registered: a change is kept but not told.
    shell.setDimmed(true);
    EXPECT_EQ(plat::sendMessage(shell.mainMenu(), dim, 2, 0), kDimmedState);
    shell.setDimmed(false);
    plat::pumpPendingMessages();
    EXPECT_EQ(player.count("WM_QL_DIMCTL", 3, kDimmedState), 0);

    EXPECT_EQ(plat::sendMessage(shell.mainMenu(), dim, 0, 1234), 1);
    EXPECT_EQ(shell.dimmingClients(), 1u);
    EXPECT_EQ(plat::sendMessage(shell.mainMenu(), dim, 2, 0), 0);
    shell.setDimmed(true);
    shell.setDimmed(true);  // no change, nothing sent
    ASSERT_TRUE(pumpUntil([&] { return player.count("WM_QL_DIMCTL", 3, kDimmedState) == 1; }));
    shell.setDimmed(false);
    ASSERT_TRUE(pumpUntil([&] { return player.count("WM_QL_DIMCTL", 3, 0) == 1; }));
    plat::sendMessage(shell.mainMenu(), dim, 1, 1234);
    EXPECT_EQ(shell.dimmingClients(), 0u);
  }
  {
    DeviceShell shell(options(false));
    EXPECT_EQ(plat::sendMessage(shell.mainMenu(), dim, 0, 1234), 0) << "a shell without dimming says so";
  }
}

TEST_F(DeviceShellTest, RequestsToThePlayer) {
  DeviceShell shell(options());
  PlayerWindow player(true);
  struct Case {
    std::function<void()> send;
    const char* name;
    plat::LParam lp;
  } cases[] = {
      {[&] { shell.hidePlayer(); }, "APP_HIDE", 0},
      {[&] { shell.showPlayer(); }, "APP_SHOW", 0},
      {[&] { shell.lowPower(); }, "APP_LOWPOWER", 0},
      {[&] { shell.switchToPlayer(); }, "WM_QL_SWITCHAPP", 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    EXPECT_TRUE(pumpUntil([&] { return player.count(c.name, 0, c.lp) == 1; }));
  }
  // The player hands over to the shell with (0, 1).
  plat::postMessage(shell.mainMenu(), plat::registerMessage("WM_QL_SWITCHAPP"), 0, 1);
  EXPECT_TRUE(pumpUntil([&] { return shell.switchesToShell() == 1; }));
}

TEST_F(DeviceShellTest, PowerRequestsWaitForTheAcknowledgement) {
  DeviceShell shell(options());
  for (PowerRequest r : {PowerRequest::Suspend, PowerRequest::Resume, PowerRequest::PowerOff}) {
    SCOPED_TRACE(powerNames(r).request);
    {
      // No player: no answer in the time given.
      const size_t before = shell.request(r);
      plat::pumpPendingMessages();
      EXPECT_FALSE(shell.waitForPlayerAck(r, before, 50ms));
    }
    PlayerWindow player(true);
    const size_t before = shell.request(r);
    EXPECT_TRUE(pumpUntil([&] { return shell.playerAcks(r) > before; }));
    EXPECT_EQ(player.count(powerNames(r).request), 1);
  }
}

// The devshell program in its own process: requests from its commands reach
// this process's windows, the answer reaches it back, and the dash-cam tool's
// named event is signalled across the process boundary.
TEST_F(DeviceShellTest, ProgramInAnotherProcess) {
  ASSERT_TRUE(plat::publishWindows());
  auto suspendEvent = plat::NamedEvent::openShared(powerNames(PowerRequest::Suspend).request);
  ASSERT_NE(suspendEvent, nullptr);
  PlayerWindow player(true);

  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string program = (fs::path(TUNORA_BIN_DIR) / "devshell").string();
  const std::string root = (dir_ / "root").string();
  std::vector<std::string> args{program, "--no-logind", "--device-root", root};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);

  std::string output;
  auto readSome = [&] {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char buf[512];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<size_t>(n));
    }
  };
  auto outputHas = [&](const char* text) {
    return pumpUntil([&] {
      readSome();
      return output.find(text) != std::string::npos;
    });
  };
  ASSERT_TRUE(outputHas("devshell: ready")) << output;
  const plat::Window menu = plat::findWindow(u"", u"MainMenu");
  EXPECT_TRUE(menu);
  EXPECT_TRUE(plat::findWindow(u"HHTaskBar", u""));
  // The press-thread query crosses (the player asks it at start); the
  // shell's own program messages do not: the stop message of its window's
  // thread, posted from here, leaves it running (it still records the
  // acknowledgement below) and answering.
  const auto pressThread = plat::sendMessage(menu, kMsgPressThreadQuery, 0, 0);
  EXPECT_NE(pressThread, 0);
  plat::postMessage(menu, plat::kMsgUser + 60, 0, 0);
  EXPECT_EQ(plat::sendMessage(menu, kMsgPressThreadQuery, 0, 0), pressThread);

  const std::string commands = "hide\nsuspend\n";
  ASSERT_EQ(::write(in[1], commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  EXPECT_TRUE(outputHas("suspend acknowledged by the player")) << output;
  EXPECT_EQ(player.count("APP_HIDE"), 1);
  EXPECT_TRUE(suspendEvent->event().wait(20000)) << "the dash-cam tool's event was not signalled";

  // The simulated backlight lies below the device root.
  EXPECT_TRUE(fs::exists(dir_ / "root" / "NAND" / "Shell" / "Backlight")) << output;

  ASSERT_EQ(::write(in[1], "quit\n", 5), 5);
  ::close(in[1]);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    plat::pumpPendingMessages();
    std::this_thread::sleep_for(5ms);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "devshell did not end on quit";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(out[0]);
  plat::unpublishWindows();
}

}  // namespace
}  // namespace devshell
