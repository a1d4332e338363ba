// Glowset against the shell's "MainMenu" window: in this process (scripted,
// refusing, silent, absent), and in another process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "glowset.h"
#include "plat/module.h"
#include "shell_stand_in.h"

// Declared so the current environment can be copied for posix_spawn.
extern char** environ;

namespace glowset::testing {
namespace {

namespace fs = std::filesystem;

// main checks for this variable and, when it is set, plays the shell in place of running the
// tests.
constexpr char kChildFlag[] = "GLOWSET_TEST_SHELL_CHILD";

class GlowsetTest : public ::testing::Test {
 protected:
  // A model with no device (nothing shown): limits 0..15, step 1, day 7, night 3, always day.
  ShellBacklight model{nullptr, BacklightLevels{0, 15, 1, 7, 3}, [] { return false; }};
};

TEST_F(GlowsetTest, RecordLayoutFromTheTwoReplies) {
  ShellStandIn shell(&model);
  // Scripted replies take precedence over the model.
  shell.script(kGlowReadFirst, 0x123456);
  shell.script(kGlowReadSecond, 0xABCD);
  // The record starts at -1 in every field, so each check proves its field was written.
  GlowLevels levels{-1, -1, -1, -1, -1};
  EXPECT_EQ(GLOW_GetSettingVal(0, &levels), 1);
  EXPECT_EQ(levels.minimum, 0x12);
  EXPECT_EQ(levels.maximum, 0x34);
  EXPECT_EQ(levels.step, 0x56);
  EXPECT_EQ(levels.day, 0xAB);
  EXPECT_EQ(levels.night, 0xCD);
}

TEST_F(GlowsetTest, RaiseAndLowerGoThroughTheShell) {
  ShellStandIn shell(&model);
  EXPECT_EQ(GLOW_BLValueUP(0, 0), 8);     // day 7 + 1
  EXPECT_EQ(GLOW_BLValueDOWN(0, 1), 2);   // night 3 - 1
  GlowLevels levels{};
  ASSERT_EQ(GLOW_GetSettingVal(0, &levels), 1);
  EXPECT_EQ(levels.maximum, 15);
  EXPECT_EQ(levels.day, 8);
  EXPECT_EQ(levels.night, 2);
  EXPECT_TRUE(glowLevelsUsable(levels));
  shell.setMode(ShellStandIn::Mode::Refuse);
  EXPECT_EQ(GLOW_BLValueUP(0, 0), -1);
  EXPECT_EQ(model.levels().day, 8);
}

TEST_F(GlowsetTest, NoShellAndSilentShell) {
  struct Case {
    const char* name;
    bool shell;
    ShellStandIn::Mode mode;
  } cases[] = {{"no shell window", false, ShellStandIn::Mode::Answer},
               {"a shell that never answers", true, ShellStandIn::Mode::Silent}};
  for (const Case& c : cases) {
    std::unique_ptr<ShellStandIn> shell;
    if (c.shell) {
      shell = std::make_unique<ShellStandIn>(&model);
      shell->setMode(c.mode);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GLOW_BLValueUP(0, 0), -1) << c.name;
    EXPECT_EQ(GLOW_BLValueDOWN(0, 1), -1) << c.name;
    GlowLevels levels{1, 2, 3, 4, 5};
    EXPECT_EQ(GLOW_GetSettingVal(0, &levels), 0) << c.name;
    EXPECT_EQ(levels.minimum, 1) << c.name;  // untouched
    EXPECT_EQ(levels.night, 5) << c.name;
    const auto took = std::chrono::steady_clock::now() - start;
    // Three calls, each waiting at most a second for the shell.
    EXPECT_LT(took, std::chrono::seconds(c.shell ? 8 : 2)) << c.name;
    if (c.shell) {
      EXPECT_GE(took, std::chrono::milliseconds(3 * kGlowsetReplyTimeoutMs)) << c.name;
    }
  }
}

// The last case fails because night 5 is below minimum 10.
TEST(GlowLevels, UsableRecords) {
  struct Case {
    GlowLevels levels;
    bool usable;
  } cases[] = {
      {{0, 100, 10, 50, 50}, true},
      {{0, 100, 10, 100, 0}, true},
      {{50, 40, 10, 45, 45}, false},  // minimum above maximum
      {{0, 100, 10, 101, 50}, false},
      {{10, 100, 10, 50, 5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(glowLevelsUsable(c.levels), c.usable);
}

TEST(GlowsetModule, LoadsByItsNameWithTheThreeExports) {
  // Loads the library by file name and resolves the three exports through the header's pointer
  // types.
  plat::ModuleHandle module = plat::loadModule(std::string_view(kGlowsetModuleName));
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->function<GlowValueFn>("GLOW_BLValueUP"));
  EXPECT_TRUE(module->function<GlowValueFn>("GLOW_BLValueDOWN"));
  EXPECT_TRUE(module->function<GlowGetSettingFn>("GLOW_GetSettingVal"));
}

// The shell in another process: this program started again plays it.
int runShellChild() {
  // Returns 2 when the windows cannot be published to other processes.
  if (!plat::publishWindows()) return 2;
  // Limits 0..20, step 5, day 10, so the parent expects raises to 15 and then 20.
  ShellBacklight child(nullptr, BacklightLevels{0, 20, 5, 10, 10}, [] { return false; });
  ShellStandIn shell(&child);
  // Ends when the parent goes (it kills us) or after a minute.
  for (int i = 0; i < 600 && getppid() != 1; ++i) usleep(100000);
  plat::unpublishWindows();
  return 0;
}

TEST(GlowsetProcesses, SecondProcessUsesTheSameMessage) {
  fs::path dir = fs::temp_directory_path() / ("glowset_peer_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Set before publishing and before the spawn, so the child inherits the same value through the
  // copied environment.
  setenv("TUNORA_WINDOW_PEER_DIR", dir.c_str(), 1);
  ASSERT_TRUE(plat::publishWindows());
  // /proc/self/exe names this binary, so the child runs the same program and takes the shell
  // branch in main.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string flag = std::string(kChildFlag) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(flag.data());
  // posix_spawn needs the environment array to end with a null pointer.
  env.push_back(nullptr);
  char* argv[] = {self.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!plat::findWindow(u"", u"MainMenu") && std::chrono::steady_clock::now() < deadline) usleep(10000);

  // Loaded only after the child's window appears; the library registers its message at its first
  // call.
  plat::ModuleHandle module = plat::loadModule(std::string_view(kGlowsetModuleName));
  ASSERT_TRUE(module);
  auto get = module->function<GlowGetSettingFn>("GLOW_GetSettingVal");
  auto up = module->function<GlowValueFn>("GLOW_BLValueUP");
  GlowLevels levels{};
  EXPECT_EQ(get(0, &levels), 1);
  EXPECT_EQ(levels.maximum, 20);
  EXPECT_EQ(levels.step, 5);
  EXPECT_EQ(up(0, 0), 15);
  EXPECT_EQ(up(0, 0), 20);
  // Day 20 is the maximum, so a further raise is clamped and still replies 20.
  EXPECT_EQ(up(0, 0), 20);  // at the maximum

  // SIGTERM stops the child, and waitpid reaps it before the peer folder is removed.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  plat::unpublishWindows();
  unsetenv("TUNORA_WINDOW_PEER_DIR");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace glowset::testing

int main(int argc, char** argv) {
  // The child check runs before Google Test starts, so the spawned copy runs no tests.
  if (std::getenv(glowset::testing::kChildFlag)) return glowset::testing::runShellChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
