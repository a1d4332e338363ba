// The player's one message dialog: a centred, skinned box ("DialogWindow" of
// the dialog skin) with a message and zero, one or two skinned buttons. It
// can close itself after a few seconds and tells its parent when it is shown
// and when it is gone (kMsgDialogNotify). It runs modal (ShowDialogModal
// returns which button closed it) or modeless (the caller keeps the request
// until the parent hears that the dialog is gone).
//
// Layouts by the low 16 bits of the type: 0 "OK", 1 "OKCANCEL",
// 5 "RETRYCANCEL", 16 "NOBUTTON". Any other type is laid out, and times out,
// as type 0, so that a touch user can always close it. A skin that asks for
// more than two buttons gets two (there are two button ids); "NOBUTTON" has
// none.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/skin/skin_document.h"
#include "plat/gfx/font.h"
#include "plat/message.h"
#include "plat/text.h"
#include "plat/window.h"

namespace tunora::controls {

inline constexpr char16_t kMessageDialogClass[] = u"VexoMessageDialog";
inline constexpr char16_t kMessageDialogTitle[] = u"Warning Window";
// Posted to the parent: (0, 1) once the dialog is set up, (0, 0) when it is destroyed.
inline constexpr uint32_t kMsgDialogNotify = plat::kMsgUser + 216;
// The buttons' control ids, and the standard "OK" command the dialog also takes.
inline constexpr int32_t kDialogFirstButtonId = 7852;
inline constexpr int32_t kDialogSecondButtonId = 7851;
inline constexpr int32_t kDialogIdOk = 1;
inline constexpr uintptr_t kDialogCountdownTimer = 9010;
inline constexpr uint32_t kDialogCountdownTickMs = 1000;

namespace dialog_type {
inline constexpr uint32_t kOk = 0, kOkCancel = 1, kRetryCancel = 5, kNoButton = 16;
inline constexpr uint32_t kShortTimeout = 0x40000;  // type 0: 3 s instead of 5
inline constexpr uint32_t kNoTimeout = 0x80000;     // type 0: never closes itself
}  // namespace dialog_type

// What the caller asks for. The dialog copies nothing out of it: the request
// must live until the dialog is gone (modal: until ShowDialogModal returns).
struct DialogRequest {
  plat::Window parent;  // may be none: the dialog is then centred on the screen
  plat::String16 title;  // kept with the request; the dialog does not draw it
  plat::String16 message;
  plat::String16 firstButton;
  std::optional<plat::String16> secondButton;
  uint32_t type = dialog_type::kOk;
  bool autoClose = false;  // types other than 0: close after 5 s
  skin::SkinDocument* skin = nullptr;
  plat::FontPtr font;  // none: the skin's "TitleFont"

  // Filled while the dialog lives.
  int countdown = 0;  // seconds; 0 = no time-out
  int ticks = 0;
  int result = 0;
  bool ended = false;
  bool modal = false;
  plat::Rect textRect;
  plat::Window window;
};

DialogRequest PrepareDialogRequest(plat::Window parent, plat::StringView16 title, plat::StringView16 message,
                                   plat::StringView16 firstButton, skin::SkinDocument* skin, plat::FontPtr font,
                                   std::optional<plat::StringView16> secondButton, uint32_t type, bool autoClose);

// 1: first button, OK, or the time-out of a type other than 1; 0: second
// button, close, or the time-out of type 1 (also when it could not be made).
// The parent is disabled meanwhile. A quit request inside ends it with 0 and
// is posted again for the outer loop.
int ShowDialogModal(DialogRequest& request);
// Creates and shows the dialog; null when it could not be made.
plat::Window ShowDialogModeless(DialogRequest& request);
// Ends a dialog with a result (a modeless one is destroyed right after).
void EndMessageDialog(plat::Window dialog, int result);
// The request of a live dialog window; null for any other window.
DialogRequest* MessageDialogRequest(plat::Window dialog);

// The skin's layout name of a type ("OK", "OKCANCEL", "RETRYCANCEL",
// "NOBUTTON"); an unknown type gives "OK".
std::string_view DialogLayoutName(uint32_t type);
// The time-out in seconds of a request's type and auto-close flag; 0: none.
int DialogCountdown(uint32_t type, bool autoClose);

}  // namespace tunora::controls
