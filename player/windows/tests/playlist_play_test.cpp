// A new playlist made through the windows by injected taps and played over
// the real player session and the simulated engine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/storage/storage_profiles.h"
#include "plat/dialog.h"
#include "plat/module.h"
#include "vexo/cmn_factories.h"
#include "vexo/player_session.h"
#include "vexo/source_manager.h"
#include "window_fixture.h"
#include "windows/browser/file_browser.h"
#include "windows/keyboard/keyboard_window.h"
#include "windows/playlist/playlist_windows.h"
#include "zant/engine.h"
#include "zant/test_control.h"

namespace tunora::windows {
namespace {

// Makes a playlist named NEWS by tapping through the start window, the on-screen keyboard and the
// file browser, then plays it through a real player session whose media player comes from the
// simulated engine module. SetUp loads the engine, sets its test control, builds the source
// manager, the session and the engine's player, and lays out a storage card with one stream file
// in News and one in Sport beside an empty playlist file. The test queues its taps with then()
// before tapping New, and those steps run while the keyboard and the browser run modally. kRow is
// the row height used to aim taps at browser rows.
constexpr int32_t kRow = 64;

class PlaylistPlayTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    engine_ = plat::loadModule(std::string_view(zant::kEngineModuleName));
    ASSERT_TRUE(engine_) << "engine module not found";
    // The test control comes from an exported function of the module and is the only way the test
    // sets and reads the engine.
    auto getControl = engine_->function<ZantGetTestControlFn>(zant::kExportTestControl);
    ASSERT_TRUE(getControl);
    ASSERT_EQ(getControl(&IZantTestControl::iid, control_.putVoid()), plat::S_OK);
    // These engine settings are made before the player is created below.
    control_->SetEventThreading(0);
    control_->SetSimulatedMedia(1);
    control_->ClearFailures();
    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session_.put()), plat::S_OK);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    ASSERT_EQ(session_->SetMediaPlayer(player), plat::S_OK);

    // Registers the storage profile so that the device folder "Storage Card" maps to the host
    // directory that the files below are written into.
    const plat::String16 key = plat::String16(storage::kProfilesKey) + u"SDMemory";
    plat::regCreateKey(plat::RegRoot::LocalMachine, key);
    plat::regSetString(plat::RegRoot::LocalMachine, key, u"Folder", u"Storage Card");
    for (const char* f : {"Storage Card/News/n1.ts", "Storage Card/Sport/s1.ts"}) {
      std::filesystem::create_directories(host(f).parent_path());
      std::ofstream(host(f), std::ios::binary) << std::string(520000, '\x47');  // 10 s of stream
    }
    std::ofstream(host("Playlist.xml")) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Playlist></Playlist>";
    ASSERT_EQ(CoCreateVexoCmnPlaylistManager(manager_.put()), plat::S_OK);
    // The manager starts from a playlist file with no lists, so NEWS will be its only playlist.
    ASSERT_EQ(manager_->Load(u"\\Playlist.xml"), plat::S_OK);
  }
  void TearDown() override {
    // The session is closed before any reference is released, and the engine gets one more pump
    // before the control is dropped.
    if (session_) session_->Close();
    session_.reset();
    sources_.reset();
    manager_.reset();
    if (control_) control_->Pump(nullptr);
    control_.reset();
    WindowFixture::TearDown();
  }
  // Returns the first visible top-level window that the predicate accepts, or an empty window if
  // there is none. The predicate is a plain function pointer, so only lambdas without captures can
  // be passed.
  static plat::Window visibleTopLevel(bool (*match)(plat::Window)) {
    for (plat::Window w : plat::topLevelWindows())
      if (plat::isWindowVisible(w) && match(w)) return w;
    return {};
  }
  // The browser's list is not a direct child of the dialog: it sits inside one of the dialog's
  // panels, so both levels are searched for the owner-list class.
  static plat::Window browserList() {
    const plat::Window dlg = visibleTopLevel([](plat::Window w) { return plat::isDialog(w); });
    for (plat::Window panel = plat::firstChild(dlg); panel; panel = plat::nextSibling(panel))
      for (plat::Window c = plat::firstChild(panel); c; c = plat::nextSibling(c))
        if (plat::className(c) == controls::kOwnerListClass) return c;
    return {};
  }
  // Asks for the size first, then reads into a buffer one character longer. The final resize keeps
  // the text within the buffer even if the second call reports more than fits.
  std::string callLog() {
    uint32_t needed = 0;
    control_->GetCallLog(nullptr, 0, &needed);
    std::string log(needed + 1, '\0');
    control_->GetCallLog(log.data(), static_cast<uint32_t>(log.size()), &needed);
    log.resize(std::min<size_t>(needed, log.size()));
    return log;
  }

  plat::ModuleHandle engine_;
  McPtr<IZantTestControl> control_;
  McPtr<IVexoCmnSourceManager> sources_;
  McPtr<IVexoCmnPlayerSession> session_;
  McPtr<IVexoCmnPlaylistManager> manager_;
};

TEST_F(PlaylistPlayTest, NewsIsMadeByTapsAndPlaysInTheEngine) {
  SessionPlaylistPlayer player(session_.get(), sources_.get());
  PlaylistServices services;
  services.manager = manager_.get();
  services.savePath = u"\\Playlist.xml";
  services.player = &player;
  services.playlistSkin = doc(skin::SkinDoc::Playlist);
  services.commConfig = doc(skin::SkinDoc::CommConfig);
  services.browserSkin = doc(skin::SkinDoc::FileBrowser);
  services.dialogSkin = doc(skin::SkinDoc::Dialog);
  services.text = text;
  services.filters = skin::readFileTypeFilters(*doc(skin::SkinDoc::CommConfig));
  auto start = VexoPlaylistWindow::Create(services, owner);
  ASSERT_TRUE(start);
  start->ShowOver(owner);

  // The keyboard: N, E, W, S, OK.
  then([] {
    const plat::Window k = visibleTopLevel([](plat::Window w) { return plat::className(w) == kKeyboardClass; });
    // Key ids run on from the first key in letter order, so N is the first key's id plus 13.
    for (char16_t c : std::u16string(u"NEWS")) tap(plat::childById(k, kKeyboardFirstKeyId + (c - u'A')));
    tap(plat::childById(k, kKeyboardOkId));
  });
  // The browser: the card, News, tick n1; up; Sport, tick s1; OK.
  using Step = std::function<void()>;
  // Row 0 of each browser folder is the way up, so the card is row 1 at the top level, News is row
  // 1 on the card and Sport is row 2.
  const auto row = [](int32_t r) -> Step { return [r] { tapRow(browserList(), r, kRow); }; };
  const auto tick = [](int32_t r) -> Step {
    // Each row's check box is a child of the list, with its id offset from the first one by the
    // row index.
    return [r] { tap(plat::childById(browserList(), kBrowserFirstCheckBoxId + r)); };
  };
  // Order: into the card, into News, tick n1, up to the card, into Sport, tick s1.
  for (const Step& step : {row(1), row(1), tick(1), row(0), row(2), tick(1)}) then(step);
  then([] {
    const plat::Window dlg = visibleTopLevel([](plat::Window w) { return plat::isDialog(w); });
    tap(plat::dialogItem(dlg, kBrowserOkId));
  });
  tap(start->button(kStartNewId));
  plat::pumpPendingMessages();
  // An empty queue shows that the keyboard and the browser consumed every step.
  EXPECT_TRUE(steps.empty());

  VexoPlaylistShowWindow* show = start->showWindow();
  ASSERT_TRUE(show && show->visible());
  ASSERT_EQ(show->rowCount(), 1);
  // The show window stores the playlist pointer as each row's item data.
  EXPECT_EQ(PlaylistName(reinterpret_cast<IVexoCmnPlaylist*>(
                plat::sendMessage(show->list(), controls::LB_GETITEMDATA, 0))),
            u"NEWS");

  // The log is cleared so the check below sees only the calls made by Play.
  control_->ClearCallLog();
  tap(show->button(kShowPlayId));
  plat::pumpPendingMessages();
  control_->Pump(nullptr);
  EXPECT_EQ(PlaylistName(session_->GetPlaylist()), u"NEWS");
  int32_t index = -1;
  EXPECT_EQ(session_->GetPlaylistIndex(&index), plat::S_OK);
  EXPECT_EQ(index, 0);
  // The engine was asked to open it, as a file source.
  const std::string log = callLog();
  EXPECT_NE(log.find("IZantMediaPlayer::Open"), std::string::npos) << log;
  EXPECT_EQ(session_->GetSourceType() >> 28, 1u);  // the file class
  EXPECT_FALSE(show->visible());
  EXPECT_FALSE(start->visible());
}

}  // namespace
}  // namespace tunora::windows
