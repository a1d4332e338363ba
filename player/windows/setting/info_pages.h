// Three small pages of the setting window:
// - about ("AboutSettingWindowPage", section "AboutPage"): the version line
//   (label 13001 at "StaticRect3", colour "AboutTextColor");
// - CA ("CASettingWindowPage", section "CAPage"): the card identifier and
//   key-data version (labels at "StaticRect1", "StaticRect2", colour
//   "CATextColor"), read from the engine's CA information object;
// - audio ("AudioSettingWindowPage", section "AudioPage"): the channel mode
//   (combo 2004, session setting 9) and the current channel's audio stream
//   (combo 2005), with labels at "ComboxLabelRect0/1" over "ComboxLabelBkImg".
//
// Choices on the audio page:
// - The stream enabled now is taken at Show from the stream that is not
//   disabled, so the first Apply turns the old stream off.
// - Apply changes streams only when the user chose one since Show, the
//   choice lies inside the list read at Show, and that list's channel is
//   still the current one (a channel change in between applies nothing).
// - A stored channel mode other than 0, 1, 2 selects nothing and stays stored
//   until the user picks an entry.
// - The CA texts are read again whenever the page is shown or hidden, so a
//   card inserted meanwhile shows up.
#pragma once
#include <vector>

#include "windows/setting/page_base.h"
#include "zant/engine.h"

namespace tunora::setting {

inline constexpr char16_t kAboutPageClass[] = u"AboutSettingWindowPage";
inline constexpr char16_t kCAPageClass[] = u"CASettingWindowPage";
inline constexpr char16_t kAudioPageClass[] = u"AudioSettingWindowPage";
inline constexpr int32_t kAboutVersionLabel = 13001;
inline constexpr int32_t kCAIdLabel = 13002;
inline constexpr int32_t kCAKeyDataLabel = 13003;
inline constexpr int32_t kAudioChannelLabel = 13004;
inline constexpr int32_t kAudioStreamLabel = 13005;
inline constexpr int32_t kComboAudioChannelMode = 2004;
inline constexpr int32_t kComboAudioStream = 2005;

// The text shown for an audio stream's ISO 639-2 language code.
plat::String16 AudioLanguageName(const SettingServices& services, std::string_view code);

class VexoAboutSettingWindowPage final : public SkinnedSettingPage {
 public:
  VexoAboutSettingWindowPage(const SettingServices& services, plat::Window settingWindow);
  bool Event(VexoEvent* event) override;
  int32_t Apply() override { return 1; }
  int32_t Cancel() override { return 1; }
  int32_t Reset() override { return 1; }
  plat::String16 GetTitle() override;
  bool HidesApplyAndReset() const override { return true; }
  void OnAdded() override;

 private:
  void setTexts();
};

class VexoCASettingWindowPage final : public SkinnedSettingPage {
 public:
  VexoCASettingWindowPage(const SettingServices& services, plat::Window settingWindow);
  bool Event(VexoEvent* event) override;
  int32_t Apply() override { return 1; }
  int32_t Cancel() override { return 1; }
  int32_t Reset() override { return 1; }
  void Show() override;
  void Hide() override;
  plat::String16 GetTitle() override;
  bool HidesApplyAndReset() const override { return true; }

 private:
  void setTexts();
};

class VexoAudioSettingWindowPage final : public SkinnedSettingPage {
 public:
  VexoAudioSettingWindowPage(const SettingServices& services, plat::Window settingWindow);
  bool Event(VexoEvent* event) override;
  int32_t Apply() override;
  int32_t Cancel() override { return 1; }
  int32_t Reset() override;
  void Show() override;
  void OnAdded() override;
  plat::String16 GetTitle() override;

  // The stream enabled last (-1 none) and the streams read at Show.
  int32_t enabledStream() const { return enabled_; }
  size_t streamCount() const { return streams_.size(); }

 private:
  void setLabels();
  void fillChannelMode();
  void fillStreams();
  IZantServiceStreams* serviceStreams() const;

  McPtr<IZantChannel> channel_;                // the channel the list belongs to
  std::vector<McPtr<IZantStream>> streams_;
  int32_t enabled_ = -1;
};

}  // namespace tunora::setting
