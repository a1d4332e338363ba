// Dispatcher throughput: events posted from another thread and delivered on
// the user-interface thread, synchronous sends to 50 objects, and the round
// trip of a window message sent across threads.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "VexoCore.h"
#include "common/bench_timing.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class Counter : public VexoObject {
 public:
  bool Event(VexoEvent*) override {
    ++count;
    return false;
  }
  long count = 0;
};

class BenchEvent : public VexoEvent {
 public:
  BenchEvent() : VexoEvent(200) {}
};

double postedPerSecond(long events) {
  Counter counter;
  auto start = Clock::now();
  std::thread poster([events] {
    for (long i = 0; i < events; ++i) VexoObject::PostEvent(new BenchEvent);
  });
  plat::Message msg;
  while (counter.count < events && plat::getMessage(&msg)) plat::dispatchMessage(msg);
  double seconds = secondsSince(start);
  poster.join();
  return static_cast<double>(events) / seconds;
}

// Synchronous sends per second, each delivered to all 50 objects; 0 when an
// object missed a delivery.
double sendsPerSecond(long sends) {
  std::vector<std::unique_ptr<Counter>> objects;
  for (int i = 0; i < 50; ++i) objects.push_back(std::make_unique<Counter>());
  BenchEvent event;
  auto start = Clock::now();
  for (long i = 0; i < sends; ++i) VexoObject::SendEvent(&event);
  double seconds = secondsSince(start);
  for (auto& o : objects)
    if (o->count != sends) return 0;
  return static_cast<double>(sends) / seconds;
}

// Median round trip of a message sent from another thread to a window, over
// `rounds` rounds of `sends` sends: one long average swung with the machine's
// load and the sleeping core's wake-up, the median of rounds holds still.
double sendRoundTripMicros(int rounds, long sends) {
  plat::registerClass({u"BenchEchoWnd", 0,
                       [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
                         if (m == plat::kMsgUser) return static_cast<plat::LResult>(wp + 1);
                         return plat::defaultWindowProc(w, m, wp, lp);
                       },
                       {}});
  plat::CreateWindowParams params;
  params.className = u"BenchEchoWnd";
  plat::Window echo = plat::createWindow(params);
  std::atomic<bool> done{false};
  std::atomic<double> micros{0};
  std::thread sender([&] {
    std::vector<double> perRound;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      for (long i = 0; i < sends; ++i) plat::sendMessage(echo, plat::kMsgUser, static_cast<plat::WParam>(i), 0);
      perRound.push_back(secondsSince(start) * 1e6 / static_cast<double>(sends));
    }
    micros = bench::median(perRound);
    done = true;
    plat::postMessage(echo, plat::kMsgNull, 0, 0);  // wakes the loop below
  });
  plat::Message msg;
  while (!done && plat::getMessage(&msg)) plat::dispatchMessage(msg);
  sender.join();
  plat::destroyWindow(echo);
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  long scale = quick ? 1 : 10;
  double posted = postedPerSecond(200'000 * scale);
  double sends = sendsPerSecond(20'000 * scale);
  double roundTrip = sendRoundTripMicros(quick ? 9 : 21, 1'000 * (quick ? 1 : 2));
  // Events posted from a second thread and delivered on the user-interface thread.
  std::printf("figure dispatch_posted_per_s %.0f events/s\n", posted);
  // Synchronous SendEvent calls, each delivered to 50 registered objects.
  std::printf("figure dispatch_sends_to_50_per_s %.0f sends/s\n", sends);
  // A window message sent from another thread and answered: median round trip.
  std::printf("figure send_roundtrip_us %.2f us\n", roundTrip);
  return 0;
}
