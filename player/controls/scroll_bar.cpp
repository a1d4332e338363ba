/*
 * Implements two scroll-bar controls on one shared state: a line bar with a draggable thumb, and a
 * page bar that shows "current / count" text. Both take SBM_SETSCROLLINFO from the parent, clamp
 * it, and from it derive the thumb rectangle and the enabled arrows (skin buttons). Arrow clicks
 * arrive as kMsgCommand. These, together with track clicks and thumb drags on a line bar, go back
 * to the parent as kMsgVScroll with packScroll(code, position) and the bar's id. All drags share
 * one recorded pointer y, which filters jitter across every bar.
 */
#include "controls/scroll_bar.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "controls/kit.h"
#include "controls/skin_button.h"

namespace tunora::controls {
namespace {

// Bits of ScrollBarState::arrows, recomputed by refreshArrows.
constexpr uint8_t kUpEnabled = 0x01, kDownEnabled = 0x10;
enum class DragMode { Thumb, AboveThumb, BelowThumb };

struct ScrollBarState {
  bool pageBar = false;
  ScrollInfo info;  // mask unused
  plat::Rect thumb, track;
  uint8_t arrows = 0;
  DragMode drag = DragMode::Thumb;
  bool tracking = false;  // button down on the track
  bool movedThumb = false;
  plat::Point dragStart;
  int32_t dragStartPosition = 0;
  plat::Rect dragStartThumb;
  int32_t thumbLength = 0;
  plat::ImagePtr thumbImage, boxImage, trackImage;
  MemoryBitmap trackBitmap;
  skin::SkinDocument* skin = nullptr;
  std::string section;
  plat::Window up, down;
  int32_t margin = 0;
  plat::FontPtr font;
};

// The last processed pointer point of a thumb drag, shared by every scroll bar.
std::optional<int32_t> g_lastDragY;

ScrollBarState* state(plat::Window w) { return reinterpret_cast<ScrollBarState*>(plat::userData(w)); }

// The highest top position that still fills a page. With maximum 9 and page 4 it is 6, and with
// page 0 it is the maximum.
int32_t lastPosition(const ScrollInfo& i) {
  return i.maximum - std::max<int32_t>(static_cast<int32_t>(i.page) - 1, 0);
}
// The range holds more than one page. Range 0..9 with page 4 gives 9 >= 4, which is scrollable.
// Range 0..3 with page 4 is not.
bool scrollable(const ScrollInfo& i) {
  return static_cast<int64_t>(i.maximum) - i.minimum >= static_cast<int64_t>(i.page);
}

// Maps the position linearly onto the room the thumb can travel. For example, a track at top 20
// and height 200 with thumbLength 40 gives room 160. Range 0..9 with page 4 gives span 6. Position
// 3 then puts the top at 20 + 160*3/6 = 100, and position 6 puts it at 180, flush with the track
// bottom. The arithmetic runs in 64 bits so that extreme ranges cannot overflow.
void computeThumb(ScrollBarState& s) {
  const ScrollInfo& i = s.info;
  if (!scrollable(i)) {
    // With nothing to scroll, the thumb covers the whole track.
    s.thumb = plat::Rect{s.thumb.left, s.track.top, s.thumb.right, s.track.bottom};
    return;
  }
  const int64_t room = std::max<int64_t>(s.track.height() - s.thumbLength, 0);
  const int64_t span = static_cast<int64_t>(i.maximum) - i.minimum - i.page + 1;  // >= 1 here
  int64_t top = s.track.top + room * (static_cast<int64_t>(i.position) - i.minimum) / span;
  top = std::clamp<int64_t>(top, s.track.top, s.track.top + room);
  s.thumb.top = static_cast<int32_t>(top);
  s.thumb.bottom = static_cast<int32_t>(top + s.thumbLength);
}

void refreshArrows(ScrollBarState& s) {
  const ScrollInfo& i = s.info;
  s.arrows = 0;
  if (i.minimum < i.position) s.arrows |= kUpEnabled;
  // Down is enabled only if the range holds more than a page and the position has not reached
  // lastPosition.
  if (static_cast<int64_t>(i.page) < static_cast<int64_t>(i.maximum) - i.minimum + 1 && i.position < lastPosition(i))
    s.arrows |= kDownEnabled;
  if (s.up) plat::enableWindow(s.up, (s.arrows & kUpEnabled) != 0);
  if (s.down) plat::enableWindow(s.down, (s.arrows & kDownEnabled) != 0);
}

void sendScroll(plat::Window w, uint16_t code, int32_t position) {
  plat::sendMessage(plat::parentOf(w), plat::kMsgVScroll, packScroll(code, position),
                    static_cast<plat::LParam>(w.id));
}

void buildTrack(plat::Window, ScrollBarState& s) {
  s.trackBitmap.reset();
  if (!s.trackBitmap.create(s.track.size())) return;
  const plat::Rect r{0, 0, s.track.width(), s.track.height()};
  s.trackBitmap.dc->fillRect(r, 0x202020);
  if (s.trackImage) s.trackBitmap.dc->drawImage(*s.trackImage, r);
}

// Sets up the arrows, images and geometry. The up arrow defaults to a square of the bar's width,
// capped at half the height, and ArrowBtnRect can override it. The down arrow mirrors it at the
// bottom: with a height of 300 and up {0,0,20,20}, down is {0,280,20,300}.
void loadSkin(plat::Window w, ScrollBarState& s) {
  const plat::Rect client = plat::clientRect(w);
  const int32_t width = client.width(), height = client.height();
  plat::Rect upRect{0, 0, width, std::min(width, height / 2)};
  if (s.skin) {
    if (auto r = s.skin->getRect(s.section, "ArrowBtnRect")) upRect = *r;
  }
  const plat::Rect downRect{upRect.left, height - upRect.bottom, upRect.right, height};
  const char* upKeys[] = {"UpArrowUnSel", "UpArrowHighlight", "UpArrowSel", "UpArrowDisable"};
  const char* downKeys[] = {"DownArrowUnSel", "DownArrowHighlight", "DownArrowSel", "DownArrowDisable"};
  // Each kind uses different arrow ids, which is how onCommand tells page arrows from line arrows.
  const int32_t upId = s.pageBar ? kPageUpArrowId : kLineUpArrowId;
  const int32_t downId = s.pageBar ? kPageDownArrowId : kLineDownArrowId;
  s.up = CreateSkinButton(w, upId, upRect);
  s.down = CreateSkinButton(w, downId, downRect);
  for (int st = 0; st < kSkinButtonStates; ++st) {
    if (s.up) SetSkinButtonImage(s.up, st, SkinPicturePath(s.skin, s.section, upKeys[st]));
    if (s.down) SetSkinButtonImage(s.down, st, SkinPicturePath(s.skin, s.section, downKeys[st]));
  }
  s.trackImage = LoadSkinImage(s.skin, s.section, "BkImage");
  s.thumbImage = LoadSkinImage(s.skin, s.section, "sb_thumb");
  s.boxImage = LoadSkinImage(s.skin, s.section, "sb_box");
  const int32_t arrowHeight = upRect.height();
  // The track runs between the arrows. Its bottom never rises above arrowHeight, so a very short
  // bar gets an empty track rather than an inverted one.
  s.track = plat::Rect{0, arrowHeight, width, std::max(arrowHeight, height - arrowHeight)};
  s.thumb = plat::Rect{1, width, width - 1, width + 4 * width / 9};
  // The thumb height comes from the thumb image when the skin provides one.
  s.thumbLength = s.thumbImage ? s.thumbImage->height() : s.thumb.height();
  buildTrack(w, s);
}

plat::LResult onCreate(plat::Window w, plat::WParam, plat::LParam) { return 0; }

plat::LResult onDestroy(plat::Window w, plat::WParam, plat::LParam) {
  delete state(w);
  plat::setUserData(w, 0);
  return 0;
}

// The wParam is the redraw flag. An inverted range collapses to 0..0. The page is capped to the
// number of positions in the range, which is why SIF_RANGE is applied first. A position out of
// bounds falls back to the minimum. The page bar accepts up to the maximum, and the line bar
// accepts up to lastPosition.
plat::LResult onSetInfo(plat::Window w, plat::WParam redraw, plat::LParam lp) {
  ScrollBarState& s = *state(w);
  const auto* in = reinterpret_cast<const ScrollInfo*>(lp);
  if (!in) return 0;
  ScrollInfo& i = s.info;
  if (in->mask & SIF_RANGE) {
    if (in->maximum < in->minimum) {
      i.minimum = i.maximum = 0;
    } else {
      i.minimum = in->minimum;
      i.maximum = in->maximum;
    }
  }
  if (in->mask & SIF_PAGE) {
    const int64_t span = static_cast<int64_t>(i.maximum) - i.minimum + 1;
    i.page = static_cast<uint32_t>(std::min<int64_t>(in->page, span));
  }
  if (in->mask & SIF_POS) {
    const int32_t last = s.pageBar ? i.maximum : lastPosition(i);
    i.position = (in->position >= i.minimum && in->position <= last) ? in->position : i.minimum;
  }
  computeThumb(s);
  refreshArrows(s);
  if (redraw) plat::invalidate(w, nullptr, false);
  return 0;
}

// Fills only the fields named in the caller's mask.
plat::LResult onGetInfo(plat::Window w, plat::WParam, plat::LParam lp) {
  auto* out = reinterpret_cast<ScrollInfo*>(lp);
  if (!out) return 0;
  const ScrollInfo& i = state(w)->info;
  if (out->mask & SIF_POS) out->position = i.position;
  if (out->mask & SIF_RANGE) {
    out->minimum = i.minimum;
    out->maximum = i.maximum;
  }
  if (out->mask & SIF_PAGE) out->page = i.page;
  return 1;
}

// The page arrows always send page up or down. At the ends, the line arrows send SB_TOP or
// SB_BOTTOM instead of a line step. Line down compares against the maximum, not lastPosition.
plat::LResult onCommand(plat::Window w, plat::WParam wp, plat::LParam) {
  ScrollBarState& s = *state(w);
  const uint16_t id = plat::commandId(wp);
  const ScrollInfo& i = s.info;
  if (s.pageBar) {
    if (id == kPageUpArrowId) sendScroll(w, SB_PAGEUP, i.position);
    if (id == kPageDownArrowId) sendScroll(w, SB_PAGEDOWN, i.position);
    return 0;
  }
  if (id == kLineUpArrowId) sendScroll(w, i.minimum < i.position ? SB_LINEUP : SB_TOP, i.position);
  if (id == kLineDownArrowId) sendScroll(w, i.position < i.maximum ? SB_LINEDOWN : SB_BOTTOM, i.position);
  return 0;
}

// Capture keeps moves and the release arriving while the pointer is outside the bar. A press above
// or below the thumb pages once, if that direction is enabled, and does not repeat while held.
plat::LResult onMouseDown(plat::Window w, plat::WParam, plat::LParam lp) {
  ScrollBarState& s = *state(w);
  if (s.pageBar) return 0;
  const plat::Point p = plat::unpackPoint(lp);
  plat::setCapture(w);
  s.tracking = true;
  s.movedThumb = false;
  s.dragStart = p;
  s.dragStartPosition = s.info.position;
  s.dragStartThumb = s.thumb;
  if (p.y >= s.thumb.top && p.y < s.thumb.bottom) {
    s.drag = DragMode::Thumb;
  } else if (p.y < s.thumb.top) {
    s.drag = DragMode::AboveThumb;
    if (s.arrows & kUpEnabled) sendScroll(w, SB_PAGEUP, s.info.position);
  } else {
    s.drag = DragMode::BelowThumb;
    if (s.arrows & kDownEnabled) sendScroll(w, SB_PAGEDOWN, s.info.position);
  }
  return 0;
}

// Only a held thumb drag on a line bar with room to move gets past this point. The first move
// after the shared g_lastDragY is empty only records it. Later moves within kDragJitterPixels of
// the last processed one are ignored.
plat::LResult onMouseMove(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ScrollBarState& s = *state(w);
  if (s.pageBar || !s.tracking || !(wp & plat::kMouseButtonDown) || s.drag != DragMode::Thumb) return 0;
  const int32_t trackLength = s.track.height() - s.thumbLength;
  if (trackLength <= 0 || !scrollable(s.info)) return 0;
  const plat::Point p = plat::unpackPoint(lp);
  if (!g_lastDragY) {
    g_lastDragY = p.y;
    return 0;
  }
  if (std::abs(p.y - *g_lastDragY) <= kDragJitterPixels) return 0;
  g_lastDragY = p.y;

  int32_t offset = p.y - s.dragStart.y;
  // The offset is measured from the press and clamped so the thumb stays inside the track.
  offset = std::clamp(offset, s.track.top - s.dragStartThumb.top, s.track.bottom - s.dragStartThumb.bottom);
  s.thumb = s.dragStartThumb;
  s.thumb.top += offset;
  s.thumb.bottom += offset;
  s.movedThumb = true;

  const ScrollInfo& i = s.info;
  const double span = static_cast<double>(i.maximum) - i.page - i.minimum + 1;
  // The offset scales to positions, is nudged 0.2 away from zero, then truncated. With span 6,
  // trackLength 160 and offset 75, 2.8125 becomes 3.0125, so the position moves by 3 instead of 2.
  double change = span * offset / static_cast<double>(trackLength);
  change += change > 0 ? 0.2 : (change < 0 ? -0.2 : 0.0);
  int64_t next = static_cast<int64_t>(s.dragStartPosition) + static_cast<int64_t>(std::trunc(change));
  // Limits the position to minimum..maximum + 1 - page, which is lastPosition when the page is at
  // least 1.
  next = std::clamp<int64_t>(next, i.minimum, static_cast<int64_t>(i.maximum) + 1 - i.page);
  // Only a change of position is sent. The thumb follows the pointer, not the position, until
  // release.
  if (next != i.position) {
    s.info.position = static_cast<int32_t>(next);
    sendScroll(w, SB_THUMBTRACK, s.info.position);
    refreshArrows(s);
  }
  plat::invalidate(w, nullptr, false);
  plat::updateWindow(w);
  return 0;
}

plat::LResult onMouseUp(plat::Window w, plat::WParam, plat::LParam lp) {
  ScrollBarState& s = *state(w);
  if (s.pageBar) return 0;
  const plat::Point p = plat::unpackPoint(lp);
  // If the release lands on a thumb that was dragged, the thumb snaps to where the position puts
  // it and the position is sent once more.
  const bool wasThumbDrag = s.tracking && s.drag == DragMode::Thumb && s.movedThumb;
  s.tracking = false;
  if (wasThumbDrag && scrollable(s.info) && p.y >= s.thumb.top && p.y < s.thumb.bottom) {
    computeThumb(s);  // snap to the position
    plat::invalidate(w, nullptr, false);
    sendScroll(w, SB_THUMBTRACK, s.info.position);
  }
  if (plat::captureWindow() == w) plat::releaseCapture();
  return 0;
}

plat::LResult onPaint(plat::Window w, plat::WParam, plat::LParam) {
  ScrollBarState& s = *state(w);
  // Arrow state is recomputed on every paint, so the thumb and arrows match the latest info.
  refreshArrows(s);
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    dc.fillRect(client, 0x202020);
    if (s.trackBitmap) dc.copyFrom(s.track, *s.trackBitmap.dc, plat::Point{0, 0});
    if (s.pageBar) {
      // The page bar shows the current page above-left of centre and the page count below-right,
      // with a slash between them.
      const PageReadout r = PageScrollReadout(s.info);
      dc.setBackgroundMode(plat::BackgroundMode::Transparent);
      dc.setTextColor(0xFFFFFF);
      if (s.font) dc.selectFont(s.font);
      const int32_t y = client.height() / 2, x = client.width() / 2, g = s.margin;
      using namespace plat::text_format;
      plat::Rect cur{client.left + g, y - 25, client.right / 2 - g, y - 2};
      dc.drawText(plat::utf8ToUtf16(std::to_string(r.current)), &cur, kRight | kBottom | kSingleLine);
      plat::Rect slash{x - g - 4, y - g - 6, x + g + 4, y + g + 6};
      dc.drawText(u"/", &slash, kCenter | kVCenter | kSingleLine | kNoClip);
      plat::Rect count{x + g, y + 2, client.right - g, y + 25};
      dc.drawText(plat::utf8ToUtf16(std::to_string(r.count)), &count, kLeft | kTop | kSingleLine);
    } else if (s.arrows != 0) {
      if (s.thumbImage)
        dc.drawImage(*s.thumbImage, s.thumb);
      else
        dc.fillRect(s.thumb, 0x808080);
    }
  });
  return 0;
}

plat::LResult onDrawItem(plat::Window w, plat::WParam, plat::LParam lp) {
  return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
}

// The wParam is the window that lost focus, and focus goes straight back to it if it still exists,
// so the bar does not keep keyboard focus.
plat::LResult onSetFocus(plat::Window, plat::WParam wp, plat::LParam) {
  const plat::Window lost{static_cast<uint32_t>(wp)};
  if (lost && plat::windowExists(lost)) plat::setFocus(lost);
  return 0;
}

plat::LResult onErase(plat::Window, plat::WParam, plat::LParam) { return 1; }

constexpr MessageHandler kTable[] = {
    {plat::kMsgCreate, onCreate},        {plat::kMsgDestroy, onDestroy},     {SBM_SETSCROLLINFO, onSetInfo},
    {SBM_GETSCROLLINFO, onGetInfo},      {plat::kMsgCommand, onCommand},     {plat::kMsgMouseDown, onMouseDown},
    {plat::kMsgMouseMove, onMouseMove},  {plat::kMsgMouseUp, onMouseUp},     {plat::kMsgPaint, onPaint},
    {plat::kMsgDrawItem, onDrawItem},    {plat::kMsgSetFocus, onSetFocus},   {plat::kMsgEraseBackground, onErase},
};

plat::LResult scrollBarProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (!state(w) && m != plat::kMsgCreate) return plat::defaultWindowProc(w, m, wp, lp);
  return dispatchByTable(kTable, w, m, wp, lp);
}

plat::Window create(bool pageBar, plat::Window parent, const plat::Rect& rect, int32_t controlId,
                    skin::SkinDocument* skin) {
  const char16_t* cls = pageBar ? kPageScrollBarClass : kLineScrollBarClass;
  if (!registerClassOnce(cls, scrollBarProc)) return {};
  plat::CreateWindowParams p;
  p.className = cls;
  p.style = plat::kStyleChild | plat::kStyleClipChildren;
  p.rect = rect;
  p.parent = parent;
  p.controlId = controlId;
  const plat::Window w = plat::createWindow(p);
  if (!w) return {};
  auto* s = new ScrollBarState;
  s->pageBar = pageBar;
  s->skin = skin;
  // A line bar with control id 0 reads the plain "ScrollBar" section. Every other bar appends its
  // id.
  s->section = (!pageBar && controlId == 0) ? std::string("ScrollBar") : "ScrollBar" + std::to_string(controlId);
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  loadSkin(w, *s);
  refreshArrows(*s);
  plat::showWindow(w, true);
  return w;
}

}  // namespace

plat::Window CreateLineScrollBar(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                                 skin::SkinDocument* skin) {
  return create(false, parent, rect, controlId, skin);
}

plat::Window CreatePageScrollBar(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                                 skin::SkinDocument* skin) {
  return create(true, parent, rect, controlId, skin);
}

bool SetPageScrollBarText(plat::Window bar, int32_t margin, plat::FontPtr font) {
  ScrollBarState* s = plat::className(bar) == kPageScrollBarClass ? state(bar) : nullptr;
  if (!s) return false;
  s->margin = margin;
  s->font = std::move(font);
  plat::invalidate(bar, nullptr, false);
  return true;
}

// Takes a snapshot of the bar's state. The arrows are refreshed first, the mask is reported as
// fully set, and thumbShown matches the condition onPaint uses to draw the thumb.
bool GetScrollBarView(plat::Window bar, ScrollBarView* view) {
  const plat::String16 cls = plat::className(bar);
  if (!view || (cls != kLineScrollBarClass && cls != kPageScrollBarClass) || !state(bar)) return false;
  ScrollBarState& s = *state(bar);
  refreshArrows(s);
  view->info = s.info;
  view->info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
  view->track = s.track;
  view->thumb = s.thumb;
  view->upEnabled = (s.arrows & kUpEnabled) != 0;
  view->downEnabled = (s.arrows & kDownEnabled) != 0;
  view->thumbShown = !s.pageBar && s.arrows != 0;
  return true;
}

// Converts the position to a 1-based page number and the range to a page count. With page 4,
// position 5 and maximum 9, this gives current (5+4)/4 = 2 and count (9+4)/4 = 3. A page of 0
// reports 0 of 1.
PageReadout PageScrollReadout(const ScrollInfo& info) {
  if (info.page == 0) return {0, 1};
  const int64_t page = info.page;
  return {static_cast<int32_t>((info.position + page) / page), static_cast<int32_t>((info.maximum + page) / page)};
}

}  // namespace tunora::controls
