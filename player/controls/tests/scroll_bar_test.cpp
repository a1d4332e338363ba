// The line and page scroll bars: scroll information, arrows, thumb drags
// and the page read-out.
#include <gtest/gtest.h>

#include "controls/scroll_bar.h"
#include "host_fixture.h"

namespace tunora::controls {
namespace {

using testing::HostFixture;

// Builds a skin with a ScrollBar section (arrow rectangle, arrow, track and thumb pictures) and a
// ScrollBar600 section (arrow rectangle and track only), then creates a line bar and a page bar as
// children of the fixture's parent window.
class ScrollBarTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Solid-colour pictures; picture() below numbers them 1, 2 and 3, so one picture serves both
    // arrows.
    png("up.png", 200, 200, 200);
    png("thumb.png", 255, 140, 0);
    png("track.png", 30, 40, 60);
    // Arrows 56 x 48, thumb image 56 x 8 pixels (PNG is 8 x 8, stretched
    // only in width by its rectangle), track image.
    ASSERT_TRUE(openSkin(picture(1, "up.png") + picture(2, "thumb.png") + picture(3, "track.png"),
                         "<Window name=\"ScrollBar\"><Item name=\"ArrowBtnRect\" value=\"0,0,56,48\"/>"
                         "<Item name=\"UpArrowUnSel\" value=\"1\"/><Item name=\"DownArrowUnSel\" value=\"1\"/>"
                         "<Item name=\"BkImage\" value=\"3\"/><Item name=\"sb_thumb\" value=\"2\"/></Window>"
                         "<Window name=\"ScrollBar600\"><Item name=\"ArrowBtnRect\" value=\"0,0,56,48\"/>"
                         "<Item name=\"BkImage\" value=\"3\"/></Window>"));
    // Both bars are 56 x 400; the line bar spans x 700..756, so the taps below at x 728 hit its
    // centre column.
    line = CreateLineScrollBar(parent, plat::Rect{700, 0, 756, 400}, 0, &doc);
    page = CreatePageScrollBar(parent, plat::Rect{600, 0, 656, 400}, 600, &doc);
    ASSERT_TRUE(line && page);
  }
  // Sends range, page and position in one message; the bar may store corrected values, which the
  // tests read back.
  void set(plat::Window bar, int32_t min, int32_t max, uint32_t pageSize, int32_t pos) {
    ScrollInfo i{SIF_RANGE | SIF_PAGE | SIF_POS, min, max, pageSize, pos};
    plat::sendMessage(bar, SBM_SETSCROLLINFO, 1, reinterpret_cast<plat::LParam>(&i));
  }
  // A failed read fails the test but still returns a default-constructed view.
  ScrollBarView view(plat::Window bar) {
    ScrollBarView v;
    EXPECT_TRUE(GetScrollBarView(bar, &v));
    return v;
  }
  plat::Window line, page;
};

TEST_F(ScrollBarTest, SettingTheInformation) {
  // The fields after pos are expectations: what the line bar stores and shows, then only the
  // position the page bar keeps.
  struct Case {
    const char* label;
    int32_t min, max;
    uint32_t page;
    int32_t pos;
    int32_t lineMin, lineMax;
    uint32_t linePage;
    int32_t linePos, pagePos;
    bool up, down, thumb;
  } cases[] = {
      {"everything fits: no thumb, no arrows", 0, 9, 10, 0, 0, 9, 10, 0, 0, false, false, false},
      {"position past the last page", 0, 99, 10, 95, 0, 99, 10, 0, 95, false, true, true},
      {"last page", 0, 99, 10, 90, 0, 99, 10, 90, 90, true, false, true},
      {"middle", 0, 99, 10, 40, 0, 99, 10, 40, 40, true, true, true},
      {"maximum below minimum: both 0", 5, 2, 1, 0, 0, 0, 1, 0, 0, false, false, false},
      {"page larger than the range is cut", 0, 4, 10, 0, 0, 4, 5, 0, 0, false, false, false},
      {"negative position", 0, 99, 10, -3, 0, 99, 10, 0, 0, false, true, true},
  };
  // Worked example: range 0..99 with page 10 puts the last page at 99 + 1 - 10 = 90. The line bar
  // keeps 40 and 90 but replaces 95 and -3 by 0, enabling up only above 0 and down only below 90,
  // while the page bar keeps 95. A page of 10 over 0..4 is cut to the five values in range.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set(line, c.min, c.max, c.page, c.pos);
    set(page, c.min, c.max, c.page, c.pos);
    const ScrollBarView l = view(line);
    EXPECT_EQ(l.info.minimum, c.lineMin);
    EXPECT_EQ(l.info.maximum, c.lineMax);
    EXPECT_EQ(l.info.page, c.linePage);
    EXPECT_EQ(l.info.position, c.linePos);
    EXPECT_EQ(l.upEnabled, c.up);
    EXPECT_EQ(l.downEnabled, c.down);
    EXPECT_EQ(l.thumbShown, c.thumb);
    EXPECT_EQ(view(page).info.position, c.pagePos);
    // The message fills only the fields named in the mask; they must match the view.
    ScrollInfo got{SIF_POS | SIF_PAGE | SIF_RANGE};
    plat::sendMessage(line, SBM_GETSCROLLINFO, 0, reinterpret_cast<plat::LParam>(&got));
    EXPECT_EQ(got.position, c.linePos);
    EXPECT_EQ(got.page, c.linePage);
  }
}

// Position 0 puts the thumb at the track's top and the last page (90) at its bottom; the page bar
// keeps 99, past that page, yet its thumb must not run below the track.
TEST_F(ScrollBarTest, ThumbStaysInsideTheTrack) {
  set(line, 0, 99, 10, 0);
  ScrollBarView v = view(line);
  EXPECT_EQ(v.thumb.top, v.track.top);
  set(line, 0, 99, 10, 90);
  v = view(line);
  EXPECT_EQ(v.thumb.bottom, v.track.bottom);
  set(page, 0, 99, 10, 99);  // accepted by the page scroll bar
  v = view(page);
  EXPECT_LE(v.thumb.bottom, v.track.bottom);
}

// Arrow clicks arrive as commands carrying the arrow ids; each is reported to the parent as one
// vertical scroll message, recorded by the fixture in order.
TEST_F(ScrollBarTest, ArrowClicksReportLinesAndEnds) {
  set(line, 0, 99, 10, 0);
  plat::sendMessage(line, plat::kMsgCommand, plat::packCommand(kLineUpArrowId, 0));
  set(line, 0, 99, 10, 50);
  plat::sendMessage(line, plat::kMsgCommand, plat::packCommand(kLineUpArrowId, 0));
  plat::sendMessage(line, plat::kMsgCommand, plat::packCommand(kLineDownArrowId, 0));
  set(page, 0, 24, 10, 10);
  plat::sendMessage(page, plat::kMsgCommand, plat::packCommand(kPageDownArrowId, 0));
  const auto got = of(plat::kMsgVScroll);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(scrollCode(got[0].wParam), SB_TOP);  // at the first position
  EXPECT_EQ(scrollCode(got[1].wParam), SB_LINEUP);
  // The position packed beside the code is the one set before the click, not a stepped one.
  EXPECT_EQ(scrollPosition(got[1].wParam), 50);
  EXPECT_EQ(scrollCode(got[2].wParam), SB_LINEDOWN);
  EXPECT_EQ(scrollCode(got[3].wParam), SB_PAGEDOWN);
  EXPECT_EQ(scrollPosition(got[3].wParam), 10);
  EXPECT_EQ(got[3].lParam, static_cast<plat::LParam>(page.id));
  // A real tap on the enabled down arrow arrives the same way.
  messages.clear();
  set(line, 0, 99, 10, 50);
  // Handles what set() queued before the tap is injected.
  plat::pumpPendingMessages();
  // y 380 lies in the bar's bottom 48 pixels, where the down arrow sits.
  plat::injectTap(plat::Point{728, 380});
  plat::pumpPendingMessages();
  ASSERT_EQ(count(plat::kMsgVScroll), 1u);
  EXPECT_EQ(scrollCode(of(plat::kMsgVScroll)[0].wParam), SB_LINEDOWN);
}

TEST_F(ScrollBarTest, PageReadout) {
  struct Case {
    int32_t max;
    uint32_t page;
    int32_t pos;
    int32_t current, count;
  } cases[] = {{24, 10, 10, 2, 3}, {24, 10, 0, 1, 3}, {9, 10, 0, 1, 1}, {0, 0, 0, 0, 1}, {99, 5, 95, 20, 20}};
  // The cases fit current = pos / page + 1 and count = (max + 1) / page rounded up: max 24, page
  // 10, pos 10 gives 3 pages and page 2; max 99, page 5, pos 95 gives 20 and 20. A page of 0 gives
  // current 0 and count 1.
  for (const Case& c : cases) {
    const PageReadout r = PageScrollReadout(ScrollInfo{0, 0, c.max, c.page, c.pos});
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.count, c.count);
  }
}

TEST_F(ScrollBarTest, TrackClicksPageAndThumbDragsEndAtTheLastPage) {
  set(line, 0, 99, 10, 40);
  plat::pumpPendingMessages();
  ScrollBarView v = view(line);
  // Above and below the thumb: one page each way.
  plat::injectTap(plat::Point{728, v.thumb.top - 5});
  plat::injectTap(plat::Point{728, v.thumb.bottom + 5});
  plat::pumpPendingMessages();
  auto got = of(plat::kMsgVScroll);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(scrollCode(got[0].wParam), SB_PAGEUP);
  EXPECT_EQ(scrollCode(got[1].wParam), SB_PAGEDOWN);

  // Drag the thumb from the top far past the bottom: positions grow and end
  // at maximum + 1 - page, never above.
  set(line, 0, 99, 10, 0);
  plat::pumpPendingMessages();
  v = view(line);
  messages.clear();
  // Grabs the thumb at its vertical middle.
  const int32_t x = 728, y = (v.thumb.top + v.thumb.bottom) / 2;
  plat::injectMouseDown(plat::Point{x, y});
  // 40 moves of 12 pixels carry the pointer 480 pixels down, beyond the 400-pixel bar.
  for (int step = 1; step <= 40; ++step) plat::injectMouseMove(plat::Point{x, y + step * 12});
  plat::pumpPendingMessages();
  got = of(plat::kMsgVScroll);
  ASSERT_FALSE(got.empty());
  // -1 lets the first reported position, 0 or more, pass the ordering check.
  int32_t previous = -1;
  for (const auto& m : got) {
    EXPECT_EQ(scrollCode(m.wParam), SB_THUMBTRACK);
    EXPECT_GE(scrollPosition(m.wParam), previous);
    EXPECT_LE(scrollPosition(m.wParam), 90);
    previous = scrollPosition(m.wParam);
  }
  // The last drag message must land exactly on 90, the last page of 0..99 with page 10.
  EXPECT_EQ(previous, 90);
  v = view(line);
  EXPECT_EQ(v.thumb.bottom, v.track.bottom);
  EXPECT_FALSE(v.downEnabled);
  // Released near the thumb's top, away from where the drag ended.
  plat::injectMouseUp(plat::Point{x, v.thumb.top + 2});
  plat::pumpPendingMessages();
  // The bar gives up the pointer capture on release.
  EXPECT_EQ(plat::captureWindow(), plat::Window{});
  EXPECT_EQ(scrollPosition(of(plat::kMsgVScroll).back().wParam), 90);  // the release repeats it
}

TEST_F(ScrollBarTest, SmallPointerJitterIsIgnored) {
  set(line, 0, 999, 10, 0);
  plat::pumpPendingMessages();
  const ScrollBarView v = view(line);
  const int32_t x = 728, y = (v.thumb.top + v.thumb.bottom) / 2;
  plat::injectMouseDown(plat::Point{x, y});
  plat::injectMouseMove(plat::Point{x, y + 20});  // processed (or records the first point)
  plat::injectMouseMove(plat::Point{x, y + 40});
  plat::pumpPendingMessages();
  messages.clear();
  // Moves of at most 3 pixels from the last processed point must neither report nor move.
  const int32_t before = view(line).info.position;
  for (int d : {1, 2, 3, -3, 0}) plat::injectMouseMove(plat::Point{x, y + 40 + d});
  plat::pumpPendingMessages();
  EXPECT_EQ(count(plat::kMsgVScroll), 0u);
  EXPECT_EQ(view(line).info.position, before);
  plat::injectMouseMove(plat::Point{x, y + 44});  // four pixels: a real move
  plat::pumpPendingMessages();
  EXPECT_EQ(count(plat::kMsgVScroll), 1u);
  plat::injectMouseUp(plat::Point{x, y + 44});
  plat::pumpPendingMessages();
}

}  // namespace
}  // namespace tunora::controls
