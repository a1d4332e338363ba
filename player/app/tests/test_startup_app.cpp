// The application object over the real services, the simulated engine and
// the staged default skin: device collection builds one main window, and the
// shutdown after a non-zero quit code still saves the playlist and restores
// the task bar; a program folder without skins fails start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/message_dialog.h"
#include "VexoEvents.h"
#include "app/skin/image_cache.h"
#include "app/startup/app.h"
#include "app/startup/handover.h"
#include "app/startup/main_window_host.h"
#include "app/startup/placeholder_window.h"
#include "app/storage/storage_profiles.h"
#include "plat/debug.h"
#include "plat/input.h"
#include "plat/module.h"
#include "plat/registry.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/window.h"
#include "vexo/setting.h"
#include "windows/browser/file_browser.h"
#include "windows/splash/splash.h"
#include "zant/engine.h"
#include "zant/test_control.h"

namespace tunora {
namespace {

namespace fs = std::filesystem;

plat::LResult plainProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::defaultWindowProc(w, m, wp, lp);
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tunora-app-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    saved_ = plat::currentPathConfig();
    plat::PathConfig c;
    c.deviceRoot = root_ / "device";
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    screen_.install();
    skin::imageCache().setEnabled(true);
    skin::imageCache().clear();
    plat::registerClass(plat::WindowClass{u"HHTaskBar", 0, plainProc, {}});
    plat::CreateWindowParams p;
    p.className = u"HHTaskBar";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 440, 800, 480};
    taskBar_ = plat::createWindow(p);
    // A fresh device has no channels: the live tuner's start asks whether to
    // scan. The user here declines.
    plat::setModalIdleHook([] {
      const plat::Window box = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
      if (box) controls::EndMessageDialog(box, 2);
    });
  }
  void TearDown() override {
    plat::setModalIdleHook({});
    plat::destroyWindow(taskBar_);
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::configurePaths(saved_);
    fs::remove_all(root_);
  }
  // Runs the loop until the main window exists. The deadline only keeps a
  // broken build from hanging; nothing is timed.
  bool waitForMainWindow(CDTVPlayerApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app.mainWindow() && std::chrono::steady_clock::now() < deadline)
      if (plat::pumpPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::pumpPendingMessages();
    return app.mainWindow() != nullptr;
  }
  std::string playlistFile() {
    std::ifstream in(*plat::toHostPath(vexo::residentFlashPath() + kPlaylistSubpath));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  fs::path root_;
  plat::PathConfig saved_;
  plat::Screen screen_;
  plat::Window taskBar_;
};

TEST_F(AppTest, DevicesCollectedBuildsOneMainWindowAndNonZeroQuitStillSaves) {
  CDTVPlayerApp app(createPlaceholderMainWindow);
  ASSERT_TRUE(app.initialize());
  EXPECT_FALSE(plat::isWindowVisible(taskBar_));
  EXPECT_FALSE(plat::isWindowEnabled(taskBar_));
  app.startDevices();
  // The report of the devices comes through the message loop, so the splash
  // is up until then.
  ASSERT_NE(app.splash(), nullptr);
  EXPECT_TRUE(plat::isWindowVisible(app.splash()->GetWindowHandle()));
  EXPECT_EQ(app.mainWindow(), nullptr);
  ASSERT_TRUE(waitForMainWindow(app));
  const plat::Window main = app.mainWindow()->window();
  EXPECT_EQ(plat::findWindow(u"CPWINDOW", u"Tunora"), main);
  ASSERT_NE(app.firstSession(), nullptr);
  ASSERT_NE(app.splash(), nullptr);  // the splash was shown and is closed now
  EXPECT_NE(dynamic_cast<VexoSplashWindow*>(app.splash()), nullptr);
  EXPECT_FALSE(plat::isWindowVisible(app.splash()->GetWindowHandle()));

  // A second report (a tuner that came back) keeps the same window.
  VexoEventDeviceCollected again;
  VexoObject::SendEvent(&again);
  EXPECT_EQ(app.mainWindow()->window(), main);

  uint32_t index = 0;
  ASSERT_EQ(app.playlists()->AddPlaylist(u"Road trip", &index), plat::S_OK);
  plat::postQuitMessage(3);
  EXPECT_EQ(app.runMessageLoop(), 3);
  app.shutdown(3);
  EXPECT_NE(playlistFile().find("Road trip"), std::string::npos);
  EXPECT_TRUE(plat::isWindowVisible(taskBar_));
  EXPECT_TRUE(plat::isWindowEnabled(taskBar_));
  EXPECT_EQ(app.mainWindow(), nullptr);
}

// The main window seen through the factory seam, to tell whether it was hidden.
struct WatchedMainWindow : MainWindowHost {
  WatchedMainWindow(std::unique_ptr<MainWindowHost> inner, int* hides) : inner(std::move(inner)), hides(hides) {}
  plat::Window window() const override { return inner->window(); }
  void start() override { inner->start(); }
  void openFile(plat::StringView16 path) override { inner->openFile(path); }
  void hide() override {
    ++*hides;
    inner->hide();
  }
  std::unique_ptr<MainWindowHost> inner;
  int* hides;
};

TEST_F(AppTest, OnlyAZeroQuitHidesTheMainWindow) {
  for (int quit : {0, 1}) {
    int hides = 0;
    CDTVPlayerApp app([&hides](CDTVPlayerApp& a, const plat::Rect& r) -> std::unique_ptr<MainWindowHost> {
      return std::make_unique<WatchedMainWindow>(createPlaceholderMainWindow(a, r), &hides);
    });
    ASSERT_TRUE(app.initialize());
    app.startDevices();
    ASSERT_TRUE(waitForMainWindow(app));
    plat::postQuitMessage(quit);
    EXPECT_EQ(app.runMessageLoop(), quit);
    app.shutdown(quit);
    EXPECT_EQ(hides, quit == 0 ? 1 : 0) << "quit " << quit;
    EXPECT_TRUE(plat::isWindowVisible(taskBar_));
  }
}

// The player's own main window over the application's services: the skin's
// panel with its buttons, the first session, the accelerator pair while the
// window lives, and closing it ends the loop through the zero-code exit.
TEST_F(AppTest, SkinnedMainWindowUsesTheApplicationServices) {
  CDTVPlayerApp app(createMainWindow);
  ASSERT_TRUE(app.initialize());
  app.startDevices();
  ASSERT_TRUE(waitForMainWindow(app));
  const plat::Window main = app.mainWindow()->window();
  EXPECT_EQ(plat::findWindow(u"CPWINDOW", u"Tunora"), main);
  EXPECT_TRUE(plat::isWindowVisible(main));
  EXPECT_TRUE(plat::firstChild(main)) << "the skin's buttons";
  EXPECT_NE(app.firstSession(), nullptr);
  EXPECT_EQ(app.accelerators().size(), 1u);
  ASSERT_NE(app.splash(), nullptr);
  EXPECT_FALSE(plat::isWindowVisible(app.splash()->GetWindowHandle()));

  plat::sendMessage(main, plat::kMsgClose, 0, 0);
  ASSERT_TRUE(plat::quitRequested());
  EXPECT_EQ(app.runMessageLoop(), 0);
  app.shutdown(0);
  EXPECT_EQ(app.mainWindow(), nullptr);
  EXPECT_EQ(app.accelerators().size(), 0u);
  EXPECT_TRUE(plat::isWindowVisible(taskBar_));
}

// A fresh device has no channels and the user declined the scan: the status
// line says so and no picture will come, so a start screenshot has nothing
// left to wait for. The deadline only keeps a broken build from hanging.
TEST_F(AppTest, NoChannelLeavesNothingToWaitFor) {
  CDTVPlayerApp app(createMainWindow);
  ASSERT_TRUE(app.initialize());
  app.startDevices();
  ASSERT_TRUE(waitForMainWindow(app));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.mainWindow()->waitingForPicture() && std::chrono::steady_clock::now() < deadline)
    if (plat::pumpPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(app.mainWindow()->waitingForPicture());
  app.shutdown(0);
}

// The open-pending-file message: from another instance (empty pending path)
// the file comes from the shared memory and the window comes up; each file
// opens once and the pending path is cleared, so the next hand-over opens
// the next file. A file that does not exist is refused with a clear line.
TEST_F(AppTest, HandedOverFilesOpenOnceAndRaiseTheWindow) {
  const char* savedPeers = std::getenv("TUNORA_WINDOW_PEER_DIR");
  const std::string saved = savedPeers ? savedPeers : "";
  fs::create_directories(root_ / "peers");
  ::setenv("TUNORA_WINDOW_PEER_DIR", (root_ / "peers").c_str(), 1);
  fs::create_directories(root_ / "device");
  for (const char* f : {"a.ts", "b.ts"}) std::ofstream(root_ / "device" / f) << std::string(188, 'G');
  {
    CDTVPlayerApp app(createMainWindow);
    ASSERT_TRUE(app.initialize());
    app.startDevices();
    ASSERT_TRUE(waitForMainWindow(app));
    const plat::Window main = app.mainWindow()->window();
    int error = 0;
    auto memory = SharedPathMemory::open(&error);
    ASSERT_TRUE(memory) << error;

    plat::DebugCapture debug;
    plat::showWindow(main, false);
    memory->write(u"\\a.ts");
    plat::sendMessage(main, kMsgOpenPendingFile, 0, 0);
    EXPECT_TRUE(plat::isWindowVisible(main));
    memory->write(u"\\b.ts");
    plat::sendMessage(main, kMsgOpenPendingFile, 0, 0);
    const auto lines = debug.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("open file \\a.ts: ", 0) == 0; }),
              1);
    EXPECT_TRUE(debug.contains("open file \\b.ts: ")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(debug.contains("cannot be opened")) << ::testing::PrintToString(lines);

    // The program's own file opens without raising anything.
    plat::showWindow(main, false);
    app.mainWindow()->openFile(u"\\missing.ts");
    EXPECT_TRUE(debug.contains("open file \\missing.ts: the file cannot be opened")) << ::testing::PrintToString(debug.lines());
    EXPECT_FALSE(plat::isWindowVisible(main));
    app.shutdown(1);
  }
  if (savedPeers)
    ::setenv("TUNORA_WINDOW_PEER_DIR", saved.c_str(), 1);
  else
    ::unsetenv("TUNORA_WINDOW_PEER_DIR");
}

// A skin whose channelskin.xml asks for the guide: the start steps make it
// hidden right after the main window; 40012 then shows that same window.
TEST_F(AppTest, GuideStyleMakesTheGuideHiddenAtStart) {
  plat::PathConfig c = plat::currentPathConfig();
  c.programDir = root_ / "guide-program";
  fs::create_directories(c.programDir);
  for (const char* f : {"Setting.xml", "String.xml", "Playlist.xml", "skins.xml"})
    fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / f, c.programDir / f);
  fs::copy(fs::path(TUNORA_PROGRAM_DIR) / "skins", c.programDir / "skins", fs::copy_options::recursive);
  const fs::path channel = c.programDir / "skins" / "common" / "chlist" / "channelskin.xml";
  std::ifstream in(channel);
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const std::string from = "name=\"ChannelListStyle\" value=\"ChannelList\"";
  ASSERT_NE(xml.find(from), std::string::npos);
  xml.replace(xml.find(from), from.size(), "name=\"ChannelListStyle\" value=\"ESG\"");
  std::ofstream(channel, std::ios::trunc) << xml;
  plat::configurePaths(c);

  CDTVPlayerApp app(createMainWindow);
  ASSERT_TRUE(app.initialize());
  app.startDevices();
  ASSERT_TRUE(waitForMainWindow(app));
  const plat::Window guide = plat::findWindow(u"ESGWindow", u"");
  ASSERT_TRUE(guide) << "the guide is made by the start steps";
  EXPECT_FALSE(plat::isWindowVisible(guide));
  EXPECT_FALSE(plat::findWindow(u"ChannelListWindow", u""));
  const plat::Window main = app.mainWindow()->window();
  plat::sendMessage(main, plat::kMsgCommand, plat::packCommand(40012, 0), 0);
  plat::pumpPendingMessages();
  EXPECT_EQ(plat::findWindow(u"ESGWindow", u""), guide);
  EXPECT_TRUE(plat::isWindowVisible(guide));
  app.shutdown(0);
  EXPECT_FALSE(plat::findWindow(u"ESGWindow", u""));
}

// The control with this id anywhere below `w`.
plat::Window descendant(plat::Window w, int32_t id) {
  for (plat::Window c = plat::firstChild(w); c; c = plat::nextSibling(c)) {
    if (plat::controlId(c) == id) return c;
    if (const plat::Window found = descendant(c, id)) return found;
  }
  return {};
}

void tapCentre(plat::Window w) {
  const plat::Rect r = plat::windowRect(w);
  plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Open file through the skinned browser: the user ticks the recording the
// browser shows in the card's recorder folder and presses OK; it opens and
// plays as "Current Playing", and the window goes full screen for it.
TEST_F(AppTest, FileChosenInTheSkinnedBrowserOpensAndPlays) {
  plat::PathConfig c = plat::currentPathConfig();
  // The browser starts in the card's "Recorder" folder.
  const fs::path recorder = root_ / "card" / "Recorder";
  fs::create_directories(recorder);
  // 520,000 bytes play for 10 s at the simulated one-segment rate.
  std::ofstream(recorder / "news.ts", std::ios::binary) << std::string(520000, '\x47');
  c.storageCards = {plat::StorageCardMount{u"Storage Card", root_ / "card"}};
  plat::configurePaths(c);
  const plat::String16 profile = plat::String16(storage::kProfilesKey) + u"SDMemory";
  ASSERT_EQ(plat::regCreateKey(plat::RegRoot::LocalMachine, profile), plat::S_OK);
  ASSERT_EQ(plat::regSetString(plat::RegRoot::LocalMachine, profile, u"Folder", u"Storage Card"), plat::S_OK);
  // The file is no real stream: the engine plays it simulated.
  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  ASSERT_TRUE(engine);
  auto getControl = engine->function<ZantGetTestControlFn>(zant::kExportTestControl);
  ASSERT_TRUE(getControl);
  McPtr<IZantTestControl> control;
  ASSERT_EQ(getControl(&IZantTestControl::iid, control.putVoid()), plat::S_OK);
  control->SetSimulatedMedia(1);

  CDTVPlayerApp app(createMainWindow);
  ASSERT_TRUE(app.initialize());
  app.startDevices();
  ASSERT_TRUE(waitForMainWindow(app));
  const plat::Window main = app.mainWindow()->window();

  // The browser runs modally: each idle turn takes the next step on it.
  int step = 0, idle = 0;
  plat::setModalIdleHook([&] {
    // A browser that never offers the recording fails the test, not hangs it.
    if (++idle == 200000) {
      ADD_FAILURE() << "the browser did not offer the recording";
      plat::postQuitMessage(99);
    }
    const plat::Window box = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
    if (box) return controls::EndMessageDialog(box, 2);
    for (plat::Window top : plat::topLevelWindows()) {
      const plat::Window ok = descendant(top, windows::kBrowserOkId);
      if (!ok || !plat::isWindowVisible(top)) continue;
      if (step == 0) {
        // Row 0 is the way up; row 1 the recording. Its tick box:
        const plat::Window tick = descendant(top, windows::kBrowserFirstCheckBoxId + 1);
        if (!tick || !plat::isWindowVisible(tick)) return;
        tapCentre(tick);
      } else if (step == 1) {
        tapCentre(ok);
      }
      ++step;
      return;
    }
  });
  plat::sendMessage(main, plat::kMsgCommand, plat::packCommand(40007, 0), 0);
  plat::setModalIdleHook({});
  EXPECT_GE(step, 2) << "the browser was shown and answered";

  IVexoCmnPlayerSession* session = app.firstSession();
  ASSERT_NE(session, nullptr);
  int32_t state = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    plat::pumpPendingMessages();
    session->GetState(&state, 0);
    if (state == zant::kStateRunning) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(state, zant::kStateRunning);
  EXPECT_EQ(session->GetSourceType() & 0xF0000000u, zant::kSourceClassFile);
  uint32_t index = 0;
  ASSERT_EQ(app.playlists()->FindPlaylist(u"Current Playing", &index), plat::S_OK);
  auto playing = McPtr<IVexoCmnPlaylist>::adopt(app.playlists()->GetPlaylist(index));
  ASSERT_TRUE(playing);
  ASSERT_EQ(playing->GetItemCount(), 1u);
  auto item = McPtr<IVexoCmnPlaylistItem>::adopt(playing->GetItem(0));
  ASSERT_TRUE(item);
  char16_t path[260] = {};
  ASSERT_EQ(item->GetPath(path, 260), plat::S_OK);
  EXPECT_EQ(plat::String16(path), u"\\Storage Card\\Recorder\\news.ts");
  // The picture is shown full screen: the main window covers the screen.
  EXPECT_EQ(plat::windowRect(main), (plat::Rect{0, 0, 800, 480}));
  playing.reset();
  item.reset();
  app.shutdown(0);
  control->SetSimulatedMedia(0);
  control.reset();
}

// With the waiting window configured, the application object never shows
// the splash and leaves the waiting window to close itself.
TEST_F(AppTest, WaitingWindowIsLeftToItself) {
  plat::PathConfig c = plat::currentPathConfig();
  c.programDir = root_ / "waiting-program";
  fs::create_directories(c.programDir);
  for (const char* f : {"Setting.xml", "String.xml", "Playlist.xml", "skins.xml"})
    fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / f, c.programDir / f);
  fs::copy(fs::path(TUNORA_PROGRAM_DIR) / "skins", c.programDir / "skins", fs::copy_options::recursive);
  const fs::path comm = c.programDir / "skins" / "common" / "comm_config" / "comm_config.xml";
  std::ifstream in(comm);
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const std::string from = "<Item name=\"Existed\" value=\"0\"/>";
  ASSERT_NE(xml.find(from), std::string::npos);
  xml.replace(xml.find(from), from.size(), "<Item name=\"Existed\" value=\"1\"/>");
  std::ofstream(comm, std::ios::trunc) << xml;
  plat::configurePaths(c);

  CDTVPlayerApp app(createPlaceholderMainWindow);
  ASSERT_TRUE(app.initialize());
  app.startDevices();
  ASSERT_NE(app.splash(), nullptr);
  const plat::Window waiting = app.splash()->GetWindowHandle();
  EXPECT_NE(dynamic_cast<VexoWaitingWindow*>(app.splash()), nullptr);
  ASSERT_TRUE(waitForMainWindow(app));
  EXPECT_TRUE(plat::isWindowVisible(waiting));
  app.shutdown(0);
}

// A missing or damaged string table is said once, and the program starts
// with the keys as its texts.
TEST_F(AppTest, MissingOrDamagedStringTableIsReportedOnce) {
  for (const char* table : {"", "<StringTable><Key"}) {
    SCOPED_TRACE(table);
    plat::PathConfig c = plat::currentPathConfig();
    c.programDir = root_ / (std::string("strings-") + (table[0] ? "damaged" : "missing"));
    fs::create_directories(c.programDir);
    for (const char* f : {"Setting.xml", "Playlist.xml", "skins.xml"})
      fs::copy_file(fs::path(TUNORA_PROGRAM_DIR) / f, c.programDir / f);
    fs::copy(fs::path(TUNORA_PROGRAM_DIR) / "skins", c.programDir / "skins", fs::copy_options::recursive);
    if (table[0]) std::ofstream(c.programDir / "String.xml") << table;
    plat::configurePaths(c);
    plat::DebugCapture debug;
    CDTVPlayerApp app(createPlaceholderMainWindow);
    ASSERT_TRUE(app.initialize());
    size_t said = 0;
    for (const std::string& line : debug.lines()) said += line.find("String.xml") != std::string::npos;
    EXPECT_EQ(said, 1u);
    app.shutdown(0);
  }
}

TEST_F(AppTest, MissingSkinsFailStartUp) {
  plat::PathConfig c = plat::currentPathConfig();
  c.programDir = root_ / "empty-program";
  fs::create_directories(c.programDir);
  std::ifstream seed(fs::path(TUNORA_PROGRAM_DIR) / "Setting.xml");
  std::ofstream(c.programDir / "Setting.xml") << seed.rdbuf();
  plat::configurePaths(c);
  CDTVPlayerApp app(createPlaceholderMainWindow);
  EXPECT_FALSE(app.initialize());
  EXPECT_EQ(app.mainWindow(), nullptr);
}

}  // namespace
}  // namespace tunora
