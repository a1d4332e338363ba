/*
 * Loads the backlight library's functions and keeps the day and night levels in step with the
 * shell's record, the stored settings and the sliders: refresh() reads the levels, press() steps
 * one level through the library, and show() pushes clamped levels to the sliders.
 */
#include "brightness_levels.h"

#include <algorithm>

namespace tunora::windows {

BacklightFunctions BacklightFunctions::load() {
  BacklightFunctions f;
  f.module = plat::loadModule(std::string_view(kGlowsetModuleName));
  // Without the module every function stays null.
  if (!f.module) return f;
  f.getSettingVal = f.module->function<GlowGetSettingFn>("GLOW_GetSettingVal");
  f.valueUp = f.module->function<GlowValueFn>("GLOW_BLValueUP");
  f.valueDown = f.module->function<GlowValueFn>("GLOW_BLValueDOWN");
  return f;
}

BrightnessLevels::BrightnessLevels(Services services, plat::Window shell, BacklightFunctions functions)
    : s_(std::move(services)), shell_(shell), f_(std::move(functions)) {
  // The record starts with maximum 100, so a fresh object sets the sliders' range to 100.
  if (record_.maximum != 0 && s_.setRange) s_.setRange(record_.maximum);
  range_ = record_.maximum;
}

// A negative range counts as 0; with range 100, 130 shows as 100 and -5 as 0.
int32_t BrightnessLevels::clampToRange(int32_t level) const { return std::clamp(level, 0, std::max(range_, 0)); }

void BrightnessLevels::show() {
  if (!s_.setSlider) return;
  s_.setSlider(0, clampToRange(day_));
  s_.setSlider(1, clampToRange(night_));
}

void BrightnessLevels::refresh() {
  bool fromShell = false;
  if (shell_ && f_.getSettingVal) {
    // The copy starts as the current record, so a rejected answer leaves record_ untouched.
    GlowLevels r = record_;
    if (f_.getSettingVal(shell_.id, &r) == 1 && glowLevelsUsable(r)) {
      // A maximum of 0 keeps the old range.
      if (r.maximum != 0 && r.maximum != record_.maximum) {
        range_ = r.maximum;
        if (s_.setRange) s_.setRange(r.maximum);
      }
      record_ = r;
      day_ = r.day;
      night_ = r.night;
      if (s_.setDword) {
        s_.setDword(kDayBrightnessSetting, static_cast<uint32_t>(day_));
        s_.setDword(kNightBrightnessSetting, static_cast<uint32_t>(night_));
      }
      fromShell = true;
    }
  }
  if (!fromShell) {
    // No shell, or no usable answer: the levels the user stored, untouched.
    day_ = s_.getDword ? static_cast<int32_t>(s_.getDword(kDayBrightnessSetting).value_or(0)) : 0;
    night_ = s_.getDword ? static_cast<int32_t>(s_.getDword(kNightBrightnessSetting).value_or(0)) : 0;
  }
  show();
}

bool BrightnessLevels::press(int32_t buttonId) {
  const bool day = buttonId == kDayDownId || buttonId == kDayUpId;
  const bool up = buttonId == kDayUpId || buttonId == kNightUpId;
  if (!day && buttonId != kNightDownId && buttonId != kNightUpId) return false;
  const int32_t current = day ? day_ : night_;
  // With step 10 on 0..100: up from 45 gives 55, up from 95 stops at 100, and down from 5 stops at
  // 0.
  const int32_t target = up ? std::min(current + record_.step, record_.maximum)
                            : std::max(current - record_.step, record_.minimum);
  const GlowValueFn call = up ? f_.valueUp : f_.valueDown;
  if (!shell_ || !call) return false;
  // Selector 0 is day and 1 night, for the library and the sliders alike.
  const int selector = day ? 0 : 1;
  if (call(shell_.id, selector) == -1) return false;  // refused: the device keeps its level, so do we
  (day ? day_ : night_) = target;
  if (s_.setSlider) s_.setSlider(selector, clampToRange(target));
  if (s_.setDword) s_.setDword(day ? kDayBrightnessSetting : kNightBrightnessSetting, static_cast<uint32_t>(target));
  return true;
}

}  // namespace tunora::windows
