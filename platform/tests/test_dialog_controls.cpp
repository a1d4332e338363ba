// The standard controls on the headless back end, driven by injected taps,
// drags and keys, checked by their state, their notifications and pixels.
#include "dialog_test_util.h"

namespace {

using namespace dtest;

// This is the resource text for dialog 20. The tests address its controls by these ids: for
// example, up-down 11 drives number edit 10 through buddy=10, and trackbar 14 is the vertical one.
constexpr std::string_view kControls = R"(
dialog 20 0 0 780 420 "Controls" popup
  edit     1   10  10 200 44 tabstop
  edit     2  220  10 200 44 password tabstop
  edit     3  430  10 200 44 password tabstop
  edit     4   10  60 200 44 "fixed" readonly tabstop
  edit     5  220  60 200 44 number tabstop
  edit     6  430  60 200 44 limit=4 tabstop
  combo    7   10 110 300 48 tabstop
  listview 8   10 170 400 240 tabstop
  trackbar 9  420 110 350 48 tabstop
  edit     10 420 170 200 44 number tabstop
  updown   11 630 170  60 44 buddy=10
  tab      12 420 230 350 130 tabstop
  progress 13 420 370 350 30
  trackbar 14 700 170  70 60 vertical
end
)";

// One record per notification the dialog procedure receives. value and data are only filled for
// scroll messages, list-view 8 and up-down 11.
struct Heard {
  uint32_t message;
  int32_t id;
  uint32_t code;
  int32_t value;  // position, item or selection
  uintptr_t data;
};

class Controls : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    tmpl = fromText(kControls, 20);
    DialogParams p;
    p.dialog = &tmpl;
    // The procedure returns true for the messages it records and false for everything else.
    p.proc = [this](Window, uint32_t m, WParam wp, LParam lp) -> bool {
      switch (m) {
        case kMsgCommand:
          heard.push_back({m, commandId(wp), commandCode(wp), 0, 0});
          return true;
        case kMsgHScroll:
        case kMsgVScroll:
          // Scroll messages carry the control's window in lParam, so the id comes from controlId.
          // The code and position come from wParam.
          heard.push_back({m, controlId(Window{static_cast<uint32_t>(lp)}), scrollCode(wp), scrollPosition(wp), 0});
          return true;
        case kMsgNotify: {
          const auto* h = reinterpret_cast<const NotifyHeader*>(lp);
          Heard e{m, h->id, h->code, 0, 0};
          // List-view notifications add the item and its data, which the delete test uses to see
          // every row freed. Up-down notifications add the step delta.
          if (h->id == 8) {
            const auto* n = reinterpret_cast<const listview::NotifyListView*>(lp);
            e.value = n->item;
            e.data = n->data;
          } else if (h->id == 11) {
            e.value = reinterpret_cast<const updown::NotifyUpDown*>(lp)->delta;
          }
          heard.push_back(e);
          // The answer to kSelChanging: non-zero keeps the current tab.
          if (h->id == 12 && h->code == tab::kSelChanging) setDialogResult(dlg, vetoTab ? 1 : 0);
          return true;
        }
        default:
          return false;
      }
    };
    dlg = createDialog(p);
    ASSERT_TRUE(dlg);
    pumpPendingMessages();
    // Notifications sent while the dialog was created are pumped and then dropped, so each test
    // sees only its own.
    heard.clear();
  }
  Window item(int32_t id) { return dialogItem(dlg, id); }
  void type(std::u16string_view text) {
    // A lower-case letter is sent as the upper-case key code together with its own character: 'a'
    // (97) goes as key 65 with character 'a'. Every other character is used for both.
    for (char16_t c : text) injectKey(c >= u'a' && c <= u'z' ? c - 32 : c, c);
    pumpPendingMessages();
  }
  std::vector<Heard> heardFrom(int32_t id) {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.id == id) out.push_back(h);
    return out;
  }
  // The pixels of a control's client area, for comparing two controls.
  std::vector<uint32_t> pixelsOf(Window w) {
    pumpPendingMessages();
    const Surface& frame = screen.compose();
    const Rect r = windowRect(w);
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(frame.pixel(x, y) & 0xFFFFFF);
    return out;
  }

  DialogTemplate tmpl;
  Window dlg;
  std::vector<Heard> heard;
  bool vetoTab = false;
};

TEST_F(Controls, EditsTypeMaskRefuseAndLimit) {
  struct Case {
    int32_t id;
    std::u16string_view typed;
    std::u16string_view text;
  };
  const Case cases[] = {
      {1, u"abc", u"abc"},
      {4, u"xyz", u"fixed"},                        // read-only refuses typing
      {5, u"12a3", u"123"},                         // number refuses letters
      {6, u"abcdef", u"abcd"},                      // limit 4
  };
  for (const Case& c : cases) {
    setFocus(item(c.id));
    type(c.typed);
    EXPECT_EQ(windowText(item(c.id)), c.text) << c.id;
  }
  // Backspace and the caret.
  setFocus(item(1));
  // After "abc" the caret is at the end. Left moves it before c, and Back deletes b, which leaves
  // "ac".
  injectKey(kKeyLeft);
  injectKey(kKeyBack);
  pumpPendingMessages();
  EXPECT_EQ(windowText(item(1)), u"ac");
}

TEST_F(Controls, NumberEditTakesTenDigitsAndSaturates) {
  setFocus(item(5));
  // Eleven nines are typed and the number edit keeps ten. 9999999999 is above 4294967295, so
  // itemNumber saturates at that value and still reports ok. An empty field reads as 0, also with
  // ok.
  type(u"99999999999");
  EXPECT_EQ(windowText(item(5)), u"9999999999");
  bool ok = false;
  EXPECT_EQ(itemNumber(dlg, 5, &ok), 4294967295u);
  EXPECT_TRUE(ok);
  setItemText(dlg, 5, u"");
  EXPECT_EQ(itemNumber(dlg, 5, &ok), 0u);
  EXPECT_TRUE(ok);
}

TEST_F(Controls, PasswordShowsTheSameMaskForAnyText) {
  setItemText(dlg, 2, u"abc");
  setItemText(dlg, 3, u"xyz");
  EXPECT_EQ(windowText(item(2)), u"abc");  // the text itself is kept
  EXPECT_EQ(pixelsOf(item(2)), pixelsOf(item(3)));
  setItemText(dlg, 3, u"xy");
  // Equal-length texts give identical pixels while a shorter one differs, so the mask depends only
  // on the length.
  EXPECT_NE(pixelsOf(item(2)), pixelsOf(item(3)));
}

TEST_F(Controls, EditTellsItsParentWhenTheFocusLeaves) {
  setFocus(item(1));
  type(u"a");
  setFocus(item(6));
  pumpPendingMessages();
  const auto h = heardFrom(1);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].code, kEditChanged);
  EXPECT_EQ(h[1].code, kEditKillFocus);
}

TEST_F(Controls, ComboUserChoiceNotifiesProgrammaticDoesNot) {
  const Window c = item(7);
  for (int i = 0; i < 5; ++i) combo::addItem(c, utf8ToUtf16("item " + std::to_string(i)), 100 + i);
  EXPECT_TRUE(combo::select(c, 1));
  // A programmatic select sends nothing. Only the tap and choice below must produce
  // kComboSelChange.
  EXPECT_TRUE(heardFrom(7).empty());
  injectTap(centre(c));
  pumpPendingMessages();
  ASSERT_TRUE(combo::isDroppedDown(c));
  // Rows of 44 pixels below the field; the list centres the selection, so
  // tap the row showing item 3.
  const Rect field = windowRect(c);
  // Rows start one pixel below the field, so row k is centred at bottom + 1 + 44k + 22. The item
  // data 103 (100 + 3) confirms that item 3 was chosen.
  injectTap({field.left + 40, field.bottom + 1 + 3 * 44 + 22});
  pumpPendingMessages();
  EXPECT_FALSE(combo::isDroppedDown(c));
  EXPECT_EQ(combo::selection(c), 3);
  EXPECT_EQ(combo::itemData(c, 3), 103u);
  const auto h = heardFrom(7);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().code, kComboSelChange);
  EXPECT_EQ(combo::findData(c, 104), 4);
  combo::reset(c);
  EXPECT_EQ(combo::selection(c), combo::kNone);
  EXPECT_EQ(combo::count(c), 0);
}

TEST_F(Controls, ComboTapOutsideClosesWithoutAChoice) {
  const Window c = item(7);
  combo::addItem(c, u"a", 1);
  combo::addItem(c, u"b", 2);
  combo::select(c, 0);
  injectTap(centre(c));
  pumpPendingMessages();
  ASSERT_TRUE(combo::isDroppedDown(c));
  // A point near the screen's bottom-right corner, away from the field and its open list.
  injectTap({790, 470});
  pumpPendingMessages();
  EXPECT_FALSE(combo::isDroppedDown(c));
  EXPECT_EQ(combo::selection(c), 0);
  for (const Heard& h : heardFrom(7)) EXPECT_NE(h.code, kComboSelChange);
}

TEST_F(Controls, ListViewThousandRowsKeysAndDeleteAllFreesData) {
  const Window l = item(8);
  listview::insertColumn(l, 0, u"No.", 60);
  listview::insertColumn(l, 1, u"Program", 200);
  for (int i = 0; i < 1000; ++i) {
    const int32_t row = listview::insertItem(l, i, utf8ToUtf16(std::to_string(i + 1)), 5000 + i);
    listview::setItemText(l, row, 1, u"番組");
  }
  EXPECT_EQ(listview::count(l), 1000);
  EXPECT_EQ(listview::itemText(l, 999, 0), u"1000");
  EXPECT_EQ(listview::itemData(l, 999), 5999u);
  listview::select(l, 998);
  setFocus(l);
  // The first Down moves from 998 to 999, and the second stays put. A top index above 990 shows
  // the list scrolled to keep the last row visible.
  injectKey(kKeyDown);
  injectKey(kKeyDown);  // already at the end
  pumpPendingMessages();
  EXPECT_EQ(listview::selection(l), 999);
  EXPECT_GT(listview::topIndex(l), 990);
  heard.clear();
  listview::deleteAll(l);
  std::set<uintptr_t> freed;
  // deleteAll sends one kDeleteItem per row with that row's data. A thousand distinct values
  // starting at 5000 show that every row was reported.
  for (const Heard& h : heardFrom(8))
    if (h.code == listview::kDeleteItem) freed.insert(h.data);
  EXPECT_EQ(freed.size(), 1000u);
  EXPECT_EQ(*freed.begin(), 5000u);
  EXPECT_EQ(listview::count(l), 0);
  EXPECT_EQ(listview::selection(l), listview::kNone);
}

TEST_F(Controls, ListViewTapSelectsDoubleTapNotifies) {
  const Window l = item(8);
  listview::insertColumn(l, 0, u"Name", 300);
  for (int i = 0; i < 3; ++i) listview::insertItem(l, i, u"row", 70 + i);
  const Rect r = windowRect(l);
  // This is the centre area of the third row: header, two full rows, then 10 pixels in.
  const Point row2{r.left + 50, r.top + listview::kHeaderHeight + 2 * listview::kRowHeight + 10};
  injectTap(row2);
  pumpPendingMessages();
  EXPECT_EQ(listview::selection(l), 2);
  injectTap(row2);  // within the double-tap time on the virtual clock
  pumpPendingMessages();
  const auto h = heardFrom(8);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].code, listview::kItemChanged);
  EXPECT_EQ(h[1].code, listview::kDoubleTap);
  EXPECT_EQ(h[1].value, 2);
  EXPECT_EQ(h[1].data, 72u);
}

TEST_F(Controls, TrackBarNegativeRangeDragNotifies) {
  const Window t = item(9);
  trackbar::setRange(t, -12, 12);
  // 99 is outside the range -12..12, so the position clamps to 12.
  trackbar::setPosition(t, 99);
  EXPECT_EQ(trackbar::position(t), 12);
  const Rect r = windowRect(t);
  const int cy = (r.top + r.bottom) / 2;
  // The drag goes from the left end to the right end in 6 moves. It should report kThumbTrack
  // starting at the minimum, then kThumbPosition, then kEndTrack at the maximum.
  injectDrag({r.left + 2, cy}, {r.right - 2, cy}, 6);
  pumpPendingMessages();
  const auto h = heardFrom(9);
  ASSERT_GE(h.size(), 4u);
  EXPECT_EQ(h.front().message, kMsgHScroll);
  EXPECT_EQ(h.front().code, trackbar::kThumbTrack);
  EXPECT_EQ(h.front().value, -12);
  EXPECT_EQ(h[h.size() - 2].code, trackbar::kThumbPosition);
  EXPECT_EQ(h.back().code, trackbar::kEndTrack);
  EXPECT_EQ(h.back().value, 12);
  EXPECT_EQ(trackbar::position(t), 12);
  // The vertical bar has its maximum at the top and speaks kMsgVScroll.
  const Window v = item(14);
  trackbar::setRange(v, 0, 10);
  const Rect vr = windowRect(v);
  // A tap two pixels below the vertical bar's top lands at its maximum, 10.
  injectTap({(vr.left + vr.right) / 2, vr.top + 2});
  pumpPendingMessages();
  EXPECT_EQ(trackbar::position(v), 10);
  EXPECT_EQ(heardFrom(14).back().message, kMsgVScroll);
}

TEST_F(Controls, UpDownStepsTheBuddyClampsTypedValuesAndObeysRefusal) {
  const Window u = item(11);
  updown::setRange(u, 1, 1200);
  updown::setPosition(u, 1199);
  EXPECT_EQ(windowText(item(10)), u"1199");
  const Rect r = windowRect(u);
  const Point upper{(r.left + r.right) / 2, r.top + 5};
  // The first tap on the upper half reaches 1200. The second is clamped, so the position stays at
  // 1200.
  injectTap(upper);
  injectTap(upper);
  pumpPendingMessages();
  EXPECT_EQ(windowText(item(10)), u"1200");
  EXPECT_EQ(updown::position(u), 1200);
  struct Typed {
    std::u16string_view text;
    int32_t position;
    std::u16string_view shown;
  };
  // Text typed into the buddy is clamped into 1..1200 and written back: 5000 becomes 1200 and 0
  // becomes 1, while 450 is kept.
  for (const Typed& t : {Typed{u"5000", 1200, u"1200"}, Typed{u"0", 1, u"1"}, Typed{u"450", 450, u"450"}}) {
    setItemText(dlg, 10, t.text);
    EXPECT_EQ(updown::position(u), t.position) << utf16ToUtf8(t.text);
    EXPECT_EQ(windowText(item(10)), t.shown);
  }
}

TEST_F(Controls, TabVetoKeepsTheTabAndDisplayAreaIsBelowTheStrip) {
  const Window t = item(12);
  for (const char16_t* s : {u"Scan", u"General", u"Video"}) tab::insertItem(t, tab::count(t), s);
  EXPECT_EQ(tab::selection(t), 0);
  // The dialog procedure refuses to leave the first tab once.
  vetoTab = true;
  const Rect r = windowRect(t);
  // The first tap is refused by the dialog procedure, so tab 0 stays. The same tap after vetoTab
  // is cleared moves to tab 1 and ends with kSelChange.
  injectTap({r.left + 150, r.top + 20});
  pumpPendingMessages();
  EXPECT_EQ(tab::selection(t), 0);
  vetoTab = false;
  injectTap({r.left + 150, r.top + 20});
  pumpPendingMessages();
  EXPECT_EQ(tab::selection(t), 1);
  EXPECT_EQ(heardFrom(12).back().code, tab::kSelChange);
  const Rect area = tab::displayArea(t);
  const Rect inParent = windowRectInParent(t);
  // The display area is in the parent's coordinates, like windowRectInParent. It must start below
  // the tab strip and end inside the control.
  EXPECT_GE(area.top, inParent.top + tab::kStripHeight);
  EXPECT_LE(area.bottom, inParent.bottom);
  tab::deleteAll(t);
  EXPECT_EQ(tab::count(t), 0);
  EXPECT_EQ(tab::selection(t), tab::kNone);
}

TEST_F(Controls, ProgressPositionIsClampedToTheRange) {
  const Window p = item(13);
  struct Case {
    int32_t lo, hi, set, expect;
  };
  // Each case sets the range first: 150 clamps to 100, -5 to 0, 15 stays, and 5 rises to the
  // minimum of 10.
  for (const Case& c : {Case{0, 100, 150, 100}, Case{0, 100, -5, 0}, Case{10, 20, 15, 15}, Case{10, 20, 5, 10}}) {
    progress::setRange(p, c.lo, c.hi);
    progress::setPosition(p, c.set);
    EXPECT_EQ(progress::position(p), c.expect);
  }
}

TEST_F(Controls, DisabledControlsLookDisabledAndTakeNoInput) {
  const Window e = item(1);
  const auto before = pixelsOf(e);
  enableWindow(e, false);
  // Disabling must change how the edit is drawn. A tap on it afterwards must not give it the
  // focus.
  EXPECT_NE(pixelsOf(e), before);
  injectTap(centre(e));
  pumpPendingMessages();
  EXPECT_NE(focusWindow(), e);
}

}  // namespace
