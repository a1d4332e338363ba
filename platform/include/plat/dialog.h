// Dialogs: templates (read from our text resource format, or built in
// memory), and the dialog manager that turns a template into a window with
// its controls and runs it - modal (nested to any depth on runModalLoop),
// modeless, or as a child page inside another dialog.
//
// The resource format is described in platform/src/dialog/README.md.
//
// A dialog procedure sees every message of the dialog window first and
// answers true for what it handled. It gets kMsgInitDialog once the controls
// exist, kMsgCommand from buttons, edits and combos, kMsgNotify from list
// views, tabs and up-downs, and kMsgHScroll / kMsgVScroll from track bars.
// A command kIdOk or kIdCancel that the procedure leaves alone ends the
// dialog with that id; closing the window (kMsgClose) is kIdCancel.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plat/geometry.h"
#include "plat/message.h"
#include "plat/status.h"
#include "plat/text.h"

namespace plat {

// Command ids every dialog understands, and the results of message boxes.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;
// A control id for texts and pictures nobody addresses.
inline constexpr int32_t kIdStatic = -1;

// Messages to a dialog procedure.
enum : uint32_t {
  kMsgInitDialog = 0x0110,   // lParam: the initialisation parameter
  // To a control: which keys it handles itself. wParam: the key code; the
  // answer is a set of kWant* bits. The dialog navigates with the rest.
  kMsgGetDialogCode = 0x0087,
};
inline constexpr uint32_t kWantArrows = 0x1;
inline constexpr uint32_t kWantTab = 0x2;
inline constexpr uint32_t kWantReturn = 0x4;
inline constexpr uint32_t kWantEscape = 0x8;
inline constexpr uint32_t kWantChars = 0x10;

// Window style bits the dialog manager gives controls and pages (in the
// general style band, below the class styles).
inline constexpr uint32_t kStyleTabStop = 0x1000;     // Tab stops here
inline constexpr uint32_t kStyleGroup = 0x2000;       // starts a group (radio buttons, arrow keys)
inline constexpr uint32_t kStyleDialogPage = 0x4000;  // a child dialog: Tab walks into it

enum class ControlKind : uint8_t {
  PushButton, CheckBox, RadioButton, GroupBox, Text, Bitmap, Icon,
  Edit, Combo, ListView, TrackBar, UpDown, Tab, Progress,
};
// The resource keyword of a kind ("push", "check", ...).
std::string_view controlKindName(ControlKind kind);

namespace control_flag {
inline constexpr uint32_t kTabStop = 0x1;
inline constexpr uint32_t kGroup = 0x2;
inline constexpr uint32_t kDefault = 0x4;    // push button pressed by Enter
inline constexpr uint32_t kHidden = 0x8;
inline constexpr uint32_t kDisabled = 0x10;
inline constexpr uint32_t kCenter = 0x20;    // text: centred
inline constexpr uint32_t kWrap = 0x40;      // text: wrapped over lines
inline constexpr uint32_t kPassword = 0x80;  // edit
inline constexpr uint32_t kReadOnly = 0x100; // edit
inline constexpr uint32_t kNumber = 0x200;   // edit: digits only
inline constexpr uint32_t kVertical = 0x400; // track bar
inline constexpr uint32_t kRight = 0x800;    // text: right-aligned
inline constexpr uint32_t kMultiLine = 0x1000;  // edit: several wrapped lines, scrolled (read-only)
}  // namespace control_flag

// Standard icons (message boxes; the Icon control kind).
enum class StandardIcon : uint8_t { None, Exclamation, Stop, Information, Question };

struct ControlTemplate {
  ControlKind kind = ControlKind::Text;
  int32_t id = kIdStatic;
  Rect rect;            // in the dialog's client coordinates
  String16 text;
  uint32_t flags = 0;   // control_flag bits
  int32_t bitmapId = 0; // Bitmap: a bitmap declared in the same resources
  int32_t limit = 0;    // Edit: most characters (0: the default, kMaxPath - 1)
  int32_t buddyId = kIdStatic;  // UpDown: the edit it drives
  StandardIcon icon = StandardIcon::None;  // Icon
};

enum class DialogKind : uint8_t {
  Popup,  // a top-level window with a caption band, modal or modeless
  Page,   // a child window inside another dialog, no caption
};

struct DialogTemplate {
  int32_t id = 0;
  String16 caption;
  Rect rect;  // client area: position (screen or parent) and size
  DialogKind kind = DialogKind::Popup;
  bool centered = false;  // centred over the owner (the screen without one)
  std::vector<ControlTemplate> controls;
};

struct BitmapResource {
  int32_t id = 0;
  String16 file;  // below the program directory, '\' separated
};

// What one resource file holds.
struct DialogResources {
  std::vector<DialogTemplate> dialogs;
  std::vector<BitmapResource> bitmaps;
  const DialogTemplate* find(int32_t id) const;
  const BitmapResource* findBitmap(int32_t id) const;
};

// Limits the reader enforces.
inline constexpr size_t kMaxResourceBytes = 1u << 20;
inline constexpr size_t kMaxDialogsPerResource = 512;
inline constexpr size_t kMaxControlsPerDialog = 256;
inline constexpr size_t kMaxResourceTextLength = 1024;  // characters of one text
inline constexpr int32_t kMaxDialogExtent = 4096;       // pixels, each coordinate

// Reads resource text. On failure *out is left alone and *error names the
// line and the fault ("line 12: duplicate control id 1031").
Status parseDialogResources(std::string_view text, DialogResources* out, std::string* error);

// Caption band height of pop-up dialogs, above the client area.
inline constexpr int32_t kDialogCaptionHeight = 40;

using DialogProc = std::function<bool(Window dialog, uint32_t message, WParam, LParam)>;

struct DialogParams {
  const DialogTemplate* dialog = nullptr;
  const DialogResources* resources = nullptr;  // for bitmap ids; may be null
  Window owner;    // pop-ups: the owner (disabled while modal)
  Window parent;   // pages: the dialog they live in
  DialogProc proc; // may be empty
  LParam initParam = 0;
  bool show = true;  // modeless dialogs and pages: shown once initialised
};

// Runs a pop-up dialog modally and returns the value given to endDialog
// (kIdCancel when closed, when its owner went or when a quit request ended
// the loop; *end tells which). Modal dialogs nest to any depth.
intptr_t runModalDialog(const DialogParams& params, ModalEnd* end = nullptr);
// Creates a modeless pop-up or a page (by the template's kind). A modeless
// dialog's owner feeds its messages through isDialogMessage for keyboard
// navigation. Null on failure.
Window createDialog(const DialogParams& params);
// Ends a modal dialog with a result (its loop returns), or destroys a
// modeless one. False when the window is not a dialog.
bool endDialog(Window dialog, intptr_t result);
bool isDialog(Window window);
// The answer to the message the dialog procedure is handling (a procedure
// answers true for "handled"; messages that want a value, such as a tab's
// kSelChanging, take it from here). 0 unless set.
void setDialogResult(Window dialog, LResult result);

// Keyboard navigation for a message meant for the dialog or anything in it:
// Tab / Shift+Tab across tab stops (into pages), arrows inside a group,
// Enter for the focused or default push button, Escape as kIdCancel. True
// when it consumed the message.
bool isDialogMessage(Window dialog, const Message& msg);
// The tab stops of the dialog in order (visible and enabled only).
std::vector<Window> dialogTabStops(Window dialog);
// Moves the focus to the next (or previous) tab stop.
void nextTabStop(Window dialog, bool backwards);

// Controls by id (the dialog's own, then those of its pages).
Window dialogItem(Window dialog, int32_t id);
bool setItemText(Window dialog, int32_t id, StringView16 text);
String16 itemText(Window dialog, int32_t id);
// Decimal number of an item's text: digits only (anything else gives
// `ok` false and 0), at most ten digits, saturated at 4294967295; empty is 0.
uint32_t itemNumber(Window dialog, int32_t id, bool* ok = nullptr);
bool setItemNumber(Window dialog, int32_t id, uint32_t value);
// Parses text the way itemNumber does.
uint32_t parseSaturatedNumber(StringView16 text, bool* ok = nullptr);
bool enableItem(Window dialog, int32_t id, bool enable);
bool showItem(Window dialog, int32_t id, bool show);
// Check boxes and radio buttons.
bool isChecked(Window dialog, int32_t id);
void setChecked(Window dialog, int32_t id, bool checked);
// Checks `id` and unchecks the other radio buttons first..last.
void checkRadio(Window dialog, int32_t first, int32_t last, int32_t id);

}  // namespace plat
