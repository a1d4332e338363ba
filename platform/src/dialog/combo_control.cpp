// Drop-down list combo: a field showing the selected item and an arrow; a
// tap opens the list as a pop-up below (or above) it. Items carry data. Only
// the user's choice notifies the parent (kComboSelChange).
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/display.h"
#include "plat/input.h"

namespace plat {

// Declared outside the anonymous namespace and ahead of its definition so that openDrop can
// register the list class with it.
LResult dropListProc(Window w, uint32_t message, WParam wp, LParam lp);

namespace {

using namespace controls_impl;

// The list's class is registered only the first time a combo opens its list.
constexpr char16_t kDropListClassName[] = u"COMBOLIST";
// Each list row is 44 pixels tall, and the rows start one pixel below the list's top border, so
// the row under y is top + (y - 1) / 44. For example, y = 90 with top 3 gives row 5.
constexpr int32_t kRowHeight = 44;
// A press that moves more than 8 pixels up or down becomes a scroll drag, and its release then
// chooses nothing.
constexpr int32_t kDragThreshold = 8;

// The combo's own messages, numbered upward from 0x0310. The combo:: functions at the end send
// them and comboProc answers them.
enum : uint32_t {
  kMsgComboAdd = 0x0310,       // lParam: const char16_t*, wParam: data
  kMsgComboReset,
  kMsgComboCount,
  kMsgComboGetSel,
  kMsgComboSetSel,
  kMsgComboGetText,            // wParam: index, lParam: String16*
  kMsgComboGetData,
  kMsgComboSetData,            // wParam: index, lParam: data
  kMsgComboFindData,           // wParam: data
  kMsgComboIsDropped,
  kMsgComboShowDrop,           // wParam: 1 show, 0 hide
};

struct Item {
  String16 text;
  uintptr_t data = 0;
};

// Per-combo state reached through withState. dropListProc reads and changes the same record
// through the combo's window id. dropList is non-null only while the list is open. hot, top and
// rowsShown describe the open list, and pressing, dragged, pressAt and pressTop follow one press
// inside it.
struct ComboState {
  std::vector<Item> items;
  int32_t selection = combo::kNone;
  Window dropList;
  int32_t hot = combo::kNone;   // the highlighted row while dropped
  int32_t top = 0;              // first row shown
  int32_t rowsShown = 0;
  bool pressing = false;
  bool dragged = false;
  Point pressAt;
  int32_t pressTop = 0;
};

// The list's user data holds the combo's window id, stored at kMsgCreate. Once the combo window is
// gone this gives null, and the list falls back to default handling.
ComboState* comboOfList(Window list) {
  const Window owner{static_cast<uint32_t>(userData(list))};
  return windowExists(owner) ? stateOf<ComboState>(owner) : nullptr;
}
Window comboWindowOfList(Window list) { return Window{static_cast<uint32_t>(userData(list))}; }

// Does nothing when no list is open. dropList is cleared before capture is released and the list
// destroyed, so any kMsgCaptureChanged the list gets on the way out finds st.dropList no longer
// equal to itself and posts nothing.
void closeDrop(Window combo, ComboState& st) {
  if (!st.dropList) return;
  const Window list = st.dropList;
  st.dropList = Window{};
  st.pressing = false;
  if (captureWindow() == list) releaseCapture();
  destroyWindow(list);
  redraw(combo);
}

// The list is closed before the parent hears kComboSelChange, and the parent hears it only when
// the index really changed.
void choose(Window combo, ComboState& st, int32_t index) {
  const bool changed = index != st.selection;
  st.selection = index;
  closeDrop(combo, st);
  redraw(combo);
  if (changed) notifyCommand(combo, kComboSelChange);
}

// Keeps top within 0 to items minus rowsShown. With 10 items and 4 rows shown, top stays between 0
// and 6. With fewer items than rows, top is 0.
void clampTop(ComboState& st) {
  const int32_t maxTop = std::max(0, static_cast<int32_t>(st.items.size()) - st.rowsShown);
  st.top = std::clamp(st.top, 0, maxTop);
}

// Returns without opening when the list is already open, the combo has no items, or the combo is
// disabled. registerClass fails when the name is taken, so an earlier registration of the name
// also counts as success.
void openDrop(Window combo, ComboState& st) {
  if (st.dropList || st.items.empty() || !isWindowEnabled(combo)) return;
  static const bool registered = [] {
    WindowClass c;
    c.name = kDropListClassName;
    c.proc = dropListProc;
    return registerClass(c) || isClassRegistered(kDropListClassName);
  }();
  if (!registered) return;
  const Rect field = windowRect(combo);
  const Size screen = screenSize();
  // The list opens below when the space below holds at least min(space above, 3 rows), or holds
  // every item. Example: a screen 800 high, field top 650 and bottom 700 gives below 100 and above
  // 650. The test is 100 >= min(650, 132), which fails. With 5 items, 100 >= 220 also fails, so
  // the list opens above.
  const int32_t below = screen.height - field.bottom, above = field.top;
  const bool down = below >= std::min<int32_t>(above, kRowHeight * 3) || below >= kRowHeight * static_cast<int32_t>(st.items.size());
  // The chosen side keeps a 4-pixel margin and is never counted as less than one row. Continuing
  // the example, (650 - 4) / 44 = 14 rows fit, capped by the 5 items, so rowsShown is 5.
  const int32_t room = std::max(kRowHeight, (down ? below : above) - 4);
  st.rowsShown = std::max(1, std::min(static_cast<int32_t>(st.items.size()), room / kRowHeight));
  // The extra 2 pixels are the one-pixel border at the top and the bottom.
  const int32_t height = st.rowsShown * kRowHeight + 2;
  st.hot = st.selection;
  // Centres the selection in the list. Selection 10 with 5 rows shown gives top 8, which clampTop
  // then limits.
  st.top = st.selection >= 0 ? st.selection - st.rowsShown / 2 : 0;
  clampTop(st);
  // Only top-level windows take an owner, so the combo's top-level ancestor is found and used.
  Window top = combo;
  while (parentOf(top)) top = parentOf(top);
  CreateWindowParams p;
  p.className = kDropListClassName;
  // Topmost so it shows above the dialog, and no-activate so the dialog stays active while the
  // list is open.
  p.style = kStyleVisible | kStyleTopmost | kStyleNoActivate;
  p.rect = Rect::fromXYWH(field.left, down ? field.bottom : field.top - height, field.width(), height);
  p.owner = top;
  // The combo's id travels to dropListProc's kMsgCreate, which stores it as the list's user data.
  p.createParam = static_cast<LParam>(combo.id);
  st.dropList = createWindow(p);
  // With capture set, taps outside the list still reach dropListProc, which closes the list on
  // them.
  if (st.dropList) setCapture(st.dropList);
  notifyCommand(combo, kComboDropDown);
  redraw(combo);
}

void paintCombo(Window w, const ComboState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    dc.fillRect(r, enabled ? theme::kField : theme::kFieldDisabled);
    theme::frame(dc, r, theme::kBorder, 1);
    // The arrow button is a square at the right edge, as wide as the field is tall but at most 44
    // pixels. The item text ends 4 pixels short of it.
    const int32_t button = std::min(r.height(), 44);
    const Rect arrowBox{r.right - button, 0, r.right, r.bottom};
    dc.fillRect(Rect{arrowBox.left, 1, arrowBox.right - 1, r.bottom - 1}, enabled ? theme::kFace : theme::kFaceDisabled);
    theme::arrow(dc, arrowBox, st.dropList ? true : false, enabled ? theme::kText : theme::kTextDisabled);
    if (st.selection >= 0 && st.selection < static_cast<int32_t>(st.items.size()))
      theme::text(dc, Rect{theme::kPadding, 0, arrowBox.left - 4, r.height()}, st.items[static_cast<size_t>(st.selection)].text,
                  enabled ? theme::kText : theme::kTextDisabled,
                  text_format::kSingleLine | text_format::kVCenter | text_format::kEndEllipsis);
    if (focusWindow() == w) theme::focusRing(dc, r);
  });
}

}  // namespace

// The open list of a combo; its user data is the combo's window id.
LResult dropListProc(Window w, uint32_t message, WParam wp, LParam lp) {
  // Handled before any state lookup, because comboOfList depends on the user data stored here.
  if (message == kMsgCreate) {
    setUserData(w, static_cast<uintptr_t>(lp));
    return 0;
  }
  ComboState* st = comboOfList(w);
  const Window combo = comboWindowOfList(w);
  if (!st) return defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case kMsgPaint:
      theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
        dc.fillRect(r, theme::kField);
        // Draws rowsShown rows starting at top and stops at the last item.
        for (int32_t i = 0; i < st->rowsShown; ++i) {
          const int32_t index = st->top + i;
          if (index >= static_cast<int32_t>(st->items.size())) break;
          const Rect row = Rect::fromXYWH(1, 1 + i * kRowHeight, r.width() - 2, kRowHeight);
          if (index == st->hot) dc.fillRect(row, theme::kSelection);
          theme::text(dc, Rect{row.left + theme::kPadding, row.top, row.right - theme::kPadding, row.bottom},
                      st->items[static_cast<size_t>(index)].text, theme::kText,
                      text_format::kSingleLine | text_format::kVCenter | text_format::kEndEllipsis);
        }
        // A thin bar on the right shows where the rows lie when some are hidden.
        const int32_t n = static_cast<int32_t>(st->items.size());
        // Worked example with 20 items and 5 rows shown: the list is 222 high, so track = 220 and
        // thumb = max(16, 55) = 55. With top 15, y = 1 + 165 * 15 / 15 = 166, and the thumb ends
        // at the bottom of the track.
        if (n > st->rowsShown) {
          const int32_t track = r.height() - 2;
          const int32_t thumb = std::max(16, track * st->rowsShown / n);
          const int32_t y = 1 + (track - thumb) * st->top / std::max(1, n - st->rowsShown);
          dc.fillRect(Rect{r.right - 6, y, r.right - 2, y + thumb}, theme::kBorder);
        }
        theme::frame(dc, r, theme::kBorder, 1);
      });
      return 0;
    case kMsgEraseBackground:
      // Answers 1 with no erasing, because kMsgPaint fills the whole list itself.
      return 1;
    case kMsgMouseDown:
    case kMsgMouseDoubleClick: {
      const Point p = unpackPoint(lp);
      // Under capture this is a tap anywhere outside the list.
      if (!clientRect(w).contains(p)) {
        closeDrop(combo, *st);  // a tap outside closes without a choice
        return 0;
      }
      st->pressing = true;
      st->dragged = false;
      st->pressAt = p;
      st->pressTop = st->top;
      // The highlighted row may lie past the last item. Paint then highlights nothing, and release
      // chooses nothing.
      st->hot = st->top + (p.y - 1) / kRowHeight;
      invalidate(w, nullptr, false);
      return 0;
    }
    case kMsgMouseMove: {
      if (!st->pressing) return 0;
      const Point p = unpackPoint(lp);
      if (std::abs(p.y - st->pressAt.y) > kDragThreshold) st->dragged = true;
      if (st->dragged) {
        // Dragging down shows earlier rows. For example, pressTop 3 with a drag of 100 pixels down
        // gives 3 - 100 / 44 = 1.
        st->top = st->pressTop - (p.y - st->pressAt.y) / kRowHeight;
        clampTop(*st);
      }
      invalidate(w, nullptr, false);
      return 0;
    }
    case kMsgMouseUp: {
      if (!st->pressing) return 0;
      st->pressing = false;
      const Point p = unpackPoint(lp);
      // Only a tap that did not drag and ends inside the list chooses. A tap below the last item
      // leaves the list open.
      if (!st->dragged && clientRect(w).contains(p)) {
        const int32_t index = st->top + (p.y - 1) / kRowHeight;
        if (index >= 0 && index < static_cast<int32_t>(st->items.size())) choose(combo, *st, index);
      }
      return 0;
    }
    case kMsgCaptureChanged:
      // Another window took the pointer: the list goes.
      if (st->dropList == w) postMessage(combo, kMsgComboShowDrop, 0);
      return 0;
    default:
      return defaultWindowProc(w, message, wp, lp);
  }
}

namespace {

LResult comboProc(Window w, uint32_t message, WParam wp, LParam lp) {
  // n is read once at entry. kMsgComboAdd therefore returns the index the new item takes.
  return withState<ComboState>(w, message, wp, lp, [&](ComboState& st) -> LResult {
    const int32_t n = static_cast<int32_t>(st.items.size());
    // The index is taken as signed, so a negative index passed as WParam counts as invalid.
    auto valid = [&](WParam i) { return static_cast<intptr_t>(i) >= 0 && static_cast<intptr_t>(i) < n; };
    switch (message) {
      case kMsgPaint:
        paintCombo(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgMouseDown:
      case kMsgMouseDoubleClick:
        // Focus comes first, so arrow keys reach the combo. The tap then opens the list if closed
        // and closes it if open.
        setFocus(w);
        if (st.dropList) closeDrop(w, st);
        else openDrop(w, st);
        return 0;
      case kMsgGetDialogCode: {
        const uint32_t key = static_cast<uint32_t>(wp);
        // While the list is open, arrows, Return and Escape are asked for so they move, choose or
        // close in the list. While closed, only up and down are asked for.
        if (st.dropList) return kWantArrows | kWantReturn | kWantEscape;
        return (key == kKeyUp || key == kKeyDown) ? kWantArrows : 0;
      }
      case kMsgKeyDown: {
        const uint32_t key = static_cast<uint32_t>(wp);
        if (st.dropList) {
          if (key == kKeyUp || key == kKeyDown) {
            // Moves the highlight one row and scrolls just enough to keep it in view. For example,
            // with top 2, 5 rows shown and hot 6, Down gives hot 7, which is at least 2 + 5, so
            // top becomes 3.
            st.hot = std::clamp(st.hot + (key == kKeyUp ? -1 : 1), 0, n - 1);
            if (st.hot < st.top) st.top = st.hot;
            if (st.hot >= st.top + st.rowsShown) st.top = st.hot - st.rowsShown + 1;
            invalidate(st.dropList, nullptr, false);
          } else if (key == kKeyReturn && st.hot >= 0) {
            choose(w, st, st.hot);
          } else if (key == kKeyEscape) {
            closeDrop(w, st);
          }
        } else if ((key == kKeyUp || key == kKeyDown) && n > 0) {
          // With the list closed, arrows change the selection at once and notify. At the first or
          // last item the clamp leaves it unchanged, and nothing is sent.
          const int32_t next = std::clamp(st.selection + (key == kKeyUp ? -1 : 1), 0, n - 1);
          if (next != st.selection) choose(w, st, next);
        } else if (key == kKeySpace || key == keyF(4)) {
          openDrop(w, st);
        }
        return 0;
      }
      case kMsgSetFocus:
      case kMsgEnable:
        redraw(w);
        return 0;
      // The list never takes focus, so losing focus means the user went elsewhere, and the list
      // closes.
      case kMsgKillFocus:
        closeDrop(w, st);
        redraw(w);
        return 0;
      case kMsgShowWindow:
        // Hiding the combo closes its list before default handling.
        if (!wp) closeDrop(w, st);
        return defaultWindowProc(w, message, wp, lp);
      case kMsgDestroy:
        // Closes the list so it does not outlive the combo.
        closeDrop(w, st);
        return 0;
      case kMsgComboAdd: {
        const auto* text = reinterpret_cast<const char16_t*>(lp);
        // The text is copied, and a null pointer gives an empty item.
        st.items.push_back(Item{text ? String16(text) : String16(), static_cast<uintptr_t>(wp)});
        redraw(w);
        return n;
      }
      case kMsgComboReset:
        closeDrop(w, st);
        st.items.clear();
        st.selection = combo::kNone;
        redraw(w);
        return 0;
      case kMsgComboCount:
        return n;
      case kMsgComboGetSel:
        return st.selection;
      case kMsgComboSetSel:
        // A selection set by message never notifies the parent. The result is 1 only when the
        // stored selection equals the requested index.
        st.selection = valid(wp) ? static_cast<int32_t>(wp) : combo::kNone;
        redraw(w);
        return st.selection == static_cast<int32_t>(wp) ? 1 : 0;
      case kMsgComboGetText:
        // lp must point to a String16, which receives a copy of the item's text.
        if (!valid(wp) || !lp) return 0;
        *reinterpret_cast<String16*>(lp) = st.items[wp].text;
        return 1;
      case kMsgComboGetData:
        return valid(wp) ? static_cast<LResult>(st.items[wp].data) : 0;
      case kMsgComboSetData:
        if (!valid(wp)) return 0;
        st.items[wp].data = static_cast<uintptr_t>(lp);
        return 1;
      case kMsgComboFindData:
        // Finds the first item whose data equals wp, or kNone when none does.
        for (int32_t i = 0; i < n; ++i)
          if (st.items[static_cast<size_t>(i)].data == static_cast<uintptr_t>(wp)) return i;
        return combo::kNone;
      case kMsgComboIsDropped:
        return st.dropList ? 1 : 0;
      // The list also posts this message with wParam 0 when it loses capture.
      case kMsgComboShowDrop:
        if (wp) openDrop(w, st);
        else closeDrop(w, st);
        return 0;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerComboClass() { return registerControlClass(kComboClassName, comboProc); }
}  // namespace controls_impl

namespace combo {
// The text is copied into a NUL-terminated string that lives until the synchronous send returns.
int32_t addItem(Window c, StringView16 text, uintptr_t data) {
  const String16 t(text);
  return static_cast<int32_t>(sendMessage(c, kMsgComboAdd, data, reinterpret_cast<LParam>(t.c_str())));
}
void reset(Window c) { sendMessage(c, kMsgComboReset); }
int32_t count(Window c) { return static_cast<int32_t>(sendMessage(c, kMsgComboCount)); }
// For a window that does not exist, selection and findData give kNone rather than whatever
// sendMessage returns.
int32_t selection(Window c) { return windowExists(c) ? static_cast<int32_t>(sendMessage(c, kMsgComboGetSel)) : kNone; }
bool select(Window c, int32_t index) { return sendMessage(c, kMsgComboSetSel, static_cast<WParam>(index)) != 0; }
// The result stays empty when the index is out of range.
String16 itemText(Window c, int32_t index) {
  String16 out;
  sendMessage(c, kMsgComboGetText, static_cast<WParam>(index), reinterpret_cast<LParam>(&out));
  return out;
}
uintptr_t itemData(Window c, int32_t index) {
  return static_cast<uintptr_t>(sendMessage(c, kMsgComboGetData, static_cast<WParam>(index)));
}
bool setItemData(Window c, int32_t index, uintptr_t data) {
  return sendMessage(c, kMsgComboSetData, static_cast<WParam>(index), static_cast<LParam>(data)) != 0;
}
int32_t findData(Window c, uintptr_t data) {
  return windowExists(c) ? static_cast<int32_t>(sendMessage(c, kMsgComboFindData, data)) : kNone;
}
bool isDroppedDown(Window c) { return sendMessage(c, kMsgComboIsDropped) != 0; }
void showDropDown(Window c, bool show) { sendMessage(c, kMsgComboShowDrop, show ? 1 : 0); }
}  // namespace combo

}  // namespace plat
