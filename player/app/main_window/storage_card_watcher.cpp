#include "storage_card_watcher.h"

#include "plat/device_notify.h"
#include "plat/message.h"

namespace tunora::mainwnd {

bool StorageCardWatcher::start(plat::Window window) {
  if (thread_.joinable()) return false;
  window_ = window;
  stop_.reset();
  exited_.reset();
  thread_ = plat::Thread("card-watcher", [this] {
    run();
    exited_.set();
  });
  return true;
}

void StorageCardWatcher::stop() {
  if (!thread_.joinable()) return;
  stop_.set();
  // The thread may be sending a removal report to this thread's window:
  // answer sends while waiting so that it can finish.
  while (!exited_.wait(10)) plat::handleSentMessages();
  thread_.join();
}

void StorageCardWatcher::run() {
  plat::DeviceNotificationQueue queue;
  while (!stop_.isSet()) {
    plat::DeviceNotification n;
    while (!stop_.isSet() && queue.read(&n)) {
      if (n.device != kWatchedCardDevice) continue;
      if (n.attached) {
        if (cardPresent_.exchange(true)) continue;
        // Give the card time to settle before reading on.
        if (stop_.wait(settleMs_)) return;
      } else if (cardPresent_.exchange(false)) {
        plat::sendMessage(window_, kMsgStorageCardRemoved, 0, 0);
        ++reports_;
      }
    }
    plat::waitAny({&queue.ready(), &stop_}, queueWaitMs_);
  }
}

}  // namespace tunora::mainwnd
