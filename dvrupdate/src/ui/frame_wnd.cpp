/*
 * Ties a FrameWnd object to a platform window and routes that window's messages to the object.
 * create registers the window class once and passes the object pointer as the creation parameter;
 * the static procedure stores it in the window's user data on kMsgCreate and sends each later
 * message to handle. handle tries the message map first, then built-in painting, erase and pen
 * handling, and otherwise the default procedure. doModal runs a nested loop until endModal clears
 * modal_ or the window disappears, then destroys the window.
 */
#include "ui/frame_wnd.h"

namespace dashlift {

FrameWnd::~FrameWnd() { destroy(); }

bool FrameWnd::create(plat::StringView16 className, plat::StringView16 title, const plat::Rect& rect, uint32_t style,
                      plat::Window owner) {
  // Registration happens only for an unknown class name; later windows of the same class share the
  // registered procedure.
  if (!plat::isClassRegistered(className)) {
    plat::WindowClass wc;
    wc.name = plat::String16(className);
    wc.proc = &FrameWnd::procedure;
    if (!plat::registerClass(wc)) return false;
  }
  plat::CreateWindowParams params;
  params.className = className;
  params.title = title;
  params.style = style;
  params.rect = rect;
  params.owner = owner;
  // The object pointer travels in the creation parameter and is taken up by procedure on
  // kMsgCreate.
  params.createParam = reinterpret_cast<plat::LParam>(this);
  window_ = plat::createWindow(params);
  return bool(window_);
}

bool FrameWnd::destroy() {
  // A handle to a window that no longer exists is cleared and reported as false.
  if (!window_ || !plat::windowExists(window_)) {
    window_ = {};
    return false;
  }
  return plat::destroyWindow(window_);
}

plat::LResult FrameWnd::procedure(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = reinterpret_cast<FrameWnd*>(plat::userData(w));
  // Until kMsgCreate stores the object, user data is empty and messages go to the default
  // procedure.
  if (message == plat::kMsgCreate && !self) {
    self = reinterpret_cast<FrameWnd*>(lp);
    plat::setUserData(w, reinterpret_cast<uintptr_t>(self));
    if (self) self->window_ = w;
  }
  if (!self) return plat::defaultWindowProc(w, message, wp, lp);
  // User data is cleared before onFinalDestroy, so no later message reaches an object that its
  // owner may delete during that call.
  if (message == plat::kMsgFinalDestroy) {
    plat::setUserData(w, 0);
    self->window_ = {};
    self->onFinalDestroy();
    return 0;
  }
  return self->handle(message, wp, lp);
}

plat::LResult FrameWnd::handle(uint32_t message, plat::WParam wp, plat::LParam lp) {
  // Mapped messages win over the built-in cases, so mapping kMsgPaint or a pen message would
  // bypass onPaint or onPen*.
  if (auto it = map_.find(message); it != map_.end()) return it->second(wp, lp);
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (plat::beginPaint(window_, &info)) {
        if (info.dc) onPaint(*info.dc);
        plat::endPaint(window_, &info);
      }
      return 0;
    }
    case plat::kMsgEraseBackground:
      return 1;  // painting covers everything; no erase, no flicker
    case plat::kMsgMouseDown:
      onPenDown(plat::unpackPoint(lp));
      return 0;
    case plat::kMsgMouseUp:
      onPenUp(plat::unpackPoint(lp));
      return 0;
    default:
      return plat::defaultWindowProc(window_, message, wp, lp);
  }
}

int FrameWnd::doModal(plat::Window owner) {
  if (!window_) return -1;
  modal_ = true;
  modalResult_ = 0;
  plat::showWindow(window_, true);
  plat::setForegroundWindow(window_);
  plat::ModalLoopOptions options;
  options.owner = owner;
  // The loop runs while endModal has not been called and the window still exists.
  options.keepRunning = [this] { return modal_ && window_ && plat::windowExists(window_); };
  plat::ModalEnd end = plat::runModalLoop(options);
  // finished must be read before modal_ is reset below.
  const bool finished = !modal_;
  modal_ = false;
  destroy();
  if (owner && plat::windowExists(owner)) plat::setForegroundWindow(owner);
  // Returns -1 when the loop ended for a quit or the window went away without endModal, and
  // otherwise the result given to endModal.
  return end == plat::ModalEnd::Quit || !finished ? -1 : modalResult_;
}

void FrameWnd::endModal(int result) {
  modalResult_ = result;
  modal_ = false;
}

}  // namespace dashlift
