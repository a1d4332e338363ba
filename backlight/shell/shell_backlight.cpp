/*
 * Chooses where backlight levels are shown and answers the shell's backlight commands.
 * BacklightDevice::open takes the first sysfs entry, in sorted path order, whose max_brightness is
 * positive and whose brightness can be read and written. Failing that, it uses a simulated file
 * that starts at its stored value, or at 100. setLevel scales a level out of the caller's maximum
 * to the device's raw range and writes it in place. ShellBacklight keeps its levels behind one
 * mutex; command reads or steps them and writes the device only for the level showing now, and
 * apply writes the current one.
 */
#include "shell/shell_backlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "plat/file.h"

namespace glowset {

namespace fs = std::filesystem;

namespace {

// Gives nullopt for a missing file, text that is not a number, or a value below 0 or above one
// million; a file holding "255\n" gives 255.
std::optional<int> readNumber(const fs::path& p) {
  std::ifstream in(p);
  long v = -1;
  if (!(in >> v) || v < 0 || v > 1'000'000) return std::nullopt;
  return static_cast<int>(v);
}

bool writable(const fs::path& p) { return access(p.c_str(), W_OK) == 0; }

}  // namespace

std::unique_ptr<BacklightDevice> BacklightDevice::open(fs::path sysfsRoot, fs::path simulatedFile) {
  auto device = std::unique_ptr<BacklightDevice>(new BacklightDevice());
  if (sysfsRoot.empty()) {
    const char* env = std::getenv("TUNORA_BACKLIGHT_SYSFS");
    sysfsRoot = env && env[0] ? fs::path(env) : fs::path("/sys/class/backlight");
  }
  std::error_code ec;
  std::vector<fs::path> entries;
  // With the error_code overload, a root that cannot be listed gives no entries, so the code falls
  // through to the simulated device.
  for (auto& entry : fs::directory_iterator(sysfsRoot, ec)) entries.push_back(entry.path());
  // Sorting makes the choice among several devices independent of the order the directory lists
  // them in.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& dir : entries) {
    auto max = readNumber(dir / "max_brightness");
    auto now = readNumber(dir / "brightness");
    // An entry is skipped when max_brightness is zero or unreadable (it could not be scaled to),
    // when brightness is unreadable, or when access() denies writing.
    if (!max || *max <= 0 || !now || !writable(dir / "brightness")) continue;
    device->simulated_ = false;
    device->path_ = dir / "brightness";
    device->maxBrightness_ = *max;
    device->raw_ = *now;
    return device;
  }
  // No usable device: the level lives in a file of our own.
  device->path_ = std::move(simulatedFile);
  // With a raw maximum of 100, the raw value equals the level whenever the caller's maximum is
  // also 100, e.g. 30 of 100 is stored as 30.
  device->maxBrightness_ = 100;
  device->raw_ = readNumber(device->path_).value_or(100);
  return device;
}

bool BacklightDevice::setLevel(int level, int maximumLevel) {
  if (maximumLevel <= 0) return false;
  level = std::clamp(level, 0, maximumLevel);
  // Rounds to nearest in 64 bits so level times maxBrightness cannot overflow: 50 of 100 on 255
  // gives (12750+50)/100 = 128, and 7 of 15 gives (1785+7)/15 = 119.
  const int raw = static_cast<int>((static_cast<int64_t>(level) * maxBrightness_ + maximumLevel / 2) / maximumLevel);
  if (simulated_) {
    // Written in place like the sysfs attribute it stands for: a level is
    // not worth a sync to disk on every step of a held button.
    std::error_code ec;
    // Makes the folders of a new simulated path so the first write can open the file; an error
    // here is ignored and surfaces as the failed write below.
    fs::create_directories(path_.parent_path(), ec);
  }
  {
    // A sysfs attribute is written in place, not replaced.
    std::ofstream out(path_);
    out << raw << '\n';
    out.flush();
    // A failed open or write returns false and leaves raw_ at the last value that was written.
    if (!out) return false;
  }
  raw_ = raw;
  return true;
}

ShellBacklight::ShellBacklight(BacklightDevice* device, BacklightLevels levels, std::function<bool()> isNight)
    : device_(device), levels_(levels), isNight_(std::move(isNight)) {}

BacklightLevels ShellBacklight::levels() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

intptr_t ShellBacklight::command(uint32_t command, intptr_t selector) {
  std::unique_lock lock(mutex_);
  // Each field is clamped to 0..255 so it fits its 8 bits of the reply; a maximum of 300 reads
  // back as 255.
  auto byte = [](int v) { return static_cast<intptr_t>(std::clamp(v, 0, 255)); };
  switch (command) {
    case 0:
      // Levels {0, 100, 10} reply (0<<16)|(100<<8)|10 = 25610.
      return (byte(levels_.minimum) << 16) | (byte(levels_.maximum) << 8) | byte(levels_.step);
    case 1:
      return (byte(levels_.day) << 8) | byte(levels_.night);
    case 2:
    case 3: {
      if (selector != 0 && selector != 1) return -1;
      int& level = selector == 0 ? levels_.day : levels_.night;
      // Steps are clamped to the limits: day 95 with step 10 and maximum 100 becomes 100, and
      // lowering at the minimum stays there.
      const int wanted = std::clamp(level + (command == 2 ? levels_.step : -levels_.step), levels_.minimum, levels_.maximum);
      // The selected level is on screen when selector 1 coincides with night; with no isNight
      // function it is always day.
      const bool showing = (selector == 1) == (isNight_ && isNight_());
      // The device is written before the stored level moves, so a refused write leaves the level
      // unchanged and replies -1; a level not showing, or no device, only changes the stored
      // value.
      if (showing && device_ && !device_->setLevel(wanted, levels_.maximum)) return -1;
      level = wanted;
      return level;
    }
    default:
      return -1;
  }
}

bool ShellBacklight::apply() {
  std::lock_guard lock(mutex_);
  if (!device_) return false;
  const bool night = isNight_ && isNight_();
  return device_->setLevel(night ? levels_.night : levels_.day, levels_.maximum);
}

}  // namespace glowset
