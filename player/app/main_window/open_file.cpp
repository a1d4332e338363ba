// Command 40007, open file: the user picks a stream to play.
#include "app/main_window/main_window.h"
#include "plat/common_dialogs.h"

namespace tunora::mainwnd {

// The system dialog's filter: the recorded-stream kinds the engine plays.
inline constexpr char16_t kStreamFilterText[] = u"Streams(*.ts, *.trp, *.mfs, *.msf)";
inline constexpr char16_t kStreamFilterPatterns[] = u"*.ts;*.trp;*.mfs;*.msf";

// Without a storage card there is nothing to open: the user is told (the
// video hidden under the box). Otherwise the channel list goes away and the
// file comes from the skinned file browser when the skin set has one, else
// from the system's open-file dialog; a chosen file opens on the user's
// request (reason 0), so that its tuner report selects its first service.
void CMainWnd::onOpen(uint16_t) {
  if (context_.storageCard.present && !context_.storageCard.present()) {
    dialogs_->messageBoxKeys("/RecordLimitExceedDialog/Info", "/Mainwindow/NoSDCard", "/RecordLimitExceedDialog/OK");
    return;
  }
  hideChannelListWindow();
  if (context_.hideChannelList) context_.hideChannelList();
  if (context_.openFileBrowser && context_.openFileBrowser()) return;
  plat::OpenFileParams params;
  params.owner = window_;
  params.filters = {plat::FileFilter{kStreamFilterText, kStreamFilterPatterns}};
  plat::String16 path;
  if (!plat::openFileDialog(params, &path) || path.empty()) return;
  if (flows_) flows_->openFile(path, OpenReason::Request);
}

}  // namespace tunora::mainwnd
