// The seek slider, percentage bar, clock, battery and signal indicators.
#include <gtest/gtest.h>

#include "controls/indicators.h"
#include "controls/kit.h"
#include "host_fixture.h"

namespace tunora::controls {
namespace {

using testing::HostFixture;
using testing::rgb;

// The cases fit position = (x − left) × range / width, clamped to 0..range. For example, x 60 in a
// region from 10 to 210 gives 50 × 100 / 200 = 25, and a zero range or width gives 0. The last
// product exceeds 32 bits, yet the result must still clamp to the range.
TEST(SliderArithmetic, PositionFromTouch) {
  struct Case {
    int32_t x;
    plat::Rect region;
    int32_t range, expected;
  } cases[] = {
      {50, {0, 0, 200, 40}, 100, 25},   // 200-pixel region, range 100
      {200, {0, 0, 200, 40}, 100, 100},
      {0, {0, 0, 200, 40}, 100, 0},
      {60, {10, 0, 210, 40}, 100, 25},
      {50, {0, 0, 200, 40}, 0, 0},      // range 0
      {50, {30, 0, 30, 40}, 100, 0},    // zero-width region
      {-20, {0, 0, 200, 40}, 100, 0},
      {100000, {0, 0, 200, 40}, 2000000000, 2000000000},  // no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(SliderPositionAt(c.x, c.region, c.range), c.expected) << c.x;
}

// Levels up to 2 give frame 0 and levels 3 to 20 give frame 1; 21 gives 2, 50 gives 3, 61 gives 4,
// and 81 and 100 give 5. Above 100 the previous frame is kept: 2 for 101 and 4 for 255.
TEST(BatteryFrames, LevelsAndCharging) {
  struct Case {
    uint32_t level;
    int previous;
    int frame;
  } cases[] = {{0, 3, 0}, {2, 3, 0}, {3, 0, 1}, {20, 0, 1}, {21, 0, 2}, {50, 0, 3},
               {61, 0, 4}, {81, 0, 5}, {100, 0, 5}, {101, 2, 2}, {255, 4, 4}};
  for (const Case& c : cases) EXPECT_EQ(BatteryLevelFrame(c.level, c.previous), c.frame) << c.level;
}

TEST(ClockText, LocalTimePlusOffset) {
  // The base time is 09:05:30. Offsets are in file-time units, and the seconds are dropped from
  // the text.
  const plat::FileTime base = *plat::systemTimeToFileTime(plat::SystemTime{2026, 6, 0, 11, 9, 5, 30, 0});
  EXPECT_EQ(ClockText(base, 0), u"09:05");
  // 90 minutes later is 10:35 and ten minutes back is 08:55; the negative offset is built as
  // int64_t.
  EXPECT_EQ(ClockText(base, 90 * 60 * plat::kFileTimePerSecond), u"10:35");
  EXPECT_EQ(ClockText(base, -10 * 60 * static_cast<int64_t>(plat::kFileTimePerSecond)), u"08:55");
}

class IndicatorTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Each image is one flat colour, and battery, charging and signal frames differ only in one
    // channel, set to 10 + frame. One pixel therefore tells which frame was drawn: battery frame 3
    // is rgb(13, 0, 0) and charging frame 3 is rgb(0, 13, 0).
    png("bar.png", 40, 40, 40);
    png("knob.png", 0, 180, 255);
    png("pbg.png", 10, 10, 10);
    std::string pictures = picture(1, "bar.png") + picture(2, "knob.png") + picture(3, "pbg.png");
    std::string battery, signal;
    for (int i = 0; i < 6; ++i) {
      png("b" + std::to_string(i) + ".png", static_cast<uint8_t>(10 + i), 0, 0);
      png("c" + std::to_string(i) + ".png", 0, static_cast<uint8_t>(10 + i), 0);
      png("s" + std::to_string(i) + ".png", 0, 0, static_cast<uint8_t>(10 + i));
      pictures += picture(10 + i, "b" + std::to_string(i) + ".png") + picture(20 + i, "c" + std::to_string(i) + ".png") +
                  picture(30 + i, "s" + std::to_string(i) + ".png");
      battery += "<Item name=\"BATT_" + std::to_string(i) + "\" value=\"" + std::to_string(10 + i) + "\"/>";
      battery += "<Item name=\"BATT_CHRG_" + std::to_string(i) + "\" value=\"" + std::to_string(20 + i) + "\"/>";
      signal += "<Item name=\"SNG_" + std::to_string(i) + "\" value=\"" + std::to_string(30 + i) + "\"/>";
    }
    // ProgWnd0 has slide mode 0 and ProgWnd1 mode 1; both have a 200-pixel slide region and a
    // 20×20 roll rectangle. The progress bar fills green over a 200-pixel rectangle.
    ASSERT_TRUE(openSkin(pictures,
                         "<Window name=\"ProgWnd0\"><Item name=\"CPWndProgBarImg\" value=\"1\"/>"
                         "<Item name=\"CPWndSildeImg\" value=\"2\"/><Item name=\"ProgWndSlideMode\" value=\"0\"/>"
                         "<Item name=\"ProgWndRollRect\" value=\"0,0,20,20\"/>"
                         "<Item name=\"ProgWndSlideRgn\" value=\"0,0,200,20\"/></Window>"
                         "<Window name=\"ProgWnd1\"><Item name=\"CPWndProgBarImg\" value=\"1\"/>"
                         "<Item name=\"CPWndSildeImg\" value=\"2\"/><Item name=\"ProgWndSlideMode\" value=\"1\"/>"
                         "<Item name=\"ProgWndRollRect\" value=\"0,0,20,20\"/>"
                         "<Item name=\"ProgWndSlideRgn\" value=\"0,0,200,20\"/></Window>"
                         "<Window name=\"ProgressBar\"><Item name=\"BgImg\" value=\"3\"/>"
                         "<Item name=\"FillColorR\" value=\"0\"/><Item name=\"FillColorG\" value=\"255\"/>"
                         "<Item name=\"FillColorB\" value=\"0\"/><Item name=\"FillRect\" value=\"0,0,200,20\"/></Window>"
                         "<Window name=\"BatteryWindow\">" + battery + "</Window>"
                         "<Window name=\"SignalWindow\">" + signal + "</Window>"));
  }
};

TEST_F(IndicatorTest, SliderTouchReportsPositionsWhileSeekingIsOn) {
  // The slider spans x 100 to 300, so a touch 50 pixels in gives 25 of range 100.
  const plat::Window s = CreateSeekSlider(parent, 0, plat::Rect{100, 100, 300, 120}, &doc);
  ASSERT_TRUE(s);
  // A tap made before seeking is enabled sends no position at all.
  plat::injectTap(plat::Point{150, 110});
  plat::pumpPendingMessages();
  EXPECT_EQ(count(SLN_MOVED), 0u);  // seeking is off at first
  plat::sendMessage(s, SLM_ENABLESEEK, 0, 1);
  plat::injectMouseDown(plat::Point{150, 110});
  plat::pumpPendingMessages();
  EXPECT_EQ(plat::sendMessage(s, SLM_ISDRAGGING), 1);
  plat::sendMessage(s, SLM_SETPOS, 90);  // ignored while the finger is down
  plat::injectMouseMove(plat::Point{200, 110});
  plat::injectMouseUp(plat::Point{200, 110});
  plat::pumpPendingMessages();
  const auto moved = of(SLN_MOVED);
  // The press at x 150 reports 25, the move to x 200 reports 50, and the release at the same point
  // reports 50 again. Only the release sends SLN_SEEK, with the slider's id in wParam.
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0].lParam, 25);
  EXPECT_EQ(moved[1].lParam, 50);
  EXPECT_EQ(moved[2].lParam, 50);
  ASSERT_EQ(count(SLN_SEEK), 1u);
  EXPECT_EQ(of(SLN_SEEK)[0].lParam, 50);
  EXPECT_EQ(of(SLN_SEEK)[0].wParam, static_cast<plat::WParam>(s.id));
  EXPECT_EQ(plat::sendMessage(s, SLM_ISDRAGGING), 0);
  // The knob sits at 50 of range 100: x = 50 * (200 - 20) / 100 = 90.
  EXPECT_EQ(pixelAt(100 + 95, 110), rgb(0, 180, 255));
  EXPECT_EQ(pixelAt(100 + 50, 110), rgb(40, 40, 40));
}

TEST_F(IndicatorTest, SliderPositionsAndRangesThatWouldOverflow) {
  const plat::Window s = CreateSeekSlider(parent, 0, plat::Rect{100, 100, 300, 120}, &doc);
  const plat::Window fill = CreateSeekSlider(parent, 1, plat::Rect{100, 200, 300, 220}, &doc);
  struct Case {
    plat::WParam range, position;
    int32_t stored;
  } cases[] = {{100, 150, 100}, {100, static_cast<plat::WParam>(-5), 0}, {0, 10, 0}, {100, 40, 40}};
  for (const Case& c : cases) {
    for (plat::Window w : {s, fill}) {
      plat::sendMessage(w, SLM_SETRANGE, c.range);
      plat::sendMessage(w, SLM_SETPOS, c.position);
      EXPECT_EQ(plat::sendMessage(w, SLM_GETPOS), c.stored);
    }
    plat::pumpPendingMessages();
    screen.compose();  // painting clips every copy (checked by the sanitizer builds)
  }
  // Range 0 draws the empty bar; the growing fill at 40 % covers its left part.
  plat::sendMessage(s, SLM_SETRANGE, 0);
  EXPECT_EQ(pixelAt(105, 110), rgb(40, 40, 40));
  EXPECT_EQ(pixelAt(100 + 10, 210), rgb(0, 180, 255));
  EXPECT_EQ(pixelAt(100 + 190, 210), rgb(40, 40, 40));
}

TEST_F(IndicatorTest, PercentBarClampsAndFills) {
  const plat::Window b = CreatePercentBar(parent, plat::Rect{100, 300, 300, 320}, &doc);
  ASSERT_TRUE(b);
  // The bar is given the fixed id kPercentBarId, since its creation takes no id.
  EXPECT_EQ(plat::controlId(b), kPercentBarId);
  struct Case {
    intptr_t set;
    int32_t got;
  } cases[] = {{150, 100}, {-3, 0}, {50, 50}};
  for (const Case& c : cases) {
    plat::sendMessage(b, PBM_SETPERCENT, static_cast<plat::WParam>(c.set), 1);
    EXPECT_EQ(plat::sendMessage(b, PBM_GETPERCENT), c.got);
  }
  // At 50 % the fill covers the first 100 pixels of the 200-pixel FillRect, so x 190 is green and
  // x 210 shows the background image.
  EXPECT_EQ(pixelAt(100 + 90, 310), rgb(0, 255, 0));
  EXPECT_EQ(pixelAt(100 + 110, 310), rgb(10, 10, 10));
}

TEST_F(IndicatorTest, BatteryShowsTheFrameOfLevelAndCharging) {
  const plat::Window b = CreateBatteryIndicator(parent, plat::Rect{400, 10, 452, 42}, &doc);
  ASSERT_TRUE(b);
  struct Step {
    uint32_t message;
    plat::WParam wParam;
    int frame;
    uint32_t pixel;
  } steps[] = {
      {BTM_SETLEVEL, 2, 0, rgb(10, 0, 0)},   {BTM_SETLEVEL, 3, 1, rgb(11, 0, 0)},
      {BTM_SETLEVEL, 100, 5, rgb(15, 0, 0)}, {BTM_SETLEVEL, 255, 5, rgb(15, 0, 0)},
      {BTM_SETLEVEL, 50, 3, rgb(13, 0, 0)},  {BTM_SETCHARGING, 1, 9, rgb(0, 13, 0)},
      {BTM_SETLEVEL, 255, 9, rgb(0, 13, 0)}, {BTM_SETCHARGING, 0, 3, rgb(13, 0, 0)},
  };
  for (const Step& s : steps) {
    plat::sendMessage(b, s.message, s.wParam, 0);
    BatteryView v;
    ASSERT_TRUE(GetBatteryView(b, &v));
    EXPECT_EQ(v.frame, s.frame) << s.wParam;
    EXPECT_EQ(pixelAt(426, 26), s.pixel) << s.wParam;
  }
  // A skin broadcast on the same number rebuilds the strip; it is no charging flag.
  skin::SkinDocument other;
  png("other.png", 99, 99, 99);
  ASSERT_TRUE(other.openMemory("<Skin><Picture>" + picture(1, "other.png") +
                                   "</Picture><Window name=\"BatteryWindow\"><Item name=\"BATT_3\" value=\"1\"/>"
                                   "</Window></Skin>",
                               dev.progDevice()));
  BroadcastSkinChanged(parent, &other);
  BatteryView v;
  ASSERT_TRUE(GetBatteryView(b, &v));
  EXPECT_FALSE(v.charging);
  // The frame stays 3, so the new skin's BATT_3 image, grey 99, is what shows.
  EXPECT_EQ(pixelAt(426, 26), rgb(99, 99, 99));
}

TEST_F(IndicatorTest, SignalClampsAndNeverReadsPastItsStrip) {
  // Wider than the 8-pixel frames: only one frame's width is copied.
  const plat::Window s = CreateSignalIndicator(parent, plat::Rect{500, 10, 540, 42}, &doc);
  ASSERT_TRUE(s);
  EXPECT_TRUE(plat::isWindowVisible(s));
  // Level 9 clamps to 5. x 503 lies inside the 8-pixel frame (blue 15), and x 530 past it stays
  // black.
  plat::sendMessage(s, SGM_SETLEVEL, 9);
  EXPECT_EQ(SignalLevel(s), 5);
  EXPECT_EQ(pixelAt(503, 12), rgb(0, 0, 15));
  EXPECT_EQ(pixelAt(530, 12), rgb(0, 0, 0));
  plat::sendMessage(s, SGM_SETLEVEL, 2);
  EXPECT_EQ(pixelAt(503, 12), rgb(0, 0, 12));
  // A negative level clamps to 0.
  plat::sendMessage(s, SGM_SETLEVEL, static_cast<plat::WParam>(-4));
  EXPECT_EQ(SignalLevel(s), 0);
  // Without images the indicator stays hidden.
  skin::SkinDocument empty;
  ASSERT_TRUE(empty.openMemory("<Skin/>", dev.progDevice()));
  const plat::Window none = CreateSignalIndicator(parent, plat::Rect{0, 0, 10, 10}, &empty);
  EXPECT_FALSE(plat::isWindowVisible(none));
}

TEST_F(IndicatorTest, ClockShowsTheTimeAndTicksEveryFiveSeconds) {
  const plat::Window c = CreateClock(parent, plat::Rect{600, 10, 700, 50}, &doc);
  ASSERT_TRUE(c);
  // With the offset set and messages pumped, no paint is pending, so any paint seen after one
  // clock interval comes from the timer.
  ASSERT_TRUE(SetClockOffset(c, 0));
  plat::pumpPendingMessages();
  EXPECT_FALSE(plat::needsPaint(c));
  advance(kClockIntervalMs);
  // The timer repainted it; the text is drawn in (near) white on black.
  int bright = 0;
  const plat::Surface& frame = screen.compose();
  for (int y = 10; y < 50; ++y)
    for (int x = 600; x < 700; ++x) {
      const uint32_t p = frame.pixel(x, y);
      // A pixel counts as bright when all three channels exceed 0xC0; more than ten such pixels
      // means text was drawn.
      bright += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    }
  EXPECT_GT(bright, 10);
}

}  // namespace
}  // namespace tunora::controls
