// The lists' item model and the two list windows driven like their hosts
// drive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/list_core.h"
#include "controls/owner_list.h"
#include "host_fixture.h"

namespace tunora::controls {
namespace {

using testing::HostFixture;

// Checks the lists' item model on its own, then drives the owner list and the button list windows
// with the messages their hosts send. The windows are checked through what the host fixture
// records: painted rows, messages to the parent and scroll-bar updates. Model tests start from
// `filled`, which stores the value 1000 + i at index i so each item can be told apart by value.
// When an item is selected, `filled` sets the top row again afterwards because `select` may scroll
// the list away from the requested top.
ListCore filled(int32_t count, int32_t rows, int32_t top = 0, int32_t selected = -1) {
  ListCore c;
  c.setRows(rows);
  for (int32_t i = 0; i < count; ++i) c.insert(i, static_cast<uintptr_t>(1000 + i));
  c.setTop(top);
  if (selected >= 0) {
    c.select(selected);
    c.setTop(top);
  }
  return c;
}

// Owner lists count a leftover of at least half a row as one more row; button lists do not. For
// example, 330 / 60 is 5 rows with 30 left over, which gives 6 owner rows but 5 button rows.
// Button lists also add the gap to the row height (56 + 4 = 60, so 5 rows) and cap the result at
// the number of buttons (300 / 40 gives 7 or 8, capped to 5). With two columns the rows are
// doubled, and a row height of 0 yields 0 rows.
TEST(ListRows, FromTheHeights) {
  struct Case {
    int32_t height, rowHeight, gap, columns, buttons;
    int32_t owner, button;
  } cases[] = {
      {300, 56, 0, 0, 64, 5, 5},   // 20 left over: less than half a row
      {300, 50, 0, 0, 64, 6, 6},
      {330, 60, 0, 0, 64, 6, 5},   // 30 left over: half a row counts for the owner list
      {300, 56, 4, 0, 5, 5, 5},    // gaps eat the spare row
      {300, 40, 0, 0, 5, 8, 5},    // more rows than row buttons: clamped to the buttons
      {300, 56, 0, 2, 64, 5, 10},  // two columns
      {300, 0, 0, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    // The trace names each failing case by its height and row height.
    SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.rowHeight));
    EXPECT_EQ(OwnerListRows(c.height, c.rowHeight), c.owner);
    EXPECT_EQ(ButtonListRows(c.height, c.rowHeight, c.gap, c.columns, c.buttons), c.button);
  }
}

// Every case starts from 50 items, 5 rows, top 10 and selection 11, so rows 10..14 are on the
// page. An index below the page becomes the top row. An index two pages down becomes the last row,
// so 22 gives top 22 - 5 + 1 = 18. Page mode instead rounds the top down to a multiple of the row
// count (22 gives 20) and also marks the item pressed. Selecting -1 clears the selection without
// scrolling, and 50 is out of range, so nothing changes.
TEST(ListCoreModel, SelectAboveOnAndBelowThePage) {
  struct Case {
    const char* label;
    int32_t index;
    bool pageMode;
    bool valid, changed, scrolled;
    int32_t top, selected, pressed;
  } cases[] = {
      {"above the page", 3, false, true, true, true, 3, 3, -1},
      {"on the page", 12, false, true, true, false, 10, 12, -1},
      {"already current", 11, false, true, false, false, 10, 11, -1},
      {"two pages below: becomes the last row", 22, false, true, true, true, 18, 22, -1},
      {"page mode puts top on a page boundary", 22, true, true, true, true, 20, 22, 22},
      {"none", -1, false, true, true, false, 10, -1, -1},
      {"past the end", 50, false, false, false, false, 10, 11, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh list for each case keeps one case's selection and top from leaking into the next.
    ListCore l = filled(50, 5, 10, 11);
    const ListCore::Selection r = l.select(c.index, c.pageMode);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.scrolled, c.scrolled);
    EXPECT_EQ(l.top(), c.top);
    EXPECT_EQ(l.selected(), c.selected);
    EXPECT_EQ(l.pressed(), c.pressed);
  }
}

// Removing an item above the selection moves the selection's index down by one but keeps its value
// (8 becomes 7, still 1008). Removing an item above the top row lowers the top too (5 becomes 4).
// With 10 items and 5 rows, removing one leaves a last full page starting at 4, so a top of 5 is
// pulled back to 4.
TEST(ListCoreModel, DeletingKeepsTheSelectedItemAndTopInRange) {
  struct Case {
    const char* label;
    int32_t count, top, selected, remove;
    int32_t top2, selected2;
    bool selectionChanged;
    uintptr_t selectedValue;  // 0: none
  } cases[] = {
      {"before the selection, top > 0", 20, 5, 8, 2, 4, 7, true, 1008},
      {"the selection", 20, 5, 8, 8, 5, -1, true, 0},
      {"after the selection", 20, 5, 8, 12, 5, 8, false, 1008},
      {"at top", 20, 5, 8, 5, 5, 7, true, 1008},
      {"last page shrinks: top follows", 10, 5, 6, 9, 4, 6, false, 1006},
      {"the only item", 1, 0, 0, 0, 0, -1, true, 0},
      {"nothing selected", 10, 0, -1, 3, 0, -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListCore l = filled(c.count, 5, c.top, c.selected);
    // `filled` goes through `setTop`, so this confirms the case's starting top was actually
    // reached before removing.
    ASSERT_EQ(l.top(), c.top);
    const ListCore::Removal r = l.remove(c.remove);
    EXPECT_TRUE(r.removed);
    EXPECT_EQ(r.selectionChanged, c.selectionChanged);
    EXPECT_EQ(l.top(), c.top2);
    EXPECT_EQ(l.selected(), c.selected2);
    // With nothing selected the test expects `item(-1)` to give 0.
    EXPECT_EQ(l.item(l.selected()), c.selectedValue);
    EXPECT_EQ(l.count(), c.count - 1);
  }
  // An index equal to the count, or a negative one, is refused.
  ListCore l = filled(3, 5);
  EXPECT_FALSE(l.remove(3).removed);
  EXPECT_FALSE(l.remove(-1).removed);
}

// With 23 items and 5 rows the top can be at most 23 - 5 = 18. Paging down from 15 therefore stops
// at 18, not 20, and a thumb position of 40 is clamped to 18. `scroll` returns how far the top
// moved, for example 3 for 15 to 18. A list shorter than a page cannot scroll at all.
TEST(ListCoreModel, ScrollCodes) {
  struct Case {
    const char* label;
    int32_t count, top;
    uint16_t code;
    int32_t position;
    int32_t top2;
  } cases[] = {
      {"page down stops at the last full page", 23, 15, SB_PAGEDOWN, 0, 18},
      {"page down at the end", 23, 18, SB_PAGEDOWN, 0, 18},
      {"page down", 23, 0, SB_PAGEDOWN, 0, 5},
      {"page up", 23, 7, SB_PAGEUP, 0, 2},
      {"page up at the start", 23, 0, SB_PAGEUP, 0, 0},
      {"line down", 23, 17, SB_LINEDOWN, 0, 18},
      {"line down at the end", 23, 18, SB_LINEDOWN, 0, 18},
      {"line up", 23, 1, SB_LINEUP, 0, 0},
      {"thumb track", 23, 0, SB_THUMBTRACK, 9, 9},
      {"thumb track past the end", 23, 0, SB_THUMBTRACK, 40, 18},
      {"shorter than a page", 3, 0, SB_PAGEDOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListCore l = filled(c.count, 5, c.top);
    EXPECT_EQ(l.scroll(c.code, c.position), c.top2 - c.top);
    EXPECT_EQ(l.top(), c.top2);
  }
}

// Inserting before the selected item moves the selection from 3 to 4 so that it still holds 1003.
// An index above the count is refused, and an index equal to the count appends.
TEST(ListCoreModel, InsertsKeepTheSelectionOnItsItem) {
  ListCore l = filled(5, 5, 0, 3);
  EXPECT_EQ(l.insert(1, 77), 1);
  EXPECT_EQ(l.item(l.selected()), 1003u);
  EXPECT_EQ(l.insert(7, 1), -1);  // above count: refused, nothing written
  EXPECT_EQ(l.count(), 6);
  EXPECT_EQ(l.insert(6, 88), 6);  // at count: appended

  // The items are pointers to the strings in `names` and `a`, and `less` compares the text they
  // point to. Inserting "a" at 0 moves the selection on "d" from 1 to 2.
  const std::vector<std::u16string> names = {u"b", u"d", u"f"};
  ListCore sorted;
  auto less = [](uintptr_t a, uintptr_t b) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(a)) < reinterpret_cast<const char16_t*>(b);
  };
  for (const auto& n : names) sorted.insertSorted(reinterpret_cast<uintptr_t>(n.c_str()), less);
  sorted.select(1);  // "d"
  const std::u16string a = u"a";
  EXPECT_EQ(sorted.insertSorted(reinterpret_cast<uintptr_t>(a.c_str()), less), 0);
  EXPECT_EQ(sorted.selected(), 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(sorted.item(2))), u"d");
}

// The argument is the limit, and storage starts at 512 items. The 513th insert grows it to 1024
// with the earlier items kept. Once 1024 items are held, an insert returns -1 and leaves the
// contents as they were.
TEST(ListCoreModel, GrowsBy512AndRefusesWhenItCannotGrow) {
  ListCore l(1024);
  EXPECT_EQ(l.capacity(), 512);
  for (int i = 0; i < 513; ++i) ASSERT_EQ(l.insert(i, static_cast<uintptr_t>(i + 1)), i);
  EXPECT_EQ(l.capacity(), 1024);
  EXPECT_EQ(l.item(0), 1u);
  EXPECT_EQ(l.item(512), 513u);
  for (int i = 513; i < 1024; ++i) ASSERT_EQ(l.insert(i, 5), i);
  EXPECT_EQ(l.insert(0, 9), -1);  // full: the old items stay
  EXPECT_EQ(l.count(), 1024);
  EXPECT_EQ(l.item(0), 1u);
}

// ---- the windows ----

class OwnerListTest : public HostFixture {
 protected:
  // 300 / 56 is 5 rows with 20 left over, less than half a row, so the owner list shows 5 rows.
  // Setting the item height returns 0 on success.
  void SetUp() override {
    HostFixture::SetUp();
    list = CreateOwnerList(parent, 10, 10, 300, 300);
    ASSERT_TRUE(list);
    ASSERT_EQ(plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 56), 0);
  }
  // The data values start at 0x100000 so a filled row can never be mistaken for an empty row,
  // whose data is 0.
  void fill(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(plat::sendMessage(list, OL_INSERT, static_cast<plat::WParam>(i), 0x100000 + i), i);
  }
  plat::Window list;
};

// With 3 items in 5 rows, rows 3 and 4 paint empty with data 0. A row height of 0 is rejected with
// LB_ERR.
TEST_F(OwnerListTest, RowsDrawnWithTheirStates) {
  fill(3);
  plat::sendMessage(list, LB_SETCURSEL, 1, 1);
  plat::sendMessage(list, OL_SETPRESSED, 2);
  paintAll();
  ASSERT_EQ(rows.size(), 5u);  // 300 / 56: five rows
  EXPECT_EQ(rows[0].state, row_state::kNormal);
  EXPECT_EQ(rows[1].state, row_state::kCurrent);
  EXPECT_EQ(rows[2].state, row_state::kPressed);
  EXPECT_EQ(rows[3].state, row_state::kEmpty);
  EXPECT_EQ(rows[3].data, 0u);
  EXPECT_EQ(rows[1].data, 0x100001u);
  EXPECT_EQ(plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 0), LB_ERR);
}

// Item 2 is already on rows 0..4, so selecting it sends no OL_SELCHANGED. Item 12 scrolls the list
// so it becomes the last row: top 12 - 5 + 1 = 8. The notification carries the index, and the
// scroll bar is moved to 8.
TEST_F(OwnerListTest, SelectingNotifiesOnlyWhenItScrolls) {
  fill(50);
  messages.clear();
  plat::sendMessage(list, LB_SETCURSEL, 2, 1);
  EXPECT_EQ(count(OL_SELCHANGED), 0u);
  plat::sendMessage(list, LB_SETCURSEL, 12, 1);
  ASSERT_EQ(count(OL_SELCHANGED), 1u);
  EXPECT_EQ(of(OL_SELCHANGED)[0].wParam, 12u);
  EXPECT_EQ(plat::sendMessage(list, LB_GETTOPINDEX), 8);  // the item is the last row
  ASSERT_FALSE(scrollInfos.empty());
  EXPECT_EQ(scrollInfos.back().position, 8);
  EXPECT_EQ(plat::sendMessage(list, LB_SETCURSEL, 50, 1), LB_ERR);
}

// The one OL_SELCHANGED carries -1 packed in wParam, so it is cast back to a signed result before
// comparing.
TEST_F(OwnerListTest, DeletingTheOnlyItemClearsTheSelectionOnce) {
  fill(1);
  plat::sendMessage(list, LB_SETCURSEL, 0, 1);
  messages.clear();
  EXPECT_EQ(plat::sendMessage(list, OL_DELETE, 0), 0);
  EXPECT_EQ(plat::sendMessage(list, LB_GETCOUNT), 0);
  EXPECT_EQ(plat::sendMessage(list, LB_GETCURSEL), -1);
  ASSERT_EQ(count(OL_SELCHANGED), 1u);
  EXPECT_EQ(static_cast<plat::LResult>(of(OL_SELCHANGED)[0].wParam), -1);
  EXPECT_EQ(plat::sendMessage(list, OL_DELETE, 0), LB_ERR);
  // With the count at 0, index 3 is past it.
  EXPECT_EQ(plat::sendMessage(list, OL_INSERT, 3, 1), LB_ERR);  // past the count
}

// The last scroll-bar update sets range, page and position together, with a maximum and page of 0.
// It asks for the bar to be disabled rather than hidden.
TEST_F(OwnerListTest, ResetEmptiesTheScrollBarToo) {
  fill(20);
  plat::sendMessage(list, LB_SETCURSEL, 15, 1);
  plat::sendMessage(list, LB_RESETCONTENT);
  ASSERT_FALSE(scrollInfos.empty());
  const ScrollInfo& last = scrollInfos.back();
  EXPECT_EQ(last.mask, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL);
  EXPECT_EQ(last.maximum, 0);
  EXPECT_EQ(last.page, 0u);
  EXPECT_EQ(plat::sendMessage(list, LB_GETCURSEL), -1);
  EXPECT_EQ(plat::sendMessage(list, LB_GETTOPINDEX), 0);
  paintAll();
  for (const auto& r : rows) EXPECT_EQ(r.state, row_state::kEmpty);
}

// Line down moves the top to 1 and the thumb moves it to 20, each sending an OL_SCROLLED. The tap
// lands 122 pixels down, in row 2, so it reports item 20 + 2 = 22.
TEST_F(OwnerListTest, ClicksReportTheItemUnderTheFingerAfterScrolling) {
  fill(50);
  plat::sendMessage(list, plat::kMsgVScroll, packScroll(SB_LINEDOWN, 0));
  plat::sendMessage(list, plat::kMsgVScroll, packScroll(SB_THUMBTRACK, 20));
  EXPECT_EQ(count(OL_SCROLLED), 2u);
  messages.clear();
  const plat::Rect r = plat::windowRect(list);
  // The tap is queued, so the pump is what delivers it to the window.
  plat::injectTap(plat::Point{r.left + 20, r.top + 2 * 56 + 10});
  plat::pumpPendingMessages();
  ASSERT_EQ(count(OL_SELCHANGED), 1u);
  EXPECT_EQ(of(OL_SELCHANGED)[0].wParam, 22u);
  EXPECT_EQ(count(plat::kMsgMouseDown), 1u);  // passed on to the parent
  // A click below the last item reports nothing.
  plat::sendMessage(list, LB_RESETCONTENT);
  fill(2);
  messages.clear();
  // Row 4 is empty with only 2 items, so the tap selects nothing.
  plat::injectTap(plat::Point{r.left + 20, r.top + 4 * 56 + 10});
  plat::pumpPendingMessages();
  EXPECT_EQ(count(OL_SELCHANGED), 0u);
}

// With 8 items and 5 rows, selecting 4 leaves it as the last row at top 0, so moving down to 5
// scrolls the top to 1. The moves to 5, 6 and 7 each notify once; the fourth move is at the last
// item and sends nothing.
TEST_F(OwnerListTest, MovingTheSelectionScrollsAtTheEdges) {
  fill(8);
  plat::sendMessage(list, LB_SETCURSEL, 4, 1);
  messages.clear();
  plat::sendMessage(list, OL_MOVEDOWN);
  EXPECT_EQ(plat::sendMessage(list, LB_GETTOPINDEX), 1);
  EXPECT_EQ(of(OL_SELCHANGED).back().wParam, 5u);
  plat::sendMessage(list, OL_MOVEDOWN);
  plat::sendMessage(list, OL_MOVEDOWN);
  plat::sendMessage(list, OL_MOVEDOWN);  // at the last item: nothing
  EXPECT_EQ(plat::sendMessage(list, LB_GETCURSEL), 7);
  EXPECT_EQ(count(OL_SELCHANGED), 3u);
}

class ButtonListTest : public HostFixture {
 protected:
  // The skin gives the list window 5 row buttons, placed 60 pixels apart and 56 high, each with
  // its own image. The 50 names cycle "Item A" to "Item Z". Each insert passes a pointer to a
  // name's text, and `names` stays alive for the whole test.
  void SetUp() override {
    HostFixture::SetUp();
    png("row0.png", 40, 60, 90);
    png("row1.png", 90, 160, 220);
    png("row2.png", 200, 200, 60);
    png("row3.png", 30, 30, 30);
    std::string rects;
    for (int i = 0; i < 5; ++i)
      rects += "<Item name=\"ListBtRect" + std::to_string(i) + "\" value=\"0," + std::to_string(i * 60) + ",200,56\"/>";
    ASSERT_TRUE(openSkin(picture(1, "row0.png") + picture(2, "row1.png") + picture(3, "row2.png") + picture(4, "row3.png"),
                         "<Window name=\"BtnOwnList210\"><Item name=\"ListBtNum\" value=\"5\"/>" + rects +
                             "<Item name=\"ListBtImg0\" value=\"1\"/><Item name=\"ListBtImg1\" value=\"2\"/>"
                             "<Item name=\"ListBtImg2\" value=\"3\"/><Item name=\"ListBtImg3\" value=\"4\"/>"
                             "<Item name=\"ListBtnTextColor\" value=\"255,255,255\"/></Window>"));
    list = CreateButtonList(parent, 100, 20, 200, 360, 210, &doc);
    ASSERT_TRUE(list);
    names.reserve(50);
    for (int i = 0; i < 50; ++i) names.push_back(u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(plat::sendMessage(list, BL_INSERT, static_cast<plat::WParam>(i),
                                  reinterpret_cast<plat::LParam>(names[static_cast<size_t>(i)].c_str())), i);
  }
  plat::Window list;
  std::vector<std::u16string> names;
};

// After a page down, the top is 5 and the painted rows show items 5..9, all below 10.
TEST_F(ButtonListTest, RowsNeverOutnumberTheButtons) {
  // 360 / 56 gives 6 rows (and a seventh by the remainder); the skin has 5 buttons.
  plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 56);
  EXPECT_EQ(ListModel(list)->rows(), 5);
  plat::sendMessage(list, plat::kMsgVScroll, packScroll(SB_PAGEDOWN, 0));
  EXPECT_EQ(plat::sendMessage(list, LB_GETTOPINDEX), 5);
  paintAll();
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) EXPECT_LT(r.itemId, 10);
}

// For each way of scrolling, a tap on the centre of row button 1 should report the current top
// plus 1. The pump after each step delivers anything the step posted. The messages are then
// cleared so the counts see only the tap's notification. The page-mode select of 33 puts the top
// at 30.
TEST_F(ButtonListTest, ARowClickReportsTopPlusRowWhateverScrolledTheList) {
  plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 56);
  struct Step {
    const char* label;
    uint32_t message;
    plat::WParam wParam;
    plat::LParam lParam;
  } steps[] = {
      {"line down", plat::kMsgVScroll, packScroll(SB_LINEDOWN, 0), 0},
      {"thumb track", plat::kMsgVScroll, packScroll(SB_THUMBTRACK, 17), 0},
      {"page-mode select", BL_SELECT, 33, kSelectPageMode},
      {"page down", plat::kMsgVScroll, packScroll(SB_PAGEDOWN, 0), 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    plat::sendMessage(list, s.message, s.wParam, s.lParam);
    plat::pumpPendingMessages();
    messages.clear();
    const int32_t top = static_cast<int32_t>(plat::sendMessage(list, LB_GETTOPINDEX));
    const plat::Rect b = plat::windowRect(ButtonListRow(list, 1));
    plat::injectTap(plat::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    plat::pumpPendingMessages();
    ASSERT_EQ(count(BL_ROWCLICKED), 1u);
    EXPECT_EQ(of(BL_ROWCLICKED)[0].wParam, 211u);
    EXPECT_EQ(of(BL_ROWCLICKED)[0].lParam, top + 1);
  }
}

// In page mode, 12 is rounded down to a top of 10 and the item is both selected and pressed. The
// parent is told once with index 12. Row states are bit flags, so the current state is tested with
// a mask.
TEST_F(ButtonListTest, PageModeSelectsAndPressesTheItem) {
  plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 56);
  messages.clear();
  plat::sendMessage(list, BL_SELECT, 12, kSelectPageMode);
  EXPECT_EQ(plat::sendMessage(list, LB_GETTOPINDEX), 10);
  EXPECT_EQ(plat::sendMessage(list, LB_GETCURSEL), 12);
  EXPECT_EQ(ListModel(list)->pressed(), 12);
  ASSERT_EQ(count(BL_SELECT), 1u);
  EXPECT_EQ(of(BL_SELECT)[0].wParam, 12u);
  paintAll();
  bool sawCurrent = false;
  for (const auto& r : rows) sawCurrent |= (r.itemId == 12 && (r.state & row_state::kCurrent));
  EXPECT_TRUE(sawCurrent);
}

}  // namespace
}  // namespace tunora::controls
