/*
 * Drawing helpers shared by the dialog controls, built from fillRect and drawText calls on a
 * DeviceContext. Each of the three fonts is created on its first call and then shared. buttonFace
 * composes the fill, frame, focusRing and text helpers. The round and pointed shapes (discs, arrow
 * heads, icons) are laid down one pixel row or square at a time. Apart from the cached fonts no
 * state is kept between calls.
 */
#include "dialog/theme.h"

#include <cmath>

namespace plat::theme {

FontPtr bodyFont() {
  // A function-local static is created once, on the first call, and the same FontPtr is returned
  // after that.
  static const FontPtr font = createFont(FontSpec{u"Noto Sans CJK JP", kTextHeight, kWeightNormal});
  return font;
}
FontPtr boldFont() {
  static const FontPtr font = createFont(FontSpec{u"Noto Sans CJK JP", kTextHeight, kWeightBold});
  return font;
}
FontPtr captionFont() {
  static const FontPtr font = createFont(FontSpec{u"Noto Sans CJK JP", kCaptionTextHeight, kWeightBold});
  return font;
}

void frame(DeviceContext& dc, const Rect& r, ColorRef color, int32_t width) {
  // Four strips are drawn inside r: top and bottom at full width, the sides at full height, so the
  // corners are painted twice. An empty r draws nothing.
  if (r.empty()) return;
  dc.fillRect(Rect{r.left, r.top, r.right, r.top + width}, color);
  dc.fillRect(Rect{r.left, r.bottom - width, r.right, r.bottom}, color);
  dc.fillRect(Rect{r.left, r.top, r.left + width, r.bottom}, color);
  dc.fillRect(Rect{r.right - width, r.top, r.right, r.bottom}, color);
}

void focusRing(DeviceContext& dc, const Rect& r) { frame(dc, r, kFocus, 3); }

void text(DeviceContext& dc, Rect r, StringView16 s, ColorRef color, uint32_t format, const FontPtr& font) {
  // A null font falls back to the body font, and kNoPrefix is always added to the caller's format.
  dc.selectFont(font ? font : bodyFont());
  dc.setBackgroundMode(BackgroundMode::Transparent);
  dc.setTextColor(color);
  dc.drawText(s, &r, format | text_format::kNoPrefix);
}

void buttonFace(DeviceContext& dc, const Rect& r, StringView16 caption, bool pressed, bool enabled,
                bool focused, bool isDefault) {
  const ColorRef face = !enabled ? kFaceDisabled : pressed ? kFacePressed : kFace;
  dc.fillRect(r, face);
  // A lighter top edge gives the face some relief; pressed faces sink.
  if (enabled && !pressed) dc.fillRect(Rect{r.left, r.top, r.right, r.top + 2}, makeColorRef(96, 136, 196));
  // The default button's edge is 2 pixels wide even when disabled, but takes the kFaceDefaultEdge
  // colour only while enabled.
  frame(dc, r, isDefault && enabled ? kFaceDefaultEdge : kBorder, isDefault ? 2 : 1);
  if (focused) focusRing(dc, r);
  Rect t = r;
  // A pressed caption shifts one pixel right and down.
  if (pressed) t = t.offset(1, 1);
  text(dc, t, caption, enabled ? kText : kTextDisabled,
       text_format::kCenter | text_format::kVCenter | text_format::kSingleLine | text_format::kEndEllipsis,
       boldFont());
}

void disc(DeviceContext& dc, Point c, int32_t radius, ColorRef color) {
  for (int32_t dy = -radius; dy <= radius; ++dy) {
    // Each row's half-width is the rounded sqrt(radius² − dy²). For radius 4, row 0 spans 9 pixels
    // and rows ±4 one pixel, with 2 × radius + 1 rows in all.
    const int32_t half = static_cast<int32_t>(std::sqrt(double(radius * radius - dy * dy)) + 0.5);
    dc.fillRect(Rect{c.x - half, c.y + dy, c.x + half + 1, c.y + dy + 1}, color);
  }
}

void arrow(DeviceContext& dc, const Rect& r, bool up, ColorRef color) {
  // The head is half + 1 rows tall, with rows 1, 3, 5 … pixels wide. half is a quarter of the
  // smaller side, at least 3, so a 16 × 16 rectangle gets 5 rows from 1 to 9 pixels, centred on
  // cy.
  const int32_t half = std::max(3, std::min(r.width(), r.height()) / 4);
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int32_t i = 0; i <= half; ++i) {
    // For up the narrow row is on top; for down it is at the bottom.
    const int32_t y = up ? cy - half / 2 + i : cy + half / 2 - i;
    dc.fillRect(Rect{cx - i, y, cx + i + 1, y + 1}, color);
  }
}

void icon(DeviceContext& dc, const Rect& r, StandardIcon which) {
  const int32_t size = std::min(r.width(), r.height());
  const Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The round icons use the largest disc that fits the square, one pixel in from its edge.
  const int32_t radius = size / 2 - 1;
  auto mark = [&](ColorRef back, bool bang, bool info) {
    disc(dc, c, radius, back);
    // The stroke width scales with the size, with a minimum of 3 pixels.
    const int32_t w = std::max(3, size / 9);
    if (bang) {  // "!"
      dc.fillRect(Rect{c.x - w / 2, c.y - radius * 6 / 10, c.x - w / 2 + w, c.y + radius / 5}, 0xFFFFFF);
      dc.fillRect(Rect{c.x - w / 2, c.y + radius * 4 / 10, c.x - w / 2 + w, c.y + radius * 4 / 10 + w}, 0xFFFFFF);
    } else if (info) {  // "i"
      dc.fillRect(Rect{c.x - w / 2, c.y - radius * 6 / 10, c.x - w / 2 + w, c.y - radius * 6 / 10 + w}, 0xFFFFFF);
      dc.fillRect(Rect{c.x - w / 2, c.y - radius / 4, c.x - w / 2 + w, c.y + radius * 6 / 10}, 0xFFFFFF);
    }
  };
  switch (which) {
    case StandardIcon::None:
      return;
    case StandardIcon::Exclamation: {
      // A warning triangle with "!".
      const ColorRef amber = makeColorRef(244, 176, 32);
      for (int32_t y = 0; y < size - 2; ++y) {
        // The half-width grows linearly from 0 at the apex to about size / 2 at the base. For size
        // 32 there are 30 rows, and the last spans 31 pixels.
        const int32_t half = y * (size / 2) / std::max(1, size - 2);
        dc.fillRect(Rect{c.x - half, r.top + 1 + y, c.x + half + 1, r.top + 2 + y}, amber);
      }
      const int32_t w = std::max(3, size / 9);
      const ColorRef ink = makeColorRef(40, 30, 10);
      // The bar covers 30 to 70 percent of the height and the dot starts at 78 percent, both
      // measured from the top of r.
      dc.fillRect(Rect{c.x - w / 2, r.top + size * 3 / 10, c.x - w / 2 + w, r.top + size * 7 / 10}, ink);
      dc.fillRect(Rect{c.x - w / 2, r.top + size * 78 / 100, c.x - w / 2 + w, r.top + size * 78 / 100 + w}, ink);
      return;
    }
    case StandardIcon::Stop: {
      disc(dc, c, radius, makeColorRef(212, 48, 48));
      // A white cross.
      const int32_t arm = radius / 2, w = std::max(2, size / 12);
      // Two diagonals of w × w squares, stepped from −arm to arm, cross at the centre.
      for (int32_t i = -arm; i <= arm; ++i) {
        dc.fillRect(Rect{c.x + i - w / 2, c.y + i - w / 2, c.x + i - w / 2 + w, c.y + i - w / 2 + w}, 0xFFFFFF);
        dc.fillRect(Rect{c.x + i - w / 2, c.y - i - w / 2, c.x + i - w / 2 + w, c.y - i - w / 2 + w}, 0xFFFFFF);
      }
      return;
    }
    case StandardIcon::Information:
      mark(makeColorRef(44, 120, 220), false, true);
      return;
    case StandardIcon::Question:
      mark(makeColorRef(44, 120, 220), true, false);
      return;
  }
}

}  // namespace plat::theme
