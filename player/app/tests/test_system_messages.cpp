// The main window's shell and power messages: hide and show, the
// application switch, suspend, resume, power off and low power with their
// acknowledgements, the exit sequence, the dimming exchange with the shell
// window "MainMenu", navigation and help. The main window runs over a small
// skin on the headless screen; a top-level "listener" window of the test
// records every acknowledgement broadcast.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/main_window/system_messages.h"
#include "app/skin/image_cache.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/shell.h"
#include "plat/window.h"
#include "skin_fixture.h"

namespace tunora::mainwnd {
namespace {

// The first player session as both the window and the system flows see it:
// one call log, and a state that follows the calls the way the session's
// does (Stop stops, StopRecord leaves the programme running, CloseQuiet
// closes the source).
class FakeSession final : public MainWindowPlayer, public SystemPlayer {
 public:
  // MainWindowPlayer
  bool state(int32_t* s) override {
    *s = currentState;
    // Always succeeds and reports whatever currentState a case last set, so the window's flows
    // branch on it directly: setting kStateRecording before a suspend is what makes the suspend
    // choose StopRecord over Stop.
    return true;
  }
  uint32_t sourceType() override { return 0x40040001; }
  void showVideo(bool show) override { log.push_back(show ? "ShowVideo 1" : "ShowVideo 0"); }
  // Answers only ids already in `engine`; an unknown id returns false and leaves *value untouched.
  bool engineSetting(uint32_t id, uint32_t* value) override {
    auto it = engine.find(id);
    if (it == engine.end()) return false;
    *value = it->second;
    return true;
  }
  // Changes only the live value and leaves `stored` alone, which is how the exit cases tell a
  // change for the way out ("Set 11=1" logged while stored[11] stays 0) from a saved one.
  void setEngineSetting(uint32_t id, uint32_t value) override {
    engine[id] = value;
    log.push_back("Set " + std::to_string(id) + "=" + std::to_string(value));
  }
  // Writes both maps and logs "Save", so a persisted change is told apart from a live one by the
  // log prefix as well as by `stored`.
  void saveEngineSetting(uint32_t id, uint32_t value) override {
    engine[id] = value;
    stored[id] = value;
    log.push_back("Save " + std::to_string(id) + "=" + std::to_string(value));
  }
  void nextChannel() override { log.push_back("NextChannel"); }
  void previousChannel() override { log.push_back("PreviousChannel"); }
  // The index becomes the current channel, so currentChannelIndex() reads it back; a suspend's
  // deselect leaves it at -1.
  void selectChannelByIndex(int32_t index) override {
    log.push_back("SelectChannelByIndex " + std::to_string(index));
    channel = index;
  }
  // Left empty: no test here looks at file-type registration.
  void registerFileType(plat::StringView16) override {}
  // Only a recording state drops back to running; any other state is kept, so StopRecord never
  // stops the programme.
  void stopRecord() override {
    log.push_back("StopRecord");
    if (currentState == kStateRecording) currentState = kStateRunning;
  }
  void play(uint32_t arg) override { log.push_back("Play " + std::to_string(arg)); }
  void pause() override { log.push_back("Pause"); }
  void suspend() override { log.push_back("Suspend"); }
  // SystemPlayer
  int32_t currentChannelIndex() override { return channel; }
  uint32_t channelCount() override { return channels; }
  // Sets stopped whatever the state was before.
  void stop() override {
    log.push_back("Stop");
    currentState = kStateStopped;
  }
  // Zeroes the state, so a later state() reads 0 rather than any of the named states a case set.
  void closeQuiet() override {
    log.push_back("CloseQuiet");
    currentState = 0;
  }
  // `output` starts at -1, so a test can tell "never called" from hidden (0) and shown (1).
  void setOutput(bool shown) override {
    output = shown ? 1 : 0;
    log.push_back(shown ? "Output 1" : "Output 0");
  }

  int32_t currentState = kStateRunning;
  int32_t channel = 3;
  uint32_t channels = 12;
  int output = -1;
  // Ids 11 and 23 start at 0 and 1; the dimming test watches engine[23] fall to 0 when dimmed and
  // return to 1 when undimmed in full screen.
  std::map<uint32_t, uint32_t> engine{{11, 0}, {23, 1}};
  // Only id 11 has a stored value; the exit cases reset it before each window so one case's exit
  // does not carry into the next.
  std::map<uint32_t, uint32_t> stored{{11, 0}};
  std::vector<std::string> log;
};

// A device shell stand-in in this process: the window titled "MainMenu"
// answering the dimming exchange and recording what reaches it.
class ShellWindow {
 public:
  // Registers the class once per process and reuses it afterwards, gives the window
  // kShellWindowTitle so the main window can find it by title, and stores `this` as user data so
  // the static proc reaches the replies.
  ShellWindow(plat::LResult registerReply, plat::LResult dimState) : registerReply_(registerReply), state_(dimState) {
    if (!plat::isClassRegistered(u"TestShell")) {
      plat::WindowClass c;
      c.name = u"TestShell";
      c.proc = &ShellWindow::proc;
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"TestShell";
    p.title = kShellWindowTitle;
    window_ = plat::createWindow(p);
    plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  }
  // User data is cleared first, so a message arriving during destruction finds null and goes to
  // the default proc instead of this object.
  ~ShellWindow() {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  struct Received {
    uint32_t message;
    plat::WParam wParam;
    plat::LParam lParam;
  };
  // Every registered message in arrival order, whatever reply it got; the dimming test checks that
  // the first two are the register and the query.
  std::vector<Received> received;

 private:
  // Only registered messages are recorded; ordinary window messages pass to the default proc. For
  // WM_QL_DIMCTL, wParam 0 gets registerReply_ and wParam 2 gets state_; any other word, and any
  // other registered message, gets 0.
  static plat::LResult proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    auto* self = reinterpret_cast<ShellWindow*>(plat::userData(w));
    if (!self || msg < plat::kMsgRegisteredFirst) return plat::defaultWindowProc(w, msg, wp, lp);
    self->received.push_back({msg, wp, lp});
    if (msg == plat::registerMessage("WM_QL_DIMCTL")) {
      if (wp == 0) return self->registerReply_;
      if (wp == 2) return self->state_;
    }
    return 0;
  }
  plat::Window window_;
  plat::LResult registerReply_;
  plat::LResult state_;
};

// Records the acknowledgements every top-level window hears.
class Listener {
 public:
  // Built the same way as the shell window, but with no title, so it stands for any other
  // top-level window that hears a broadcast.
  Listener() {
    if (!plat::isClassRegistered(u"TestAckListener")) {
      plat::WindowClass c;
      c.name = u"TestAckListener";
      c.proc = &Listener::proc;
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"TestAckListener";
    window_ = plat::createWindow(p);
    plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  }
  ~Listener() {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  // Turns the name into its registered number and counts how often that number was heard.
  int count(const char* name) const {
    const uint32_t n = plat::registerMessage(name);
    return static_cast<int>(std::count(heard.begin(), heard.end(), n));
  }
  std::vector<uint32_t> heard;
  // Parallel to `heard` index by index; params.back() belongs to the last registered message
  // heard.
  std::vector<std::pair<plat::WParam, plat::LParam>> params;

 private:
  // Records only while self is set and the message is registered, and always passes it on to the
  // default proc, so listening changes nothing for the sender.
  static plat::LResult proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    auto* self = reinterpret_cast<Listener*>(plat::userData(w));
    if (self && msg >= plat::kMsgRegisteredFirst) {
      self->heard.push_back(msg);
      self->params.emplace_back(wp, lp);
    }
    return plat::defaultWindowProc(w, msg, wp, lp);
  }
  plat::Window window_;
};

// The acknowledgement names the listener counts. Inside a loop the tests compare a count before
// and after the request, since the listener keeps what earlier cases heard.
constexpr char kSuspendAck[] = "_KESTRIN_Technology,Inc._TVPlayer_PowerSuspend_Acknowledge_";
constexpr char kResumeAck[] = "_KESTRIN_Technology,Inc._TVPlayer_PowerResume_Acknowledge_";
constexpr char kOffAck[] = "_KESTRIN_Technology,Inc._TVPlayer_OFF_Acknowledge_";

class SystemMessagesTest : public ::testing::Test {
 protected:
  // Saves the screen size for TearDown, installs the headless screen, empties the image cache so
  // no image from an earlier test is reused, and opens a minimal skin: one 800x480 control panel
  // with zero buttons.
  void SetUp() override {
    savedScreen_ = plat::screenSize();
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    doc = std::make_unique<skin::SkinDocument>();
    ASSERT_TRUE(doc->openMemory(
        "<Skin><Window name=\"ControlPanelWindow\"><Item name=\"CPWndRect\" value=\"0,0,800,480\"/>"
        "<Item name=\"CPWndBtNum\" value=\"0\"/></Window></Skin>",
        dev.progDevice()));
  }
  // The window goes first, then pending messages are pumped, so whatever its destruction posted is
  // handled while the session and listener still exist.
  void TearDown() override {
    wnd.reset();
    plat::pumpPendingMessages();
    plat::setScreenSize(savedScreen_);
  }
  // One session serves as both the player and the system side; exit logs "Quit" and counts, and
  // text returns the key itself so a test compares keys. After Create the window proc is wrapped
  // to record command ids, start-up messages are pumped and the log is cleared, so each test sees
  // only what its own messages cause.
  CMainWnd& create() {
    MainWindowContext c;
    c.mainDocument = [this] { return doc.get(); };
    c.player = &session;
    c.system = &session;
    c.exit = [this] {
      session.log.push_back("Quit");
      ++quits;
    };
    c.saveState = [this] {
      // Anything broadcast so far reaches the listener now: an answer sent
      // before the save would be seen here.
      plat::pumpPendingMessages();
      offAcksAtSave = listener.count(kOffAck);
      session.log.push_back("SaveState");
    };
    c.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    wnd = std::make_unique<CMainWnd>(std::move(c));
    EXPECT_TRUE(wnd->Create());
    // Record what reaches the window besides its own handling.
    const plat::Window w = wnd->window();
    // Commands are recorded before being passed on, so one the window handles itself is still
    // seen.
    previous_ = plat::setWindowProc(w, [this](plat::Window t, uint32_t m, plat::WParam wp, plat::LParam lp) {
      if (m == plat::kMsgCommand) commands.push_back(plat::commandId(wp));
      return plat::callWindowProc(previous_, t, m, wp, lp);
    });
    plat::pumpPendingMessages();
    session.log.clear();
    return *wnd;
  }
  // Posts and then pumps, so on return the message and anything it posted in turn have been
  // handled.
  void send(const char* name, plat::WParam wp = 0, plat::LParam lp = 0) {
    plat::postMessage(wnd->window(), plat::registerMessage(name), wp, lp);
    plat::pumpPendingMessages();
  }
  bool logHas(const std::string& entry) const {
    return std::find(session.log.begin(), session.log.end(), entry) != session.log.end();
  }
  // A missing entry gives the log size, so tests assert presence before comparing positions.
  size_t logIndex(const std::string& entry) const {
    return static_cast<size_t>(std::find(session.log.begin(), session.log.end(), entry) - session.log.begin());
  }

  skin::testing::TempDevice dev;
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  plat::Size savedScreen_;
  std::unique_ptr<skin::SkinDocument> doc;
  FakeSession session;
  Listener listener;
  int quits = 0;
  int offAcksAtSave = -1;
  std::vector<uint16_t> commands;
  plat::WindowProc previous_;
  // Members are destroyed in reverse order, so wnd, declared last, goes before the session and
  // listener its callbacks use.
  std::unique_ptr<CMainWnd> wnd;
};

// Both name pairs run the same steps: a hide logs ShowVideo 0 then Output 0, a show logs them in
// the reverse order, Output 1 then ShowVideo 1.
TEST_F(SystemMessagesTest, HideAndShowRequestsByEveryName) {
  struct Case {
    const char* hide;
    const char* show;
  } cases[] = {{"WM_PMP_PLAYER_HIDE", "WM_PMP_PLAYER_SHOW"}, {"APP_HIDE", "APP_SHOW"}};
  CMainWnd& w = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hide);
    session.log.clear();
    send(c.hide);
    EXPECT_FALSE(plat::isWindowVisible(w.window()));
    EXPECT_EQ(session.output, 0);
    EXPECT_FALSE(w.videoShown());
    EXPECT_EQ(session.log, (std::vector<std::string>{"ShowVideo 0", "Output 0"}));
    session.log.clear();
    send(c.show);
    EXPECT_TRUE(plat::isWindowVisible(w.window()));
    EXPECT_EQ(session.output, 1);
    EXPECT_TRUE(w.videoShown());
    EXPECT_EQ(session.log, (std::vector<std::string>{"Output 1", "ShowVideo 1"}));
  }
  // The engine's own hide and show events run the same steps.
  VexoEventApplicationHide hide;
  w.Event(&hide);
  EXPECT_FALSE(plat::isWindowVisible(w.window()));
  EXPECT_EQ(session.output, 0);
  VexoEventApplicationShow show;
  w.Event(&show);
  EXPECT_TRUE(plat::isWindowVisible(w.window()));
  EXPECT_EQ(session.output, 1);
  // A service change sets the remembered output value again.
  w.system()->hide();
  session.log.clear();
  VexoEventServiceChanged changed;
  w.Event(&changed);
  EXPECT_TRUE(logHas("Output 0"));
}

// Only lParam exactly 0x10000 (low word 0, high word 1) acts, whatever wParam is; it shows the
// window and issues one kPlay. 0x10001 has low word 1 and 0x20000 high word 2, so both are
// ignored.
TEST_F(SystemMessagesTest, SwitchAppOnlyForTheShellsBackToPlayerPair) {
  struct Case {
    plat::WParam wp;
    plat::LParam lp;
    bool acts;
  } cases[] = {
      {0, 0x10000, true},   // low word 0, high word 1
      {7, 0x10000, true},   // wParam plays no part
      {0, 1, false},        // what the player itself sends the shell
      {0, 0, false},
      {0, 0x10001, false},
      {0, 0x20000, false},
  };
  CMainWnd& w = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lp);
    plat::showWindow(w.window(), false);
    commands.clear();
    send("WM_QL_SWITCHAPP", c.wp, c.lp);
    EXPECT_EQ(plat::isWindowVisible(w.window()), c.acts);
    EXPECT_EQ(commands, c.acts ? std::vector<uint16_t>{cmd::kPlay} : std::vector<uint16_t>{});
  }
}

// Each state picks its stop call: recording gives StopRecord, running and paused give Stop.
// Channel 5 and the state are remembered, the stop comes before the deselect to -1, and one
// acknowledgement goes out with 0,0 and no quit.
TEST_F(SystemMessagesTest, SuspendStopsDeselectsThenAcknowledges) {
  struct Case {
    int32_t state;
    const char* stopCall;
  } cases[] = {{kStateRunning, "Stop"}, {kStateRecording, "StopRecord"}, {kStatePaused, "Stop"}};
  CMainWnd& w = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopCall);
    session.log.clear();
    session.currentState = c.state;
    session.channel = 5;
    const int acks = listener.count(kSuspendAck);
    send("_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_");
    EXPECT_EQ(w.system()->rememberedChannel(), 5);
    EXPECT_EQ(w.system()->rememberedState(), c.state);
    ASSERT_TRUE(logHas(c.stopCall));
    ASSERT_TRUE(logHas("SelectChannelByIndex -1"));
    EXPECT_LT(logIndex(c.stopCall), logIndex("SelectChannelByIndex -1"));
    EXPECT_EQ(listener.count(kSuspendAck), acks + 1);
    EXPECT_EQ(listener.params.back(), (std::pair<plat::WParam, plat::LParam>{0, 0}));
    EXPECT_EQ(quits, 0);
  }
}

// A fresh window per case, since what a suspend remembers lives with the window. Remembered -1
// reselects channel 0; zero channels or no suspend reselect nothing; full screen is switched on
// first to show that a resume leaves it.
TEST_F(SystemMessagesTest, ResumeReselectsOnlyARememberedChannel) {
  struct Case {
    const char* name;
    bool suspendFirst;
    int32_t channelAtSuspend;
    uint32_t channels;
    const char* expectedSelect;  // null: no reselection
  } cases[] = {
      {"remembered channel", true, 5, 12, "SelectChannelByIndex 5"},
      {"no channel then: the first", true, -1, 12, "SelectChannelByIndex 0"},
      {"no channels any more", true, 5, 0, nullptr},
      {"resume without a suspend", false, 5, 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMainWnd& w = create();
    session.channel = c.channelAtSuspend;
    session.channels = c.channels;
    if (c.suspendFirst) send("_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_");
    plat::postMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
    plat::pumpPendingMessages();
    ASSERT_TRUE(w.fullScreen());
    session.log.clear();
    const int acks = listener.count(kResumeAck);
    send("_KESTRIN_Technology,Inc._All_APP_PowerResume_Request_");
    const bool selected = std::any_of(session.log.begin(), session.log.end(),
                                      [](const std::string& s) { return s.rfind("SelectChannelByIndex", 0) == 0; });
    if (c.expectedSelect)
      EXPECT_TRUE(logHas(c.expectedSelect));
    else
      EXPECT_FALSE(selected);
    EXPECT_FALSE(w.fullScreen());
    EXPECT_EQ(listener.count(kResumeAck), acks + 1);
    wnd.reset();
    plat::pumpPendingMessages();
  }
}

// Hides the window, marks the power-off pending and saves before answering: offAcksAtSave 0 shows
// the save saw no acknowledgement yet, and exactly one came after.
TEST_F(SystemMessagesTest, PowerOffSavesEverythingBeforeTheAcknowledgement) {
  CMainWnd& w = create();
  send("_KESTRIN_Technology,Inc._All_APP_PowerOFF_Request_");
  EXPECT_FALSE(plat::isWindowVisible(w.window()));
  EXPECT_TRUE(w.system()->powerOffPending());
  EXPECT_EQ(offAcksAtSave, 0) << "the answer went out before the settings and playlists were saved";
  EXPECT_EQ(listener.count(kOffAck), 1);
  EXPECT_EQ(session.log, (std::vector<std::string>{"CloseQuiet", "Set 11=1", "SaveState", "Quit"}));
}

// All three ways out close, set 11 to 1 and quit, with no SaveState and no acknowledgement.
TEST_F(SystemMessagesTest, ExitAndLowPowerCloseWithoutAcknowledgement) {
  struct Case {
    const char* name;
    std::function<void(CMainWnd&)> trigger;
  } cases[] = {
      {"APP_LOWPOWER", [this](CMainWnd&) { send("APP_LOWPOWER"); }},
      {"close", [](CMainWnd& w) { plat::sendMessage(w.window(), plat::kMsgClose); }},
      {"exit command", [](CMainWnd& w) {
         plat::postMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kExit, 0), 0);
         plat::pumpPendingMessages();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.engine[11] = 0;  // each case starts a fresh, unmuted player
    session.stored[11] = 0;
    CMainWnd& w = create();
    quits = 0;
    c.trigger(w);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(session.log, (std::vector<std::string>{"CloseQuiet", "Set 11=1", "Quit"}));
    // The mute is for the way out only: the stored value stays.
    EXPECT_EQ(session.stored[11], 0u);
    EXPECT_EQ(listener.count(kOffAck), 0);
    wnd.reset();
    plat::pumpPendingMessages();
  }
}

// No window carries the shell title, so dimming stays unsupported: a change with bit 31 set is
// ignored, setting 23 is not touched, and navigation leaves the player visible.
TEST_F(SystemMessagesTest, WithoutTheShellNoDimmingAndNavigationDoesNothing) {
  CMainWnd& w = create();
  EXPECT_FALSE(w.system()->dimmingSupported());
  send("WM_QL_DIMCTL", 3, static_cast<plat::LParam>(0x80000000u));
  EXPECT_FALSE(w.dimmed());
  EXPECT_FALSE(logHas("Set 23=0"));
  plat::postMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kNavigation, 0), 0);
  plat::pumpPendingMessages();
  EXPECT_TRUE(plat::isWindowVisible(w.window()));
}

// The shell answers 1 to the register and a bit-31 value to the query, so the window starts dimmed
// with engine[23] at 0. 0x7FFFFFFF has bit 31 clear and undims; in full screen that also sets 23
// back to 1.
TEST_F(SystemMessagesTest, DimmingExchangeWithTheShell) {
  const uint32_t dim = plat::registerMessage("WM_QL_DIMCTL");
  {
    // The shell says dimming is supported and the screen is dimmed now.
    ShellWindow shell(1, static_cast<plat::LResult>(static_cast<int32_t>(0x80000000u)));
    CMainWnd& w = create();
    ASSERT_GE(shell.received.size(), 2u);
    EXPECT_EQ(shell.received[0].message, dim);
    EXPECT_EQ(shell.received[0].wParam, kDimRegister);
    EXPECT_EQ(shell.received[0].lParam, static_cast<plat::LParam>(w.window().id));
    EXPECT_EQ(shell.received[1].wParam, kDimQuery);
    EXPECT_TRUE(w.system()->dimmingSupported());
    EXPECT_TRUE(w.dimmed());
    EXPECT_EQ(session.engine[23], 0u);

    // Undimmed in window mode: the video plane stays as it is; in full
    // screen it comes back.
    session.log.clear();
    send("WM_QL_DIMCTL", 3, 0);
    EXPECT_FALSE(w.dimmed());
    EXPECT_FALSE(logHas("Set 23=1"));
    plat::postMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
    plat::pumpPendingMessages();
    send("WM_QL_DIMCTL", 3, static_cast<plat::LParam>(0x80000000u));
    EXPECT_TRUE(w.dimmed());
    EXPECT_EQ(session.engine[23], 0u);
    send("WM_QL_DIMCTL", 3, 0x7FFFFFFF);  // bit 31 clear: not dimmed
    EXPECT_FALSE(w.dimmed());
    EXPECT_EQ(session.engine[23], 1u);
    // Other exchange words are not changes.
    send("WM_QL_DIMCTL", 2, static_cast<plat::LParam>(0x80000000u));
    EXPECT_FALSE(w.dimmed());

    // Navigation hands over to the shell and hides the player.
    shell.received.clear();
    plat::postMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kNavigation, 0), 0);
    plat::pumpPendingMessages();
    ASSERT_EQ(shell.received.size(), 1u);
    EXPECT_EQ(shell.received[0].message, plat::registerMessage("WM_QL_SWITCHAPP"));
    EXPECT_EQ(shell.received[0].wParam, 0u);
    EXPECT_EQ(shell.received[0].lParam, 1);
    EXPECT_FALSE(plat::isWindowVisible(w.window()));

    // Going away, the window tells the shell.
    shell.received.clear();
    const plat::Window main = w.window();
    wnd.reset();
    ASSERT_EQ(shell.received.size(), 1u);
    EXPECT_EQ(shell.received[0].wParam, kDimUnregister);
    EXPECT_EQ(shell.received[0].lParam, static_cast<plat::LParam>(main.id));
  }
  {
    // A shell without dimming: changes it sends are ignored.
    ShellWindow shell(0, static_cast<plat::LResult>(static_cast<int32_t>(0x80000000u)));
    CMainWnd& w = create();
    EXPECT_FALSE(w.system()->dimmingSupported());
    // With 0 answered to the register, only the register message reaches the shell.
    EXPECT_EQ(shell.received.size(), 1u) << "no state query without support";
    send("WM_QL_DIMCTL", 3, static_cast<plat::LParam>(0x80000000u));
    EXPECT_FALSE(w.dimmed());
    wnd.reset();
  }
}

// Help opens the program folder plus "help\\" plus the text for "/Help/FileName". Success and
// result 5 show no box; file-not-found shows HelpFileNotFound; general failure and no association
// show BrowserNotFound, each as one box captioned "Warning!".
TEST(SystemHelpTest, HelpOpensTheLanguagesFileAndExplainsFailures) {
  skin::testing::TempDevice dev;
  struct Case {
    int32_t result;
    const char* expectedText;  // null: no box
  } cases[] = {
      {plat::kShellOpenOk, nullptr},
      {plat::kShellErrorFileNotFound, "/MainWindow/HelpFileNotFound"},
      {plat::kShellErrorGeneralFailure, "/MainWindow/BrowserNotFound"},
      {plat::kShellErrorNoAssociation, "/MainWindow/BrowserNotFound"},
      {5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    std::vector<plat::String16> opened;
    std::vector<std::pair<plat::String16, plat::String16>> boxes;
    SystemMessages::Services s;
    s.text = [](std::string_view key) {
      return key == "/Help/FileName" ? plat::String16(u"help_ja.htm") : plat::utf8ToUtf16(key);
    };
    s.shellOpen = [&](plat::StringView16 path) {
      opened.emplace_back(path);
      return c.result;
    };
    s.messageBox = [&](plat::StringView16 text, plat::StringView16 caption) { boxes.emplace_back(text, caption); };
    SystemMessages m(std::move(s));
    m.help();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], plat::programDirectory() + u"help\\help_ja.htm");
    if (c.expectedText) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].first, plat::utf8ToUtf16(c.expectedText));
      EXPECT_EQ(boxes[0].second, u"Warning!");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

}  // namespace
}  // namespace tunora::mainwnd
