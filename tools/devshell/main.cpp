// devshell: the device shell stand-in as a program of its own, to run beside
// the player (scripts/run starts it). It publishes the "MainMenu" and task
// bar windows, owns the backlight (the sysfs device when one is writable,
// else a simulated one kept below the device root), and turns commands read
// from standard input into the shell's and the power manager's requests:
//
//   hide | show | lowpower | switch        requests to the player
//   suspend | resume | poweroff            power requests; waits for the answer
//   dim on | dim off                       the screen-dimming state
//   day | night                            which backlight level shows
//   levels                                 prints the backlight levels
//   quit                                   ends the shell
//
// When standard input ends, the shell keeps running until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_shell.h"
#include "plat/paths.h"
#include "plat/window.h"
#include "power_bridge.h"
#include "shell/shell_backlight.h"

namespace {


void usage() {
  std::printf(
      "usage: devshell [options]\n"
      "  --device-root DIR     folder that holds the device's files (the simulated backlight)\n"
      "  --levels MIN,MAX,STEP,DAY,NIGHT   backlight levels (default 0,100,10,70,30)\n"
      "  --night               show the night level (default: by the clock, 19:00-06:59 is night)\n"
      "  --day                 show the day level\n"
      "  --no-dimming          answer that the screen cannot dim\n"
      "  --no-logind           do not follow the system's sleep and shutdown\n"
      "  --ack-wait MS         how long a power command waits for the player (default 5000)\n"
      "  --help                show this help\n"
      "Commands on standard input: hide, show, lowpower, switch, suspend, resume, poweroff,\n"
      "dim on, dim off, day, night, levels, quit.\n");
}

std::mutex outMutex;
void say(const std::string& line) {
  std::lock_guard lock(outMutex);
  std::printf("devshell: %s\n", line.c_str());
  std::fflush(stdout);
}

bool parseLevels(const char* text, glowset::BacklightLevels* out) {
  int v[5];
  if (std::sscanf(text, "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) return false;
  glowset::BacklightLevels l{v[0], v[1], v[2], v[3], v[4]};
  // The levels travel as bytes; anything else could not be read back.
  for (int x : v)
    if (x < 0 || x > 255) return false;
  if (l.minimum > l.maximum || l.step <= 0 || l.day < l.minimum || l.day > l.maximum || l.night < l.minimum ||
      l.night > l.maximum)
    return false;
  *out = l;
  return true;
}

bool nightByClock() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return local.tm_hour >= 19 || local.tm_hour < 7;
}

}  // namespace

int main(int argc, char** argv) {
  glowset::BacklightLevels levels{0, 100, 10, 70, 30};
  enum class Time { Clock, Day, Night };
  std::atomic<Time> timeOfDay{Time::Clock};
  bool dimming = true;
  bool logind = true;
  std::chrono::milliseconds ackWait{5000};
  std::vector<std::string> pathArgs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      usage();
      return 0;
    } else if (a == "--device-root" && i + 1 < argc) {
      pathArgs = {a, argv[++i]};
    } else if (a == "--levels" && i + 1 < argc) {
      if (!parseLevels(argv[++i], &levels)) {
        std::fprintf(stderr, "devshell: --levels wants MIN,MAX,STEP,DAY,NIGHT (0-255, MIN <= DAY, NIGHT <= MAX, STEP > 0)\n");
        return 2;
      }
    } else if (a == "--ack-wait" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      const long ms = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || ms < 0 || ms > 600000) {
        std::fprintf(stderr, "devshell: --ack-wait wants milliseconds from 0 to 600000\n");
        return 2;
      }
      ackWait = std::chrono::milliseconds(ms);
    } else if (a == "--night") {
      timeOfDay = Time::Night;
    } else if (a == "--day") {
      timeOfDay = Time::Day;
    } else if (a == "--no-dimming") {
      dimming = false;
    } else if (a == "--no-logind") {
      logind = false;
    } else {
      std::fprintf(stderr, "devshell: unknown option %s\n", a.c_str());
      usage();
      return 2;
    }
  }

  // SIGINT and SIGTERM are taken by one thread (sigwait), so every other
  // thread runs undisturbed and the shell ends through its normal path.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::vector<std::string> argvPaths;
  argvPaths.emplace_back(argv[0]);
  argvPaths.insert(argvPaths.end(), pathArgs.begin(), pathArgs.end());
  plat::configurePaths(plat::defaultPathConfig(argvPaths));
  if (!plat::publishWindows()) {
    std::fprintf(stderr, "devshell: cannot publish windows (the meeting directory is not usable)\n");
    return 1;
  }
  const auto simulated = plat::toHostPath(u"\\NAND\\Shell\\Backlight");
  auto device = glowset::BacklightDevice::open({}, simulated.value_or(std::filesystem::path{}));
  glowset::ShellBacklight backlight(device.get(), levels, [&timeOfDay] {
    const Time t = timeOfDay.load();
    return t == Time::Night || (t == Time::Clock && nightByClock());
  });
  backlight.apply();
  say(std::string("backlight: ") + (device && !device->simulated() ? "" : "simulated ") +
      (device ? device->path().string() : std::string("none")));

  devshell::DeviceShell::Options options;
  options.backlight = &backlight;
  options.dimmingSupported = dimming;
  options.log = say;
  devshell::DeviceShell shell(options);
  say("ready");

  std::unique_ptr<devshell::PowerBridge> bridge;
  if (logind) {
    bridge = devshell::PowerBridge::startLogind(shell, say);
    if (!bridge) say("no logind: power requests only by command");
  }

  std::atomic<bool> stopping{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (stopping.exchange(true)) return;
    say("stopping");
    ::close(STDIN_FILENO);  // ends the command loop
  });

  auto power = [&](devshell::PowerRequest r, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    const size_t before = shell.request(r);
    if (shell.waitForPlayerAck(r, before, ackWait)) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      say(std::string(what) + " acknowledged by the player in " + std::to_string(ms) + " ms");
    } else {
      say(std::string(what) + ": no answer from the player in time");
    }
  };

  std::string line;
  bool quit = false;
  while (!quit && std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, arg;
    in >> command >> arg;
    if (command.empty()) continue;
    if (command == "hide") {
      shell.hidePlayer();
    } else if (command == "show") {
      shell.showPlayer();
    } else if (command == "lowpower") {
      shell.lowPower();
    } else if (command == "switch") {
      shell.switchToPlayer();
    } else if (command == "suspend") {
      power(devshell::PowerRequest::Suspend, "suspend");
    } else if (command == "resume") {
      power(devshell::PowerRequest::Resume, "resume");
    } else if (command == "poweroff") {
      power(devshell::PowerRequest::PowerOff, "power off");
    } else if (command == "dim" && (arg == "on" || arg == "off")) {
      shell.setDimmed(arg == "on");
    } else if (command == "day" || command == "night") {
      timeOfDay = command == "day" ? Time::Day : Time::Night;
      if (!backlight.apply()) say("the backlight device refused the level");
    } else if (command == "levels") {
      const auto l = backlight.levels();
      say("levels min " + std::to_string(l.minimum) + " max " + std::to_string(l.maximum) + " step " +
          std::to_string(l.step) + " day " + std::to_string(l.day) + " night " + std::to_string(l.night));
    } else if (command == "quit") {
      quit = true;
    } else {
      say("unknown command: " + line);
    }
  }
  if (!quit && !stopping.load()) {
    // Standard input ended (started in the background): run until a signal.
    say("standard input closed; running until stopped");
    while (!stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!stopping.exchange(true)) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  bridge.reset();
  plat::unpublishWindows();
  return 0;
}
