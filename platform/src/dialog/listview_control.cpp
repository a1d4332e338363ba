// Report list view: a header of columns with widths, rows of texts with item
// data, one selected row, vertical scrolling by drag or keys, double taps.
// Removing rows tells the parent first (kDeleteItem) so it can free the data.
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/input.h"

namespace plat {
namespace {

using namespace controls_impl;
using namespace listview;

// Pixels the pointer must move vertically after a press before it counts as a drag; a drag scrolls
// and stops the release from selecting.
constexpr int32_t kDragThreshold = 8;

enum : uint32_t {
  kMsgLvInsertColumn = 0x0320,  // wParam: index, lParam: const ColumnArg*
  kMsgLvColumnCount,
  kMsgLvInsertItem,             // wParam: index, lParam: const ItemArg*
  kMsgLvSetText,                // lParam: const TextArg*
  kMsgLvGetText,                // lParam: TextArg* (text filled)
  kMsgLvGetData,                // wParam: item
  kMsgLvCount,
  kMsgLvDeleteAll,
  kMsgLvDeleteItem,             // wParam: item
  kMsgLvGetSel,
  kMsgLvSetSel,                 // wParam: item
  kMsgLvTop,
  kMsgLvEnsureVisible,          // wParam: item
};

// Argument structs are built on the caller's stack by the listview:: wrappers and read or filled
// by listProc during the sendMessage call.
struct ColumnArg { StringView16 text; int32_t width; };
struct ItemArg { StringView16 text; uintptr_t data; };
// Used both ways: kMsgLvSetText reads text from it, kMsgLvGetText writes text into it.
struct TextArg { int32_t item; int32_t column; String16 text; };

struct Column { String16 text; int32_t width = 0; };
// texts[0] is the first column; a row may hold fewer texts than there are columns, and missing
// ones paint blank and read as empty.
struct Row { std::vector<String16> texts; uintptr_t data = 0; };

// selection is a row index or kNone, top the index of the first row drawn; the press fields track
// one pointer press from down to up.
struct ListState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  int32_t selection = kNone;
  int32_t top = 0;
  bool pressing = false;
  bool dragged = false;
  Point pressAt;
  int32_t pressTop = 0;
};

int32_t visibleRows(Window w) {
  // At least 1, even when the client is shorter than the header, so paging and scrolling move by
  // at least one row.
  return std::max(1, (clientRect(w).height() - kHeaderHeight) / kRowHeight);
}

void clampTop(Window w, ListState& st) {
  // The last row may sit at the bottom but not higher; with fewer rows than fit, top is 0.
  const int32_t maxTop = std::max(0, static_cast<int32_t>(st.rows.size()) - visibleRows(w));
  st.top = std::clamp(st.top, 0, maxTop);
}

void scrollTo(Window w, ListState& st, int32_t item) {
  // A negative item leaves top unchanged.
  if (item < 0) return;
  // Scrolls as little as needed: an item above becomes the top row, one below becomes the bottom
  // row; with 5 visible rows, top 10 and item 17, top becomes 13.
  if (item < st.top) st.top = item;
  else if (item >= st.top + visibleRows(w)) st.top = item - visibleRows(w) + 1;
  clampTop(w, st);
}

void sendRowNotify(Window w, uint32_t code, int32_t item, uintptr_t data) {
  NotifyListView n;
  n.item = item;
  n.data = data;
  // Carries the row's data as well as its index, so a kDeleteItem receiver still has the data
  // before the row is erased.
  notify(w, &n.header, code);
}

void setSelection(Window w, ListState& st, int32_t item) {
  // Out-of-range items become kNone, so selecting -1 or past the end clears the selection.
  if (item < 0 || item >= static_cast<int32_t>(st.rows.size())) item = kNone;
  // An unchanged selection sends no kItemChanged, so clicking the selected row again notifies
  // nothing.
  if (item == st.selection) return;
  st.selection = item;
  scrollTo(w, st, item);
  redraw(w);
  // Sent last, after selection, scroll and repaint request, so the parent sees the new state; data
  // is 0 when the selection is cleared.
  sendRowNotify(w, kItemChanged, item, item >= 0 ? st.rows[static_cast<size_t>(item)].data : 0);
}

int32_t rowAt(Window w, const ListState& st, Point p) {
  if (p.y < kHeaderHeight) return kNone;
  // With a header of 30 and rows of 34, top 10 and y 100 give 10 + 70 / 34 = 12; the partly shown
  // row below the last full one still returns its index.
  const int32_t index = st.top + (p.y - kHeaderHeight) / kRowHeight;
  return index < static_cast<int32_t>(st.rows.size()) ? index : kNone;
}

void paintList(Window w, const ListState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    const ColorRef ink = enabled ? theme::kText : theme::kTextDisabled;
    dc.fillRect(r, enabled ? theme::kField : theme::kFieldDisabled);
    // Header.
    dc.fillRect(Rect{0, 0, r.right, kHeaderHeight}, theme::kHeaderBack);
    int32_t x = 0;
    for (const Column& c : st.columns) {
      // Header text is inset 8 on the left and 4 on the right, then a one-pixel divider is drawn
      // at the column's right edge.
      theme::text(dc, Rect{x + 8, 0, x + c.width - 4, kHeaderHeight}, c.text, ink,
                  text_format::kSingleLine | text_format::kVCenter | text_format::kEndEllipsis, theme::boldFont());
      x += c.width;
      dc.fillRect(Rect{x - 1, 6, x, kHeaderHeight - 6}, theme::kBorder);
    }
    // Rows.
    const int32_t shown = visibleRows(w) + 1;
    for (int32_t i = 0; i < shown; ++i) {
      const int32_t index = st.top + i;
      if (index >= static_cast<int32_t>(st.rows.size())) break;
      const Row& row = st.rows[static_cast<size_t>(index)];
      const Rect line{0, kHeaderHeight + i * kRowHeight, r.right, kHeaderHeight + (i + 1) * kRowHeight};
      if (index == st.selection) dc.fillRect(line, theme::kSelection);
      else if (index % 2) dc.fillRect(line, theme::kRowAlt);
      int32_t cx = 0;
      for (size_t c = 0; c < st.columns.size(); ++c) {
        // Columns past the row's texts are skipped but cx still advances, keeping later columns
        // aligned.
        if (c < row.texts.size())
          theme::text(dc, Rect{cx + 8, line.top, cx + st.columns[c].width - 4, line.bottom}, row.texts[c], ink,
                      text_format::kSingleLine | text_format::kVCenter | text_format::kEndEllipsis);
        cx += st.columns[c].width;
      }
    }
    // Where the shown rows lie among all of them.
    const int32_t n = static_cast<int32_t>(st.rows.size());
    if (n > visibleRows(w)) {
      // Thumb length is proportional to the visible share, at least 20; with track 200, 5 visible
      // of 20 rows, thumb is 50, and at top 15 (the maximum) its offset is 150, reaching the
      // bottom.
      const int32_t track = r.height() - kHeaderHeight - 4;
      const int32_t thumb = std::max(20, track * visibleRows(w) / n);
      const int32_t y = kHeaderHeight + 2 + (track - thumb) * st.top / std::max(1, n - visibleRows(w));
      dc.fillRect(Rect{r.right - 8, y, r.right - 3, y + thumb}, theme::kBorder);
    }
    theme::frame(dc, r, theme::kBorder, 1);
    if (focusWindow() == w) theme::focusRing(dc, r);
  });
}

void removeRow(Window w, ListState& st, int32_t item) {
  const uintptr_t data = st.rows[static_cast<size_t>(item)].data;
  sendRowNotify(w, kDeleteItem, item, data);
  // The parent's kDeleteItem handler can destroy the list or delete rows, so the erase stops if
  // the window is gone or the index is now past the end.
  if (!windowExists(w) || item >= static_cast<int32_t>(st.rows.size())) return;
  st.rows.erase(st.rows.begin() + item);
  // The selection keeps pointing at the same row: the deleted row's selection is cleared without
  // kItemChanged, and later rows shift down by one.
  if (st.selection == item) st.selection = kNone;
  else if (st.selection > item) --st.selection;
}

LResult listProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<ListState>(w, message, wp, lp, [&](ListState& st) -> LResult {
    // Row count taken at message start; cases that notify the parent check the size again
    // afterwards.
    const int32_t n = static_cast<int32_t>(st.rows.size());
    switch (message) {
      case kMsgPaint:
        paintList(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgMouseDown: {
        setFocus(w);
        // Capture makes moves and the release arrive even when the pointer leaves the control.
        setCapture(w);
        st.pressing = true;
        st.dragged = false;
        st.pressAt = unpackPoint(lp);
        // Drags scroll relative to where the press began, not by accumulated steps.
        st.pressTop = st.top;
        return 0;
      }
      case kMsgMouseMove: {
        if (!st.pressing) return 0;
        const Point p = unpackPoint(lp);
        if (std::abs(p.y - st.pressAt.y) > kDragThreshold) st.dragged = true;
        if (st.dragged) {
          const int32_t before = st.top;
          // Scrolls in whole rows: with rows of 34, moving down 70 pixels lowers top by 2 from
          // pressTop, the division truncating toward zero.
          st.top = st.pressTop - (p.y - st.pressAt.y) / kRowHeight;
          clampTop(w, st);
          if (st.top != before) redraw(w);
        }
        return 0;
      }
      case kMsgMouseUp: {
        if (!st.pressing) return 0;
        st.pressing = false;
        if (captureWindow() == w) releaseCapture();
        // Selection happens on release and only without a drag; a release over the header or empty
        // space leaves the selection alone.
        if (!st.dragged) {
          const int32_t row = rowAt(w, st, unpackPoint(lp));
          if (row != kNone) setSelection(w, st, row);
        }
        return 0;
      }
      // Delivered because the class is registered with kClassDoubleClicks.
      case kMsgMouseDoubleClick: {
        setFocus(w);
        const int32_t row = rowAt(w, st, unpackPoint(lp));
        if (row == kNone) return 0;
        setSelection(w, st, row);
        // setSelection notifies the parent, which may destroy the list or remove rows, so both are
        // checked again before kDoubleTap.
        if (windowExists(w) && row < static_cast<int32_t>(st.rows.size()))
          sendRowNotify(w, kDoubleTap, row, st.rows[static_cast<size_t>(row)].data);
        return 0;
      }
      case kMsgCaptureChanged:
        // Losing capture ends the press without selecting anything.
        st.pressing = false;
        return 0;
      case kMsgGetDialogCode: {
        const uint32_t key = static_cast<uint32_t>(wp);
        // Only Up and Down are claimed; the other navigation keys reach kMsgKeyDown without being
        // asked for here.
        return (key == kKeyUp || key == kKeyDown) ? kWantArrows : 0;
      }
      case kMsgKeyDown: {
        if (n == 0) return 0;
        const int32_t page = visibleRows(w);
        // Page Down counts from row 0 when the selection is negative; all results are clamped into
        // 0..n-1 before setSelection.
        int32_t next = st.selection;
        switch (static_cast<uint32_t>(wp)) {
          case kKeyUp: next = std::max(0, st.selection - 1); break;
          case kKeyDown: next = std::min(n - 1, st.selection + 1); break;
          case kKeyPageUp: next = std::max(0, st.selection - page); break;
          case kKeyPageDown: next = std::min(n - 1, std::max(0, st.selection) + page); break;
          case kKeyHome: next = 0; break;
          case kKeyEnd: next = n - 1; break;
          default: return 0;
        }
        setSelection(w, st, next);
        return 0;
      }
      case kMsgSetFocus:
      case kMsgKillFocus:
      case kMsgEnable:
        redraw(w);
        return 0;
      case kMsgSize:
        // A resize changes visibleRows, so top is re-clamped to avoid blank space under the last
        // row.
        clampTop(w, st);
        return defaultWindowProc(w, message, wp, lp);
      case kMsgDestroy:
        // The owner frees row data on kDeleteItem, also when the list goes.
        while (!st.rows.empty() && windowExists(w)) removeRow(w, st, static_cast<int32_t>(st.rows.size()) - 1);
        return 0;
      case kMsgLvInsertColumn: {
        const auto* arg = reinterpret_cast<const ColumnArg*>(lp);
        if (!arg) return -1;
        // An index past the end appends the column.
        const size_t at = std::min(static_cast<size_t>(wp), st.columns.size());
        st.columns.insert(st.columns.begin() + static_cast<ptrdiff_t>(at), Column{String16(arg->text), std::max(0, arg->width)});
        for (Row& row : st.rows)
          if (at <= row.texts.size()) row.texts.insert(row.texts.begin() + static_cast<ptrdiff_t>(at), String16());
        redraw(w);
        // Returns the index actually used, which may be smaller than requested.
        return static_cast<LResult>(at);
      }
      case kMsgLvColumnCount:
        return static_cast<LResult>(st.columns.size());
      case kMsgLvInsertItem: {
        const auto* arg = reinterpret_cast<const ItemArg*>(lp);
        if (!arg) return -1;
        // Clamped to 0..n, so a larger index appends.
        const int32_t at = std::clamp<int32_t>(static_cast<int32_t>(wp), 0, n);
        Row row;
        // Only the first column's text is set; the others are filled through kMsgLvSetText.
        row.texts.emplace_back(arg->text);
        row.data = arg->data;
        st.rows.insert(st.rows.begin() + at, std::move(row));
        // The selection index follows the selected row when inserting at or before it, without
        // kItemChanged; top is not adjusted.
        if (st.selection >= at) ++st.selection;
        // Only rows on screen need a repaint.
        if (at < st.top + visibleRows(w) + 1) redraw(w);
        return at;
      }
      case kMsgLvSetText: {
        auto* arg = reinterpret_cast<TextArg*>(lp);
        // Column 0 is accepted even when no columns exist, since the bound is at least 1.
        if (!arg || arg->item < 0 || arg->item >= n || arg->column < 0 ||
            arg->column >= std::max<int32_t>(1, static_cast<int32_t>(st.columns.size())))
          return 0;
        auto& texts = st.rows[static_cast<size_t>(arg->item)].texts;
        // Grows the row's texts to hold the column, filling any gap with empty strings.
        if (texts.size() <= static_cast<size_t>(arg->column)) texts.resize(static_cast<size_t>(arg->column) + 1);
        texts[static_cast<size_t>(arg->column)] = arg->text;
        // The inclusive upper bound matches the extra, partly visible row that paintList draws.
        if (arg->item >= st.top && arg->item <= st.top + visibleRows(w)) redraw(w);
        return 1;
      }
      case kMsgLvGetText: {
        auto* arg = reinterpret_cast<TextArg*>(lp);
        if (!arg || arg->item < 0 || arg->item >= n || arg->column < 0) return 0;
        const auto& texts = st.rows[static_cast<size_t>(arg->item)].texts;
        // A column past the row's texts reads as empty and still returns 1.
        arg->text = static_cast<size_t>(arg->column) < texts.size() ? texts[static_cast<size_t>(arg->column)] : String16();
        return 1;
      }
      case kMsgLvGetData:
        // Out-of-range items return 0, the same as a row whose data is 0.
        return static_cast<intptr_t>(wp) >= 0 && static_cast<intptr_t>(wp) < n ? static_cast<LResult>(st.rows[wp].data) : 0;
      case kMsgLvCount:
        return n;
      case kMsgLvDeleteAll:
        while (!st.rows.empty() && windowExists(w)) removeRow(w, st, static_cast<int32_t>(st.rows.size()) - 1);
        st.selection = kNone;
        st.top = 0;
        redraw(w);
        return 0;
      case kMsgLvDeleteItem:
        if (static_cast<intptr_t>(wp) < 0 || static_cast<intptr_t>(wp) >= n) return 0;
        removeRow(w, st, static_cast<int32_t>(wp));
        // Fewer rows may leave space below the last, so top is re-clamped.
        clampTop(w, st);
        redraw(w);
        return 1;
      case kMsgLvGetSel:
        return st.selection;
      case kMsgLvSetSel:
        setSelection(w, st, static_cast<int32_t>(static_cast<intptr_t>(wp)));
        // Returns 1 only if the selection now equals the request; an out-of-range item clears the
        // selection and returns 0.
        return st.selection == static_cast<int32_t>(static_cast<intptr_t>(wp)) ? 1 : 0;
      case kMsgLvTop:
        return st.top;
      case kMsgLvEnsureVisible:
        if (static_cast<intptr_t>(wp) < 0 || static_cast<intptr_t>(wp) >= n) return 0;
        scrollTo(w, st, static_cast<int32_t>(wp));
        redraw(w);
        return 1;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerListViewClass() { return registerControlClass(kListViewClassName, listProc, kClassDoubleClicks); }
}  // namespace controls_impl

namespace listview {
int32_t insertColumn(Window l, int32_t index, StringView16 text, int32_t width) {
  ColumnArg arg{text, width};
  // A negative index becomes 0, inserting at the front.
  return static_cast<int32_t>(sendMessage(l, kMsgLvInsertColumn, static_cast<WParam>(std::max(0, index)), reinterpret_cast<LParam>(&arg)));
}
int32_t columnCount(Window l) { return static_cast<int32_t>(sendMessage(l, kMsgLvColumnCount)); }
int32_t insertItem(Window l, int32_t index, StringView16 text, uintptr_t data) {
  ItemArg arg{text, data};
  // A destroyed window gives kNone without sending anything.
  if (!windowExists(l)) return kNone;
  return static_cast<int32_t>(sendMessage(l, kMsgLvInsertItem, static_cast<WParam>(std::max(0, index)), reinterpret_cast<LParam>(&arg)));
}
bool setItemText(Window l, int32_t item, int32_t column, StringView16 text) {
  TextArg arg{item, column, String16(text)};
  return sendMessage(l, kMsgLvSetText, 0, reinterpret_cast<LParam>(&arg)) != 0;
}
String16 itemText(Window l, int32_t item, int32_t column) {
  TextArg arg{item, column, {}};
  sendMessage(l, kMsgLvGetText, 0, reinterpret_cast<LParam>(&arg));
  return arg.text;
}
uintptr_t itemData(Window l, int32_t item) { return static_cast<uintptr_t>(sendMessage(l, kMsgLvGetData, static_cast<WParam>(item))); }
int32_t count(Window l) { return static_cast<int32_t>(sendMessage(l, kMsgLvCount)); }
void deleteAll(Window l) { sendMessage(l, kMsgLvDeleteAll); }
bool deleteItem(Window l, int32_t item) { return sendMessage(l, kMsgLvDeleteItem, static_cast<WParam>(item)) != 0; }
// A destroyed window gives kNone instead of sending.
int32_t selection(Window l) { return windowExists(l) ? static_cast<int32_t>(sendMessage(l, kMsgLvGetSel)) : kNone; }
bool select(Window l, int32_t item) { return sendMessage(l, kMsgLvSetSel, static_cast<WParam>(static_cast<intptr_t>(item))) != 0; }
int32_t topIndex(Window l) { return static_cast<int32_t>(sendMessage(l, kMsgLvTop)); }
bool ensureVisible(Window l, int32_t item) { return sendMessage(l, kMsgLvEnsureVisible, static_cast<WParam>(item)) != 0; }
}  // namespace listview

}  // namespace plat
