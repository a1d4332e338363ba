/*
 * Exercises skinned push buttons and toggle buttons on the kit fixture's host window. It covers
 * which state image each draw state shows, empty and missing images, press and release callbacks,
 * auto-repeat timing, the shell press notice, focus, bitmap cleanup, resizing and alpha pictures.
 * Pictures are solid-colour PNGs, and each check reads a composed screen pixel, so a wrong state
 * shows up as the wrong colour. Clicks reach the test through the fixture's received list and
 * repeats through repeatsReceived. Caption width and line splitting are checked apart from any
 * window.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/skin_button.h"
#include "controls/kit.h"
#include "fixture.h"
#include "plat/gfx/objects.h"
#include "plat/input.h"
#include "plat/thread.h"

namespace tunora::controls {
namespace {

using testing::KitFixture;
using testing::rgb;

// 100 x 60 pixels; kInside is its centre, (20 + 120) / 2 and (20 + 80) / 2.
constexpr plat::Rect kButtonRect{20, 20, 120, 80};
constexpr plat::Point kInside{70, 50};  // screen point inside the button
constexpr int32_t kId = 1201;

class SkinButtonTest : public KitFixture {
 protected:
  // Red normal, green highlight, blue pressed and grey disabled images tell the states apart by
  // colour; without withPressed the pressed state gets an empty path, which the setter still
  // accepts. The returned handle must equal the one written through the out pointer.
  plat::Window makeButton(bool withPressed = true) {
    plat::Window returned;
    const plat::Window b = CreateSkinButton(host, kId, kButtonRect, std::nullopt, &returned);
    EXPECT_EQ(b, returned);
    EXPECT_TRUE(SetSkinButtonImage(b, kStateNormal, png("n.png", 200, 0, 0)));
    EXPECT_TRUE(SetSkinButtonImage(b, kStateHighlight, png("h.png", 0, 200, 0)));
    EXPECT_TRUE(SetSkinButtonImage(b, kStatePressed, withPressed ? png("p.png", 0, 0, 200) : u""));
    EXPECT_TRUE(SetSkinButtonImage(b, kStateDisabled, png("d.png", 100, 100, 100)));
    // Repaints so the next pixel read sees the new images.
    plat::invalidate(b);
    return b;
  }
};

TEST_F(SkinButtonTest, DrawsTheStateImageOfEachDrawState) {
  const plat::Window b = makeButton();
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(200, 0, 0));  // normal; the highlight is never chosen
  // The pressed image is drawn at once, before any pump.
  plat::injectMouseDown(kInside);
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(0, 0, 200));  // pressed
  plat::injectMouseMove(plat::Point{300, 250});               // dragged off: drawn released
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(200, 0, 0));
  plat::injectMouseUp(plat::Point{300, 250});
  plat::pumpPendingMessages();
  EXPECT_TRUE(received.empty());  // released outside: no click
  plat::enableWindow(b, false);
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(100, 100, 100));  // disabled
  EXPECT_EQ(pixelAt(10, 10), rgb(0x40, 0x40, 0x40));              // host around it
}

TEST_F(SkinButtonTest, AMissingImageKeyLeavesTheStateEmpty) {
  const plat::Window b = makeButton(/*withPressed=*/false);
  EXPECT_FALSE(SkinButtonHasImage(b, kStatePressed));
  // The document directory alone (what a missing picture used to give) is no image either.
  EXPECT_TRUE(SetSkinButtonImage(b, kStateDisabled, dev.progDevice() + u"img\\"));
  EXPECT_FALSE(SkinButtonHasImage(b, kStateDisabled));
  EXPECT_TRUE(SkinButtonHasImage(b, kStateNormal));
  plat::injectMouseDown(kInside);
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), 0u);  // nothing drawn while pressed
  plat::injectMouseUp(kInside);
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(200, 0, 0));
  EXPECT_FALSE(SetSkinButtonImage(b, 4, u""));
  EXPECT_FALSE(SetSkinButtonImage(host, 0, u""));  // not a skinned button
}

TEST_F(SkinButtonTest, TapsReachThePressAndReleaseCallbacksAndTheParent) {
  const plat::Window b = makeButton();
  std::vector<std::string> calls;
  SetSkinButtonCallbacks(
      b, [&](int32_t id) { calls.push_back("press " + std::to_string(id)); },
      [&](int32_t id) { calls.push_back("release " + std::to_string(id)); });
  // One tap gives the press callback, then the release callback, both with the button's id, and
  // then one command to the parent.
  plat::injectTap(kInside);
  plat::pumpPendingMessages();
  EXPECT_EQ(calls, (std::vector<std::string>{"press 1201", "release 1201"}));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, kId);
}

TEST_F(SkinButtonTest, AutoRepeatStartsAfterTenTicksAndStopsOnRelease) {
  const plat::Window b = makeButton();
  SetSkinButtonAutoRepeat(b, kId, 75, 125);
  plat::injectMouseDown(kInside);
  plat::pumpPendingMessages();
  for (int tick = 1; tick <= 10; ++tick) advance(75);  // 750 ms: the second phase starts
  EXPECT_EQ(repeatsReceived(kId), 0u);
  // The first repeat needs a full 125 ms of the second phase: at 874 ms from the press nothing
  // yet, at 875 ms one.
  advance(124);
  EXPECT_EQ(repeatsReceived(kId), 0u);
  advance(1);
  EXPECT_EQ(repeatsReceived(kId), 1u);
  // Three more periods of 125 ms give repeats two to four.
  for (int i = 0; i < 3; ++i) advance(125);
  EXPECT_EQ(repeatsReceived(kId), 4u);
  plat::injectMouseUp(kInside);
  plat::pumpPendingMessages();
  // Twenty more periods after the release add nothing.
  for (int i = 0; i < 20; ++i) advance(125);
  EXPECT_EQ(repeatsReceived(kId), 4u);

  // Right after a long press, a short press never repeats.
  plat::injectMouseDown(kInside);
  plat::pumpPendingMessages();
  // Nine ticks are 675 ms, short of the 750 ms that start repeating.
  for (int tick = 1; tick <= 9; ++tick) advance(75);
  plat::injectMouseUp(kInside);
  plat::pumpPendingMessages();
  for (int i = 0; i < 20; ++i) advance(125);
  EXPECT_EQ(repeatsReceived(kId), 4u);
}

TEST_F(SkinButtonTest, NoRepeatWithoutMatchingRepeatId) {
  const plat::Window b = makeButton();
  // The repeat id differs from the button's id, so 30 ticks of 75 ms (2250 ms) bring no repeat.
  SetSkinButtonAutoRepeat(b, kId + 1, 75, 125);
  plat::injectMouseDown(kInside);
  plat::pumpPendingMessages();
  for (int i = 0; i < 30; ++i) advance(75);
  EXPECT_EQ(repeatsReceived(kId), 0u);
  plat::injectMouseUp(kInside);
}

TEST_F(SkinButtonTest, ShellHearsPressesDrawnWithThePressedImage) {
  // Makes this thread the receiver of press notices, which come as messages with no window.
  SetShellPressThread(plat::currentThreadId());
  auto shellMessagesDuringPress = [&] {
    int seen = 0;
    plat::injectMouseDown(kInside);
    plat::Message m;
    // Dispatches each message while counting, so the press itself is handled while the queue
    // drains.
    while (plat::peekMessage(&m)) {
      // Counts only windowless WM_SHELLPRESS messages with wParam 1.
      if (!m.window && m.message == WM_SHELLPRESS && m.wParam == 1) ++seen;
      plat::dispatchMessage(m);
    }
    plat::injectMouseUp(kInside);
    plat::pumpPendingMessages();
    return seen;
  };
  const plat::Window b = makeButton();
  plat::pumpPendingMessages();
  EXPECT_EQ(shellMessagesDuringPress(), 1);
  // With the pressed image gone, a press is no longer announced.
  SetSkinButtonImage(b, kStatePressed, u"");
  EXPECT_EQ(shellMessagesDuringPress(), 0);
  SetShellPressThread(0);
}

TEST_F(SkinButtonTest, ToggleButtonDrawsTheImageOfItsFlag) {
  const plat::Window t = CreateSkinToggleButton(host, 9, kButtonRect);
  ASSERT_TRUE(t);
  plat::pumpPendingMessages();
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), 0u);  // no pair yet
  SetSkinToggleNormalImages(t, png("on.png", 0, 200, 0), png("off.png", 200, 0, 0));
  SetSkinTogglePressedImages(t, png("pon.png", 0, 0, 200), u"");  // incomplete pair: not drawn
  plat::invalidate(t);
  // With the flag off, the second image of the normal pair (red) is drawn.
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(200, 0, 0));
  SetSkinToggleState(t, true);
  EXPECT_TRUE(SkinToggleState(t));
  // The flag on selects the first image of the pair (green).
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), rgb(0, 200, 0));
  plat::injectMouseDown(kInside);
  // While pressed, the incomplete pressed pair leaves nothing drawn, though the normal pair is
  // complete.
  EXPECT_EQ(pixelAt(kInside.x, kInside.y), 0u);
  plat::injectMouseUp(kInside);
  EXPECT_FALSE(SetSkinButtonImage(t, 0, u""));  // the push-button setter refuses it
}

TEST_F(SkinButtonTest, ScrollBarArrowHandsTheFocusBack) {
  plat::WindowClass c;
  // The arrow is a skin button whose parent has this class name; the procedure hands draw-item
  // messages to the skin button handler.
  c.name = u"KivScrollBar0.1";
  c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    if (m == plat::kMsgDrawItem) return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    return plat::defaultWindowProc(w, m, wp, lp);
  };
  // Registered only once per process, so repeated runs of the test do not fail here.
  if (!plat::isClassRegistered(c.name)) {
    ASSERT_TRUE(plat::registerClass(c));
  }
  plat::CreateWindowParams p;
  p.className = c.name;
  p.style = plat::kStyleChild | plat::kStyleVisible;
  p.rect = plat::Rect{200, 0, 260, 200};
  p.parent = host;
  const plat::Window bar = plat::createWindow(p);
  const plat::Window arrow = CreateSkinButton(bar, 5, plat::Rect{0, 0, 60, 40});
  const plat::Window plain = CreateSkinButton(host, 6, plat::Rect{0, 100, 60, 140});
  plat::setFocus(host);
  plat::setFocus(arrow);
  // The arrow refuses the focus and it stays on host; a button elsewhere keeps it.
  EXPECT_EQ(plat::focusWindow(), host);
  plat::setFocus(plain);
  EXPECT_EQ(plat::focusWindow(), plain);
}

TEST_F(SkinButtonTest, DestroyFreesEveryBitmapAndRestoresTheStockProcedure) {
  plat::pumpPendingMessages();
  // Counted after pumping, so objects from earlier work are in the baseline.
  const plat::GdiObjectCounts before = plat::liveGdiObjects();
  const plat::Window b = makeButton();
  const plat::Window t = CreateSkinToggleButton(host, 9, plat::Rect{200, 20, 260, 60});
  SetSkinToggleNormalImages(t, png("on.png", 0, 200, 0), png("off.png", 200, 0, 0));
  // A replaced image and the pressed image drawn by the tap below must all be freed by the time
  // both windows are gone.
  SetSkinButtonImage(b, kStateNormal, png("n2.png", 1, 2, 3));  // a replaced image
  plat::injectTap(kInside);
  plat::pumpPendingMessages();
  EXPECT_NE(plat::liveGdiObjects(), before);
  plat::destroyWindow(b);
  plat::destroyWindow(t);
  plat::pumpPendingMessages();
  EXPECT_EQ(plat::liveGdiObjects(), before);
  // The destroyed handle is no longer a skinned button, so the setter refuses it.
  EXPECT_FALSE(SetSkinButtonText(b, u"gone"));
}

TEST_F(SkinButtonTest, ResizeRestretchesTheStateImages) {
  const plat::Window b = makeButton();
  plat::moveWindow(b, plat::Rect{20, 20, 220, 120});
  EXPECT_EQ(pixelAt(200, 100), rgb(200, 0, 0));  // beyond the old size
}

// A picture with alpha: `face` draws a solid face inside a clear margin with
// cut corners (a rounded button), otherwise a small mark on a clear ground
// (an icon).
std::string alphaPicture(bool face, uint8_t r, uint8_t g, uint8_t b) {
  // 50 x 30 pixels, every one 0; only pixels set below get colour.
  plat::Surface s;
  s.reset(50, 30, 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      // dx and dy are the distances to the nearest left/right and top/bottom edge. A face pixel
      // needs a 1-pixel margin and dx + dy >= 6, which cuts a triangle from each corner: (3, 3) is
      // face, (2, 3) is clear. The icon is a 10-pixel column, x 20..29, broken by clear rows
      // 12..17.
      const int32_t dx = std::min(x, 49 - x), dy = std::min(y, 29 - y);
      const bool inside = face ? dx >= 1 && dy >= 1 && dx + dy >= 6 : (x >= 20 && x < 30 && (y < 12 || y > 17));
      if (inside) s.row(y)[x] = plat::makePixel(r, g, b);
    }
  std::string bytes;
  // An encoding failure fails the test; the bytes are returned anyway.
  EXPECT_FALSE(plat::failed(plat::encodePng(s, true, &bytes)));
  return bytes;
}

// A rounded face shows the host in its clear corners in every state, keeps
// its own colour up to its edge, and is tapped as before; an icon on a clear
// ground keeps the whole rectangle for taps.
TEST_F(SkinButtonTest, ClearCornersShowTheParentNotBlack) {
  // Written under img/ of the program device; dir below is the same folder in the player's path
  // form.
  dev.write("img/face_n.png", alphaPicture(true, 200, 0, 0));
  dev.write("img/face_p.png", alphaPicture(true, 0, 0, 200));
  dev.write("img/icon.png", alphaPicture(false, 250, 250, 250));
  const std::u16string dir = dev.progDevice() + u"img\\";
  const plat::Window b = CreateSkinButton(host, kId, kButtonRect);  // 100 x 60: the pictures at twice their size
  SetSkinButtonImage(b, kStateNormal, dir + u"face_n.png");
  SetSkinButtonImage(b, kStatePressed, dir + u"face_p.png");
  plat::invalidate(b);
  // From here host names the ground colour, shadowing the fixture's host window.
  const uint32_t host = rgb(0x40, 0x40, 0x40);
  struct Spot {
    plat::Point at;
    uint32_t normal, pressed;
  };
  // At twice the picture's size, (left + 2, top + 30) maps to picture pixel (1, 15): dx = 1 and dy
  // = 14, so it is face. (left + 3, top + 3) maps to about (1, 1), a cut corner.
  const Spot spots[] = {
      {{kButtonRect.left, kButtonRect.top}, host, host},                // the clear margin
      {{kButtonRect.left + 3, kButtonRect.top + 3}, host, host},        // a cut corner
      {{kButtonRect.right - 3, kButtonRect.bottom - 3}, host, host},    // the opposite one
      {{kButtonRect.left + 2, kButtonRect.top + 30}, rgb(200, 0, 0), rgb(0, 0, 200)},  // the face's edge
      {kInside, rgb(200, 0, 0), rgb(0, 0, 200)},
  };
  for (const Spot& s : spots) EXPECT_EQ(pixelAt(s.at.x, s.at.y), s.normal) << s.at.x << "," << s.at.y;
  plat::injectMouseDown(kInside);
  // Pressed, the clear parts still show the host and the face turns blue.
  for (const Spot& s : spots) EXPECT_EQ(pixelAt(s.at.x, s.at.y), s.pressed) << "pressed " << s.at.x << "," << s.at.y;
  plat::injectMouseUp(kInside);
  plat::pumpPendingMessages();
  // The press and release at the centre give one click.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, kId);

  // The icon: drawn over black as before, and a tap on its clear ground
  // still reaches the button.
  received.clear();
  SetSkinButtonImage(b, kStateNormal, dir + u"icon.png");
  plat::invalidate(b);
  // The icon's clear corner reads black, unlike the face's.
  EXPECT_EQ(pixelAt(kButtonRect.left + 3, kButtonRect.top + 3), 0u);
  plat::injectTap(plat::Point{kButtonRect.left + 3, kButtonRect.top + 3});
  plat::pumpPendingMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, kId);
}

TEST_F(SkinButtonTest, IndexTextIsRightAlignedInItsRectangle) {
  const plat::Rect r{20, 20, 220, 80};
  const plat::Window b = CreateSkinButton(host, 8, r);
  SetSkinButtonTextColors(b, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
  // The index text rectangle is in the button's client coordinates: the whole 200 x 60 button.
  SetSkinButtonIndexText(b, u"12", plat::Rect{0, 0, 200, 60});
  plat::invalidate(b);
  plat::pumpPendingMessages();
  const plat::Surface& frame = screen.compose();
  // leftmost starts at the right edge and takes the smallest x of any pixel whose low byte is
  // above 0x80.
  int leftmost = r.right;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if ((frame.pixel(x, y) & 0xFF) > 0x80) leftmost = std::min(leftmost, x);
  EXPECT_LT(leftmost, r.right);          // drawn
  // The leftmost text pixel must lie past x 170, in the right quarter of the 200-pixel button.
  EXPECT_GT(leftmost, r.left + 150);     // at the right edge
}

TEST(CaptionSplit, WidthUnitsAndFirstLine) {
  const std::u16string fullWidth(20, u'\u3042');
  struct Case {
    std::u16string text;
    int32_t limit;
    int32_t units;
    size_t first;
  } cases[] = {
      {fullWidth, 16, 40, 8},
      {u"abcdefghij", 4, 10, 4},
      {u"ab\u3042cd", 3, 6, 2},          // the wide character would make 4
      {u"\u00C0\u00A1x", 2, 3, 2},       // U+00A1..U+00DF count 1
      {std::u16string(100, u'a'), 90, 100, 63},  // at most 63 characters
      {u"a\U0001F600b", 2, 4, 1},        // a surrogate pair is never split
  };
  // Full-width characters count 2 units and the others shown count 1, and a line takes as many
  // characters as fit the limit. 20 full-width characters make 40 units and 16 allow 8; ab plus a
  // wide character would reach 4 > 3, so 2. The surrogate pair counts 2, so after a (1) it would
  // reach 3 > 2.
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionWidthUnits(c.text), c.units);
    EXPECT_EQ(CaptionFirstLineLength(c.text, c.limit), c.first);
  }
}

TEST_F(SkinButtonTest, LongCaptionIsDrawnOnTwoLinesOnlyWhenTallEnough) {
  // White caption over a black button: rows with text show white pixels.
  auto rowsWithText = [&](plat::Window b, const plat::Rect& screenRect) {
    plat::invalidate(b);
    plat::pumpPendingMessages();
    const plat::Surface& frame = screen.compose();
    std::vector<int> rows;
    for (int y = screenRect.top; y < screenRect.bottom; ++y)
      for (int x = screenRect.left; x < screenRect.right; ++x)
        if ((frame.pixel(x, y) & 0xFF) > 0x80) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  const plat::Rect tall{20, 20, 220, 120};
  const plat::Window b = CreateSkinButton(host, 7, tall, std::u16string(20, u'\u3042'));
  SetSkinButtonTextColors(b, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
  // 16 units hold 8 of the 20 full-width characters, so the caption needs two lines.
  SetSkinButtonLineLimit(b, 16);
  const std::vector<int> two = rowsWithText(b, tall);
  ASSERT_FALSE(two.empty());
  bool gap = false;  // two bands of rows with a gap between them
  // A gap is any step of more than one row between listed rows.
  for (size_t i = 1; i < two.size(); ++i) gap |= two[i] > two[i - 1] + 1;
  EXPECT_TRUE(gap);

  // 20 pixels tall: too short for two lines, so the rows must form one unbroken band.
  plat::moveWindow(b, plat::Rect{20, 20, 220, 40});
  const std::vector<int> one = rowsWithText(b, plat::Rect{20, 20, 220, 40});
  ASSERT_FALSE(one.empty());
  for (size_t i = 1; i < one.size(); ++i) EXPECT_EQ(one[i], one[i - 1] + 1);
}

}  // namespace
}  // namespace tunora::controls
