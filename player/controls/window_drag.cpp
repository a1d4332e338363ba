/*
 * Moves a window with the pointer: the press stores the grab point in client coordinates and
 * captures the pointer. Each move while dragging places the window so that point stays under the
 * pointer, with its size unchanged. Release ends the drag through cancel(); losing the capture
 * only clears the flag.
 */
#include "controls/window_drag.h"

#include "plat/message.h"

namespace tunora::controls {

bool WindowDrag::handle(plat::Window w, uint32_t message, plat::LParam lp) {
  switch (message) {
    case plat::kMsgMouseDown:
      dragging_ = true;
      grab_ = plat::unpackPoint(lp);
      plat::setCapture(w);
      return true;
    case plat::kMsgMouseMove:
      if (dragging_) {
        const plat::Point at = plat::clientToScreen(w, plat::unpackPoint(lp));
        const plat::Rect r = plat::windowRect(w);
        plat::moveWindow(w, plat::Rect::fromXYWH(at.x - grab_.x, at.y - grab_.y, r.width(), r.height()));
      }
      return true;
    case plat::kMsgMouseUp:
      cancel();
      return true;
    case plat::kMsgCaptureChanged:
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

void WindowDrag::cancel() {
  if (!dragging_) return;
  dragging_ = false;
  plat::releaseCapture();
}

}  // namespace tunora::controls
