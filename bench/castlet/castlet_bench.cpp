// CMMB sample queue figure: pooled samples of 188 bytes (one transport
// packet), filled and pushed by a producer thread and popped and released by
// a consumer thread, through a queue of 20 (blocking when full) whose pool
// holds 20 buffers. Median rate over rounds.
//   castlet_queue_samples_per_s
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/bench_timing.h"
#include "zant/castlet.h"

namespace {

// Hands `count` samples through the queue; returns the rate, 0 on a failure.
double samplesPerSecond(ICastletSamplePool* pool, uint32_t count) {
  std::atomic<bool> failed{false};
  uint64_t received = 0;
  const double seconds = bench::wallSeconds([&] {
    std::thread producer([&] {
      uint8_t packet[188] = {0x47};
      for (uint32_t i = 0; i < count && !failed;) {
        McPtr<ICastletSample> sample;
        if (pool->GetSample(sample.put()) != plat::S_OK) {  // every buffer lent: the consumer is behind
          std::this_thread::yield();
          continue;
        }
        packet[1] = static_cast<uint8_t>(i);
        sample->SetData(packet, sizeof packet);
        sample->SetType(castlet::kTypeTs0);
        if (pool->Push(sample.get()) != plat::S_OK) failed = true;
        ++i;
      }
    });
    uint32_t popped = 0;
    while (popped < count && !failed) {
      McPtr<ICastletSample> sample;
      if (pool->Pop(sample.put()) != plat::S_OK) {
        std::this_thread::yield();
        continue;
      }
      uint32_t length = 0;
      sample->GetLength(&length);
      received += length;
      ++popped;
    }
    producer.join();
  });
  if (failed || received != uint64_t{count} * 188 || seconds <= 0) return 0;
  return count / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  McPtr<ICastletSamplePool> pool;
  if (CoCreateCastletControl(ICastletSamplePool::iid, pool.putVoid()) != plat::S_OK) return 1;
  if (pool->SetMaxCount(20) != plat::S_OK || pool->SetBufferSize(188) != plat::S_OK || pool->Commit() != plat::S_OK)
    return 1;
  std::vector<double> rates;
  for (int round = 0; round < (quick ? 3 : 9); ++round) {
    const double rate = samplesPerSecond(pool.get(), quick ? 100000 : 400000);
    if (rate <= 0) {
      std::fprintf(stderr, "castlet_bench: samples lost or refused\n");
      return 1;
    }
    rates.push_back(rate);
  }
  std::printf("figure castlet_queue_samples_per_s %.0f samples/s\n", bench::median(rates));
  return 0;
}
