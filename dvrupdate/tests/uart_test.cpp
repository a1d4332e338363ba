// The link over a real pseudo-terminal with the simulated DVR at the other end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "plat/debug.h"
#include "sim/sim_dvr.h"
#include "uart/uart.h"

namespace {

using namespace dashlift;

// Records each callback as a string under the mutex, so the test thread can poll while the link's
// reader thread adds entries. alive and callsAfterDeath count any handler that runs after the test
// marks the link dead.
struct Listener : LinkListener {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::atomic<bool> alive{true};
  std::atomic<int> callsAfterDeath{0};
  void add(std::string s) {
    // Counted before the lock is taken; NoHandlerRunsAfterDeInitReturns expects the count to stay
    // zero.
    if (!alive) ++callsAfterDeath;
    std::lock_guard lock(mutex);
    calls.push_back(std::move(s));
  }
  void onRunningState(uint8_t s) override { add("running " + std::to_string(s)); }
  // Only the first status byte is recorded, so expectations read "card N" from it alone.
  void onCardStatus(uint8_t s, uint8_t second) override { add("card " + std::to_string(s)); }
  void onDvrVersion(std::string_view v) override { add("version " + std::string(v)); }
  void onProgress(uint8_t p, std::optional<char>) override { add("progress " + std::to_string(p)); }
  bool has(const std::string& s) {
    std::lock_guard lock(mutex);
    return std::find(calls.begin(), calls.end(), s) != calls.end();
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// Polls the predicate every 2 ms until it holds; it returns false once the deadline (10 s by
// default) passes, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
template <typename F>
bool eventually(F f, int ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class UartTest : public ::testing::Test {
 protected:
  // Every test needs an open pseudo-terminal pair, and a failure here stops the test before any
  // Uart touches it; log collects the debug lines that the tests check.
  void SetUp() override { ASSERT_TRUE(pty.open()); }
  plat::DebugCapture log;
  sim::PtyPair pty;
  Listener listener;
};

TEST_F(UartTest, StartAsksFourQuestionsAndHearsTheAnswers) {
  sim::SimDvr dvr(pty.master);
  dvr.insertCard({});
  Uart uart(&listener);
  ASSERT_TRUE(uart.init(pty.slavePath));
  ASSERT_TRUE(eventually([&] { return dvr.receivedCodes().size() >= 4; }));
  // The four start-up queries must arrive in exactly this order.
  EXPECT_EQ(dvr.receivedCodes(), (std::vector<uint16_t>{0x8010, 0x8011, 0x802E, 0x8026}));
  EXPECT_TRUE(eventually([&] { return listener.has("running 2") && listener.has("version 0.01.00") && listener.has("card 1"); }));
  uart.deInit();
  EXPECT_TRUE(log.contains("[Dashlift.exe] +++UART_Init"));
  EXPECT_TRUE(log.contains("[Dashlift.exe] ---UART_DeInit"));
}

TEST_F(UartTest, NoisyLineStillDeliversTheGoodFrames) {
  sim::SimDvrConfig config;
  config.garbageBeforeFrames = true;
  config.corruptEveryOtherFrame = true;
  sim::SimDvr dvr(pty.master, config);
  Uart uart(&listener);
  ASSERT_TRUE(uart.init(pty.slavePath));
  // Answers 1 and 3 arrive (running state, version); 2 and 4 are corrupted.
  EXPECT_TRUE(eventually([&] { return listener.has("running 2") && listener.has("version 0.01.00"); }));
  // No card was inserted, so a delivered card answer would read "card 0"; the pause gives such a
  // frame time to arrive before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(listener.has("card 0"));
}

TEST_F(UartTest, NoHandlerRunsAfterDeInitReturns) {
  sim::SimDvr dvr(pty.master);
  Uart uart(&listener);
  ASSERT_TRUE(uart.init(pty.slavePath));
  std::atomic<bool> flooding{true};
  // Sends a running-state indication every 200 µs and keeps sending through deInit, so the reader
  // always has input pending while it shuts down.
  std::thread flood([&] {
    while (flooding) {
      dvr.sendFrame(kFrameInd, 0x10, {2});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  ASSERT_TRUE(eventually([&] { return listener.count() > 20; }));
  uart.deInit();
  // alive is cleared only after deInit has returned, so anything counted in the next 50 ms of
  // flooding is a handler that ran after deInit.
  listener.alive = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  flooding = false;
  flood.join();
  EXPECT_EQ(listener.callsAfterDeath.load(), 0);
  EXPECT_FALSE(uart.isOpen());
  // Once the port is closed, sending reports failure.
  EXPECT_FALSE(uart.sendQuery(kCmdRunningState));
}

TEST_F(UartTest, OversizedPayloadIsRefusedAndNothingIsSent) {
  sim::SimDvr dvr(pty.master);
  Uart uart(&listener);
  ASSERT_TRUE(uart.init(pty.slavePath));
  // Waiting for exactly four queries first means a later count of five proves that only the
  // 64-byte command went out, not the refused 65-byte one.
  ASSERT_TRUE(eventually([&] { return dvr.receivedCodes().size() == 4; }));
  std::vector<uint8_t> big(65, 1);
  EXPECT_FALSE(uart.sendCommand(0x1C, big));
  EXPECT_TRUE(log.contains("payload of 65 bytes refused"));
  std::vector<uint8_t> max(64, 1);
  EXPECT_TRUE(uart.sendCommand(0x1D, max));
  ASSERT_TRUE(eventually([&] { return dvr.receivedCodes().size() == 5; }));
  EXPECT_EQ(dvr.receivedCodes().back(), 0x1D);
}

TEST_F(UartTest, PortFailuresAreLoggedAndReported) {
  Uart missing(&listener);
  // A missing device is logged with error code 2.
  EXPECT_FALSE(missing.init("/nonexistent/tty-dvr"));
  EXPECT_TRUE(log.contains("CreateFile() fail!!!, ErrorCode(2)"));

  Uart first(&listener);
  ASSERT_TRUE(first.init(pty.slavePath));
  Uart second(&listener);
  // The port is opened exclusively, so a second Uart cannot open it until the first calls deInit.
  EXPECT_FALSE(second.init(pty.slavePath));  // not shared
  first.deInit();
  EXPECT_TRUE(second.init(pty.slavePath));   // free again once closed

  Uart notATerminal(&listener);
  // /dev/null opens but is not a terminal, so reading its line settings fails and is logged.
  EXPECT_FALSE(notATerminal.init("/dev/null"));
  EXPECT_TRUE(log.contains("GetCommState() fail!!!"));
}

TEST_F(UartTest, ParseDataRefusesAnEmptyBuffer) {
  Uart uart(&listener);
  uart.parseData(nullptr, 5);
  uint8_t b = 0;
  uart.parseData(&b, 0);
  // A null buffer and a zero size are each refused with exactly one log line and nothing else.
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.contains("(!p_byRead || nSize<=0) fail!!!"));
}

}  // namespace
