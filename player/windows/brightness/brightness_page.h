// The brightness page of the setting window (class "BrightnessWindowPage"):
// the day and night backlight levels, each a caption, a slider ("MyProgBar",
// ids 200 and 210, skin sections "ProgWnd200" / "ProgWnd210") and a down and
// an up button (15007..15010) that repeat while held: the first step comes
// with the finger down, then after 750 ms one every 125 ms (the click of the
// release is no extra step; a click from the keyboard is one). Every change takes effect at once,
// so the setting window hides its apply and reset buttons on this page.
//
// The levels and what a press does are BrightnessLevels (brightness_levels.h):
// the held level changes only when the shell took the step, and only a
// usable record from the shell is shown and stored. The sliders only show;
// touching them changes nothing. The shell window ("MainMenu") is looked up
// once, when the page is built.
//
// Skin section "BrightnessPage": the four button rectangles and images
// (Image0 for the normal, highlight and disabled states, Image1 pressed),
// "BrightnessBtnTextColor", the two label rectangles and the two slider
// rectangles ("BrightnessDay", "BrightnessNight"). Font: "AreaPageBtnFont".
#pragma once
#include <memory>

#include "windows/brightness/brightness_levels.h"
#include "windows/setting/page_base.h"

namespace tunora::windows {

inline constexpr char16_t kBrightnessPageClass[] = u"BrightnessWindowPage";
inline constexpr int32_t kDayCaptionId = 15011, kNightCaptionId = 15012;
inline constexpr int32_t kDaySliderId = 200, kNightSliderId = 210;
inline constexpr uint32_t kBrightnessRepeatFirstMs = 75, kBrightnessRepeatMs = 125;

class VexoBrightnessWindowPage final : public setting::SkinnedSettingPage {
 public:
  // functions: the backlight library's functions (BacklightFunctions::load()
  // in the player; tests may hand in what they like).
  VexoBrightnessWindowPage(const setting::SettingServices& services, plat::Window settingWindow,
                           BacklightFunctions functions = BacklightFunctions::load());
  ~VexoBrightnessWindowPage() override;

  bool Event(VexoEvent* event) override;
  int32_t Apply() override { return 1; }
  int32_t Cancel() override { return 1; }
  int32_t Reset() override { return 1; }
  plat::String16 GetTitle() override;
  // The page's ground under the labels (the base) and under the sliders.
  void OnAdded() override;
  bool HidesApplyAndReset() const override { return true; }

  plat::Window button(int32_t id) const;
  plat::Window slider(int selector) const { return sliders_[selector == 0 ? 0 : 1]; }
  const BrightnessLevels& levels() const { return *levels_; }

 private:
  plat::LResult onMessage(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  void loadSkin();
  void setCaptions();

  plat::Window buttons_[4] = {};
  plat::Window sliders_[2] = {};
  bool steppedAtPress_[4] = {false, false, false, false};
  plat::WindowProc previousProc_;
  std::unique_ptr<BrightnessLevels> levels_;
  plat::String16 title_;
};

}  // namespace tunora::windows
