// The Parent control page (resource 160) and the two password dialogs
// (resources 170 and 180).
//
// Choices made for soundness:
//  - A stored age outside the engine's range selects the nearest end of the
//    list instead of an index past it.
//  - With an empty age range (no ages listed) Apply leaves setting 19 alone
//    rather than writing an age nobody chose.
#include "VexoEvents.h"
#include "pages.h"
#include "plat/controls.h"
#include "plat/window.h"

namespace settingdlg {
namespace {

// Control ids of the Parent control page and of both password dialogs; the two dialogs share the
// edit, button and message ids.
enum : int32_t {
  kAgeGroup = 161, kAgeCheck = 1044, kAgeCombo = 164, kYearsLabel = 1123, kContentGroup = 162,
  kDrug = 165, kViolence = 166, kSex = 167, kChangePassword = 163,
  kEdit = 171, kRepeat = 181, kClear = 172, kOkButton = 173, kCancelButton = 174, kMessage = 175, kPrompt = 176,
  kCreateLabel = 182, kRepeatLabel = 183,
};
// Session setting ids: the age limit (0 means no age block) and the content bitmask (1 drugs, 2
// violence, 4 sex).
constexpr uint32_t kAgeId = 19;
constexpr uint32_t kContentId = 20;

// Caps the typed text below kMaxPath characters, so a longer entry is compared and stored cut
// short.
plat::String16 typed(plat::Window dlg, int32_t id) {
  plat::String16 text = plat::itemText(dlg, id);
  if (text.size() >= plat::kMaxPath) text.resize(plat::kMaxPath - 1);
  return text;
}

// Focus goes to the first id, so ids must not be empty.
void clearAndFocus(plat::Window dlg, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) plat::setItemText(dlg, id, u"");
  plat::setFocus(plat::dialogItem(dlg, *ids.begin()));
}

}  // namespace

// Asks for the stored password; true when the right one was typed.
bool runEnterPassword(DialogContext& ctx, const plat::String16& password, plat::Window owner) {
  plat::DialogParams p;
  p.dialog = resources().find(170);
  p.owner = owner;
  // Captures by reference; this holds because runModalDialog returns before the function does.
  p.proc = [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam) -> bool {
    if (m == plat::kMsgInitDialog) {
      plat::setItemText(w, kPrompt, ctx.text("/EnterPasswordDlg/InputPassword"));
      plat::setItemText(w, kOkButton, ctx.text("/EnterPasswordDlg/OK"));
      plat::setItemText(w, kCancelButton, ctx.text("/EnterPasswordDlg/Cancel"));
      plat::setItemText(w, kClear, ctx.text("/EnterPasswordDlg/Clear"));
      return true;
    }
    if (m != plat::kMsgCommand) return false;
    switch (plat::commandId(wp)) {
      case kOkButton:
      case plat::kIdOk: {
        const plat::String16 text = typed(w, kEdit);
        // An empty entry is refused even when it equals the stored password.
        if (!text.empty() && text == password) {
          plat::endDialog(w, 1);
        } else {
          // A wrong password clears the field and shows the error; the dialog stays open for
          // another try.
          clearAndFocus(w, {kEdit});
          plat::setItemText(w, kMessage, ctx.text("/EnterPasswordDlg/Error"));
        }
        return true;
      }
      case kClear:
        clearAndFocus(w, {kEdit});
        return true;
      case kCancelButton:
      case plat::kIdCancel:
        plat::endDialog(w, 0);
        return true;
      default:
        return false;
    }
  };
  // A missing template counts as a cancel.
  return p.dialog && plat::runModalDialog(p) == 1;
}

// Asks for a new password twice; true with *password set when both agree.
bool runNewPassword(DialogContext& ctx, plat::String16* password, plat::Window owner) {
  plat::DialogParams p;
  p.dialog = resources().find(180);
  p.owner = owner;
  p.proc = [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam) -> bool {
    if (m == plat::kMsgInitDialog) {
      plat::setItemText(w, kCreateLabel, ctx.text("/NewPasswordDlg/CreatePassword"));
      plat::setItemText(w, kRepeatLabel, ctx.text("/NewPasswordDlg/RepeatPassword"));
      plat::setItemText(w, kOkButton, ctx.text("/NewPasswordDlg/OK"));
      plat::setItemText(w, kCancelButton, ctx.text("/NewPasswordDlg/Cancel"));
      plat::setItemText(w, kClear, ctx.text("/NewPasswordDlg/Clear"));
      return true;
    }
    if (m != plat::kMsgCommand) return false;
    switch (plat::commandId(wp)) {
      case kOkButton:
      case plat::kIdOk: {
        const plat::String16 first = typed(w, kEdit), second = typed(w, kRepeat);
        // An empty first entry is refused whatever the second holds; both fields are cleared.
        if (first.empty()) {
          clearAndFocus(w, {kEdit, kRepeat});
          plat::setItemText(w, kMessage, ctx.text("/NewPasswordDlg/NoPassword"));
        } else if (first == second) {
          *password = first;
          plat::endDialog(w, 1);
        } else {
          clearAndFocus(w, {kEdit, kRepeat});
          plat::setItemText(w, kMessage, ctx.text("/NewPasswordDlg/PasswordNotMatch"));
        }
        return true;
      }
      case kClear:
        clearAndFocus(w, {kEdit, kRepeat});
        return true;
      case kCancelButton:
      case plat::kIdCancel:
        plat::endDialog(w, 0);
        return true;
      default:
        return false;
    }
  };
  return p.dialog && plat::runModalDialog(p) == 1;
}

// Available only with a session whose engine supports an age block or a content block.
int32_t ParentControlPage::IsAvailable() {
  return ctx_.session && (ctx_.session->SupportsParentalAge() || ctx_.session->SupportsParentalContent()) ? 1 : 0;
}

plat::String16 ParentControlPage::GetCaption() { return ctx_.text("/SettingDlg/ParentControlPage/Caption"); }

void ParentControlPage::setTexts() {
  setText(kAgeGroup, "/SettingDlg/ParentControlPage/AgeBlock");
  setText(kAgeCheck, "/SettingDlg/ParentControlPage/AgeBlock");
  setText(kYearsLabel, "/SettingDlg/ParentControlPage/YearsOld");
  setText(kContentGroup, "/SettingDlg/ParentControlPage/ContentBlock");
  setText(kDrug, "/SettingDlg/ParentControlPage/Drug");
  setText(kViolence, "/SettingDlg/ParentControlPage/Violence");
  setText(kSex, "/SettingDlg/ParentControlPage/Sex");
  setText(kChangePassword, "/SettingDlg/ParentControlPage/ChangePasswd");
}

// Lists every age in the engine's range. Example: range 0..18 gives minimum 1 and 18 items, 1 to
// 18; a stored 0 (block off) selects 18, the last item, and a stored 30 gives index 29, clamped to
// 17.
void ParentControlPage::fillAges() {
  const plat::Window combo = item(kAgeCombo);
  plat::combo::reset(combo);
  int32_t minimum = 0, maximum = -1, factory = 0;
  McPtr<IZantPlayerSettings> settings;
  IZantMediaPlayer* player = ctx_.session->GetMediaPlayer();
  // Without a player or the settings interface the range stays at 0..-1, so no ages are listed.
  if (player && plat::succeeded(player->QueryInterface(IZantPlayerSettings::iid, settings.putVoid())) && settings)
    if (plat::failed(settings->GetRange(kAgeId, &minimum, &maximum, &factory))) maximum = -1;
  if (minimum <= 0) minimum = 1;
  minimumAge_ = minimum;
  // Capped at 256 items; an inverted range yields 0.
  ageCount_ = maximum >= minimum ? std::min(maximum - minimum + 1, 256) : 0;
  for (int32_t i = 0; i < ageCount_; ++i) plat::combo::addItem(combo, number16(minimum + i), static_cast<uintptr_t>(minimum + i));
  if (ageCount_ == 0) return;
  const uint32_t stored = ctx_.sessionDword(kAgeId);
  const int64_t index = stored == 0 ? ageCount_ - 1 : static_cast<int64_t>(stored) - minimum;
  // The item data is the age itself, which Apply writes back.
  plat::combo::select(combo, static_cast<int32_t>(std::clamp<int64_t>(index, 0, ageCount_ - 1)));
}

// The age check follows the stored age being nonzero; ageBlockChanged then enables or greys the
// combo to match.
void ParentControlPage::fill() {
  fillAges();
  const uint32_t content = ctx_.sessionDword(kContentId);
  plat::setChecked(window_, kDrug, content & 1);
  plat::setChecked(window_, kViolence, content & 2);
  plat::setChecked(window_, kSex, content & 4);
  plat::setChecked(window_, kAgeCheck, ctx_.sessionDword(kAgeId) != 0);
  ageBlockChanged();
}

void ParentControlPage::ageBlockChanged() {
  const bool on = plat::isChecked(window_, kAgeCheck);
  plat::enableItem(window_, kAgeCombo, on);
  plat::enableItem(window_, kYearsLabel, on);
}

// A new source can have a different age range, so the list is rebuilt while the page exists; the
// event is never consumed.
bool ParentControlPage::Event(VexoEvent* event) {
  if (event->Type() == VexoEventSourceChanged::kType && window_) fillAges();
  return false;
}

// With a stored password the user must type it. Without one, the user must create one, which is
// saved at once; cancelling either dialog keeps the page closed.
int32_t ParentControlPage::CanActivate() {
  const plat::String16 password = ctx_.storeString("/Setting/ParentControl/Password");
  // The frame owns the password dialog when there is one, otherwise the page does.
  const plat::Window owner = ctx_.frame ? ctx_.frame : window_;
  if (!password.empty()) return runEnterPassword(ctx_, password, owner) ? 1 : 0;
  plat::String16 created;
  if (!runNewPassword(ctx_, &created, owner)) return 0;
  ctx_.store->SetString("/Setting/ParentControl/Password", created.c_str());
  ctx_.store->Save();
  return 1;
}

bool ParentControlPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam) {
  if (message != plat::kMsgCommand) return false;
  switch (plat::commandId(wp)) {
    case kAgeCheck:
      ageBlockChanged();
      return true;
    // Changing the password needs no old one; the new one is saved only when both entries agree.
    case kChangePassword: {
      plat::String16 created;
      if (runNewPassword(ctx_, &created, ctx_.frame ? ctx_.frame : window_)) {
        ctx_.store->SetString("/Setting/ParentControl/Password", created.c_str());
        ctx_.store->Save();
      }
      return true;
    }
    default:
      return false;
  }
}

// Writes the content bitmask, then the age: 0 when the block is off, the selected item's age when
// it is on and ages exist. Example: drugs and sex checked give 1 | 4 = 5.
int32_t ParentControlPage::Apply() {
  // A page never created has nothing to write and reports success.
  if (!window_) return 1;
  const uint32_t content = (plat::isChecked(window_, kDrug) ? 1u : 0u) | (plat::isChecked(window_, kViolence) ? 2u : 0u) |
                           (plat::isChecked(window_, kSex) ? 4u : 0u);
  ctx_.session->SetSettingDWORD(kContentId, content, 1);
  if (!plat::isChecked(window_, kAgeCheck)) {
    ctx_.session->SetSettingDWORD(kAgeId, 0, 1);
  } else if (ageCount_ > 0) {
    const plat::Window combo = item(kAgeCombo);
    ctx_.session->SetSettingDWORD(kAgeId, static_cast<uint32_t>(plat::combo::itemData(combo, plat::combo::selection(combo))), 1);
  }
  return 1;
}

}  // namespace settingdlg
