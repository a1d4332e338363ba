/*
 * Builds the real environment: pauses go through the platform sleep, and uptime comes from
 * CLOCK_BOOTTIME, which keeps counting while the system is suspended.
 */
#include "environment.h"

#include <time.h>

#include "plat/thread.h"

namespace dashlift {

ToolEnvironment ToolEnvironment::system() {
  ToolEnvironment env;
  env.sleep = [](uint32_t ms) { plat::sleepMs(ms); };
  env.uptimeMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
  };
  return env;
}

}  // namespace dashlift
