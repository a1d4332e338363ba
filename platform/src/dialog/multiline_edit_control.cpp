// Multi-line read-only edit: long text word-wrapped to the control's width
// (between words, and anywhere in Japanese and Chinese text, which has no
// spaces), scrolled vertically by dragging the text, by the scroll bar at the
// right (arrows, track, thumb) and by the keys Up, Down, Page Up, Page Down,
// Home and End. The text is the window text; kMsgSetFont takes a FontPtr.
//
// Wrapping is the device context's own (kWordBreak), so the lines here break
// where a wrapped static's would. The scroll position is in pixels so that a
// drag follows the finger; keys move by whole lines.
#include <algorithm>

#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/input.h"

namespace plat {
namespace {

using namespace controls_impl;

enum : uint32_t {
  kMsgMultiLineCount = 0x03B0,
  kMsgMultiLineFirstVisible = 0x03B1,
  kMsgMultiLineScrollTo = 0x03B2,  // wParam: line
};

// Touch-sized scroll bar: arrow squares at both ends, a track between.
constexpr int32_t kBarWidth = 32;
// Minimum thumb length so it stays easy to grab on long text; it is still capped at the track
// length.
constexpr int32_t kMinThumb = 28;
constexpr int32_t kDragThreshold = 8;
// Longest text kept; a longer one is cut (descriptions are far shorter).
constexpr size_t kMaxTextLength = 32768;

// Which part the current press began on; onDrag decides what to scroll by it and painting shows
// the pressed part.
enum class Press : uint8_t { None, Text, Thumb, Track, ArrowUp, ArrowDown };

struct MultiLineState {
  FontPtr font;
  // Layout for the current text, font and size.
  bool laidOut = false;
  bool bar = false;         // the text is taller than the view
  // Kept at least 1 so the divisions by it in paging and line queries are defined.
  int32_t lineHeight = 1;
  // Height in pixels of the whole wrapped text at the current text width.
  int32_t contentHeight = 0;
  int32_t top = 0;          // pixels scrolled
  Press press = Press::None;
  bool dragged = false;
  Point pressAt;
  int32_t pressTop = 0;
};

// With no font set, the theme's body font is used.
FontPtr fontOf(const MultiLineState& st) { return st.font ? st.font : theme::bodyFont(); }

// Inside the frame; the text and the bar share it.
Rect innerRect(Window w) {
  const Rect r = clientRect(w);
  // The max calls keep the rectangle from inverting when the client is under 4 pixels.
  return Rect{r.left + 2, r.top + 2, std::max(r.left + 2, r.right - 2), std::max(r.top + 2, r.bottom - 2)};
}

Rect barRect(Window w) {
  const Rect in = innerRect(w);
  // The bar is kBarWidth wide at the right, or the whole inner rectangle if that is narrower.
  return Rect{std::max(in.left, in.right - kBarWidth), in.top, in.right, in.bottom};
}

// Where the text goes (padding inside, the bar excluded when shown).
Rect textRect(Window w, bool bar) {
  const Rect in = innerRect(w);
  const int32_t pad = theme::kPadding;
  const int32_t right = (bar ? barRect(w).left : in.right) - pad;
  // Vertical padding is half the horizontal, and the max calls keep the rectangle from inverting.
  return Rect{in.left + pad, in.top + pad / 2, std::max(in.left + pad, right), std::max(in.top + pad / 2, in.bottom - pad / 2)};
}

int32_t measure(const FontPtr& font, StringView16 text, int32_t width) {
  // kCalcRect only computes the wrapped height into r with the width held fixed, in a memory
  // context, using the same kWordBreak wrapping the paint uses.
  auto dc = DeviceContext::createMemory();
  dc->selectFont(font);
  // A width of at least 1 so a zero-width field still measures.
  Rect r{0, 0, std::max(1, width), 0};
  dc->drawText(text, &r, text_format::kWordBreak | text_format::kNoPrefix | text_format::kCalcRect);
  return r.height();
}

int32_t viewHeight(Window w, const MultiLineState& st) { return textRect(w, st.bar).height(); }
// 0 when the text fits, so nothing can scroll.
int32_t maxTop(Window w, const MultiLineState& st) { return std::max(0, st.contentHeight - viewHeight(w, st)); }

void clampTop(Window w, MultiLineState& st) { st.top = std::clamp(st.top, 0, maxTop(w, st)); }

// Wraps at the full width first; a text taller than the view wraps again
// beside the bar.
void layout(Window w, MultiLineState& st) {
  const String16 text = windowText(w);
  const FontPtr font = fontOf(st);
  st.lineHeight = font ? std::max(1, font->metrics().height) : 1;
  st.bar = false;
  st.contentHeight = measure(font, text, textRect(w, false).width());
  // Only when the full-width text overflows is the bar shown and the text measured again at the
  // narrower width; that second height is the one kept.
  if (st.contentHeight > textRect(w, false).height()) {
    st.bar = true;
    st.contentHeight = measure(font, text, textRect(w, true).width());
  }
  st.laidOut = true;
  // New content may be shorter, so top is pulled back into range.
  clampTop(w, st);
}

// Returns st so callers can chain, as in laidOut(w, st).top.
MultiLineState& laidOut(Window w, MultiLineState& st) {
  if (!st.laidOut) layout(w, st);
  return st;
}

struct BarParts {
  Rect up, down, track, thumb;
};

BarParts barParts(Window w, const MultiLineState& st) {
  const Rect b = barRect(w);
  // Arrow squares are as wide as the bar but at most a third of its height each, so the track
  // keeps at least a third.
  const int32_t side = std::min(b.width(), b.height() / 3);
  BarParts p;
  p.up = Rect{b.left, b.top, b.right, b.top + side};
  p.down = Rect{b.left, b.bottom - side, b.right, b.bottom};
  p.track = Rect{b.left, p.up.bottom, b.right, p.down.top};
  const int32_t track = std::max(0, p.track.height());
  const int32_t view = std::max(1, viewHeight(w, st));
  const int32_t content = std::max(view, st.contentHeight);
  // 64-bit product avoids overflow; with track 300, view 200 and content 1000 the thumb is 60,
  // while a very long text falls below kMinThumb and is raised to it.
  const int32_t thumb = std::min(track, std::max(kMinThumb, static_cast<int32_t>(int64_t{track} * view / content)));
  const int32_t range = maxTop(w, st);
  // Position is proportional to top; with track 300, thumb 60 and top at half the range, the thumb
  // starts 120 below the track's top.
  const int32_t y = p.track.top + (range > 0 ? static_cast<int32_t>(int64_t{track - thumb} * st.top / range) : 0);
  p.thumb = Rect{b.left + 4, y, b.right - 4, y + thumb};
  return p;
}

void paintMultiLine(Window w, MultiLineState& st) {
  laidOut(w, st);
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    dc.fillRect(r, enabled ? theme::kHeaderBack : theme::kFieldDisabled);
    const Rect t = textRect(w, st.bar);
    dc.setClip(RectList{t});
    // The whole text is drawn shifted up by top and clipped to the text rectangle, so pixel
    // scrolling shows partial lines at the edges.
    Rect lines{t.left, t.top - st.top, t.right, t.top - st.top + st.contentHeight};
    theme::text(dc, lines, windowText(w), enabled ? theme::kText : theme::kTextDisabled, text_format::kWordBreak,
                fontOf(st));
    dc.setClip(std::nullopt);
    if (st.bar) {
      const BarParts p = barParts(w, st);
      dc.fillRect(barRect(w), theme::kTrack);
      const ColorRef ink = enabled ? theme::kText : theme::kTextDisabled;
      dc.fillRect(p.up, st.press == Press::ArrowUp ? theme::kFacePressed : theme::kFace);
      dc.fillRect(p.down, st.press == Press::ArrowDown ? theme::kFacePressed : theme::kFace);
      theme::arrow(dc, p.up, true, ink);
      theme::arrow(dc, p.down, false, ink);
      dc.fillRect(p.thumb, st.press == Press::Thumb ? theme::kAccent : theme::kBorder);
    }
    theme::frame(dc, r, theme::kBorder, 1);
    if (focusWindow() == w) theme::focusRing(dc, r);
  });
}

void scrollBy(Window w, MultiLineState& st, int32_t pixels) {
  const int32_t before = st.top;
  st.top += pixels;
  clampTop(w, st);
  // Repaints only when top actually moved, so scrolling past either end does not redraw.
  if (st.top != before) redraw(w);
}

// Whole lines per page, at least one.
int32_t pagePixels(Window w, const MultiLineState& st) {
  // With view 200 and lines of 18 a page is 11 lines, 198 pixels; a view shorter than one line
  // still pages by one line.
  return std::max(1, viewHeight(w, st) / st.lineHeight) * st.lineHeight;
}

void onPress(Window w, MultiLineState& st, Point p) {
  setFocus(w);
  setCapture(w);
  st.dragged = false;
  st.pressAt = p;
  st.pressTop = st.top;
  // Presses start as text drags; a press on the bar is narrowed to a part below, and arrows and
  // track scroll once at press time.
  st.press = Press::Text;
  if (st.bar && barRect(w).contains(p)) {
    const BarParts parts = barParts(w, st);
    if (parts.up.contains(p)) {
      st.press = Press::ArrowUp;
      scrollBy(w, st, -st.lineHeight);
    } else if (parts.down.contains(p)) {
      st.press = Press::ArrowDown;
      scrollBy(w, st, st.lineHeight);
    } else if (parts.thumb.contains(p)) {
      st.press = Press::Thumb;
    } else {
      st.press = Press::Track;
      // A track press above the thumb pages up, below it pages down.
      scrollBy(w, st, p.y < parts.thumb.top ? -pagePixels(w, st) : pagePixels(w, st));
    }
  }
  // Repaints for the focus ring and the pressed part.
  redraw(w);
}

void onDrag(Window w, MultiLineState& st, Point p) {
  const int32_t dy = p.y - st.pressAt.y;
  if (st.press == Press::Text) {
    if (std::abs(dy) > kDragThreshold) st.dragged = true;
    if (!st.dragged) return;
    // The text follows the finger.
    scrollBy(w, st, st.pressTop - dy - st.top);
  } else if (st.press == Press::Thumb) {
    const BarParts parts = barParts(w, st);
    // Room the thumb can travel; none when it fills the track.
    const int32_t free = parts.track.height() - parts.thumb.height();
    if (free <= 0) return;
    // Maps thumb travel onto content pixels: with free 240 and maxTop 1200, moving 24 pixels
    // scrolls 120.
    const int32_t target = st.pressTop + static_cast<int32_t>(int64_t{dy} * maxTop(w, st) / free);
    scrollBy(w, st, target - st.top);
  }
}

void endPress(Window w, MultiLineState& st) {
  // A release with no press, as after losing capture, does nothing.
  if (st.press == Press::None) return;
  st.press = Press::None;
  if (captureWindow() == w) releaseCapture();
  redraw(w);
}

bool onKey(Window w, MultiLineState& st, uint32_t key) {
  switch (key) {
    case kKeyUp: scrollBy(w, st, -st.lineHeight); return true;
    case kKeyDown: scrollBy(w, st, st.lineHeight); return true;
    case kKeyPageUp: scrollBy(w, st, -pagePixels(w, st)); return true;
    case kKeyPageDown: scrollBy(w, st, pagePixels(w, st)); return true;
    // Home and End are expressed as deltas so scrollBy clamps and repaints as for other keys.
    case kKeyHome: scrollBy(w, st, -st.top); return true;
    case kKeyEnd: scrollBy(w, st, maxTop(w, st) - st.top); return true;
    default: return false;
  }
}

LResult multiLineProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<MultiLineState>(w, message, wp, lp, [&](MultiLineState& st) -> LResult {
    switch (message) {
      case kMsgPaint:
        paintMultiLine(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgSetText: {
        const auto* raw = reinterpret_cast<const char16_t*>(lp);
        String16 text = raw ? String16(raw) : String16();
        // Longer text is cut, and the cut copy is what the default procedure stores.
        if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
        const LResult r = defaultWindowProc(w, message, wp, reinterpret_cast<LParam>(text.c_str()));
        // New text starts at the top; layout is redone lazily.
        st.top = 0;
        st.laidOut = false;
        redraw(w);
        return r;
      }
      case kMsgSetFont: {
        const auto* font = reinterpret_cast<const FontPtr*>(wp);
        // wParam points at a FontPtr that is copied here; a null wParam returns to the theme font,
        // and nonzero lParam repaints.
        st.font = font ? *font : nullptr;
        st.laidOut = false;
        if (lp) redraw(w);
        return 0;
      }
      case kMsgSize:
        // A new size changes where lines wrap, so layout must run again.
        st.laidOut = false;
        redraw(w);
        return defaultWindowProc(w, message, wp, lp);
      case kMsgGetDialogCode: {
        const uint32_t key = static_cast<uint32_t>(wp);
        return (key == kKeyUp || key == kKeyDown) ? kWantArrows : 0;
      }
      case kMsgMouseDown:
      case kMsgMouseDoubleClick:
        // Layout first, since the press tests st.bar and the bar parts derived from contentHeight.
        laidOut(w, st);
        onPress(w, st, unpackPoint(lp));
        return 0;
      case kMsgMouseMove:
        if (st.press != Press::None) onDrag(w, laidOut(w, st), unpackPoint(lp));
        return 0;
      case kMsgMouseUp:
        endPress(w, st);
        return 0;
      case kMsgCaptureChanged:
        // Capture lost: the press is dropped and repainted without calling releaseCapture.
        if (st.press != Press::None) {
          st.press = Press::None;
          redraw(w);
        }
        return 0;
      case kMsgKeyDown:
        onKey(w, laidOut(w, st), static_cast<uint32_t>(wp));
        return 0;
      case kMsgSetFocus:
      case kMsgKillFocus:
      case kMsgEnable:
        redraw(w);
        return 0;
      case kMsgMultiLineCount:
        // Truncated: content 250 pixels with lines of 18 reports 13 lines.
        return laidOut(w, st).contentHeight / st.lineHeight;
      case kMsgMultiLineFirstVisible:
        // Truncated, so a line partly scrolled off the top still counts as the first visible.
        return laidOut(w, st).top / st.lineHeight;
      case kMsgMultiLineScrollTo: {
        laidOut(w, st);
        const int64_t line = std::max<int64_t>(0, static_cast<int64_t>(static_cast<intptr_t>(wp)));
        // The pixel target is capped at INT32_MAX / 2 to stay in range, then clamped by scrollBy;
        // the line returned may be lower than asked near the end.
        scrollBy(w, st, static_cast<int32_t>(std::min<int64_t>(line * st.lineHeight, INT32_MAX / 2)) - st.top);
        return st.top / st.lineHeight;
      }
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerMultiLineEditClass() { return registerControlClass(kMultiLineEditClassName, multiLineProc); }
}  // namespace controls_impl

namespace multiline_edit {
// Passes the address of the local copy, which the handler copies during the call, with lParam 1 to
// repaint.
void setFont(Window e, FontPtr font) { sendMessage(e, kMsgSetFont, reinterpret_cast<WParam>(&font), 1); }
int32_t lineCount(Window e) { return static_cast<int32_t>(sendMessage(e, kMsgMultiLineCount)); }
int32_t firstVisibleLine(Window e) { return static_cast<int32_t>(sendMessage(e, kMsgMultiLineFirstVisible)); }
int32_t scrollToLine(Window e, int32_t line) {
  return static_cast<int32_t>(sendMessage(e, kMsgMultiLineScrollTo, static_cast<WParam>(static_cast<intptr_t>(line))));
}
}  // namespace multiline_edit

}  // namespace plat
