// The kit's two lists. Both hold pointer-sized item values that the parent
// owns and let the parent draw each row.
//
// Owner list (class "PlenOwnList0.1"): the parent paints rows through
// kMsgDrawItem (wParam: the list's window id; lParam: ListDrawRecord*).
// Button-row list (class "PlenBtnOwnList0.1"): each row is a SkinButton from
// skin section "BtnOwnList%d" (the first button id); the parent sets the
// row's caption from the record and calls DrawSkinButton(record.item,
// button).
//
// Hosts build the usual arrangement: a placeholder panel ("PlenRichList0.1")
// at the list rectangle whose procedure they replace, the list and a line
// scroll bar inside it. The panel receives the list's kMsgDrawItem,
// SBM_SETSCROLLINFO (wParam: the list's window id) and notifications, and
// passes the scroll bar's kMsgVScroll on to the list.
//
// Choices (the sound reading where the arithmetic would go wrong):
// - The selection and the pressed mark stay on their items through deletes,
//   inserts and scrolling; a deleted selection leaves none. Top stays in
//   range.
// - An insert index above the count, or a list that cannot grow, answers
//   LB_ERR.
// - The button-row list never has more rows than row buttons, and the item
//   of a row is always top + row (also after line scrolls, thumb tracking
//   and page-mode selects).
// - Inserting or setting an item refreshes the row that shows it, if any.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "app/skin/skin_document.h"
#include "controls/kit_messages.h"
#include "controls/list_core.h"
#include "plat/button.h"
#include "plat/window.h"

namespace tunora::controls {

inline constexpr char16_t kOwnerListClass[] = u"PlenOwnList0.1";
inline constexpr char16_t kButtonListClass[] = u"PlenBtnOwnList0.1";

// The owner list's private requests and notifications.
enum : uint32_t {
  OL_INSERT = 0x464,          // wParam index, lParam value -> index or LB_ERR
  OL_ACTIVATED = 0x465,       // to parent: wParam 0, lParam packPoint(click)
  OL_INSERTSORTED = 0x466,    // lParam value (a const char16_t*) -> index
  OL_SELCHANGED = 0x467,      // to parent: wParam absolute index (-1 none), lParam list id
  OL_DELETE = 0x468,          // wParam index -> index or LB_ERR
  OL_MOVEUP = 0x469,
  OL_MOVEDOWN = 0x46A,
  OL_REDRAWPRESSED = 0x46B,
  OL_CLEARPRESSED = 0x46C,    // wParam index
  OL_SETPRESSED = 0x46D,      // wParam index
  OL_SCROLLED = 0x46E,        // to parent: wParam rows, lParam -delta
  OL_COMMAND = 0x478,         // to parent: a child's kMsgCommand, same parameters
};
// The button-row list's private requests and notifications.
enum : uint32_t {
  BL_INSERT = 0x4B4,
  BL_ACTIVATED = 0x4B5,
  BL_INSERTSORTED = 0x4B6,
  BL_SELECT = 0x4B7,          // request (like LB_SETCURSEL) and notification (index, list id)
  BL_DELETE = 0x4B8,
  BL_MOVEUP = 0x4B9,
  BL_MOVEDOWN = 0x4BA,
  BL_REDRAWPRESSED = 0x4BB,
  BL_CLEARPRESSED = 0x4BC,
  BL_SETPRESSED = 0x4BD,
  BL_SCROLLED = 0x4BE,
  BL_SETALLENABLED = 0x4BF,   // lParam: flag
  BL_ROWCLICKED = 0x4C7,      // to parent: wParam button id, lParam item index (0 past the rows)
};
// LB_SETCURSEL / BL_SELECT lParam 2 on a button-row list: page mode.
inline constexpr plat::LParam kSelectPageMode = 2;

// Row states in the record.
namespace row_state {
inline constexpr uint32_t kPressed = 0x1;
inline constexpr uint32_t kNormal = 0x2;
inline constexpr uint32_t kEmpty = 0x4;
inline constexpr uint32_t kCurrent = 0x10;
}  // namespace row_state

inline constexpr uint32_t kDrawItemControlListRow = 0x4C1;

// What a list's kMsgDrawItem carries. `item` is a full button record (the
// button-row list passes it to DrawSkinButton); for the owner list its dc
// and rect are where the row goes.
struct ListDrawRecord {
  plat::DrawItemRecord item;
  int32_t itemId = 0;       // the item index
  uintptr_t itemData = 0;   // the item value, 0 for an empty row
};

plat::Window CreateOwnerList(plat::Window parent, int32_t x, int32_t y, int32_t width, int32_t height);
plat::Window CreateButtonList(plat::Window parent, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t firstButtonId, skin::SkinDocument* skin);

// What a host's list panel passes on between its list and scroll bar:
// SBM_SETSCROLLINFO from the list to the bar, kMsgVScroll from the bar to
// the list, and the list's kMsgDrawItem (an owner-list row, or a row button
// of a button-row list) to `drawRow`; any other kMsgDrawItem goes to the
// panel's own skin buttons. nullopt: a message the panel handles itself.
struct ListPanel {
  plat::Window panel;
  plat::Window list;
  plat::Window bar;
};
std::optional<plat::LResult> PassListPanelMessage(const ListPanel& parts, uint32_t message, plat::WParam wp,
                                                  plat::LParam lp,
                                                  const std::function<void(const ListDrawRecord&)>& drawRow);

// Button-row list settings the owner makes directly.
bool SetButtonListLayout(plat::Window list, int32_t columns, int32_t rowGap);  // before LB_SETITEMHEIGHT
bool SetButtonListTextFormat(plat::Window list, uint32_t format);
// Takes the list's background from the parent's drawing at `offset`.
bool SetButtonListBackground(plat::Window list, const plat::DeviceContext& source, plat::Point offset);
// Row button i (null past the buttons).
plat::Window ButtonListRow(plat::Window list, int32_t row);

// The model behind either list (tests, hosts that read it directly).
const ListCore* ListModel(plat::Window list);

}  // namespace tunora::controls
