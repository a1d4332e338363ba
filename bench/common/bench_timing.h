// Timing helpers shared by the benchmark programs.
//
// The rule for a figure that compares two sides (ours against a peer, or one
// way of doing a job against another): run the sides interleaved, A, B, A, B,
// ..., so that both meet the same machine load; take the ratio of each pair;
// report the median ratio of at least five pairs and the spread of the pair
// ratios (largest over smallest) as `figure NAME_spread`.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

// Median of a set of samples (the upper middle one for an even count).
inline double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// Median time of one call in nanoseconds, over `rounds` rounds of `batch` calls.
inline double medianNs(int rounds, int batch, const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) work();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / batch);
  }
  return median(std::move(samples));
}

// Wall time of one call of `work`, in seconds.
inline double wallSeconds(const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fewest pairs a compared figure may rest on.
inline constexpr int kMinPairs = 5;

// Outcome of an interleaved comparison. Each pair's ratio is b / a: with
// costs (times) measured, a ratio above 1 means side A is that many times
// faster; with rates measured, pass the sides the other way round.
struct PairedRatio {
  double ratio = 0;   // median of the pair ratios
  double spread = 0;  // largest pair ratio over the smallest
  double medianA = 0;
  double medianB = 0;
  std::vector<double> ratios;  // one per pair, in run order
  bool ok = false;    // false when a side measured nothing (0 or less)
};

// Runs `a` then `b`, `pairs` times (at least kMinPairs), each returning what it
// measured for one whole operation (seconds, CPU time, bytes per second...).
// A side that returns 0 or less spoils the comparison: ok is false.
inline PairedRatio interleavedPairs(int pairs, const std::function<double()>& a,
                                    const std::function<double()>& b) {
  PairedRatio out;
  pairs = std::max(pairs, kMinPairs);
  std::vector<double> as, bs;
  out.ok = true;
  for (int i = 0; i < pairs; ++i) {
    const double ta = a();
    const double tb = b();
    as.push_back(ta);
    bs.push_back(tb);
    if (ta <= 0 || tb <= 0) {
      out.ok = false;
      continue;
    }
    out.ratios.push_back(tb / ta);
  }
  if (!out.ok || out.ratios.empty()) {
    out.ok = false;
    return out;
  }
  out.medianA = median(as);
  out.medianB = median(bs);
  out.ratio = median(out.ratios);
  const auto [lo, hi] = std::minmax_element(out.ratios.begin(), out.ratios.end());
  out.spread = *hi / *lo;
  return out;
}

// Same, timing each side's whole call by the wall clock: ratio is time(b) / time(a).
inline PairedRatio interleavedTimedPairs(int pairs, const std::function<void()>& a,
                                         const std::function<void()>& b) {
  return interleavedPairs(pairs, [&] { return wallSeconds(a); }, [&] { return wallSeconds(b); });
}

// Prints "figure NAME <ratio> x" and "figure NAME_spread <max/min> x".
inline void printRatio(const char* name, const PairedRatio& r) {
  std::printf("figure %s %.2f x\n", name, r.ratio);
  std::printf("figure %s_spread %.2f x\n", name, r.spread);
}

// Whether "--quick" (shorter runs, same figures) is among the arguments.
inline bool quickRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0) return true;
  return false;
}

}  // namespace bench
