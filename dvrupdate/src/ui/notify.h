// CNotify: the full-screen notice that tells the user to take the SD card out
// of the DVR's slot. Modal, topmost, black, with two labels and an "OK" button
// (id 1015); the device's task bar is sent behind other windows while it is
// up. Opened from the first page (state -1) it reads "if there is a card in
// the slot, take it out"; later it reads "take the card out of the slot".
#pragma once
#include <memory>

#include "ui/controls.h"
#include "ui/frame_wnd.h"

namespace dashlift {

inline constexpr int kIdOk = 1015;
inline constexpr char16_t kNotifyClassName[] = u"CNotify";

class CNotify : public FrameWnd {
 public:
  enum class Kind { IfCardInSlot, RemoveCard };
  explicit CNotify(Kind kind);
  // Shows the dialog over owner and returns when "OK" closes it (0), or -1
  // when the program is quitting.
  int run(plat::Window owner);

 protected:
  void onPaint(plat::DeviceContext& dc) override;
  void onPenDown(plat::Point p) override;
  void onPenUp(plat::Point p) override;

 private:
  void build();
  Kind kind_;
  ControlList controls_;
  ImageButton* ok_ = nullptr;
};

}  // namespace dashlift
