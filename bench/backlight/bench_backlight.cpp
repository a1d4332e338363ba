// figure glowset_call_us: GLOW_BLValueUP from this process to the shell's
// "MainMenu" window in a second process (this program started again), which
// answers from the shell's backlight model; median of many calls.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bench_timing.h"
#include "glowset.h"
#include "plat/debug.h"
#include "plat/module.h"
#include "shell_stand_in.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
// main checks for this variable and, when it is set, plays the shell instead of measuring.
constexpr char kChildFlag[] = "BENCH_BACKLIGHT_SHELL";

int runShell() {
  if (!plat::publishWindows()) return 2;
  // Limits 0..255 with step 1 and both levels at 0, with no device, so a raise followed by a lower
  // always stays within the limits.
  glowset::ShellBacklight model(nullptr, glowset::BacklightLevels{0, 255, 1, 0, 0}, [] { return false; });
  glowset::testing::ShellStandIn shell(&model);
  // Stays up for at most 1200 rounds of 100 ms (two minutes), or until the parent has exited and
  // getppid() is 1.
  for (int i = 0; i < 1200 && getppid() != 1; ++i) usleep(100000);
  plat::unpublishWindows();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kChildFlag)) return runShell();
  const bool quick = bench::quickRun(argc, argv);
  // Installs a sink that drops every debug line.
  plat::setDebugSink([](std::string_view) {});
  fs::path dir = fs::temp_directory_path() / ("bench_backlight_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Set before publishing and inherited by the child through the copied environment, so both
  // processes use the same folder.
  setenv("TUNORA_WINDOW_PEER_DIR", dir.c_str(), 1);
  if (!plat::publishWindows()) return 1;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string flag = std::string(kChildFlag) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(flag.data());
  env.push_back(nullptr);
  char* childArgv[] = {self.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, childArgv, env.data()) != 0) return 1;
  // Polls every 10 ms, for up to 20 seconds, for the child's MainMenu window.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!plat::findWindow(u"", u"MainMenu") && std::chrono::steady_clock::now() < deadline) usleep(10000);

  int status = 0;
  plat::ModuleHandle module = plat::loadModule(std::string_view(kGlowsetModuleName));
  // Stays null when the library or the export is missing, which the check below reports as a
  // failure.
  auto up = module ? module->function<GlowValueFn>("GLOW_BLValueUP") : nullptr;
  auto down = module ? module->function<GlowValueFn>("GLOW_BLValueDOWN") : nullptr;
  int failures = 0;
  double ns = 0;
  if (up && down) {
    bool raise = true;
    ns = bench::medianNs(quick ? 5 : 15, quick ? 20 : 100, [&] {
      // Up and down in turn, so the level never sticks at a limit.
      if ((raise ? up(0, 0) : down(0, 0)) < 0) ++failures;
      raise = !raise;
    });
  }
  // The child is stopped and reaped before the results are checked, so it is ended on both the
  // success and the failure path.
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  plat::unpublishWindows();
  fs::remove_all(dir);
  // Any failure exits with 1 without printing the figure.
  if (!up || !down || failures) {
    std::fprintf(stderr, "bench_backlight: the shell did not answer (%d failures)\n", failures);
    return 1;
  }
  // The median comes back in nanoseconds and is printed in microseconds.
  std::printf("figure glowset_call_us %.1f us\n", ns / 1000.0);
  return 0;
}
