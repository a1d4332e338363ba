// The interleaved comparison helper shared by the benchmarks: order of the
// runs, the median and spread of the pair ratios, and spoiled measurements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bench_timing.h"

namespace {

struct PairCase {
  const char* name;
  int pairsAsked;
  std::vector<double> a;  // what side A measures on each call
  std::vector<double> b;
  double ratio;
  double spread;
  bool ok;
};

TEST(InterleavedPairs, MedianAndSpreadOfPairRatios) {
  const std::vector<PairCase> cases = {
      {"equal sides", 5, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 1.0, 1.0, true},
      {"b twice as slow", 5, {1, 2, 1, 2, 1}, {2, 4, 2, 4, 2}, 2.0, 1.0, true},
      // Ratios 1, 2, 3, 4, 10: median 3, spread 10 / 1; the outlier does not move the median.
      {"outlier pair", 5, {1, 1, 1, 1, 1}, {1, 2, 3, 4, 10}, 3.0, 10.0, true},
      // A drifting machine slows both sides of each pair alike: the ratio stays.
      {"load drifts across pairs", 5, {1, 2, 4, 8, 16}, {3, 6, 12, 24, 48}, 3.0, 1.0, true},
      {"fewer pairs asked run five", 2, {1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}, 3.0, 5.0, true},
      {"a side measured nothing", 5, {1, 1, 0, 1, 1}, {1, 1, 1, 1, 1}, 0.0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string order;
    size_t ia = 0, ib = 0;
    const auto r = bench::interleavedPairs(
        c.pairsAsked,
        [&] {
          order += 'A';
          return c.a.at(ia++);
        },
        [&] {
          order += 'B';
          return c.b.at(ib++);
        });
    EXPECT_EQ(order, std::string("ABABABABAB"));
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(r.ratio, c.ratio);
    EXPECT_DOUBLE_EQ(r.spread, c.spread);
    EXPECT_EQ(r.ratios.size(), 5u);
  }
}

TEST(InterleavedPairs, MoreThanFivePairsUseEveryPair) {
  int calls = 0;
  const auto r = bench::interleavedPairs(
      9, [&] { return 1.0; }, [&] { return 1.0 + (++calls); });
  EXPECT_EQ(calls, 9);
  ASSERT_EQ(r.ratios.size(), 9u);
  EXPECT_DOUBLE_EQ(r.ratio, 6.0);  // ratios 2..10
  EXPECT_DOUBLE_EQ(r.medianB, 6.0);
  EXPECT_DOUBLE_EQ(r.medianA, 1.0);
}

TEST(BenchMedian, OddEvenAndEmpty) {
  EXPECT_DOUBLE_EQ(bench::median({3, 1, 2}), 2.0);
  EXPECT_DOUBLE_EQ(bench::median({4, 1, 3, 2}), 3.0);
  EXPECT_DOUBLE_EQ(bench::median({}), 0.0);
}

}  // namespace
