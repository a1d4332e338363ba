// Start-up marks, read by the start-up benchmark to show where the time of a
// start goes. With TUNORA_STARTUP_MARKS set (not "0") each mark writes
// "startup-mark NAME MS CPU" to standard error: MS is the monotonic clock in
// milliseconds, the clock the benchmark times the whole process with, and CPU
// the processor time the process has used so far (all threads), so wall time
// spent waiting shows apart from work. Without it a mark costs one flag test.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tunora {

inline void startupMark(const char* name) {
  static const bool enabled = [] {
    const char* v = std::getenv("TUNORA_STARTUP_MARKS");
    return v != nullptr && v[0] != 0 && std::strcmp(v, "0") != 0;
  }();
  if (!enabled) return;
  auto ms = [](clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  std::fprintf(stderr, "startup-mark %s %.3f %.3f\n", name, ms(CLOCK_MONOTONIC), ms(CLOCK_PROCESS_CPUTIME_ID));
}

}  // namespace tunora
