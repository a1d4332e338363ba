// The settings command (40023): the setting window over the main window; the
// playlist command (40044): the playlist windows.
#include "app/main_window/main_window.h"
#include "plat/debug.h"

namespace tunora::mainwnd {

void CMainWnd::onSetting(uint16_t) {
  if (!context_.openSettingDialog) {
    plat::debugPrintf("the setting window is not available\n");
    return;
  }
  context_.openSettingDialog();
}

void CMainWnd::onPlaylist(uint16_t) {
  if (!context_.openPlaylists) {
    plat::debugPrintf("the playlist windows are not available\n");
    return;
  }
  context_.openPlaylists();
}

}  // namespace tunora::mainwnd
