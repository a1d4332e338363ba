// The player session's own cost of a channel selection: from the selection
// request to the relay of the engine's "service up" event (0x3000A with p1 0,
// the code the program turns into VexoEventServiceChanged), with the simulated
// engine on a virtual clock answering at once and its events delivered on the
// calling thread. This is not the time a user waits for a channel change (the
// tuner and the first picture are not in it); it is what the session and the
// event relay add. Prints the median and the 95th percentile, and the median
// of the whole selection call (every event of the change).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "plat/clock.h"
#include "plat/paths.h"

#include "common/bench_session.h"
#include "common/bench_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the moment the service-up event is relayed.
class ZapSink final : public McObject<IZantMediaEventSink> {
 public:
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t p1, uintptr_t) override {
    if (code == 0x3000A && p1 == 0 && !seen) {
      seen = true;
      at = Clock::now();
    }
    return plat::S_OK;
  }
  bool seen = false;
  Clock::time_point at;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int zaps = quick ? 500 : 5000;

  auto root = std::filesystem::temp_directory_path() / "session-bench";
  std::filesystem::remove_all(root);
  plat::PathConfig cfg = plat::oneRootPathConfig(root);
  plat::configurePaths(cfg);
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);

  bench::BenchSession bs;
  if (!bench::makeBenchSession("session_bench", &bs)) return 1;
  McPtr<IVexoCmnPlayerSession>& session = bs.session;
  auto* sink = new ZapSink();
  session->Advise(sink->exposed());
  if (!bench::openLiveLineUp("session_bench", bs)) return 1;
  const uint32_t channels = session->GetChannelCount();

  std::vector<double> ms;
  std::vector<double> whole;  // the whole call, with every event of the change
  ms.reserve(zaps);
  whole.reserve(zaps);
  for (int i = 0; i < zaps; ++i) {
    sink->seen = false;
    auto start = Clock::now();
    Status s = session->SelectChannelByIndex(static_cast<int32_t>(i % channels));
    if (plat::failed(s) || !sink->seen) {
      std::fprintf(stderr, "session_bench: zap %d failed (0x%08X)\n", i, static_cast<unsigned>(s));
      return 1;
    }
    auto done = Clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(sink->at - start).count());
    whole.push_back(std::chrono::duration<double, std::milli>(done - start).count());
    bs.control->Pump(nullptr);
  }
  std::sort(ms.begin(), ms.end());
  // Selection request to the relayed "service up" event, median and 95th percentile.
  std::printf("figure session_select_overhead_ms %.4f ms\n", ms[ms.size() / 2]);
  std::printf("figure session_select_overhead_p95_ms %.4f ms\n", ms[ms.size() * 95 / 100]);
  std::sort(whole.begin(), whole.end());
  // The whole SelectChannelByIndex call with every event of the change relayed.
  std::printf("figure session_select_call_ms %.4f ms\n", whole[whole.size() / 2]);

  session->Close();
  session->Unadvise(sink->exposed());
  session.reset();
  sink->release();
  std::filesystem::remove_all(root);
  return 0;
}
