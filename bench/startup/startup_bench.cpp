// Times `Tunora --headless --screenshot` from process start until the main
// window's first frame is composed (the splash, the device collection by the
// simulated engine and the main window's first paint lie in between), and
// reads the child's peak resident memory. The player's start-up marks
// (TUNORA_STARTUP_MARKS, player/app/startup/startup_marks.h) split that time
// into phases, each printed as the median over the runs, so a slow start
// shows where it waits. Writing the screenshot comes after the first frame:
// it is shown as its own phase and is not part of start-up.
//
// Runs come in pairs: a start with a fresh data folder (the stores are seeded)
// and then a start with the folder it left (used), so both meet the same
// machine load.
//   startup_bench [--quick]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/bench_timing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Run {
  double ms = 0;     // process start until the first frame was composed
  double rssMb = 0;  // peak resident set of the child
  // Phases in mark order: name, wall and processor milliseconds since the
  // previous mark ("exec" runs from the spawn to the first mark in main).
  struct Phase {
    std::string name;
    double ms = 0;
    double cpuMs = 0;
  };
  std::vector<Phase> phases;
  bool ok = false;
};

Run runOnce(const fs::path& root) {
  const std::string program = (fs::path(TUNORA_PROGRAM_DIR) / "Tunora").string();
  const std::string device = (root / "device").string();
  const std::string shot = (root / "frame.png").string();
  const std::string marks = (root / "marks.txt").string();
  std::vector<std::string> args{program, "--device-root", device, "--headless", "--screenshot", shot};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, marks.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const double start = monotonicMs();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Run run;
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

  std::ifstream in(marks);
  std::string line;
  double previous = start;
  double previousCpu = 0;
  double firstFrame = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name;
    double at = 0, cpu = 0;
    if (!(words >> tag >> name >> at >> cpu) || tag != "startup-mark") continue;
    // The first mark is main's first line: what came before is loading the program.
    run.phases.push_back({run.phases.empty() ? "exec" : name, at - previous, cpu - previousCpu});
    previous = at;
    previousCpu = cpu;
    if (name == "first_frame") firstFrame = at - start;
  }
  run.ms = firstFrame;
  run.ok = firstFrame >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Median wall and processor time of each phase over the runs, in the order of
// the first run's marks. A phase whose wall time is far above its processor
// time waits (for the disk, a timer, another thread) or lost the processor
// to other programs.
void printPhases(const char* prefix, const std::vector<Run>& runs) {
  std::map<std::string, std::vector<double>> wall, cpu;
  for (const Run& r : runs) {
    for (const Run::Phase& p : r.phases) {
      wall[p.name].push_back(p.ms);
      cpu[p.name].push_back(p.cpuMs);
    }
  }
  for (const Run::Phase& p : runs.front().phases) {
    std::printf("figure %s%s_ms %.1f ms\n", prefix, p.name.c_str(), bench::median(wall[p.name]));
    std::printf("figure %s%s_cpu_ms %.1f ms\n", prefix, p.name.c_str(), bench::median(cpu[p.name]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = bench::quickRun(argc, argv) ? 3 : 7;
  const fs::path root = fs::temp_directory_path() / ("tunora-startup-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "peers");
  fs::create_directories(root / "runtime");
  fs::permissions(root / "peers", fs::perms::owner_all);
  fs::permissions(root / "runtime", fs::perms::owner_all);
  // Apart from any player the user runs, so the single-instance rule does not bite.
  ::setenv("TUNORA_WINDOW_PEER_DIR", (root / "peers").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  ::setenv("TUNORA_STARTUP_MARKS", "1", 1);

  std::vector<Run> cold, used;
  double peak = 0;
  for (int i = 0; i < pairs; ++i) {
    fs::remove_all(root / "device");
    for (std::vector<Run>* runs : {&cold, &used}) {
      const Run r = runOnce(root);
      if (!r.ok) {
        std::fprintf(stderr, "startup_bench: Tunora did not start and compose its first frame\n");
        fs::remove_all(root);
        return 1;
      }
      peak = std::max(peak, r.rssMb);
      runs->push_back(r);
    }
  }
  auto medianMs = [](const std::vector<Run>& runs) {
    std::vector<double> ms;
    for (const Run& r : runs) ms.push_back(r.ms);
    return bench::median(ms);
  };
  // Process start to the main window's first frame, with a used data folder (median).
  std::printf("figure startup_ms %.1f ms\n", medianMs(used));
  // The same with a fresh data folder, whose stores the start seeds (median).
  std::printf("figure startup_cold_ms %.1f ms\n", medianMs(cold));
  // Peak resident memory of the player over those runs.
  std::printf("figure startup_rss_mb %.1f MB\n", peak);
  // Where a start with a used folder spends its time, phase by phase (medians);
  // the last phase, writing the screenshot, comes after the first frame.
  printPhases("startup_phase_", used);
  // The same for a fresh folder.
  printPhases("startup_cold_phase_", cold);
  fs::remove_all(root);
  return 0;
}
