// Tab control: a strip of tabs across the top; the pages below belong to the
// parent, which places them in displayArea(). A tap asks the parent first
// (kSelChanging, non-zero keeps the current tab), then tells it (kSelChange).
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/input.h"

namespace plat {
namespace {

using namespace controls_impl;
using namespace tab;

// Private messages that the functions in namespace tab send to the control. Each one after
// kMsgTabInsert takes the next value.
enum : uint32_t {
  kMsgTabInsert = 0x0360,  // wParam: index, lParam: const TabArg*
  kMsgTabSetText,          // wParam: index, lParam: const char16_t*
  kMsgTabDeleteAll,
  kMsgTabCount,
  kMsgTabGetSel,
  kMsgTabSetSel,
  kMsgTabGetData,
};

// TabArg carries an insert request by pointer in lParam, and the handler copies its text into a
// TabItem before returning.
struct TabArg { StringView16 text; uintptr_t data; };
struct TabItem { String16 text; uintptr_t data = 0; };

// Per-window state. Under the messages below, selection is kNone exactly when items is empty;
// otherwise it indexes items.
struct TabState {
  std::vector<TabItem> items;
  int32_t selection = kNone;
};

// Tab rectangles: sized to their texts, shrunk evenly when they do not fit.
std::vector<Rect> tabRects(Window w, const TabState& st) {
  std::vector<Rect> out;
  const FontPtr font = theme::boldFont();
  std::vector<int32_t> widths;
  int32_t total = 0;
  for (const TabItem& t : st.items) {
    // Each tab gets its bold-font text width plus 36 pixels, but never less than 96, which is also
    // the width when no font is available.
    const int32_t width = std::max<int32_t>(96, (font ? font->measure(t.text).width : 0) + 36);
    widths.push_back(width);
    total += width;
  }
  const int32_t room = clientRect(w).width();
  int32_t x = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    int32_t width = widths[i];
    // Shrinking is proportional and computed in 64 bits. Widths 120, 200 and 180 (total 500) in a
    // 400-pixel client become 96, 160 and 144. Shrunk tabs may fall below 96, and truncated
    // division can leave a few pixels free at the right.
    if (total > room && total > 0) width = static_cast<int32_t>(static_cast<int64_t>(width) * room / total);
    out.push_back(Rect{x, 0, x + width, kStripHeight});
    x += width;
  }
  return out;
}

// This is selection by the user. Out-of-range and same-tab requests do nothing and send no
// notification.
void trySelect(Window w, TabState& st, int32_t index) {
  if (index == st.selection || index < 0 || index >= static_cast<int32_t>(st.items.size())) return;
  NotifyHeader h;
  if (notify(w, &h, kSelChanging) != 0) return;  // the parent keeps the current tab
  // The parent's kSelChanging handler may have destroyed the control, so the state is only touched
  // while the window still exists.
  if (!windowExists(w)) return;
  st.selection = index;
  redraw(w);
  NotifyHeader done;
  notify(w, &done, kSelChange);
}

void paintTabs(Window w, const TabState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    dc.fillRect(r, theme::kDialogBack);
    const auto rects = tabRects(w, st);
    dc.fillRect(Rect{0, kStripHeight - 2, r.right, kStripHeight}, theme::kAccent);
    for (size_t i = 0; i < rects.size(); ++i) {
      const bool current = static_cast<int32_t>(i) == st.selection;
      // The current tab starts 2 pixels from the top and reaches the strip bottom, joining the
      // 2-pixel accent line. The others start 6 down and stop just above that line. Every tab is
      // inset 2 pixels on each side.
      const Rect t{rects[i].left + 2, rects[i].top + (current ? 2 : 6), rects[i].right - 2, kStripHeight - (current ? 0 : 2)};
      dc.fillRect(t, current ? theme::kAccent : theme::kHeaderBack);
      theme::text(dc, Rect{t.left + 6, t.top, t.right - 6, t.bottom}, st.items[i].text,
                  enabled ? (current ? theme::kCaptionText : theme::kText) : theme::kTextDisabled,
                  text_format::kCenter | text_format::kVCenter | text_format::kSingleLine | text_format::kEndEllipsis,
                  theme::boldFont());
    }
    // The ring outlines the selected tab's whole rectangle, and only while the control has focus.
    if (focusWindow() == w && st.selection >= 0 && st.selection < static_cast<int32_t>(rects.size()))
      theme::focusRing(dc, rects[static_cast<size_t>(st.selection)]);
  });
}

LResult tabProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<TabState>(w, message, wp, lp, [&](TabState& st) -> LResult {
    const int32_t n = static_cast<int32_t>(st.items.size());
    switch (message) {
      case kMsgPaint:
        paintTabs(w, st);
        return 0;
      case kMsgEraseBackground:
        // Returns 1 without erasing, because the paint handler fills the whole client area itself.
        return 1;
      case kMsgMouseDown:
      case kMsgMouseDoubleClick: {
        const Point p = unpackPoint(lp);
        const auto rects = tabRects(w, st);
        // The first tab whose rectangle holds the point is chosen. A tap outside every tab is
        // ignored, and a double tap acts as a single one.
        for (size_t i = 0; i < rects.size(); ++i)
          if (rects[i].contains(p)) {
            trySelect(w, st, static_cast<int32_t>(i));
            break;
          }
        return 0;
      }
      case kMsgGetDialogCode: {
        const uint32_t key = static_cast<uint32_t>(wp);
        return (key == kKeyLeft || key == kKeyRight) ? kWantArrows : 0;
      }
      case kMsgKeyDown:
        // Arrows move one tab and stop at either end without wrapping. Each move goes through
        // trySelect, so the parent can still refuse it.
        if (wp == kKeyLeft && st.selection > 0) trySelect(w, st, st.selection - 1);
        else if (wp == kKeyRight && st.selection + 1 < n) trySelect(w, st, st.selection + 1);
        return 0;
      case kMsgCreate:
      case kMsgSize:
        // The control covers only its strip: the pages below are siblings.
        setWindowShape(w, Region(Rect{0, 0, clientRect(w).width(), kStripHeight}), false);
        return defaultWindowProc(w, message, wp, lp);
      case kMsgSetFocus:
      case kMsgKillFocus:
      case kMsgEnable:
        // The focus ring and the text colours depend on focus and enabled state, so the control
        // repaints before the default handling.
        redraw(w);
        return defaultWindowProc(w, message, wp, lp);
      case kMsgTabInsert: {
        const auto* arg = reinterpret_cast<const TabArg*>(lp);
        if (!arg) return kNone;
        // An index past the end appends. With two tabs, index 5 inserts at 2, and 2 is returned.
        const int32_t at = std::clamp<int32_t>(static_cast<int32_t>(wp), 0, n);
        st.items.insert(st.items.begin() + at, TabItem{String16(arg->text), arg->data});
        // A selection at or after the insertion point moves up by one, so the same tab stays
        // selected. Inserting into an empty control selects tab 0 without any notification.
        if (st.selection >= at) ++st.selection;
        if (st.selection == kNone) st.selection = 0;  // the first tab is selected
        redraw(w);
        return at;
      }
      case kMsgTabSetText: {
        const auto* text = reinterpret_cast<const char16_t*>(lp);
        // wParam is read as signed, so a negative index fails the range check and returns 0.
        if (static_cast<intptr_t>(wp) < 0 || static_cast<intptr_t>(wp) >= n || !text) return 0;
        st.items[wp].text = text;
        redraw(w);
        return 1;
      }
      case kMsgTabDeleteAll:
        st.items.clear();
        st.selection = kNone;
        redraw(w);
        return 0;
      case kMsgTabCount:
        return n;
      case kMsgTabGetSel:
        return st.selection;
      case kMsgTabSetSel:
        // This is programmatic selection: unlike a tap, it sends neither kSelChanging nor
        // kSelChange, and it repaints even when the index is unchanged.
        if (static_cast<intptr_t>(wp) < 0 || static_cast<intptr_t>(wp) >= n) return 0;
        st.selection = static_cast<int32_t>(wp);
        redraw(w);
        return 1;
      case kMsgTabGetData:
        // An out-of-range index yields 0, the same as an item whose data is 0.
        return static_cast<intptr_t>(wp) >= 0 && static_cast<intptr_t>(wp) < n ? static_cast<LResult>(st.items[wp].data) : 0;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerTabClass() { return registerControlClass(kTabClassName, tabProc); }
}  // namespace controls_impl

namespace tab {
int32_t insertItem(Window t, int32_t index, StringView16 text, uintptr_t data) {
  TabArg arg{text, data};
  // A negative index is raised to 0 here, so it inserts at the front. The result is the position
  // the item got.
  return static_cast<int32_t>(sendMessage(t, kMsgTabInsert, static_cast<WParam>(std::max(0, index)), reinterpret_cast<LParam>(&arg)));
}
bool setItemText(Window t, int32_t index, StringView16 text) {
  // A terminated copy is made, since the handler reads the text through a plain char16_t pointer.
  const String16 s(text);
  return sendMessage(t, kMsgTabSetText, static_cast<WParam>(index), reinterpret_cast<LParam>(s.c_str())) != 0;
}
void deleteAll(Window t) { sendMessage(t, kMsgTabDeleteAll); }
int32_t count(Window t) { return static_cast<int32_t>(sendMessage(t, kMsgTabCount)); }
// Returns kNone for a window that no longer exists, without sending.
int32_t selection(Window t) { return windowExists(t) ? static_cast<int32_t>(sendMessage(t, kMsgTabGetSel)) : kNone; }
bool select(Window t, int32_t index) { return sendMessage(t, kMsgTabSetSel, static_cast<WParam>(index)) != 0; }
uintptr_t itemData(Window t, int32_t index) { return static_cast<uintptr_t>(sendMessage(t, kMsgTabGetData, static_cast<WParam>(index))); }
Rect displayArea(Window t) {
  const Rect r = windowRectInParent(t);
  // The page area, in the parent's coordinates: the control's rectangle below the strip, inset 4
  // pixels on every side.
  return Rect{r.left + 4, r.top + kStripHeight + 4, r.right - 4, r.bottom - 4};
}
}  // namespace tab

}  // namespace plat
