/*
 * Builds the general settings page from three skinned label-and-combo pairs: audio switch, channel
 * configuration and closed captions. fill lays out the labels and loads the combo texts, then
 * selectFromStore picks entries from the store and the session and clears the touched marks. Apply
 * writes only the combos touched since then to the store or the session, and the subtitle choice
 * also goes to the current channel's streams. Reset copies factory values, Cancel restores a
 * stored language, and Event refills the page on a language change or reapplies the caption choice
 * on a subtitle change.
 */
#include "windows/setting/general_page.h"

#include <algorithm>
#include <string>

#include "VexoEvents.h"

namespace tunora::setting {
namespace {

constexpr const char* kSection = "GeneralPage";
constexpr const char* kEqModePath = "/Setting/Audio/EQMode";
constexpr const char* kChannelModePath = "/Setting/Audio/ChannelMode";
constexpr const char* kSubtitlePath = "/Setting/General/Subtitle";
constexpr const char* kLanguagePath = "/Setting/General/Language";
// The string table has this many audio switch texts; a larger skin count
// would only add entries that show their keys.
constexpr int32_t kMaxAudioSwitchEntries = 64;
// The three closed-caption entries are off, subtitle 1 and subtitle 2, so valid choices are 0 to
// 2.
constexpr int32_t kCaptionEntries = 3;

}  // namespace

// Example: mode 1 (left) gives entry 0 and mode 0 (stereo) gives entry 2. A mode such as 5 gives
// -1, which selects nothing.
int32_t ChannelModeEntry(uint32_t mode) {
  switch (mode) {
    case 1: return 0;
    case 2: return 1;
    case 0: return 2;
    default: return -1;
  }
}

// An entry of -1 (no selection) gives nullopt, so Apply leaves the session setting alone.
std::optional<uint32_t> ChannelModeOfEntry(int32_t entry) {
  switch (entry) {
    case 0: return 1u;
    case 1: return 2u;
    case 2: return 0u;
    default: return std::nullopt;
  }
}

VexoGeneralSettingWindowPage::VexoGeneralSettingWindowPage(const SettingServices& services,
                                                           plat::Window settingWindow)
    : SkinnedSettingPage(services, settingWindow, kGeneralPageClass, kSection) {
  // Without a page window the page gets no controls and fill is never run.
  if (!window_) return;
  addLabel(kGeneralAudioSwitchLabel, "ComboxLabelRect0");
  addCombo(kComboAudioSwitch, "ComboxRect0");
  addLabel(kGeneralChannelLabel, "ComboxLabelRect1");
  addCombo(kComboChannelConfig, "ComboxRect1");
  addLabel(kGeneralCaptionLabel, "ComboxLabelRect4");
  addCombo(kComboClosedCaption, "ComboxRect4");
  fill();
}

void VexoGeneralSettingWindowPage::fillAudioSwitch() {
  resetCombo(kComboAudioSwitch);
  setComboFont(kComboAudioSwitch);
  // A missing skin or a missing "AudioStreamNum" key gives no entries.
  int32_t count = services_.skin ? services_.skin->getNumber(kSection, "AudioStreamNum").value_or(0) : 0;
  // Example: 80 becomes 64 and -3 becomes 0.
  count = std::clamp(count, 0, kMaxAudioSwitchEntries);
  for (int32_t i = 0; i < count; ++i) {
    std::string key = "/SettingWindow/GeneralPage/AudioStream%d";
    // Example: i = 3 gives "/SettingWindow/GeneralPage/AudioStream3".
    key.replace(key.find("%d"), 2, std::to_string(i));
    addComboEntry(kComboAudioSwitch, services_.text(key));
  }
}

void VexoGeneralSettingWindowPage::fill() {
  const plat::ColorRef color = sectionColor("GenTextColor");
  layOutLabel(kGeneralAudioSwitchLabel, "ComboxLabelRect0", color, kLabelFormat,
              services_.text("/SettingWindow/GeneralPage/AudioSwitch"));
  fillAudioSwitch();

  // Resetting first keeps a refill after a language change from adding the entries twice.
  resetCombo(kComboChannelConfig);
  layOutLabel(kGeneralChannelLabel, "ComboxLabelRect1", color, kLabelFormat,
              services_.text("/SettingWindow/GeneralPage/AudioChannelConfig"));
  for (const char* key : {"/SettingWindow/GeneralPage/LeftChannel", "/SettingWindow/GeneralPage/RightChannel",
                          "/SettingWindow/GeneralPage/Stereo"})
    addComboEntry(kComboChannelConfig, services_.text(key));
  setComboFont(kComboChannelConfig);

  layOutLabel(kGeneralCaptionLabel, "ComboxLabelRect4", color, kLabelFormat,
              services_.text("/SettingWindow/GeneralPage/ClosedCaption"));
  // This combo is not reset here because selectFromStore resets it and adds its entries.
  setComboFont(kComboClosedCaption);
  selectFromStore();
}

// Shows what is stored now; the user has chosen nothing since.
void VexoGeneralSettingWindowPage::selectFromStore() {
  // The channel mode comes from the session setting, not from the store.
  uint32_t mode = 0;
  const bool haveMode = services_.session &&
                        !plat::failed(services_.session->GetSettingDWORD(kSessionSettingChannelMode, &mode));
  selectComboEntry(kComboChannelConfig, haveMode ? ChannelModeEntry(mode) : -1);
  const auto eq = services_.storedDword(kEqModePath);
  // The stored EQ value is used directly as the entry index.
  selectComboEntry(kComboAudioSwitch, eq ? int64_t{*eq} : -1);

  resetCombo(kComboClosedCaption);
  addComboEntry(kComboClosedCaption, services_.text("/SettingWindow/GeneralPage/Disable"));
  addComboEntry(kComboClosedCaption, services_.text("/SettingWindow/GeneralPage/Subtitle1"));
  addComboEntry(kComboClosedCaption, services_.text("/SettingWindow/GeneralPage/Subtitle2"));
  const auto subtitle = services_.storedDword(kSubtitlePath);
  selectComboEntry(kComboClosedCaption, subtitle ? int64_t{*subtitle} : -1);
  // The selections just made come from storage, so they are unmarked and Apply will not write them
  // back.
  clearTouches();
}

void VexoGeneralSettingWindowPage::Show() {
  SkinnedSettingPage::Show();
  // Each showing throws away picks from an earlier showing that were never applied.
  selectFromStore();
}

plat::String16 VexoGeneralSettingWindowPage::GetTitle() {
  // The title is cut to at most 260 characters and kept in title_.
  title_ = services_.text("/SettingWindow/GeneralPage/Title").substr(0, 260);
  return title_;
}

// Off (0) disables every subtitle stream, n selects stream n - 1; the choice
// counts as applied only when the session took it.
void VexoGeneralSettingWindowPage::applyCaptionToStreams(int32_t choice) {
  // A negative choice means nothing is selected, and the streams are left alone.
  if (!services_.session || choice < 0) return;
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(services_.session->GetCurrentChannel());
  // With no current channel appliedCaption_ keeps its value, so a later subtitle-changed event can
  // still apply the choice.
  if (!channel) return;
  // Example: choice 2 selects stream 1.
  const plat::Status st = choice == 0 ? services_.session->DisableAllStreams(channel.get())
                                      : services_.session->SelectStream(channel.get(), choice - 1);
  // A failed call leaves appliedCaption_ unchanged, so the same choice is tried again later.
  if (!plat::failed(st)) appliedCaption_ = choice;
}

int32_t VexoGeneralSettingWindowPage::Apply() {
  if (touched(kComboClosedCaption)) {
    const int32_t s = comboSelection(kComboClosedCaption);
    if (s >= 0) {
      applyCaptionToStreams(s);
      // The choice is stored even if the session refused it.
      if (services_.store) services_.store->SetDWORD(kSubtitlePath, static_cast<uint32_t>(s));
      selectComboEntry(kComboClosedCaption, s);
    }
  }
  if (touched(kComboChannelConfig)) {
    // The channel mode goes only to the session; this page never writes it to the store.
    if (auto mode = ChannelModeOfEntry(comboSelection(kComboChannelConfig)); mode && services_.session)
      services_.session->SetSettingDWORD(kSessionSettingChannelMode, *mode, 1);
  }
  if (touched(kComboAudioSwitch)) {
    const int32_t e = comboSelection(kComboAudioSwitch);
    if (e >= 0) {
      if (services_.store) services_.store->SetDWORD(kEqModePath, static_cast<uint32_t>(e));
      selectComboEntry(kComboAudioSwitch, e);
      // The EQ choice goes to both the store path and session setting 8.
      if (services_.session) services_.session->SetSettingDWORD(kSessionSettingEqMode, static_cast<uint32_t>(e), 1);
    }
  }
  // With the touched marks cleared, a second Apply writes nothing.
  clearTouches();
  return 1;
}

int32_t VexoGeneralSettingWindowPage::Reset() {
  McPtr<IVexoCmnSetting> factory = services_.factoryStore();
  std::optional<uint32_t> subtitle;
  if (factory) {
    uint32_t value = 0;
    // Each factory value is copied on its own, so a missing one leaves the current setting as it
    // is.
    if (!plat::failed(factory->GetDWORD(kEqModePath, &value))) {
      if (services_.store) services_.store->SetDWORD(kEqModePath, value);
      if (services_.session) services_.session->SetSettingDWORD(kSessionSettingEqMode, value, 1);
    }
    if (!plat::failed(factory->GetDWORD(kChannelModePath, &value))) {
      if (services_.store) services_.store->SetDWORD(kChannelModePath, value);
      if (services_.session) services_.session->SetSettingDWORD(kSessionSettingChannelMode, value, 1);
    }
    if (!plat::failed(factory->GetDWORD(kSubtitlePath, &value))) {
      if (services_.store) services_.store->SetDWORD(kSubtitlePath, value);
      // The factory subtitle is kept so the streams below can follow it.
      subtitle = value;
    }
    factory.reset();
  }
  // The streams follow the factory choice (off in the shipped settings).
  if (services_.session) {
    McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(services_.session->GetCurrentChannel());
    if (channel) {
      // Clearing appliedCaption_ means that if the apply below fails, the next subtitle-changed
      // event reapplies the factory choice.
      appliedCaption_ = -1;
      // A missing factory value counts as 0 (off); a value of 3 or more leaves the streams
      // untouched.
      if (subtitle.value_or(0) < kCaptionEntries) applyCaptionToStreams(static_cast<int32_t>(subtitle.value_or(0)));
    }
  }
  // The combos are refreshed from the values just written, and the touched marks are cleared.
  selectFromStore();
  return 1;
}

int32_t VexoGeneralSettingWindowPage::Cancel() {
  // The stored language comes back if another was being tried. 0 means none
  // was ever chosen: the start-up choice stays.
  const auto stored = services_.storedDword(kLanguagePath);
  // The stored language code is compared with the current one from strings, so nothing is posted
  // when they already match.
  if (stored && *stored != 0 && services_.strings &&
      static_cast<int32_t>(*stored) != services_.strings->GetLCID()) {
    services_.strings->SetLCID(static_cast<int32_t>(*stored));
    VexoObject::PostEvent(new VexoEventLanguageChanged(*stored));
  }
  return 1;
}

bool VexoGeneralSettingWindowPage::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  if (event->Type() == VexoEventLanguageChanged::kType) {
    // fill ends in selectFromStore, so a language change also drops any choices not yet applied.
    fill();
    // Every child control is repainted at once so its new text shows.
    for (plat::Window child = plat::firstChild(window_); child; child = plat::nextSibling(child)) {
      plat::invalidate(child, nullptr, true);
      plat::updateWindow(child);
    }
  } else if (event->Type() == VexoEventSubtitleChanged::kType && services_.session) {
    McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(services_.session->GetCurrentChannel());
    // The stored choice is reapplied only while the session has some subtitle stream selected.
    if (!channel || services_.session->GetSelectedStream(channel.get()) < 0) return false;
    const auto v = services_.storedDword(kSubtitlePath);
    // Example: a stored value of 1 with appliedCaption_ already 1 does nothing, and a stored value
    // of 3 is out of range.
    if (!v || *v >= static_cast<uint32_t>(kCaptionEntries) || static_cast<int32_t>(*v) == appliedCaption_)
      return false;
    applyCaptionToStreams(static_cast<int32_t>(*v));
  }
  return false;
}

}  // namespace tunora::setting
