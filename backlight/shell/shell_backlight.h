// The device shell's backlight, as its "MainMenu" window answers "WM_Glowset":
// day and night levels within a minimum and maximum, moved by a step; the day
// level shows by day, the night level by night. For the shell stand-in of the
// device (and the tests of Glowset, which talk to the same model).
//
// BacklightDevice is where a level goes: the first writable device under the
// backlight class folder of sysfs (levels scaled to its max_brightness), else
// a simulated device: a file holding the level.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace glowset {

class BacklightDevice {
 public:
  // sysfsRoot: $TUNORA_BACKLIGHT_SYSFS when set, else /sys/class/backlight
  // (pass an empty path for that rule). simulatedFile: the simulated device.
  static std::unique_ptr<BacklightDevice> open(std::filesystem::path sysfsRoot, std::filesystem::path simulatedFile);

  bool simulated() const { return simulated_; }
  const std::filesystem::path& path() const { return path_; }
  int maxBrightness() const { return maxBrightness_; }
  // Shows level out of maximumLevel; false when the device refused it.
  bool setLevel(int level, int maximumLevel);
  // The raw value last written (or read at open).
  int rawValue() const { return raw_; }

 private:
  bool simulated_ = true;
  std::filesystem::path path_;  // brightness file, or the simulated file
  int maxBrightness_ = 100;
  int raw_ = 0;
};

struct BacklightLevels {
  int minimum = 0;
  int maximum = 100;
  int step = 10;
  int day = 50;
  int night = 50;
};

class ShellBacklight {
 public:
  // isNight tells which level shows now; device may be null (nothing shown).
  ShellBacklight(BacklightDevice* device, BacklightLevels levels, std::function<bool()> isNight);

  // The answer to "WM_Glowset": 0 and 1 read the level words (levels as
  // bytes), 2 and 3 raise or lower the selected level (0 day, 1 night) by a
  // step within the limits and answer the new level; -1 for an unknown
  // command or selector, or when the device refuses the level.
  intptr_t command(uint32_t command, intptr_t selector);
  // Shows the level of the time of day.
  bool apply();
  BacklightLevels levels() const;

 private:
  mutable std::mutex mutex_;
  BacklightDevice* device_;
  BacklightLevels levels_;
  std::function<bool()> isNight_;
};

}  // namespace glowset
