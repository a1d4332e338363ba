/*
 * Turns engine and window events into the skinned dialogs of the main window. Modal boxes pass
 * through showModal, whose depth counter lets only the outermost box hide the video and restore
 * it. Emergency alarms are kept as modeless dialogs in a map keyed by alarm id. Entries whose
 * windows have closed themselves are pruned on each new alarm and on the (0, 0) dialog
 * notification. Texts come from string keys, which the text service resolves.
 */
#include "main_dialogs.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "plat/debug.h"
#include "vexo/mc.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

struct AreaName {
  uint16_t code;
  std::string_view key;
};
// ISDB-T emergency-warning area codes (12 bits) and their names.
constexpr std::array<AreaName, 53> kAreas{{
    {845, "/EmergencyAlarmDlg/LocalArea"}, {1445, "/Japan/WideAreaKanto"}, {1834, "/Japan/WideAreaChukyo"},
    {2261, "/Japan/WideAreaKinki"},        {1689, "/Japan/TottoriShimane"}, {1363, "/Japan/OkayamaKagawa"},
    {363, "/Japan/Hokkaido"},   {1127, "/Japan/Aomori"},    {1492, "/Japan/Iwate"},     {1880, "/Japan/Miyagi"},
    {2758, "/Japan/Akita"},     {3660, "/Japan/Yamagata"},  {430, "/Japan/Fukushima"},  {3177, "/Japan/Ibaraki"},
    {3640, "/Japan/Tochigi"},   {2443, "/Japan/Gunma"},     {1611, "/Japan/Saitama"},   {455, "/Japan/Chiba"},
    {2732, "/Japan/Tokyo"},     {1388, "/Japan/Kanagawa"},  {1230, "/Japan/Niigata"},   {1337, "/Japan/Toyama"},
    {1702, "/Japan/Ishikawa"},  {2349, "/Japan/Fukui"},     {3402, "/Japan/Yamanashi"}, {2514, "/Japan/Nagano"},
    {2661, "/Japan/Gifu"},      {2650, "/Japan/Shizuoka"},  {2406, "/Japan/Aichi"},     {732, "/Japan/Mie"},
    {3300, "/Japan/Shiga"},     {1434, "/Japan/Kyoto"},     {3250, "/Japan/Osaka"},     {1652, "/Japan/Hyogo"},
    {2707, "/Japan/Nara"},      {918, "/Japan/Wakayama"},   {3363, "/Japan/Tottori"},   {795, "/Japan/Shimane"},
    {693, "/Japan/Okayama"},    {2865, "/Japan/Hiroshima"}, {2968, "/Japan/Yamaguchi"}, {3682, "/Japan/Tokushima"},
    {2484, "/Japan/Kagawa"},    {413, "/Japan/Ehime"},      {739, "/Japan/Kochi"},      {1581, "/Japan/Fukuoka"},
    {2393, "/Japan/Saga"},      {2600, "/Japan/Nagasaki"},  {2215, "/Japan/Kumamoto"},  {3213, "/Japan/Oita"},
    {3356, "/Japan/Miyazaki"},  {3397, "/Japan/Kagoshima"}, {882, "/Japan/Okinawa"},
}};

constexpr uint32_t kStandardIsdbT = 4, kStandardCmmb = 0x10;

}  // namespace

// Linear scan; an unknown code gives an empty key, which text() turns into empty text, so that
// area adds only a space to the message.
std::string_view alarmAreaKey(uint32_t code) {
  for (const AreaName& a : kAreas)
    if (a.code == code) return a.key;
  return {};
}

std::string_view caStatusKey(uint32_t status) {
  // Statuses without a case here, 0 among them, give an empty key.
  switch (status) {
    case 0x80000000u: return "/CAErrorDlg/UnknownError";
    case 0x80000001u: return "/CAErrorDlg/HardwareError";
    case 0x80000002u: return "/CAErrorDlg/NoAuthorization";
    case 0x80000003u: return "/CAErrorDlg/CADeviceNotMatched";
    case 0x80000004u: return "/CAErrorDlg/Forbidded";
    default: return {};
  }
}

MainDialogs::~MainDialogs() {
  // Alarm dialogs still open are destroyed with the object, so none outlives the main window's
  // dialogs.
  for (auto& [id, r] : alarms_)
    if (r->window) plat::destroyWindow(r->window);
  alarms_.clear();
}

plat::String16 MainDialogs::text(std::string_view key) const {
  if (key.empty()) return {};
  // Without a text service the key itself is shown, converted to UTF-16.
  return s_.text ? s_.text(key) : plat::utf8ToUtf16(key);
}

controls::DialogRequest MainDialogs::request(plat::StringView16 title, plat::StringView16 message,
                                             plat::StringView16 button) {
  // The window's dialogs write their text and their buttons in the dialog
  // skin's "TitleFont", so that a button's word reads as well as the message.
  plat::FontPtr font = s_.skin ? s_.skin->getFont("DialogWindow", "TitleFont") : nullptr;
  return controls::PrepareDialogRequest(s_.window, title, message, button, s_.skin, std::move(font), std::nullopt,
                                        controls::dialog_type::kOk, false);
}

int MainDialogs::showModal(controls::DialogRequest& r, bool hideVideo) {
  if (hideVideo) {
    // Only the outermost box records the video state and hides the video. For example, box A with
    // the video on goes from depth 0 to 1 and hides it; a nested box B goes from 1 to 2 and leaves
    // it alone. When B closes the depth is 1, and when A closes it is 0 and the video is shown
    // again. Boxes with hideVideo false never touch the counter.
    if (modalDepth_++ == 0) {
      videoBeforeFirstBox_ = s_.videoShown && s_.videoShown();
      if (videoBeforeFirstBox_ && s_.showVideo) s_.showVideo(false);
    }
  }
  const int result = controls::ShowDialogModal(r);
  if (hideVideo && --modalDepth_ == 0 && videoBeforeFirstBox_ && s_.showVideo) s_.showVideo(true);
  return result;
}

int MainDialogs::messageBox(std::string_view titleKey, plat::StringView16 message, std::string_view buttonKey,
                            bool hideVideo) {
  controls::DialogRequest r = request(text(titleKey), message, text(buttonKey));
  return showModal(r, hideVideo);
}

bool MainDialogs::question(std::string_view titleKey, plat::StringView16 message, bool hideVideo) {
  controls::DialogRequest r = request(text(titleKey), message, text("/ConfirmDlg/OK"));
  r.secondButton = text("/ConfirmDlg/Cancel");
  r.type = controls::dialog_type::kOkCancel;
  // A dialog result of 1 is the OK button.
  return showModal(r, hideVideo) == 1;
}

void MainDialogs::parentalBlock() {
  // Any block that arrives while this modal box runs is ignored; the flag is cleared once the box
  // closes.
  if (parentalShown_) return;
  parentalShown_ = true;
  messageBoxKeys("/ContentBlockDlg/Title", "/ContentBlockDlg/Blocked", "/ContentBlockDlg/OK");
  parentalShown_ = false;
}

void MainDialogs::caStatus(uint32_t status) {
  // A nonzero status without a text still shows the box, with an empty message.
  if (status == 0) return;
  messageBoxKeys("/CAErrorDlg/Title", caStatusKey(status), "/CAErrorDlg/OK");
}

MainDialogs::AlarmText MainDialogs::alarmText(IZantEmergencyAlarm& alarm) {
  AlarmText t;
  uint32_t type = 0;
  // A failed read leaves the standard at 0, so neither branch runs and the text stays empty.
  if (plat::failed(alarm.GetType(&type))) type = 0;
  // The standard is bits 16 to 27 of the type; for example, type 0x00040000 gives 4, the ISDB-T
  // branch.
  const uint32_t standard = (type >> 16) & 0xFFF;
  if (standard == kStandardIsdbT) {
    uint32_t category = 0, kind = 0;
    if (plat::failed(alarm.GetKind(&category, &kind))) kind = 0;
    // A kind other than earthquake or tsunami leaves the title empty, so the message begins with a
    // space.
    if (kind == zant::kAlarmKindEarthquake) t.title = text("/EmergencyAlarmDlg/EarthQuake");
    if (kind == zant::kAlarmKindTsunami) t.title = text("/EmergencyAlarmDlg/Tsunami");
    t.message = t.title + u" " + text("/EmergencyAlarmDlg/AffectedArea") + u":";
    uint32_t count = 0;
    // The first call passes no buffer and asks only for the count.
    if (plat::failed(alarm.GetAreaCodes(nullptr, &count))) count = 0;
    // A broadcast names a handful of areas; more than kMaxAlarmAreas are not read.
    count = std::min(count, kMaxAlarmAreas);
    std::vector<uint32_t> codes(count);
    // The second call may report fewer codes than the first; the resize keeps the smaller number,
    // and a failure keeps none.
    if (count > 0 && plat::failed(alarm.GetAreaCodes(codes.data(), &count))) count = 0;
    codes.resize(std::min<size_t>(count, codes.size()));
    for (uint32_t code : codes) t.message += text(alarmAreaKey(code)) + u" ";
  } else if (standard == kStandardCmmb) {
    McPtr<IZantEnum> messages;
    // Only the first message of a CMMB alarm is read, and a failed enumeration returns empty text.
    if (plat::failed(alarm.GetMessages(messages.put(), 0)) || !messages) return t;
    IMcUnknown* item = nullptr;
    uint32_t fetched = 0;
    if (plat::failed(messages->Next(1, &item, &fetched)) || fetched != 1 || !item) return t;
    char16_t buffer[kMaxAlarmText + 1] = {};
    uint32_t length = kMaxAlarmText + 1;
    auto* message = static_cast<IZantAlarmMessage*>(item);
    if (!plat::failed(message->GetText(0, buffer, &length))) {
      // The reported length is the engine's; the text is what the buffer holds.
      buffer[kMaxAlarmText] = 0;
      // The smaller of the terminated length in the buffer and the reported length minus one. For
      // example, a reported 6 with five characters in the buffer gives 5.
      const size_t n = std::min<size_t>(plat::boundedLength(buffer, kMaxAlarmText), length > 0 ? length - 1 : 0);
      t.message.assign(buffer, n);
    }
    // The reference that Next handed out is released once the text has been copied.
    item->Release();
  }
  return t;
}

void MainDialogs::emergencyAlarm(IZantEmergencyAlarm* alarm) {
  if (!alarm) return;
  // Adopting the reference releases it on every return path below.
  McPtr<IZantEmergencyAlarm> held = McPtr<IZantEmergencyAlarm>::adopt(alarm);
  uint32_t active = 0, id = 0;
  // If either read fails, the table is left as it is.
  if (plat::failed(alarm->IsActive(&active)) || plat::failed(alarm->GetId(&id, 0))) return;
  // Self-closed dialogs are pruned first, so an id whose dialog has closed counts as new.
  dropClosedAlarms();
  if (!active) {
    closeAlarm(id);
    return;
  }
  const AlarmText t = alarmText(*alarm);
  auto it = alarms_.find(id);
  if (it != alarms_.end() && it->second->window) {
    // The same alarm again: its open dialog shows the new text.
    it->second->title = t.title;
    it->second->message = t.message;
    plat::invalidate(it->second->window);
    return;
  }
  // When the dialog cannot be shown, nothing is stored, so a later event for the same id tries
  // again.
  auto r = std::make_unique<controls::DialogRequest>(request(t.title, t.message, text("/EmergencyAlarmDlg/OK")));
  if (!controls::ShowDialogModeless(*r)) {
    plat::debugPrintf("main window: the alarm dialog %u could not be shown\n", id);
    return;
  }
  alarms_[id] = std::move(r);
}

void MainDialogs::closeAlarm(uint32_t id) {
  auto it = alarms_.find(id);
  if (it == alarms_.end()) return;
  std::unique_ptr<controls::DialogRequest> r = std::move(it->second);
  // The entry leaves the table before its window is destroyed.
  alarms_.erase(it);
  if (r->window) plat::destroyWindow(r->window);
}

void MainDialogs::dropClosedAlarms() {
  for (auto it = alarms_.begin(); it != alarms_.end();)
    if (!it->second->window || !plat::windowExists(it->second->window))
      it = alarms_.erase(it);
    else
      ++it;
}

void MainDialogs::dialogNotify(plat::WParam wParam, plat::LParam lParam) {
  // Only the (0, 0) notification prunes the table; any other notification is ignored.
  if (wParam == 0 && lParam == 0) dropClosedAlarms();
}

plat::Window MainDialogs::alarmDialog(uint32_t id) const {
  auto it = alarms_.find(id);
  return it == alarms_.end() ? plat::Window{} : it->second->window;
}

}  // namespace tunora::mainwnd
