// The main window's storage-card watcher: a thread that reads the device
// notifications (plat/device_notify.h) and tells the window, by one
// synchronous message (kMsgStorageCardRemoved, both parameters 0), that the
// card "DSK2:" went away.
//
// An attach sets the card-present flag and then lets the card settle for
// 800 ms before the next notification is read; a detach is reported only
// while the flag is set. The queue announces the cards present when it opens,
// so a card that is there at start and later removed is reported.
//
// Stopping: stop() (on the window's thread) sets the stop event, which ends
// the settle wait and the 400 ms queue wait at once, and then waits for the
// thread while it handles sends to the window's thread: a removal report
// being sent at that moment is answered, so the thread and the window never
// wait for each other.
#pragma once
#include <atomic>
#include <cstdint>

#include "plat/sync.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace tunora::mainwnd {

// WM_USER + 213: the storage card went away (wParam 0, lParam 0).
inline constexpr uint32_t kMsgStorageCardRemoved = 0x400 + 213;
// The card the watcher follows.
inline constexpr char16_t kWatchedCardDevice[] = u"DSK2:";
inline constexpr uint32_t kCardSettleMs = 800;
inline constexpr uint32_t kCardQueueWaitMs = 400;

class StorageCardWatcher {
 public:
  // The settle and queue waits can be changed for tests.
  explicit StorageCardWatcher(uint32_t settleMs = kCardSettleMs, uint32_t queueWaitMs = kCardQueueWaitMs)
      : settleMs_(settleMs), queueWaitMs_(queueWaitMs) {}
  ~StorageCardWatcher() { stop(); }
  StorageCardWatcher(const StorageCardWatcher&) = delete;
  StorageCardWatcher& operator=(const StorageCardWatcher&) = delete;

  // Starts the thread reporting to `window`; false when already running.
  bool start(plat::Window window);
  // Stops and joins the thread. Call on the window's thread (or any thread
  // the thread does not send to).
  void stop();
  bool running() const { return thread_.joinable(); }
  bool cardPresent() const { return cardPresent_.load(); }
  // Removal reports answered so far.
  uint32_t reportsSent() const { return reports_.load(); }

 private:
  void run();

  const uint32_t settleMs_, queueWaitMs_;
  plat::Window window_;
  plat::Thread thread_;
  plat::Event stop_{plat::Event::Reset::Manual};
  plat::Event exited_{plat::Event::Reset::Manual};
  std::atomic<bool> cardPresent_{false};
  std::atomic<uint32_t> reports_{0};
};

}  // namespace tunora::mainwnd
