/*
 * Draws labels and two-state image buttons into a device context, fits their wrapped text to their
 * rectangles, routes pen events through a control list, and paints the button bitmaps.
 * Control::drawText keeps a font fitted to the last text and rectangle, and rebuilds it only when
 * either changes or setFont drops it. buttonImage draws both states into one bitmap, normal half
 * above and pressed half below, and ImageButton::draw picks a half by pressed_. ControlList draws
 * only visible controls, but passes each pen event to every control in insertion order.
 */
#include "ui/controls.h"

#include <algorithm>

namespace dashlift {

using plat::Rect;

void Control::setFont(const LabelFont& f) {
  // An equal font that already has a fitted font object keeps its cache; any other call drops the
  // object, so the next drawText fits the text again.
  if (f == font_ && fontObject_) return;
  font_ = f;
  fontObject_.reset();
}

void Control::drawText(plat::DeviceContext& dc, Rect r) const {
  if (text_.empty()) return;
  const uint32_t align = align_ == Align::Center ? plat::text_format::kCenter : plat::text_format::kLeft;
  const uint32_t format = align | plat::text_format::kWordBreak | plat::text_format::kNoPrefix;
  // Measures the wrapped block with kCalcRect, which only computes the rectangle, and puts the
  // previously selected font back afterwards.
  auto blockHeight = [&](const plat::FontPtr& font) {
    plat::FontPtr previous = dc.selectFont(font);
    Rect measure = r;
    dc.drawText(text_, &measure, format | plat::text_format::kCalcRect);
    dc.selectFont(previous);
    return measure.bottom - measure.top;
  };
  // The layout gives narrow character widths that the faces here do not
  // have; a text that would overflow its label is set smaller until the
  // wrapped block fits.
  if (!fontObject_ || fittedText_ != text_ || fittedRect_ != r) {
    // The fit runs only when there is no font object or the text or rectangle differs from the
    // ones last fitted.
    plat::FontSpec spec;
    spec.face = font_.face;
    spec.height = font_.height;
    spec.weight = font_.weight;
    spec.charset = plat::kCharsetDefault;
    fontObject_ = plat::createFont(spec);
    // Shrinks in steps of 2 and stops once the height is 12 or below, even if the text still
    // overflows: a 36 high font in a 50 high label tries 34, 32 and so on; a start of 13 stops at
    // 11.
    while (spec.height > 12 && blockHeight(fontObject_) > r.bottom - r.top) {
      spec.height -= 2;
      fontObject_ = plat::createFont(spec);
    }
    fittedText_ = text_;
    fittedRect_ = r;
  }
  plat::FontPtr previous = dc.selectFont(fontObject_);
  dc.setTextColor(color_);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  // Centre the wrapped block vertically.
  const int32_t height = blockHeight(fontObject_);
  // A block shorter than the rectangle moves down by half the spare space: a 50 high rect with a
  // 30 high block gets top += 10. A taller block keeps the original top.
  if (height < r.bottom - r.top) r.top += (r.bottom - r.top - height) / 2;
  dc.drawText(text_, &r, format);
  dc.selectFont(previous);
}

void Label::draw(plat::DeviceContext& dc) { drawText(dc, rect()); }

void ImageButton::draw(plat::DeviceContext& dc) {
  const Rect r = rect();
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (image_) {
    auto src = plat::DeviceContext::createMemory();
    src->selectBitmap(image_);
    // For a 132 high bitmap, half is 66: unpressed draws source rows 0 to 66, pressed draws rows
    // 66 to 132. Either half is stretched to the button's rectangle.
    const int32_t half = image_->height() / 2;
    dc.stretchFrom(r, *src, Rect{0, pressed_ ? half : 0, image_->width(), pressed_ ? 2 * half : half});
    src->selectBitmap(nullptr);
  } else {
    dc.fillRect(r, plat::makeColorRef(60, 60, 60));
  }
  (void)w;
  (void)h;
  Rect textRect = r;
  // The pressed caption moves 1 pixel right and 2 down, so it appears sunk with the face.
  if (pressed_) textRect = Rect{r.left + 1, r.top + 2, r.right + 1, r.bottom + 2};
  drawText(dc, textRect);
}

bool ImageButton::penDown(plat::Point p) {
  // Only a visible button hit inside its rectangle takes the press.
  if (!visible() || !rect().contains(p)) return false;
  pressed_ = true;
  return true;
}

bool ImageButton::penUp(plat::Point p) {
  // Any release after a press clears pressed_ and counts as taken, even outside. The message is
  // posted only for a release inside a still visible button that has a window to notify.
  if (!pressed_) return false;
  pressed_ = false;
  if (visible() && rect().contains(p) && notify_) plat::postMessage(notify_, kMsgButtonPressed, static_cast<plat::WParam>(id()), 0);
  return true;
}

void ControlList::draw(plat::DeviceContext& dc) {
  for (auto& c : controls_)
    if (c->visible()) c->draw(dc);
}

bool ControlList::penDown(plat::Point p) {
  bool taken = false;
  // The call comes before the ||, so every control sees the event; with taken first, the controls
  // after the first taker would be skipped.
  for (auto& c : controls_) taken = c->penDown(p) || taken;
  return taken;
}

bool ControlList::penUp(plat::Point p) {
  bool taken = false;
  for (auto& c : controls_) taken = c->penUp(p) || taken;
  return taken;
}

namespace {

// A rounded, shaded key face; pressed faces are darker and sunk.
void drawFace(plat::DeviceContext& dc, const Rect& r, bool pressed) {
  const int32_t h = r.bottom - r.top;
  const plat::ColorRef border = plat::makeColorRef(150, 170, 190);
  // t runs from 0 at the top to h-1 at the bottom (reversed when pressed), so each channel falls
  // from its base value: with h = 64 and t = 63, red is 70 - 3150/64 = 70 - 49 = 21.
  for (int32_t y = 0; y < h; ++y) {
    // Vertical gradient: steel blue to dark navy (reversed when pressed).
    const int t = pressed ? h - 1 - y : y;
    const uint8_t r8 = static_cast<uint8_t>(70 - 50 * t / h);
    const uint8_t g8 = static_cast<uint8_t>(110 - 75 * t / h);
    const uint8_t b8 = static_cast<uint8_t>(160 - 90 * t / h);
    int inset = 0;
    // Rounds the corners: rows 0 to 3 are inset 4, 3, 2, 1 pixels, and the last four rows 1, 2, 3,
    // 4.
    if (y < 4) inset = 4 - y;
    if (y >= h - 4) inset = y - (h - 5);
    dc.fillRect(Rect{r.left + inset, r.top + y, r.right - inset, r.top + y + 1}, plat::makeColorRef(r8, g8, b8));
    // Border pixels on the rounded outline.
    dc.setPixel(r.left + inset, r.top + y, border);
    dc.setPixel(r.right - inset - 1, r.top + y, border);
  }
  // Top and bottom border lines run between the rounded corners.
  dc.fillRect(Rect{r.left + 4, r.top, r.right - 4, r.top + 1}, border);
  dc.fillRect(Rect{r.left + 4, r.bottom - 1, r.right - 4, r.bottom}, border);
  // A light line under the top edge shows only on the unpressed face.
  if (!pressed) dc.fillRect(Rect{r.left + 6, r.top + 2, r.right - 6, r.top + 3}, plat::makeColorRef(160, 190, 220));
}

plat::BitmapPtr buttonImage(int32_t width, int32_t halfHeight, bool closeMark) {
  // One bitmap, twice halfHeight tall, holds both states.
  auto bitmap = plat::Bitmap::create(width, halfHeight * 2);
  auto dc = plat::DeviceContext::createMemory();
  dc->selectBitmap(bitmap);
  dc->fillRect(Rect{0, 0, width, halfHeight * 2}, plat::makeColorRef(0, 0, 0));
  for (int state = 0; state < 2; ++state) {
    const Rect r{0, state * halfHeight, width, (state + 1) * halfHeight};
    // The 1 pixel inset leaves a black frame from the fill around each face.
    drawFace(*dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, state == 1);
    if (closeMark) {
      // A white cross in the middle, three pixels thick.
      const int32_t cx = width / 2 + state, cy = r.top + halfHeight / 2 + state, arm = halfHeight / 4;
      for (int32_t d = -arm; d <= arm; ++d)
        for (int32_t t = -1; t <= 1; ++t) {
          dc->setPixel(cx + d + t, cy + d, kWhite);
          dc->setPixel(cx + d + t, cy - d, kWhite);
        }
    }
  }
  // Deselecting the bitmap before the memory context goes away leaves it free to be selected
  // elsewhere.
  dc->selectBitmap(nullptr);
  return bitmap;
}

}  // namespace

// These sizes match the button rectangles in the main frame, so each half is drawn at 1:1 scale.
plat::BitmapPtr wideButtonImage() { return buttonImage(168, 66, false); }
plat::BitmapPtr exitButtonImage() { return buttonImage(75, 36, true); }

}  // namespace dashlift
