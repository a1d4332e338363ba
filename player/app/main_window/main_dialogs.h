// The main window's dialogs: its standard message box (one call that every
// flow uses with its string keys), the emergency-alarm dialogs, the CA card
// error box and the parental block. All of them are the skinned message
// dialog (controls/message_dialog.h) over the dialog skin.
//
// Video: the first modal box hides the video (ShowVideo 0) when it was
// shown; when the last one closes, the state in force before the first one
// comes back. Boxes opened inside boxes do not touch it, and a box shown
// while the video was off leaves it off.
//
// Alarms: one modeless dialog per alarm id. A repeat of an id that is open
// updates that dialog's text; the end of the alarm closes its dialog. A
// dialog that closed itself (its time-out) is dropped from the table when
// the window hears it is gone (kMsgDialogNotify (0, 0)).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "controls/message_dialog.h"
#include "plat/text.h"
#include "plat/window.h"

class IZantEmergencyAlarm;

namespace tunora::mainwnd {

// At most this many area codes of one alarm are named in its dialog.
inline constexpr uint32_t kMaxAlarmAreas = 64;
// Characters of a CMMB alarm text.
inline constexpr uint32_t kMaxAlarmText = 260;

// String-table key of an ISDB-T emergency-warning area code; empty for an
// unknown code.
std::string_view alarmAreaKey(uint32_t code);
// String-table key of a CA status (empty for 0 and for codes without a text).
std::string_view caStatusKey(uint32_t status);

class MainDialogs {
 public:
  struct Services {
    plat::Window window;  // the main window (parent of every dialog)
    std::function<plat::String16(std::string_view key)> text;
    skin::SkinDocument* skin = nullptr;  // dialog.xml
    std::function<bool()> videoShown;
    std::function<void(bool)> showVideo;
  };
  explicit MainDialogs(Services services) : s_(std::move(services)) {}
  ~MainDialogs();
  MainDialogs(const MainDialogs&) = delete;
  MainDialogs& operator=(const MainDialogs&) = delete;

  // The standard box: modal, one button, texts from the keys (the message is
  // given as text so that flows can append to it). Returns the dialog result.
  int messageBox(std::string_view titleKey, plat::StringView16 message, std::string_view buttonKey,
                 bool hideVideo = true);
  int messageBoxKeys(std::string_view titleKey, std::string_view messageKey, std::string_view buttonKey,
                     bool hideVideo = true) {
    return messageBox(titleKey, text(messageKey), buttonKey, hideVideo);
  }
  // A two-button question (the confirm dialog's OK and Cancel); true for OK.
  bool question(std::string_view titleKey, plat::StringView16 message, bool hideVideo = true);
  // Any modal request of the window (two-button questions too), with the
  // same video rule.
  int showModal(controls::DialogRequest& request, bool hideVideo = true);

  // Event 13: takes over the event's reference to the alarm and releases it.
  void emergencyAlarm(IZantEmergencyAlarm* alarm);
  // Event 26.
  void caStatus(uint32_t status);
  // Event 15; a block while one is shown adds nothing.
  void parentalBlock();
  // kMsgDialogNotify from a dialog of this window.
  void dialogNotify(plat::WParam wParam, plat::LParam lParam);

  // The open alarm dialog of an id; null when none.
  plat::Window alarmDialog(uint32_t id) const;
  size_t openAlarms() const { return alarms_.size(); }
  int modalDepth() const { return modalDepth_; }

  // The alarm's dialog text (ISDB-T: title, areas; CMMB: its first text).
  struct AlarmText {
    plat::String16 title;
    plat::String16 message;
  };
  AlarmText alarmText(IZantEmergencyAlarm& alarm);

 private:
  plat::String16 text(std::string_view key) const;
  controls::DialogRequest request(plat::StringView16 title, plat::StringView16 message, plat::StringView16 button);
  void closeAlarm(uint32_t id);
  void dropClosedAlarms();

  Services s_;
  std::map<uint32_t, std::unique_ptr<controls::DialogRequest>> alarms_;
  int modalDepth_ = 0;
  bool videoBeforeFirstBox_ = false;
  bool parentalShown_ = false;
};

}  // namespace tunora::mainwnd
