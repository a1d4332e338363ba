// Every kit control of the shipped default skin in its states, on the
// headless screen, written as PNG files beside the test program for people
// to look at (controls_gallery_*.png); the checks make sure each control
// drew something of its skin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "controls/combo_box.h"
#include "controls/indicators.h"
#include "controls/kit.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/paths.h"

namespace tunora::controls {
namespace {

// A panel host like the windows build: it draws owner-list rows, fills the
// button-row list's captions, and passes scroll reports between a list and
// its scroll bar.
struct Pair {
  // A pair holds one list and the scroll bar paired with it; galleryProc looks both up by control
  // id to pass scroll messages between them.
  plat::Window list, bar;
};
// The window procedure is a plain function with no fixture pointer, so the pairs reach it through
// this global. It is set in SetUp and cleared in TearDown once the host is gone.
std::vector<Pair>* g_pairs = nullptr;

// This host procedure owner-draws the rows of both list kinds and hands other owner-drawn controls
// to the skin button code. It also routes scroll reports between paired controls and passes every
// other message to the default procedure.
plat::LResult galleryProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  switch (m) {
    case plat::kMsgDrawItem: {
      // The same lParam is read as the common draw record and, for rows of the two lists, as a
      // ListDrawRecord; its item member holds the row's dc, rect and state, and the record adds
      // itemId and itemData.
      const auto* base = reinterpret_cast<const plat::DrawItemRecord*>(lp);
      const auto* r = reinterpret_cast<const ListDrawRecord*>(lp);
      if (base->controlType == kDrawItemControlListRow) {
        plat::DeviceContext& dc = *r->item.dc;
        const bool current = r->item.state & row_state::kCurrent;
        plat::Rect row = r->item.rect;
        // Two pixels are trimmed from each row's bottom so the host background shows as a line
        // between rows.
        row.bottom -= 2;
        // The current row gets a blue fill and the other rows a dark one.
        dc.fillRect(row, current ? plat::makeColorRef(0x1E, 0x5A, 0x9C) : plat::makeColorRef(0x18, 0x22, 0x36));
        // The item data is the row's text pointer passed with OL_INSERT; a row with no data is
        // filled but gets no text.
        if (const auto* text = reinterpret_cast<const char16_t*>(r->itemData)) {
          dc.setBackgroundMode(plat::BackgroundMode::Transparent);
          dc.setTextColor(0xF5F7FF);
          // The text starts 12 pixels in, on one line, centred vertically in the trimmed row.
          row.left += 12;
          dc.drawText(text, &row, plat::text_format::kSingleLine | plat::text_format::kVCenter);
        }
        return 1;
      }
      // Rows of the button-row list are skin buttons whose parent has the button-list class. Each
      // one gets its row's text, or an empty string, before it draws.
      if (plat::className(plat::parentOf(base->window)) == kButtonListClass) {
        const auto* text = reinterpret_cast<const char16_t*>(r->itemData);
        SetSkinButtonText(base->window, text ? text : u"");
        // The current row shows as pressed, as the channel lists show it.
        plat::DrawItemRecord look = r->item;
        // Only the copy in look gets the extra flag; the record the list sent stays unchanged.
        if (look.state & row_state::kCurrent) look.state |= plat::draw_item_state::kSelected;
        DrawSkinButton(look, base->window);
        return 1;
      }
      // Any other owner-drawn control goes to the skin button handler; returning 0 tells the
      // sender that nothing drew it.
      return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    }
    // A list reports its scroll state with its own id in wParam. The report goes on to the paired
    // bar with wParam 1 and the same ScrollInfo pointer.
    case SBM_SETSCROLLINFO:
      for (const Pair& p : *g_pairs)
        if (p.list.id == wp) plat::sendMessage(p.bar, SBM_SETSCROLLINFO, 1, lp);
      return 0;
    // A scroll bar's report carries the bar's id in lParam. Its wParam goes to the paired list
    // with lParam 0. Both cases return 0 whether or not a pair matched.
    case plat::kMsgVScroll:
      for (const Pair& p : *g_pairs)
        if (p.bar.id == static_cast<uint32_t>(lp)) plat::sendMessage(p.list, plat::kMsgVScroll, wp, 0);
      return 0;
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

class ControlGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths are pointed at the build's program directory so the shipped default skin is found;
    // the saved configuration is restored in TearDown.
    savedPaths_ = plat::currentPathConfig();
    plat::PathConfig c = savedPaths_;
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    // The image cache starts empty and enabled here and is cleared and disabled in TearDown, so no
    // test sees images that another test loaded.
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    // g_pairs is set before the host exists, so scroll routing works from the host's first
    // message.
    g_pairs = &pairs;
    // The class is registered once per test program. galleryProc keeps no per-test state apart
    // from g_pairs, so later tests reuse the class.
    if (!plat::isClassRegistered(u"GalleryHost")) {
      plat::WindowClass wc;
      wc.name = u"GalleryHost";
      wc.proc = galleryProc;
      wc.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x090E1A};
      plat::registerClass(wc);
    }
    plat::CreateWindowParams p;
    p.className = u"GalleryHost";
    p.style = plat::kStyleVisible | plat::kStyleClipChildren;
    p.rect = plat::Rect{0, 0, 800, 480};
    host = plat::createWindow(p);
    ASSERT_TRUE(host);
    // There are fifty captions in Japanese and English. They live in the fixture because the lists
    // keep these pointers as item data and draw from them until the host is destroyed.
    for (int i = 0; i < 50; ++i) {
      texts.push_back(u"チャンネル " + plat::utf8ToUtf16(std::to_string(i + 1)) + u"  Channel " +
                      plat::utf8ToUtf16(std::to_string(i + 1)));
    }
  }
  void TearDown() override {
    // The host and its children are destroyed and their last messages pumped while g_pairs still
    // points at live pairs; only after that is it cleared.
    plat::destroyWindow(host);
    plat::pumpPendingMessages();
    g_pairs = nullptr;
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::configurePaths(savedPaths_);
  }
  void shoot(const char* name) {
    // Pending paints are delivered first so the composed frame shows the current state. A failed
    // write is reported with its path but does not stop the test.
    plat::pumpPendingMessages();
    const auto path = std::filesystem::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), path))) << path;
  }
  // Distinct colours inside a rectangle of the frame: more than one means
  // the control drew an image or text there, not just a fill.
  size_t colours(const plat::Rect& r) {
    // Every second pixel in both directions is sampled, with alpha masked off. Counting stops at
    // nine colours, which is enough for every check here; a 292×372 rectangle gives 146×186
    // samples.
    plat::pumpPendingMessages();
    const plat::Surface& frame = screen.compose();
    std::vector<uint32_t> seen;
    for (int y = r.top; y < r.bottom; y += 2)
      for (int x = r.left; x < r.right; x += 2) {
        const uint32_t p = frame.pixel(x, y) & 0xFFFFFF;
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        if (seen.size() > 8) return seen.size();
      }
    return seen.size();
  }
  // The document is dereferenced without a check, so the set must have loaded it.
  skin::SkinDocument& doc(skin::SkinDoc d) { return *skins.document(d); }

  plat::PathConfig savedPaths_;
  plat::VirtualClock clock;
  // The scoped clock refers to clock, so clock must be declared before it; clock.advance then
  // moves the time the controls see.
  plat::ScopedClock scoped{clock};
  // The screen is installed in SetUp, and its compose gives the frame that shoot and colours read.
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinSet skins{plat::programDirectory()};
  plat::Window host;
  std::vector<Pair> pairs;
  std::vector<std::u16string> texts;
};

TEST_F(ControlGalleryTest, ListsAndScrollBars) {
  skin::SkinDocument& channel = doc(skin::SkinDoc::Channel);
  // Owner list of 50 rows with its line scroll bar, scrolled to row 12,
  // item 14 selected.
  const plat::Window list = CreateOwnerList(host, 8, 8, 300, 380);
  const plat::Window bar = CreateLineScrollBar(host, plat::Rect{308, 8, 364, 388}, 0, &channel);
  pairs.push_back({list, bar});
  // Owner-list rows are 54 pixels high. The thumb-track scroll puts row 12 at the top, and
  // LB_SETCURSEL makes row 14 current.
  plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 54);
  for (int i = 0; i < 50; ++i)
    plat::sendMessage(list, OL_INSERT, static_cast<plat::WParam>(i),
                      reinterpret_cast<plat::LParam>(texts[static_cast<size_t>(i)].c_str()));
  plat::sendMessage(list, plat::kMsgVScroll, packScroll(SB_THUMBTRACK, 12));
  plat::sendMessage(list, LB_SETCURSEL, 14, 1);

  // Button-row list of the channel document with its page scroll bar.
  const plat::Window rows = CreateButtonList(host, 400, 8, 192, 297, 5100, &channel);
  const plat::Window pageBar = CreatePageScrollBar(host, plat::Rect{600, 8, 656, 305}, 5000, &channel);
  SetPageScrollBarText(pageBar, 4, channel.getFont("ScrollBar5000", "Font"));
  pairs.push_back({rows, pageBar});
  plat::sendMessage(rows, LB_SETITEMHEIGHT, 0, 60);
  for (int i = 0; i < 50; ++i)
    plat::sendMessage(rows, BL_INSERT, static_cast<plat::WParam>(i),
                      reinterpret_cast<plat::LParam>(texts[static_cast<size_t>(i)].c_str()));
  // Row 6 of the button-row list is selected in page mode.
  plat::sendMessage(rows, BL_SELECT, 6, kSelectPageMode);
  shoot("controls_gallery_lists.png");

  // Each region must hold more colours than a plain fill would give.
  EXPECT_GT(colours(plat::Rect{8, 8, 300, 380}), 2u);
  EXPECT_GT(colours(plat::Rect{308, 8, 364, 388}), 2u);
  EXPECT_GT(colours(plat::Rect{400, 8, 592, 300}), 2u);
  EXPECT_GT(colours(plat::Rect{600, 60, 656, 250}), 1u);  // the read-out
  // A drag on the thumb scrolls the list through the host.
  ScrollBarView v;
  ASSERT_TRUE(GetScrollBarView(bar, &v));
  const plat::Rect at = plat::windowRect(bar);
  // The thumb rectangle is in the bar's own coordinates, so its vertical middle is offset by the
  // bar's top. x 28 is the middle of the 56-pixel-wide bar.
  const int32_t y = at.top + (v.thumb.top + v.thumb.bottom) / 2;
  // A 120-pixel drag in 12 steps makes the bar send kMsgVScroll to the host, which passes it to
  // the list, so the list's top row moves past 12.
  plat::injectDrag(plat::Point{at.left + 28, y}, plat::Point{at.left + 28, y + 120}, 12);
  plat::pumpPendingMessages();
  EXPECT_GT(plat::sendMessage(list, LB_GETTOPINDEX), 12);
  shoot("controls_gallery_lists_dragged.png");
}

TEST_F(ControlGalleryTest, ComboOpenBelowAndAbove) {
  skin::SkinDocument& setting = doc(skin::SkinDoc::Setting);
  // Both combos use the setting document, with ids 2000 and 2001, and each is 400 by 56. The
  // second sits low enough that its drop-down opens above it.
  const plat::Window below = CreateSkinCombo(host, plat::Rect{40, 40, 440, 96}, 2000, &setting);
  const plat::Window above = CreateSkinCombo(host, plat::Rect{40, 400, 440, 456}, 2001, &setting);
  ASSERT_TRUE(below && above);
  for (plat::Window c : {below, above})
    for (int i = 0; i < 12; ++i)
      plat::sendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(texts[static_cast<size_t>(i)].c_str()));
  ComboView v;
  ASSERT_TRUE(GetComboView(below, &v));
  const plat::Rect b = plat::windowRect(v.button);
  // The tap goes to the middle of the first combo's button.
  plat::injectTap(plat::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  plat::pumpPendingMessages();
  ASSERT_TRUE(GetComboView(below, &v));
  ASSERT_TRUE(v.open);
  shoot("controls_gallery_combo_below.png");
  EXPECT_GT(colours(plat::windowRect(v.dropDown)), 2u);
  // Close it and open the one near the bottom: it opens above itself.
  plat::setFocus(host);
  clock.advance(500);
  ComboView u;
  ASSERT_TRUE(GetComboView(above, &u));
  const plat::Rect ub = plat::windowRect(u.button);
  plat::injectTap(plat::Point{(ub.left + ub.right) / 2, (ub.top + ub.bottom) / 2});
  plat::pumpPendingMessages();
  ASSERT_TRUE(GetComboView(above, &u));
  ASSERT_TRUE(u.open);
  // The drop-down's bottom edge meets the combo's top at y 400.
  EXPECT_EQ(plat::windowRect(u.dropDown).bottom, 400);
  shoot("controls_gallery_combo_above.png");
}

TEST_F(ControlGalleryTest, SlidersBarsAndIndicators) {
  skin::SkinDocument& main = doc(skin::SkinDoc::Main);
  skin::SkinDocument& panel = doc(skin::SkinDoc::ControlPanel);
  // Sliders: the main window's knob slider at 0, 35 and 100 %, the control
  // panel's, and a growing fill (mode 1).
  std::vector<plat::Window> sliders;
  // The main document gets three knob sliders in mode 0, each 40 pixels high and 48 apart. The
  // control panel's slider follows, then a mode 1 fill.
  for (int i = 0; i < 3; ++i) sliders.push_back(CreateSeekSlider(host, 0, plat::Rect{0, 8 + i * 48, 400, 48 + i * 48}, &main));
  sliders.push_back(CreateSeekSlider(host, 0, plat::Rect{0, 152, 264, 184}, &panel));
  sliders.push_back(CreateSeekSlider(host, 1, plat::Rect{0, 196, 400, 236}, &main));
  // The percents match the sliders by index: 0, 35 and 100 for the three knob sliders, 60 for the
  // panel's and 45 for the fill.
  const int percents[] = {0, 35, 100, 60, 45};
  for (size_t i = 0; i < sliders.size(); ++i) {
    ASSERT_TRUE(sliders[i]);
    plat::sendMessage(sliders[i], SLM_SETPOS, static_cast<plat::WParam>(percents[i]));
  }
  // Percentage bars at 0, 50 and 100.
  for (int i = 0; i < 3; ++i) {
    const plat::Window bar = CreatePercentBar(host, plat::Rect{400, 8 + i * 48, 800, 48 + i * 48}, &main);
    // The three bars get 0, 50 and 100.
    plat::sendMessage(bar, PBM_SETPERCENT, static_cast<plat::WParam>(i * 50), 1);
  }
  // Every battery frame (levels 1, 10, 30, 50, 70, 90; then charging) and
  // every signal level, and the clock.
  const uint32_t levels[] = {1, 10, 30, 50, 70, 90};
  // Only the size of the skin's BatteryRect is used, and 52×32 is used when the skin has none.
  const plat::Rect batteryRect = main.getRect("BatteryWindow", "BatteryRect").value_or(plat::Rect{0, 0, 52, 32});
  for (int i = 0; i < 12; ++i) {
    const int32_t x = 8 + (i % 6) * 64, y = 260 + (i / 6) * 44;
    const plat::Window b =
        CreateBatteryIndicator(host, plat::Rect{x, y, x + batteryRect.width(), y + batteryRect.height()}, &main);
    plat::sendMessage(b, BTM_SETLEVEL, levels[i % 6]);
    plat::sendMessage(b, BTM_SETCHARGING, i >= 6 ? 1 : 0, 0);
    BatteryView bv;
    ASSERT_TRUE(GetBatteryView(b, &bv));
    EXPECT_EQ(bv.frame, i);
  }
  const plat::Rect signalRect = main.getRect("ControlPanelWindow", "SignalRect").value_or(plat::Rect{0, 0, 60, 32});
  // There is one signal indicator for each level from 0 to 5, 64 pixels apart, sized by the skin's
  // SignalRect or 60×32.
  for (int level = 0; level <= 5; ++level) {
    const int32_t x = 420 + level * 64;
    const plat::Window s =
        CreateSignalIndicator(host, plat::Rect{x, 260, x + signalRect.width(), 260 + signalRect.height()}, &main);
    plat::sendMessage(s, SGM_SETLEVEL, static_cast<plat::WParam>(level));
  }
  const plat::Window clockLabel = CreateClock(host, plat::Rect{420, 320, 560, 364}, &main);
  ASSERT_TRUE(clockLabel);
  shoot("controls_gallery_indicators.png");

  for (plat::Window s : sliders) EXPECT_GT(colours(plat::windowRect(s)), 1u);
  // The battery and signal rows must show more than four colours because each indicator draws a
  // different frame.
  EXPECT_GT(colours(plat::Rect{8, 260, 400, 350}), 4u);
  EXPECT_GT(colours(plat::Rect{420, 260, 800, 292}), 4u);
  EXPECT_GT(colours(plat::windowRect(clockLabel)), 1u);
  // A drag along the knob slider while seeking is on moves it to the end.
  plat::sendMessage(sliders[0], SLM_ENABLESEEK, 0, 1);
  // The drag runs along y 28, inside the first slider (y 8 to 48), from near its left edge to x
  // 400 at its right edge in ten steps, so the position ends at 100.
  plat::injectDrag(plat::Point{12, 28}, plat::Point{400, 28}, 10);
  plat::pumpPendingMessages();
  EXPECT_EQ(plat::sendMessage(sliders[0], SLM_GETPOS), 100);
}

}  // namespace
}  // namespace tunora::controls
