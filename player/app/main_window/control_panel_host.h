// The main window's separate control panel: made when the skin set has a
// control-panel document, shown along the bottom edge of the main window
// (the height of its "CPWndRect") on the show event and hidden on the hide
// event; every other event reaches it as well.
#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "windows/control_panel/control_panel.h"

namespace tunora::mainwnd {

class MainWindowPlayer;
class PlaybackPlayer;

class ControlPanelHost {
 public:
  struct Services {
    plat::Window main;
    skin::SkinDocument* skin = nullptr;  // controlpanelskin.xml; none: no panel
    skin::SkinDocument* commConfig = nullptr;
    bool useJapaneseFont = false;
    MainWindowPlayer* player = nullptr;    // volume and mute settings
    PlaybackPlayer* playback = nullptr;    // figures and seeks
    std::function<plat::String16(std::string_view key)> text;
  };
  // False when there is no document or the panel could not be made.
  bool create(Services services);
  void destroy() { panel_.reset(); }
  // Shows, hides or updates the panel for an event; never consumes it.
  void handle(VexoEvent* event);
  windows::CControlPanel* panel() const { return panel_.get(); }

 private:
  class Settings final : public windows::VolumeSettings {
   public:
    bool get(uint32_t id, uint32_t* value) override;
    void set(uint32_t id, uint32_t value) override;
    MainWindowPlayer* player = nullptr;
  };
  Services s_;
  Settings settings_;
  std::unique_ptr<windows::CControlPanel> panel_;
};

}  // namespace tunora::mainwnd
