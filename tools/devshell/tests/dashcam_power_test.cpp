// The dash-cam tool's power detector and the device shell in two processes:
// the devshell program signals the shared request events, the tool's
// detector (in this process) answers each with its acknowledgement
// broadcast, and the shell hears the answer.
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
#include <string>
#include <thread>
#include <vector>

#include "plat/message.h"
#include "plat/window.h"
#include "power/power_detector.h"
#include "power/power_source.h"

// Handed to posix_spawn so the devshell child inherits this process's environment, including the
// TUNORA_WINDOW_PEER_DIR set below, and both processes use one peer directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DashCamPower, ToolAnswersTheShellsRequestsAcrossProcesses) {
  // The process id in the name keeps concurrent runs of this test from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("devshell-dashcam-" + std::to_string(::getpid()));
  fs::create_directories(dir / "peers");
  ::setenv("TUNORA_WINDOW_PEER_DIR", (dir / "peers").c_str(), 1);
  ASSERT_TRUE(plat::publishWindows());
  {
    dashlift::SimulatedPowerSource source;
    // The detector is initialised before the devshell process is spawned, so it is in place before
    // any command is written.
    dashlift::CPowerDetector detector(&source);
    ASSERT_TRUE(detector.Init());

    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends out of the child; only the two descriptors duplicated onto
    // its stdin and stdout survive the exec, since dup2 clears close-on-exec on the copy.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string program = (fs::path(TUNORA_BIN_DIR) / "devshell").string();
    // --no-logind leaves the child's power requests to the commands written on its stdin.
    std::vector<std::string> args{program, "--no-logind", "--ack-wait", "100", "--device-root", (dir / "root").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);

    std::string output;
    // Output accumulates across calls, so text printed before a later wait still matches; each
    // round pumps this thread's messages so the detector can take the shell's requests, then polls
    // the pipe for at most 5 ms, and gives up after 20 s.
    auto waitOutput = [&](const char* text) {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < deadline) {
        plat::pumpPendingMessages();
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
          char buf[512];
          const ssize_t n = ::read(out[0], buf, sizeof buf);
          if (n > 0) output.append(buf, static_cast<size_t>(n));
        }
        if (output.find(text) != std::string::npos) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitOutput("devshell: ready")) << output;
    struct Case {
      const char* command;
      const char* answer;
      int state;
    } cases[] = {
        {"suspend\n", "dash-cam tool acknowledged suspend", dashlift::kRequestSuspend},
        {"resume\n", "dash-cam tool acknowledged resume", dashlift::kRequestIdle},
        {"poweroff\n", "dash-cam tool acknowledged power off", dashlift::kRequestOff},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const std::string cmd = c.command;
      ASSERT_EQ(::write(in[1], cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
      EXPECT_TRUE(waitOutput(c.answer)) << output;
      // The tool answers a resume first and goes idle right after.
      const auto until = std::chrono::steady_clock::now() + 20s;
      // The state is checked after the acknowledgement text because, for a resume, kRequestIdle is
      // reached only after the tool has answered.
      while (detector.requestState() != c.state && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      EXPECT_EQ(detector.requestState(), c.state);
    }
    // quit is written and stdin then closed, so the child reads either the command or end of
    // input.
    ASSERT_EQ(::write(in[1], "quit\n", 5), 5);
    ::close(in[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    pid_t done = 0;
    // Messages keep being pumped while the child ends; after 20 s it is killed and reaped so no
    // process is left behind.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      plat::pumpPendingMessages();
      std::this_thread::sleep_for(5ms);
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "devshell did not end on quit";
    }
    ::close(out[0]);
    detector.DeInit();
  }
  plat::unpublishWindows();
  ::unsetenv("TUNORA_WINDOW_PEER_DIR");
  // The error_code overload keeps a failed cleanup from throwing out of the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
