// SessionSystemPlayer over the real player session and the simulated engine
// (the Tokyo line-up): the output property, the exit mute that the store
// does not keep, CloseQuiet, and a suspend and resume of a playing channel
// through the system flows.
#include <gtest/gtest.h>

#include "app/main_window/main_window.h"
#include "app/main_window/system_messages.h"
#include "engine_test_base.h"
#include "plat/message.h"
#include "plat/window.h"
#include "vexo/cmn_factories.h"
#include "vexo/collection.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

// Fixture that builds a player session over the simulated engine from a file-backed setting store,
// a source manager and the engine's media player, and releases all three in TearDown before the
// engine stops.
class SystemSessionTest : public vexotest::EngineTestBase {
 protected:
  void SetUp() override {
    // The engine must be running before its factory function can be looked up; a fatal failure
    // here ends SetUp before any member is created.
    ASSERT_NO_FATAL_FAILURE(startEngine("system-session", 0));
    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session.put()), plat::S_OK);
    IZantMediaPlayer* player = nullptr;
    // The session is handed the player and then the store; the tests read both back through
    // session->GetMediaPlayer() and the store member.
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    ASSERT_EQ(session->SetMediaPlayer(player), plat::S_OK);
    ASSERT_EQ(session->SetSetting(store.get()), plat::S_OK);
    ASSERT_EQ(sources->Start(0, 0), plat::S_OK);
    // Pumping here lets the work started by Start be handled before a test body runs.
    control_->Pump(nullptr);
  }
  void TearDown() override {
    // Members go session first, then sources, then store; only then are the engine's and the
    // platform's pending messages drained, so nothing left queued is delivered after stopEngine.
    session.reset();
    sources.reset();
    store.reset();
    if (control_) control_->Pump(nullptr);
    plat::Message m;
    while (plat::peekMessage(&m)) {
    }
    stopEngine();
  }
  // The ISDB-T tuner with the Tokyo line-up, playing channel `index`.
  void playLive(int32_t index) {
    // The first source of the live class is taken as the tuner; its collection item is released
    // once the tuner interface has been queried from it.
    McPtr<IVexoCmnCollection> list;
    ASSERT_EQ(sources->EnumSources(zant::kSourceClassLive, list.put()), plat::S_OK);
    IMcUnknown* item = nullptr;
    ASSERT_EQ(list->Next(1, &item, nullptr), plat::S_OK);
    auto tuner = mcQuery<IZantSourceDevice>(item);
    item->Release();
    ASSERT_TRUE(tuner);
    ASSERT_EQ(session->OpenSource(tuner.get()), plat::S_OK);
    control_->Pump(nullptr);
    // Each call is followed by a pump so the engine has handled it before the next one; the
    // channel count is checked only after the region is set.
    ASSERT_EQ(session->SetEngineProperty(zant::kPropRegion, 13), plat::S_OK);
    control_->Pump(nullptr);
    // Guards the index, so SelectChannelByIndex is only asked for a channel the line-up has.
    ASSERT_GT(session->GetChannelCount(), static_cast<uint32_t>(index));
    ASSERT_EQ(session->SelectChannelByIndex(index), plat::S_OK);
    control_->Pump(nullptr);
    session->Play(0);
    control_->Pump(nullptr);
  }
  uint8_t outputProperty() {
    auto properties = mcQuery<IZantPropertySet>(session->GetMediaPlayer());
    // 0xEE is neither 0 nor 1, so a missing property set or a failed Get fails the comparison
    // instead of passing by chance.
    uint8_t value = 0xEE;
    uint32_t returned = 0;
    if (properties) properties->Get(zant::kPropSetOutput, 1, &value, 1, &returned);
    return value;
  }

  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
};

TEST_F(SystemSessionTest, OutputPropertyAndTheExitMute) {
  SessionSystemPlayer player(session.get());
  // Going false, true, false checks both directions of the change, not just one value.
  for (bool shown : {false, true, false}) {
    player.setOutput(shown);
    EXPECT_EQ(outputProperty(), shown ? 1 : 0);
  }
  uint32_t before = 0xDEAD;
  // Records whether the store held the key before, so the later read can be compared for presence
  // as well as value.
  const bool stored = !plat::failed(store->GetDWORD("/Setting/Mute", &before));
  player.setEngineSetting(kEngineSettingMute, 1);
  auto engineSettings = mcQuery<IZantPlayerSettings>(session->GetMediaPlayer());
  ASSERT_TRUE(engineSettings);
  uint32_t engine = 0;
  ASSERT_EQ(engineSettings->GetDWORD(kEngineSettingMute, &engine), plat::S_OK);
  EXPECT_EQ(engine, 1u) << "the engine is muted";
  uint32_t after = 0xDEAD;
  // The mute reached the engine's settings, yet the store must report the same presence and value
  // as before.
  EXPECT_EQ(!plat::failed(store->GetDWORD("/Setting/Mute", &after)), stored);
  EXPECT_EQ(after, before) << "the exit mute must not be stored for the next start";
}

TEST_F(SystemSessionTest, SuspendAndResumeAPlayingChannel) {
  ASSERT_NO_FATAL_FAILURE(playLive(2));
  SessionSystemPlayer player(session.get());
  int32_t state = -1;
  ASSERT_TRUE(player.state(&state));
  ASSERT_EQ(state, kStateRunning);

  // A window standing in for the main window's channel selection.
  std::vector<int32_t> selected;
  // The class is registered with a plain default procedure; the test's handler is attached to the
  // window afterwards so it can capture the local vector and the session.
  plat::registerClass(plat::WindowClass{u"SystemSessionMain", 0,
                                        [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
                                          return plat::defaultWindowProc(w, m, wp, lp);
                                        },
                                        {}});
  plat::CreateWindowParams p;
  p.className = u"SystemSessionMain";
  const plat::Window main = plat::createWindow(p);
  plat::setWindowProc(main, [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    // Each channel index carried in lParam is recorded and then applied to the session.
    if (m == kMsgSelectChannelIndex) {
      selected.push_back(static_cast<int32_t>(lp));
      session->SelectChannelByIndex(static_cast<int32_t>(lp));
      return 0;
    }
    return plat::defaultWindowProc(w, m, wp, lp);
  });
  SystemMessages::Services s;
  s.window = main;
  s.player = &player;
  SystemMessages system(std::move(s));

  // Suspend must remember channel 2 and the running state and stop playback; the -1 selection is
  // expected after only the engine pump.
  system.prepareForSuspend();
  control_->Pump(nullptr);
  EXPECT_EQ(system.rememberedChannel(), 2);
  EXPECT_EQ(system.rememberedState(), kStateRunning);
  ASSERT_TRUE(player.state(&state));
  EXPECT_NE(state, kStateRunning);
  EXPECT_EQ(selected, std::vector<int32_t>{-1});

  system.resume();
  // The resume's selection of 2 is expected only after plat::pumpPendingMessages as well, and the
  // session must then be back on channel 2.
  plat::pumpPendingMessages();
  control_->Pump(nullptr);
  EXPECT_EQ(selected, (std::vector<int32_t>{-1, 2}));
  EXPECT_EQ(session->GetCurrentChannelIndex(), 2);

  // closeQuiet must leave the session with source type 0; the window is destroyed last because its
  // handler captures locals of this test.
  player.closeQuiet();
  control_->Pump(nullptr);
  EXPECT_EQ(session->GetSourceType(), 0u);
  plat::destroyWindow(main);
}

}  // namespace
}  // namespace tunora::mainwnd
