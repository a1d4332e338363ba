// Device notifications: the stand-in for the device's point-to-point
// notification queue on which a program asks to hear of block devices that
// are attached or detached. Storage cards are the only such devices here:
// every card of the card list (plat/paths.h) is a device named "DSKn:", and
// its insertion and removal arrive as attach and detach notifications.
//
// Device names are given in the order cards first appear in the process,
// starting at "DSK2:" ("DSK1:" being the device's own flash), and a card
// keeps its name when it comes back, so "DSK2:" is the first card the
// program saw (the configured one).
//
// A queue opened while cards are present announces each of them as attached
// first, as the device did for a program that asked for notifications.
// Notifications are kept in arrival order; a queue holds at most
// kMaxDeviceNotifications of them (older ones make way: a reader that fell
// that far behind only needs the latest state of each card).
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "plat/sync.h"
#include "plat/text.h"

namespace plat {

inline constexpr size_t kMaxDeviceNotifications = 64;

struct DeviceNotification {
  String16 device;  // "DSK2:"
  bool attached = false;
};

// The device name of a storage card (by its folder name, letter case ignored).
String16 storageCardDeviceName(StringView16 cardName);

class DeviceNotificationQueue {
 public:
  // Starts listening and queues an attach for every card present now.
  DeviceNotificationQueue();
  // Stops listening. A card change being announced at that moment may
  // still reach the queue's state, which it shares with the listener, so
  // nothing freed is touched.
  ~DeviceNotificationQueue();
  DeviceNotificationQueue(const DeviceNotificationQueue&) = delete;
  DeviceNotificationQueue& operator=(const DeviceNotificationQueue&) = delete;

  // Takes the oldest notification; false when none waits.
  bool read(DeviceNotification* out);
  // Set while at least one notification waits (manual reset, for waitAny).
  Event& ready() { return state_->ready; }

 private:
  struct State {
    std::mutex mutex;
    std::deque<DeviceNotification> items;
    Event ready{Event::Reset::Manual};
    void push(DeviceNotification n);
  };
  std::shared_ptr<State> state_;
  int listener_ = 0;
};

}  // namespace plat
