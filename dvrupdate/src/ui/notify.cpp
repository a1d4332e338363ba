/*
 * Shows a full-screen modal notice with text labels and an OK button. run() creates the topmost
 * window over the whole screen, and only then does build() add the labels and the button, because
 * the button needs window(). It then sends the device's task bar to the bottom and enters the
 * modal loop. The message mapping set up in the constructor ends that loop with 0 when the button
 * with kIdOk reports a press. Pen events go to the control list, which decides whether a repaint
 * is needed, and onPaint clears to black before drawing the controls.
 */
#include "ui/notify.h"

#include "log.h"
#include "plat/display.h"
#include "ui/texts.h"

namespace dashlift {

// Only a press of kIdOk ends the modal loop. Any other button id falls through and returns 0, so
// the dialog stays up.
CNotify::CNotify(Kind kind) : kind_(kind) {
  mapMessage(kMsgButtonPressed, [this](plat::WParam wp, plat::LParam) -> plat::LResult {
    if (static_cast<int>(wp) == kIdOk) {
      dlog("CNotify::OnBnClickedOk", "IDC_BTN_OK");
      endModal(0);
    }
    return 0;
  });
}

void CNotify::build() {
  // In this kind only the first label gets a font. The second label keeps whatever font and
  // alignment a new Label starts with.
  if (kind_ == Kind::IfCardInSlot) {
    Label* first = controls_.add<Label>(0, plat::Rect{0, 0, 800, 380});
    first->setText(text::kNoticeIfCard);
    first->setFont(arial(16, 36, 600));
    Label* second = controls_.add<Label>(0, plat::Rect{0, 100, 800, 480});
    second->setText(text::kNoticeRemove);
  } else {
    // The other kind uses the same two overlapping rectangles (rows 0–380 and 100–480), but gives
    // both labels the larger font and centres them.
    for (auto [rect, words] : {std::pair{plat::Rect{0, 0, 800, 380}, text::kNoticeFromSlot},
                               std::pair{plat::Rect{0, 100, 800, 480}, text::kNoticeRemove}}) {
      Label* l = controls_.add<Label>(0, rect);
      l->setText(words);
      l->setFont(arial(22, 44, 600));
      l->setAlign(Align::Center);
    }
  }
  // The rectangle is 168 by 66 pixels, with its top left at 615,405. window() must already exist
  // here, which run() ensures by calling build() only after create() succeeds.
  ok_ = controls_.add<ImageButton>(kIdOk, plat::Rect{615, 405, 615 + 168, 405 + 66}, wideButtonImage(), window());
  ok_->setText(text::kOk);
  ok_->setFont(arial(10, 24, 500));
  ok_->setAlign(Align::Center);
}

int CNotify::run(plat::Window owner) {
  const plat::Size screen = plat::screenSize();
  // On failure the error is logged and -1 is returned before any control is built or the task bar
  // is touched.
  if (!create(kNotifyClassName, u"", plat::Rect{0, 0, screen.width, screen.height}, plat::kStyleTopmost, owner)) {
    DL_FAIL("CNotify::DoModal", "CreateWindow()", 0);
    return -1;
  }
  build();
  // The device's task bar goes behind, so nothing covers the notice.
  if (plat::Window taskBar = plat::findWindow(u"HHTaskBar", u"")) plat::sendToBottom(taskBar);
  // doModal's result is passed back unchanged. This is 0 when OK ends the loop through
  // endModal(0).
  return doModal(owner);
}

void CNotify::onPaint(plat::DeviceContext& dc) {
  const plat::Rect all = plat::clientRect(window());
  // The whole client area is filled black on every paint, before the controls draw, so nothing
  // from earlier frames remains.
  dc.fillRect(all, plat::makeColorRef(0, 0, 0));
  controls_.draw(dc);
}

void CNotify::onPenDown(plat::Point p) {
  dlog("CNotify::OnLButtonDown", "(x, y) = (%d, %d)", p.x, p.y);
  // A repaint is requested only when the control list reports that the press changed something.
  // The same applies to the release below.
  if (controls_.penDown(p)) plat::invalidate(window(), nullptr, false);
}

void CNotify::onPenUp(plat::Point p) {
  dlog("CNotify::OnLButtonUp", "(x, y) = (%d, %d)", p.x, p.y);
  if (controls_.penUp(p)) plat::invalidate(window(), nullptr, false);
}

}  // namespace dashlift
