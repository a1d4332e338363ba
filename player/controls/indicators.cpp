/*
 * Implements five skinned child controls (a seek slider, a percentage bar, a clock, a battery
 * indicator and a signal indicator), each driven by a message table that tableProc dispatches.
 * Each Create function makes the window, then allocates a state struct, stores it as the window's
 * user data and builds its cached bitmaps; destroy deletes that struct. Painting copies
 * pre-composed memory bitmaps: a "ground" holding the parent's pixels under the control, the skin
 * images drawn over it and, for battery and signal, a horizontal strip of frames indexed by the
 * current level. SetControlBackground supplies the ground later and rebuilds these bitmaps, and
 * skin broadcasts rebuild the battery and signal strips from the document they carry.
 */
#include "controls/indicators.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "controls/kit.h"

namespace tunora::controls {
namespace {

// The user data holds the state pointer set by the Create functions, or 0 before that and after
// destroy.
template <typename State>
State* stateOf(plat::Window w) {
  return reinterpret_cast<State*>(plat::userData(w));
}

// Zeroing the user data after delete makes tableProc send every later message to the default
// procedure rather than to handlers that would dereference freed state.
template <typename State>
plat::LResult destroyState(plat::Window w, plat::WParam, plat::LParam) {
  delete stateOf<State>(w);
  plat::setUserData(w, 0);
  return 0;
}

// Erase requests do nothing because each paint handler covers the whole client itself.
plat::LResult noErase(plat::Window, plat::WParam, plat::LParam) { return 1; }
plat::LResult noCreate(plat::Window, plat::WParam, plat::LParam) { return 0; }

// Returns an empty window if class registration fails; the visible flag adds only the visible
// style bit.
plat::Window createChild(const char16_t* cls, plat::WindowProc proc, plat::Window parent, const plat::Rect& rect,
                         int32_t controlId, bool visible) {
  if (!registerClassOnce(cls, std::move(proc))) return {};
  plat::CreateWindowParams p;
  p.className = cls;
  p.style = plat::kStyleChild | (visible ? plat::kStyleVisible : 0u);
  p.rect = rect;
  p.parent = parent;
  p.controlId = controlId;
  return plat::createWindow(p);
}

// Copies src (w x h at sx, sy of `from`) to (dx, dy), clipped to both bitmaps.
void copyClipped(plat::DeviceContext& to, plat::Size toSize, const MemoryBitmap& from, int64_t sx, int64_t sy,
                 int64_t w, int64_t h, int64_t dx, int64_t dy) {
  // An empty source bitmap copies nothing.
  if (!from) return;
  const plat::Size fromSize{from.bitmap->width(), from.bitmap->height()};
  // Negative source or destination offsets move both origins inward and shrink the size. For
  // example, sx = -5, dx = 10, w = 30 becomes sx = 0, dx = 15, w = 25; the size is then cut to
  // what remains in both bitmaps.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  w = std::min({w, static_cast<int64_t>(fromSize.width) - sx, static_cast<int64_t>(toSize.width) - dx});
  h = std::min({h, static_cast<int64_t>(fromSize.height) - sy, static_cast<int64_t>(toSize.height) - dy});
  if (w <= 0 || h <= 0) return;
  to.copyFrom(plat::Rect{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx + w),
                         static_cast<int32_t>(dy + h)},
              *from.dc, plat::Point{static_cast<int32_t>(sx), static_cast<int32_t>(sy)});
}

// The parent's pixels under a control, kept to compose its bitmaps on.
bool copyParentPart(plat::Window w, const plat::DeviceContext& parentDc, MemoryBitmap& part) {
  // The bitmap matches the control's client size and is filled from the parent DC at the control's
  // position in the parent.
  const plat::Rect client = plat::clientRect(w);
  if (!part.create(client.size())) return false;
  const plat::Rect at = plat::windowRectInParent(w);
  part.dc->copyFrom(client, parentDc, plat::Point{at.left, at.top});
  return true;
}

// Fills `frame` of a bitmap with the parent's part (or black without one).
void fillGround(plat::DeviceContext& dc, const plat::Rect& frame, const MemoryBitmap& part) {
  // Stretches the whole part into frame; frames are client-sized, so this is usually a 1:1 copy.
  if (part)
    dc.stretchFrom(frame, *part.dc, plat::Rect{0, 0, part.bitmap->width(), part.bitmap->height()});
  else
    dc.fillRect(frame, 0x000000);
}

// The skin a broadcast carries. Look-ups cache sections inside the document,
// so reading needs the non-const reader.
skin::SkinDocument* broadcastSkin(plat::LParam lp) {
  return const_cast<skin::SkinDocument*>(reinterpret_cast<const skin::SkinDocument*>(lp));
}

// ---- seek slider ----

struct SliderState {
  // 0 draws a knob image moved along the region; 1 reveals a pre-drawn fill in pieces. Only the
  // width of roll is used, as the knob or leading-edge width.
  int32_t mode = 0;
  // region bounds both where touches count and where the knob or fill is drawn.
  plat::Rect roll, region;
  int32_t range = 100, position = 0;
  bool dragging = false, seekEnabled = false;
  plat::ImagePtr bar, slide;
  // ground is the parent's pixels; background is ground plus the bar image; slideBitmap is the
  // fill composed at region size.
  MemoryBitmap background, slideBitmap, ground;
};

// Runs on create, resize and new ground; a failed background allocation leaves the old background,
// which paint then copies.
void buildSlider(plat::Window w, SliderState& s) {
  const plat::Rect client = plat::clientRect(w);
  if (s.background.create(client.size())) {
    fillGround(*s.background.dc, client, s.ground);
    if (s.bar) s.background.dc->drawImage(*s.bar, client);
  }
  // The growing fill is copied in pieces: it is drawn once at region size,
  // over the background under the region.
  s.slideBitmap.reset();
  // slideBitmap stays empty in mode 0 or without a slide image, so copyClipped draws nothing for
  // mode 1.
  if (s.mode == 1 && s.slide && s.slideBitmap.create(s.region.size())) {
    const plat::Rect r{0, 0, s.region.width(), s.region.height()};
    if (s.background) s.slideBitmap.dc->copyFrom(r, *s.background.dc, plat::Point{s.region.left, s.region.top});
    s.slideBitmap.dc->drawImage(*s.slide, r);
  }
}

plat::LResult sliderPaint(plat::Window w, plat::WParam, plat::LParam) {
  SliderState& s = *stateOf<SliderState>(w);
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    if (s.background)
      dc.copyFrom(client, *s.background.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, 0x000000);
    // Returning here still leaves the background drawn, so a range of 0 shows the empty bar.
    if (s.range <= 0) return;  // nothing to show a position in
    const int64_t n = s.range, p = std::clamp(s.position, 0, s.range);
    const int64_t L = s.region.left, T = s.region.top, R = s.region.right, B = s.region.bottom;
    const int64_t rollWidth = s.roll.width();
    if (s.mode == 0) {
      // The knob keeps its own transparency over the bar.
      const int64_t x = L + p * std::max<int64_t>(R - L - rollWidth, 0) / n;
      if (s.slide)
        dc.drawImage(*s.slide, plat::Rect{static_cast<int32_t>(x), static_cast<int32_t>(T),
                                          static_cast<int32_t>(x + rollWidth), static_cast<int32_t>(B)});
    } else {
      // With region 0..200, roll width 20 and range 100: position 50 gives x = 90 and e = 110,
      // copying source columns 90..200 to 0..110; position 0 copies the last 20 columns to 0..20;
      // position 100 copies the whole fill.
      const int64_t x = p * (R - rollWidth) / n, e = x + rollWidth;
      if (L < x)
        copyClipped(dc, client.size(), s.slideBitmap, R - rollWidth - x, 0, e - L, B - T, L, T);
      else
        copyClipped(dc, client.size(), s.slideBitmap, R - rollWidth - L, 0, e - x, B - T, x, T);
    }
  });
  return 0;
}

bool inRegion(const plat::Rect& r, plat::Point p) {
  // Edges count as inside on all four sides.
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void sliderReport(plat::Window w, uint32_t message, int32_t position) {
  // wParam carries the slider window's id so a parent with several sliders can tell them apart.
  plat::sendMessage(plat::parentOf(w), message, static_cast<plat::WParam>(w.id), position);
}

plat::LResult sliderMouse(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  SliderState& s = *stateOf<SliderState>(w);
  const plat::Point p = plat::unpackPoint(lp);
  // A lift ends the drag wherever the finger is, and only a drag started inside the region reports
  // SLN_SEEK, followed by a final SLN_MOVED.
  if (message == plat::kMsgMouseUp) {
    if (!s.dragging) return 0;
    s.dragging = false;
    if (plat::captureWindow() == w) plat::releaseCapture();
    sliderReport(w, SLN_SEEK, s.position);
    sliderReport(w, SLN_MOVED, s.position);
    return 0;
  }
  // While seeking is disabled, or outside the region, downs and moves are ignored.
  if (!s.seekEnabled || !inRegion(s.region, p)) return 0;
  // A move counts only during a drag with the button still down.
  if (message == plat::kMsgMouseMove && !(s.dragging && (wp & plat::kMouseButtonDown))) return 0;
  s.position = SliderPositionAt(p.x, s.region, s.range);
  // Capture keeps move and up messages arriving after the finger leaves the window.
  if (message == plat::kMsgMouseDown) {
    s.dragging = true;
    plat::setCapture(w);
  }
  plat::invalidate(w, nullptr, false);
  // The immediate update redraws the knob before the parent handles SLN_MOVED.
  plat::updateWindow(w);
  sliderReport(w, SLN_MOVED, s.position);
  return 0;
}

plat::LResult sliderDown(plat::Window w, plat::WParam wp, plat::LParam lp) { return sliderMouse(w, plat::kMsgMouseDown, wp, lp); }
plat::LResult sliderMove(plat::Window w, plat::WParam wp, plat::LParam lp) { return sliderMouse(w, plat::kMsgMouseMove, wp, lp); }
plat::LResult sliderUp(plat::Window w, plat::WParam wp, plat::LParam lp) { return sliderMouse(w, plat::kMsgMouseUp, wp, lp); }

plat::LResult sliderSetPos(plat::Window w, plat::WParam wp, plat::LParam) {
  SliderState& s = *stateOf<SliderState>(w);
  // During a drag, external updates are dropped so they cannot pull the knob from under the
  // finger.
  if (s.dragging) return 0;
  // wParam is read as signed, so a negative value clamps to 0 and not to a huge position.
  const auto v = static_cast<int64_t>(static_cast<intptr_t>(wp));
  s.position = static_cast<int32_t>(std::clamp<int64_t>(v, 0, s.range));
  plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult sliderGetPos(plat::Window w, plat::WParam, plat::LParam) { return stateOf<SliderState>(w)->position; }
plat::LResult sliderSetRange(plat::Window w, plat::WParam wp, plat::LParam) {
  SliderState& s = *stateOf<SliderState>(w);
  const auto v = static_cast<int64_t>(static_cast<intptr_t>(wp));
  // Range is kept within 0..INT32_MAX, and position is re-clamped so it never exceeds a smaller
  // new range.
  s.range = static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
  s.position = std::clamp(s.position, 0, s.range);
  plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult sliderIsDragging(plat::Window w, plat::WParam, plat::LParam) { return stateOf<SliderState>(w)->dragging ? 1 : 0; }
plat::LResult sliderEnableSeek(plat::Window w, plat::WParam, plat::LParam lp) {
  SliderState& s = *stateOf<SliderState>(w);
  s.seekEnabled = lp != 0;
  // Disabling mid-drag ends the drag and releases capture without sending SLN_SEEK.
  if (!s.seekEnabled && s.dragging) {
    s.dragging = false;
    if (plat::captureWindow() == w) plat::releaseCapture();
  }
  return 0;
}
plat::LResult sliderSize(plat::Window w, plat::WParam, plat::LParam) {
  // Rebuilds the cached bitmaps at the new client size.
  if (auto* s = stateOf<SliderState>(w)) buildSlider(w, *s);
  return 0;
}

constexpr MessageHandler kSliderTable[] = {
    {plat::kMsgCreate, noCreate},        {plat::kMsgDestroy, destroyState<SliderState>},
    {plat::kMsgPaint, sliderPaint},      {plat::kMsgEraseBackground, noErase},
    {plat::kMsgMouseDown, sliderDown},   {plat::kMsgMouseMove, sliderMove},
    {plat::kMsgMouseUp, sliderUp},       {SLM_SETPOS, sliderSetPos},
    {SLM_GETPOS, sliderGetPos},          {SLM_SETRANGE, sliderSetRange},
    {SLM_ISDRAGGING, sliderIsDragging},  {SLM_ENABLESEEK, sliderEnableSeek},
    {plat::kMsgSize, sliderSize},
};

// ---- percentage bar ----

struct PercentState {
  int32_t percent = 0;
  skin::SkinDocument* skin = nullptr;
  MemoryBitmap background;
};

plat::LResult percentPaint(plat::Window w, plat::WParam, plat::LParam) {
  PercentState& s = *stateOf<PercentState>(w);
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    if (s.background)
      dc.copyFrom(client, *s.background.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, 0x000000);
    if (!s.skin) return;
    auto number = [&](const char* key) {
      // Missing colour keys give 0, and values are clamped to 0..255 per channel.
      return static_cast<uint8_t>(std::clamp(s.skin->getNumber("ProgressBar", key).value_or(0), 0, 255));
    };
    const plat::ColorRef fill = skinColor(number("FillColorR"), number("FillColorG"), number("FillColorB"));
    // Without a skin FillRect the fill uses the whole client.
    plat::Rect r = s.skin->getRect("ProgressBar", "FillRect").value_or(client);
    // The fill is cut to percent of its width: a 200-wide rect at 25 percent gets right = left +
    // 50.
    if (s.percent < 100) r.right = r.left + static_cast<int32_t>(static_cast<int64_t>(s.percent) * r.width() / 100);
    if (r.width() > 0) dc.fillRect(r, fill);
  });
  return 0;
}

plat::LResult percentSet(plat::Window w, plat::WParam wp, plat::LParam lp) {
  PercentState& s = *stateOf<PercentState>(w);
  // Values are clamped to 0..100; a zero lParam stores the value without scheduling a redraw.
  s.percent = static_cast<int32_t>(std::clamp<int64_t>(static_cast<intptr_t>(wp), 0, 100));
  if (lp) plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult percentGet(plat::Window w, plat::WParam, plat::LParam) { return stateOf<PercentState>(w)->percent; }

constexpr MessageHandler kPercentTable[] = {
    {plat::kMsgCreate, noCreate},       {plat::kMsgDestroy, destroyState<PercentState>},
    {plat::kMsgPaint, percentPaint},    {plat::kMsgEraseBackground, noErase},
    {PBM_SETPERCENT, percentSet},       {PBM_GETPERCENT, percentGet},
};

// ---- clock ----

struct ClockState {
  skin::SkinDocument* skin = nullptr;
  MemoryBitmap background;  // from a skin image (0x5F8) or the parent's pixels
  // offset is added to the local file time before formatting, in file-time units.
  int64_t offset = 0;
  plat::FontPtr font;
  // White unless the skin or SetClockStyle sets another colour.
  plat::ColorRef color = 0xFFFFFF;
};

plat::LResult clockStart(plat::Window w, plat::WParam, plat::LParam) {
  // The timer only invalidates; each repaint reads the current time, so the shown minute can lag
  // by up to one interval.
  plat::setTimer(w, kClockTimer, kClockIntervalMs);
  plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult clockTimer(plat::Window w, plat::WParam wp, plat::LParam) {
  // Other timer ids are ignored.
  if (wp == kClockTimer) plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult clockSetBackground(plat::Window w, plat::WParam, plat::LParam lp) {
  ClockState& s = *stateOf<ClockState>(w);
  const auto* image = reinterpret_cast<const plat::ImagePtr*>(lp);
  const plat::Rect client = plat::clientRect(w);
  // A null pointer, empty image or failed allocation keeps the current background unchanged.
  if (!image || !*image || !s.background.create(client.size())) return 0;
  // The part of the image under the window's rect in the parent is stretched to fill the client.
  StretchBackgroundPart(**image, *s.background.dc, plat::windowRectInParent(w), client);
  plat::invalidate(w, nullptr, false);
  return 0;
}
plat::LResult clockSkinChanged(plat::Window w, plat::WParam, plat::LParam lp) {
  // Only the stored document changes; the font and colour chosen at creation stay as they are.
  if (IsSkinBroadcast(WM_SKINCHANGED, lp)) stateOf<ClockState>(w)->skin = broadcastSkin(lp);
  return 0;
}
plat::LResult clockPaint(plat::Window w, plat::WParam, plat::LParam) {
  ClockState& s = *stateOf<ClockState>(w);
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    if (s.background)
      dc.copyFrom(client, *s.background.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, 0x000000);
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.setTextColor(s.color);
    // Without a font the DC's current font is used.
    if (s.font) dc.selectFont(s.font);
    plat::Rect r = client;
    // Text is single-line, vertically centred and left-aligned, with an ellipsis if the client is
    // too narrow.
    dc.drawText(ClockText(plat::utcToLocal(plat::utcNow()), s.offset), &r,
                plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kLeft |
                    plat::text_format::kEndEllipsis);
  });
  return 0;
}

constexpr MessageHandler kClockTable[] = {
    {plat::kMsgCreate, noCreate},        {plat::kMsgDestroy, destroyState<ClockState>},
    {plat::kMsgPaint, clockPaint},       {plat::kMsgEraseBackground, noErase},
    {CLM_START, clockStart},             {plat::kMsgTimer, clockTimer},
    {CLM_SETBACKGROUND, clockSetBackground}, {WM_SKINCHANGED, clockSkinChanged},
};

// ---- battery ----

struct BatteryState {
  // level is the last raw value sent; levelFrame is its 0..5 bucket.
  uint32_t level = 0;
  bool charging = false;
  int levelFrame = 0;
  MemoryBitmap strip, ground;
  skin::SkinDocument* skin = nullptr;
};

void buildBatteryStrip(plat::Window w, BatteryState& s, skin::SkinDocument* doc) {
  const plat::Rect client = plat::clientRect(w);
  const int32_t fw = client.width(), fh = client.height();
  // On allocation failure the old strip and skin stay in place.
  if (!s.strip.create(plat::Size{fw * kBatteryFrames, fh})) return;
  s.skin = doc;
  for (int i = 0; i < kBatteryFrames; ++i) fillGround(*s.strip.dc, plat::Rect{i * fw, 0, (i + 1) * fw, fh}, s.ground);
  for (int i = 0; i < kBatteryFrames; ++i) {
    // Frames 0..5 use keys "BATT_0".."BATT_5" and frames 6..11 use "BATT_CHRG_0".."BATT_CHRG_5",
    // so frame 9 is "BATT_CHRG_3".
    const std::string key = (i < 6 ? "BATT_" : "BATT_CHRG_") + std::to_string(i % 6);
    // A missing image leaves that frame showing only the ground.
    if (plat::ImagePtr img = LoadSkinImage(doc, "BatteryWindow", key))
      s.strip.dc->drawImage(*img, plat::Rect{i * fw, 0, (i + 1) * fw, fh});
  }
}

// Charging moves to the second half of the strip: level frame 3 while charging shows frame 9.
int shownBatteryFrame(const BatteryState& s) { return s.levelFrame + (s.charging ? 6 : 0); }

plat::LResult batteryPaint(plat::Window w, plat::WParam, plat::LParam) {
  BatteryState& s = *stateOf<BatteryState>(w);
  plat::PaintInfo info;
  if (!plat::beginPaint(w, &info)) return 0;
  if (info.dc) {
    const plat::Rect client = plat::clientRect(w);
    // The frame is cut from the strip at frame index times client width, one client-sized slice
    // per frame.
    if (s.strip)
      copyClipped(*info.dc, client.size(), s.strip, static_cast<int64_t>(shownBatteryFrame(s)) * client.width(), 0,
                  client.width(), client.height(), 0, 0);
    else
      info.dc->fillRect(client, 0x000000);
  }
  plat::endPaint(w, &info);
  return 0;
}

plat::LResult batteryLevel(plat::Window w, plat::WParam wp, plat::LParam) {
  BatteryState& s = *stateOf<BatteryState>(w);
  s.level = static_cast<uint32_t>(wp);
  // The previous frame is passed so an out-of-range level keeps the current picture.
  s.levelFrame = BatteryLevelFrame(s.level, s.levelFrame);
  plat::invalidate(w, nullptr, false);
  return 0;
}

plat::LResult batteryCharging(plat::Window w, plat::WParam wp, plat::LParam lp) {
  BatteryState& s = *stateOf<BatteryState>(w);
  // BTM_SETCHARGING shares its number with the skin broadcast, so a broadcast lParam rebuilds the
  // strip and leaves the charging flag untouched.
  if (IsSkinBroadcast(WM_SKINCHANGED, lp)) {
    buildBatteryStrip(w, s, broadcastSkin(lp));
  } else {
    s.charging = wp != 0;
  }
  plat::invalidate(w, nullptr, false);
  return 0;
}

constexpr MessageHandler kBatteryTable[] = {
    {plat::kMsgCreate, noCreate},     {plat::kMsgDestroy, destroyState<BatteryState>},
    {plat::kMsgPaint, batteryPaint},  {plat::kMsgEraseBackground, noErase},
    {BTM_SETLEVEL, batteryLevel},     {BTM_SETCHARGING, batteryCharging},
};

// ---- signal ----

struct SignalState {
  int32_t level = 0;
  int32_t frameWidth = 0;
  MemoryBitmap strip, ground;
  skin::SkinDocument* skin = nullptr;
};

bool buildSignalStrip(plat::Window w, SignalState& s, skin::SkinDocument* doc) {
  // Images from the skin, one per level, with keys "SNG_0".."SNG_5".
  plat::ImagePtr frames[kSignalFrames];
  const plat::Rect client = plat::clientRect(w);
  int32_t height = client.height();
  bool any = false;
  for (int i = 0; i < kSignalFrames; ++i) {
    frames[i] = LoadSkinImage(doc, "SignalWindow", "SNG_" + std::to_string(i));
    // The strip is as tall as the client or the tallest frame, whichever is larger.
    if (frames[i]) height = std::max(height, frames[i]->height());
    any |= frames[i] != nullptr;
  }
  // With no images at all the existing strip, frame width and skin are kept.
  if (!any) return false;
  // Every frame slot uses the width of "SNG_0", or the client width when that image is missing.
  s.frameWidth = frames[0] ? frames[0]->width() : client.width();
  if (s.frameWidth <= 0 || !s.strip.create(plat::Size{s.frameWidth * kSignalFrames, std::max(height, 1)})) return false;
  s.skin = doc;
  for (int i = 0; i < kSignalFrames; ++i)
    fillGround(*s.strip.dc, plat::Rect{i * s.frameWidth, 0, (i + 1) * s.frameWidth, height}, s.ground);
  for (int i = 0; i < kSignalFrames; ++i) {
    if (!frames[i]) continue;
    const int32_t x = i * s.frameWidth;
    // Each image is drawn at its own size, not stretched to the slot.
    s.strip.dc->drawImage(*frames[i], plat::Rect{x, 0, x + frames[i]->width(), frames[i]->height()});
  }
  return true;
}

plat::LResult signalPaint(plat::Window w, plat::WParam, plat::LParam) {
  SignalState& s = *stateOf<SignalState>(w);
  plat::PaintInfo info;
  if (!plat::beginPaint(w, &info)) return 0;
  if (info.dc) {
    const plat::Rect client = plat::clientRect(w);
    // The ground is drawn first so any part the strip does not cover shows the parent's pixels.
    fillGround(*info.dc, client, s.ground);
    copyClipped(*info.dc, client.size(), s.strip, static_cast<int64_t>(s.level) * s.frameWidth, 0,
                std::min(s.frameWidth, client.width()), client.height(), 0, 0);
  }
  plat::endPaint(w, &info);
  return 0;
}

plat::LResult signalLevel(plat::Window w, plat::WParam wp, plat::LParam) {
  SignalState& s = *stateOf<SignalState>(w);
  // Out-of-range levels clamp to 0..kSignalFrames - 1; an unchanged level skips the redraw.
  const auto level = static_cast<int32_t>(std::clamp<int64_t>(static_cast<intptr_t>(wp), 0, kSignalFrames - 1));
  if (level == s.level) return 0;
  s.level = level;
  plat::invalidate(w, nullptr, false);
  return 0;
}

plat::LResult signalSkinChanged(plat::Window w, plat::WParam, plat::LParam lp) {
  if (!IsSkinBroadcast(WM_SKINCHANGED, lp)) return 0;
  // A failed rebuild is ignored here, and the window's visibility is not changed.
  buildSignalStrip(w, *stateOf<SignalState>(w), broadcastSkin(lp));
  plat::invalidate(w, nullptr, false);
  return 0;
}

constexpr MessageHandler kSignalTable[] = {
    {plat::kMsgCreate, noCreate},    {plat::kMsgDestroy, destroyState<SignalState>},
    {plat::kMsgPaint, signalPaint},  {plat::kMsgEraseBackground, noErase},
    {SGM_SETLEVEL, signalLevel},     {WM_SKINCHANGED, signalSkinChanged},
};

template <typename State, const auto& Table>
plat::LResult tableProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  // Until the Create function stores the state, every message except create goes to the default
  // procedure, so handlers never see a null state.
  if (!stateOf<State>(w) && m != plat::kMsgCreate) return plat::defaultWindowProc(w, m, wp, lp);
  return dispatchByTable(Table, w, m, wp, lp);
}

}  // namespace

// ---- public ----

int32_t SliderPositionAt(int32_t x, const plat::Rect& region, int32_t range) {
  // Width is computed in 64 bits so extreme rect values cannot overflow.
  const int64_t width = static_cast<int64_t>(region.right) - region.left;
  if (width <= 0 || range <= 0) return 0;
  // Region 10..210 with range 100: x = 110 gives 50, x = 5 clamps to 0 and x = 300 clamps to 100.
  const int64_t p = static_cast<int64_t>(range) * (static_cast<int64_t>(x) - region.left) / width;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, range));
}

plat::Window CreateSeekSlider(plat::Window parent, int32_t controlId, const plat::Rect& rect,
                              skin::SkinDocument* skin) {
  const plat::Window w = createChild(kSliderClass, tableProc<SliderState, kSliderTable>, parent, rect, controlId, true);
  if (!w) return {};
  auto* s = new SliderState;
  // The skin section is keyed by control id: id 3 reads "ProgWnd3".
  const std::string section = "ProgWnd" + std::to_string(controlId);
  const plat::Rect client = plat::clientRect(w);
  if (skin) {
    // Any mode value other than exactly 1 selects the knob mode 0.
    s->mode = skin->getNumber(section, "ProgWndSlideMode").value_or(0) == 1 ? 1 : 0;
    // The default roll is a square as wide as the client height.
    s->roll = skin->getRect(section, "ProgWndRollRect").value_or(plat::Rect{0, 0, client.height(), client.height()});
    s->region = skin->getRect(section, "ProgWndSlideRgn").value_or(client);
  } else {
    s->roll = plat::Rect{0, 0, client.height(), client.height()};
    s->region = client;
  }
  s->bar = LoadSkinImage(skin, section, "CPWndProgBarImg");
  s->slide = LoadSkinImage(skin, section, "CPWndSildeImg");
  // The state is attached before buildSlider and invalidate, so the first paint finds it.
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  buildSlider(w, *s);
  plat::invalidate(w, nullptr, false);
  return w;
}

bool GetSliderView(plat::Window slider, SliderView* view) {
  // The class check keeps another control's user data from being read as slider state.
  SliderState* s = plat::className(slider) == kSliderClass ? stateOf<SliderState>(slider) : nullptr;
  if (!s || !view) return false;
  *view = SliderView{s->position, s->range, s->mode, s->dragging, s->seekEnabled, s->roll, s->region};
  return true;
}

plat::Window CreatePercentBar(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin) {
  // A fresh registration per creation is harmless: the class keeps its procedure.
  const plat::Window w =
      createChild(kPercentBarClass, tableProc<PercentState, kPercentTable>, parent, rect, kPercentBarId, true);
  if (!w) return {};
  auto* s = new PercentState;
  s->skin = skin;
  const plat::Rect client = plat::clientRect(w);
  if (s->background.create(client.size())) {
    // Black is drawn first so a missing or partly transparent background image still gives a
    // defined bitmap.
    s->background.dc->fillRect(client, 0x000000);
    if (plat::ImagePtr bg = LoadSkinImage(skin, "ProgressBar", "BgImg")) s->background.dc->drawImage(*bg, client);
  }
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  plat::invalidate(w, nullptr, false);
  return w;
}

plat::String16 ClockText(plat::FileTime localNow, int64_t offset) {
  // Negative sums are clamped to 0 before conversion.
  const int64_t t = std::max<int64_t>(static_cast<int64_t>(localNow) + offset, 0);
  const plat::SystemTime st = plat::fileTimeToSystemTime(static_cast<plat::FileTime>(t));
  char text[16];
  // Hour and minute are each zero-padded to two digits, such as "07:05".
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(st.hour), static_cast<int>(st.minute));
  return plat::utf8ToUtf16(text);
}

plat::Window CreateClock(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin) {
  const plat::Window w = createChild(kClockClass, tableProc<ClockState, kClockTable>, parent, rect, 0, true);
  if (!w) return {};
  auto* s = new ClockState;
  s->skin = skin;
  if (skin) {
    s->font = skin->getFont("timedisplay", "Font");
    // Any non-zero Text_IsBlack switches the text from white to black.
    if (skin->getNumber("timedisplay", "Text_IsBlack").value_or(0) != 0) s->color = 0x000000;
  }
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  // Sent after the state is attached, so CLM_START reaches clockStart through the table and starts
  // the timer.
  plat::sendMessage(w, CLM_START);
  return w;
}

bool SetClockOffset(plat::Window clock, int64_t offset) {
  ClockState* s = plat::className(clock) == kClockClass ? stateOf<ClockState>(clock) : nullptr;
  if (!s) return false;
  s->offset = offset;
  plat::invalidate(clock, nullptr, false);
  return true;
}

bool SetClockStyle(plat::Window clock, plat::FontPtr font, plat::ColorRef color) {
  ClockState* s = plat::className(clock) == kClockClass ? stateOf<ClockState>(clock) : nullptr;
  if (!s) return false;
  // A null font keeps the current one; the colour is always replaced.
  if (font) s->font = std::move(font);
  s->color = color;
  plat::invalidate(clock, nullptr, false);
  return true;
}

int BatteryLevelFrame(uint32_t level, int previousFrame) {
  // Levels above 100 keep the previous frame; otherwise 0..2 gives 0, 3..20 gives 1, 21..40 gives
  // 2 and so on up to 5 for 81..100.
  if (level > 100) return previousFrame;
  if (level <= 2) return 0;
  if (level <= 20) return 1;
  if (level <= 40) return 2;
  if (level <= 60) return 3;
  if (level <= 80) return 4;
  return 5;
}

plat::Window CreateBatteryIndicator(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin) {
  const plat::Window w = createChild(kBatteryClass, tableProc<BatteryState, kBatteryTable>, parent, rect, 0, true);
  if (!w) return {};
  auto* s = new BatteryState;
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  // A null skin still builds a strip of ground-only frames if allocation succeeds.
  buildBatteryStrip(w, *s, skin);
  plat::invalidate(w, nullptr, false);
  return w;
}

bool GetBatteryView(plat::Window battery, BatteryView* view) {
  BatteryState* s = plat::className(battery) == kBatteryClass ? stateOf<BatteryState>(battery) : nullptr;
  if (!s || !view) return false;
  *view = BatteryView{s->level, s->charging, shownBatteryFrame(*s)};
  return true;
}

plat::Window CreateSignalIndicator(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin) {
  // The window starts hidden and is shown only when the first strip build succeeds.
  const plat::Window w = createChild(kSignalClass, tableProc<SignalState, kSignalTable>, parent, rect, 0, false);
  if (!w) return {};
  auto* s = new SignalState;
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  if (buildSignalStrip(w, *s, skin)) plat::showWindow(w, true);
  return w;
}

// The percentage bar and unknown classes return false.
bool SetControlBackground(plat::Window control, const plat::DeviceContext& parentDc) {
  const plat::String16 cls = plat::className(control);
  if (cls == kSliderClass) {
    SliderState* s = stateOf<SliderState>(control);
    if (!s || !copyParentPart(control, parentDc, s->ground)) return false;
    // Slider, battery and signal then rebuild their composed bitmaps over the new ground, while
    // the clock uses it directly as its background.
    buildSlider(control, *s);
  } else if (cls == kClockClass) {
    ClockState* s = stateOf<ClockState>(control);
    if (!s || !copyParentPart(control, parentDc, s->background)) return false;
  } else if (cls == kBatteryClass) {
    BatteryState* s = stateOf<BatteryState>(control);
    if (!s || !copyParentPart(control, parentDc, s->ground)) return false;
    // Rebuilding with the stored skin keeps the current frame images.
    buildBatteryStrip(control, *s, s->skin);
  } else if (cls == kSignalClass) {
    SignalState* s = stateOf<SignalState>(control);
    if (!s || !copyParentPart(control, parentDc, s->ground)) return false;
    buildSignalStrip(control, *s, s->skin);
  } else {
    return false;
  }
  plat::invalidate(control, nullptr, false);
  return true;
}

int32_t SignalLevel(plat::Window signal) {
  SignalState* s = plat::className(signal) == kSignalClass ? stateOf<SignalState>(signal) : nullptr;
  // -1 marks a window that is not a signal indicator or has no state.
  return s ? s->level : -1;
}

}  // namespace tunora::controls
