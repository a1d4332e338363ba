// What the user sees when start-up cannot go on before any skin is loaded:
// the program, copied into a folder of its own, meets an engine library
// without one of its factories, an engine file that does not load, or a
// program folder without skins. Each shows its fixed text (headless: on
// standard error) and exits non-zero. Then the real program's command line:
// help, version, a device root it cannot use, the storage card option and a
// file that does not exist.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/app.h"
#include "app/tests/program_runner.h"
#include "plat/text.h"

namespace tunora {
namespace {

namespace fs = std::filesystem;

class StartupFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tunora-failures-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "prog");
    fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / "Tunora", root_ / "prog" / "Tunora");
    fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / "Setting.xml", root_ / "prog" / "Setting.xml");
  }
  void TearDown() override { fs::remove_all(root_); }

  int runProgram(const fs::path& program, const std::string& args, std::string* errors, std::string* output = nullptr) {
    return runner::runProgram(root_, program, args, errors, output);
  }
  // Runs the copied program headless, asking for a screenshot.
  int run(std::string* errors) {
    return runProgram(root_ / "prog" / "Tunora",
                      "--headless --screenshot '" + (root_ / "f.png").string() + "' --device-root '" +
                          (root_ / "device").string() + "'",
                      errors);
  }
  fs::path root_;
};

TEST_F(StartupFailures, EngineWithoutAFactory) {
  fs::copy_file(FAKE_ENGINE_PATH, root_ / "prog" / "libZANTSDK.so");
  std::string errors;
  EXPECT_NE(run(&errors), 0);
  EXPECT_NE(errors.find(kTextSdkMissing), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(root_ / "f.png"));
}

TEST_F(StartupFailures, EngineThatDoesNotLoad) {
  std::ofstream(root_ / "prog" / "libZANTSDK.so") << "not a library";
  std::string errors;
  EXPECT_NE(run(&errors), 0);
  EXPECT_NE(errors.find(kTextSdkMissing), std::string::npos) << errors;
}

TEST_F(StartupFailures, NoSkins) {
  fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / "libZANTSDK.so", root_ / "prog" / "libZANTSDK.so");
  std::string errors;
  EXPECT_NE(run(&errors), 0);
  EXPECT_NE(errors.find(kTextFilesCorrupt), std::string::npos) << errors;
  EXPECT_EQ(errors.find(kTextSdkMissing), std::string::npos) << errors;
}

const fs::path kProgram = fs::path(TUNORA_PROGRAM_DIR) / "Tunora";

TEST_F(StartupFailures, HelpAndVersion) {
  std::string errors, output;
  EXPECT_EQ(runProgram(kProgram, "--help", &errors, &output), 0);
  for (const char* option : {"--device-root", "--storage-card", "--headless", "--screenshot", "--scale", "--debug",
                             "--help", "--version", "FILE"})
    EXPECT_NE(output.find(option), std::string::npos) << option << "\n" << output;
  EXPECT_EQ(runProgram(kProgram, "--version", &errors, &output), 0);
  EXPECT_EQ(output, "Tunora " + plat::utf16ToUtf8(kApplicationVersion) + "\n");

  const struct {
    const char* args;
    const char* says;
  } bad[] = {{"--bogus", "unknown option --bogus"},
             {"--scale 3", "--scale takes 1 or 2"},
             {"--screenshot", "--screenshot needs a value"},
             {"--screenshot-after 0", "--screenshot-after takes 1 to 600 seconds"},
             {"--screenshot-after 2s", "--screenshot-after takes 1 to 600 seconds"},
             {"--scenario /nonexistent/broadcast.xml", "--scenario needs a file"},
             {"a.ts b.ts", "only one file"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    EXPECT_EQ(runProgram(kProgram, b.args, &errors, &output), 2);
    EXPECT_NE(errors.find(b.says), std::string::npos) << errors;
    EXPECT_NE(errors.find("usage: Tunora"), std::string::npos) << errors;
  }
}

TEST_F(StartupFailures, DeviceRootThatCannotBeUsed) {
  std::ofstream(root_ / "plain-file") << "x";
  const struct {
    const char* what;
    fs::path root;
    const char* says;
  } cases[] = {{"a regular file", root_ / "plain-file", "is not a folder"},
               {"below a regular file", root_ / "plain-file" / "device", "cannot be created"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    EXPECT_NE(runProgram(kProgram, "--headless --screenshot '" + (root_ / "f.png").string() + "' --device-root '" +
                                       c.root.string() + "'",
                         &errors),
              0);
    // One line naming the host folder, and nothing that followed from it.
    EXPECT_NE(errors.find(c.root.string()), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_FALSE(fs::exists(root_ / "f.png"));
  }
}

TEST_F(StartupFailures, StorageCardOptionAndAMissingFile) {
  std::string errors;
  const fs::path card = root_ / "my card";
  EXPECT_EQ(runProgram(kProgram, "--headless --debug --screenshot '" + (root_ / "f.png").string() +
                                     "' --device-root '" + (root_ / "device").string() + "' --storage-card '" +
                                     card.string() + "' '\\Storage Card\\missing.ts'",
                       &errors),
            0)
      << errors;
  EXPECT_TRUE(fs::exists(root_ / "f.png"));
  EXPECT_TRUE(fs::is_directory(card));
  EXPECT_NE(errors.find("open file \\Storage Card\\missing.ts: the file cannot be opened"), std::string::npos)
      << errors;
  // Memory status comes first, before anything else is set up.
  EXPECT_EQ(errors.find("Tunora: Memory Load: "), 0u) << errors;

  // Without --debug the diagnostic lines stay off the terminal.
  fs::remove(root_ / "f.png");
  EXPECT_EQ(runProgram(kProgram, "--headless --screenshot '" + (root_ / "f.png").string() + "' --device-root '" +
                                     (root_ / "device").string() + "'",
                       &errors),
            0);
  EXPECT_EQ(errors.find("Memory Load"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tunora
