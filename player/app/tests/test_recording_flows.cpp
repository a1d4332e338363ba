// The recording, time-shift and snapshot flows of the main window over a real
// player session, the simulated engine (loaded by module name), the real
// scheduler library and a storage card of the platform's card list: the
// checks before each action, the session results, the recording text on the
// virtual clock, the channel redirect, reserved starts and stops, and the
// card going away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/main_window/recording_flows.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "app/startup/app.h"
#include "app/translate/event_translation.h"
#include "controls/message_dialog.h"
#include "engine_test_base.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/registry.h"
#include "plat/system.h"
#include "vexo/player_session.h"
#include "vexo/scheduler.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "vexo/string_loader.h"
#include "zant/scheduler.h"

namespace tunora::mainwnd {
namespace {

namespace fs = std::filesystem;
// One mebibyte in bytes. The limits and free-space values of the cases are built from it; for
// example, 40 * kMb is 41943040 bytes.
constexpr uint64_t kMb = 1024 * 1024;
// The name the card is registered under in the path configuration and the registry.
// insertStorageCard and removeStorageCard use the same name, so removal reaches the same card the
// window checks.
constexpr char16_t kCardName[] = u"Storage Card";

// Every modal box of the window: its message (string keys stand for the
// texts) and the answer it got.
struct Boxes {
  // The message of each intercepted modal box, in the order shown, converted to UTF-8. Tests
  // compare it with texts() of string keys and empty it through takeBoxes().
  std::vector<std::string> shown;
  // Passed to EndMessageDialog when a box is closed. In ChannelRedirect, 1 accepts and 0 declines.
  int answer = 1;
  bool leaveOpen = false;  // let the box run into its time-out
  // Writes the next box as it is drawn to this file of the screenshot folder.
  std::string shot;
  // The screen that is composed into the PNG when shot is set. createWindow points it at the
  // fixture's screen.
  plat::Screen* screen = nullptr;
};
// A global because the window procedure installed in createWindow is a lambda without captures.
// TearDown nulls it before the last pumps, so any later notification skips the box handling.
Boxes* g_boxes = nullptr;
// The procedure that was in place before the hook. Every message, handled or not, is forwarded to
// it, so the window keeps its own behaviour.
plat::WindowProc g_previous;

// Starts the simulated engine and sets up paths, screen, skins, a player session wired to a
// settings store, event translation, scheduler and English strings, then wraps them in the
// adapters the window takes. Tests call createWindow themselves, so they can first set
// statusInWindow_ or the card layout.
class RecordingFlowsTest : public vexotest::EngineTestBase {
 protected:
  void SetUp() override {
    // The engine must be running before anything here. The factory lookup and control_ depend on
    // it.
    ASSERT_NO_FATAL_FAILURE(startEngine("recflows", 0));
    plat::PathConfig c = plat::currentPathConfig();
    c.programDir = TUNORA_PROGRAM_DIR;
    // The card maps to root_/card, which is the folder cardDir() and recordDir() build on.
    c.storageCards = {{kCardName, root_ / "card"}};
    plat::configurePaths(c);
    plat::regSetString(plat::RegRoot::LocalMachine, u"System\\StorageManager\\Profiles\\SDCARD", u"Folder",
                       kCardName);
    // Saved so TearDown can restore the size for later tests. The new 800x480 matches screen_.
    savedScreen_ = plat::screenSize();
    plat::setScreenSize(plat::Size{800, 480});
    screen_.install();
    ASSERT_TRUE(VexoCoreReceiverWindow());
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    skins_ = std::make_unique<skin::SkinSet>(plat::programDirectory());
    ASSERT_EQ(skins_->configure({[] { return 0u; }, [](uint32_t) {}}), 1);

    // The player factory is looked up by name in the loaded engine module. Without it no session
    // can be built, so the test stops here.
    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session_.put()), plat::S_OK);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    // The session needs its player and its settings store before any source is opened.
    ASSERT_EQ(session_->SetMediaPlayer(player), plat::S_OK);
    ASSERT_EQ(session_->SetSetting(store_.get()), plat::S_OK);
    // A device that has its channels: live television after a file finds the
    // region's line-up instead of asking to scan.
    ASSERT_EQ(store_->SetDWORD("/Setting/Scan/Region", 8113), plat::S_OK);
    // The shipped limit of the recording folder.
    ASSERT_EQ(session_->SetSettingDWORD(kSettingDiskLimitMb, 1024, 1), plat::S_OK);
    // The translator gets the session and a lambda that forwards engine-interface queries to it.
    // Advising it next is what turns session events into window events.
    translator_ = McPtr<VexoPlayerSessionEventTranslation>::adopt(new VexoPlayerSessionEventTranslation(
        session_.get(), [this](const Guid& iid, void** out) { return session_->QueryEngineInterface(iid, out); }));
    ASSERT_EQ(session_->Advise(translator_->exposed()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnScheduler(scheduler_.put()), plat::S_OK);

    // The shipped texts, in English.
    ASSERT_EQ(CoCreateVexoCmnStringLoader(strings_.put()), plat::S_OK);
    // Texts are loaded from the program directory and the language is chosen right after. Expected
    // texts and shown texts then come from the same loader.
    ASSERT_EQ(strings_->Load((plat::programDirectory() + u"String.xml").c_str()), plat::S_OK);
    strings_->SetLCID(1033);

    // The window's context points at these adapters. TearDown destroys the window first, so the
    // adapters outlive it.
    player_ = std::make_unique<SessionPlayer>(session_.get());
    playback_ = std::make_unique<SessionPlayback>(session_.get(), sources_.get());
    recording_ = std::make_unique<SessionRecording>(session_.get(), sources_.get());
    reservations_ = std::make_unique<SchedulerReservations>(scheduler_.get());
    settings_ = std::make_unique<StoreSettings>(store_.get());
  }

  // Creates the window (the card watcher on request).
  void createWindow(bool watchCard = false) {
    MainWindowContext context;
    bindSkinSet(context, *skins_);
    context.player = player_.get();
    context.playback = playback_.get();
    context.settings = settings_.get();
    context.recording = recording_.get();
    context.reservations = reservations_.get();
    // A key the loader cannot resolve comes back unchanged, so a wrong key shows up as the key
    // itself.
    context.text = [this](std::string_view key) { return plat::utf8ToUtf16(text(key)); };
    // Without a status hook the text goes to the window's own channel-name line.
    if (!statusInWindow_) context.showStatus = [this](plat::StringView16 t) { status_ = plat::utf16ToUtf8(t); };
    // Both read the platform's card list, so removeStorageCard changes what the window sees.
    context.storageCard.present = [] { return storageCardPresent(); };
    context.storageCard.folder = [] { return storageCardFolder(); };
    // After the media folders are made, each engine folder string that exists is set again to the
    // value it already has.
    context.storageCard.ensureMediaFolders = [this] {
      ensureMediaFolders(*store_.get());
      for (uint32_t id : {kSettingRecordFolder, kSettingSnapshotFolder})
        if (auto f = recording_->engineString(id)) recording_->setEngineString(id, *f);
    };
    context.watchStorageCard = watchCard;
    context.mainChannelList = [this] { return channelList_; };
    wnd_ = std::make_unique<CMainWnd>(context);
    ASSERT_TRUE(wnd_->Create());
    g_boxes = &boxes_;
    boxes_.screen = &screen_;
    // Closes each modal message box from within its own modal loop. Flows that wait for an answer
    // can then finish during a single command().
    g_previous = plat::setWindowProc(wnd_->window(), [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
      // Notifications whose lParam is not 1 pass straight on, as do all notifications while
      // leaveOpen is set.
      if (m == controls::kMsgDialogNotify && lp == 1 && g_boxes && !g_boxes->leaveOpen) {
        const plat::Window d = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
        // Only modal requests are recorded and closed. Other dialogs are left alone.
        if (controls::DialogRequest* r = controls::MessageDialogRequest(d); r && r->modal) {
          g_boxes->shown.push_back(plat::utf16ToUtf8(r->message));
          if (!g_boxes->shot.empty() && g_boxes->screen) {
            // The dialog and its children are painted first, so the composed screen shows the box
            // and not stale pixels.
            plat::updateWindow(d);
            for (plat::Window c = plat::firstChild(d); c; c = plat::nextSibling(c)) plat::updateWindow(c);
            // std::exchange empties shot, so only the first box after it is set is captured.
            const fs::path path = fs::path(TUNORA_SHOT_DIR) / std::exchange(g_boxes->shot, {});
            EXPECT_FALSE(plat::failed(plat::writePngFile(g_boxes->screen->compose(), path))) << path;
          }
          controls::EndMessageDialog(d, g_boxes->answer);
        }
      }
      return plat::callWindowProc(g_previous, w, m, wp, lp);
    });
    pump();
  }

  // Hooks are cleared first, so a later test starts without them. The window goes before the
  // session is unadvised and closed. The engine stops last, after a final Pump.
  void TearDown() override {
    plat::setDiskSpaceProvider({});
    plat::setModalIdleHook({});
    plat::setExitHook({});
    wnd_.reset();
    g_boxes = nullptr;
    pump();
    if (session_) {
      // If no translator was made, Unadvise is called with a null sink.
      session_->Unadvise(translator_ ? translator_->exposed() : nullptr);
      session_->Close();
    }
    pump();
    session_.reset();
    translator_.reset();
    scheduler_.reset();
    strings_.reset();
    sources_.reset();
    store_.reset();
    if (skins_) skins_->closeAll();
    skins_.reset();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setScreenSize(savedScreen_);
    if (control_) control_->Pump(nullptr);
    stopEngine();
  }

  // Runs the engine's due work and delivers the posted events.
  void pump() {
    // Four rounds, because engine work can post messages whose handling starts more engine work.
    for (int i = 0; i < 4; ++i) {
      if (control_) control_->Pump(nullptr);
      plat::pumpPendingMessages();
    }
  }
  // Moves the fixture's virtual clock and then pumps, so work that became due takes effect. For
  // example, advance(1000) lets the recording text switch phase.
  void advance(uint32_t ms) {
    clock_.advance(ms);
    pump();
  }

  // Returns the first device of the filter, or null when the list is empty or Next fails. The
  // item's own reference is released once it has been queried.
  McPtr<IZantSourceDevice> source(uint32_t filter) {
    McPtr<IVexoCmnCollection> list;
    EXPECT_EQ(sources_->EnumSources(filter, list.put()), plat::S_OK);
    IMcUnknown* item = nullptr;
    if (!list || list->Next(1, &item, nullptr) != plat::S_OK) return nullptr;
    auto device = mcQuery<IZantSourceDevice>(item);
    item->Release();
    return device;
  }

  // Live television on channel `index`, playing, with the recording folder on the card.
  void watchLive(int32_t index = 1) {
    // Opens the tuner, sets the region property and selects the channel. The running state is only
    // checked after a pump, once the engine has handled its work.
    auto tuner = source(zant::kSourceClassLive);
    ASSERT_TRUE(tuner);
    ASSERT_EQ(session_->OpenSource(tuner.get()), plat::S_OK);
    ASSERT_EQ(session_->SetEngineProperty(zant::kPropRegion, 13), plat::S_OK);
    ASSERT_EQ(session_->SelectChannelByIndex(index), plat::S_OK);
    pump();
    ASSERT_EQ(state(), zant::kStateRunning);
  }

  int32_t state() {
    // Stays -1 if GetState writes nothing, which never equals a real state constant.
    int32_t s = -1;
    session_->GetState(&s, 0);
    return s;
  }
  void command(uint16_t id) {
    // A synchronous command message, as a menu or accelerator sends it. The pump that follows
    // delivers anything it posted.
    plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(id, 0), 0);
    pump();
  }
  std::vector<std::string> takeBoxes() { return std::exchange(boxes_.shown, {}); }
  // The text of a string key in the current language.
  std::string text(std::string_view key) {
    // 261 characters with zero fill. A failed lookup returns the key itself.
    char16_t buffer[261] = {};
    const std::string k(key);
    if (!strings_ || plat::failed(strings_->GetString(k.c_str(), buffer, 261))) return k;
    return plat::utf16ToUtf8(buffer);
  }
  std::vector<std::string> texts(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& k : keys) out.push_back(text(k));
    return out;
  }
  fs::path cardDir() const { return root_ / "card"; }
  fs::path recordDir() const { return cardDir() / "Recorded Media"; }
  std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
  }
  // Free space of the card as the platform reports it; nullopt: unreadable.
  void setFreeSpace(std::optional<uint64_t> bytes) {
    plat::setDiskSpaceProvider([bytes](const fs::path&, plat::DiskSpace* space) {
      if (!bytes) return plat::E_FAIL;
      space->freeToCaller = space->totalFree = *bytes;
      space->total = *bytes * 2;
      return plat::S_OK;
    });
  }
  // Skips index entries and takes the next one. Nothing is null-checked, so index must lie inside
  // the channel list.
  std::string channelName(int32_t index) {
    McPtr<IZantEnum> list;
    session_->GetChannelList(list.put());
    list->Skip(static_cast<uint32_t>(index));
    IMcUnknown* item = nullptr;
    uint32_t fetched = 0;
    list->Next(1, &item, &fetched);
    auto channel = mcQuery<IZantChannel>(item);
    item->Release();
    char16_t name[261] = {};
    channel->GetName(name, 260);
    return plat::utf16ToUtf8(name);
  }
  // A reservation record as the programme guide stores one.
  uint32_t reserve(const std::string& channel, uint32_t type) {
    IZanskEventScheduler* events = scheduler_->GetEventScheduler();
    EXPECT_TRUE(events);
    McPtr<IZanskRecord> record;
    EXPECT_EQ(events->NewRecord(zansk::kKindReservation, record.put()), plat::S_OK);
    char16_t key[260] = {};
    const plat::String16 k = plat::utf8ToUtf16(channel);
    std::copy(k.begin(), k.end(), key);
    record->SetField(zansk::kFieldChannelKey, key, sizeof key);
    record->SetField(zansk::kFieldReservationType, &type, sizeof type);
    EXPECT_EQ(events->AddRecord(record.get()), plat::S_OK);
    uint32_t id = 0;
    record->GetId(&id);
    return id;
  }
  // Returns "?" when the scheduler has no record with the id, and "" when the recorded-file field
  // cannot be read. 520 bytes is the size of 260 UTF-16 characters.
  std::string recordedFileOf(uint32_t id) {
    McPtr<IZanskRecord> record;
    if (plat::failed(scheduler_->GetRecord(id, record.put()))) return "?";
    char16_t name[261] = {};
    if (plat::failed(record->GetField(zansk::kFieldRecordedFile, name, 520))) return "";
    return plat::utf16ToUtf8(name);
  }

  plat::Screen screen_{plat::Size{800, 480}};
  // Must be set before createWindow. See the status hook there.
  bool statusInWindow_ = false;
  plat::Size savedScreen_;
  std::unique_ptr<skin::SkinSet> skins_;
  McPtr<IVexoCmnSetting> store_;
  McPtr<IVexoCmnSourceManager> sources_;
  McPtr<IVexoCmnPlayerSession> session_;
  McPtr<VexoPlayerSessionEventTranslation> translator_;
  McPtr<IVexoCmnScheduler> scheduler_;
  McPtr<IVexoCmnStringLoader> strings_;
  std::unique_ptr<SessionPlayer> player_;
  std::unique_ptr<SessionPlayback> playback_;
  std::unique_ptr<SessionRecording> recording_;
  std::unique_ptr<SchedulerReservations> reservations_;
  std::unique_ptr<StoreSettings> settings_;
  std::unique_ptr<CMainWnd> wnd_;
  plat::Window channelList_;
  Boxes boxes_;
  // The last text the window gave the showStatus hook, in UTF-8.
  std::string status_;
};

// --- pure rules -----------------------------------------------------------------

TEST(RecordingRules, RecordingTextAlternatesEverySecond) {
  // At even whole seconds the line shows the title, at odd ones "Rec" and the elapsed time. For
  // example, 3,723,000 ms is 3723 s, which is odd and gives 01:02:03. At 2000 ms the empty title
  // leaves "NHK : ".
  struct Case {
    uint64_t elapsedMs;
    const char16_t* title;
    const char* line;
  };
  const Case cases[] = {
      {0, u"News", "NHK : News"},
      {999, u"News", "NHK : News"},
      {1000, u"News", "NHK : Rec 00:00:01"},
      {1999, u"News", "NHK : Rec 00:00:01"},
      {2000, u"", "NHK : "},  // no present programme
      {3'723'000, u"News", "NHK : Rec 01:02:03"},
      {100ull * 3600 * 1000 + 1000, u"", "NHK : Rec 100:00:01"},  // past 99 hours the hours widen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    EXPECT_EQ(plat::utf16ToUtf8(recordingText(u"NHK", u"Rec ", c.elapsedMs, c.title)), c.line);
  }
}

// Matching ignores case and a trailing backslash on either side. The folder must end at a
// separator, so "Storage Card2" is outside. An empty path is never inside.
TEST(RecordingRules, PathsInsideTheCardFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    bool inside;
  };
  const Case cases[] = {
      {u"\\Storage Card\\Recorded Media\\", u"\\Storage Card\\", true},
      {u"\\storage card\\x", u"\\Storage Card", true},
      {u"\\Storage Card", u"\\Storage Card\\", true},
      {u"\\Storage Card2\\x", u"\\Storage Card\\", false},
      {u"\\Temp\\", u"\\Storage Card\\", false},
      {u"\\Storage Card\\x", u"\\", false},  // the bare root is no card
      {u"", u"\\Storage Card\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf16ToUtf8(c.path));
    EXPECT_EQ(pathInFolder(c.path, c.folder), c.inside);
  }
}

// --- checks before recording and snapshots -------------------------------------------

TEST_F(RecordingFlowsTest, RecordLimitsAreCheckedBeforeStarting) {
  // The recording limit is lowered to 40 MB. Only .ts files count, in either letter case. The sum
  // must stay below the limit. Free space must reach 10 MB, and unreadable free space does not
  // block.
  createWindow();
  watchLive();
  constexpr uint32_t kLimitMb = 40;
  ASSERT_EQ(session_->SetSettingDWORD(kSettingDiskLimitMb, kLimitMb, 1), plat::S_OK);
  struct Case {
    const char* what;
    uint64_t tsBytes;                // already in the recording folder, in two files
    std::optional<uint64_t> free;    // free space of the card
    std::vector<std::string> boxes;  // what the user is told
    bool records;
  };
  const Case cases[] = {
      {"sum exactly L MB", kLimitMb * kMb, 1000 * kMb, {"/RecordLimitExceedDialog/FileSizeLimit"}, false},
      {"sum L MB - 1 byte", kLimitMb * kMb - 1, 1000 * kMb, {}, true},
      {"sum L - 1 MB", (kLimitMb - 1) * kMb, 1000 * kMb, {}, true},
      {"9 MB free", 0, 9 * kMb + kMb / 2, {"/RecordLimitExceedDialog/DiskSizeLimit"}, false},
      {"10 MB free", 0, 10 * kMb, {}, true},
      {"free space unreadable", 0, std::nullopt, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty folder, so sizes do not add up across cases.
    fs::remove_all(recordDir());
    fs::create_directories(recordDir());
    if (c.tsBytes > 0) {
      std::ofstream(recordDir() / "a.ts").close();
      std::ofstream(recordDir() / "b.TS").close();
      // The sum is split between the two files. With an odd sum, such as 40 MB - 1 byte, b.TS gets
      // the extra byte.
      fs::resize_file(recordDir() / "a.ts", c.tsBytes / 2);
      fs::resize_file(recordDir() / "b.TS", c.tsBytes - c.tsBytes / 2);
      // Not a stream: does not count.
      std::ofstream(recordDir() / "notes.txt") << std::string(4096, 'x');
    }
    // Every case presses record once. A refusal must leave the engine running and the window not
    // recording.
    setFreeSpace(c.free);
    command(cmd::kRecord);
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    EXPECT_EQ(state() == zant::kStateRecording, c.records);
    EXPECT_EQ(wnd_->recording()->recording(), c.records);
    if (c.records) {
      command(cmd::kRecord);  // the second press stops it
      EXPECT_EQ(state(), zant::kStateRunning);
      EXPECT_FALSE(wnd_->recording()->recording());
    }
  }
}

TEST_F(RecordingFlowsTest, NoCardRefusesEveryAction) {
  createWindow();
  watchLive();
  // The card is removed after live play has started, so each refusal comes from the checks of the
  // command itself.
  plat::removeStorageCard(kCardName);
  pump();
  // The window as the user sees the refusal (the real strings).
  boxes_.shot = "recording_no_card.png";
  // All three actions get the same refusal box. None of them may change the running state.
  for (uint16_t id : {cmd::kRecord, cmd::kSnapshot, cmd::kTimeShift}) {
    SCOPED_TRACE(id);
    // The window's buttons follow the engine; the accelerator reaches them too.
    wnd_->EnableButton(id, true);
    command(id);
    EXPECT_EQ(takeBoxes(), texts({"/Mainwindow/NoSDCard"}));
  }
  EXPECT_EQ(state(), zant::kStateRunning);
  EXPECT_FALSE(wnd_->recording()->timeShifting());
}

// Snapshots need at least 1 MB free. An injected failure of Take picks the box: both the
// folder-missing status and 267 give DirectoryNotExist, and any other failure gives the general
// error.
TEST_F(RecordingFlowsTest, SnapshotChecksAndResults) {
  createWindow();
  watchLive();
  struct Case {
    const char* what;
    std::optional<uint64_t> free;
    plat::Status injected;  // the engine's answer to Take; 0: none injected
    std::vector<std::string> boxes;
    bool pictureTaken;
  };
  const Case cases[] = {
      {"less than 1 MB free", kMb - 1, 0, {"/SnapShotErrorDlg/NoSpaceError"}, false},
      {"1 MB free", kMb, 0, {}, true},
      {"free space unreadable", std::nullopt, 0, {}, true},
      {"folder gone (0x81000001)", kMb * 100, vexo::kFolderMissing, {"/SnapShotErrorDlg/DirectoryNotExist"}, false},
      {"folder gone (267)", kMb * 100, 267, {"/SnapShotErrorDlg/DirectoryNotExist"}, false},
      {"other failure", kMb * 100, plat::E_FAIL, {"/SnapShotErrorDlg/Error"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed so the directory check proves the folder is made again and the count covers only
    // this case's picture.
    fs::remove_all(cardDir() / "SnapShot");
    setFreeSpace(c.free);
    // Failures are cleared so an injection left unused by an earlier case cannot hit this one.
    control_->ClearFailures();
    // The count of 1 makes only the next Take fail.
    if (c.injected != 0) control_->InjectFailure("IZantSnapshot::Take", c.injected, 1);
    wnd_->EnableButton(cmd::kSnapshot, true);
    command(cmd::kSnapshot);
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    // The media folders are made before the snapshot is taken.
    EXPECT_TRUE(fs::is_directory(cardDir() / "SnapShot"));
    EXPECT_EQ(filesIn(cardDir() / "SnapShot").size(), c.pictureTaken ? 1u : 0u);
  }
}

// Only the folder-missing status has its own text. E_FAIL and E_ACCESS_DENIED both get the general
// record error.
TEST_F(RecordingFlowsTest, StartRecordResults) {
  createWindow();
  watchLive();
  setFreeSpace(1000 * kMb);
  struct Case {
    const char* what;
    plat::Status injected;
    std::vector<std::string> boxes;
    bool records;
  };
  const Case cases[] = {
      {"started", 0, {}, true},
      {"folder missing", vexo::kFolderMissing, {"/RecordErrorDlg/DirectoryNotExist"}, false},
      {"any other failure", plat::E_FAIL, {"/RecordErrorDlg/Error"}, false},
      {"access denied", plat::E_ACCESS_DENIED, {"/RecordErrorDlg/Error"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control_->ClearFailures();
    if (c.injected != 0) control_->InjectFailure("IZantRecorder::Start", c.injected, 1);
    command(cmd::kRecord);
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    EXPECT_EQ(wnd_->recording()->recording(), c.records);
    EXPECT_EQ(state() == zant::kStateRecording, c.records);
    if (c.records) {
      // The record look follows the session; the stop command ends only the recording.
      EXPECT_TRUE(wnd_->recordShowsStop());
      // Stop ends the recording and leaves live play running, not stopped.
      command(cmd::kStop);
      EXPECT_EQ(state(), zant::kStateRunning);
      EXPECT_FALSE(wnd_->recordShowsStop());
    }
  }
}

// The elapsed time counts whole seconds since the start, not phases. After 3000 ms it reads
// 00:00:03 although the middle second showed the programme.
TEST_F(RecordingFlowsTest, RecordingTextOnTheVirtualClock) {
  createWindow();
  watchLive();
  setFreeSpace(1000 * kMb);
  command(cmd::kRecord);
  ASSERT_TRUE(wnd_->recording()->recording());
  const std::string name = plat::utf16ToUtf8(recording_->channelDisplayName());
  const std::string programme = plat::utf16ToUtf8(recording_->presentProgrammeTitle());
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(status_, name + " : " + programme);
  advance(1000);
  EXPECT_EQ(status_, name + " : " + text("/MainWindow/Recording") + "00:00:01");
  advance(1000);
  EXPECT_EQ(status_, name + " : " + programme);
  advance(1000);
  EXPECT_EQ(status_, name + " : " + text("/MainWindow/Recording") + "00:00:03");
  // The recorder names its file; stopping ends the text.
  EXPECT_FALSE(wnd_->recording()->recordedFile().empty());
  // The recorder has written exactly one file into the card's recording folder.
  EXPECT_EQ(filesIn(recordDir()).size(), 1u);
  command(cmd::kRecord);
  EXPECT_EQ(status_, name + " : " + programme) << "the live line again";
  const std::string after = status_;
  // After the stop, time passing no longer changes the status text.
  advance(1000);
  EXPECT_EQ(status_, after) << "the text timer stopped with the recording";
}

// The status line of the window itself while recording: the channel and
// programme, then every other second the recording time (both phases shot).
TEST_F(RecordingFlowsTest, RecordingPhasesInTheWindowsStatusLine) {
  // Without the status hook the text lands in the window's channel-name line, which this test
  // reads.
  statusInWindow_ = true;
  createWindow();
  watchLive();
  setFreeSpace(1000 * kMb);
  // Leaves full screen, so the status line is part of the screenshots.
  command(cmd::kFullScreenOff);
  command(cmd::kRecord);
  ASSERT_TRUE(wnd_->recording()->recording());
  const plat::Window line = wnd_->status().channelName();
  ASSERT_TRUE(line);
  const std::string name = plat::utf16ToUtf8(recording_->channelDisplayName());
  const std::string programme = plat::utf16ToUtf8(recording_->presentProgrammeTitle());
  const struct {
    const char* shot;
    std::string expected;
  } phases[] = {
      {"main_recording_programme.png", name + " : " + programme},
      {"main_recording_time.png", name + " : " + text("/MainWindow/Recording") + "00:00:01"},
  };
  // Each phase checks the line, repaints the window and its children, writes the picture, and then
  // moves one second on to the next phase.
  for (const auto& p : phases) {
    SCOPED_TRACE(p.shot);
    EXPECT_EQ(plat::utf16ToUtf8(plat::windowText(line)), p.expected);
    plat::updateWindow(wnd_->window());
    for (plat::Window c = plat::firstChild(wnd_->window()); c; c = plat::nextSibling(c)) plat::updateWindow(c);
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen_.compose(), fs::path(TUNORA_SHOT_DIR) / p.shot)));
    advance(1000);
  }
  // The second press stops the recording.
  command(cmd::kRecord);
}

// The user's taps on the panel's buttons, in window mode.
TEST_F(RecordingFlowsTest, TapsOnTheButtonsDriveTheFlows) {
  createWindow();
  watchLive();
  setFreeSpace(1000 * kMb);
  fs::create_directories(root_ / "Temp");
  // The folder is created first, so starting time-shift finds it.
  ASSERT_EQ(session_->SetSettingString(kSettingTimeShiftFolder, u"\\Temp\\"), plat::S_OK);
  command(cmd::kFullScreenOff);
  // Taps the centre of the button's rectangle. The button must exist and be enabled, so a tap on a
  // disabled button fails the test instead of doing nothing.
  const auto tap = [this](uint16_t id) {
    const plat::Window b = wnd_->button(id);
    ASSERT_TRUE(b) << id;
    ASSERT_TRUE(plat::isWindowEnabled(b)) << id;
    const plat::Rect r = plat::windowRect(b);
    plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    pump();
  };
  tap(cmd::kSnapshot);
  EXPECT_EQ(filesIn(cardDir() / "SnapShot").size(), 1u);
  // The first tap starts time-shift and the second stops it. The button look follows.
  tap(cmd::kTimeShift);
  EXPECT_TRUE(wnd_->recording()->timeShifting());
  EXPECT_TRUE(wnd_->timeShiftShowsStop());
  tap(cmd::kTimeShift);
  EXPECT_FALSE(wnd_->recording()->timeShifting());
  tap(cmd::kRecord);
  EXPECT_EQ(state(), zant::kStateRecording);
  EXPECT_TRUE(wnd_->recordShowsStop());
  // While recording the record button is off; the stop button ends the recording only.
  EXPECT_FALSE(plat::isWindowEnabled(wnd_->button(cmd::kRecord)));
  tap(cmd::kStop);
  EXPECT_EQ(state(), zant::kStateRunning);
  EXPECT_FALSE(wnd_->recording()->recording());
  EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(RecordingFlowsTest, TimeShiftStartsStopsAndReportsFailure) {
  createWindow();
  watchLive();
  fs::create_directories(root_ / "Temp");
  ASSERT_EQ(session_->SetSettingString(kSettingTimeShiftFolder, u"\\Temp\\"), plat::S_OK);
  // The button is enabled before each press, since these commands go through the window's buttons.
  wnd_->EnableButton(cmd::kTimeShift, true);
  command(cmd::kTimeShift);
  EXPECT_TRUE(takeBoxes().empty());
  EXPECT_TRUE(wnd_->recording()->timeShifting());
  EXPECT_NE(status_.find(text("/MainWindow/TimeShifting")), std::string::npos);
  wnd_->EnableButton(cmd::kTimeShift, true);
  command(cmd::kTimeShift);
  EXPECT_FALSE(wnd_->recording()->timeShifting());

  // A time-shift folder that is gone.
  ASSERT_EQ(session_->SetSettingString(kSettingTimeShiftFolder, u"\\Gone\\"), plat::S_OK);
  wnd_->EnableButton(cmd::kTimeShift, true);
  command(cmd::kTimeShift);
  EXPECT_EQ(takeBoxes(), texts({"/TimeShiftErrorDlg/DirectoryNotExist"}));
  EXPECT_FALSE(wnd_->recording()->timeShifting());
}

// --- channel redirect ------------------------------------------------------------------

// The engine ends time-shifting by itself (its buffer can no longer be
// written): only its capability word loses its bit. The status line must stop
// saying time-shifting and the button start it again; a late stop event of an
// earlier stop must not end a time-shift started since.
TEST_F(RecordingFlowsTest, TimeShiftEndedByTheEngineLeavesTheStatusLine) {
  createWindow();
  watchLive();
  fs::create_directories(root_ / "Temp");
  ASSERT_EQ(session_->SetSettingString(kSettingTimeShiftFolder, u"\\Temp\\"), plat::S_OK);
  command(cmd::kTimeShift);
  ASSERT_TRUE(wnd_->recording()->timeShifting());
  ASSERT_TRUE(wnd_->timeShiftShowsStop());

  // The engine's own time-shift interface, stopped directly. The window only learns of it through
  // the events that follow.
  McPtr<IZantTimeShift> engineTimeShift;
  ASSERT_EQ(session_->QueryEngineInterface(IZantTimeShift::iid, reinterpret_cast<void**>(engineTimeShift.put())),
            plat::S_OK);
  ASSERT_EQ(engineTimeShift->Stop(), plat::S_OK);
  pump();
  EXPECT_FALSE(wnd_->timeShiftShowsStop());
  EXPECT_FALSE(wnd_->recording()->timeShifting());
  EXPECT_EQ(status_.find(text("/MainWindow/TimeShifting")), std::string::npos) << status_;

  // One tap starts it again (not a stop of what no longer runs).
  command(cmd::kTimeShift);
  EXPECT_TRUE(wnd_->recording()->timeShifting());
  EXPECT_TRUE(wnd_->timeShiftShowsStop());

  // Stop and start again before the stop's look arrives: time-shifting goes on.
  plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(cmd::kTimeShift, 0), 0);
  plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(cmd::kTimeShift, 0), 0);
  pump();
  EXPECT_TRUE(wnd_->recording()->timeShifting());
  EXPECT_TRUE(wnd_->timeShiftShowsStop());
  EXPECT_NE(status_.find(text("/MainWindow/TimeShifting")), std::string::npos) << status_;
  EXPECT_TRUE(takeBoxes().empty());
}

// Each case opens channel 1, records and hands the window a redirect event from channel 1. A next
// channel of -1 cannot be followed. Declined and accepted cases both show the hint box, and a
// time-out shows none. Only acceptance moves to channel 4 and starts a new file.
TEST_F(RecordingFlowsTest, ChannelRedirect) {
  createWindow();
  setFreeSpace(1000 * kMb);
  struct Case {
    const char* what;
    int32_t next;
    int answer;      // 1 accept, 0 decline
    bool timeOut;    // nobody answers
    std::vector<std::string> boxes;
    int32_t channelAfter;  // while recording goes on
  };
  const Case cases[] = {
      {"cannot follow", -1, 1, false, {"/RecordErrorDlg/Error"}, 1},
      {"declined", 4, 0, false, {"/MainWindow/Record/Hint"}, 1},
      {"timed out", 4, 1, true, {}, 1},
      {"accepted", 4, 1, false, {"/MainWindow/Record/Hint"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watchLive(1);
    command(cmd::kRecord);
    ASSERT_EQ(state(), zant::kStateRecording);
    const size_t filesBefore = filesIn(recordDir()).size();
    boxes_.answer = c.answer;
    boxes_.leaveOpen = c.timeOut;
    // While the box waits unanswered, each modal idle round advances the clock by 500 ms, so the
    // box runs into its time-out.
    if (c.timeOut) plat::setModalIdleHook([this] { clock_.advance(500); });
    if (c.next >= 0 && !c.timeOut) boxes_.shot = "recording_redirect_question.png";
    // As unsigned, -1 becomes 4294967295.
    VexoEventRecordChannelRedirect redirect(1, static_cast<unsigned>(c.next));
    wnd_->Event(&redirect);
    // Cleared right after the synchronous event, so later pumps do not move the clock.
    plat::setModalIdleHook({});
    boxes_.leaveOpen = false;
    pump();
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    EXPECT_EQ(session_->GetCurrentChannelIndex(), c.channelAfter);
    EXPECT_EQ(state(), zant::kStateRecording) << "the recording goes on";
    if (c.channelAfter != 1) {
      EXPECT_EQ(filesIn(recordDir()).size(), filesBefore + 1) << "a new file on the new channel";
      EXPECT_TRUE(wnd_->recording()->redirectPending());
    }
    // Stopping returns to the channel the recording came from.
    command(cmd::kStop);
    EXPECT_EQ(state(), zant::kStateRunning);
    EXPECT_EQ(session_->GetCurrentChannelIndex(), 1);
    EXPECT_FALSE(wnd_->recording()->redirectPending());
    boxes_.answer = 1;
    // The session is closed between cases, so watchLive opens the tuner afresh.
    session_->Close();
    pump();
  }
}

// --- the scheduler -----------------------------------------------------------------------

TEST_F(RecordingFlowsTest, ReservedStartsAndStops) {
  // A record reservation switches to its channel and records. A watch reservation only switches.
  // An unknown channel stays on channel 1, with an error box only for recording. During the user's
  // recording the reservation takes over, and on the same channel nothing switches.
  createWindow();
  setFreeSpace(1000 * kMb);
  watchLive(1);
  const std::string ch3 = channelName(3), ch1 = channelName(1);
  struct Case {
    const char* what;
    std::string channel;
    uint32_t type;
    bool userRecording;  // the user records channel 1 when it starts
    std::vector<std::string> boxes;
    int32_t channelAfter;
    bool records;
  };
  const Case cases[] = {
      {"record reservation", ch3, zansk::kReservationRecord, false, {}, 3, true},
      {"watch reservation", ch3, zansk::kReservationWatch, false, {}, 3, false},
      {"unknown channel (record)", "no such channel", zansk::kReservationRecord, false, {"/RecordErrorDlg/Error"}, 1,
       false},
      {"unknown channel (watch)", "no such channel", zansk::kReservationWatch, false, {}, 1, false},
      {"during the user's recording", ch3, zansk::kReservationRecord, true, {}, 3, true},
      {"same channel as the user's recording", ch1, zansk::kReservationRecord, true, {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on channel 1, whatever the last case left.
    ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
    pump();
    if (c.userRecording) {
      command(cmd::kRecord);
      ASSERT_EQ(state(), zant::kStateRecording);
    }
    // The record goes into the scheduler. The start event carrying its id is given to the window
    // directly.
    const uint32_t id = reserve(c.channel, c.type);
    VexoEventSchedulerEventStart start(id);
    wnd_->Event(&start);
    pump();
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    EXPECT_EQ(session_->GetCurrentChannelIndex(), c.channelAfter);
    EXPECT_EQ(state() == zant::kStateRecording, c.records);
    EXPECT_FALSE(wnd_->recording()->scheduledRecordWaiting());

    // The reservation's end stops it and keeps the file's name in the reservation.
    VexoEventSchedulerEventStop stop(id);
    wnd_->Event(&stop);
    pump();
    EXPECT_EQ(state(), zant::kStateRunning);
    const std::string file = recordedFileOf(id);
    if (c.records) {
      EXPECT_NE(file.find("REC_"), std::string::npos) << file;
      EXPECT_TRUE(wnd_->recording()->recordedFile().empty());
    }
    // Ends any recording still running before the next case.
    if (state() == zant::kStateRecording) command(cmd::kStop);
  }
}

TEST_F(RecordingFlowsTest, ReservedStopOfAnotherChannelLeavesTheRecording) {
  createWindow();
  setFreeSpace(1000 * kMb);
  watchLive(1);
  command(cmd::kRecord);
  ASSERT_EQ(state(), zant::kStateRecording);
  // A reservation on channel 3, while channel 1 is being recorded.
  const uint32_t other = reserve(channelName(3), zansk::kReservationRecord);
  VexoEventSchedulerEventStop stop(other);
  wnd_->Event(&stop);
  pump();
  EXPECT_EQ(state(), zant::kStateRecording);
  EXPECT_EQ(recordedFileOf(other), "");
  // Without a recorded file name nothing is written into the reservation.
  command(cmd::kStop);
  const uint32_t mine = reserve(channelName(1), zansk::kReservationRecord);
  // A new-file event with no name leaves no file name to store.
  VexoEventCreateNewFile none(nullptr);
  wnd_->Event(&none);
  VexoEventSchedulerEventStop stopMine(mine);
  wnd_->Event(&stopMine);
  pump();
  EXPECT_EQ(recordedFileOf(mine), "");
}

// --- the storage card going away ------------------------------------------------------------

TEST_F(RecordingFlowsTest, CardRemoval) {
  struct Case {
    const char* what;
    bool file;        // a recorded file plays instead of live television
    bool record;      // a recording runs on the card
    bool timeShift;   // a time-shift buffer on the card
    std::vector<std::string> boxes;
    int32_t stateAfter;
  };
  const Case cases[] = {
      {"file playing", true, false, false, {}, zant::kStateClosed},
      {"live", false, false, false, {}, zant::kStateRunning},
      {"recording", false, true, false, {"/RecordErrorDlg/Error"}, zant::kStateRunning},
      {"time-shifting", false, false, true, {"/RecordErrorDlg/Error"}, zant::kStateRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::insertStorageCard({kCardName, cardDir()});
    createWindow(/*watchCard=*/true);
    setFreeSpace(1000 * kMb);
    if (c.file) {
      fs::create_directories(cardDir() / "Movies");
      std::ofstream(cardDir() / "Movies" / "rec.ts", std::ios::binary) << std::string(520000, '\x47');
      // The file lies on the card, so removing the card takes away what is playing.
      ASSERT_EQ(session_->OpenFile(sources_.get(), u"\\Storage Card\\Movies\\rec.ts"), plat::S_OK);
      ASSERT_EQ(session_->SelectChannelByIndex(0), plat::S_OK);
      pump();
      ASSERT_EQ(session_->Play(0), plat::S_OK);
      pump();
    } else {
      watchLive();
    }
    if (c.record) command(cmd::kRecord);
    if (c.timeShift) {
      // The time-shift buffer goes on the card itself.
      ASSERT_EQ(session_->SetSettingString(kSettingTimeShiftFolder, u"\\Storage Card\\"), plat::S_OK);
      wnd_->EnableButton(cmd::kTimeShift, true);
      command(cmd::kTimeShift);
      ASSERT_TRUE(wnd_->recording()->timeShifting());
    }
    // Boxes from the set-up are dropped, so only those of the removal are compared.
    takeBoxes();
    // The watcher announces the card present at its start and reports its removal.
    for (int i = 0; i < 500 && !wnd_->cardWatcher().cardPresent(); ++i) plat::sleepMs(10);
    ASSERT_TRUE(wnd_->cardWatcher().cardPresent());
    plat::removeStorageCard(kCardName);
    for (int i = 0; i < 500 && wnd_->cardWatcher().reportsSent() == 0; ++i) {
      // Sent messages are handled while waiting, so a report sent to the window can arrive before
      // the loop ends.
      plat::handleSentMessages();
      plat::sleepMs(10);
    }
    pump();
    EXPECT_EQ(wnd_->cardWatcher().reportsSent(), 1u);
    EXPECT_EQ(takeBoxes(), texts(c.boxes));
    EXPECT_FALSE(wnd_->recording()->recording());
    EXPECT_FALSE(wnd_->recording()->timeShifting());
    int32_t s = -1;
    session_->GetState(&s, 0);
    if (c.file)
      // Stopped; the stop of a file source then goes back to live television.
      EXPECT_TRUE(s <= zant::kStateStopped || (session_->GetSourceType() >> 28) != 1) << "the file stopped";
    else
      EXPECT_EQ(s, c.stateAfter);
    // The window and session go at the end of each case, so the next one gets a fresh watcher.
    wnd_.reset();
    session_->Close();
    pump();
  }
}

TEST_F(RecordingFlowsTest, ProgramOnTheRemovedCardEnds) {
  plat::PathConfig c = plat::currentPathConfig();
  // The program directory is the card itself, so removing the card ends the program.
  c.storageCards = {{kCardName, TUNORA_PROGRAM_DIR}};  // the program runs from the card
  plat::configurePaths(c);
  createWindow();
  std::vector<int> exits;
  plat::setExitHook([&](int code) { exits.push_back(code); });
  // The removal message is sent directly. The exit hook records each exit code, and exactly one
  // exit with code 0 is expected.
  plat::sendMessage(wnd_->window(), kMsgStorageCardRemoved, 0, 0);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(RecordingFlowsTest, RecorderFolderForTheFileBrowser) {
  createWindow();
  const std::string card = plat::utf16ToUtf8(storageCardFolder());
  // Without a Recorder folder on the card, the browser starts at the root.
  EXPECT_EQ(plat::utf16ToUtf8(wnd_->recording()->browserStartFolder()), "\\") << "no Recorder folder";
  fs::create_directories(cardDir() / "Recorder");
  // A file of the user's with this name already lies in the folder. Its content is checked after
  // the browser folder has been asked for.
  std::ofstream(cardDir() / "Recorder" / "writeable.tst") << "the user's own file";
  EXPECT_EQ(plat::utf16ToUtf8(wnd_->recording()->browserStartFolder()), card + "Recorder");
  // The user's file of that name is left alone.
  std::ifstream in(cardDir() / "Recorder" / "writeable.tst");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "the user's own file");
  // The root user bypasses file permissions, so the read-only case only runs for other users.
  // Write permission is given back afterwards.
  if (::geteuid() != 0) {
    fs::permissions(cardDir() / "Recorder", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(plat::utf16ToUtf8(wnd_->recording()->browserStartFolder()), "\\") << "read-only";
    fs::permissions(cardDir() / "Recorder", fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace tunora::mainwnd
