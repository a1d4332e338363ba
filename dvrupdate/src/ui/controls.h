// The tool's controls: labels and two-state image buttons. They are not
// windows of their own: the window that holds them keeps them in a control
// list, draws them in order into its off-screen picture and hands them its
// pen events in order.
#pragma once
#include <memory>
#include <vector>

#include "plat/gfx/dc.h"
#include "plat/gfx/font.h"
#include "plat/gfx/objects.h"
#include "plat/message.h"
#include "plat/text.h"

namespace dashlift {

// A label font: face, character width x height, weight (always the default
// character set). The faces keep their own proportions; a text too large for
// its label is set in a smaller height until it fits.
struct LabelFont {
  plat::String16 face = u"Fixedsys";
  int width = 0;
  int height = 14;
  int weight = plat::kWeightNormal;
  bool operator==(const LabelFont&) const = default;
};
inline LabelFont arial(int width, int height, int weight) { return {u"Arial", width, height, weight}; }

enum class Align { Left, Center };

inline constexpr plat::ColorRef kWhite = plat::makeColorRef(255, 255, 255);
inline constexpr plat::ColorRef kRed = plat::makeColorRef(255, 0, 0);
inline constexpr plat::ColorRef kBlue = plat::makeColorRef(0, 0, 255);

// The message a released button sends its window, with its id (the first
// user message plus 1000).
inline constexpr uint32_t kMsgButtonPressed = plat::kMsgUser + 1000;

class Control {
 public:
  Control(int id, const plat::Rect& rect) : id_(id), rect_(rect) {}
  virtual ~Control() = default;
  virtual void draw(plat::DeviceContext& dc) = 0;
  // True when the control took the event.
  virtual bool penDown(plat::Point) { return false; }
  virtual bool penUp(plat::Point) { return false; }

  int id() const { return id_; }
  const plat::Rect& rect() const { return rect_; }
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  const plat::String16& text() const { return text_; }
  void setText(plat::StringView16 t) { text_ = plat::String16(t); }
  void setFont(const LabelFont& f);
  const LabelFont& font() const { return font_; }
  void setColor(plat::ColorRef c) { color_ = c; }
  plat::ColorRef color() const { return color_; }
  void setAlign(Align a) { align_ = a; }
  Align align() const { return align_; }

 protected:
  // Word-wrapped and vertically centred in r.
  void drawText(plat::DeviceContext& dc, plat::Rect r) const;

 private:
  int id_;
  plat::Rect rect_;
  bool visible_ = true;
  plat::String16 text_;
  LabelFont font_;
  mutable plat::FontPtr fontObject_;  // fitted to fittedText_ in fittedRect_
  mutable plat::String16 fittedText_;
  mutable plat::Rect fittedRect_;
  plat::ColorRef color_ = kWhite;
  Align align_ = Align::Left;
};

class Label : public Control {
 public:
  using Control::Control;
  void draw(plat::DeviceContext& dc) override;
};

// Draws the upper half of its bitmap normally and the lower half while
// pressed, with the caption over it. A release inside after a press posts
// kMsgButtonPressed with the id to the window.
class ImageButton : public Control {
 public:
  ImageButton(int id, const plat::Rect& rect, plat::BitmapPtr twoStates, plat::Window notify)
      : Control(id, rect), image_(std::move(twoStates)), notify_(notify) {}
  void draw(plat::DeviceContext& dc) override;
  bool penDown(plat::Point p) override;
  bool penUp(plat::Point p) override;
  bool pressed() const { return pressed_; }
  void setNotify(plat::Window w) { notify_ = w; }

 private:
  plat::BitmapPtr image_;
  plat::Window notify_;
  bool pressed_ = false;
};

class ControlList {
 public:
  static constexpr size_t kMaxControls = 64;
  // Null when the list is full.
  template <typename T, typename... Args>
  T* add(Args&&... args) {
    if (controls_.size() >= kMaxControls) return nullptr;
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    controls_.push_back(std::move(c));
    return raw;
  }
  void draw(plat::DeviceContext& dc);
  // In order; every visible control gets the event (a button releases on any up).
  bool penDown(plat::Point p);
  bool penUp(plat::Point p);
  size_t size() const { return controls_.size(); }

 private:
  std::vector<std::unique_ptr<Control>> controls_;
};

// The button pictures (normal above, pressed below): 168 x 132 for the wide
// buttons, 75 x 72 with a close mark for the exit button.
plat::BitmapPtr wideButtonImage();
plat::BitmapPtr exitButtonImage();

}  // namespace dashlift
