// The pages of the setting dialog.
#pragma once
#include <array>

#include "page.h"
#include "zant/engine.h"

namespace settingdlg {

// A page with only texts: it keeps the base Apply, Cancel, IsAvailable and CanActivate, which each
// return 1.
class AboutPage : public SettingPage {
 public:
  explicit AboutPage(DialogContext& ctx) : SettingPage(ctx, 105) {}
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
};

// Resource 107; unlike AboutPage it decides its own availability and fills values after its texts.
class CaPage : public SettingPage {
 public:
  explicit CaPage(DialogContext& ctx) : SettingPage(ctx, 107) {}
  int32_t IsAvailable() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
};

// Resource 124. Tuner choice, country and region or a frequency range, the channel list and the
// scan itself, driven from onMessage and from the tuner-initialized program event.
class ScanPage : public SettingPage {
 public:
  explicit ScanPage(DialogContext& ctx) : SettingPage(ctx, 124) {}
  ~ScanPage() override;
  // Ends the wait for a tuner that OpenSource started, when the tuner reports in.
  bool Event(VexoEvent* event) override;
  int32_t IsAvailable() override;
  int32_t Apply() override;
  plat::String16 GetCaption() override;
  // Starts a scan once, when the context asks for an automatic start.
  void OnShown() override;

  // How long the page waits for a tuner before it gives up.
  static constexpr uint32_t kTunerTimeoutMs = 15000;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  // Each combo item holds a referenced source device as its data, released before the list is
  // reset and when the window is destroyed.
  void fillTuners();
  void tunerChosen();
  void refresh();
  void fillBandwidths();
  void setMode(bool automatic);
  void fillCountries();
  void fillRegions();
  void fillChannels();
  void clearChannels();
  void startScan();
  void tunerWaitEnded(bool timedOut, plat::Status result);
  bool isFileSource() const;

  // Blocks a second Start while the progress dialog runs.
  bool scanning_ = false;
  // True from OpenSource until the tuner reports, the timer fires or the open fails; Start is
  // refused meanwhile.
  bool waitingForTuner_ = false;
  // Chooses a scan by country and region (true) or by frequency range (false).
  bool automatic_ = false;
  bool bandwidthOffered_ = false;  // the DVB-T choice of bandwidth was shown
  // Up to 256 countries read in refresh; fillCountries lists them.
  std::vector<ZantPropertyEntry> countries_;
};

// Resource 160. Guarded by a password: CanActivate asks for the stored one, or makes the user
// create one first.
class ParentControlPage : public SettingPage {
 public:
  explicit ParentControlPage(DialogContext& ctx) : SettingPage(ctx, 160) {}
  bool Event(VexoEvent* event) override;
  int32_t IsAvailable() override;
  int32_t Apply() override;
  // Returns 0 when the password dialog is cancelled or the wrong password is typed, so the page is
  // not entered.
  int32_t CanActivate() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  void fillAges();
  void ageBlockChanged();
  // First age in the combo; the engine's minimum, raised to 1 when it is zero or below.
  int32_t minimumAge_ = 1;
  // Ages listed, at most 256; 0 when the engine gives no usable range, and Apply then keeps the
  // stored age.
  int32_t ageCount_ = 0;
};

// Resource 109, with its own Apply and command handling.
class GeneralPage : public SettingPage {
 public:
  explicit GeneralPage(DialogContext& ctx) : SettingPage(ctx, 109) {}
  int32_t Apply() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  void captionsChanged();
  std::vector<int32_t> lcids_;
  int32_t captionStream_ = -1;
};

// Resource 142; Cancel is overridden besides Apply.
class VideoPage : public SettingPage {
 public:
  explicit VideoPage(DialogContext& ctx) : SettingPage(ctx, 142) {}
  int32_t Apply() override;
  int32_t Cancel() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  void remember();
  void showValues();
  // Reference values of ids 1, 4, 6, 3: restored by Cancel.
  std::array<uint32_t, 4> reference_{};
  // Set once reference_ holds values worth restoring.
  bool haveReference_ = false;
};

class AudioPage : public SettingPage {
 public:
  explicit AudioPage(DialogContext& ctx) : SettingPage(ctx, 143) {}
  int32_t Apply() override;
  int32_t Cancel() override;
  plat::String16 GetCaption() override;

  // Sizes of kPresetBands: one row of kBands signed values per preset.
  static constexpr int kBands = 10;
  static constexpr int kPresets = 15;
  static const int8_t kPresetBands[kPresets][kBands];

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  void showPreset(int32_t index);
  void fillTracks();
  void chooseTrack(int32_t index);
  // Audio tracks kept by reference; selectedTrack_ indexes them, -1 meaning none.
  std::vector<McPtr<IZantStream>> tracks_;
  int32_t selectedTrack_ = -1;
  uint32_t referenceChannelMode_ = 0;
  int32_t referenceTrack_ = -1;
};

class SnapshotPage : public SettingPage {
 public:
  explicit SnapshotPage(DialogContext& ctx) : SettingPage(ctx, 122) {}
  int32_t IsAvailable() override;
  int32_t Apply() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;
};

// Resource 123, with size limits worked out in computeLimits.
class PvrPage : public SettingPage {
 public:
  explicit PvrPage(DialogContext& ctx) : SettingPage(ctx, 123) {}
  int32_t IsAvailable() override;
  int32_t Apply() override;
  plat::String16 GetCaption() override;

 protected:
  void setTexts() override;
  void fill() override;
  bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) override;

 private:
  void computeLimits();
  // Narrows a 64-bit size into the page's 32-bit range.
  uint32_t clampSize(uint64_t value) const;
  uint32_t minimum_ = 0;
  uint32_t maximum_ = 0;
  // When false, maximum_ does not hold a usable limit.
  bool maximumKnown_ = false;  // free space could be read
  uint32_t shown_ = 0;
};

// A channel's frequency as the channel list shows it: "474 MHz", "473.143 MHz".
plat::String16 formatFrequency(uint32_t kHz);
// The password dialogs: true when the stored password was typed / when a new
// one was typed twice (*password gets it).
bool runEnterPassword(DialogContext& ctx, const plat::String16& password, plat::Window owner);
// Returns false when the dialog's template is missing or it is cancelled; *password is written
// only on success.
bool runNewPassword(DialogContext& ctx, plat::String16* password, plat::Window owner);

// Folder paths the pages store end with a backslash.
plat::String16 withTrailingBackslash(plat::StringView16 folder);

}  // namespace settingdlg
