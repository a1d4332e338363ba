// TV status monitor figure: the time of one Report (an audio arrival), the
// call every media path makes for every block of data, median over rounds.
//   watchpost_report_ns
#include <cstdio>

#include "common/bench_timing.h"
#include "monitor.h"

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  McPtr<IWatchpostMonitor> monitor;
  if (CoCreateWatchpost(monitor.put()) != plat::S_OK) return 1;
  monitor->Start(0);
  const uint32_t audio = watchpost::kMediaAudio;
  const double ns = bench::medianNs(quick ? 21 : 101, 10000, [&] { monitor->Report(watchpost::kReportMedia, &audio); });
  std::printf("figure watchpost_report_ns %.1f ns\n", ns);
  return 0;
}
