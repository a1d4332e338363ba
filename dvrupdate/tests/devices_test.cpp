// The scaler module over the "SCA0:" stand-in: open with retries, the calls
// of the overlay start and of the restore, the picture in the overlay plane.
#include <gtest/gtest.h>

#include "devices/scaler.h"
#include "plat/debug.h"
#include "plat/gfx/color.h"

namespace dashlift {
namespace {

using Entries = std::vector<std::string>;

// A fake clock. Each sleep is recorded and advances now by its length, so retry loops take no real
// time and a test can check the total time that passed.
struct VirtualTime {
  uint64_t now = 0;
  std::vector<uint32_t> sleeps;
  ToolEnvironment env() {
    ToolEnvironment e;
    e.sleep = [this](uint32_t ms) {
      sleeps.push_back(ms);
      now += ms;
    };
    e.uptimeMs = [this] { return now; };
    return e;
  }
};

// A window with destination 1,2 and size 800x480 must encode to exactly the 28 bytes below.
// Decoding must give it back, and a span one byte short must be refused.
TEST(Scaler, WindowRecordLayout) {
  ScalerWindow w;
  w.dstX = 1;
  w.dstY = 2;
  w.dstWidth = 800;
  w.dstHeight = 480;
  auto b = w.encode();
  const std::array<uint8_t, 28> expected = {0, 0, 0, 0, 10, 0, 49, 0, 0xB7, 2, 0x77, 1, 0xD0, 2, 0xE0, 1,
                                            1, 0, 2, 0, 0x20, 3, 0xE0, 1, 0, 1, 0, 0};
  EXPECT_EQ(b, expected);
  ScalerWindow back;
  ASSERT_TRUE(ScalerWindow::decode(b, &back));
  EXPECT_EQ(back.dstWidth, 800);
  EXPECT_FALSE(ScalerWindow::decode(std::span<const uint8_t>(b.data(), 27), &back));
}

TEST(Scaler, OverlayStartAndRestoreCallOrder) {
  plat::VideoOverlay overlay;
  ScalerDriver driver(&overlay);
  VirtualTime time;
  // The clock starts past twelve seconds of uptime, so init() opens without waiting. The final
  // check that no sleep was recorded relies on this.
  time.now = 60000;
  MstarScaler scaler(&driver, time.env());
  ASSERT_TRUE(scaler.init());
  scaler.changeDisplayWindow(0);
  EXPECT_TRUE(scaler.showCompositeVideo());
  scaler.setWindow2(0, 0, 800, 480);
  scaler.setAlpha(63);
  EXPECT_EQ(scaler.colorKey(1, plat::kVideoKeyColor), 1u);
  EXPECT_TRUE(driver.showingVideo());
  EXPECT_EQ(overlay.rect(), (plat::Rect{0, 0, 800, 480}));
  EXPECT_TRUE(overlay.hasFrame());
  // The whole call log is compared, so any extra, missing or reordered driver call fails the test.
  EXPECT_EQ(driver.calls().entries(),
            (Entries{"open", "0x800120B0 0", "0x8001206C 1", "0x80012068 1", "0x80012070 63", "0x80012078 4096 1",
                     "0x001B001B window 10,49 695x375 -> 0,0 800x480", "0x80012070 63", "0x80012078 4096 1"}));

  // Clearing the log here keeps the restore's calls apart from the start's calls.
  driver.calls().clear();
  scaler.changeDisplayWindow(1);
  scaler.setAlpha(63);
  scaler.colorKey(0, 0);
  scaler.deInit();
  EXPECT_EQ(driver.calls().entries(), (Entries{"0x800120B0 1", "0x80012070 63", "0x80012078 0 0", "close"}));
  EXPECT_FALSE(driver.showingVideo());
  EXPECT_FALSE(overlay.hasFrame());
  EXPECT_TRUE(overlay.rect().empty());
  EXPECT_TRUE(time.sleeps.empty());
}

TEST(Scaler, ClosedDeviceIsLeftAlone) {
  // With no overlay and no init(), the scaler is not open. Its calls return 0 or false, and none
  // of them reaches the driver.
  ScalerDriver driver(nullptr);
  MstarScaler scaler(&driver, VirtualTime().env());
  EXPECT_EQ(scaler.setAlpha(63), 0u);
  EXPECT_FALSE(scaler.showCompositeVideo());
  EXPECT_TRUE(driver.calls().entries().empty());
}

TEST(Scaler, FailingControlIsLoggedWithItsFunction) {
  plat::DebugCapture log;
  ScalerDriver driver(nullptr);
  // failCode makes the set-alpha control fail with code 5. setAlpha must then return 0 and log the
  // function's name together with that code.
  driver.failCode(kScalerSetAlpha, 5);
  VirtualTime time;
  time.now = 60000;
  MstarScaler scaler(&driver, time.env());
  ASSERT_TRUE(scaler.init());
  EXPECT_EQ(scaler.setAlpha(63), 0u);
  EXPECT_TRUE(log.contains("[Dashlift.exe] \tMstar_C4_Scaler_SetAlpha, DeviceIoControl() fail!!!, ErrorCode(5)"));
}

// In every case a device that never appears is opened 121 times and sleeps 100 ms per retry.
// Starting at 3000 ms, the clock ends at 12100 + 12000 = 24100 ms. Starting at 100000 ms, it ends
// at 112000 ms. When the device appears on the fourth open, the clock ends at 100000 + 300 + 100 =
// 100400 ms.
TEST(Scaler, MissingDeviceWaitsForTwelveSecondsOfUptimeThenRetries) {
  struct Case {
    const char* name;
    uint64_t uptimeAtStart;
    int failedOpensBeforeAppearing;  // -1: never appears
    bool opens;
    int opens_expected;
    uint64_t uptimeAtEnd;
  } cases[] = {
      // Shortly after boot: sleep until 12 s have passed, then 120 retries.
      {"never appears", 3000, -1, false, 121, 12100 + 120 * 100},
      // Long after boot: the retries start at once.
      {"never appears, late", 100000, -1, false, 121, 100000 + 120 * 100},
      // Appears on the third retry, then 100 ms more.
      {"appears", 100000, 3, true, 4, 100000 + 3 * 100 + 100},
  };
  for (const Case& c : cases) {
    ScalerDriver driver(nullptr);
    // The second argument is how many opens fail before the device shows up. -1 keeps it missing
    // for good.
    driver.setMissing(true, c.failedOpensBeforeAppearing);
    VirtualTime time;
    time.now = c.uptimeAtStart;
    MstarScaler scaler(&driver, time.env());
    EXPECT_EQ(scaler.init(), c.opens) << c.name;
    EXPECT_EQ(driver.openCount(), c.opens_expected) << c.name;
    EXPECT_EQ(time.now, c.uptimeAtEnd) << c.name;
    EXPECT_EQ(scaler.isOpen(), c.opens) << c.name;
  }
}

TEST(Scaler, TestPictureHasTheBars) {
  auto picture = dvrTestPicture();
  // The picture holds one value per pixel, 720 by 480. Row 100, columns 10 and 710, fall in the
  // first and the last bar, and only the low 24 bits are compared.
  ASSERT_EQ(picture.size(), 720u * 480u);
  // The first bar is light grey, the last blue.
  EXPECT_EQ(picture[100 * 720 + 10] & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(picture[100 * 720 + 710] & 0xFFFFFF, 0x0000C0u);
}

}  // namespace
}  // namespace dashlift
