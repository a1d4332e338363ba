// The shell's backlight: a fake sysfs tree, the simulated device, and the
// level model behind "WM_Glowset".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/shell_backlight.h"

namespace glowset {
namespace {

namespace fs = std::filesystem;

class BacklightDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so separate runs at the same time use separate
    // trees.
    dir = fs::temp_directory_path() / ("backlight_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sys");
  }
  void TearDown() override {
    // Restores the owner's rights on the test folder before remove_all.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  void addDevice(const std::string& name, int max, int now, bool writable) {
    fs::create_directories(dir / "sys" / name);
    std::ofstream(dir / "sys" / name / "max_brightness") << max << "\n";
    std::ofstream(dir / "sys" / name / "brightness") << now << "\n";
    // With a read-only brightness file, access(W_OK) fails and open must pass the device over.
    if (!writable) chmod((dir / "sys" / name / "brightness").c_str(), 0444);
  }
  // Gives -1 when the file is missing or holds no number.
  int read(const fs::path& p) {
    std::ifstream in(p);
    int v = -1;
    in >> v;
    return v;
  }
  fs::path dir;
};

TEST_F(BacklightDeviceTest, SysfsLevelScaledToMaxBrightness) {
  addDevice("panel", 255, 10, true);
  auto device = BacklightDevice::open(dir / "sys", dir / "simulated");
  ASSERT_FALSE(device->simulated());
  EXPECT_EQ(device->maxBrightness(), 255);
  struct Case {
    int level, maximum, raw;
  } cases[] = {{50, 100, 128}, {100, 100, 255}, {0, 100, 0}, {15, 15, 255}, {7, 15, 119}, {120, 100, 255}};
  for (const Case& c : cases) {
    ASSERT_TRUE(device->setLevel(c.level, c.maximum));
    EXPECT_EQ(read(dir / "sys" / "panel" / "brightness"), c.raw) << c.level << "/" << c.maximum;
  }
  // A maximum of 0 is refused before anything is written.
  EXPECT_FALSE(device->setLevel(1, 0));
}

TEST_F(BacklightDeviceTest, MissingOrUnusableDeviceIsSimulated) {
  // open's max_brightness check rejects 0, so the simulated file is used and the broken entry
  // stays at 10.
  addDevice("broken", 0, 10, true);  // a maximum of 0 cannot be scaled to
  auto device = BacklightDevice::open(dir / "sys", dir / "state" / "backlight");
  EXPECT_TRUE(device->simulated());
  ASSERT_TRUE(device->setLevel(30, 100));
  EXPECT_EQ(read(dir / "state" / "backlight"), 30);
  EXPECT_EQ(read(dir / "sys" / "broken" / "brightness"), 10);  // untouched

  auto none = BacklightDevice::open(dir / "nothing-here", dir / "state" / "backlight");
  EXPECT_TRUE(none->simulated());
  // The second root does not exist, so rawValue is read back from the simulated file written
  // above.
  EXPECT_EQ(none->rawValue(), 30);  // the simulated level is kept across starts
}

TEST_F(BacklightDeviceTest, ReadOnlyDeviceIsSimulated) {
  // For root, access(W_OK) succeeds on a 0444 file, so the device would be taken and the test
  // would not hold.
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  addDevice("panel", 255, 10, false);
  auto device = BacklightDevice::open(dir / "sys", dir / "state" / "backlight");
  EXPECT_TRUE(device->simulated());
  ASSERT_TRUE(device->setLevel(30, 100));
  EXPECT_EQ(read(dir / "sys" / "panel" / "brightness"), 10);
}

TEST_F(BacklightDeviceTest, EnvironmentNamesTheSysfsFolder) {
  addDevice("intel_backlight", 1000, 500, true);
  setenv("TUNORA_BACKLIGHT_SYSFS", (dir / "sys").c_str(), 1);
  // An empty root makes open read the variable; it is unset right away so later tests fall back to
  // the default folder.
  auto device = BacklightDevice::open({}, dir / "simulated");
  unsetenv("TUNORA_BACKLIGHT_SYSFS");
  EXPECT_FALSE(device->simulated());
  EXPECT_EQ(device->maxBrightness(), 1000);
}

TEST_F(BacklightDeviceTest, ShellLevelsMoveByStepWithinLimits) {
  addDevice("panel", 100, 50, true);
  auto device = BacklightDevice::open(dir / "sys", dir / "simulated");
  bool night = false;
  // maxBrightness is 100, so raw values equal levels; night starts false, so only day steps reach
  // the panel.
  ShellBacklight shell(device.get(), BacklightLevels{0, 100, 10, 50, 100}, [&] { return night; });
  struct Case {
    uint32_t command;
    intptr_t selector;
    intptr_t reply;
    int shown;  // brightness file after the call
  } cases[] = {
      {0, 0, (0 << 16) | (100 << 8) | 10, 50},
      {1, 0, (50 << 8) | 100, 50},
      {3, 0, 40, 40},    // day down: shown by day
      {2, 1, 100, 40},   // night up at the maximum: stays, not shown by day
      {3, 1, 90, 40},
      {2, 2, -1, 40},    // no such selector
      {7, 0, -1, 40},    // no such command
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell.command(c.command, c.selector), c.reply) << c.command << "/" << c.selector;
    EXPECT_EQ(read(dir / "sys" / "panel" / "brightness"), c.shown) << c.command << "/" << c.selector;
  }
  night = true;
  ASSERT_TRUE(shell.apply());
  // After the switch to night, apply writes the night level, lowered to 90 above.
  EXPECT_EQ(read(dir / "sys" / "panel" / "brightness"), 90);
  // Twenty lowering steps of 10 from 90 stop at the minimum 0; each one is shown, since it is
  // night.
  for (int i = 0; i < 20; ++i) shell.command(3, 1);
  EXPECT_EQ(shell.levels().night, 0);
}

}  // namespace
}  // namespace glowset
