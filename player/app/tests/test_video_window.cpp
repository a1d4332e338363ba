// The video window on the headless screen with the virtual clock: what it
// paints for each state (pixels), where it tells the session the video goes,
// taps, the bottom strip and the pointer timer, the resolution dialog, and
// engine-thread events that only post their work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/playback_flows.h"
#include "app/main_window/video_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "plat/clock.h"
#include "plat/dialog.h"
#include "plat/display.h"
#include "plat/gfx/color.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/thread.h"

namespace tunora::mainwnd {
namespace {

constexpr uint32_t kKey = 0x001000;  // the key colour as composed pixels hold it
constexpr uint32_t kMsgVideoOutput = plat::kMsgUser + 215;

// The session as the video window sees it; records what it was asked, and on
// which thread.
class FakeVideoPlayer final : public VideoWindowPlayer {
 public:
  void setVideoWindow(plat::Window w) override { placed.push_back(plat::windowRect(w)); }
  void setBusy(bool b) override { busy.push_back(b); }
  bool registeredFileType() override { return audioFile; }
  bool useJapaneseFont() override { return japanese; }
  void stop() override { ++stops; }
  std::vector<plat::Rect> placed;
  std::vector<bool> busy;
  bool audioFile = false;
  bool japanese = false;
  int stops = 0;
};

// Records the events the window sends.
class EventLog final : public VexoObject {
 public:
  bool Event(VexoEvent* e) override {
    if (e->type == VexoEventShowCP::kType || e->type == VexoEventHideCP::kType ||
        e->type == VexoEventToggleFullScreen::kType)
      types.push_back(e->type);
    return false;
  }
  std::vector<unsigned> types;
};

// The main window stand-in: a top-level window over the screen that notes
// its timers and the video-output message.
struct ParentLog {
  std::vector<uintptr_t> timers;
  std::vector<plat::LParam> videoOutput;
};

class VideoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = plat::currentPathConfig();
    plat::PathConfig c = savedPaths_;
    c.programDir = TUNORA_PROGRAM_DIR;
    root_ = std::filesystem::temp_directory_path() / ("tunora-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    c.deviceRoot = root_;
    plat::configurePaths(c);
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    plat::setCursorVisible(true);
    plat::videoOverlay().setRect(plat::Rect{});

    if (!plat::isClassRegistered(u"VideoTestParent")) {
      plat::WindowClass pc;
      pc.name = u"VideoTestParent";
      pc.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        auto* log = reinterpret_cast<ParentLog*>(plat::userData(w));
        if (log && m == plat::kMsgTimer) {
          log->timers.push_back(wp);
          plat::killTimer(w, wp);
          return 0;
        }
        if (log && m == kMsgVideoOutput) {
          log->videoOutput.push_back(lp);
          return 0;
        }
        return plat::defaultWindowProc(w, m, wp, lp);
      };
      plat::registerClass(pc);
    }
    plat::CreateWindowParams p;
    p.className = u"VideoTestParent";
    p.title = u"parent";
    p.style = plat::kStyleVisible | plat::kStyleClipChildren;
    p.rect = plat::Rect{0, 0, 800, 480};
    parent = plat::createWindow(p);
    ASSERT_TRUE(parent);
    plat::setUserData(parent, reinterpret_cast<uintptr_t>(&parentLog));
  }
  void TearDown() override {
    video.reset();
    if (parent) {
      plat::setUserData(parent, 0);
      plat::destroyWindow(parent);
    }
    plat::pumpPendingMessages();
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setCursorVisible(true);
    plat::configurePaths(savedPaths_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The window over the shipped skin, or over the given documents.
  CVideoWnd& create(skin::SkinDocument* mainDoc = nullptr, skin::SkinDocument* comm = nullptr) {
    skin::SkinDocument* m = mainDoc ? mainDoc : skins.main();
    CVideoWnd::Services s;
    s.parent = parent;
    s.mainDocument = [m] { return m; };
    s.commConfig = comm ? comm : skins.document(skin::SkinDoc::CommConfig);
    s.player = &player;
    s.text = [](std::string_view key) { return plat::utf8ToUtf16(std::string("text of ") + std::string(key)); };
    s.showVideo = [this](bool show) {
      shown.push_back(show);
      showThreads.push_back(plat::currentThreadId());
    };
    s.fileStarted = [this] { ++fileStarts; };
    s.playlistMode = [this] { return playlist; };
    video = std::make_unique<CVideoWnd>(s);
    EXPECT_TRUE(video->Create());
    plat::pumpPendingMessages();
    return *video;
  }
  void send(VexoEvent&& e) { video->Event(&e); }
  uint32_t pixel(plat::Point clientPoint) {
    plat::pumpPendingMessages();
    const plat::Point p = plat::clientToScreen(video->window(), clientPoint);
    return screen.compose().pixel(p.x, p.y) & 0xFFFFFF;
  }
  plat::Rect videoRect() { return skins.main()->getRect("ControlPanelWindow", "VideoRect").value_or(plat::Rect{}); }
  plat::Point screenPoint(int x, int y) { return plat::clientToScreen(video->window(), plat::Point{x, y}); }

  plat::PathConfig savedPaths_;
  std::filesystem::path root_;
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinSet skins{plat::programDirectory()};
  FakeVideoPlayer player;
  plat::Window parent;
  ParentLog parentLog;
  std::vector<bool> shown;
  std::vector<uint32_t> showThreads;
  int fileStarts = 0;
  bool playlist = false;
  std::unique_ptr<CVideoWnd> video;
};

TEST_F(VideoWindowTest, PlacesItselfAndTellsTheSessionEachTime) {
  CVideoWnd& w = create();
  EXPECT_EQ(plat::windowRectInParent(w.window()), videoRect());
  ASSERT_FALSE(player.placed.empty());
  EXPECT_EQ(player.placed.back(), plat::windowRect(w.window()));

  struct Step {
    bool fullScreen;
    plat::Rect expected;
    size_t newPlacements;
  } steps[] = {
      {true, plat::Rect{0, 0, 800, 480}, 1},
      {true, plat::Rect{0, 0, 800, 480}, 0},  // the same state again does nothing
      {false, videoRect(), 1},
      {false, videoRect(), 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fullScreen);
    const size_t before = player.placed.size();
    w.SetFullScreen(s.fullScreen);
    EXPECT_EQ(plat::windowRectInParent(w.window()), s.expected);
    ASSERT_EQ(player.placed.size(), before + s.newPlacements);
    if (s.newPlacements) {
      EXPECT_EQ(player.placed.back(), plat::windowRect(w.window()));
    }
  }
}

// The first matching state decides the picture.
TEST_F(VideoWindowTest, PaintsTheFirstMatchingState) {
  using Look = CVideoWnd::Look;
  struct Case {
    const char* name;
    bool dimmed, poor;
    uint32_t channels;
    bool locked, unsupported, audioFile, firstFrame;
    Look look;
  } cases[] = {
      {"nothing yet: the no-video picture", false, false, 0, false, false, false, false, Look::NoVideo},
      {"first frame: key colour", false, false, 0, false, false, false, true, Look::Video},
      {"audio file over video", false, false, 1, false, false, true, true, Look::AudioOnly},
      {"unsupported over audio", false, false, 1, false, true, true, true, Look::Unsupported},
      {"lock over unsupported", false, false, 1, true, true, true, true, Look::Locked},
      {"poor signal over lock", false, true, 1, true, true, true, true, Look::PoorSignal},
      {"poor signal without channels: lock", false, true, 0, true, false, false, true, Look::Locked},
      {"poor signal without channels or lock", false, true, 0, false, false, false, true, Look::Video},
      {"dimmed over everything", true, true, 1, true, true, true, true, Look::Dimmed},
  };
  CVideoWnd& w = create();
  const plat::Rect client = plat::clientRect(w.window());
  const plat::Point centre{client.width() / 2, client.height() / 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.SetDimmed(c.dimmed);
    send(VexoEventSignalQuality(c.poor ? VexoEventSignalQuality::Quality2 : VexoEventSignalQuality::Quality0));
    w.SetChannelCount(c.channels);
    send(VexoEventCAStatusUpdated(c.locked ? 0x80000002u : 0u));
    send(VexoEventServiceChanging());  // clears first frame and unsupported
    if (c.unsupported) send(VexoEventTunerInitialized(1));
    if (c.firstFrame) send(VexoEventFirstVideoFrame());
    player.audioFile = c.audioFile;
    plat::invalidate(w.window());
    plat::pumpPendingMessages();
    EXPECT_EQ(w.look(), c.look);
    const uint32_t corner = pixel({2, 2}), middle = pixel(centre);
    switch (c.look) {
      case Look::Video:
        EXPECT_EQ(corner, kKey);
        EXPECT_EQ(middle, kKey);
        break;
      case Look::NoVideo:
        EXPECT_EQ(corner, 0u);
        EXPECT_NE(middle, 0u);  // the picture sits in the middle
        break;
      case Look::PoorSignal:
        EXPECT_EQ(corner, 0u);
        EXPECT_NE(pixel({216 + 48, 100 + 60}), 0u);  // the antenna at its skin rectangle
        break;
      case Look::Unsupported: {
        EXPECT_EQ(corner, 0u);
        int white = 0;
        for (int x = 0; x < client.width(); ++x) white += pixel({x, centre.y}) == 0xFFFFFF ? 1 : 0;
        EXPECT_GT(white, 10) << "the hint is written across the middle";
        break;
      }
      default:  // pictures over the whole window: never black, never the key colour
        EXPECT_NE(corner, 0u);
        EXPECT_NE(corner, kKey);
        break;
    }
  }
}

// The poor-signal picture sits where the skin puts it in window mode (the
// middle of the video area) and stays in the middle of the screen in full
// screen rather than at the window-mode position.
TEST_F(VideoWindowTest, PoorSignalPictureKeepsItsPlaceInFullScreen) {
  CVideoWnd& w = create();
  w.SetChannelCount(1);
  send(VexoEventSignalQuality(VexoEventSignalQuality::Quality2));
  struct Case {
    bool fullScreen;
    plat::Point antenna;   // inside the picture: not black
    plat::Point elsewhere; // where the other mode draws it: black
  } cases[] = {
      {false, {216 + 48, 100 + 60}, {400, 240 + 12}},
      {true, {400, 240 + 12}, {216 + 48, 100 + 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullScreen ? "full screen" : "window mode");
    w.SetFullScreen(c.fullScreen);
    plat::pumpPendingMessages();
    ASSERT_EQ(w.look(), CVideoWnd::Look::PoorSignal);
    EXPECT_NE(pixel(c.antenna), 0u);
    EXPECT_EQ(pixel(c.elsewhere), 0u);
  }
}

// "LockImage" up to 320 pixels wide, "LockImage2x" beyond; the two are told
// apart here by giving them different pictures.
TEST_F(VideoWindowTest, LockPictureByClientWidth) {
  const plat::String16 commDir = skins.document(skin::SkinDoc::CommConfig)->directory();
  skin::SkinDocument comm;
  ASSERT_TRUE(comm.openMemory(R"(<Skin><Picture><Item id="1" value="img\lock.png"/><Item id="2" value="img\audio.png"/></Picture>
      <Window name="VideoWindow"><Item name="LockImage" value="1"/><Item name="LockImage2x" value="2"/></Window></Skin>)",
                              commDir));
  CVideoWnd& w = create(nullptr, &comm);
  send(VexoEventCAStatusUpdated(0x80000002u));
  struct Case {
    int width;
    bool narrow;
  } cases[] = {{320, true}, {321, false}};
  uint32_t seen[2] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    plat::moveWindow(w.window(), plat::Rect{0, 0, c.width, 240});
    EXPECT_EQ(w.look(), CVideoWnd::Look::Locked);
    // The lock is amber (red above blue); the audio picture's note is the accent blue.
    const uint32_t p = pixel({c.width / 2, 240 / 2 + 20});
    const int red = static_cast<int>(p >> 16), blue = static_cast<int>(p & 0xFF);
    if (c.narrow) {
      EXPECT_GT(red, blue);
    } else {
      EXPECT_GT(blue, red);
    }
    seen[c.narrow ? 0 : 1] = p;
  }
  EXPECT_NE(seen[0], seen[1]);
}

// Pictures of the main document load only from ".png" paths; a state whose
// picture did not load shows black instead of what the next state would.
TEST_F(VideoWindowTest, PicturesThatDidNotLoadLeaveTheWindowBlack) {
  // A PNG under a name without ".png".
  std::filesystem::create_directories(root_ / "ov");
  std::filesystem::copy_file(std::filesystem::path(TUNORA_PROGRAM_DIR) / "skins/default/img/ov/no_video.png",
                             root_ / "ov" / "no_video.pic", std::filesystem::copy_options::overwrite_existing);
  skin::SkinDocument mainDoc;
  ASSERT_TRUE(mainDoc.openMemory(R"(<Skin><Picture><Item id="1" value="no_video.pic"/><Item id="2" value="missing.png"/></Picture>
      <Window name="ControlPanelWindow"><Item name="VideoRect" value="8,60,528,297"/>
      <Item name="CPWndNoVideoImg" value="1"/><Item name="CPWndVideoLimitImg" value="2"/></Window></Skin>)",
                                 u"\\ov\\"));
  ASSERT_TRUE(skin::imageCache().load(u"\\ov\\no_video.pic")) << "the picture itself decodes";
  CVideoWnd& w = create(&mainDoc);
  EXPECT_EQ(w.look(), CVideoWnd::Look::Nothing);
  EXPECT_EQ(pixel({264, 148}), 0u);
  w.SetDimmed(true);
  send(VexoEventFirstVideoFrame());
  EXPECT_EQ(w.look(), CVideoWnd::Look::Dimmed);
  EXPECT_EQ(pixel({264, 148}), 0u) << "no key colour while dimmed, even without the picture";
}

TEST_F(VideoWindowTest, TapsAndTheBottomStrip) {
  struct Case {
    const char* name;
    bool fullScreen;
    std::vector<std::pair<char, plat::Point>> input;  // 't' tap, 'd' drag to the next point
    std::vector<unsigned> events;
    bool panelShown;
  };
  const unsigned kShow = VexoEventShowCP::kType, kHide = VexoEventHideCP::kType,
                 kToggle = VexoEventToggleFullScreen::kType;
  const std::vector<Case> cases = {
      {"window mode: a tap toggles full screen", false, {{'t', {100, 100}}}, {kToggle}, false},
      {"window mode: the strip is nothing special", false, {{'t', {100, 290}}}, {kToggle}, false},
      {"full screen: a tap above the strip toggles", true, {{'t', {400, 200}}}, {kToggle}, false},
      {"full screen: a tap in the strip asks for the panel", true, {{'t', {400, 470}}}, {kShow}, true},
      {"full screen: the strip's top line counts", true, {{'t', {400, 480 - kBottomStripHeight}}}, {kShow}, true},
      {"full screen: just above it does not", true, {{'t', {400, 480 - kBottomStripHeight - 1}}}, {kToggle}, false},
      // The press was for the panel: its release does not also leave full screen.
      {"full screen: a drag out of the strip hides the panel again", true,
       {{'d', {400, 470}}, {'e', {400, 100}}}, {kShow, kHide}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    create();
    video->SetFullScreen(c.fullScreen);
    plat::pumpPendingMessages();
    EventLog log;
    for (size_t i = 0; i < c.input.size(); ++i) {
      const auto& [kind, at] = c.input[i];
      if (kind == 't') plat::injectTap(screenPoint(at.x, at.y));
      if (kind == 'd') plat::injectDrag(screenPoint(at.x, at.y), screenPoint(c.input[i + 1].second.x, c.input[i + 1].second.y));
      plat::pumpPendingMessages();
    }
    EXPECT_EQ(log.types, c.events);
    EXPECT_EQ(video->controlPanelShown(), c.panelShown);
    video.reset();
  }
}

TEST_F(VideoWindowTest, PointerHidesAfterFiveSecondsInFullScreen) {
  CVideoWnd& w = create();
  w.SetFullScreen(true);
  struct Step {
    uint64_t advanceMs;
    bool move;
    bool visible;
  } steps[] = {
      {4999, false, true}, {1, false, false},   // hidden at 5 s
      {0, true, true},                          // a move shows it and starts again
      {4000, false, true}, {1000, false, false},
  };
  for (const Step& s : steps) {
    if (s.move) plat::injectMouseMove(screenPoint(300, 200));
    clock.advance(s.advanceMs);
    plat::pumpPendingMessages();
    EXPECT_EQ(plat::cursorVisible(), s.visible);
  }
  w.SetFullScreen(false);
  EXPECT_TRUE(plat::cursorVisible());
  clock.advance(10000);
  plat::pumpPendingMessages();
  EXPECT_TRUE(plat::cursorVisible()) << "no pointer timer in window mode";
}

// The resolution dialog says so, keeps the session busy while it is up, then
// lets a playlist go on to its next entry; a plain file is stopped instead of
// being reopened (and refused) every three seconds.
TEST_F(VideoWindowTest, ResolutionDialog) {
  struct Case {
    bool playlist;
    int stops;
    bool retryTimer;
  } cases[] = {{true, 0, true}, {false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist ? "playlist" : "plain file");
    create();
    playlist = c.playlist;
    player.stops = 0;
    player.busy.clear();
    parentLog.timers.clear();
    plat::String16 shownText;
    bool tapped = false;
    plat::setModalIdleHook([&] {
      for (plat::Window t : plat::topLevelWindows()) {
        if (tapped || !plat::isDialog(t) || !plat::isWindowVisible(t)) continue;
        shownText = plat::itemText(t, kResolutionTextId);
        EXPECT_TRUE(video->dialogOpen());
        EXPECT_EQ(player.busy, std::vector<bool>{true});
        const plat::Rect ok = plat::windowRect(plat::dialogItem(t, plat::kIdOk));
        plat::injectTap(plat::Point{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
        tapped = true;
      }
    });
    send(VexoEventPlayerResolutionNotSupported(1920, 1080));
    plat::pumpPendingMessages();
    plat::setModalIdleHook({});
    EXPECT_TRUE(tapped);
    EXPECT_EQ(shownText, u"text of /ResolutionErrorDialog");
    EXPECT_FALSE(video->dialogOpen());
    EXPECT_EQ(player.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(player.stops, c.stops);
    clock.advance(kEndOfFileRetryMs);
    plat::pumpPendingMessages();
    EXPECT_EQ(parentLog.timers, c.retryTimer ? std::vector<uintptr_t>{kTimerEndOfFileRetry} : std::vector<uintptr_t>{});
    video.reset();
  }
}

TEST_F(VideoWindowTest, TunerFailureShowsTheHintAndRetriesInThreeSeconds) {
  CVideoWnd& w = create();
  send(VexoEventTunerInitialized(0));
  plat::pumpPendingMessages();
  EXPECT_FALSE(w.unsupported());
  send(VexoEventTunerInitialized(0x80004005u));
  plat::pumpPendingMessages();
  EXPECT_TRUE(w.unsupported());
  EXPECT_EQ(fileStarts, 1);
  clock.advance(kEndOfFileRetryMs - 1);
  plat::pumpPendingMessages();
  EXPECT_TRUE(parentLog.timers.empty());
  clock.advance(1);
  plat::pumpPendingMessages();
  EXPECT_EQ(parentLog.timers, std::vector<uintptr_t>{kTimerEndOfFileRetry});
  send(VexoEventServiceChanging());
  EXPECT_FALSE(w.unsupported());
}

// Signal reports may come on the engine's thread: there they only change
// the state and post; the video is shown or hidden, and the main window told,
// on the window's thread.
TEST_F(VideoWindowTest, SignalQualityFromTheEngineThread) {
  CVideoWnd& w = create();
  w.SetChannelCount(3);
  struct Step {
    bool fullScreen;
    VexoEventSignalQuality::Quality quality;
    std::vector<bool> shown;
    std::vector<plat::LParam> output;
    bool poor;
  } steps[] = {
      {false, VexoEventSignalQuality::Quality2, {false}, {0}, true},
      {false, VexoEventSignalQuality::Quality2, {}, {}, true},  // already poor
      {false, VexoEventSignalQuality::Quality0, {true}, {}, false},
      {true, VexoEventSignalQuality::Quality2, {false}, {0}, true},
      {true, VexoEventSignalQuality::Quality1, {}, {}, true},
      {true, VexoEventSignalQuality::Quality0, {true}, {1}, false},
  };
  const uint32_t uiThread = plat::currentThreadId();
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.quality));
    w.SetFullScreen(s.fullScreen);
    plat::pumpPendingMessages();
    shown.clear();
    showThreads.clear();
    parentLog.videoOutput.clear();
    std::thread engine([&] {
      VexoEventSignalQuality e(s.quality);
      w.Event(&e);
    });
    engine.join();
    EXPECT_EQ(w.signalPoor(), s.poor);
    EXPECT_TRUE(shown.empty()) << "nothing but flags on the engine's thread";
    plat::pumpPendingMessages();
    EXPECT_EQ(shown, s.shown);
    for (uint32_t t : showThreads) EXPECT_EQ(t, uiThread);
    EXPECT_EQ(parentLog.videoOutput, s.output);
  }
  EXPECT_EQ(w.look(), CVideoWnd::Look::NoVideo);
}

}  // namespace
}  // namespace tunora::mainwnd
