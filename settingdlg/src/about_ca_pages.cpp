// The About page (always there) and the CA page (CMMB sources only).
#include "pages.h"

#include "plat/controls.h"

namespace settingdlg {

plat::String16 AboutPage::GetCaption() { return ctx_.text("/SettingDlg/AboutPage/Caption"); }

void AboutPage::setTexts() {
  setText(1102, "/SettingDlg/AboutPage/SoftwareName");
  // The version line joins the localized label with the application version read from the store;
  // if the store has no value, the label appears alone.
  plat::setItemText(window_, 1103, ctx_.text("/SettingDlg/AboutPage/Version") + ctx_.storeString("/ApplicationVersion"));
  setText(1104, "/SettingDlg/AboutPage/CopyrightInfo");
  setText(1105, "/SettingDlg/AboutPage/CopyrightWarning");
}

// The page is offered only when there is a session and bits 16 to 27 of its source type equal
// 0x10: 0x1000A3 gives 1, while 0x2000A3 or no session gives 0.
int32_t CaPage::IsAvailable() { return ctx_.session && (ctx_.session->GetSourceType() & 0xFFF0000) == 0x100000 ? 1 : 0; }

plat::String16 CaPage::GetCaption() { return ctx_.text("/SettingDlg/CAPage/Caption"); }

void CaPage::setTexts() {
  plat::setItemText(window_, 1036, ctx_.text("/SettingDlg/CAPage/CASetting"));
  setText(1040, "/SettingDlg/CAPage/SecurityBroadcast");
  setText(1038, "/SettingDlg/CAPage/Enable");
  setText(1039, "/SettingDlg/CAPage/Disable");
}

void CaPage::fill() {
  // Enable is always selected and Disable greyed out, so the page shows the setting without
  // letting it change.
  plat::checkRadio(window_, 1038, 1039, 1038);
  plat::enableItem(window_, 1039, false);
  plat::String16 id;
  McPtr<IZantServiceStreams> streams;
  IZantMediaPlayer* player = ctx_.session->GetMediaPlayer();
  // Each step must succeed and return a non-null object. Any failure leaves the id empty, so the
  // Unknown text is shown. The id is cut at the first NUL within 256 units.
  if (player && plat::succeeded(player->GetServiceStreams(streams.put())) && streams) {
    McPtr<IZantCAInfo> ca;
    if (plat::succeeded(streams->GetCAInfo(ca.put())) && ca) {
      char16_t buffer[256] = {};
      if (plat::succeeded(ca->GetCAId(buffer, 256))) id.assign(buffer, plat::boundedLength(buffer, 256));
    }
  }
  if (id.empty()) id = ctx_.text("/SettingDlg/CAPage/Unknown");
  plat::setItemText(window_, 1037, id);
}

}  // namespace settingdlg
