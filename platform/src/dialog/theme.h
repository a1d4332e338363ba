// The one look of the standard dialogs and controls: dark navy surfaces like
// the default skin, light text, an amber focus ring, touch-sized parts for an
// 800 x 480 screen, and a CJK-capable face (the font layer falls back per
// glyph, so Japanese and Chinese always render).
#pragma once
#include "plat/dialog.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"

namespace plat::theme {

inline constexpr ColorRef kDialogBack = makeColorRef(30, 38, 58);
inline constexpr ColorRef kCaptionBack = makeColorRef(40, 78, 136);
inline constexpr ColorRef kCaptionText = makeColorRef(255, 255, 255);
inline constexpr ColorRef kText = makeColorRef(232, 238, 248);
inline constexpr ColorRef kTextDisabled = makeColorRef(112, 122, 144);
inline constexpr ColorRef kFace = makeColorRef(58, 92, 150);
inline constexpr ColorRef kFacePressed = makeColorRef(32, 56, 100);
inline constexpr ColorRef kFaceDisabled = makeColorRef(50, 58, 76);
inline constexpr ColorRef kFaceDefaultEdge = makeColorRef(130, 180, 255);
inline constexpr ColorRef kField = makeColorRef(14, 20, 34);
inline constexpr ColorRef kFieldDisabled = makeColorRef(36, 42, 58);
inline constexpr ColorRef kBorder = makeColorRef(92, 112, 152);
inline constexpr ColorRef kFocus = makeColorRef(255, 176, 64);
inline constexpr ColorRef kSelection = makeColorRef(38, 108, 196);
inline constexpr ColorRef kAccent = makeColorRef(64, 156, 244);
inline constexpr ColorRef kTrack = makeColorRef(20, 28, 46);
inline constexpr ColorRef kHeaderBack = makeColorRef(46, 58, 86);
inline constexpr ColorRef kRowAlt = makeColorRef(20, 27, 44);

inline constexpr int32_t kTextHeight = 22;      // body text cell height
inline constexpr int32_t kCaptionTextHeight = 24;
inline constexpr int32_t kPadding = 10;

FontPtr bodyFont();
FontPtr boldFont();
FontPtr captionFont();

// A rectangle outline `width` pixels wide inside r.
void frame(DeviceContext& dc, const Rect& r, ColorRef color, int32_t width = 1);
// The amber focus ring just inside r.
void focusRing(DeviceContext& dc, const Rect& r);
// A raised button face with its caption.
void buttonFace(DeviceContext& dc, const Rect& r, StringView16 text, bool pressed, bool enabled,
                bool focused, bool isDefault);
// Text in one line (or wrapped), in the body font.
void text(DeviceContext& dc, Rect r, StringView16 text, ColorRef color, uint32_t format,
          const FontPtr& font = nullptr);
// A filled disc (anti-aliasing left out: small marks only).
void disc(DeviceContext& dc, Point centre, int32_t radius, ColorRef color);
// The standard icons, drawn into a square.
void icon(DeviceContext& dc, const Rect& r, StandardIcon which);
// A down-pointing (or up-pointing) arrow head centred in r.
void arrow(DeviceContext& dc, const Rect& r, bool up, ColorRef color);

// Paint helper: begins painting, hands the context and the client
// rectangle to `draw`, ends.
template <typename Draw>
void paintWindow(Window w, Draw&& draw) {
  PaintInfo info;
  if (!beginPaint(w, &info)) return;
  if (info.dc) draw(*info.dc, clientRect(w));
  endPaint(w, &info);
}

}  // namespace plat::theme
