// Times the power manager's suspend request to the player's acknowledgement,
// across processes as on the device: this program is the device shell (the
// in-process stand-in of tools/devshell, with its windows published), the
// player is `Tunora --headless` in its own process. Each round sends the
// suspend request and waits for the answer, then resumes the player the same
// way (reported apart). The player is closed with the low-power request.
//   suspend_bench [--quick]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_timing.h"
#include "device_shell.h"
#include "plat/message.h"
#include "plat/window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t startPlayer(const fs::path& root) {
  const std::string program = (fs::path(TUNORA_PROGRAM_DIR) / "Tunora").string();
  const std::string device = (root / "device").string();
  std::vector<std::string> args{program, "--device-root", device, "--headless"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

double requestMs(devshell::DeviceShell& shell, devshell::PowerRequest request) {
  const auto start = std::chrono::steady_clock::now();
  const size_t before = shell.request(request);
  if (!shell.waitForPlayerAck(request, before, 10s)) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 5 : 21;
  const fs::path root = fs::temp_directory_path() / ("tunora-suspend-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "peers");
  fs::create_directories(root / "runtime");
  fs::permissions(root / "peers", fs::perms::owner_all);
  fs::permissions(root / "runtime", fs::perms::owner_all);
  // Apart from any player or shell the user runs.
  ::setenv("TUNORA_WINDOW_PEER_DIR", (root / "peers").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  if (!plat::publishWindows()) {
    std::fprintf(stderr, "suspend_bench: cannot publish windows\n");
    return 1;
  }
  int status = 1;
  {
    devshell::DeviceShell::Options options;
    options.namedEvents = false;
    devshell::DeviceShell shell(options);
    const pid_t player = startPlayer(root);
    if (player < 0) {
      std::fprintf(stderr, "suspend_bench: Tunora did not start\n");
    } else if (!waitFor([] { return static_cast<bool>(plat::findWindow(u"CPWINDOW", u"")); }, 60s)) {
      std::fprintf(stderr, "suspend_bench: the player's main window did not appear\n");
      ::kill(player, SIGKILL);
      ::waitpid(player, nullptr, 0);
    } else {
      std::vector<double> suspend, resume;
      bool ok = true;
      for (int i = 0; i < rounds && ok; ++i) {
        const double s = requestMs(shell, devshell::PowerRequest::Suspend);
        const double r = requestMs(shell, devshell::PowerRequest::Resume);
        ok = s >= 0 && r >= 0;
        suspend.push_back(s);
        resume.push_back(r);
      }
      shell.lowPower();
      int exitStatus = 0;
      const bool ended = waitFor([&] { return ::waitpid(player, &exitStatus, WNOHANG) == player; }, 30s);
      if (!ended) {
        ::kill(player, SIGKILL);
        ::waitpid(player, nullptr, 0);
      }
      if (!ok) {
        std::fprintf(stderr, "suspend_bench: the player did not answer a request within 10 s\n");
      } else if (!ended) {
        std::fprintf(stderr, "suspend_bench: the player did not close on the low-power request\n");
      } else {
        // Suspend request sent by the shell until the player's answer arrived (median).
        std::printf("figure suspend_ack_ms %.2f ms\n", bench::median(suspend));
        // The same for the resume request.
        std::printf("figure resume_ack_ms %.2f ms\n", bench::median(resume));
        status = 0;
      }
    }
  }
  plat::unpublishWindows();
  fs::remove_all(root);
  return status;
}
