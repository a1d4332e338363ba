// The storage-card watcher thread against the platform's card list: a card
// present at its start is announced, each removal of the watched card is
// reported once by a synchronous message, and stop() ends its waits and a
// report in flight without the two threads waiting for each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/main_window/storage_card_watcher.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace tunora::mainwnd {
namespace {

namespace fs = std::filesystem;
constexpr char16_t kCardName[] = u"Storage Card";

// --- the watcher thread ----------------------------------------------------------------

class CardWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("cardwatch-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    plat::PathConfig c;
    c.deviceRoot = root_;
    c.programDir = root_ / "program";
    c.storageCards = {{kCardName, root_ / "card"}};
    plat::configurePaths(c);
    if (!plat::isClassRegistered(u"CardWatchTarget")) {
      plat::WindowClass wc;
      wc.name = u"CardWatchTarget";
      wc.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        if (m == kMsgStorageCardRemoved) ++g_removals;
        return plat::defaultWindowProc(w, m, wp, lp);
      };
      plat::registerClass(wc);
    }
    plat::CreateWindowParams p;
    p.className = u"CardWatchTarget";
    target_ = plat::createWindow(p);
    g_removals = 0;
  }
  void TearDown() override {
    plat::destroyWindow(target_);
    fs::remove_all(root_);
  }
  static void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) plat::sleepMs(10);
  }

  static inline std::atomic<int> g_removals{0};
  fs::path root_;
  plat::Window target_;
};

TEST_F(CardWatcherTest, StopEndsTheSettleWaitAndTheQueueWait) {
  struct Case {
    const char* what;
    bool cardAtStart;  // the attach of a present card starts the settle wait
  };
  for (const Case c : {Case{"during the settle wait", true}, Case{"during the queue wait", false}}) {
    SCOPED_TRACE(c.what);
    if (!c.cardAtStart) plat::removeStorageCard(kCardName);
    // Waits far longer than any test: only the stop event can end them.
    StorageCardWatcher watcher(/*settleMs=*/120'000, /*queueWaitMs=*/120'000);
    ASSERT_TRUE(watcher.start(target_));
    waitUntil([&] { return watcher.cardPresent() == c.cardAtStart; });
    plat::sleepMs(50);  // into the wait
    const auto begin = std::chrono::steady_clock::now();
    watcher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    EXPECT_FALSE(watcher.running());
    EXPECT_EQ(watcher.cardPresent(), c.cardAtStart);
    plat::insertStorageCard({kCardName, root_ / "card"});
  }
}

TEST_F(CardWatcherTest, StopWhileTheRemovalIsBeingSent) {
  StorageCardWatcher watcher(/*settleMs=*/0, /*queueWaitMs=*/120'000);
  ASSERT_TRUE(watcher.start(target_));
  waitUntil([&] { return watcher.cardPresent(); });
  ASSERT_TRUE(watcher.cardPresent()) << "a card present at start is announced";
  plat::removeStorageCard(kCardName);
  // This thread owns the window and handles nothing now: the watcher's send waits.
  waitUntil([&] { return !watcher.cardPresent(); });
  plat::sleepMs(50);
  EXPECT_EQ(g_removals.load(), 0);
  watcher.stop();  // answers the send while it waits for the thread
  EXPECT_EQ(g_removals.load(), 1);
  EXPECT_EQ(watcher.reportsSent(), 1u);
}

TEST_F(CardWatcherTest, ARemovalIsReportedOnceAndOnlyForTheWatchedCard) {
  StorageCardWatcher watcher(/*settleMs=*/0, /*queueWaitMs=*/20);
  ASSERT_TRUE(watcher.start(target_));
  waitUntil([&] { return watcher.cardPresent(); });
  plat::insertStorageCard({u"Other Card", root_ / "other"});
  plat::removeStorageCard(u"Other Card");
  plat::removeStorageCard(kCardName);
  waitUntil([&] {
    plat::handleSentMessages();
    return watcher.reportsSent() >= 1;
  });
  plat::insertStorageCard({kCardName, root_ / "card"});
  waitUntil([&] { return watcher.cardPresent(); });
  plat::removeStorageCard(kCardName);
  waitUntil([&] {
    plat::handleSentMessages();
    return watcher.reportsSent() >= 2;
  });
  watcher.stop();
  EXPECT_EQ(g_removals.load(), 2);
}

}  // namespace
}  // namespace tunora::mainwnd
