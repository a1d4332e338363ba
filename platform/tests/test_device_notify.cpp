// Device notifications for storage cards: the cards present when a queue
// opens are announced first, insertions and removals follow in order with
// stable device names, and a queue that goes away while cards change is safe.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_root_fixture.h"
#include "plat/device_notify.h"

namespace plat {
namespace {

class DeviceNotifyTest : public testing::DeviceRootTest {
 protected:
  static std::vector<std::string> drain(DeviceNotificationQueue& q) {
    std::vector<std::string> out;
    DeviceNotification n;
    while (q.read(&n)) out.push_back(utf16ToUtf8(n.device) + (n.attached ? " attached" : " detached"));
    return out;
  }
};

TEST_F(DeviceNotifyTest, CardsPresentAtOpenAreAnnouncedThenChangesFollow) {
  const std::string first = utf16ToUtf8(storageCardDeviceName(u"Storage Card"));
  DeviceNotificationQueue q;
  EXPECT_TRUE(q.ready().isSet());
  EXPECT_EQ(drain(q), std::vector<std::string>{first + " attached"});
  EXPECT_FALSE(q.ready().isSet()) << "an empty queue is not ready";

  insertStorageCard({u"Storage Card2", base_ / "card2"});
  const std::string second = utf16ToUtf8(storageCardDeviceName(u"storage card2"));
  EXPECT_NE(second, first);
  removeStorageCard(u"Storage Card");
  insertStorageCard({u"STORAGE CARD", base_ / "card"});  // back again: the same name
  EXPECT_EQ(drain(q), (std::vector<std::string>{second + " attached", first + " detached", first + " attached"}));
  removeStorageCard(u"No Such Card");
  EXPECT_TRUE(drain(q).empty());
}

TEST_F(DeviceNotifyTest, TheFirstCardSeenIsDsk2) {
  // Names are given in the order cards first appear in the process; the
  // configured card is the first this process asks about.
  EXPECT_EQ(utf16ToUtf8(storageCardDeviceName(u"Storage Card")), "DSK2:");
}

TEST_F(DeviceNotifyTest, AReaderFarBehindKeepsTheLatest) {
  DeviceNotificationQueue q;
  for (size_t i = 0; i < kMaxDeviceNotifications; ++i) {
    removeStorageCard(u"Storage Card");
    insertStorageCard({u"Storage Card", base_ / "card"});
  }
  const std::vector<std::string> seen = drain(q);
  ASSERT_EQ(seen.size(), kMaxDeviceNotifications);
  EXPECT_EQ(seen.back(), utf16ToUtf8(storageCardDeviceName(u"Storage Card")) + " attached");
}

TEST_F(DeviceNotifyTest, QueuesComeAndGoWhileCardsChange) {
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    while (!stop) {
      removeStorageCard(u"Storage Card");
      insertStorageCard({u"Storage Card", base_ / "card"});
    }
  });
  for (int i = 0; i < 200; ++i) {
    DeviceNotificationQueue q;
    DeviceNotification n;
    q.read(&n);
  }
  stop = true;
  changer.join();
  SUCCEED();
}

}  // namespace
}  // namespace plat
