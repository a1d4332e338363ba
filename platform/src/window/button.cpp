// The stock push button. Its own pressed/tracking state lives in a table of
// the process keyed by window id, so the user-data slot stays free for the
// controls that subclass it.
#include "plat/button.h"

#include <mutex>
#include <unordered_map>

#include "dialog/theme.h"
#include "plat/controls.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"

namespace plat {
namespace {

struct ButtonData {
  bool tracking = false;  // the pointer went down on it and has not come up
  bool pressed = false;   // drawn pressed: tracking and the pointer inside
  bool checked = false;   // check boxes and radio buttons
};

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<uint32_t, ButtonData>& table() {
  static std::unordered_map<uint32_t, ButtonData> t;
  return t;
}

ButtonData get(Window w) {
  std::lock_guard lock(tableMutex());
  auto it = table().find(w.id);
  return it == table().end() ? ButtonData{} : it->second;
}
void put(Window w, const ButtonData& d) {
  std::lock_guard lock(tableMutex());
  table()[w.id] = d;
}

void redraw(Window w) {
  invalidate(w, nullptr, false);
  updateWindow(w);
}

bool isGroupBox(Window w) { return (windowStyle(w) & kButtonGroupBox) != 0; }

// Check boxes and radio buttons: a mark on the left, the caption beside it.
void paintMarked(Window w, DeviceContext* dc, const ButtonData& d) {
  namespace th = theme;
  const Rect r = clientRect(w);
  const bool enabled = isWindowEnabled(w);
  const bool radio = (windowStyle(w) & kButtonRadio) != 0;
  dc->fillRect(r, th::kDialogBack);
  const int32_t box = std::min(28, r.height() - 4);
  const Rect mark = Rect::fromXYWH(r.left + 4, r.top + (r.height() - box) / 2, box, box);
  const ColorRef edge = enabled ? th::kBorder : th::kTextDisabled;
  const ColorRef fill = d.pressed ? th::kFacePressed : enabled ? th::kField : th::kFieldDisabled;
  const ColorRef tick = enabled ? th::kAccent : th::kTextDisabled;
  const Point c{mark.left + box / 2, mark.top + box / 2};
  if (radio) {
    th::disc(*dc, c, box / 2, edge);
    th::disc(*dc, c, box / 2 - 2, fill);
    if (d.checked) th::disc(*dc, c, box / 4, tick);
  } else {
    dc->fillRect(mark, fill);
    th::frame(*dc, mark, edge, 2);
    if (d.checked) {
      // A tick: two strokes.
      for (int32_t i = 0; i < box / 4; ++i)
        dc->fillRect(Rect::fromXYWH(mark.left + box / 5 + i, c.y + i - 2, 3, 3), tick);
      for (int32_t i = 0; i < box / 2; ++i)
        dc->fillRect(Rect::fromXYWH(mark.left + box / 5 + box / 4 + i, c.y + box / 4 - i - 2, 3, 3), tick);
    }
  }
  Rect label{mark.right + 10, r.top, r.right - 4, r.bottom};
  th::text(*dc, label, windowText(w), enabled ? th::kText : th::kTextDisabled,
           text_format::kVCenter | text_format::kSingleLine | text_format::kEndEllipsis);
  if (focusWindow() == w) th::focusRing(*dc, r);
}

// A group box: a frame with its caption set into the top edge.
void paintGroup(Window w, DeviceContext* dc) {
  namespace th = theme;
  const Rect r = clientRect(w);
  dc->fillRect(r, th::kDialogBack);
  const String16 caption = windowText(w);
  const int32_t top = th::kTextHeight / 2;
  th::frame(*dc, Rect{r.left, r.top + top, r.right, r.bottom}, th::kBorder, 1);
  if (!caption.empty()) {
    dc->selectFont(th::bodyFont());
    const Size extent = dc->textExtent(caption);
    dc->fillRect(Rect::fromXYWH(r.left + 10, r.top, extent.width + 12, th::kTextHeight + 2), th::kDialogBack);
    th::text(*dc, Rect::fromXYWH(r.left + 16, r.top, extent.width + 2, th::kTextHeight + 2), caption,
             isWindowEnabled(w) ? th::kText : th::kTextDisabled, text_format::kSingleLine);
  }
}

void paintPlain(Window w, DeviceContext* dc, const ButtonData& d) {
  const uint32_t style = windowStyle(w);
  if (style & kButtonGroupBox) return paintGroup(w, dc);
  if (style & (kButtonCheckBox | kButtonRadio)) return paintMarked(w, dc, d);
  theme::buttonFace(*dc, clientRect(w), windowText(w), d.pressed, isWindowEnabled(w), focusWindow() == w,
                    (style & kButtonDefault) != 0);
}

// Radio buttons of one group: the siblings from the nearest group start up
// to the next one (group boxes are not members).
std::vector<Window> radioGroupOf(Window w) {
  std::vector<Window> siblings;
  const Window parent = parentOf(w);
  if (!parent) return {w};
  for (Window c = firstChild(parent); c; c = nextSibling(c))
    if (!isGroupBox(c)) siblings.push_back(c);
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != w) ++at;
  if (at == siblings.size()) return {w};
  size_t first = at;
  while (first > 0 && !(windowStyle(siblings[first]) & kStyleGroup)) --first;
  size_t last = at + 1;
  while (last < siblings.size() && !(windowStyle(siblings[last]) & kStyleGroup)) ++last;
  std::vector<Window> group;
  for (size_t i = first; i < last; ++i)
    if (windowStyle(siblings[i]) & kButtonRadio) group.push_back(siblings[i]);
  return group;
}

// A group box covers only its frame and caption, so the controls it frames
// show through and take their own taps.
void shapeGroupBox(Window w) {
  const Rect r = clientRect(w);
  const int32_t band = theme::kTextHeight + 4, edge = 4;
  const Rect parts[] = {Rect{0, 0, r.right, std::min(r.bottom, band)}, Rect{0, 0, edge, r.bottom},
                        Rect{r.right - edge, 0, r.right, r.bottom}, Rect{0, r.bottom - edge, r.right, r.bottom}};
  setWindowShape(w, Region::fromRects(parts), false);
}

void setCheckedState(Window w, bool checked) {
  ButtonData d = get(w);
  if (d.checked == checked) return;
  d.checked = checked;
  put(w, d);
  redraw(w);
}

// What a tap or the keyboard does before the parent hears of the click:
// a check box toggles, a radio button takes the mark from its group.
void applyClick(Window w) {
  const uint32_t style = windowStyle(w);
  if (style & kButtonCheckBox) {
    setCheckedState(w, !get(w).checked);
  } else if (style & kButtonRadio) {
    for (Window other : radioGroupOf(w))
      if (other != w) setCheckedState(other, false);
    setCheckedState(w, true);
  }
}

void notifyClick(Window w) {
  const Window parent = parentOf(w);
  if (parent && windowExists(w))
    sendMessage(parent, kMsgCommand, packCommand(static_cast<uint16_t>(controlId(w)), kButtonClicked),
                static_cast<LParam>(w.id));
}

void paint(Window w) {
  PaintInfo info;
  if (!beginPaint(w, &info)) return;
  if (info.dc) {
    const ButtonData d = get(w);
    const Window parent = parentOf(w);
    if ((windowStyle(w) & kButtonOwnerDraw) && parent) {
      DrawItemRecord rec;
      rec.controlType = kDrawItemControlButton;
      rec.controlId = controlId(w);
      rec.action = kDrawItemActionDrawEntire;
      if (d.pressed) rec.state |= draw_item_state::kSelected;
      if (!isWindowEnabled(w)) rec.state |= draw_item_state::kDisabled | draw_item_state::kGrayed;
      if (focusWindow() == w) rec.state |= draw_item_state::kFocus;
      rec.window = w;
      rec.dc = info.dc;
      rec.rect = clientRect(w);
      sendMessage(parent, kMsgDrawItem, static_cast<WParam>(rec.controlId), reinterpret_cast<LParam>(&rec));
    } else {
      paintPlain(w, info.dc, d);
    }
  }
  endPaint(w, &info);
}

LResult buttonProc(Window w, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kMsgCreate:
      put(w, ButtonData{});
      if (isGroupBox(w)) shapeGroupBox(w);
      return 0;
    case kMsgSize:
      if (isGroupBox(w)) shapeGroupBox(w);
      return defaultWindowProc(w, message, wParam, lParam);
    case kMsgMouseDown:
    case kMsgMouseDoubleClick: {
      if (isGroupBox(w)) return 0;
      setCapture(w);
      setFocus(w);
      put(w, ButtonData{true, true, get(w).checked});
      redraw(w);
      return 0;
    }
    case kMsgMouseMove: {
      ButtonData d = get(w);
      if (!d.tracking) return 0;
      const bool inside = clientRect(w).contains(unpackPoint(lParam));
      if (inside != d.pressed) {
        d.pressed = inside;
        put(w, d);
        redraw(w);
      }
      return 0;
    }
    case kMsgMouseUp: {
      const ButtonData d = get(w);
      if (!d.tracking) return 0;
      put(w, ButtonData{false, false, d.checked});
      if (captureWindow() == w) releaseCapture();
      redraw(w);
      const bool click = d.pressed && clientRect(w).contains(unpackPoint(lParam));
      if (click) {
        applyClick(w);
        notifyClick(w);
      }
      return 0;
    }
    case kMsgCaptureChanged: {
      // Losing the pointer mid-press cancels the press without a click.
      if (get(w).tracking) {
        put(w, ButtonData{false, false, get(w).checked});
        redraw(w);
      }
      return 0;
    }
    case kMsgSetText:
    case kMsgSetFocus:
    case kMsgKillFocus:
    case kMsgEnable: {
      const LResult r = message == kMsgSetText ? defaultWindowProc(w, message, wParam, lParam) : 0;
      redraw(w);
      return r;
    }
    case kMsgEraseBackground:
      return 1;  // paint covers the whole button
    case kMsgPaint:
      paint(w);
      return 0;
    case kMsgButtonGetPressed:
      return get(w).pressed ? 1 : 0;
    case kMsgButtonGetCheck:
      return get(w).checked ? 1 : 0;
    case kMsgButtonSetCheck:
      setCheckedState(w, wParam != 0);
      return 0;
    case kMsgButtonClick:
      if (!isGroupBox(w) && isWindowEnabled(w)) {
        applyClick(w);
        notifyClick(w);
      }
      return 0;
    case kMsgFinalDestroy: {
      std::lock_guard lock(tableMutex());
      table().erase(w.id);
      return 0;
    }
    default:
      return defaultWindowProc(w, message, wParam, lParam);
  }
}

}  // namespace

bool registerButtonClass() {
  if (isClassRegistered(kButtonClassName)) return true;
  WindowClass c;
  c.name = kButtonClassName;
  c.proc = buttonProc;
  return registerClass(c) || isClassRegistered(kButtonClassName);
}

}  // namespace plat
