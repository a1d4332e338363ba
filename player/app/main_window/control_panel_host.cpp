/*
 * Connects the separate control panel to the main window. create keeps the services, refuses a
 * missing or unloaded skin and makes the panel with a volume adapter that forwards to the player.
 * handle then places and shows the panel, hides it or passes the event on, and does nothing until
 * create has succeeded.
 */
#include "app/main_window/control_panel_host.h"

#include "VexoEvents.h"
#include "app/main_window/main_window.h"

namespace tunora::mainwnd {

// Without a player this answers false and reports no value.
bool ControlPanelHost::Settings::get(uint32_t id, uint32_t* value) { return player && player->engineSetting(id, value); }

void ControlPanelHost::Settings::set(uint32_t id, uint32_t value) {
  if (player) player->saveEngineSetting(id, value);
}

bool ControlPanelHost::create(Services services) {
  s_ = std::move(services);
  if (!s_.skin || !s_.skin->loaded()) return false;
  settings_.player = s_.player;
  windows::ControlPanelContext c;
  c.owner = s_.main;
  c.skin = s_.skin;
  c.commConfig = s_.commConfig;
  c.useJapaneseFont = s_.useJapaneseFont;
  c.player = s_.playback;
  // The adapter is offered only when a player exists; otherwise the panel gets no volume settings.
  c.volume = s_.player ? &settings_ : nullptr;
  c.text = s_.text;
  panel_ = windows::CControlPanel::Create(std::move(c));
  return panel_ != nullptr;
}

void ControlPanelHost::handle(VexoEvent* event) {
  if (!panel_ || !event) return;
  switch (event->Type()) {
    case VexoEventShowCP::kType: {
      const plat::Rect main = plat::windowRect(s_.main);
      const plat::Rect design = s_.skin->getRect("ControlPanelWindow", "CPWndRect").value_or(plat::Rect{});
      // The design height wins when it is positive; for example, a main window 600 tall with no
      // CPWndRect gets a panel 120 high along its bottom edge.
      const int32_t height = design.height() > 0 ? design.height() : main.height() / 5;
      panel_->Place(plat::Rect{main.left, main.bottom - height, main.right, main.bottom});
      panel_->Show();
      return;
    }
    case VexoEventHideCP::kType:
      panel_->Hide();
      return;
    default:
      panel_->Event(event);
      return;
  }
}

}  // namespace tunora::mainwnd
