/*
 * Shows the two-button confirmation dialog modally over its owner and returns 1 only when OK ends
 * it. The dialog template comes from resource text that is parsed once and kept for the program's
 * life. The dialog procedure fills in the caption, message and button texts when the dialog
 * starts, and it maps the button commands to end codes 1 or 0.
 */
#include "windows/setting/confirm_dialog.h"

#include <string>

#include "plat/dialog.h"

namespace tunora::setting {

std::string_view confirmResourceText();  // compiled from confirm.dlg

namespace {

const plat::DialogResources& resources() {
  // The lambda runs only on the first call, so the resources are parsed once and every later call
  // reuses the same result.
  static const plat::DialogResources parsed = [] {
    plat::DialogResources r;
    std::string error;
    // Checked when the program was built, so this cannot fail.
    plat::parseDialogResources(confirmResourceText(), &r, &error);
    return r;
  }();
  return parsed;
}

}  // namespace

int ShowConfirmDialog(plat::StringView16 title, plat::StringView16 message, plat::Window owner,
                      const std::function<plat::String16(std::string_view key)>& text) {
  const plat::DialogTemplate* dialog = resources().find(kConfirmDialogId);
  // A missing template answers 0, the same as Cancel, and shows nothing.
  if (!dialog) return 0;
  // The texts are copied for the dialog's life and freed with this frame.
  const plat::String16 caption(title), body(message);
  // Without a text callback the buttons fall back to the English words.
  const plat::String16 ok = text ? text("/ConfirmDlg/OK") : u"OK";
  const plat::String16 cancel = text ? text("/ConfirmDlg/Cancel") : u"Cancel";
  plat::DialogParams params;
  params.dialog = dialog;
  params.resources = &resources();
  params.owner = owner;
  params.proc = [&](plat::Window w, uint32_t message, plat::WParam wp, plat::LParam) {
    if (message == plat::kMsgInitDialog) {
      plat::setWindowText(w, caption);
      plat::setItemText(w, kConfirmTextId, body);
      plat::setItemText(w, kConfirmOkId, ok);
      plat::setItemText(w, kConfirmCancelId, cancel);
      return true;
    }
    if (message == plat::kMsgCommand) {
      const int32_t id = plat::commandId(wp);
      // The template's own OK button and the generic OK command, such as Enter, both end the
      // dialog with 1.
      if (id == kConfirmOkId || id == plat::kIdOk) return plat::endDialog(w, 1);
      if (id == kConfirmCancelId || id == plat::kIdCancel) return plat::endDialog(w, 0);
    }
    return false;
  };
  plat::ModalEnd end = plat::ModalEnd::Finished;
  const intptr_t result = plat::runModalDialog(params, &end);
  // Any other ending, such as a quit request that stops the modal loop, gives 0 even if the result
  // was 1.
  return end == plat::ModalEnd::Finished && result == 1 ? 1 : 0;
}

}  // namespace tunora::setting
