// The separate control panel (controlpanelskin.xml, section
// "ControlPanelWindow"): a pop-up owned by the main window with the skin's
// transport buttons, the seek slider, the position / length read-out and a
// volume slider. Button presses go to the main window as commands; player
// events bring the buttons and the progress display up to date (Event never
// consumes an event).
//
// Choices:
// - The figures are read in 64 bits (progressPercent, percentOf): a long
//   recording neither wraps the slider nor the seek target, a failed query
//   counts as 0, and an offset beyond the time-shift length shows 0.
// - Back from the pause look, the play button takes the normal images of
//   its own skin index, wherever the skin lists it.
// - A button whose name is not known has no command (id 0) and sends
//   nothing.
// - The volume slider keeps its distance to the panel's right edge when the
//   panel is placed wider or narrower than the skin's "CPWndRect".
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "plat/window.h"
#include "windows/volume/volume_panel.h"

class VexoEventEnableButton;

namespace tunora::mainwnd {
class PlaybackPlayer;
}

namespace tunora::windows {

inline constexpr char16_t kControlPanelClass[] = u"ControlPanelClass";
inline constexpr int32_t kControlPanelReadoutId = 514;
inline constexpr uintptr_t kControlPanelTimer = 0xFFFE;
inline constexpr uint32_t kControlPanelIntervalMs = 1000;
inline constexpr int32_t kMaxControlPanelButtons = 64;

struct ControlPanelContext {
  plat::Window owner;                    // the main window: commands go there
  skin::SkinDocument* skin = nullptr;    // controlpanelskin.xml
  skin::SkinDocument* commConfig = nullptr;
  bool useJapaneseFont = false;
  mainwnd::PlaybackPlayer* player = nullptr;
  VolumeSettings* volume = nullptr;
  std::function<plat::String16(std::string_view key)> text;
};

// The command id and text key of a skin button name; id 0 for an unknown name.
struct ControlPanelButton {
  std::string_view name;
  int32_t id;
  std::string_view key;
};
const ControlPanelButton* FindControlPanelButton(std::string_view name);

class CControlPanel final : public VexoObject {
 public:
  static std::unique_ptr<CControlPanel> Create(ControlPanelContext context);
  ~CControlPanel() override;
  bool Event(VexoEvent* event) override;

  void Place(const plat::Rect& rect);
  void EnableButton(int32_t id, bool on);
  void Show();
  void Hide();
  void UpdateProgress();

  plat::Window window() const { return window_; }
  plat::Window button(int32_t id) const;
  plat::Window seekSlider() const { return slider_; }
  plat::Window readout() const { return readout_; }
  VexoVolumeSlider* volumeSlider() const { return volume_.get(); }
  bool present(int32_t id) const { return windows_.count(id) != 0; }
  bool pauseLook() const { return pauseLook_; }
  bool timerRunning() const { return timerRunning_; }
  // The string-table text of a button's current key.
  plat::String16 buttonText(int32_t id) const;

 private:
  explicit CControlPanel(ControlPanelContext context) : c_(std::move(context)) {}
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  bool build();
  void buildBackground();
  void loadImages(int32_t id, const std::string& prefix);
  void setKey(int32_t id, std::string_view key);
  void enableButtons(const ::VexoEventEnableButton& e);
  void setPauseLook(bool pause);
  void startTimer(bool restart);
  void stopTimer();
  void seek(uint32_t percent);
  bool live();

  ControlPanelContext c_;
  plat::Window window_, slider_, readout_;
  std::map<int32_t, plat::Window> windows_;   // present buttons by id
  std::map<int32_t, int32_t> skinIndex_;      // id -> the skin's button index
  std::map<int32_t, plat::String16> texts_;   // id -> text of its key
  std::unique_ptr<VexoVolumeSlider> volume_;
  controls::MemoryBitmap background_;
  plat::ImagePtr backgroundImage_;
  plat::Rect designRect_{};
  plat::Rect volumeRect_{};
  bool pauseLook_ = false;
  bool recording_ = false, timeShifting_ = false;
  bool timerRunning_ = false;
};

}  // namespace tunora::windows
