// The play button of the main window over a real player session and the
// engine, loaded by module name: in every state the command does what the
// button shows, and play and pause toggle on files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "app/translate/event_translation.h"
#include "engine_test_base.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "vexo/player_session.h"
#include "vexo/source_manager.h"

namespace tunora::mainwnd {
namespace {

class MainWindowPlay : public vexotest::EngineTestBase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startEngine("mainplay", 0));
    // The shipped skin from the program folder; files below the test's device root.
    plat::PathConfig c = plat::currentPathConfig();
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    savedScreen_ = plat::screenSize();
    plat::setScreenSize(plat::Size{800, 480});
    screen_.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    skins_ = std::make_unique<skin::SkinSet>(plat::programDirectory());
    ASSERT_EQ(skins_->configure({[] { return 0u; }, [](uint32_t) {}}), 1);

    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session_.put()), plat::S_OK);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    ASSERT_EQ(session_->SetMediaPlayer(player), plat::S_OK);

    player_ = std::make_unique<SessionPlayer>(session_.get());
    MainWindowContext context;
    bindSkinSet(context, *skins_);
    context.player = player_.get();
    wnd_ = std::make_unique<CMainWnd>(context);
    ASSERT_TRUE(wnd_->Create());
    plat::pumpPendingMessages();
  }

  void TearDown() override {
    wnd_.reset();
    plat::pumpPendingMessages();
    if (session_) session_->Close();
    session_.reset();
    sources_.reset();
    player_.reset();
    if (skins_) skins_->closeAll();
    skins_.reset();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setScreenSize(savedScreen_);
    if (control_) control_->Pump(nullptr);
    stopEngine();
  }

  // The button enabling the session's control flags lead to, as the
  // program's translator posts it.
  void refreshButtons() {
    VexoEventEnableButton e;
    applyControlFlags(e, session_->GetControlFlags());
    wnd_->Event(&e);
  }

  // Taps the play command the way a click or the space key reaches it.
  void pressPlay() {
    plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(cmd::kPlay, 0), 0);
    control_->Pump(nullptr);
    refreshButtons();
  }

  int32_t state() {
    int32_t s = -1;
    session_->GetState(&s, 0);
    return s;
  }

  bool playEnabled() { return plat::isWindowEnabled(wnd_->button(cmd::kPlay)); }

  std::u16string makeFile(const char* name) {
    std::filesystem::create_directories(root_ / "media");
    // 520,000 bytes play for 10 s at the simulated one-segment rate.
    std::ofstream(root_ / "media" / name, std::ios::binary) << std::string(520000, '\x47');
    return u"\\media\\" + plat::utf8ToUtf16(name);
  }

  McPtr<IZantSourceDevice> liveTuner() {
    McPtr<IVexoCmnCollection> list;
    EXPECT_EQ(sources_->EnumSources(zant::kSourceClassLive, list.put()), plat::S_OK);
    IMcUnknown* item = nullptr;
    if (!list || list->Next(1, &item, nullptr) != plat::S_OK) return nullptr;
    auto device = mcQuery<IZantSourceDevice>(item);
    item->Release();
    return device;
  }

  plat::Screen screen_{plat::Size{800, 480}};
  plat::Size savedScreen_;
  std::unique_ptr<skin::SkinSet> skins_;
  McPtr<IVexoCmnSourceManager> sources_;
  McPtr<IVexoCmnPlayerSession> session_;
  std::unique_ptr<SessionPlayer> player_;
  std::unique_ptr<CMainWnd> wnd_;
};

TEST_F(MainWindowPlay, PlayAndPauseToggleOnAFile) {
  // No source: the button is off and the command does nothing.
  refreshButtons();
  EXPECT_FALSE(playEnabled());
  pressPlay();
  EXPECT_EQ(state(), zant::kStateClosed);

  // The file's one service is selected, as the program's open flow does.
  ASSERT_EQ(session_->OpenFile(sources_.get(), makeFile("rec.ts").c_str()), plat::S_OK);
  ASSERT_EQ(session_->SelectChannelByIndex(0), plat::S_OK);
  refreshButtons();
  ASSERT_EQ(state(), zant::kStateStopped);

  struct Step {
    const char* what;
    int32_t before;        // state the step starts from
    bool showsPause;       // the look the button has in that state
    int32_t after;         // state the play command leads to
  };
  const Step steps[] = {
      {"stopped: play", zant::kStateStopped, false, zant::kStateRunning},
      {"running: pause", zant::kStateRunning, true, zant::kStatePaused},
      {"paused: resume", zant::kStatePaused, false, zant::kStateRunning},
      {"running again: pause", zant::kStateRunning, true, zant::kStatePaused},
      {"paused again: resume", zant::kStatePaused, false, zant::kStateRunning},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(state(), s.before);
    EXPECT_TRUE(playEnabled());
    EXPECT_EQ(wnd_->playShowsPause(), s.showsPause);
    pressPlay();
    EXPECT_EQ(state(), s.after);
  }

  // Stopped after playing: the button plays again from the start.
  ASSERT_EQ(session_->Stop(), plat::S_OK);
  refreshButtons();
  EXPECT_FALSE(wnd_->playShowsPause());
  pressPlay();
  EXPECT_EQ(state(), zant::kStateRunning);
}

TEST_F(MainWindowPlay, LiveTelevisionLeavesThePlayButtonOff) {
  auto tuner = liveTuner();
  ASSERT_TRUE(tuner);
  ASSERT_EQ(session_->OpenSource(tuner.get()), plat::S_OK);
  ASSERT_EQ(session_->SetEngineProperty(zant::kPropRegion, 13), plat::S_OK);
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  for (int32_t wanted : {zant::kStateStopped, zant::kStateRunning}) {
    if (wanted == zant::kStateRunning) {
      ASSERT_EQ(session_->Play(0), plat::S_OK);
    }
    refreshButtons();
    ASSERT_EQ(state(), wanted);
    EXPECT_FALSE(playEnabled());
    pressPlay();
    EXPECT_EQ(state(), wanted) << "a disabled play button runs nothing";
  }
}

// Settings as the store keeps them, for the flows of one test.
class MapSettings final : public MainWindowSettings {
 public:
  std::optional<bool> getBool(const char*) override { return std::nullopt; }
  void setBool(const char*, bool) override {}
  std::optional<uint32_t> getDword(const char* path) override {
    auto it = dwords.find(path);
    return it == dwords.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  void setDword(const char* path, uint32_t value) override { dwords[path] = value; }
  std::optional<plat::String16> getString(const char*) override { return std::nullopt; }
  void setString(const char*, plat::StringView16) override {}
  void save() override {}
  std::map<std::string, uint32_t> dwords;
};

// Live television through the playback flows: the tuner's report makes the
// region's line-up the channel list and selects the last channel; the service
// change plays it in full screen; back in window mode the status line shows
// the channel's display name and its programme on air, as the engine has them.
TEST_F(MainWindowPlay, LiveTelevisionShowsChannelAndProgrammeInTheStatusLine) {
  SessionPlayback playback(session_.get(), sources_.get());
  SessionVideoPlayer video(session_.get());
  MapSettings settings;
  settings.dwords["/Setting/Scan/Region"] = 8113;
  settings.dwords["/Setting/LastChannel"] = 1;  // the line-up is in channel-number order: NHK after the radio
  wnd_.reset();
  plat::pumpPendingMessages();
  MainWindowContext context;
  bindSkinSet(context, *skins_);
  context.player = player_.get();
  context.playback = &playback;
  context.video = &video;
  context.settings = &settings;
  context.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
  wnd_ = std::make_unique<CMainWnd>(context);
  ASSERT_TRUE(wnd_->Create());
  plat::pumpPendingMessages();

  auto tuner = liveTuner();
  ASSERT_TRUE(tuner);
  wnd_->playback()->pushReason(OpenReason::Live);
  ASSERT_EQ(session_->OpenSource(tuner.get()), plat::S_OK);
  VexoEventTunerInitialized ready(0);
  wnd_->Event(&ready);
  ASSERT_EQ(session_->GetCurrentChannelIndex(), 1);
  EXPECT_TRUE(wnd_->fullScreen()) << "live television starts in full screen";
  VexoEventServiceChanged changed;
  wnd_->Event(&changed);
  control_->Pump(nullptr);
  EXPECT_EQ(state(), zant::kStateRunning);

  plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOff, 0), 0);
  refreshButtons();
  plat::pumpPendingMessages();
  // The programme on air as the engine's own present/following look-up has it.
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
  ASSERT_TRUE(channel);
  McPtr<IZantProgramme> present, following;
  ASSERT_EQ(channel->GetPresentFollowing(present.put(), following.put()), plat::S_OK);
  ASSERT_TRUE(present);
  char16_t title[261] = {};
  ASSERT_EQ(present->GetTitle(title, 261), plat::S_OK);
  EXPECT_EQ(plat::windowText(wnd_->status().channelName()), u"NHK総合・東京 : " + std::u16string(title));
  const auto shot = std::filesystem::path(TUNORA_SHOT_DIR) / "main_live_window.png";
  EXPECT_FALSE(plat::failed(plat::writePngFile(screen_.compose(), shot)));
}

}  // namespace
}  // namespace tunora::mainwnd
