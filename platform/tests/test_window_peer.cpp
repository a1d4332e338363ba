// Windows across processes: this test program starts itself again as a
// second process that plays the running player ("CPWINDOW" titled "Tunora");
// the first finds it, sends to it (with a nested send back), broadcasts a
// registered message, checks that system messages and the program messages
// the window did not accept are refused, and closes it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/message.h"
#include "plat/window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace plat;

constexpr char kChildFlag[] = "TUNORA_PEER_TEST_CHILD";
constexpr char kPingName[] = "PeerTestPing";

// Program messages of the child's window. It accepts the first three from
// other processes; the others stand for messages a program passes between
// its own windows, whose parameters are addresses or which act on the
// process itself.
constexpr uint32_t kMsgDouble = kMsgUser + 211;       // answers wParam * 2
constexpr uint32_t kMsgAskBack = kMsgUser + 212;      // sends back into the asking process
constexpr uint32_t kMsgStrayCount = kMsgUser + 220;   // how many unaccepted program messages came
constexpr uint32_t kMsgTakeRecord = kMsgUser + 301;   // lParam: a record of this process, read and written
constexpr uint32_t kMsgEndProcess = kMsgUser + 213;   // ends the process at once
constexpr uint32_t kMsgEcho = kMsgUser + 8;           // accepted: posts wParam back to the parent
constexpr uint32_t kMsgPrivateEcho = kMsgUser + 7;    // not accepted: would post wParam back
// The parent's window: the child posts and sends these back to it.
constexpr uint32_t kMsgPing = kMsgUser + 5;
constexpr uint32_t kMsgAnswerBack = kMsgUser + 6;

int runChild() {
  if (!publishWindows()) return 2;
  uint32_t ping = registerMessage(kPingName);
  static int strays = 0;
  registerClass({u"CPWINDOW", 0,
                 [ping](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                   const Window parent = findWindow(u"PeerParentWnd", u"Parent");
                   switch (m) {
                     case kMsgDouble:
                       return static_cast<LResult>(wp * 2);
                     case kMsgAskBack:
                       // A send back into the process that is waiting on us.
                       return sendMessage(parent, kMsgAnswerBack, 0, 0) + 1;
                     case kMsgStrayCount:
                       return strays;
                     case kMsgEcho:
                       postMessage(parent, kMsgPing, wp, 0);
                       return 0;
                     case kMsgTakeRecord:
                       ++strays;
                       ++*reinterpret_cast<int*>(lp);
                       return 1;
                     case kMsgEndProcess:
                       _exit(7);
                     case kMsgPrivateEcho:
                       ++strays;
                       postMessage(parent, kMsgPing, wp, 0);
                       return 0;
                     default:
                       break;
                   }
                   if (m >= kMsgUser && m < kMsgRegisteredFirst) ++strays;
                   if (m == ping) postMessage(parent, kMsgPing, wp, 0);
                   if (m == kMsgTimer && getppid() == 1) destroyWindow(w);  // the parent is gone
                   if (m == kMsgDestroy) postQuitMessage(0);
                   return defaultWindowProc(w, m, wp, lp);
                 },
                 {}});
  for (uint32_t m : {kMsgDouble, kMsgAskBack, kMsgStrayCount, kMsgEcho})
    if (!acceptFromPeers(u"CPWINDOW", m)) return 4;
  CreateWindowParams params;
  params.className = u"CPWINDOW";
  params.title = u"Tunora";
  params.style = kStyleVisible;
  Window w = createWindow(params);
  if (!w) return 3;
  setTimer(w, 1, 200);
  Message msg;
  while (getMessage(&msg)) dispatchMessage(msg);
  unpublishWindows();
  return 0;
}

// Pumps until done() or a generous deadline (the other process has to start).
template <typename Done>
bool pumpUntil(Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pumpPendingMessages();
    usleep(1000);
  }
  return true;
}

TEST(WindowPeer, FindSendBroadcastAndCloseAcrossProcesses) {
  fs::path dir = fs::temp_directory_path() / ("tunora_peer_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  setenv("TUNORA_WINDOW_PEER_DIR", dir.c_str(), 1);
  ASSERT_TRUE(publishWindows());
  uint32_t ping = registerMessage(kPingName);

  std::vector<WParam> pings;
  registerClass({u"PeerParentWnd", 0,
                 [&](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                   if (m == kMsgPing) pings.push_back(wp);
                   if (m == kMsgAnswerBack) return 7;
                   return defaultWindowProc(w, m, wp, lp);
                 },
                 {}});
  ASSERT_TRUE(acceptFromPeers(u"PeerParentWnd", kMsgPing));
  ASSERT_TRUE(acceptFromPeers(u"PeerParentWnd", kMsgAnswerBack));
  CreateWindowParams params;
  params.className = u"PeerParentWnd";
  params.title = u"Parent";
  Window parent = createWindow(params);
  ASSERT_TRUE(parent);

  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string flag = std::string(kChildFlag) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(flag.data());
  env.push_back(nullptr);
  char* argv[] = {self.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);

  Window running;
  ASSERT_TRUE(pumpUntil([&] { return bool(running = findWindow(u"cpwindow", u"Tunora")); }));
  EXPECT_FALSE(windowExists(running));  // it stands for a window elsewhere
  EXPECT_EQ(sendMessage(running, kMsgDouble, 21, 0), 42);
  EXPECT_EQ(sendMessage(running, kMsgAskBack, 0, 0), 8);

  // Messages that do not cross: the system messages whose parameters point
  // into memory, the program messages the window did not accept (whatever
  // their parameters mean to it) and numbers past the registered range. A
  // send is answered 0, a post is dropped, and the other process neither
  // reads nor writes at the address given nor acts on them (before, it
  // read a title from address 0x10, or took a record at 0x10, and crashed).
  struct Refused {
    uint32_t message;
    WParam wParam;
    LParam lParam;
  };
  const Refused refused[] = {
      {kMsgSetText, 0, 0x10},        {kMsgGetText, 64, 0x10},      {kMsgEraseBackground, 0x10, 0},
      {kMsgNotify, 1, 0x10},         {kMsgDrawItem, 1, 0x10},      {kMsgCreate, 0, 0x10},
      {kMsgSetFont, 0x10, 1},        {kMsgQuit, 0, 0},             {kMsgTakeRecord, 0, 0x10},
      {kMsgEndProcess, 0, 0},        {kMsgUser, 0, 0x10},          {kMsgRegisteredFirst - 1, 0, 0x10},
      {0x10000, 0, 0x10},            {0xFFFFFFFF, 0, 0x10},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(sendMessage(running, r.message, r.wParam, r.lParam), 0) << std::hex << r.message;
    postMessage(running, r.message, r.wParam, r.lParam);
  }
  // A broadcast reaches the windows that accept its program message only.
  broadcastMessage(kMsgPrivateEcho, 11, 0);
  broadcastMessage(kMsgEcho, 12, 0);
  EXPECT_TRUE(pumpUntil([&] { return !pings.empty(); }));
  EXPECT_EQ(sendMessage(running, kMsgDouble, 4, 0), 8);  // still there and answering
  EXPECT_EQ(sendMessage(running, kMsgStrayCount, 0, 0), 0);
  EXPECT_TRUE(findWindow(u"CPWINDOW", u"Tunora"));             // title unchanged
  pumpPendingMessages();
  EXPECT_EQ(pings, std::vector<WParam>{12});
  pings.clear();

  broadcastMessage(ping, 99, 0);
  EXPECT_TRUE(pumpUntil([&] { return !pings.empty(); }));
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0], 99u);  // the child heard the same registered number

  EXPECT_TRUE(postMessage(running, kMsgClose, 0, 0));
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(findWindow(u"CPWINDOW", u"Tunora"));
  EXPECT_EQ(sendMessage(running, kMsgDouble, 21, 0), 0);

  destroyWindow(parent);
  unpublishWindows();
  fs::remove_all(dir);
}

// Only program messages can be opened to other processes.
TEST(WindowPeer, ClassesAcceptOnlyProgramMessages) {
  struct Case {
    const char16_t* className;
    uint32_t message;
    bool accepted;
  };
  const Case cases[] = {
      {u"PeerAcceptWnd", kMsgUser, true},
      {u"PeerAcceptWnd", kMsgUser + 211, true},
      {u"PeerAcceptWnd", kMsgRegisteredFirst - 1, true},
      {u"PeerAcceptWnd", kMsgSetText, false},          // system messages never cross
      {u"PeerAcceptWnd", kMsgUser - 1, false},
      {u"PeerAcceptWnd", kMsgClose, false},            // crosses anyway; nothing to open
      {u"PeerAcceptWnd", kMsgRegisteredFirst, false},  // registered: cross anyway
      {u"PeerAcceptWnd", 0x10000, false},
      {u"", kMsgUser + 211, false},
  };
  for (const Case& c : cases) EXPECT_EQ(acceptFromPeers(c.className, c.message), c.accepted) << std::hex << c.message;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kChildFlag)) return runChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
