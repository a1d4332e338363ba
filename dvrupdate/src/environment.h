// What the tool takes from the machine besides devices: blocking pauses and
// the time since the system started. Tests replace both (a virtual clock).
#pragma once
#include <cstdint>
#include <functional>

namespace dashlift {

struct ToolEnvironment {
  std::function<void(uint32_t ms)> sleep;
  std::function<uint64_t()> uptimeMs;
  // Real pauses and CLOCK_BOOTTIME.
  static ToolEnvironment system();
};

}  // namespace dashlift
