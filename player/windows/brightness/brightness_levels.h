// The brightness page's levels: the day and night backlight levels, the
// shell's level record, and what a press on one of the four buttons and a
// refresh do. The page window (buttons, labels, sliders) drives this and
// shows what it says; the backlight itself is reached through the Glowset
// library, loaded by name ("Glowset.dll").
//
// Choices made where the plain steps would lose or show wrong levels:
// - The shell's record is used only when GLOW_GetSettingVal returned 1 and
//   the record is usable (minimum not above maximum, both levels inside).
//   Otherwise the page shows the levels kept in the settings and writes
//   nothing, so a missing, failing or silent shell never overwrites the
//   user's stored levels.
// - A press changes the held level only when the shell took it (the call
//   did not return -1). After a refusal the next press starts from the level
//   the device really has; the slider and the settings keep theirs too.
//   Without a shell or without the function a press changes nothing.
// - Levels shown are clamped to the sliders' range (0..maximum).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "glowset.h"
#include "plat/module.h"
#include "plat/window.h"

namespace tunora::windows {

inline constexpr char kDayBrightnessSetting[] = "/Setting/Brightness/DayBrightness";
inline constexpr char kNightBrightnessSetting[] = "/Setting/Brightness/NightBrightness";

// Button ids of the page (also the auto-repeat ids).
inline constexpr int32_t kDayDownId = 15007, kDayUpId = 15008, kNightDownId = 15009, kNightUpId = 15010;

// The three functions of the backlight library (each may be missing).
struct BacklightFunctions {
  GlowGetSettingFn getSettingVal = nullptr;
  GlowValueFn valueUp = nullptr;
  GlowValueFn valueDown = nullptr;
  plat::ModuleHandle module;  // keeps the library loaded
  // Loads "Glowset.dll" beside the program; all null when it is missing.
  static BacklightFunctions load();
};

class BrightnessLevels {
 public:
  struct Services {
    std::function<std::optional<uint32_t>(const char* path)> getDword;
    std::function<void(const char* path, uint32_t value)> setDword;
    // Both sliders' range (the record's maximum).
    std::function<void(int32_t range)> setRange;
    // One slider's position: 0 day, 1 night.
    std::function<void(int selector, int32_t level)> setSlider;
  };
  // shell: the window titled "MainMenu" when the page was built (null: none).
  BrightnessLevels(Services services, plat::Window shell, BacklightFunctions functions);

  // Reads the levels (from the shell when it answers with a usable record,
  // else from the settings) and shows them.
  void refresh();
  // One step of a button (first press and every repeat). False when nothing
  // changed.
  bool press(int32_t buttonId);

  int32_t day() const { return day_; }
  int32_t night() const { return night_; }
  const GlowLevels& record() const { return record_; }
  // The sliders' range as last set (100 until the shell reports another).
  int32_t range() const { return range_; }

 private:
  int32_t clampToRange(int32_t level) const;
  void show();

  Services s_;
  plat::Window shell_;
  BacklightFunctions f_;
  int32_t day_ = 50;
  int32_t night_ = 50;
  GlowLevels record_{0, 100, 10, 50, 50};
  int32_t range_ = 100;
};

}  // namespace tunora::windows
