// Device notifications for storage cards (see plat/device_notify.h).
#include "plat/device_notify.h"

#include <map>

#include "plat/paths.h"

namespace plat {
namespace {

struct DeviceNames {
  std::mutex mutex;
  std::map<String16, int> numbers;  // upper-cased card name -> n of "DSKn:"
  int next = 2;
};

DeviceNames& names() {
  static DeviceNames* instance = new DeviceNames;  // listeners may outlive static destruction order
  return *instance;
}

String16 upper(StringView16 s) {
  String16 out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

}  // namespace

String16 storageCardDeviceName(StringView16 cardName) {
  DeviceNames& n = names();
  std::lock_guard lock(n.mutex);
  auto [it, added] = n.numbers.emplace(upper(cardName), n.next);
  if (added) ++n.next;
  return u"DSK" + utf8ToUtf16(std::to_string(it->second)) + u":";
}

DeviceNotificationQueue::DeviceNotificationQueue() : state_(std::make_shared<State>()) {
  // Listen first, then announce: a card that arrives in between is queued
  // twice as attached, which readers treat as one arrival.
  listener_ = addStorageCardListener([state = state_](const StorageCardMount& card, bool arrived) {
    state->push(DeviceNotification{storageCardDeviceName(card.name), arrived});
  });
  for (const StorageCardMount& card : storageCards())
    state_->push(DeviceNotification{storageCardDeviceName(card.name), true});
}

DeviceNotificationQueue::~DeviceNotificationQueue() { removeStorageCardListener(listener_); }

void DeviceNotificationQueue::State::push(DeviceNotification n) {
  std::lock_guard lock(mutex);
  if (items.size() >= kMaxDeviceNotifications) items.pop_front();
  items.push_back(std::move(n));
  ready.set();
}

bool DeviceNotificationQueue::read(DeviceNotification* out) {
  std::lock_guard lock(state_->mutex);
  if (state_->items.empty()) return false;
  *out = std::move(state_->items.front());
  state_->items.pop_front();
  if (state_->items.empty()) state_->ready.reset();
  return true;
}

}  // namespace plat
