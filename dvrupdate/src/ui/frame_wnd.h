// The frame-window framework the tool is written against: a top-level window
// object with a message map (message number -> handler), pen events, timers,
// painting and modal dialogs, on the platform's windows. The window class is
// registered on first use; the object finds itself through the window's user
// data. Messages the map does not name go to the platform's default procedure.
#pragma once
#include <functional>
#include <map>

#include "plat/gfx/dc.h"
#include "plat/message.h"
#include "plat/window.h"

namespace dashlift {

class FrameWnd {
 public:
  FrameWnd() = default;
  virtual ~FrameWnd();
  FrameWnd(const FrameWnd&) = delete;
  FrameWnd& operator=(const FrameWnd&) = delete;

  // Creates the window (kMsgCreate reaches the map like any message).
  bool create(plat::StringView16 className, plat::StringView16 title, const plat::Rect& rect, uint32_t style,
              plat::Window owner = {});
  plat::Window window() const { return window_; }
  bool destroy();

  // Shows the window as a modal dialog of owner (disabled meanwhile) and
  // runs a nested loop until endModal; returns its result (-1 when the loop
  // ended for a quit request).
  int doModal(plat::Window owner);
  void endModal(int result);
  bool inModal() const { return modal_; }

 protected:
  using Handler = std::function<plat::LResult(plat::WParam, plat::LParam)>;
  void mapMessage(uint32_t message, Handler handler) { map_[message] = std::move(handler); }
  // Painting: the handler of kMsgPaint calls this with the window's context.
  virtual void onPaint(plat::DeviceContext& dc) {}
  virtual void onPenDown(plat::Point p) {}
  virtual void onPenUp(plat::Point p) {}
  // Last message; the object may be destroyed from here on by its owner.
  virtual void onFinalDestroy() {}

 private:
  static plat::LResult procedure(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handle(uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::Window window_;
  std::map<uint32_t, Handler> map_;
  bool modal_ = false;
  int modalResult_ = 0;
};

}  // namespace dashlift
