// The main window's volume panel: the kind "VolumePanelStyle" names, placed
// at "VolumeRect" in the layout step, hidden in full screen, and the
// window's volume path (every volume and mute command moves the panel the
// user sees). It reads and writes the session's settings 10 and 11 through
// the main window's player.
#pragma once
#include <memory>

#include "app/main_window/volume_path.h"
#include "app/skin/skin_document.h"
#include "plat/gfx/dc.h"
#include "windows/volume/volume_panel.h"

namespace tunora::mainwnd {

class MainWindowPlayer;

class VolumeHost final : public VolumeControl {
 public:
  // False when there is no player or the panel could not be made.
  bool create(plat::Window main, skin::SkinDocument& doc, MainWindowPlayer* player);
  void layout(skin::SkinDocument& doc, const plat::DeviceContext* background);
  void show(bool visible);
  windows::VexoVolumePanel* panel() const { return panel_.get(); }

  void volumeUp() override;
  void volumeDown() override;
  void setMute(bool mute) override;
  bool isMute() override;

 private:
  class Settings final : public windows::VolumeSettings {
   public:
    bool get(uint32_t id, uint32_t* value) override;
    void set(uint32_t id, uint32_t value) override;
    MainWindowPlayer* player = nullptr;
  };
  Settings settings_;
  std::unique_ptr<windows::VexoVolumePanel> panel_;
};

}  // namespace tunora::mainwnd
