// Sends that wait a bounded time, and tell an answer from no answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plat/message.h"
#include "plat/sync.h"
#include "plat/window.h"

namespace {

using namespace plat;

// A window on a thread of its own whose procedure answers 7 for kMsgUser,
// and blocks (until released) for kMsgUser + 1.
class OtherThreadWindow {
 public:
  OtherThreadWindow() {
    // The window is created on its own thread and serves messages there. ready_ is set only after
    // window_ is stored, and the constructor waits for it, so window() is valid once construction
    // returns.
    thread_ = std::thread([this] {
      // The class may already be registered by an earlier instance in this process.
      if (!isClassRegistered(u"SendTimeoutWnd"))
        registerClass({u"SendTimeoutWnd", 0,
                       [](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                         // The procedure finds its owner through the window's user data, which is
                         // set right after createWindow.
                         auto* self = reinterpret_cast<OtherThreadWindow*>(userData(w));
                         if (m == kMsgUser) return 7;
                         if (m == kMsgUser + 1 && self) {
                           // Blocks for up to 20 s until release_ is set, then answers 9.
                           self->release_.wait(20000);
                           return 9;
                         }
                         if (m == kMsgUser + 2) postQuitMessage(0);
                         return defaultWindowProc(w, m, wp, lp);
                       },
                       {}});
      CreateWindowParams params;
      params.className = u"SendTimeoutWnd";
      Window w = createWindow(params);
      setUserData(w, reinterpret_cast<uintptr_t>(this));
      window_ = w;
      ready_.set();
      Message msg;
      while (getMessage(&msg)) dispatchMessage(msg);
      destroyWindow(w);
    });
    ready_.wait(20000);
  }
  ~OtherThreadWindow() {
    // release_ is set before the quit request, so a procedure blocked in the kMsgUser + 1 branch
    // returns first and the loop can reach the message that ends it.
    release_.set();
    postMessage(window_, kMsgUser + 2);  // the loop ends there
    thread_.join();
  }
  Window window() const { return window_; }
  void release() { release_.set(); }

 private:
  std::thread thread_;
  Event ready_{Event::Reset::Manual};
  Event release_{Event::Reset::Manual};
  Window window_;
};

TEST(SendTimeout, AnsweredTimedOutAndMissing) {
  OtherThreadWindow other;
  LResult result = -1;
  EXPECT_EQ(sendMessageTimeout(other.window(), kMsgUser, 0, 0, 5000, &result), SendResult::Answered);
  EXPECT_EQ(result, 7);

  const auto start = std::chrono::steady_clock::now();
  result = -1;
  // The procedure is blocked, so the send gives up after 100 ms. It reports TimedOut, sets result
  // to 0 and takes at least 100 ms.
  EXPECT_EQ(sendMessageTimeout(other.window(), kMsgUser + 1, 0, 0, 100, &result), SendResult::TimedOut);
  EXPECT_EQ(result, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Releasing the procedure lets it return 9, but that answer must not reach result.
  other.release();
  // The late answer goes nowhere; the next send is answered normally.
  EXPECT_EQ(sendMessageTimeout(other.window(), kMsgUser, 0, 0, 5000, &result), SendResult::Answered);
  EXPECT_EQ(result, 7);

  // A handle that was never created gives NoWindow and sets result to 0.
  EXPECT_EQ(sendMessageTimeout(Window{0xFFFFFF}, kMsgUser, 0, 0, 100, &result), SendResult::NoWindow);
  EXPECT_EQ(result, 0);
}

TEST(SendTimeout, SameThreadCallsTheProcedure) {
  if (!isClassRegistered(u"SendTimeoutSame"))
    registerClass({u"SendTimeoutSame", 0,
                   [](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                     return m == kMsgUser ? static_cast<LResult>(wp + 1) : defaultWindowProc(w, m, wp, lp);
                   },
                   {}});
  CreateWindowParams params;
  params.className = u"SendTimeoutSame";
  Window w = createWindow(params);
  LResult result = 0;
  // On the window's own thread the procedure is called directly and returns wp + 1, so 41 gives
  // 42.
  EXPECT_EQ(sendMessageTimeout(w, kMsgUser, 41, 0, 10, &result), SendResult::Answered);
  EXPECT_EQ(result, 42);
  destroyWindow(w);
  // After destroyWindow the same handle gives NoWindow.
  EXPECT_EQ(sendMessageTimeout(w, kMsgUser, 41, 0, 10, &result), SendResult::NoWindow);
}

}  // namespace
