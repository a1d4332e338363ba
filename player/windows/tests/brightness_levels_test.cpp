// The brightness page's levels against the device shell stand-in (its
// "MainMenu" window on a thread of its own) through the real Glowset library,
// loaded by name: presses, refusals, refreshes with good, odd and missing
// records, and no shell at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "windows/brightness/brightness_levels.h"
#include "device_shell.h"
#include "glowset.h"
#include "plat/module.h"
#include "plat/window.h"
#include "shell/shell_backlight.h"

namespace tunora::windows {
namespace {

namespace fs = std::filesystem;

// The player's settings store as the page sees it, and what the sliders show.
struct PageSide {
  // Stands in for the player's settings store: reading an absent key gives nothing, and writing
  // overwrites.
  std::map<std::string, uint32_t> settings;
  // Every range the page reports, in order; the tests read the last one.
  std::vector<int32_t> ranges;
  // -1 marks a slider the page has not set; index 0 is day and index 1 is night.
  int32_t slider[2] = {-1, -1};
  // Callbacks in the order the braced Services takes them: read, write, range report, slider
  // update.
  BrightnessLevels::Services services() {
    return {[this](const char* p) -> std::optional<uint32_t> {
              auto it = settings.find(p);
              return it == settings.end() ? std::nullopt : std::optional<uint32_t>(it->second);
            },
            [this](const char* p, uint32_t v) { settings[p] = v; },
            [this](int32_t r) { ranges.push_back(r); },
            [this](int which, int32_t level) { slider[which] = level; }};
  }
};

class BrightnessLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Uses a folder per process id, so runs in different processes never share files.
    dir_ = fs::temp_directory_path() / ("brightness-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("TUNORA_BACKLIGHT_SYSFS", (dir_ / "no-sysfs").c_str(), 1);
    // The backlight device's file lives inside the temporary folder and is removed with it in
    // TearDown.
    device_ = glowset::BacklightDevice::open({}, dir_ / "backlight");
  }
  void TearDown() override {
    // The shell points at the model and the model at the device, so they are released in that
    // order.
    shell_.reset();
    model_.reset();
    device_.reset();
    ::unsetenv("TUNORA_BACKLIGHT_SYSFS");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A shell whose backlight has these levels.
  devshell::DeviceShell& startShell(glowset::BacklightLevels levels) {
    model_ = std::make_unique<glowset::ShellBacklight>(device_.get(), levels, [] { return false; });
    devshell::DeviceShell::Options o;
    o.backlight = model_.get();
    o.namedEvents = false;
    shell_ = std::make_unique<devshell::DeviceShell>(o);
    return *shell_;
  }
  BrightnessLevels page(PageSide& side, BacklightFunctions f = BacklightFunctions::load()) {
    // Binds the page to the window titled "MainMenu"; when no shell runs, the handle is empty.
    return BrightnessLevels(side.services(), plat::findWindow(u"", u"MainMenu"), std::move(f));
  }

  fs::path dir_;
  std::unique_ptr<glowset::BacklightDevice> device_;
  std::unique_ptr<glowset::ShellBacklight> model_;
  std::unique_ptr<devshell::DeviceShell> shell_;
};

TEST_F(BrightnessLevelsTest, LibraryLoadsByNameWithItsThreeFunctions) {
  const BacklightFunctions f = BacklightFunctions::load();
  EXPECT_NE(f.getSettingVal, nullptr);
  EXPECT_NE(f.valueUp, nullptr);
  EXPECT_NE(f.valueDown, nullptr);
}

TEST_F(BrightnessLevelsTest, PressesMoveTheShellsLevelThenTheHeldOne) {
  // The levels fields are read as minimum, maximum, step, day and night. Day down from 50 with
  // step 10 gives 40, and night 8 going down stops at the minimum 5 rather than reaching -2.
  struct Case {
    const char* name;
    glowset::BacklightLevels levels;
    int32_t button;
    bool refuse;
    int32_t expectedDay, expectedNight;  // held afterwards
    int32_t shellDay, shellNight;        // the shell's afterwards
    bool stored;
  } cases[] = {
      {"day down from 50", {0, 100, 10, 50, 50}, kDayDownId, false, 40, 50, 40, 50, true},
      {"day up from 50", {0, 100, 10, 50, 50}, kDayUpId, false, 60, 50, 60, 50, true},
      {"night up at the maximum", {0, 100, 10, 50, 100}, kNightUpId, false, 50, 100, 50, 100, true},
      {"night down stops at the minimum", {5, 100, 10, 50, 8}, kNightDownId, false, 50, 5, 50, 5, true},
      {"refused: nothing moves", {0, 100, 10, 50, 50}, kDayDownId, true, 50, 50, 50, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devshell::DeviceShell& shell = startShell(c.levels);
    if (c.refuse) shell.setBacklightMode(devshell::DeviceShell::BacklightMode::Refuse);
    PageSide side;
    BrightnessLevels levels = page(side);
    // Refreshes first so the page holds the shell's levels before the press.
    levels.refresh();
    ASSERT_EQ(levels.day(), c.levels.day);
    // Clears what refresh wrote, so only the press's writes are checked below.
    side.settings.clear();
    side.slider[0] = side.slider[1] = -1;
    const int callsBefore = shell.backlightCalls();

    EXPECT_EQ(levels.press(c.button), !c.refuse);
    EXPECT_EQ(shell.backlightCalls(), callsBefore + 1) << "the shell is asked even at a limit";
    EXPECT_EQ(levels.day(), c.expectedDay);
    EXPECT_EQ(levels.night(), c.expectedNight);
    EXPECT_EQ(model_->levels().day, c.shellDay);
    EXPECT_EQ(model_->levels().night, c.shellNight);
    const bool day = c.button == kDayDownId || c.button == kDayUpId;
    if (c.stored) {
      EXPECT_EQ(side.settings.at(day ? kDayBrightnessSetting : kNightBrightnessSetting),
                static_cast<uint32_t>(day ? c.expectedDay : c.expectedNight));
      EXPECT_EQ(side.slider[day ? 0 : 1], day ? c.expectedDay : c.expectedNight);
    } else {
      EXPECT_TRUE(side.settings.empty());
      EXPECT_EQ(side.slider[0], -1);
    }
    // The next press starts from what the device has.
    if (c.refuse) {
      // After the refusal the held day is still 50, so the answered down press lands on 40.
      shell.setBacklightMode(devshell::DeviceShell::BacklightMode::Answer);
      EXPECT_TRUE(levels.press(kDayDownId));
      EXPECT_EQ(levels.day(), 40);
      EXPECT_EQ(model_->levels().day, 40);
    }
    shell_.reset();
  }
}

TEST_F(BrightnessLevelsTest, RefreshTakesOnlyAUsableRecord) {
  struct Case {
    const char* name;
    std::optional<intptr_t> first, second;  // scripted replies to commands 0 and 1
    bool taken;
    int32_t day, night, range;
  } cases[] = {
      {"the shell's levels", std::nullopt, std::nullopt, true, 70, 30, 100},
      {"maximum 15", 0x000F01, 0x0C03, true, 12, 3, 15},
      {"maximum 0 keeps the range", 0x000001, 0x0000, true, 0, 0, 100},
      {"minimum above maximum", 0x140A01, 0x0C0C, false, 44, 22, 100},
      {"level above maximum", 0x000A01, 0x0B05, false, 44, 22, 100},
  };
  // The stored 44 and 22 differ from the shell's 70 and 30, so each expectation shows which source
  // won; an unusable record keeps the stored pair and range 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devshell::DeviceShell& shell = startShell({0, 100, 10, 70, 30});
    if (c.first) shell.scriptBacklight(kGlowReadFirst, *c.first);
    if (c.second) shell.scriptBacklight(kGlowReadSecond, *c.second);
    PageSide side;
    side.settings = {{kDayBrightnessSetting, 44}, {kNightBrightnessSetting, 22}};
    BrightnessLevels levels = page(side);
    levels.refresh();
    EXPECT_EQ(levels.day(), c.day);
    EXPECT_EQ(levels.night(), c.night);
    EXPECT_EQ(levels.range(), c.range);
    // Needs refresh to report at least one range, since back() is read from the vector.
    EXPECT_EQ(side.ranges.back(), c.range);
    EXPECT_EQ(side.slider[0], c.day);
    EXPECT_EQ(side.slider[1], c.night);
    // An unusable record writes nothing over the stored levels.
    EXPECT_EQ(side.settings.at(kDayBrightnessSetting), static_cast<uint32_t>(c.taken ? c.day : 44));
    EXPECT_EQ(side.settings.at(kNightBrightnessSetting), static_cast<uint32_t>(c.taken ? c.night : 22));
    shell_.reset();
  }
}

TEST_F(BrightnessLevelsTest, NoShellOrNoFunctionKeepsTheStoredLevels) {
  struct Case {
    const char* name;
    bool shell;
    bool withRead, withRaise;
  } cases[] = {
      {"no shell window", false, true, true},
      {"library without GLOW_GetSettingVal or GLOW_BLValueUP", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.shell) startShell({0, 100, 10, 70, 30});
    BacklightFunctions f = BacklightFunctions::load();
    if (!c.withRead) f.getSettingVal = nullptr;
    if (!c.withRaise) f.valueUp = nullptr;
    PageSide side;
    // Night 250 lies above 100, so the held value stays 250 while the night slider is set to 100.
    side.settings = {{kDayBrightnessSetting, 60}, {kNightBrightnessSetting, 250}};
    BrightnessLevels levels = page(side, f);
    levels.refresh();
    EXPECT_EQ(levels.day(), 60);
    EXPECT_EQ(levels.night(), 250);
    EXPECT_EQ(side.slider[0], 60);
    EXPECT_EQ(side.slider[1], 100) << "shown within the slider's range";
    // With no shell or a missing function, a press fails and changes nothing; where a shell
    // exists, its day stays 70.
    EXPECT_FALSE(levels.press(kDayUpId));
    EXPECT_EQ(levels.day(), 60);
    EXPECT_EQ(side.settings.at(kDayBrightnessSetting), 60u);
    if (c.shell) {
      EXPECT_EQ(model_->levels().day, 70);
    }
    shell_.reset();
  }
}

TEST_F(BrightnessLevelsTest, SilentShellIsNoAnswer) {
  devshell::DeviceShell& shell = startShell({0, 100, 10, 70, 30});
  PageSide side;
  side.settings = {{kDayBrightnessSetting, 44}, {kNightBrightnessSetting, 22}};
  BrightnessLevels levels = page(side);
  // Silent mode starts after the page is made, so only refresh and the press meet the unanswering
  // shell.
  shell.setBacklightMode(devshell::DeviceShell::BacklightMode::Silent);
  levels.refresh();  // waits at most Glowset's bounded time
  EXPECT_EQ(levels.day(), 44);
  EXPECT_EQ(side.settings.at(kDayBrightnessSetting), 44u);
  // A press against the silent shell also fails, and the held day stays 44.
  EXPECT_FALSE(levels.press(kDayDownId));
  EXPECT_EQ(levels.day(), 44);
}

}  // namespace
}  // namespace tunora::windows
