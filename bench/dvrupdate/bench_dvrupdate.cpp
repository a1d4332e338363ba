// figure uart_parse_mb_per_s: the frame parser alone over a stream of frames
//   of every payload size (dispatch not included).
// figure uart_roundtrip_ms: a running-state query written to the port, the
//   simulated DVR's answer read back, parsed and handed to the listener
//   (median of many).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <condition_variable>
#include <vector>

#include "common/bench_timing.h"
#include "plat/debug.h"
#include "sim/sim_dvr.h"
#include "uart/frame.h"
#include "uart/uart.h"

namespace {

using namespace dashlift;

std::vector<uint8_t> frameStream() {
  std::vector<uint8_t> stream;
  uint8_t frame[kMaxFrame];
  std::vector<uint8_t> payload;
  for (int round = 0; stream.size() < (1u << 20); ++round) {
    payload.assign(static_cast<size_t>(round % 65), static_cast<uint8_t>(round));
    size_t n = buildFrame(kFrameInd, static_cast<uint16_t>(0x10 + round % 31), payload, frame);
    stream.insert(stream.end(), frame, frame + n);
  }
  return stream;
}

struct Waiter : LinkListener {
  std::mutex mutex;
  std::condition_variable cv;
  int answers = 0;
  void onRunningState(uint8_t) override {
    std::lock_guard lock(mutex);
    ++answers;
    cv.notify_all();
  }
  void onCardStatus(uint8_t, uint8_t) override {}
  void onDvrVersion(std::string_view) override {}
  void onProgress(uint8_t, std::optional<char>) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  plat::setDebugSink([](std::string_view) {});

  const std::vector<uint8_t> stream = frameStream();
  uint64_t frames = 0;
  FrameParser parser([&](const FrameRecord&) { ++frames; });
  const double ns = bench::medianNs(quick ? 5 : 21, 1, [&] { parser.feed(stream); });
  if (frames == 0) return 1;
  std::printf("figure uart_parse_mb_per_s %.0f MB/s\n", stream.size() / (ns / 1e9) / 1e6);

  sim::PtyPair pty;
  if (!pty.open()) {
    std::fprintf(stderr, "bench_dvrupdate: no pseudo-terminal\n");
    return 1;
  }
  sim::SimDvr dvr(pty.master);
  Waiter waiter;
  Uart uart(&waiter);
  if (!uart.init(pty.slavePath)) return 1;
  {
    // The start-up queries are answered first.
    std::unique_lock lock(waiter.mutex);
    waiter.cv.wait_for(lock, std::chrono::seconds(5), [&] { return waiter.answers >= 1; });
  }
  std::vector<double> samples;
  const int rounds = quick ? 50 : 300;
  for (int i = 0; i < rounds; ++i) {
    int before;
    {
      std::lock_guard lock(waiter.mutex);
      before = waiter.answers;
    }
    const auto start = std::chrono::steady_clock::now();
    uart.sendQuery(kCmdRunningState);
    std::unique_lock lock(waiter.mutex);
    if (!waiter.cv.wait_for(lock, std::chrono::seconds(5), [&] { return waiter.answers > before; })) return 1;
    samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  uart.deInit();
  // Every query had exactly one answer (the start-up one included).
  if (waiter.answers != rounds + 1) {
    std::fprintf(stderr, "bench_dvrupdate: %d answers to %d queries\n", waiter.answers, rounds + 1);
    return 1;
  }
  std::sort(samples.begin(), samples.end());
  std::printf("figure uart_roundtrip_ms %.3f ms\n", samples[samples.size() / 2]);
  return 0;
}
