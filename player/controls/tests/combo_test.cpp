// The skinned combo box and its drop-down: items, paging rows, placement,
// the reopen guard, resets and the marquee.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/combo_box.h"
#include "controls/kit.h"
#include "host_fixture.h"

namespace tunora::controls {
namespace {

using testing::HostFixture;

// The skin section is named ComboBox7, matching the id 7 passed at creation; it gives a 48-pixel
// button with four state files, up and down arrow images, a row background, a face, and pages of
// five rows 40 pixels high and 248 wide.
class ComboTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The button picture is named btn_%s.png, so a file is written for each of the four state
    // names the %s may be replaced by.
    for (const char* s : {"Normal", "Highlight", "Press", "Disable"})
      png(std::string("btn_") + s + ".png", 0, 120, 200);
    png("up_Normal.png", 0, 200, 0);
    png("dn_Normal.png", 200, 0, 0);
    png("row.png", 20, 20, 40);
    png("face.png", 60, 60, 90);
    ASSERT_TRUE(openSkin(picture(1, "btn_%s.png") + picture(2, "up_%s.png") + picture(3, "dn_%s.png") +
                             picture(4, "row.png") + picture(5, "face.png"),
                         "<Window name=\"ComboBox7\"><Item name=\"Color\" value=\"255,255,255\"/>"
                         "<Item name=\"Background\" value=\"5\"/><Item name=\"ListItemBackground\" value=\"4\"/>"
                         "<Item name=\"BtnRect\" value=\"200,0,48,48\"/><Item name=\"BtnImage\" value=\"1\"/>"
                         "<Item name=\"ListPageCount\" value=\"5\"/><Item name=\"ListItemHeight\" value=\"40\"/>"
                         "<Item name=\"ListItemWidth\" value=\"248\"/>"
                         "<Item name=\"ListArrowBtnRect\" value=\"100,0,48,40\"/>"
                         "<Item name=\"ListUpBtnImage\" value=\"2\"/><Item name=\"ListDnBtnImage\" value=\"3\"/>"
                         "</Window>"));
    // The combo is 248 wide, as wide as its rows. Its bottom edge at y 98 is where a drop-down
    // that opens below starts.
    combo = CreateSkinCombo(parent, plat::Rect{100, 50, 348, 98}, 7, &doc);
    ASSERT_TRUE(combo);
  }
  // Each added string must come back with the next free index, first + i, so calling add after
  // other items still checks appends. On an empty combo, add(3) puts "Item 0" to "Item 2" at
  // indexes 0 to 2.
  void add(int n) {
    const auto first = static_cast<int>(plat::sendMessage(combo, CB_GETCOUNT));
    for (int i = 0; i < n; ++i) {
      const std::u16string text = u"Item " + plat::utf8ToUtf16(std::to_string(i));
      ASSERT_EQ(plat::sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(text.c_str())), first + i);
    }
  }
  ComboView view() {
    ComboView v;
    // EXPECT is used here rather than ASSERT because gtest's ASSERT macros need a void function;
    // on failure the default ComboView is returned.
    EXPECT_TRUE(GetComboView(combo, &v));
    return v;
  }
  void tapButton() {
    const plat::Rect b = plat::windowRect(view().button);
    plat::injectTap(plat::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    // Pumping lets the open or close that the tap causes finish before the caller reads the view.
    plat::pumpPendingMessages();
  }
  void tapDropDownRow(int row) {
    const plat::Rect d = plat::windowRect(view().dropDown);
    // Rows are 40 pixels high, so row r is hit at its middle, 20 + 40 r below the drop-down's top;
    // row 4 is hit 180 pixels down.
    plat::injectTap(plat::Point{d.left + 20, d.top + row * 40 + 20});
    plat::pumpPendingMessages();
  }
  plat::Window combo;
};

TEST_F(ComboTest, ItemsAndSelection) {
  EXPECT_FALSE(plat::isWindowEnabled(view().button));  // nothing to choose yet
  add(3);
  EXPECT_TRUE(plat::isWindowEnabled(view().button));
  EXPECT_EQ(plat::sendMessage(combo, CB_GETCURSEL), 0);  // the first item becomes current
  EXPECT_EQ(plat::sendMessage(combo, CB_SETCURSEL, 2), 2);
  // An index of -5 is out of range: the call answers -1 and, as the next line checks, leaves no
  // current item.
  EXPECT_EQ(plat::sendMessage(combo, CB_SETCURSEL, static_cast<plat::WParam>(-5)), -1);
  EXPECT_EQ(plat::sendMessage(combo, CB_GETCURSEL), -1);
  // CB_SETITEMDATA answers with the data it replaces: 0 on the first set and 0x1234 on the second.
  EXPECT_EQ(plat::sendMessage(combo, CB_SETITEMDATA, 1, 0x1234), 0);
  EXPECT_EQ(plat::sendMessage(combo, CB_SETITEMDATA, 1, 0x5678), 0x1234);
  EXPECT_EQ(plat::sendMessage(combo, CB_GETITEMDATA, 1), 0x5678);
  // Index 3 is past the three items and -1 names no item, so both give CB_ERR.
  EXPECT_EQ(plat::sendMessage(combo, CB_GETITEMDATA, 3), CB_ERR);
  EXPECT_EQ(plat::sendMessage(combo, CB_SETITEMDATA, static_cast<plat::WParam>(-1), 1), CB_ERR);
  std::u16string text;
  // The text comes back into a u16string, and the result is its length: six for "Item 2".
  EXPECT_EQ(plat::sendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<plat::LParam>(&text)), 6);
  EXPECT_EQ(text, u"Item 2");
}

TEST_F(ComboTest, TwelveItemsPageThroughFiveRows) {
  add(12);
  tapButton();
  ASSERT_TRUE(view().open);
  const plat::Rect d = plat::windowRect(view().dropDown);
  // The height is five rows of 40 pixels, ListPageCount times ListItemHeight, although twelve
  // items exist.
  EXPECT_EQ(d.height(), 5 * 40);
  EXPECT_EQ(d.top, 98);  // below the combo
  struct Step {
    int row;
    int32_t top;
  } steps[] = {{4, 3}, {4, 6}, {4, 7}, {0, 4}, {0, 1}, {0, 0}};
  for (const Step& s : steps) {
    tapDropDownRow(s.row);
    EXPECT_EQ(view().top, s.top);
    EXPECT_TRUE(view().open);
  }
  // Row 2 at top 0 is item 2: chosen, closed, the parent told.
  messages.clear();
  tapDropDownRow(2);
  EXPECT_FALSE(view().open);
  EXPECT_EQ(plat::sendMessage(combo, CB_GETCURSEL), 2);
  // Exactly one command reaches the parent: its wParam packs id 7 with CBN_SELCHANGE, and its
  // lParam carries the combo's id.
  ASSERT_EQ(count(plat::kMsgCommand), 1u);
  EXPECT_EQ(of(plat::kMsgCommand)[0].wParam, plat::packCommand(7, CBN_SELCHANGE));
  EXPECT_EQ(of(plat::kMsgCommand)[0].lParam, static_cast<plat::LParam>(combo.id));
}

TEST_F(ComboTest, TheLastPageShowsItsLastItemAsARow) {
  add(12);
  tapButton();
  for (int i = 0; i < 3; ++i) tapDropDownRow(4);
  // At top 7 the five rows show items 7 to 11, so nothing lies below the last row.
  ASSERT_EQ(view().top, 7);
  tapDropDownRow(4);  // no more arrow: the row shows item 11
  EXPECT_EQ(plat::sendMessage(combo, CB_GETCURSEL), 11);
}

TEST_F(ComboTest, ReopeningRightAfterAFocusLossIsIgnored) {
  add(4);
  tapButton();
  ASSERT_TRUE(view().open);
  plat::setFocus(parent);  // the drop-down loses the focus: closes
  plat::pumpPendingMessages();
  ASSERT_FALSE(view().open);
  // At 150 ms after the focus loss, a tap on the button still falls inside the guard. At 400 ms in
  // all, the next tap opens the list again.
  advance(150);
  tapButton();
  EXPECT_FALSE(view().open);
  advance(250);
  tapButton();
  EXPECT_TRUE(view().open);
  // A tap outside closes it.
  plat::injectTap(plat::Point{700, 400});
  plat::pumpPendingMessages();
  EXPECT_FALSE(view().open);
}

TEST_F(ComboTest, NearTheBottomTheDropDownOpensAbove) {
  // Five 40-pixel rows below y 448 would end at 648, past the 480-pixel-high host, so the
  // drop-down goes above, with its bottom on the combo's top edge. The combo is moved after
  // creation, so placement uses the position at the time it opens.
  plat::moveWindow(combo, plat::Rect{100, 400, 348, 448});  // moved after creation
  add(8);
  tapButton();
  ASSERT_TRUE(view().open);
  const plat::Rect d = plat::windowRect(view().dropDown);
  EXPECT_EQ(d.bottom, 400);
  EXPECT_EQ(d.left, 100);
}

TEST_F(ComboTest, ResetClearsSelectionMarqueeAndDropDown) {
  const std::u16string longText(120, u'W');
  // The 120 wide characters are added before the three short items, so item 0 becomes current and
  // is wider than the face, which starts the marquee.
  plat::sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(longText.c_str()));
  add(3);
  ASSERT_TRUE(view().marquee);  // the first item is too wide for the face
  for (int i = 0; i < 3; ++i) advance(kMarqueeIntervalMs);
  // Each marquee interval moves the text by kMarqueeStep, so three ticks give three steps.
  EXPECT_EQ(view().marqueeOffset, 3 * kMarqueeStep);
  tapButton();
  ASSERT_TRUE(view().open);
  // A reset while the drop-down is open must also close it, stop the marquee and disable the
  // button, leaving the combo as if it never had items.
  plat::sendMessage(combo, CB_RESETCONTENT);
  const ComboView v = view();
  EXPECT_EQ(v.count, 0);
  EXPECT_EQ(v.current, -1);
  EXPECT_EQ(v.top, 0);
  EXPECT_FALSE(v.open);
  EXPECT_FALSE(v.marquee);
  EXPECT_FALSE(plat::isWindowEnabled(v.button));
  // A forced repaint and two seconds of ticks then run over the emptied combo.
  plat::invalidate(combo);
  advance(2000);  // paints and timer ticks read nothing freed
  EXPECT_EQ(plat::sendMessage(combo, CB_GETCURSEL), -1);
}

TEST(PercentS, ReplacedLiterally) {
  EXPECT_EQ(ReplacePercentS(u"img\\btn_%s.png", u"Press"), u"img\\btn_Press.png");
  // Only %s is replaced; %d, %n and a lone % stay as written. The next case shows that every %s is
  // replaced, not just the first.
  EXPECT_EQ(ReplacePercentS(u"%d_%s_%n%", u"A"), u"%d_A_%n%");
  EXPECT_EQ(ReplacePercentS(u"%s%s", u"x"), u"xx");
}

}  // namespace
}  // namespace tunora::controls
