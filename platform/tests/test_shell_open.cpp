// shellOpen: the opener program runs with the host path as its one argument
// (never through a command shell), and its verdict becomes the device's
// error numbers. The openers here are small scripts that answer like the
// desktop's xdg-open does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "device_root_fixture.h"
#include "plat/paths.h"
#include "plat/shell.h"

namespace plat {
namespace {

class ShellOpenTest : public testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    argsFile_ = base_ / "opener-args";
  }
  void TearDown() override {
    setShellOpener({});
    DeviceRootTest::TearDown();
  }
  // An opener that writes its arguments (one a line) and exits with `code`.
  std::filesystem::path makeOpener(int code, const std::string& extra = {}) {
    const auto script = base_ / ("opener-" + std::to_string(code));
    writeHost(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile_.string() + "'\n" +
                          extra + "exit " + std::to_string(code) + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }
  String16 helpFile(const std::string& name) {
    writeHost(program() / "help" / name, "<html></html>");
    return programDirectory() + u"help\\" + utf8ToUtf16(name);
  }
  std::filesystem::path argsFile_;
};

TEST_F(ShellOpenTest, OpenerVerdictsBecomeDeviceErrors) {
  struct Case {
    int openerExit;
    int32_t expected;
  } cases[] = {
      {0, kShellOpenOk},
      {2, kShellErrorFileNotFound},
      {3, kShellErrorNoAssociation},  // no application for the type
      {4, kShellErrorGeneralFailure},
      {1, kShellErrorGeneralFailure},
  };
  const String16 file = helpFile("help_en.htm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openerExit);
    setShellOpener(makeOpener(c.openerExit));
    EXPECT_EQ(shellOpen(file), c.expected);
    EXPECT_EQ(readHost(argsFile_), (program() / "help" / "help_en.htm").string() + "\n");
  }
}

TEST_F(ShellOpenTest, MissingFileIsNotHandedToTheOpener) {
  setShellOpener(makeOpener(0));
  EXPECT_EQ(shellOpen(programDirectory() + u"help\\missing.htm"), kShellErrorFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(argsFile_));
}

TEST_F(ShellOpenTest, NoOpenerProgramMeansNoHandler) {
  const String16 file = helpFile("help_en.htm");
  setShellOpener(base_ / "no-such-opener");
  EXPECT_EQ(shellOpen(file), kShellErrorNoAssociation);
  setShellOpener("tunora-no-such-opener-in-path");
  EXPECT_EQ(shellOpen(file), kShellErrorNoAssociation);
  // A file that is not executable is no opener either.
  writeHost(base_ / "plain", "#!/bin/sh\nexit 0\n");
  setShellOpener(base_ / "plain");
  EXPECT_EQ(shellOpen(file), kShellErrorNoAssociation);
}

TEST_F(ShellOpenTest, PathReachesTheOpenerAsOneUninterpretedArgument) {
  const std::string name = "a b;$(touch pwned) `x` 'q'.htm";
  const String16 file = helpFile(name);
  setShellOpener(makeOpener(0));
  ASSERT_EQ(shellOpen(file), kShellOpenOk);
  EXPECT_EQ(readHost(argsFile_), (program() / "help" / name).string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST_F(ShellOpenTest, OpenerThatStaysRunningCountsAsOpened) {
  const String16 file = helpFile("help_en.htm");
  setShellOpener(makeOpener(4, "sleep 6\n"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shellOpen(file), kShellOpenOk);
  // The wait is bounded (generously: the machine may be loaded).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
}

}  // namespace
}  // namespace plat
