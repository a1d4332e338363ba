// The volume control beside the playback buttons, in two kinds behind one
// interface: VexoVolumeBar (a row of level pictures, class "VolumeBarClass")
// and VexoVolumeSlider (a touch slider with a mute button, class
// "VolumeSliderClass"). The volume and mute state live in the player
// session's settings 10 (0..100) and 11 (0/1), read and written (with the
// save flag) through VolumeSettings, so the engine hears every change.
//
// Skin keys: "VolumeBar"/"VolumeBarLevel" and "VolumeBarImg%d" (bar);
// "ControlPanelWindow"/"VolumeRect" (both) and "VolumeVFlag" (slider);
// "SliderWnd"/"ProgWndBtImg0" (muted), "ProgWndBtImg1", "ProgWndBtRect",
// "CPWndProgBarImg", "ProgWndBarRect", "CPWndSildeImg", "ProgWndSlideRgn",
// "ProgWndRollRect" (slider).
//
// Choices: "VolumeBarLevel" is kept within 0..9 (every level has a table
// entry); a stored volume that matches no level gives level 5, or the
// maximum when that is lower; a slide region without width (or height, when
// vertical) ignores touches; a stored volume above 100 is written back as 0
// when the slider is made, and counts as 100 when it is stepped.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "plat/window.h"

namespace tunora::windows {

inline constexpr char16_t kVolumeBarClass[] = u"VolumeBarClass";
inline constexpr char16_t kVolumeSliderClass[] = u"VolumeSliderClass";
inline constexpr uint32_t kSettingVolume = 10;
inline constexpr uint32_t kSettingMute = 11;
inline constexpr int32_t kVolumeBarMaxLevel = 9;
// Level -> volume of the bar.
inline constexpr std::array<uint32_t, 10> kVolumeTable{0, 11, 22, 33, 44, 55, 66, 77, 88, 100};

// The session's settings as the panel uses them.
class VolumeSettings {
 public:
  virtual ~VolumeSettings() = default;
  virtual bool get(uint32_t id, uint32_t* value) = 0;
  // Writes with the save flag.
  virtual void set(uint32_t id, uint32_t value) = 0;
};

class VexoVolumePanel : public VexoObject {
 public:
  ~VexoVolumePanel() override;
  bool Event(VexoEvent* event) override { return false; }
  virtual void VolumeUp() = 0;
  virtual void VolumeDown() = 0;
  virtual void SetMute(bool mute);
  virtual bool IsMute();
  virtual void SetRect(const plat::Rect& rect);
  virtual plat::Rect GetRect() const;
  virtual void Show();
  virtual void Hide();
  virtual void SetSkin(skin::SkinDocument* doc) = 0;
  // The parent's pixels under the panel (parent client coordinates), so
  // transparent parts of its pictures show the parent's background.
  void SetBackground(const plat::DeviceContext& parentDc);

  plat::Window window() const { return window_; }

 protected:
  VexoVolumePanel(VolumeSettings* settings, skin::SkinDocument* doc) : settings_(settings), doc_(doc) {}
  bool createWindow(const char16_t* cls, plat::WindowProc proc, plat::Window parent);
  uint32_t storedVolume();
  void fillGround(plat::DeviceContext& dc, const plat::Rect& client) const;
  virtual void backgroundChanged() {}

  VolumeSettings* settings_;
  skin::SkinDocument* doc_;
  plat::Window window_;
  controls::MemoryBitmap ground_;
};

// The level of a stored volume for a bar whose maximum level is `maximum`.
int32_t VolumeBarLevelFor(uint32_t volume, int32_t maximum);

class VexoVolumeBar final : public VexoVolumePanel {
 public:
  // Creates the hidden window inside `parent`; null window on failure.
  VexoVolumeBar(plat::Window parent, VolumeSettings* settings, skin::SkinDocument* doc);
  void VolumeUp() override;
  void VolumeDown() override;
  void SetRect(const plat::Rect& rect) override;
  void SetSkin(skin::SkinDocument* doc) override;
  int32_t level() const { return level_; }
  int32_t maximum() const { return maximum_; }

 private:
  static plat::LResult proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp);
  void writeLevel(int32_t level);
  void buildBitmaps();
  void backgroundChanged() override;
  int32_t maximum_ = kVolumeBarMaxLevel;
  int32_t level_ = 0;
  std::vector<controls::MemoryBitmap> bitmaps_;
};

// The volume a touch at `point` gives (0..100); nullopt outside the slide
// region or when the region has no extent in the travel direction.
std::optional<uint32_t> VolumeSliderValueAt(plat::Point point, const plat::Rect& region, bool vertical);
// The slide's rectangle for volume v.
plat::Rect VolumeSlideRect(const plat::Rect& roll, const plat::Rect& region, bool vertical, uint32_t volume);

class VexoVolumeSlider final : public VexoVolumePanel {
 public:
  VexoVolumeSlider(plat::Window parent, VolumeSettings* settings, skin::SkinDocument* doc);
  void VolumeUp() override;
  void VolumeDown() override;
  void SetSkin(skin::SkinDocument* doc) override;
  bool vertical() const { return vertical_; }
  bool dragging() const { return dragging_; }

 private:
  static plat::LResult proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp);
  void writeVolume(uint32_t volume);
  void paint();
  void touch(uint32_t message, plat::WParam wp, plat::LParam lp);
  bool vertical_ = false;
  bool dragging_ = false;
};

// The kind "ControlPanelWindow"/"VolumePanelStyle" names ("VolumeBar": the
// bar; anything else: the slider), created hidden in `parent`.
std::unique_ptr<VexoVolumePanel> CreateVolumePanel(plat::Window parent, VolumeSettings* settings,
                                                   skin::SkinDocument* doc);

}  // namespace tunora::windows
