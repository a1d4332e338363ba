// Moves a window with the pointer: a press on its background grabs it, moves
// follow until the button is released or the capture is lost. The pop-up
// windows (channel list, programme list) use it so that a driver can push
// them away from what they cover.
#pragma once
#include <cstdint>

#include "plat/window.h"

namespace tunora::controls {

class WindowDrag {
 public:
  // Handles a press, move, release or capture loss on w; true when the
  // message was one of them (the window answers 0 for those).
  bool handle(plat::Window w, uint32_t message, plat::LParam lp);
  // Ends a drag under way (the window hides or goes away).
  void cancel();
  bool active() const { return dragging_; }

 private:
  bool dragging_ = false;
  plat::Point grab_{};
};

}  // namespace tunora::controls
