// The Snapshot (122) and PVR (123) pages: where snapshots and recordings go,
// and how much disk space recordings may take.
//
// Choices made for soundness:
//  - A folder is writable when the platform's check can create a file of an
//    exclusive, unique temporary name in it; no file of the user's is touched.
//  - Showing the PVR page writes nothing: the allocated size is clamped for
//    display and written only by Apply (clamped again there, whether or not
//    the edit lost the focus).
//  - When the free space cannot be read (no card, a failed query) the size is
//    not limited by it; a known free space of 0 (a full disk) limits it to 0.
#include "pages.h"
#include "plat/common_dialogs.h"
#include "plat/controls.h"
#include "plat/file.h"
#include "plat/window.h"

namespace settingdlg {
namespace {

constexpr uint32_t kSnapshotPathId = 18;
constexpr uint32_t kPvrPathId = 14;
constexpr uint32_t kPvrSizeId = 16;
constexpr size_t kMaxChosenFolder = 234;  // a chosen snapshot folder is shorter than this
constexpr int32_t kOpenButton = 40007;

plat::String16 sessionString(IVexoCmnPlayerSession* session, uint32_t id) {
  char16_t buffer[plat::kMaxPath] = {};
  if (!session || plat::failed(session->GetSettingString(id, buffer, plat::kMaxPath))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, plat::kMaxPath));
}

// Lets the user pick a writable folder; the result ends with '\'.
bool chooseFolder(plat::Window owner, plat::String16* folder, plat::StringView16 start) {
  plat::BrowseFolderParams p;
  p.owner = owner;
  p.title = u"Please Select Folder!";
  plat::String16 initial(start);
  while (initial.size() > 1 && initial.back() == u'\\') initial.pop_back();
  p.initialFolder = initial;
  p.validate = [](plat::StringView16 f) {
    return f.size() < kMaxChosenFolder && plat::succeeded(plat::checkFolderWritable(f));
  };
  plat::String16 chosen;
  if (!plat::browseFolderDialog(p, &chosen)) return false;
  *folder = withTrailingBackslash(chosen);
  return true;
}

}  // namespace

plat::String16 withTrailingBackslash(plat::StringView16 folder) {
  plat::String16 out(folder);
  if (out.empty() || out.back() != u'\\') out.push_back(u'\\');
  return out;
}

// ---- snapshot ----

int32_t SnapshotPage::IsAvailable() { return ctx_.hasEngineInterface(IZantSnapshot::iid) ? 1 : 0; }
plat::String16 SnapshotPage::GetCaption() { return ctx_.text("/SettingDlg/SnapShotPage/Caption"); }

void SnapshotPage::setTexts() {
  setText(1095, "/SettingDlg/SnapShotPage/Directory");
  setText(1096, "/SettingDlg/SnapShotPage/SaveTo");
  setText(kOpenButton, "/SettingDlg/SnapShotPage/Open");
  setText(1097, "/SettingDlg/SnapShotPage/Format");
  setText(1025, "/SettingDlg/SnapShotPage/Bitmap");
  setText(1026, "/SettingDlg/SnapShotPage/JPEG");
  setText(1100, "/SettingDlg/SnapShotPage/Other");
}

void SnapshotPage::fill() {
  plat::checkRadio(window_, 1025, 1026, 1025);
  plat::enableItem(window_, 1026, false);
  plat::showItem(window_, 1026, false);
  plat::setItemText(window_, 1017, sessionString(ctx_.session, kSnapshotPathId));
}

bool SnapshotPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam) {
  if (message != plat::kMsgCommand || plat::commandId(wp) != kOpenButton) return false;
  plat::String16 folder;
  if (chooseFolder(window_, &folder, plat::itemText(window_, 1017))) plat::setItemText(window_, 1017, folder);
  return true;
}

int32_t SnapshotPage::Apply() {
  if (!window_) return 1;
  const plat::String16 folder = plat::itemText(window_, 1017);
  ctx_.session->SetSettingString(kSnapshotPathId, folder.c_str());
  return 1;
}

// ---- PVR ----

int32_t PvrPage::IsAvailable() { return ctx_.hasEngineInterface(IZantRecorder::iid) ? 1 : 0; }
plat::String16 PvrPage::GetCaption() { return ctx_.text("/SettingDlg/PVRPage/Caption"); }

void PvrPage::setTexts() {
  setText(1095, "/SettingDlg/PVRPage/Directory");
  setText(1096, "/SettingDlg/PVRPage/SaveTo");
  setText(kOpenButton, "/SettingDlg/PVRPage/Open");
  setText(1097, "/SettingDlg/PVRPage/Format");
  setText(1011, "/SettingDlg/PVRPage/RawData");
  setText(1015, "/SettingDlg/PVRPage/AVI");
  setText(1016, "/SettingDlg/PVRPage/ThreeGP");
  setText(1074, "/SettingDlg/PVRPage/SpaceSize");
  setText(1098, "/SettingDlg/PVRPage/MaximumSize");
  setText(1099, "/SettingDlg/PVRPage/AllocatedSpaceSize");
  plat::setItemText(window_, 1076, u"MB");
  plat::setItemText(window_, 1078, u"MB");
}

uint32_t PvrPage::clampSize(uint64_t value) const {
  if (value < minimum_) value = minimum_;
  if (maximumKnown_ && value > maximum_) value = maximum_;
  return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

void PvrPage::computeLimits() {
  int32_t minimum = 0, maximum = 0, factory = 0;
  McPtr<IZantPlayerSettings> settings;
  IZantMediaPlayer* player = ctx_.session->GetMediaPlayer();
  if (player && plat::succeeded(player->QueryInterface(IZantPlayerSettings::iid, settings.putVoid())) && settings &&
      plat::succeeded(settings->GetRange(kPvrSizeId, &minimum, &maximum, &factory)))
    minimum_ = static_cast<uint32_t>(std::max(0, minimum));
  else
    minimum_ = 0;
  plat::DiskSpace space;
  const plat::String16 folder = plat::itemText(window_, 1024);
  maximumKnown_ = !folder.empty() && plat::succeeded(plat::diskFreeSpace(folder, &space));
  maximum_ = maximumKnown_ ? static_cast<uint32_t>(std::min<uint64_t>(space.freeToCaller / 1048576, UINT32_MAX)) : 0;
  if (maximumKnown_ && maximum_ == 0) minimum_ = 0;
  plat::setItemText(window_, 1073, maximumKnown_ ? number16(maximum_) : plat::String16(u"-"));

  // What the page shows (nothing is written until Apply).
  const uint32_t current = ctx_.sessionDword(kPvrSizeId);
  uint32_t shown = current;
  if (maximumKnown_ && current > maximum_) {
    shown = maximum_;
  } else if (current < 10) {
    uint32_t factoryDefault = 0;
    McPtr<IVexoCmnSetting> defaults;
    if (plat::succeeded(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 1, ctx_.store->GetCompany(), ctx_.store->GetProduct(),
                                               defaults.put())) && defaults)
      defaults->GetDWORD("/Setting/PVR/DiskLimitSize", &factoryDefault);
    shown = !maximumKnown_ || factoryDefault <= maximum_ ? factoryDefault : maximum_;
  }
  shown_ = clampSize(shown);
  const plat::Window updown = item(1068);
  plat::updown::setRange(updown, static_cast<int32_t>(std::min<uint32_t>(minimum_, INT32_MAX)),
                         maximumKnown_ ? static_cast<int32_t>(std::min<uint32_t>(maximum_, INT32_MAX)) : INT32_MAX);
  plat::updown::setPosition(updown, static_cast<int32_t>(std::min<uint32_t>(shown_, INT32_MAX)));
}

void PvrPage::fill() {
  plat::checkRadio(window_, 1011, 1016, 1011);
  for (int32_t id : {1015, 1016}) {
    plat::enableItem(window_, id, false);
    plat::showItem(window_, id, false);
  }
  plat::setItemText(window_, 1024, sessionString(ctx_.session, kPvrPathId));
  computeLimits();
}

bool PvrPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam) {
  if (message != plat::kMsgCommand) return false;
  if (plat::commandId(wp) == 1069 && plat::commandCode(wp) == plat::kEditKillFocus) {
    plat::updown::setPosition(item(1068), static_cast<int32_t>(clampSize(plat::itemNumber(window_, 1069))));
    return true;
  }
  if (plat::commandId(wp) == kOpenButton) {
    // The recording folder is chosen like the snapshot folder; the limits
    // then follow the new folder's disk.
    plat::String16 folder;
    if (chooseFolder(window_, &folder, plat::itemText(window_, 1024))) {
      plat::setItemText(window_, 1024, folder);
      computeLimits();
    }
    return true;
  }
  return false;
}

int32_t PvrPage::Apply() {
  if (!window_) return 1;
  const plat::String16 folder = plat::itemText(window_, 1024);
  ctx_.session->SetSettingString(kPvrPathId, folder.c_str());
  ctx_.session->SetSettingDWORD(kPvrSizeId, clampSize(plat::itemNumber(window_, 1069)), 1);
  return 1;
}

}  // namespace settingdlg
