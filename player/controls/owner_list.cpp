/*
 * Implements two list controls that share one message-handling path. The owner list asks its
 * parent to paint each row through kMsgDrawItem, and the button-row list shows rows on child skin
 * buttons. A ListState is hung on each window's user data at creation, is handed to a per-class
 * dispatch table, and is deleted on destroy. Every handler changes the ListCore model first, then
 * repaints through redrawAll or invalidateRow, and then reports to the parent with
 * SBM_SETSCROLLINFO and the kind's notification picked from ListMessages. PassListPanelMessage is
 * the host-side relay that links the list, its scroll bar and the row drawing.
 */
#include "controls/owner_list.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "controls/kit.h"
#include "controls/skin_button.h"
#include "plat/gfx/dc.h"

namespace tunora::controls {
namespace {

constexpr plat::ColorRef kListFill = plat::makeColorRef(0x2E, 0x2E, 0x2E);
// Upper bound for the skin's ListBtNum, so that a skin value cannot create an unbounded number of
// child buttons.
constexpr int32_t kMaxRowButtons = 64;

// Request and notification numbers of one list kind.
struct ListMessages {
  // Lets the shared handlers send the right notification for either list kind, by reaching it
  // through ListState::msg.
  uint32_t insert, activated, insertSorted, selChanged, remove, moveUp, moveDown, redrawPressed, clearPressed,
      setPressed, scrolled;
};
constexpr ListMessages kOwnerMessages{OL_INSERT,  OL_ACTIVATED, OL_INSERTSORTED,  OL_SELCHANGED,
                                      OL_DELETE,  OL_MOVEUP,    OL_MOVEDOWN,      OL_REDRAWPRESSED,
                                      OL_CLEARPRESSED, OL_SETPRESSED, OL_SCROLLED};
constexpr ListMessages kButtonMessages{BL_INSERT, BL_ACTIVATED, BL_INSERTSORTED,  BL_SELECT,
                                       BL_DELETE, BL_MOVEUP,    BL_MOVEDOWN,      BL_REDRAWPRESSED,
                                       BL_CLEARPRESSED, BL_SETPRESSED, BL_SCROLLED};

// Per-window state reached through the window's user data. It is allocated by CreateOwnerList or
// CreateButtonList and freed in onDestroy.
struct ListState {
  bool buttonList = false;
  const ListMessages* msg = &kOwnerMessages;
  ListCore core;
  // The list's creation height. LB_SETITEMHEIGHT divides it into rows.
  int32_t listHeight = 0;
  int32_t rowHeight = 0;
  bool doubleClick = false;
  // Button-row list.
  skin::SkinDocument* skin = nullptr;
  std::string section;
  int32_t firstId = 0;
  std::vector<plat::Window> buttons;
  int32_t columns = 0, rowGap = 0;
  // When this bitmap is set, it replaces the fill colour as the button-row list's backdrop.
  MemoryBitmap background;
  plat::ColorRef fill = kListFill;
  // When false, only the selected row's button is enabled (see refreshButtons).
  bool allEnabled = true;
};

// Returns null until the creator attaches the state, and again after onDestroy clears it. The
// window procedures check for that.
ListState* state(plat::Window w) { return reinterpret_cast<ListState*>(plat::userData(w)); }

// The list's window id, sent as lParam of notifications so the parent can tell lists apart.
plat::LParam self(plat::Window w) { return static_cast<plat::LParam>(w.id); }

plat::LResult notifyParent(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  return plat::sendMessage(plat::parentOf(w), message, wp, lp);
}

// Reports the model to the parent in scroll-bar units: one unit per item, a page of rows(), and
// top() as the position. With 10 items, 4 rows and top 3, this sends range 0..9, page 4, position
// 3. An empty list still sends maximum 0.
void sendScrollInfo(plat::Window w, uint32_t mask) {
  const ListCore& c = state(w)->core;
  ScrollInfo info;
  info.mask = mask;
  info.minimum = 0;
  info.maximum = std::max(c.count() - 1, 0);
  info.page = static_cast<uint32_t>(c.rows());
  info.position = c.top();
  plat::sendMessage(plat::parentOf(w), SBM_SETSCROLLINFO, static_cast<plat::WParam>(w.id),
                    reinterpret_cast<plat::LParam>(&info));
}

// Sends a default-constructed ScrollInfo with range, page and position masked. It is used once the
// list has been emptied.
void sendEmptyScrollInfo(plat::Window w) {
  ScrollInfo info;
  info.mask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  plat::sendMessage(plat::parentOf(w), SBM_SETSCROLLINFO, static_cast<plat::WParam>(w.id),
                    reinterpret_cast<plat::LParam>(&info));
}

// ---- owner list rows ----

plat::Rect rowRect(plat::Window w, const ListState& s, int32_t row) {
  // Rows stack from y = 0 and span the full client width. With a rowHeight of 20, row 2 covers y
  // 40..60.
  const plat::Rect client = plat::clientRect(w);
  return plat::Rect{client.left, row * s.rowHeight, client.right, (row + 1) * s.rowHeight};
}

// Paints one visible row by handing the parent a ListDrawRecord whose dc and rect point into the
// double-buffered paint. Row is page-relative, and itemId is the absolute index top + row.
void drawOwnerRow(plat::Window w, ListState& s, plat::DeviceContext& dc, int32_t row) {
  ListDrawRecord r;
  const int32_t index = s.core.top() + row;
  r.item.controlType = kDrawItemControlListRow;
  r.item.controlId = plat::controlId(w);
  r.item.action = plat::kDrawItemActionDrawEntire;
  r.item.window = w;
  r.item.dc = &dc;
  r.item.rect = rowRect(w, s, row);
  r.itemId = index;
  if (index < s.core.count()) {
    r.itemData = s.core.item(index);
    // The selection wins over the pressed mark. When one item is both, the state becomes kCurrent
    // | kPressed.
    r.item.state = index == s.core.selected() ? row_state::kCurrent
                   : index == s.core.pressed() ? row_state::kPressed
                                               : row_state::kNormal;
    if (index == s.core.pressed() && index == s.core.selected()) r.item.state |= row_state::kPressed;
  } else {
    // A row past the last item keeps itemData at 0 and is marked kEmpty, so the parent can still
    // paint a blank row.
    r.item.state = row_state::kEmpty;
  }
  notifyParent(w, plat::kMsgDrawItem, static_cast<plat::WParam>(w.id), reinterpret_cast<plat::LParam>(&r));
}

// Repaints only the row that shows index, and does nothing when the index is off the page. The
// button-row list repaints the row's button, and the owner list repaints the row's strip of its
// own client area.
void invalidateRow(plat::Window w, ListState& s, int32_t index) {
  if (!s.core.onPage(index)) return;
  if (s.buttonList) {
    const int32_t row = index - s.core.top();
    if (row < static_cast<int32_t>(s.buttons.size())) plat::invalidate(s.buttons[static_cast<size_t>(row)], nullptr, false);
    return;
  }
  const plat::Rect r = rowRect(w, s, index - s.core.top());
  plat::invalidate(w, &r, false);
}

// ---- button-row list rows ----

void refreshButtons(ListState& s) {
  // Brings each row button in line with the model. Buttons beyond rows() are hidden. A shown
  // button is enabled only if it holds an item and either all rows are enabled or it holds the
  // selection.
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    const plat::Window b = s.buttons[i];
    const int32_t row = static_cast<int32_t>(i);
    const int32_t index = s.core.top() + row;
    const bool inPage = row < s.core.rows();
    const bool hasItem = inPage && index < s.core.count();
    plat::showWindow(b, inPage);
    plat::enableWindow(b, hasItem && (s.allEnabled || index == s.core.selected()));
    plat::invalidate(b, nullptr, false);
  }
}

// Full refresh. The button-row list also re-evaluates visibility and enabling, because scrolling
// and selection change which item each button shows.
void redrawAll(plat::Window w, ListState& s) {
  if (s.buttonList) refreshButtons(s);
  plat::invalidate(w, nullptr, false);
}

// ---- shared handling ----

void handleSelection(plat::Window w, ListState& s, int32_t index, plat::LParam flag) {
  // Page mode applies only to the button-row list with lParam kSelectPageMode. The result flags
  // say whether the selection moved and whether top moved. If neither happened, nothing is
  // repainted or sent.
  const ListCore::Selection r = s.core.select(index, s.buttonList && flag == kSelectPageMode);
  if (!r.changed && !r.scrolled) return;
  redrawAll(w, s);
  if (r.scrolled) sendScrollInfo(w, SIF_POS);
  // A selection on the page is not announced: the parent asked for it.
  if (r.scrolled || index < 0 || (s.buttonList && flag == kSelectPageMode))
    notifyParent(w, s.msg->selChanged, static_cast<plat::WParam>(s.core.selected()), self(w));
}

// Handles LB_SETCURSEL and, on the button-row list, BL_SELECT. The wParam passes through intptr_t
// so that -1 (clear the selection) keeps its sign. Any index at or above the count answers LB_ERR.
// Otherwise the call answers the selection that results.
plat::LResult onSetCurSel(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
  if (index >= s.core.count()) return LB_ERR;
  handleSelection(w, s, index, lp);
  return s.core.selected();
}

// Accepts heights from 1 up to the int32_t maximum. The row count comes from ButtonListRows, using
// columns and rowGap as they were set before this call, or from OwnerListRows, and it is stored in
// the model.
plat::LResult onSetItemHeight(plat::Window w, plat::WParam, plat::LParam lp) {
  ListState& s = *state(w);
  if (lp < 1 || lp > 0x7FFFFFFF) return LB_ERR;
  s.rowHeight = static_cast<int32_t>(lp);
  const int32_t rows = s.buttonList ? ButtonListRows(s.listHeight, s.rowHeight, s.rowGap, s.columns,
                                                     static_cast<int32_t>(s.buttons.size()))
                                    : OwnerListRows(s.listHeight, s.rowHeight);
  s.core.setRows(rows);
  redrawAll(w, s);
  return 0;
}

// The wParam is the insert position, and lParam is the parent-owned value. The core's negative
// answer becomes LB_ERR. On success the count and page change, so the range and page are resent
// but the position is not.
plat::LResult onInsert(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  const int32_t at = s.core.insert(static_cast<int32_t>(static_cast<intptr_t>(wp)), static_cast<uintptr_t>(lp));
  if (at < 0) return LB_ERR;
  redrawAll(w, s);
  sendScrollInfo(w, SIF_RANGE | SIF_PAGE);
  return at;
}

// Orders items as char16_t strings by code units, treating a null value as an empty string. This
// only works for lists whose values are text pointers.
bool textLess(uintptr_t a, uintptr_t b) {
  const auto* ta = reinterpret_cast<const char16_t*>(a);
  const auto* tb = reinterpret_cast<const char16_t*>(b);
  return std::u16string_view(ta ? ta : u"") < std::u16string_view(tb ? tb : u"");
}

// The position comes from textLess, so the wParam is ignored.
plat::LResult onInsertSorted(plat::Window w, plat::WParam, plat::LParam lp) {
  ListState& s = *state(w);
  const int32_t at = s.core.insertSorted(static_cast<uintptr_t>(lp), textLess);
  if (at < 0) return LB_ERR;
  redrawAll(w, s);
  sendScrollInfo(w, SIF_RANGE | SIF_PAGE);
  return at;
}

// Answers the deleted index, or LB_ERR when the core removed nothing. The position is resent as
// well, because removing an item can pull top back into range. The parent hears selChanged only
// when the deleted item changed the selection.
plat::LResult onDelete(plat::Window w, plat::WParam wp, plat::LParam) {
  ListState& s = *state(w);
  const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
  const ListCore::Removal r = s.core.remove(index);
  if (!r.removed) return LB_ERR;
  redrawAll(w, s);
  if (r.selectionChanged) notifyParent(w, s.msg->selChanged, static_cast<plat::WParam>(s.core.selected()), self(w));
  sendScrollInfo(w, SIF_RANGE | SIF_PAGE | SIF_POS);
  return index;
}

plat::LResult onGetCurSel(plat::Window w, plat::WParam, plat::LParam) { return state(w)->core.selected(); }
plat::LResult onGetCount(plat::Window w, plat::WParam, plat::LParam) { return state(w)->core.count(); }
plat::LResult onGetTop(plat::Window w, plat::WParam, plat::LParam) { return state(w)->core.top(); }
plat::LResult onGetItemData(plat::Window w, plat::WParam wp, plat::LParam) {
  return static_cast<plat::LResult>(state(w)->core.item(static_cast<int32_t>(static_cast<intptr_t>(wp))));
}
plat::LResult onSetItemData(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
  if (!s.core.setItem(index, static_cast<uintptr_t>(lp))) return LB_ERR;
  invalidateRow(w, s, index);
  return 0;
}

// Empties the model without notifying selChanged.
plat::LResult onReset(plat::Window w, plat::WParam, plat::LParam) {
  ListState& s = *state(w);
  s.core.clear();
  redrawAll(w, s);
  sendEmptyScrollInfo(w);
  return 0;
}

// Steps the selection one item, and answers 0 even when the move was refused. An owner list that
// did not scroll repaints only the old and new rows. The button-row list always refreshes fully,
// because button enabling depends on the selection when allEnabled is off.
plat::LResult onMove(plat::Window w, int delta) {
  ListState& s = *state(w);
  bool scrolled = false;
  const int32_t old = s.core.selected();
  if (!s.core.moveSelection(delta, &scrolled)) return 0;
  if (scrolled || s.buttonList) {
    redrawAll(w, s);
    if (scrolled) sendScrollInfo(w, SIF_POS);
  } else {
    invalidateRow(w, s, old);
    invalidateRow(w, s, s.core.selected());
  }
  // Every successful move is announced, unlike a selection set by request.
  notifyParent(w, s.msg->selChanged, static_cast<plat::WParam>(s.core.selected()), self(w));
  return 0;
}
plat::LResult onMoveUp(plat::Window w, plat::WParam, plat::LParam) { return onMove(w, -1); }
plat::LResult onMoveDown(plat::Window w, plat::WParam, plat::LParam) { return onMove(w, +1); }

// Only records the mark and paints nothing. OL_REDRAWPRESSED / BL_REDRAWPRESSED repaint the marked
// row.
plat::LResult onSetPressed(plat::Window w, plat::WParam wp, plat::LParam) {
  state(w)->core.setPressed(static_cast<int32_t>(static_cast<intptr_t>(wp)));
  return 0;
}
plat::LResult onRedrawPressed(plat::Window w, plat::WParam, plat::LParam) {
  ListState& s = *state(w);
  invalidateRow(w, s, s.core.pressed());
  return 0;
}
// The mark is already cleared, so the row to repaint has to come from wParam.
plat::LResult onClearPressed(plat::Window w, plat::WParam wp, plat::LParam) {
  ListState& s = *state(w);
  s.core.setPressed(-1);
  invalidateRow(w, s, static_cast<int32_t>(static_cast<intptr_t>(wp)));
  return 0;
}

// The core turns a scroll code (and the thumb position for tracking) into the change in top. If
// top did not change, nothing is sent. Otherwise the parent gets the row count and the negated
// delta, then the new position.
plat::LResult onVScroll(plat::Window w, plat::WParam wp, plat::LParam) {
  ListState& s = *state(w);
  const int32_t delta = s.core.scroll(scrollCode(wp), scrollPosition(wp));
  if (delta == 0) return 0;
  redrawAll(w, s);
  notifyParent(w, s.msg->scrolled, static_cast<plat::WParam>(s.core.rows()), static_cast<plat::LParam>(-delta));
  sendScrollInfo(w, SIF_POS);
  return 0;
}

// The item under a click; -1 when the row holds none.
int32_t itemAt(plat::Window w, ListState& s, plat::LParam lp) {
  // A non-positive row height would break the division below.
  if (s.rowHeight <= 0) return -1;
  const plat::Point p = plat::unpackPoint(lp);
  // Rejected before dividing, because integer division truncates toward zero and would put y = -10
  // in row 0.
  if (p.y < 0) return -1;
  // With a rowHeight of 30 and y = 95, row is 3. At top 5 that is item 8, as long as rows() > 3
  // and count > 8.
  const int32_t row = p.y / s.rowHeight;
  const int32_t index = s.core.top() + row;
  if (row >= s.core.rows() || index >= s.core.count()) return -1;
  return index;
}

// A click does not select by itself. It only asks the parent with selChanged carrying the clicked
// index, and the parent decides whether to set it. With more than one row, the shell press thread,
// if any, is also posted WM_SHELLPRESS.
plat::LResult clickDown(plat::Window w, ListState& s, plat::LParam lp) {
  const int32_t index = itemAt(w, s, lp);
  if (index < 0) return LB_ERR;
  if (s.core.rows() > 1) {
    if (const uint32_t shell = ShellPressThread()) plat::postThreadMessage(shell, WM_SHELLPRESS, 1, 0);
  }
  notifyParent(w, s.msg->selChanged, static_cast<plat::WParam>(index), self(w));
  return 0;
}

// A click on an empty row or past the rows is swallowed: the mouse-down reaches the parent only
// when it hit an item.
plat::LResult onMouseDown(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  const plat::LResult r = clickDown(w, s, lp);
  if (r == LB_ERR) return r;
  notifyParent(w, plat::kMsgMouseDown, wp, lp);
  return 0;
}

// A double-click only raises a flag. Activation waits for the following mouse-up.
plat::LResult onDoubleClick(plat::Window w, plat::WParam, plat::LParam) {
  state(w)->doubleClick = true;
  return 0;
}

// The mouse-up always reaches the parent. After a double-click it re-sends selChanged for the item
// under the pointer and then the activation, with the click point in lParam. No activation is sent
// if the pointer is off the items.
plat::LResult onMouseUp(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  notifyParent(w, plat::kMsgMouseUp, wp, lp);
  if (!s.doubleClick) return 0;
  s.doubleClick = false;
  if (clickDown(w, s, lp) != LB_ERR) notifyParent(w, s.msg->activated, 0, lp);
  return 0;
}

plat::LResult onOwnerCommand(plat::Window w, plat::WParam wp, plat::LParam lp) {
  return notifyParent(w, OL_COMMAND, wp, lp);
}

plat::LResult onOwnerDrawItem(plat::Window w, plat::WParam, plat::LParam lp) {
  return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
}

// A hidden list validates its area so the pending paint is dropped. Otherwise it paints into an
// off-screen buffer: background first, then every page row, including empty ones past the count.
plat::LResult onOwnerPaint(plat::Window w, plat::WParam, plat::LParam) {
  ListState& s = *state(w);
  if (!plat::isWindowVisible(w)) {
    plat::validate(w);
    return 0;
  }
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    dc.fillRect(plat::clientRect(w), kListFill);
    if (s.rowHeight <= 0) return;
    for (int32_t row = 0; row < s.core.rows(); ++row) drawOwnerRow(w, s, dc, row);
  });
  return 0;
}

// Answers that the background is handled. All drawing then happens in the double-buffered paint.
plat::LResult onErase(plat::Window, plat::WParam, plat::LParam) { return 1; }

// Clearing the user data sends any later message to the default procedure, through the null-state
// check in the window procedure.
plat::LResult onDestroy(plat::Window w, plat::WParam, plat::LParam) {
  delete state(w);
  plat::setUserData(w, 0);
  return 0;
}

// Runs before the creator attaches state, so it must not touch state(w).
plat::LResult onCreate(plat::Window, plat::WParam, plat::LParam) { return 0; }

constexpr MessageHandler kOwnerTable[] = {
    {plat::kMsgCreate, onCreate},          {plat::kMsgDestroy, onDestroy},
    {plat::kMsgPaint, onOwnerPaint},       {plat::kMsgEraseBackground, onErase},
    {LB_SETITEMHEIGHT, onSetItemHeight},   {OL_INSERT, onInsert},
    {OL_INSERTSORTED, onInsertSorted},     {OL_DELETE, onDelete},
    {LB_SETCURSEL, onSetCurSel},           {LB_GETCURSEL, onGetCurSel},
    {LB_GETCOUNT, onGetCount},             {LB_GETTOPINDEX, onGetTop},
    {LB_GETITEMDATA, onGetItemData},       {LB_SETITEMDATA, onSetItemData},
    {LB_RESETCONTENT, onReset},            {OL_MOVEUP, onMoveUp},
    {OL_MOVEDOWN, onMoveDown},             {OL_SETPRESSED, onSetPressed},
    {OL_REDRAWPRESSED, onRedrawPressed},   {OL_CLEARPRESSED, onClearPressed},
    {plat::kMsgVScroll, onVScroll},        {plat::kMsgMouseDown, onMouseDown},
    {plat::kMsgMouseUp, onMouseUp},        {plat::kMsgMouseDoubleClick, onDoubleClick},
    {plat::kMsgCommand, onOwnerCommand},   {plat::kMsgDrawItem, onOwnerDrawItem},
};

// Before the state exists, only kMsgCreate goes through the table. Handlers other than onCreate
// can therefore assume state(w) is set.
plat::LResult ownerProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (!state(w) && m != plat::kMsgCreate) return plat::defaultWindowProc(w, m, wp, lp);
  return dispatchByTable(kOwnerTable, w, m, wp, lp);
}

// ---- button-row list ----

plat::LResult onButtonDrawItem(plat::Window w, plat::WParam, plat::LParam lp) {
  // Handles draw requests from the row buttons, found by control id relative to firstId. Other ids
  // are the list's remaining skin buttons. The button's own record is forwarded with the row's
  // index, value and row state, and wParam carries the button id.
  ListState& s = *state(w);
  const auto* rec = reinterpret_cast<const plat::DrawItemRecord*>(lp);
  if (!rec) return 0;
  const int32_t row = rec->controlId - s.firstId;
  if (row < 0 || row >= static_cast<int32_t>(s.buttons.size())) return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
  ListDrawRecord r;
  r.item = *rec;
  const int32_t index = s.core.top() + row;
  r.itemId = index;
  const bool hasItem = row < s.core.rows() && index < s.core.count();
  r.itemData = hasItem ? s.core.item(index) : 0;
  uint32_t st = index == s.core.selected() ? row_state::kCurrent : row_state::kNormal;
  // The button's own selected flag means it is held down, so it adds kPressed.
  if (rec->state & plat::draw_item_state::kSelected) st |= row_state::kPressed;
  // A button with no item, or one disabled because only the selection is enabled, draws as kEmpty
  // whatever its other flags.
  if (!hasItem || (!s.allEnabled && index != s.core.selected())) st = row_state::kEmpty;
  r.item.state = st;
  if (notifyParent(w, plat::kMsgDrawItem, static_cast<plat::WParam>(rec->controlId), reinterpret_cast<plat::LParam>(&r)) == 0)
    DrawSkinButton(r.item, rec->window);  // a parent that draws nothing still gets the buttons
  return 1;
}

// A click on a row button becomes BL_ROWCLICKED carrying the button id and the item index. A
// button past the page reports index 0. Commands from other children pass through unchanged.
plat::LResult onButtonCommand(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ListState& s = *state(w);
  const int32_t id = plat::commandId(wp);
  const int32_t row = id - s.firstId;
  if (row < 0 || row >= static_cast<int32_t>(s.buttons.size())) return notifyParent(w, plat::kMsgCommand, wp, lp);
  const int32_t index = row < s.core.rows() ? s.core.top() + row : 0;
  notifyParent(w, BL_ROWCLICKED, static_cast<plat::WParam>(id), static_cast<plat::LParam>(index));
  return 0;
}

plat::LResult onButtonPaint(plat::Window w, plat::WParam, plat::LParam) {
  ListState& s = *state(w);
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    if (s.background)
      dc.copyFrom(client, *s.background.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, s.fill);
  });
  return 0;
}

// The lParam is treated as a flag: any non-zero value enables every row.
plat::LResult onSetAllEnabled(plat::Window w, plat::WParam, plat::LParam lp) {
  ListState& s = *state(w);
  s.allEnabled = lp != 0;
  refreshButtons(s);
  return 0;
}

// Both LB_SETCURSEL and BL_SELECT map to onSetCurSel, so the button-row list accepts either
// request.
constexpr MessageHandler kButtonTable[] = {
    {plat::kMsgCreate, onCreate},          {plat::kMsgDestroy, onDestroy},
    {plat::kMsgPaint, onButtonPaint},      {plat::kMsgEraseBackground, onErase},
    {LB_SETITEMHEIGHT, onSetItemHeight},   {BL_INSERT, onInsert},
    {BL_INSERTSORTED, onInsertSorted},     {BL_DELETE, onDelete},
    {LB_SETCURSEL, onSetCurSel},           {BL_SELECT, onSetCurSel},
    {LB_GETCURSEL, onGetCurSel},           {LB_GETCOUNT, onGetCount},
    {LB_GETTOPINDEX, onGetTop},            {LB_GETITEMDATA, onGetItemData},
    {LB_SETITEMDATA, onSetItemData},       {LB_RESETCONTENT, onReset},
    {BL_MOVEUP, onMoveUp},                 {BL_MOVEDOWN, onMoveDown},
    {BL_SETPRESSED, onSetPressed},         {BL_REDRAWPRESSED, onRedrawPressed},
    {BL_CLEARPRESSED, onClearPressed},     {BL_SETALLENABLED, onSetAllEnabled},
    {plat::kMsgVScroll, onVScroll},        {plat::kMsgMouseDown, onMouseDown},
    {plat::kMsgMouseUp, onMouseUp},        {plat::kMsgMouseDoubleClick, onDoubleClick},
    {plat::kMsgCommand, onButtonCommand},  {plat::kMsgDrawItem, onButtonDrawItem},
};

plat::LResult buttonProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (!state(w) && m != plat::kMsgCreate) return plat::defaultWindowProc(w, m, wp, lp);
  return dispatchByTable(kButtonTable, w, m, wp, lp);
}

plat::Window createList(const char16_t* cls, plat::WindowProc proc, plat::Window parent, int32_t x, int32_t y,
                        int32_t width, int32_t height) {
  // Double-click delivery is what produces kMsgMouseDoubleClick for onDoubleClick. The window is
  // created without a control id or visibility, and the callers show it once their state is
  // attached.
  if (!registerClassOnce(cls, std::move(proc), plat::kClassDoubleClicks | plat::kClassRedrawOnResize)) return {};
  plat::CreateWindowParams p;
  p.className = cls;
  p.style = plat::kStyleChild | plat::kStyleClipChildren;
  p.rect = plat::Rect{x, y, x + width, y + height};
  p.parent = parent;
  return plat::createWindow(p);
}

void loadRowButtons(plat::Window w, ListState& s) {
  // Without a skin the count is 0, so the loop below never reaches s.skin. Otherwise the count is
  // clamped to 0..kMaxRowButtons.
  const int32_t n = std::clamp(s.skin ? s.skin->getNumber(s.section, "ListBtNum").value_or(0) : 0, 0, kMaxRowButtons);
  const auto color = s.skin ? s.skin->getColor(s.section, "ListBtnTextColor") : std::nullopt;
  const auto textRect = s.skin ? s.skin->getRect(s.section, "ListBtnTextRect") : std::nullopt;
  const auto indexRect = s.skin ? s.skin->getRect(s.section, "ListBtnIndexTextRect") : std::nullopt;
  const auto lineLimit = s.skin ? s.skin->getNumber(s.section, "LineStringsNum") : std::nullopt;
  // A skin Background colour replaces the default fill used by onButtonPaint.
  if (auto bg = s.skin ? s.skin->getColor(s.section, "Background") : std::nullopt)
    s.fill = skinColor(bg->red, bg->green, bg->blue);
  for (int32_t i = 0; i < n; ++i) {
    // A row with no ListBtRect key gets an empty rectangle.
    const plat::Rect r = s.skin->getRect(s.section, "ListBtRect" + std::to_string(i)).value_or(plat::Rect{});
    const plat::Window b = CreateSkinButton(w, s.firstId + i, r);
    // A button that failed to create is skipped, so it adds no row.
    if (!b) continue;
    for (int st = 0; st < kSkinButtonStates; ++st)
      SetSkinButtonImage(b, st, SkinPicturePath(s.skin, s.section, "ListBtImg" + std::to_string(st)));
    if (color) {
      const plat::ColorRef c = skinColor(color->red, color->green, color->blue);
      SetSkinButtonTextColors(b, c, c, kDefaultDisabledTextColor);
    }
    SetSkinButtonTextFormat(b, plat::text_format::kWordBreak | plat::text_format::kEndEllipsis |
                                   plat::text_format::kNoPrefix);
    if (textRect) SetSkinButtonTextRect(b, *textRect);
    if (indexRect) SetSkinButtonIndexText(b, u"", *indexRect);
    if (lineLimit) SetSkinButtonLineLimit(b, *lineLimit);
    // Buttons start disabled. refreshButtons enables the ones that show items.
    plat::enableWindow(b, false);
    s.buttons.push_back(b);
  }
  // There is always at least one row, even when the skin defines no buttons.
  s.core.setRows(std::max<int32_t>(static_cast<int32_t>(s.buttons.size()), 1));
}

}  // namespace

// Relays between a host's list panel, its list and its scroll bar. The scroll info goes to the bar
// with wParam 1, which is the bar's redraw flag. The bar's scroll request goes to the list.
// Anything that is not one of these three messages is left to the caller by answering nullopt.
std::optional<plat::LResult> PassListPanelMessage(const ListPanel& parts, uint32_t message, plat::WParam wp,
                                                  plat::LParam lp,
                                                  const std::function<void(const ListDrawRecord&)>& drawRow) {
  switch (message) {
    case SBM_SETSCROLLINFO:
      if (parts.bar) plat::sendMessage(parts.bar, SBM_SETSCROLLINFO, 1, lp);
      return 0;
    case plat::kMsgVScroll:
      if (parts.list) plat::sendMessage(parts.list, plat::kMsgVScroll, wp, 0);
      return 0;
    case plat::kMsgDrawItem: {
      // Owner-list rows say so in their record; a button-row list's rows are
      // its child buttons. Both carry a ListDrawRecord.
      const auto* base = reinterpret_cast<const plat::DrawItemRecord*>(lp);
      if (!base) return 0;
      // A row is recognised either by the owner list's marker control type or because the drawing
      // window is a child of the list, which is true of a row button. Either way the record is a
      // full ListDrawRecord.
      const bool row = base->controlType == kDrawItemControlListRow ||
                       (parts.list && plat::parentOf(base->window) == parts.list);
      if (row) {
        drawRow(*reinterpret_cast<const ListDrawRecord*>(lp));
        return 1;
      }
      return HandleSkinButtonDrawItem(parts.panel, lp) ? 1 : 0;
    }
    default:
      return std::nullopt;
  }
}

// The state is attached only after createWindow returns, which is why onCreate ignores state. The
// row height starts at the full height until LB_SETITEMHEIGHT.
plat::Window CreateOwnerList(plat::Window parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  const plat::Window w = createList(kOwnerListClass, ownerProc, parent, x, y, width, height);
  if (!w) return {};
  auto* s = new ListState;
  s->listHeight = height;
  s->rowHeight = height;
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  plat::showWindow(w, true);
  plat::updateWindow(w);
  return w;
}

plat::Window CreateButtonList(plat::Window parent, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t firstButtonId, skin::SkinDocument* skin) {
  const plat::Window w = createList(kButtonListClass, buttonProc, parent, x, y, width, height);
  if (!w) return {};
  auto* s = new ListState;
  s->buttonList = true;
  s->msg = &kButtonMessages;
  s->listHeight = height;
  s->rowHeight = height;
  s->skin = skin;
  s->firstId = firstButtonId;
  // The skin section is named after the first button id, so several button-row lists in one skin
  // stay apart.
  s->section = "BtnOwnList" + std::to_string(firstButtonId);
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  loadRowButtons(w, *s);
  refreshButtons(*s);
  plat::showWindow(w, true);
  return w;
}

// Only stores the values. They take effect at the next LB_SETITEMHEIGHT, which is the only place
// that reads them. The class check keeps another window's user data from being taken for a
// ListState.
bool SetButtonListLayout(plat::Window list, int32_t columns, int32_t rowGap) {
  ListState* s = plat::className(list) == kButtonListClass ? state(list) : nullptr;
  if (!s) return false;
  s->columns = columns;
  s->rowGap = rowGap;
  return true;
}

bool SetButtonListTextFormat(plat::Window list, uint32_t format) {
  ListState* s = plat::className(list) == kButtonListClass ? state(list) : nullptr;
  if (!s) return false;
  for (const plat::Window b : s->buttons) SetSkinButtonTextFormat(b, format);
  refreshButtons(*s);
  return true;
}

// Snapshots the parent's drawing at offset into a bitmap of the list's client size. If the bitmap
// cannot be created, the call answers false and the previous backdrop stays.
bool SetButtonListBackground(plat::Window list, const plat::DeviceContext& source, plat::Point offset) {
  ListState* s = plat::className(list) == kButtonListClass ? state(list) : nullptr;
  if (!s) return false;
  const plat::Rect client = plat::clientRect(list);
  if (!s->background.create(client.size())) return false;
  s->background.dc->copyFrom(client, source, offset);
  plat::invalidate(list, nullptr, false);
  return true;
}

// The row is a button position, not an item index.
plat::Window ButtonListRow(plat::Window list, int32_t row) {
  ListState* s = plat::className(list) == kButtonListClass ? state(list) : nullptr;
  if (!s || row < 0 || row >= static_cast<int32_t>(s->buttons.size())) return {};
  return s->buttons[static_cast<size_t>(row)];
}

const ListCore* ListModel(plat::Window list) {
  const plat::String16 cls = plat::className(list);
  if (cls != kOwnerListClass && cls != kButtonListClass) return nullptr;
  const ListState* s = state(list);
  return s ? &s->core : nullptr;
}

}  // namespace tunora::controls
