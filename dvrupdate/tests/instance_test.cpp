// One Dashlift at a time: a second start brings the running one to the front
// and ends. Both are real processes of the built program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/window.h"

// Passed to posix_spawn so each child inherits the variables that SetUp sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after this process's pid and removed first. Peers, devices and the
    // instance lock under it therefore start empty for every test.
    dir_ = fs::temp_directory_path() / ("dashlift_instance_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "peers");
    fs::create_directories(dir_ / "devices");
    setenv("TUNORA_WINDOW_PEER_DIR", (dir_ / "peers").c_str(), 1);
    setenv("DASHLIFT_DEVICE_DIR", (dir_ / "devices").c_str(), 1);
    // This path is never created, so opening the serial link fails. The test later looks for that
    // failure in the first process's log.
    setenv("DASHLIFT_COM9", (dir_ / "no-such-port").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);  // the instance lock stays here
    ASSERT_TRUE(plat::publishWindows());
  }
  void TearDown() override {
    plat::unpublishWindows();
    fs::remove_all(dir_);
  }
  pid_t start(const fs::path& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr (fd 2) is redirected to errPath, truncated at each start. The program's
    // log is read back from that file.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = DASHLIFT_PROGRAM;
    char headless[] = "--headless";
    char* argv[] = {program.data(), headless, nullptr};
    pid_t pid = -1;
    // On a spawn failure pid is forced to -1, which the callers' ASSERT_GT(…, 0) catches.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Returns the exit code, or -1 when the process ended other than by exit. It returns -2 when the
  // process outlived the deadline and was killed. The final blocking waitpid reaps it either way.
  static int waitExit(pid_t pid, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // WNOHANG keeps this a poll every 10 ms, so the deadline is checked.
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(InstanceTest, SecondStartBringsTheFirstToTheFront) {
  pid_t first = start(dir_ / "first.err");
  ASSERT_GT(first, 0);
  plat::Window running;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 10 ms for up to 20 s until the first process has its window titled Dashlift. The
  // second start only has something to find once that window exists.
  while (!(running = plat::findWindow(u"Dashlift", u"")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(running);

  pid_t second = start(dir_ / "second.err");
  ASSERT_GT(second, 0);
  // The second instance must end on its own with exit code 0 after handing over to the first.
  EXPECT_EQ(waitExit(second, 20), 0);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The first process may write this line after the second has exited, so its log is polled rather
  // than read once.
  while (read(dir_ / "first.err").find("brought to the front by a second start") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(read(dir_ / "first.err").find("brought to the front by a second start"), std::string::npos);
  // Still one window of the tool.
  EXPECT_TRUE(plat::findWindow(u"Dashlift", u""));

  // Posting kMsgClose to the found window must let the first process end with code 0.
  ASSERT_TRUE(plat::postMessage(running, plat::kMsgClose, 0, 0));
  EXPECT_EQ(waitExit(first, 20), 0);
  const std::string log = read(dir_ / "first.err");
  // The link to the missing port failed, was logged, and the tool ran on.
  EXPECT_NE(log.find("CreateFile() fail!!!"), std::string::npos);
  EXPECT_NE(log.find("UART_Init() fail!!!"), std::string::npos);
}

}  // namespace
