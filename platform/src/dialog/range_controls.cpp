// Controls that show a value in a range: the track bar (horizontal or
// vertical, negative ranges, notifications while dragging and at the end),
// the up-down arrows that step a buddy edit, and the progress bar.
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/input.h"

namespace plat {
namespace {

using namespace controls_impl;

// Private message numbers for the three controls. Each group counts up from its base, so the order
// of the enumerators fixes the numbers that the wrappers at the end send.
enum : uint32_t {
  kMsgTrackSetRange = 0x0340,  // wParam: minimum, lParam: maximum
  kMsgTrackGetMin,
  kMsgTrackGetMax,
  kMsgTrackSetPos,
  kMsgTrackGetPos,
  kMsgUpDownSetBuddy = 0x0350,
  kMsgUpDownGetBuddy,
  kMsgUpDownSetRange,
  kMsgUpDownSetPos,
  kMsgUpDownGetPos,
  kMsgProgressSetRange = 0x0370,
  kMsgProgressSetPos,
  kMsgProgressGetPos,
};

// Turns a wParam back into a signed 32-bit value. The wrappers below widen through intptr_t, so a
// minimum of -50 comes back as -50 and not as a large unsigned number.
int32_t asInt(WParam v) { return static_cast<int32_t>(static_cast<intptr_t>(v)); }

// ---- track bar ----

constexpr int32_t kThumbLength = 28;

// Track bar state kept per window by withState. Every message that changes these fields keeps
// minimum <= position <= maximum. dragging is true from a mouse press until the release or until
// the capture is lost.
struct TrackState {
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  bool dragging = false;
};

bool vertical(Window w) { return (windowStyle(w) & kTrackVertical) != 0; }

// Pixel span the thumb's centre moves along.
std::pair<int32_t, int32_t> trackSpan(Window w) {
  const Rect r = clientRect(w);
  const int32_t length = vertical(w) ? r.height() : r.width();
  // Each end is inset by half the thumb plus 2 pixels, so the thumb is never clipped: a 200-pixel
  // bar gives a span of 16 to 184. The max with 17 keeps hi above lo on bars too short for that,
  // so the span never collapses or reverses.
  return {kThumbLength / 2 + 2, std::max(kThumbLength / 2 + 3, length - kThumbLength / 2 - 2)};
}

// Maps a position to the thumb's centre pixel by linear interpolation in 64 bits, so a full int32
// range cannot overflow. With range 0..100 on a 200-pixel bar, position 50 gives offset 84 and
// pixel 100. An empty range puts the thumb at the minimum end.
int32_t positionToPixel(Window w, const TrackState& st, int32_t pos) {
  auto [lo, hi] = trackSpan(w);
  const int64_t range = static_cast<int64_t>(st.maximum) - st.minimum;
  const int64_t offset = range <= 0 ? 0 : (static_cast<int64_t>(pos) - st.minimum) * (hi - lo) / range;
  // Vertical bars have their maximum at the top.
  return vertical(w) ? static_cast<int32_t>(hi - offset) : static_cast<int32_t>(lo + offset);
}

// Does the reverse of positionToPixel. The point is clamped into the span and flipped for vertical
// bars, because their minimum is at the bottom, and then scaled back to the range.
int32_t pixelToPosition(Window w, const TrackState& st, Point p) {
  auto [lo, hi] = trackSpan(w);
  const int64_t span = hi - lo;
  int64_t along = std::clamp(vertical(w) ? p.y : p.x, lo, hi) - lo;
  if (vertical(w)) along = span - along;
  const int64_t range = static_cast<int64_t>(st.maximum) - st.minimum;
  // Adding span before dividing by 2*span rounds to the nearest value, halves going up. With span
  // 100 and range 10, a point 55 pixels along gives (1100+100)/200 = 6, where plain truncation
  // would give 5.
  const int64_t pos = st.minimum + (span == 0 ? 0 : (along * range * 2 + span) / (2 * span));
  return static_cast<int32_t>(std::clamp<int64_t>(pos, st.minimum, st.maximum));
}

// Sends the parent a vertical or horizontal scroll message to match the bar's orientation. The
// notification code and the position are packed into wParam, and the bar's id goes in lParam. A
// bar with no parent notifies no one.
void trackNotify(Window w, uint16_t code, int32_t pos) {
  const Window parent = parentOf(w);
  if (parent) sendMessage(parent, vertical(w) ? kMsgVScroll : kMsgHScroll, packScroll(code, pos), static_cast<LParam>(w.id));
}

// Draws the groove across the span, then the stretch between the minimum end and the thumb in the
// accent colour, then a 28 by 36 thumb centred on the position. On vertical bars the filled
// stretch runs from the thumb down to hi.
void paintTrack(Window w, const TrackState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    dc.fillRect(r, theme::kDialogBack);
    const int32_t at = positionToPixel(w, st, st.position);
    auto [lo, hi] = trackSpan(w);
    if (vertical(w)) {
      const int32_t cx = r.width() / 2;
      dc.fillRect(Rect{cx - 3, lo, cx + 3, hi}, theme::kTrack);
      dc.fillRect(Rect{cx - 3, at, cx + 3, hi}, enabled ? theme::kAccent : theme::kFaceDisabled);
      const Rect thumb{cx - 18, at - kThumbLength / 2, cx + 18, at + kThumbLength / 2};
      dc.fillRect(thumb, enabled ? theme::kFace : theme::kFaceDisabled);
      theme::frame(dc, thumb, theme::kBorder, 1);
    } else {
      const int32_t cy = r.height() / 2;
      dc.fillRect(Rect{lo, cy - 3, hi, cy + 3}, theme::kTrack);
      dc.fillRect(Rect{lo, cy - 3, at, cy + 3}, enabled ? theme::kAccent : theme::kFaceDisabled);
      const Rect thumb{at - kThumbLength / 2, cy - 18, at + kThumbLength / 2, cy + 18};
      dc.fillRect(thumb, enabled ? theme::kFace : theme::kFaceDisabled);
      theme::frame(dc, thumb, theme::kBorder, 1);
    }
    // The ring appears only while the bar has focus. The focus cases below redraw the bar so the
    // ring follows the focus.
    if (focusWindow() == w) theme::focusRing(dc, r);
  });
}

LResult trackProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<TrackState>(w, message, wp, lp, [&](TrackState& st) -> LResult {
    // Used by press and drag. It clamps the target and skips thumb-track moves that land on the
    // current position, so moving the mouse within one value sends no repeated notifications.
    auto moveTo = [&](int32_t pos, uint16_t code) {
      pos = std::clamp(pos, st.minimum, st.maximum);
      if (pos == st.position && code == trackbar::kThumbTrack) return;
      st.position = pos;
      redraw(w);
      trackNotify(w, code, pos);
    };
    switch (message) {
      case kMsgPaint:
        paintTrack(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgMouseDown:
      case kMsgMouseDoubleClick:
        setFocus(w);
        // The capture keeps move and release messages coming to the bar while the pointer is
        // outside it, so a drag can end anywhere.
        setCapture(w);
        st.dragging = true;
        // A press jumps the thumb straight to the clicked point instead of stepping toward it.
        moveTo(pixelToPosition(w, st, unpackPoint(lp)), trackbar::kThumbTrack);
        return 0;
      case kMsgMouseMove:
        if (st.dragging) moveTo(pixelToPosition(w, st, unpackPoint(lp)), trackbar::kThumbTrack);
        return 0;
      case kMsgMouseUp:
        if (!st.dragging) return 0;
        // dragging is cleared before the capture is released. A capture-change message that
        // arrives during releaseCapture then finds dragging false and sends no second end-track
        // notification.
        st.dragging = false;
        if (captureWindow() == w) releaseCapture();
        // The release point sets the final position. Thumb-position and end-track are sent even
        // when it equals the last tracked value, so the parent always sees a drag end.
        st.position = pixelToPosition(w, st, unpackPoint(lp));
        redraw(w);
        trackNotify(w, trackbar::kThumbPosition, st.position);
        trackNotify(w, trackbar::kEndTrack, st.position);
        return 0;
      case kMsgCaptureChanged:
        // When the capture moves to another window mid-drag, the drag ends where the thumb last
        // was, with only an end-track notification.
        if (st.dragging) {
          st.dragging = false;
          trackNotify(w, trackbar::kEndTrack, st.position);
        }
        return 0;
      case kMsgGetDialogCode:
        // kWantArrows lets the arrow keys reach the key handler below.
        return kWantArrows;
      case kMsgKeyDown: {
        // A page is a tenth of the range but at least 1: 0..100 gives 10, 0..5 gives 1. The
        // difference is taken in 64 bits so a full int32 range cannot overflow.
        const int32_t page = std::max<int32_t>(1, static_cast<int32_t>((static_cast<int64_t>(st.maximum) - st.minimum) / 10));
        int32_t delta = 0;
        uint16_t code = trackbar::kLineDown;
        switch (static_cast<uint32_t>(wp)) {
          // Right and Up raise the position by one, Left and Down lower it. Page Up raises by a
          // page and Page Down lowers by one. The code sent to the parent is chosen together with
          // the delta.
          case kKeyRight: case kKeyUp: delta = 1; code = trackbar::kLineDown; break;
          case kKeyLeft: case kKeyDown: delta = -1; code = trackbar::kLineUp; break;
          case kKeyPageUp: delta = page; code = trackbar::kPageDown; break;
          case kKeyPageDown: delta = -page; code = trackbar::kPageUp; break;
          default: return 0;
        }
        const int32_t before = st.position;
        // The sum is taken in 64 bits before clamping, so stepping at the int32 limits cannot
        // wrap.
        st.position = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(st.position) + delta, st.minimum, st.maximum));
        // A key pressed at the end of the range changes nothing and sends nothing. Otherwise the
        // step code is followed by end-track, the same way a drag ends.
        if (st.position != before) {
          redraw(w);
          trackNotify(w, code, st.position);
          trackNotify(w, trackbar::kEndTrack, st.position);
        }
        return 0;
      }
      case kMsgSetFocus:
      case kMsgKillFocus:
      case kMsgEnable:
        redraw(w);
        return 0;
      // A maximum below the minimum is raised to it, so 10..5 becomes 10..10. The position is
      // clamped into the new range and is not reported to the parent.
      case kMsgTrackSetRange:
        st.minimum = asInt(wp);
        st.maximum = std::max(st.minimum, static_cast<int32_t>(lp));
        st.position = std::clamp(st.position, st.minimum, st.maximum);
        redraw(w);
        return 0;
      case kMsgTrackGetMin: return st.minimum;
      case kMsgTrackGetMax: return st.maximum;
      case kMsgTrackSetPos:
        // A position outside the range is clamped, not refused, and no notification is sent.
        st.position = std::clamp(asInt(wp), st.minimum, st.maximum);
        redraw(w);
        return 0;
      case kMsgTrackGetPos: return st.position;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

// ---- up-down ----

constexpr uintptr_t kRepeatTimer = 1;
// The first repeat step comes 400 ms after the press. Later steps come every 80 ms while the arrow
// stays pressed.
constexpr uint32_t kRepeatFirstMs = 400;
constexpr uint32_t kRepeatNextMs = 80;

// buddy is the edit whose text mirrors the position. pressed doubles as the step delta: a held
// upper arrow adds 1 per step and the lower arrow subtracts 1.
struct UpDownState {
  Window buddy;
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  int32_t pressed = 0;  // +1 upper half, -1 lower half, 0 none
};

void showInBuddy(const UpDownState& st) {
  // Writes the position into the buddy as decimal text. Does nothing when no buddy is set or the
  // buddy window no longer exists.
  if (st.buddy && windowExists(st.buddy)) setWindowText(st.buddy, utf8ToUtf16(std::to_string(st.position)));
}

// Reads the buddy's number into the position, clamped, and rewrites the
// buddy when it held something else.
void syncFromBuddy(UpDownState& st) {
  if (!st.buddy || !windowExists(st.buddy)) return;
  const String16 text = windowText(st.buddy);
  bool ok = false;
  int64_t value = parseSaturatedNumber(text, &ok);
  if (!ok) {
    // A leading minus for negative ranges.
    if (!text.empty() && text[0] == u'-') {
      bool okRest = false;
      // Reached only when the whole text failed to parse. The part after the minus is parsed and
      // negated. A lone "-" is not accepted.
      value = -static_cast<int64_t>(parseSaturatedNumber(StringView16(text).substr(1), &okRest));
      ok = okRest && text.size() > 1;
    }
  }
  // Empty or unparsable text leaves the position as it was. A parsed value is clamped, so "250"
  // with range 0..100 gives 100.
  if (ok && !text.empty()) st.position = static_cast<int32_t>(std::clamp<int64_t>(value, st.minimum, st.maximum));
  if (windowText(st.buddy) != utf8ToUtf16(std::to_string(st.position))) showInBuddy(st);
}

// One arrow step. The buddy is read first, so a typed value is the base. The parent may refuse the
// step, and only a real change updates the buddy and is reported.
void step(Window w, UpDownState& st, int32_t delta) {
  syncFromBuddy(st);
  updown::NotifyUpDown n;
  n.position = st.position;
  n.delta = delta;
  // A nonzero reply to the delta notification cancels the step. The sync above may already have
  // rewritten the buddy by then.
  if (notify(w, &n.header, updown::kDeltaPos) != 0) return;  // refused
  const int32_t next = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(st.position) + delta, st.minimum, st.maximum));
  if (next == st.position) return;
  st.position = next;
  showInBuddy(st);
  const Window parent = parentOf(w);
  // Reported as a vertical scroll message with the thumb-position code, whatever the control's
  // shape. A step stopped at a range end returns above and sends nothing.
  if (parent) sendMessage(parent, kMsgVScroll, packScroll(trackbar::kThumbPosition, st.position), static_cast<LParam>(w.id));
}

// Paints the two halves as separate buttons. The half whose sign matches pressed uses the pressed
// face, and the upper half gets the up arrow.
void paintUpDown(Window w, const UpDownState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    const Rect upper{0, 0, r.right, r.height() / 2}, lower{0, r.height() / 2, r.right, r.bottom};
    for (int half = 0; half < 2; ++half) {
      const Rect part = half == 0 ? upper : lower;
      const bool down = st.pressed == (half == 0 ? 1 : -1);
      dc.fillRect(part, !enabled ? theme::kFaceDisabled : down ? theme::kFacePressed : theme::kFace);
      theme::frame(dc, part, theme::kBorder, 1);
      theme::arrow(dc, part, half == 0, enabled ? theme::kText : theme::kTextDisabled);
    }
  });
}

LResult upDownProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<UpDownState>(w, message, wp, lp, [&](UpDownState& st) -> LResult {
    switch (message) {
      case kMsgPaint:
        paintUpDown(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgMouseDown:
      case kMsgMouseDoubleClick: {
        setCapture(w);
        // A press in the upper half of the client area steps up, anywhere else steps down. The
        // first step happens at once, and the timer schedules the repeats.
        st.pressed = unpackPoint(lp).y < clientRect(w).height() / 2 ? 1 : -1;
        redraw(w);
        step(w, st, st.pressed);
        setTimer(w, kRepeatTimer, kRepeatFirstMs);
        return 0;
      }
      case kMsgTimer:
        // Each tick re-arms the timer at the shorter interval. The pressed check ignores a tick
        // still queued after release.
        if (wp == kRepeatTimer && st.pressed) {
          step(w, st, st.pressed);
          setTimer(w, kRepeatTimer, kRepeatNextMs);
        }
        return 0;
      case kMsgMouseUp:
      case kMsgCaptureChanged:
        // Ends a press: stops the repeats and redraws the control unpressed. Capture is released
        // only on mouse up, because a capture-change means it has already moved elsewhere.
        if (!st.pressed) return 0;
        st.pressed = 0;
        killTimer(w, kRepeatTimer);
        if (message == kMsgMouseUp && captureWindow() == w) releaseCapture();
        redraw(w);
        return 0;
      case kMsgEnable:
        redraw(w);
        return 0;
      case kMsgUpDownSetBuddy:
        // The buddy's id comes in wParam. The new buddy's text is overwritten with the current
        // position at once.
        st.buddy = Window{static_cast<uint32_t>(wp)};
        showInBuddy(st);
        return 0;
      case kMsgUpDownGetBuddy:
        return st.buddy.id;
      case kMsgUpDownSetRange:
        st.minimum = asInt(wp);
        st.maximum = std::max(st.minimum, static_cast<int32_t>(lp));
        // Same range rule as the track bar. The clamped position is also shown in the buddy.
        st.position = std::clamp(st.position, st.minimum, st.maximum);
        showInBuddy(st);
        return 0;
      case kMsgUpDownSetPos:
        st.position = std::clamp(asInt(wp), st.minimum, st.maximum);
        showInBuddy(st);
        return 0;
      case kMsgUpDownGetPos:
        // Reading the buddy first returns a typed but not yet stepped value, clamped, and rewrites
        // the buddy text when it differs.
        syncFromBuddy(st);
        return st.position;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

// ---- progress bar ----

struct ProgressState {
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
};

LResult progressProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<ProgressState>(w, message, wp, lp, [&](ProgressState& st) -> LResult {
    switch (message) {
      case kMsgPaint:
        theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
          dc.fillRect(r, theme::kTrack);
          const int64_t range = static_cast<int64_t>(st.maximum) - st.minimum;
          const int32_t inner = r.width() - 4;
          // The fill is inset 2 pixels on each side, and its width is in proportion to the
          // position, computed in 64 bits. Width 104, range 0..200 and position 50 give 25 of the
          // 100 inner pixels. An empty range shows no fill.
          const int32_t filled = range <= 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(st.position) - st.minimum) * inner / range);
          dc.fillRect(Rect{2, 2, 2 + filled, r.height() - 2}, theme::kAccent);
          theme::frame(dc, r, theme::kBorder, 1);
        });
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgProgressSetRange:
        st.minimum = asInt(wp);
        st.maximum = std::max(st.minimum, static_cast<int32_t>(lp));
        // Same range rule as the other controls. The progress bar never notifies its parent.
        st.position = std::clamp(st.position, st.minimum, st.maximum);
        redraw(w);
        return 0;
      case kMsgProgressSetPos:
        st.position = std::clamp(asInt(wp), st.minimum, st.maximum);
        redraw(w);
        return 0;
      case kMsgProgressGetPos:
        return st.position;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
// Registers the three classes in order. && stops at the first failure, so the classes after it
// stay unregistered and false is returned.
bool registerRangeClasses() {
  return registerControlClass(kTrackBarClassName, trackProc) && registerControlClass(kUpDownClassName, upDownProc) &&
         registerControlClass(kProgressClassName, progressProc);
}
}  // namespace controls_impl

namespace trackbar {
// Signed values pass through intptr_t so that asInt recovers negative values. The upper bound goes
// in lParam directly.
void setRange(Window b, int32_t lo, int32_t hi) { sendMessage(b, kMsgTrackSetRange, static_cast<WParam>(static_cast<intptr_t>(lo)), hi); }
int32_t minimum(Window b) { return static_cast<int32_t>(sendMessage(b, kMsgTrackGetMin)); }
int32_t maximum(Window b) { return static_cast<int32_t>(sendMessage(b, kMsgTrackGetMax)); }
void setPosition(Window b, int32_t pos) { sendMessage(b, kMsgTrackSetPos, static_cast<WParam>(static_cast<intptr_t>(pos))); }
int32_t position(Window b) { return static_cast<int32_t>(sendMessage(b, kMsgTrackGetPos)); }
}  // namespace trackbar

namespace updown {
void setBuddy(Window u, Window buddy) { sendMessage(u, kMsgUpDownSetBuddy, buddy.id); }
// The buddy's id comes back through the message result and is narrowed to uint32.
Window buddy(Window u) { return Window{static_cast<uint32_t>(sendMessage(u, kMsgUpDownGetBuddy))}; }
void setRange(Window u, int32_t lo, int32_t hi) { sendMessage(u, kMsgUpDownSetRange, static_cast<WParam>(static_cast<intptr_t>(lo)), hi); }
void setPosition(Window u, int32_t pos) { sendMessage(u, kMsgUpDownSetPos, static_cast<WParam>(static_cast<intptr_t>(pos))); }
int32_t position(Window u) { return static_cast<int32_t>(sendMessage(u, kMsgUpDownGetPos)); }
}  // namespace updown

namespace progress {
void setRange(Window b, int32_t lo, int32_t hi) { sendMessage(b, kMsgProgressSetRange, static_cast<WParam>(static_cast<intptr_t>(lo)), hi); }
void setPosition(Window b, int32_t pos) { sendMessage(b, kMsgProgressSetPos, static_cast<WParam>(static_cast<intptr_t>(pos))); }
int32_t position(Window b) { return static_cast<int32_t>(sendMessage(b, kMsgProgressGetPos)); }
}  // namespace progress

}  // namespace plat
