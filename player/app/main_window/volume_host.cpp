/*
 * Owns the main window's volume panel and passes each volume and mute command to it; each command
 * does nothing, or reports not muted, until create succeeds. The nested Settings lets the panel
 * read and write engine settings through the main window's player.
 */
#include "app/main_window/volume_host.h"

#include "app/main_window/main_window.h"

namespace tunora::mainwnd {

// Answers false when there is no player.
bool VolumeHost::Settings::get(uint32_t id, uint32_t* value) { return player && player->engineSetting(id, value); }

void VolumeHost::Settings::set(uint32_t id, uint32_t value) {
  if (player) player->saveEngineSetting(id, value);
}

bool VolumeHost::create(plat::Window main, skin::SkinDocument& doc, MainWindowPlayer* player) {
  if (!player) return false;
  // The player is stored before the panel is made because the panel is given settings_. settings_
  // is declared before panel_, so the panel is destroyed before the settings it points to.
  settings_.player = player;
  panel_ = windows::CreateVolumePanel(main, &settings_, &doc);
  return panel_ != nullptr;
}

void VolumeHost::layout(skin::SkinDocument& doc, const plat::DeviceContext* background) {
  if (!panel_) return;
  panel_->SetSkin(&doc);
  // The panel's background changes only when one is given.
  if (background) panel_->SetBackground(*background);
}

void VolumeHost::show(bool visible) {
  if (!panel_) return;
  if (visible)
    panel_->Show();
  else
    panel_->Hide();
}

void VolumeHost::volumeUp() {
  if (panel_) panel_->VolumeUp();
}
void VolumeHost::volumeDown() {
  if (panel_) panel_->VolumeDown();
}
void VolumeHost::setMute(bool mute) {
  if (panel_) panel_->SetMute(mute);
}
bool VolumeHost::isMute() { return panel_ && panel_->IsMute(); }

}  // namespace tunora::mainwnd
