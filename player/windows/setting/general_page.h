// The general page (class "GeneralSettingWindowPage"): the audio switch
// (skin entries stored as "/Setting/Audio/EQMode" and the session's setting
// 8), the audio channel configuration (session setting 9: 1 left, 2 right,
// 0 stereo) and closed captions ("/Setting/General/Subtitle": 0 off, n the
// subtitle stream n - 1), each a label and a skinned combo. Skin section
// "GeneralPage": "ComboxLabelRect0/1/4", "ComboxRect0/1/4", "GenTextColor",
// "AudioStreamNum".
//
// Choices:
// - Apply writes only the combos the user chose an entry in since Show (or
//   that Reset set), so a page never shown stores nothing, and a later page
//   cannot overwrite an earlier page's choice with a stale one.
// - A stored channel mode other than 0, 1, 2, an EQ mode beyond the skin's
//   entries or a subtitle choice beyond the three entries selects nothing;
//   the stored value stays until the user picks an entry.
// - A closed-caption choice that was stored while no channel was current is
//   applied to the streams by the next Apply with a channel, or by the next
//   subtitle-changed event.
#pragma once
#include "windows/setting/page_base.h"

namespace tunora::setting {

inline constexpr char16_t kGeneralPageClass[] = u"GeneralSettingWindowPage";
inline constexpr int32_t kGeneralAudioSwitchLabel = 15000;
inline constexpr int32_t kGeneralChannelLabel = 15001;
inline constexpr int32_t kGeneralCaptionLabel = 14004;
inline constexpr int32_t kComboAudioSwitch = 2004;
inline constexpr int32_t kComboChannelConfig = 2005;
inline constexpr int32_t kComboClosedCaption = 2006;
inline constexpr uint32_t kSessionSettingEqMode = 8;
inline constexpr uint32_t kSessionSettingChannelMode = 9;

// Stored channel mode (1 left, 2 right, 0 stereo) <-> combo entry (left,
// right, stereo); -1 / nullopt when there is none.
int32_t ChannelModeEntry(uint32_t mode);
std::optional<uint32_t> ChannelModeOfEntry(int32_t entry);

class VexoGeneralSettingWindowPage final : public SkinnedSettingPage {
 public:
  VexoGeneralSettingWindowPage(const SettingServices& services, plat::Window settingWindow);

  bool Event(VexoEvent* event) override;
  int32_t Apply() override;
  int32_t Cancel() override;
  int32_t Reset() override;
  void Show() override;
  plat::String16 GetTitle() override;

  // The closed-caption choice last applied to the streams (-1: none yet).
  int32_t appliedCaption() const { return appliedCaption_; }

 private:
  void fill();
  void fillAudioSwitch();
  void selectFromStore();
  void applyCaptionToStreams(int32_t choice);

  int32_t appliedCaption_ = -1;
  plat::String16 title_;
};

}  // namespace tunora::setting
