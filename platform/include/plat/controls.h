// Standard controls: the window classes the dialog manager creates from
// templates, and the functions that drive them. Each function sends the
// control's own message, so a subclassed control sees every request.
//
// Notifications go to the parent:
//   - buttons, check boxes, radio buttons: kMsgCommand, code kButtonClicked;
//   - edits: kMsgCommand, codes kEditChanged and kEditKillFocus;
//   - multi-line edits (read-only): none;
//   - combos: kMsgCommand, code kComboSelChange (only for the user's choice);
//   - list views, tabs, up-downs: kMsgNotify with lParam pointing to a
//     NotifyHeader (or a record that starts with one);
//   - track bars: kMsgHScroll (horizontal) or kMsgVScroll (vertical), wParam
//     packScroll(code, position), lParam the bar's window id.
// Every control registers its class on first use (registerStandardControls).
#pragma once
#include <cstdint>
#include <vector>

#include "plat/dialog.h"
#include "plat/geometry.h"
#include "plat/gfx/font.h"
#include "plat/message.h"
#include "plat/text.h"

namespace plat {

inline constexpr char16_t kStaticClassName[] = u"STATIC";
inline constexpr char16_t kEditClassName[] = u"EDIT";
inline constexpr char16_t kMultiLineEditClassName[] = u"MULTILINEEDIT";
inline constexpr char16_t kComboClassName[] = u"COMBOBOX";
inline constexpr char16_t kListViewClassName[] = u"LISTVIEW";
inline constexpr char16_t kTrackBarClassName[] = u"TRACKBAR";
inline constexpr char16_t kUpDownClassName[] = u"UPDOWN";
inline constexpr char16_t kTabClassName[] = u"TABCONTROL";
inline constexpr char16_t kProgressClassName[] = u"PROGRESS";

// Registers every standard control class (and the stock button). True when
// all are registered.
bool registerStandardControls();

// Class style bits (kept above the general style bits).
// Buttons (class "BUTTON"; kButtonPushLike / kButtonOwnerDraw in button.h)
inline constexpr uint32_t kButtonCheckBox = 0x40000;
inline constexpr uint32_t kButtonRadio = 0x80000;
inline constexpr uint32_t kButtonGroupBox = 0x100000;
inline constexpr uint32_t kButtonDefault = 0x200000;   // the push button Enter presses
// Static
inline constexpr uint32_t kStaticCenter = 0x10000;
inline constexpr uint32_t kStaticWrap = 0x20000;
inline constexpr uint32_t kStaticRight = 0x40000;
inline constexpr uint32_t kStaticBitmap = 0x80000;
inline constexpr uint32_t kStaticIcon = 0x100000;
// Edit
inline constexpr uint32_t kEditPassword = 0x10000;
inline constexpr uint32_t kEditReadOnly = 0x20000;
inline constexpr uint32_t kEditNumber = 0x40000;
// Track bar
inline constexpr uint32_t kTrackVertical = 0x10000;

// Notification codes (kMsgCommand's high half, or NotifyHeader::code).
inline constexpr uint16_t kEditChanged = 0x300;
inline constexpr uint16_t kEditKillFocus = 0x200;
inline constexpr uint16_t kComboSelChange = 1;
inline constexpr uint16_t kComboDropDown = 7;

struct NotifyHeader {
  Window from;
  int32_t id = 0;
  uint32_t code = 0;
};

// ---- buttons ----
namespace button {
bool checked(Window button);
void setChecked(Window button, bool checked);
// Presses the button as a tap would (kMsgCommand to the parent).
void click(Window button);
}  // namespace button

// ---- static text and pictures ----
namespace static_control {
// Bitmap statics: the picture to show (device path), kept by the control.
bool setImageFile(Window control, StringView16 devicePath);
void setIcon(Window control, StandardIcon icon);
}  // namespace static_control

// ---- edit ----
namespace edit {
inline constexpr int32_t kDefaultLimit = static_cast<int32_t>(kMaxPath) - 1;
inline constexpr int32_t kNumberDigits = 10;
// Most characters the edit takes (typed or set; longer text is cut).
void setLimit(Window edit, int32_t limit);
int32_t limit(Window edit);
void setReadOnly(Window edit, bool readOnly);
// Where typing goes (0..length).
int32_t caret(Window edit);
}  // namespace edit

// ---- multi-line edit (read-only) ----
// Long texts (descriptions, notices): word-wrapped to the width, Japanese
// and Chinese included; scrolled by dragging the text, by the scroll bar that
// appears when the text is taller than the control, and by Up, Down, Page Up,
// Page Down, Home and End. The text is the window text (setItemText works).
// kMsgSetFont takes wParam = const FontPtr* (copied; lParam non-zero
// redraws); without one the dialogs' body font is used.
namespace multiline_edit {
void setFont(Window edit, FontPtr font);
// Lines of the wrapped text, and the first one shown (0 at the top).
int32_t lineCount(Window edit);
int32_t firstVisibleLine(Window edit);
// Scrolls so that `line` is the first shown, as far as the text allows;
// returns the first line shown afterwards.
int32_t scrollToLine(Window edit, int32_t line);
}  // namespace multiline_edit

// ---- drop-down list combo ----
namespace combo {
inline constexpr int32_t kNone = -1;
// Adds an item at the end; returns its index.
int32_t addItem(Window combo, StringView16 text, uintptr_t data = 0);
// Removes every item and the selection.
void reset(Window combo);
int32_t count(Window combo);
int32_t selection(Window combo);  // kNone when nothing is selected
// Selects an index (kNone or out of range clears); no notification.
bool select(Window combo, int32_t index);
String16 itemText(Window combo, int32_t index);
uintptr_t itemData(Window combo, int32_t index);
bool setItemData(Window combo, int32_t index, uintptr_t data);
// The index of the first item whose data equals `data`, else kNone.
int32_t findData(Window combo, uintptr_t data);
bool isDroppedDown(Window combo);
void showDropDown(Window combo, bool show);
}  // namespace combo

// ---- report list view ----
namespace listview {
inline constexpr int32_t kNone = -1;
enum : uint32_t {
  kItemChanged = 1,   // the selection moved (NotifyListView::item is the new one)
  kDoubleTap = 2,     // a row was double-tapped
  kDeleteItem = 3,    // a row is being removed; data is about to go
};
struct NotifyListView {
  NotifyHeader header;
  int32_t item = kNone;
  uintptr_t data = 0;
};
int32_t insertColumn(Window list, int32_t index, StringView16 text, int32_t width);
int32_t columnCount(Window list);
// Adds a row at `index` (clamped to the end) with the first column's text.
int32_t insertItem(Window list, int32_t index, StringView16 text, uintptr_t data = 0);
bool setItemText(Window list, int32_t item, int32_t column, StringView16 text);
String16 itemText(Window list, int32_t item, int32_t column);
uintptr_t itemData(Window list, int32_t item);
int32_t count(Window list);
// Removes every row; each sends kDeleteItem first so owners free their data.
void deleteAll(Window list);
bool deleteItem(Window list, int32_t item);
int32_t selection(Window list);
// Selects (and scrolls to) a row; kNone clears. Sends kItemChanged on change.
bool select(Window list, int32_t item);
int32_t topIndex(Window list);
bool ensureVisible(Window list, int32_t item);
inline constexpr int32_t kRowHeight = 40;
inline constexpr int32_t kHeaderHeight = 36;
}  // namespace listview

// ---- track bar ----
namespace trackbar {
enum : uint16_t {
  kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3,
  kThumbPosition = 4,  // the drag ended here
  kThumbTrack = 5,     // while dragging
  kEndTrack = 8,       // after any change by the user
};
void setRange(Window bar, int32_t minimum, int32_t maximum);
int32_t minimum(Window bar);
int32_t maximum(Window bar);
// Clamped to the range; no notification.
void setPosition(Window bar, int32_t position);
int32_t position(Window bar);
}  // namespace trackbar
inline constexpr WParam packScroll(uint16_t code, int32_t position) {
  return (static_cast<WParam>(static_cast<uint32_t>(position)) << 16) | code;
}
inline constexpr uint16_t scrollCode(WParam wp) { return static_cast<uint16_t>(wp & 0xFFFF); }
inline constexpr int32_t scrollPosition(WParam wp) { return static_cast<int32_t>(static_cast<uint32_t>(wp >> 16)); }

// ---- up-down with a buddy edit ----
namespace updown {
enum : uint32_t { kDeltaPos = 1 };  // answer non-zero to refuse the step
struct NotifyUpDown {
  NotifyHeader header;
  int32_t position = 0;
  int32_t delta = 0;
};
void setBuddy(Window updown, Window buddy);
Window buddy(Window updown);
void setRange(Window updown, int32_t minimum, int32_t maximum);
// Clamped; the buddy shows it.
void setPosition(Window updown, int32_t position);
// The buddy's number clamped to the range (the buddy is rewritten when it
// held something else), or the last position without a buddy.
int32_t position(Window updown);
}  // namespace updown

// ---- tab control ----
namespace tab {
inline constexpr int32_t kNone = -1;
enum : uint32_t {
  kSelChanging = 1,  // answer non-zero to keep the current tab
  kSelChange = 2,
};
int32_t insertItem(Window tabs, int32_t index, StringView16 text, uintptr_t data = 0);
bool setItemText(Window tabs, int32_t index, StringView16 text);
void deleteAll(Window tabs);
int32_t count(Window tabs);
int32_t selection(Window tabs);
// Selects without notifications.
bool select(Window tabs, int32_t index);
uintptr_t itemData(Window tabs, int32_t index);
// The part below the tab strip where pages go, in the tab control's parent's
// client coordinates.
Rect displayArea(Window tabs);
inline constexpr int32_t kStripHeight = 48;
}  // namespace tab

// ---- progress bar ----
namespace progress {
void setRange(Window bar, int32_t minimum, int32_t maximum);
// Clamped to the range.
void setPosition(Window bar, int32_t position);
int32_t position(Window bar);
}  // namespace progress

}  // namespace plat
