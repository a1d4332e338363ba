// The dialog manager: dialog windows made from templates, their controls,
// modal and modeless running, pages, and keyboard navigation.
//
// A dialog's own state (procedure, result, whether it ended) lives in a
// table keyed by window id, held through shared pointers so that a modal
// loop still reads its result after the window is gone.
#include <mutex>
#include <unordered_map>

#include "dialog/theme.h"
#include "plat/button.h"
#include "plat/controls.h"
#include "plat/dialog.h"
#include "plat/display.h"
#include "plat/input.h"
#include "plat/paths.h"
#include "plat/window.h"

namespace plat {
namespace {

constexpr char16_t kDialogClassName[] = u"DIALOG";

// Per-dialog record shared by the table, the window procedure and a running modal loop: endDialog
// writes ended and result, and the loop reads them after it returns.
struct DialogState {
  DialogProc proc;
  DialogKind kind = DialogKind::Popup;
  bool modal = false;
  bool ended = false;
  intptr_t result = kIdCancel;
  LResult messageResult = 0;  // set by the procedure through setDialogResult
  Window lastFocus;  // restored when the dialog gets the focus back
};

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<uint32_t, std::shared_ptr<DialogState>>& table() {
  static std::unordered_map<uint32_t, std::shared_ptr<DialogState>> t;
  return t;
}
// Looks up the state under the lock and returns a shared pointer to it, so the caller keeps the
// state alive even after kMsgFinalDestroy erases the entry. Returns null for windows that are not
// in the table.
std::shared_ptr<DialogState> stateOf(Window w) {
  std::lock_guard lock(tableMutex());
  auto it = table().find(w.id);
  return it == table().end() ? nullptr : it->second;
}

// Walks the parent chain upward from w, so a window counts as its own ancestor. A null w returns
// false.
bool isAncestorOrSelf(Window ancestor, Window w) {
  for (Window p = w; p; p = parentOf(p))
    if (p == ancestor) return true;
  return false;
}

Window topLevelOf(Window w) {
  Window top = w;
  while (parentOf(top)) top = parentOf(top);
  return top;
}

// A push button is a window of the button class with none of the check-box, radio or group-box
// bits set. isAnyButton below also accepts check boxes and radio buttons.
bool isPushButton(Window w) {
  return equalsNoCase(className(w), kButtonClassName) &&
         !(windowStyle(w) & (kButtonCheckBox | kButtonRadio | kButtonGroupBox));
}
bool isAnyButton(Window w) {
  return equalsNoCase(className(w), kButtonClassName) && !(windowStyle(w) & kButtonGroupBox);
}

// Every kind gets the background fill. Only popups also get a caption band kDialogCaptionHeight
// tall, caption text inset 14 pixels on each side, and a 1-pixel border.
void paintDialog(Window w, const DialogState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    dc.fillRect(r, theme::kDialogBack);
    if (st.kind != DialogKind::Popup) return;
    const Rect band{0, 0, r.right, kDialogCaptionHeight};
    dc.fillRect(band, theme::kCaptionBack);
    theme::text(dc, Rect{band.left + 14, band.top, band.right - 14, band.bottom}, windowText(w), theme::kCaptionText,
                text_format::kVCenter | text_format::kSingleLine | text_format::kEndEllipsis, theme::captionFont());
    theme::frame(dc, r, theme::kBorder, 1);
  });
}

// The dialog procedure sees each message first. When it returns true, this returns the value the
// procedure stored through setDialogResult, except for erase-background, which always returns 1.
// Messages the procedure does not handle fall through to the defaults below.
LResult dialogWindowProc(Window w, uint32_t message, WParam wParam, LParam lParam) {
  const auto st = stateOf(w);
  if (st && st->proc) {
    // If the procedure sends another message to this dialog while handling one, the inner call
    // clears and then restores messageResult, so the outer message's answer is not overwritten.
    const LResult saved = st->messageResult;  // nested messages keep their own answers
    st->messageResult = 0;
    const bool handled = st->proc(w, message, wParam, lParam);
    const LResult answer = st->messageResult;
    st->messageResult = saved;
    if (handled) return message == kMsgEraseBackground ? 1 : answer;
  }
  switch (message) {
    case kMsgPaint:
      if (st) paintDialog(w, *st);
      else validate(w);
      return 0;
    case kMsgEraseBackground:
      return 1;  // the paint covers everything
    case kMsgClose:
      // Closing is Cancel.
      sendMessage(w, kMsgCommand, packCommand(static_cast<uint16_t>(kIdCancel), kButtonClicked), 0);
      return 0;
    case kMsgCommand: {
      const uint16_t id = commandId(wParam);
      // Only popups end on Ok or Cancel. Pages ignore these commands, so a close request reaches
      // endDialog only for popups.
      if (st && st->kind == DialogKind::Popup && (id == kIdOk || id == kIdCancel)) endDialog(w, id);
      return 0;
    }
    case kMsgSetFocus:
      // The dialog itself holds no focus: hand it to the control that had it.
      if (st && st->lastFocus && windowExists(st->lastFocus) && isAncestorOrSelf(w, st->lastFocus)) {
        setFocus(st->lastFocus);
      } else {
        // Used when there is no remembered focus, or when that window is gone or has moved outside
        // the dialog.
        auto stops = dialogTabStops(w);
        if (!stops.empty()) setFocus(stops.front());
      }
      return 0;
    case kMsgFinalDestroy: {
      // This drops only the table's reference. A modal loop that holds its own shared pointer can
      // still read ended and result afterwards.
      std::lock_guard lock(tableMutex());
      table().erase(w.id);
      return 0;
    }
    default:
      return defaultWindowProc(w, message, wParam, lParam);
  }
}

bool registerDialogClass() {
  if (isClassRegistered(kDialogClassName)) return true;
  WindowClass c;
  c.name = kDialogClassName;
  c.proc = dialogWindowProc;
  return registerClass(c) || isClassRegistered(kDialogClassName);
}

struct ClassAndStyle {
  const char16_t* cls;
  uint32_t style;
};

// Maps a template kind and its flags to a class and style bits. For example, a PushButton with
// kDefault gets kButtonPushLike | kButtonDefault. A multi-line edit ignores the password,
// read-only and number flags. A kind not listed falls back to a plain static control.
ClassAndStyle classFor(const ControlTemplate& c) {
  using namespace control_flag;
  switch (c.kind) {
    case ControlKind::PushButton:
      return {kButtonClassName, kButtonPushLike | ((c.flags & kDefault) ? kButtonDefault : 0u)};
    case ControlKind::CheckBox: return {kButtonClassName, kButtonCheckBox};
    case ControlKind::RadioButton: return {kButtonClassName, kButtonRadio};
    case ControlKind::GroupBox: return {kButtonClassName, kButtonGroupBox};
    case ControlKind::Text:
      return {kStaticClassName, ((c.flags & kCenter) ? kStaticCenter : 0u) | ((c.flags & kWrap) ? kStaticWrap : 0u) |
                                    ((c.flags & kRight) ? kStaticRight : 0u)};
    case ControlKind::Bitmap: return {kStaticClassName, kStaticBitmap};
    case ControlKind::Icon: return {kStaticClassName, kStaticIcon};
    case ControlKind::Edit:
      if (c.flags & kMultiLine) return {kMultiLineEditClassName, 0};
      return {kEditClassName, ((c.flags & kPassword) ? kEditPassword : 0u) | ((c.flags & kReadOnly) ? kEditReadOnly : 0u) |
                                  ((c.flags & kNumber) ? kEditNumber : 0u)};
    case ControlKind::Combo: return {kComboClassName, 0};
    case ControlKind::ListView: return {kListViewClassName, 0};
    case ControlKind::TrackBar: return {kTrackBarClassName, (c.flags & kVertical) ? kTrackVertical : 0u};
    case ControlKind::UpDown: return {kUpDownClassName, 0};
    case ControlKind::Tab: return {kTabClassName, 0};
    case ControlKind::Progress: return {kProgressClassName, 0};
  }
  return {kStaticClassName, 0};
}

// Creates the template's controls in order, moved down by offsetY (the caption height for popups).
// If any createWindow fails, this returns false and leaves the controls already made for the
// caller to destroy with the dialog.
bool createControls(Window dlg, const DialogParams& params, int32_t offsetY) {
  const DialogTemplate& t = *params.dialog;
  std::vector<std::pair<Window, int32_t>> buddies;
  for (const ControlTemplate& c : t.controls) {
    const ClassAndStyle cs = classFor(c);
    CreateWindowParams p;
    p.className = cs.cls;
    p.title = c.text;
    // Controls are visible unless kHidden is set. The disabled, tab-stop and group flags map
    // directly to window styles.
    p.style = kStyleChild | cs.style | ((c.flags & control_flag::kHidden) ? 0u : kStyleVisible) |
              ((c.flags & control_flag::kDisabled) ? kStyleDisabled : 0u) |
              ((c.flags & control_flag::kTabStop) ? kStyleTabStop : 0u) |
              ((c.flags & control_flag::kGroup) ? kStyleGroup : 0u);
    p.rect = c.rect.offset(0, offsetY);
    p.parent = dlg;
    p.controlId = c.id;
    const Window w = createWindow(p);
    if (!w) return false;
    switch (c.kind) {
      case ControlKind::Edit:
        if (c.limit > 0) edit::setLimit(w, c.limit);
        break;
      case ControlKind::Bitmap:
        // A bitmap loads only when resources are given and contain bitmapId. The file path is
        // taken relative to the program directory; otherwise the control stays blank.
        if (params.resources)
          if (const BitmapResource* b = params.resources->findBitmap(c.bitmapId))
            static_control::setImageFile(w, joinDevicePath(programDirectory(), b->file));
        break;
      case ControlKind::Icon:
        static_control::setIcon(w, c.icon);
        break;
      case ControlKind::UpDown:
        // A buddyId of kIdStatic means the up-down control has no buddy.
        if (c.buddyId != kIdStatic) buddies.emplace_back(w, c.buddyId);
        break;
      default:
        break;
    }
  }
  // Buddies are linked only after every control exists, because a buddy may appear later in the
  // template than its up-down control.
  for (auto [updownWindow, buddyId] : buddies) updown::setBuddy(updownWindow, childById(dlg, buddyId));
  return true;
}

// Adds the caption height to the template height. A centered dialog is placed over its owner's
// top-level window, or over the whole screen if there is no owner. The result is then pushed back
// onto the screen. Example: on a 1024-wide screen, a 300-wide rect at left 900 ends at right 1200,
// so it is shifted by -176 to left 724.
Rect placePopup(const DialogTemplate& t, Window owner) {
  Rect r = Rect::fromXYWH(t.rect.left, t.rect.top, t.rect.width(), t.rect.height() + kDialogCaptionHeight);
  const Size screen = screenSize();
  if (t.centered) {
    Rect over{0, 0, screen.width, screen.height};
    if (owner && windowExists(owner)) over = windowRect(topLevelOf(owner));
    r = Rect::fromXYWH(over.left + (over.width() - r.width()) / 2, over.top + (over.height() - r.height()) / 2,
                       r.width(), r.height());
  }
  // Keep it on the screen.
  if (r.right > screen.width) r = r.offset(screen.width - r.right, 0);
  // This runs after the right-edge check, so a dialog wider than the screen ends up with its left
  // edge at 0.
  if (r.left < 0) r = r.offset(-r.left, 0);
  if (r.bottom > screen.height) r = r.offset(0, screen.height - r.bottom);
  if (r.top < 0) r = r.offset(0, -r.top);
  return r;
}

// Returns a null window if there is no template, if class registration fails, if a page has no
// parent, if creation fails, if building the controls fails, or if the dialog is destroyed or
// (when modeless) ended during kMsgInitDialog.
Window createDialogWindow(const DialogParams& params, bool modal) {
  if (!params.dialog || !registerDialogClass() || !registerStandardControls()) return Window{};
  const DialogTemplate& t = *params.dialog;
  const bool page = t.kind == DialogKind::Page;
  if (page && !params.parent) return Window{};
  auto st = std::make_shared<DialogState>();
  st->proc = params.proc;
  st->kind = t.kind;
  st->modal = modal;

  CreateWindowParams p;
  p.className = kDialogClassName;
  p.title = t.caption;
  p.style = kStyleClipChildren | (page ? (kStyleChild | kStyleDialogPage) : 0u);
  if (page) {
    p.rect = t.rect;
    p.parent = params.parent;
    p.controlId = t.id;
  } else {
    p.owner = params.owner ? topLevelOf(params.owner) : Window{};
    p.rect = placePopup(t, p.owner);
  }
  // The state must be there when kMsgCreate arrives; ids are known only
  // afterwards, so the procedure is attached right after creation and the
  // dialog stays hidden until its controls and kMsgInitDialog are done.
  const Window dlg = createWindow(p);
  if (!dlg) return Window{};
  {
    std::lock_guard lock(tableMutex());
    // The entry is added only after createWindow returns. Messages sent during creation therefore
    // find no state and get default handling, while the controls and kMsgInitDialog do reach the
    // procedure.
    table()[dlg.id] = st;
  }
  if (!createControls(dlg, params, page ? 0 : kDialogCaptionHeight)) {
    destroyWindow(dlg);
    return Window{};
  }
  sendMessage(dlg, kMsgInitDialog, 0, params.initParam);
  // The procedure may destroy the dialog while handling kMsgInitDialog.
  if (!windowExists(dlg)) return Window{};
  // endDialog has already destroyed a modeless dialog. A modal dialog ended here is still
  // returned, so its loop exits at once and reads the result.
  if (st->ended && !modal) return Window{};  // ended during initialisation
  // Modal dialogs are always shown; modeless ones are shown only when params.show is set.
  if (modal || params.show) showWindow(dlg, true);
  if (!page) {
    setForegroundWindow(dlg);
    // If initialisation already put the focus inside the dialog, it is kept; otherwise the first
    // tab stop gets it.
    if (!isAncestorOrSelf(dlg, focusWindow())) {
      auto stops = dialogTabStops(dlg);
      if (!stops.empty()) setFocus(stops.front());
    }
  }
  return dlg;
}

// Builds the sibling list without button-class group boxes. The group runs from the nearest member
// at or before w that has kStyleGroup up to, but not including, the next member after w that has
// it. Example: A(group) B C D(group), with w = C, gives [A, B, C]. A w that is not in the list
// returns just {w}.
std::vector<Window> groupOf(Window w) {
  std::vector<Window> siblings;
  const Window parent = parentOf(w);
  if (!parent) return {w};
  for (Window c = firstChild(parent); c; c = nextSibling(c))
    if (!(windowStyle(c) & kButtonGroupBox) || !equalsNoCase(className(c), kButtonClassName)) siblings.push_back(c);
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != w) ++at;
  if (at == siblings.size()) return {w};
  size_t first = at;
  while (first > 0 && !(windowStyle(siblings[first]) & kStyleGroup)) --first;
  size_t last = at + 1;
  while (last < siblings.size() && !(windowStyle(siblings[last]) & kStyleGroup)) ++last;
  return {siblings.begin() + static_cast<ptrdiff_t>(first), siblings.begin() + static_cast<ptrdiff_t>(last)};
}

bool isRadio(Window w) {
  return equalsNoCase(className(w), kButtonClassName) && (windowStyle(w) & kButtonRadio);
}

// Tab lands on the checked radio button of a group, if there is one.
Window tabTarget(Window stop) {
  // A window that is not a radio button is returned unchanged. For a radio button, the first
  // visible, enabled, checked radio in its group is returned, or the stop itself if there is none.
  if (!isRadio(stop)) return stop;
  for (Window m : groupOf(stop))
    if (isRadio(m) && isWindowVisible(m) && isWindowEnabled(m) && button::checked(m)) return m;
  return stop;
}

// Walks the tree depth first. A hidden or disabled window is skipped together with everything
// under it. Pages are searched instead of being stops themselves. Any other window is a stop only
// if it has kStyleTabStop, and its children are not searched.
void collectTabStops(Window parent, std::vector<Window>* out) {
  for (Window c = firstChild(parent); c; c = nextSibling(c)) {
    if (!isWindowVisible(c) || !isWindowEnabled(c)) continue;
    const uint32_t style = windowStyle(c);
    if (style & kStyleDialogPage) collectTabStops(c, out);
    else if (style & kStyleTabStop) out->push_back(c);
  }
}

// Looks only at direct children, so a default button inside a page is not found.
Window defaultButtonOf(Window dlg) {
  for (Window c = firstChild(dlg); c; c = nextSibling(c))
    if (isPushButton(c) && (windowStyle(c) & kButtonDefault)) return c;
  return Window{};
}

void remember(Window dlg, Window focus) {
  if (auto st = stateOf(dlg)) st->lastFocus = focus;
}

}  // namespace

std::vector<Window> dialogTabStops(Window dialog) {
  std::vector<Window> out;
  collectTabStops(dialog, &out);
  return out;
}

// Moves the focus to the next or previous stop, wrapping around. Example: with n = 4 and at = 0
// moving backwards, ((0 - 1) % 4 + 4) % 4 = 3. When the focused stop is not found, forwards starts
// at the first stop and backwards at the last.
void nextTabStop(Window dialog, bool backwards) {
  const auto stops = dialogTabStops(dialog);
  if (stops.empty()) return;
  const Window focus = focusWindow();
  // The stop that holds the focus, or whose group does (a radio button).
  ptrdiff_t at = -1;
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i] == focus) at = static_cast<ptrdiff_t>(i);
    else if (at < 0 && focus && parentOf(focus) == parentOf(stops[i])) {
      for (Window m : groupOf(stops[i]))
        if (m == focus && isRadio(m)) at = static_cast<ptrdiff_t>(i);
    }
  }
  const ptrdiff_t n = static_cast<ptrdiff_t>(stops.size());
  ptrdiff_t next = at < 0 ? (backwards ? n - 1 : 0) : ((at + (backwards ? -1 : 1)) % n + n) % n;
  const Window target = tabTarget(stops[static_cast<size_t>(next)]);
  setFocus(target);
  // Recorded so that kMsgSetFocus brings the focus back here.
  remember(dialog, target);
}

// Handles only key-down messages aimed at the dialog or one of its descendants. The focused
// control is first asked through kMsgGetDialogCode, and a key it claims is left to it. Returns
// true when the key was consumed.
bool isDialogMessage(Window dialog, const Message& msg) {
  if (msg.message != kMsgKeyDown || !msg.window || !isAncestorOrSelf(dialog, msg.window)) return false;
  const uint32_t key = static_cast<uint32_t>(msg.wParam);
  const uint32_t mods = keyModifiers(msg.lParam);
  Window focus = focusWindow();
  // A focus outside the dialog counts as no focus, so no control is asked, and Return goes to the
  // default button.
  if (focus && !isAncestorOrSelf(dialog, focus)) focus = Window{};
  const uint32_t wants = focus ? static_cast<uint32_t>(sendMessage(focus, kMsgGetDialogCode, key, 0)) : 0u;
  switch (key) {
    case kKeyTab:
      if (wants & kWantTab) return false;
      nextTabStop(dialog, (mods & kModShift) != 0);
      return true;
    case kKeyReturn: {
      if (wants & kWantReturn) return false;
      // Return goes to the focused push button, or else to the default button. If that button is
      // disabled or hidden, the key is still consumed but does nothing. With no button at all, an
      // Ok command is sent instead.
      Window target = focus && isPushButton(focus) ? focus : defaultButtonOf(dialog);
      if (target) {
        if (isWindowEnabled(target) && isWindowVisible(target)) button::click(target);
      } else {
        sendMessage(dialog, kMsgCommand, packCommand(static_cast<uint16_t>(kIdOk), kButtonClicked), 0);
      }
      return true;
    }
    case kKeyEscape:
      if (wants & kWantEscape) return false;
      sendMessage(dialog, kMsgCommand, packCommand(static_cast<uint16_t>(kIdCancel), kButtonClicked), 0);
      return true;
    case kKeySpace:
      if (focus && isAnyButton(focus) && !(wants & kWantChars)) {
        button::click(focus);
        return true;
      }
      return false;
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
      // Arrow keys cycle among the visible, enabled buttons and tab stops of the focused control's
      // group, wrapping around. Example: with 3 members and at = 0, Left goes to index 2. A group
      // with fewer than two members still consumes the key.
      if (!focus || (wants & kWantArrows)) return false;
      std::vector<Window> members;
      for (Window m : groupOf(focus))
        if (isWindowVisible(m) && isWindowEnabled(m) && (isAnyButton(m) || (windowStyle(m) & kStyleTabStop)))
          members.push_back(m);
      if (members.size() < 2) return true;
      size_t at = 0;
      while (at < members.size() && members[at] != focus) ++at;
      if (at == members.size()) return true;
      const bool back = key == kKeyLeft || key == kKeyUp;
      const size_t next = back ? (at + members.size() - 1) % members.size() : (at + 1) % members.size();
      setFocus(members[next]);
      remember(dialog, members[next]);
      // Moving onto a radio button also clicks it, so the arrow keys change the selection as well
      // as the focus.
      if (isRadio(members[next])) button::click(members[next]);
      return true;
    }
    default:
      return false;
  }
}

// Only popup templates run. The result stays kIdCancel unless endDialog was called. The owner's
// top-level window is disabled for the duration, and it and the previous focus are restored
// afterwards.
intptr_t runModalDialog(const DialogParams& params, ModalEnd* end) {
  if (end) *end = ModalEnd::Finished;
  if (!params.dialog || params.dialog->kind != DialogKind::Popup) return kIdCancel;
  const Window owner = params.owner ? topLevelOf(params.owner) : Window{};
  const Window previousFocus = focusWindow();
  // The owner is disabled before the dialog exists, so nothing reaches it
  // while the dialog initialises.
  const bool ownerWasEnabled = owner && isWindowEnabled(owner);
  if (ownerWasEnabled) enableWindow(owner, false);
  DialogParams p = params;
  p.owner = owner;
  const Window dlg = createDialogWindow(p, true);
  auto st = stateOf(dlg);
  intptr_t result = kIdCancel;
  if (dlg && st) {
    ModalLoopOptions loop;
    // The loop stops once the window is gone or endDialog has set ended.
    loop.keepRunning = [&] { return windowExists(dlg) && !st->ended; };
    loop.filter = [&](const Message& m) {
      // Records the focus before each key press, so the dialog can restore it when it is
      // reactivated.
      if (m.message == kMsgKeyDown && isAncestorOrSelf(dlg, focusWindow())) remember(dlg, focusWindow());
      return isDialogMessage(dlg, m);
    };
    const ModalEnd how = runModalLoop(loop);
    if (end) *end = how;
    if (st->ended) result = st->result;
    // endDialog does not destroy modal dialogs, so the window is destroyed here, after the loop.
    if (windowExists(dlg)) destroyWindow(dlg);
  }
  // The owner is re-enabled only if this call disabled it.
  if (ownerWasEnabled && windowExists(owner)) {
    enableWindow(owner, true);
    setForegroundWindow(owner);
  }
  if (previousFocus && windowExists(previousFocus)) setFocus(previousFocus);
  return result;
}

Window createDialog(const DialogParams& params) { return createDialogWindow(params, false); }

// Returns false for windows that are not dialogs. A modeless dialog is destroyed at once; a modal
// one is only flagged, and its loop ends when it sees the flag.
bool endDialog(Window dialog, intptr_t result) {
  auto st = stateOf(dialog);
  if (!st) return false;
  st->ended = true;
  st->result = result;
  if (!st->modal) destroyWindow(dialog);
  else postMessage(dialog, kMsgNull);  // wakes a loop waiting for input
  return true;
}

bool isDialog(Window window) { return stateOf(window) != nullptr; }

// Only takes effect while the dialog procedure is handling a message and returns true;
// dialogWindowProc then returns this value.
void setDialogResult(Window dialog, LResult result) {
  if (auto st = stateOf(dialog)) st->messageResult = result;
}

// Checks direct children first, then searches pages depth first, returning the first match.
Window dialogItem(Window dialog, int32_t id) {
  if (Window w = childById(dialog, id)) return w;
  for (Window c = firstChild(dialog); c; c = nextSibling(c))
    if (windowStyle(c) & kStyleDialogPage)
      if (Window w = dialogItem(c, id)) return w;
  return Window{};
}

bool setItemText(Window dialog, int32_t id, StringView16 text) {
  const Window w = dialogItem(dialog, id);
  return w && setWindowText(w, text);
}

String16 itemText(Window dialog, int32_t id) {
  const Window w = dialogItem(dialog, id);
  return w ? windowText(w) : String16();
}

// Empty text gives 0 with ok set to true. Any non-digit gives 0 with ok set to false. Once there
// are more than kNumberDigits digits the value is UINT32_MAX, and every step is clamped to it.
// Example: "4294967296" yields 4294967295.
uint32_t parseSaturatedNumber(StringView16 text, bool* ok) {
  uint64_t value = 0;
  size_t digits = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') {
      if (ok) *ok = false;
      return 0;
    }
    if (++digits > static_cast<size_t>(edit::kNumberDigits)) {
      value = UINT32_MAX;
      continue;
    }
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - u'0'), UINT32_MAX);
  }
  if (ok) *ok = true;
  return static_cast<uint32_t>(value);
}

uint32_t itemNumber(Window dialog, int32_t id, bool* ok) {
  const Window w = dialogItem(dialog, id);
  if (!w) {
    if (ok) *ok = false;
    return 0;
  }
  return parseSaturatedNumber(windowText(w), ok);
}

// Writes the value as plain decimal digits.
bool setItemNumber(Window dialog, int32_t id, uint32_t value) {
  const std::string digits = std::to_string(value);
  return setItemText(dialog, id, utf8ToUtf16(digits));
}

bool enableItem(Window dialog, int32_t id, bool enable) {
  const Window w = dialogItem(dialog, id);
  if (!w) return false;
  enableWindow(w, enable);
  return true;
}

bool showItem(Window dialog, int32_t id, bool show) {
  const Window w = dialogItem(dialog, id);
  if (!w) return false;
  showWindow(w, show);
  return true;
}

bool isChecked(Window dialog, int32_t id) {
  const Window w = dialogItem(dialog, id);
  return w && button::checked(w);
}

void setChecked(Window dialog, int32_t id, bool checked) {
  if (const Window w = dialogItem(dialog, id)) button::setChecked(w, checked);
}

// Goes through every id from first to last inclusive and checks only id. Ids with no control are
// skipped. An id outside the range leaves them all unchecked.
void checkRadio(Window dialog, int32_t first, int32_t last, int32_t id) {
  for (int32_t i = first; i <= last; ++i) setChecked(dialog, i, i == id);
}

namespace button {
// Thin message wrappers: the check state, changes to it and clicks are all handled by the button's
// own procedure.
bool checked(Window b) { return sendMessage(b, kMsgButtonGetCheck) != 0; }
void setChecked(Window b, bool on) { sendMessage(b, kMsgButtonSetCheck, on ? 1 : 0); }
void click(Window b) { sendMessage(b, kMsgButtonClick); }
}  // namespace button

}  // namespace plat
