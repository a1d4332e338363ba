// Fuzz target: a live service's stream as the monitor reads it while the
// service plays: caption PES on PID 0x0130 (any lengths), the PMT on 0x1FC8
// with emergency information, the TOT. Bytes arrive in blocks of the sizes
// the input's first byte gives; nothing may be read outside them and the
// monitor's own buffers stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "live/live_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantsim::live;
  if (size < 1) return 0;
  size_t statements = 0;
  LiveMonitor::Callbacks callbacks;
  callbacks.caption = [&](CaptionStatement st) {
    ++statements;
    if (st.regions.size() > 64) std::abort();
  };
  callbacks.emergency = [](std::vector<EmergencyService> list) {
    for (const auto& e : list)
      if (e.areaCodes.size() > 128) std::abort();
  };
  LiveMonitor monitor(0x0588, 0x1FC8, 0x0130, (data[0] & 1) != 0, callbacks);
  const size_t block = 1 + data[0] % 200;
  for (size_t at = 1; at < size; at += block) monitor.feed(data + at, std::min(block, size - at));
  if (statements > size / 188 + 1) std::abort();
  return 0;
}
