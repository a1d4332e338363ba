// The main window's clock, signal and battery indicators and its progress
// slider over the shipped default skin: where they are, what the time
// offset, signal and battery events do to them, and full screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "controls/message_dialog.h"
#include "plat/controls.h"
#include "plat/dialog.h"
#include "controls/indicators.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/paths.h"

namespace tunora::mainwnd {
namespace {

// The settings part of the player session: engine settings kept as written.
class SettingsPlayer final : public MainWindowPlayer {
 public:
  // Always reports the stopped state and success, so nothing in these tests sees playback under
  // way.
  bool state(int32_t* s) override {
    *s = kStateStopped;
    return true;
  }
  uint32_t sourceType() override { return 0; }
  void showVideo(bool) override {}
  // Looks the id up in the engine map; an id never written returns false and leaves *value as it
  // was.
  bool engineSetting(uint32_t id, uint32_t* value) override {
    auto it = engine.find(id);
    if (it == engine.end()) return false;
    *value = it->second;
    return true;
  }
  // Setting and saving both write the same map entry, so a later engineSetting read sees either
  // kind of write and the tests cannot tell them apart.
  void setEngineSetting(uint32_t id, uint32_t value) override { engine[id] = value; }
  void saveEngineSetting(uint32_t id, uint32_t value) override { engine[id] = value; }
  void nextChannel() override {}
  void previousChannel() override {}
  void selectChannelByIndex(int32_t) override {}
  void registerFileType(plat::StringView16) override {}
  void stopRecord() override {}
  void play(uint32_t) override {}
  void pause() override {}
  void suspend() override {}
  // Starting values: id 10 holds 50 and id 11 holds 0. The volume test reads 10 as the volume and
  // 11 as the mute flag, which the mute command sets to 1.
  std::map<uint32_t, uint32_t> engine{{10, 50}, {11, 0}};
};

class MainWindowStatusTest : public ::testing::Test {
 protected:
  // Order matters here. The path config is saved before it is changed so TearDown can restore it.
  // The program directory points at TUNORA_PROGRAM_DIR so the shipped default skin is found. The
  // screen size is set before the screen is installed.
  void SetUp() override {
    savedPaths_ = plat::currentPathConfig();
    plat::PathConfig c = savedPaths_;
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    // Clearing and enabling the image cache makes each test load the skin's images afresh.
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    // An ASSERT in SetUp ends the test before its body runs if configure does not return 1. The
    // skin set is then bound, and the player is put in the context, before the context is handed
    // to CMainWnd.
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    bindSkinSet(context, skins);
    context.player = &player;
    window = std::make_unique<CMainWnd>(context);
    ASSERT_TRUE(window->Create());
    // Pumping after Create lets messages posted during creation run before a test inspects the
    // child windows.
    plat::pumpPendingMessages();
  }
  // Undoes SetUp in reverse. The window goes first, and its pending messages are pumped while the
  // skins are still open. Then the skins are closed, the cache is emptied and disabled, and the
  // saved paths are put back.
  void TearDown() override {
    window.reset();
    plat::pumpPendingMessages();
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::configurePaths(savedPaths_);
  }
  // A key missing from the main skin yields an empty Rect, so a missing entry shows up as a failed
  // comparison rather than an exception.
  plat::Rect skinRect(const char* section, const char* key) {
    return skins.main()->getRect(section, key).value_or(plat::Rect{});
  }

  plat::PathConfig savedPaths_;
  // The ScopedClock member installs the virtual clock for the fixture's whole life; members are
  // built in declaration order, so clock exists before scoped takes it.
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinSet skins{plat::programDirectory()};
  SettingsPlayer player;
  MainWindowContext context;
  std::unique_ptr<CMainWnd> window;
};

// Each indicator's rectangle within its parent must equal the rectangle the skin gives for it, and
// each indicator must be visible.
TEST_F(MainWindowStatusTest, ChildrenSitAtTheirSkinRectangles) {
  const StatusPanel& s = window->status();
  struct Child {
    plat::Window window;
    const char* section;
    const char* key;
  } children[] = {
      {s.clock(), "ControlPanelWindow", "TimeRect"},
      {s.signal(), "ControlPanelWindow", "SignalRect"},
      {s.battery(), "BatteryWindow", "BatteryRect"},
      {s.progress(), "ControlPanelWindow", "ProgBarRect"},
  };
  for (const Child& c : children) {
    // Labels any failure in this iteration with the skin key.
    SCOPED_TRACE(c.key);
    // ASSERT returns from the whole test, so a missing child stops the remaining checks rather
    // than comparing an empty handle.
    ASSERT_TRUE(c.window);
    EXPECT_EQ(plat::windowRectInParent(c.window), skinRect(c.section, c.key));
    EXPECT_TRUE(plat::isWindowVisible(c.window));
  }
  EXPECT_FALSE(plat::isWindowEnabled(s.progress()));  // no seeking until playback makes it so
  // Writes what the screen composes as a PNG under TUNORA_SHOT_DIR; the test only checks that the
  // write did not fail.
  const auto shot = std::filesystem::path(TUNORA_SHOT_DIR) / "main_status.png";
  EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), shot)));
}

TEST_F(MainWindowStatusTest, EventsReachTheIndicators) {
  const StatusPanel& s = window->status();
  // A battery event with 50 and true is not consumed (Event returns false), yet it must leave the
  // battery view on frame 9.
  VexoEventBatteryStatus battery(50, true);
  EXPECT_FALSE(window->Event(&battery));
  controls::BatteryView bv;
  ASSERT_TRUE(controls::GetBatteryView(s.battery(), &bv));
  EXPECT_EQ(bv.frame, 9);

  // Signal events are consumed. The event (0, 9) shows the indicator at level 5, and (2, 1) hides
  // it while its level still reads 1.
  VexoEventSignalChanged strong(0, 9);
  EXPECT_TRUE(window->Event(&strong));
  EXPECT_EQ(controls::SignalLevel(s.signal()), 5);
  EXPECT_TRUE(plat::isWindowVisible(s.signal()));
  VexoEventSignalChanged hide(2, 1);
  EXPECT_TRUE(window->Event(&hide));
  EXPECT_FALSE(plat::isWindowVisible(s.signal()));
  EXPECT_EQ(controls::SignalLevel(s.signal()), 1);

  // Two halves of a file-time difference: -1 hour.
  const int64_t hour = -3600LL * static_cast<int64_t>(plat::kFileTimePerSecond);
  // The event takes the offset as two ints. The high 32 bits come from shifting the unsigned form
  // right, and the low 32 from truncating it. Because the value is negative, the high half has its
  // top bit set and arrives as a negative int. The window must rebuild exactly the same 64-bit
  // value from both halves.
  VexoEventTimeChanged offset(static_cast<int>(static_cast<uint64_t>(hour) >> 32),
                              static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(hour))));
  // The event is not consumed, but timeOffset must then hold the full 64-bit value.
  EXPECT_FALSE(window->Event(&offset));
  EXPECT_EQ(s.timeOffset(), hour);
}

TEST_F(MainWindowStatusTest, FullScreenHidesThemAndWindowModeBringsThemBack) {
  const StatusPanel& s = window->status();
  // fullScreen() is checked straight after the send, so the command has to be handled within
  // sendMessage.
  plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
  ASSERT_TRUE(window->fullScreen());
  // In full screen none of the four children stays visible; leaving full screen must make all four
  // visible again.
  for (plat::Window w : {s.clock(), s.signal(), s.battery(), s.progress()}) EXPECT_FALSE(plat::isWindowVisible(w));
  plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOff, 0), 0);
  ASSERT_FALSE(window->fullScreen());
  for (plat::Window w : {s.clock(), s.signal(), s.battery(), s.progress()}) EXPECT_TRUE(plat::isWindowVisible(w));
}

TEST_F(MainWindowStatusTest, TheVolumePanelCarriesTheVolumeCommands) {
  windows::VexoVolumePanel* panel = window->volumePanel();
  ASSERT_TRUE(panel);  // the default skin asks for the bar
  // The panel's window must be of the volume bar class and sit at the skin's VolumeRect.
  EXPECT_EQ(plat::className(panel->window()), windows::kVolumeBarClass);
  EXPECT_TRUE(plat::isWindowVisible(panel->window()));
  EXPECT_EQ(plat::windowRectInParent(panel->window()), skinRect("ControlPanelWindow", "VolumeRect"));
  EXPECT_EQ(player.engine[10], 44u);  // 50 stored as its level's volume
  // Volume up takes the stored value from 44 to 55.
  plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kVolumeUp, 0), 0);
  EXPECT_EQ(player.engine[10], 55u);
  // Muting writes 1 to id 11 and leaves the stored volume under id 10 at 55.
  plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kMuteToggle, 0), 0);
  EXPECT_EQ(player.engine[11], 1u);
  EXPECT_TRUE(window->muted());
  EXPECT_EQ(player.engine[10], 55u);
  const auto shot = std::filesystem::path(TUNORA_SHOT_DIR) / "main_volume_muted.png";
  EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), shot)));
  // Full screen hides the volume panel along with the status children.
  plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
  EXPECT_FALSE(plat::isWindowVisible(panel->window()));
}

// Open file: no card -> the box and nothing else; with the file browser it
// takes the choice; otherwise the system's open-file dialog with the stream
// filter comes up (cancelled here, so nothing opens).
TEST_F(MainWindowStatusTest, OpenFileNeedsTheCardAndChoosesHowToAsk) {
  // Each case is one path through the open command: whether a card is present, whether a
  // file-browser hook is given, and what is expected to come up.
  struct Case {
    const char* what;
    bool card;
    bool browser;
    std::vector<std::string> seen;  // boxes and dialogs that came up, in order
    int browserRuns;
    int channelListHides;
  } cases[] = {
      {"no card", false, true, {"box /Mainwindow/NoSDCard"}, 0, 0},
      {"the file browser", true, true, {}, 1, 1},
      {"the system dialog", true, false, {"open-file dialog Streams(*.ts, *.trp, *.mfs, *.msf)"}, 0, 1},
  };
  // Each case rebuilds the window from a copy of the fixture's context with its own hooks, so
  // hooks from one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int browserRuns = 0, hides = 0;
    std::vector<std::string> seen;
    // The old window is destroyed before the new one is built.
    window.reset();
    MainWindowContext ctx = context;
    // The text hook returns the key itself, which is why the expected strings are keys such as
    // /Mainwindow/NoSDCard.
    ctx.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    ctx.storageCard.present = [&] { return c.card; };
    // The browser hook is installed only for cases that want it; the comma expression counts the
    // run and returns true.
    if (c.browser) ctx.openFileBrowser = [&] { return ++browserRuns, true; };
    ctx.hideChannelList = [&] { ++hides; };
    window = std::make_unique<CMainWnd>(ctx);
    ASSERT_TRUE(window->Create());
    // The Open button is enabled through an enable-button event before the command is sent, and
    // the ASSERT confirms that it took effect.
    VexoEventEnableButton enable;
    enable.SetButtonEnabled(VexoEventEnableButton::Open, true);
    window->Event(&enable);
    ASSERT_TRUE(plat::isWindowEnabled(window->button(cmd::kOpen)));
    // Whatever comes up modally is noted and dismissed, as a user would.
    plat::setModalIdleHook([&] {
      // MessageDialogRequest yields null when no box is found, and the hook then falls through to
      // look for a dialog.
      const plat::Window box = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
      if (controls::DialogRequest* r = controls::MessageDialogRequest(box)) {
        seen.push_back("box " + plat::utf16ToUtf8(r->message));
        // Answers the box with 1 and returns, so one idle call never handles both a box and a
        // dialog.
        controls::EndMessageDialog(box, 1);
        return;
      }
      // Any visible top-level dialog is taken to be the open-file dialog.
      for (plat::Window t : plat::topLevelWindows()) {
        if (!plat::isDialog(t) || !plat::isWindowVisible(t)) continue;
        // The filter list (item 103) shows the one stream filter.
        const plat::Window filter = plat::dialogItem(t, 103);
        seen.push_back("open-file dialog " + plat::utf16ToUtf8(plat::combo::itemText(filter, plat::combo::selection(filter))));
        // Cancelling means no file is opened.
        plat::endDialog(t, plat::kIdCancel);
      }
    });
    plat::sendMessage(window->window(), plat::kMsgCommand, plat::packCommand(cmd::kOpen, 0), 0);
    // Clearing the hook stops it from running in later cases or in teardown.
    plat::setModalIdleHook({});
    // seen must match in order. The browser count and the channel-list hides show that the no-card
    // case stops before either happens.
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(browserRuns, c.browserRuns);
    EXPECT_EQ(hides, c.channelListHides);
  }
}

}  // namespace
}  // namespace tunora::mainwnd
