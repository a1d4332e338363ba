// The main window's channel list and movie dialog: the list inside the real
// main window over the real session (refill, touch to tune and go full
// screen, 0x4D6), its row texts and hit test, and the movie dialog's
// buttons and actions for file and live sources in every state.
// Pictures: main_chlist.png, movie_file.png, movie_live.png.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "chlist_fixture.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/skin_button.h"
#include "windows/chlist/main_channel_list.h"
#include "windows/chlist/movie_dialog.h"

namespace tunora::windows {
namespace {

using testing::FakeChannel;
using testing::FakeChannelSession;
using testing::refs;

// Receives the main window's messages a list or dialog posts.
struct Recorder {
  // For a movie command the low 16 bits of wParam are stored as a signed value, so 0xFFFF is
  // recorded as -1; for a channel selection the lParam is stored.
  std::vector<std::pair<uint32_t, plat::LParam>> posted;  // (message, lParam or wParam)
  plat::Window window;
};
// The class procedure is a lambda with no captures and reaches the recorder through this pointer;
// it is set in SetUp and cleared in TearDown, and the null checks drop messages arriving while no
// test is active.
Recorder* g_recorder = nullptr;

// The class is registered once per process, and each call then creates a fresh visible 800x480
// window that stands in for the main window.
plat::Window makeRecorderWindow() {
  if (!plat::isClassRegistered(u"ChListRecorder")) {
    plat::WindowClass c;
    c.name = u"ChListRecorder";
    c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
      if (g_recorder && m == kMsgMovieCommand) g_recorder->posted.push_back({m, static_cast<int16_t>(wp & 0xFFFF)});
      if (g_recorder && m == kMsgMainSelectChannel) g_recorder->posted.push_back({m, lp});
      return plat::defaultWindowProc(w, m, wp, lp);
    };
    c.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x101010};
    plat::registerClass(c);
  }
  plat::CreateWindowParams p;
  p.className = u"ChListRecorder";
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = plat::Rect{0, 0, 800, 480};
  return plat::createWindow(p);
}

// --- the list inside the main window, real session -----------------------------

class MainChannelListTest : public testing::LiveSessionTest {
 protected:
  // Builds the real main window over the live session: the player wraps the session and the window
  // gets the skins, the player and English text; pumping afterwards handles messages posted during
  // creation.
  void SetUp() override {
    testing::LiveSessionTest::SetUp();
    if (HasFatalFailure()) return;
    player_ = std::make_unique<mainwnd::SessionPlayer>(session_.get());
    mainwnd::MainWindowContext context;
    mainwnd::bindSkinSet(context, *ui.skins);
    context.player = player_.get();
    context.text = testing::englishText;
    wnd_ = std::make_unique<mainwnd::CMainWnd>(context);
    ASSERT_TRUE(wnd_->Create());
    plat::pumpPendingMessages();
  }
  // The window is destroyed before the player and the player before the session, since the window
  // holds the player and the player holds the session.
  void TearDown() override {
    wnd_.reset();
    player_.reset();
    testing::LiveSessionTest::TearDown();
  }
  MainChannelList& list() { return *wnd_->mainChannelList(); }
  // The centre of the row's own button window, used as a tap point.
  plat::Point rowPoint(int32_t row) {
    const plat::Rect r = plat::windowRect(controls::ButtonListRow(list().list(), row));
    return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  std::unique_ptr<mainwnd::SessionPlayer> player_;
  std::unique_ptr<mainwnd::CMainWnd> wnd_;
};

TEST_F(MainChannelListTest, ServiceUpdateFillsTheRowsAndATouchTunesInFullScreen) {
  ASSERT_NE(wnd_->mainChannelList(), nullptr);
  // The list is empty until the session reports an update.
  EXPECT_EQ(list().Count(), 0);
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  VexoEventServiceUpdate update;
  wnd_->Event(&update);
  plat::pumpPendingMessages();
  // The update fills ten rows, and the session's current channel (index 1) becomes the list
  // selection.
  ASSERT_EQ(list().Count(), 10);
  EXPECT_EQ(plat::sendMessage(list().list(), controls::LB_GETCURSEL), 1);
  ui.shoot("main_chlist.png");
  // The rows show their remote digits: the first is the radio service (121).
  EXPECT_GT(ui.count(plat::windowRect(list().list()), testing::whiteish), 100);

  // A touch on the third row: the session tunes it and the window goes full screen.
  plat::injectTap(rowPoint(2));
  // The tap posts its work, so the pump must run before the session index and full-screen state
  // are checked.
  plat::pumpPendingMessages();
  EXPECT_EQ(session_->GetCurrentChannelIndex(), 2);
  EXPECT_TRUE(wnd_->fullScreen());
  EXPECT_FALSE(plat::isWindowVisible(list().panel()));
  EXPECT_EQ(list().Remembered(), 2);
  EXPECT_EQ(plat::sendMessage(list().list(), controls::LB_GETCURSEL), 2);

  // 0x4D6 selects the session's channel and the row; an index past the rows
  // leaves the row alone.
  plat::sendMessage(wnd_->window(), mainwnd::kMsgSelectChannelIndex, 0, 5);
  EXPECT_EQ(session_->GetCurrentChannelIndex(), 5);
  EXPECT_EQ(plat::sendMessage(list().list(), controls::LB_GETCURSEL), 5);
  plat::sendMessage(wnd_->window(), mainwnd::kMsgSelectChannelIndex, 0, 40);
  EXPECT_EQ(plat::sendMessage(list().list(), controls::LB_GETCURSEL), 5);

  // Scan end refills from the session.
  IZantChannel* first = list().Channel(0);
  // refs() reads the channel's reference count before the scan end event refills the list.
  const uint32_t held = refs(first);
  VexoEventScanEnd scanEnd;
  wnd_->Event(&scanEnd);
  EXPECT_EQ(list().Count(), 10);
  EXPECT_EQ(refs(first), held);  // the old row's reference went, the new row holds one
}

TEST_F(MainChannelListTest, ChannelListCommandShowsThePopUpWindow) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  // Playing live: the button enabling lets the channel list button work.
  VexoEventEnableButton enable;
  // The session must be playing live and receive the enable event before the channel list button
  // is enabled.
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  ASSERT_EQ(session_->Play(0), plat::S_OK);
  control_->Pump(nullptr);
  wnd_->Event(&enable);
  ASSERT_TRUE(plat::isWindowEnabled(wnd_->button(mainwnd::cmd::kChannelList)));
  plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(mainwnd::cmd::kChannelList, 0), 0);
  plat::pumpPendingMessages();
  ASSERT_NE(wnd_->channelList(), nullptr);
  // The pop-up must sit exactly at the rectangle the Channel skin gives for its background.
  const plat::Rect placed = ui.doc(skin::SkinDoc::Channel)->getRect("ChannellistWindow", "ChListBkImgRect").value();
  EXPECT_EQ(wnd_->channelList()->GetRect(), placed);
  auto* popup = static_cast<CChannelListWnd*>(wnd_->channelList());
  EXPECT_TRUE(plat::isWindowVisible(popup->window()));
  EXPECT_EQ(popup->rowCount(), 10);
  ui.shoot("chlist_window.png");
  // Full screen hides it.
  plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(mainwnd::cmd::kFullScreenOn, 0), 0);
  EXPECT_FALSE(plat::isWindowVisible(popup->window()));
}

// --- rows, hit test and references over the counting double --------------------

class MainListRowsTest : public ::testing::Test {
 protected:
  // The recorder pointer is set before the window exists so that its procedure can record from the
  // first message.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ui.setUp());
    g_recorder = &recorder;
    recorder.window = makeRecorderWindow();
    ASSERT_TRUE(recorder.window);
  }
  // The list goes before the window it reports to, and the global pointer is cleared last.
  void TearDown() override {
    list_.reset();
    plat::destroyWindow(recorder.window);
    g_recorder = nullptr;
    ui.tearDown();
  }
  // The list is built over the fake session with the recorder window as its main window and a
  // full-screen callback that only counts calls; it is then created, laid out, filled and its
  // posted messages pumped.
  void make() {
    list_ = std::make_unique<MainChannelList>(MainChannelListContext{
        recorder.window, ui.doc(skin::SkinDoc::Channel), ui.doc(skin::SkinDoc::CommConfig), &fake,
        [this] { ++fullScreens; }});
    ASSERT_TRUE(list_->Create());
    list_->Layout(nullptr);
    list_->Refill();
    plat::pumpPendingMessages();
  }
  void add(uint32_t id, const char16_t* name, std::optional<uint32_t> number) {
    // fake.channels keeps one reference per channel, as the count of 1 after the list is destroyed
    // shows.
    auto* c = new FakeChannel(id, name, 2, 3, number);
    fake.channels.push_back(McPtr<IZantChannel>::adopt(c->exposed()));
  }

  testing::SkinScreen ui;
  Recorder recorder;
  FakeChannelSession fake;
  std::unique_ptr<MainChannelList> list_;
  int fullScreens = 0;
};

TEST_F(MainListRowsTest, IndexTextIsTheRemoteDigitOfTheServiceNumber) {
  struct Case {
    std::optional<uint32_t> number;
    const char16_t* text;
  };
  // The table pins the index text for these service numbers; a channel without a number gives
  // empty text.
  const Case cases[] = {{1032, u"3"}, {611, u"1"}, {121, u"12"}, {199, u"19"}, {200, u"0"}, {std::nullopt, u""}};
  for (const Case& c : cases) {
    auto* channel = new FakeChannel(1, u"x", 2, 3, c.number);
    // Each channel is released when held goes out of scope at the end of the iteration.
    auto held = McPtr<IZantChannel>::adopt(channel->exposed());
    EXPECT_EQ(ChannelIndexText(held.get()), c.text);
  }
}

TEST_F(MainListRowsTest, HitTestIncludesTopAndLeftEdgesOnly) {
  for (uint32_t i = 0; i < 3; ++i) add(i + 1, u"Channel", 611 + i * 10);
  make();
  skin::SkinDocument* doc = ui.doc(skin::SkinDoc::Channel);
  const plat::Rect item = doc->getRect("MainChannellistWindow", "ChListItemRect").value();
  const int32_t h = doc->getNumber("MainChannellistWindow", "ChListRowHeight").value();
  struct Case {
    plat::Point at;
    int32_t row;
  };
  // Row n covers item.top + n*h up to the item's height; the left and top edges hit, the right and
  // bottom edges miss. With three channels, item.top + 2h + height - 1 is the last pixel of row 2,
  // and item.top + 3h would be row 3, which does not exist.
  const Case cases[] = {
      {{item.left, item.top}, 0},
      {{item.right - 1, item.bottom - 1}, 0},
      {{item.right, item.top}, -1},
      {{item.left, item.top + h}, 1},
      {{item.left - 1, item.top + h}, -1},
      {{item.left, item.top + 2 * h + item.height() - 1}, 2},
      {{item.left, item.top + 3 * h}, -1},  // past the last channel
  };
  for (const Case& c : cases) EXPECT_EQ(list_->HitTest(c.at), c.row) << c.at.x << "," << c.at.y;
}

TEST_F(MainListRowsTest, SelectingActsOnlyWithinTheRows) {
  for (uint32_t i = 0; i < 3; ++i) add(i + 1, u"Channel", 611 + i * 10);
  make();
  // Indexes -1, 3 and 40 fall outside the three rows: nothing is posted and full screen is not
  // called.
  for (int32_t i : {-1, 3, 40}) list_->Select(i);
  plat::pumpPendingMessages();
  EXPECT_TRUE(recorder.posted.empty());
  EXPECT_EQ(fullScreens, 0);
  list_->Select(2);
  plat::pumpPendingMessages();
  // One valid select posts exactly one selection message with the row in lParam, calls the
  // full-screen callback once and moves the list selection.
  ASSERT_EQ(recorder.posted.size(), 1u);
  EXPECT_EQ(recorder.posted[0].first, kMsgMainSelectChannel);
  EXPECT_EQ(recorder.posted[0].second, 2);
  EXPECT_EQ(fullScreens, 1);
  EXPECT_EQ(plat::sendMessage(list_->list(), controls::LB_GETCURSEL), 2);
  // The list's own report of a selection is remembered (0x4B7): a page-mode
  // select is one the list announces.
  plat::sendMessage(list_->list(), controls::BL_SELECT, 1, controls::kSelectPageMode);
  EXPECT_EQ(list_->Remembered(), 1);
}

TEST_F(MainListRowsTest, EveryChannelReferenceIsReleasedOnce) {
  for (uint32_t i = 0; i < 7; ++i) add(i + 1, u"Channel", 611 + i * 10);
  make();
  // Two references per channel: one in fake.channels, one in the list.
  for (const auto& c : fake.channels) EXPECT_EQ(refs(c.get()), 2u);
  list_->Refill();
  list_->Refill();
  // Each refill drops the old rows' references as it takes new ones, so the count stays at 2.
  for (const auto& c : fake.channels) EXPECT_EQ(refs(c.get()), 2u);
  list_.reset();
  for (const auto& c : fake.channels) EXPECT_EQ(refs(c.get()), 1u);
}

// --- movie dialog ---------------------------------------------------------------

class MovieDialogTest : public MainListRowsTest {
 protected:
  // The dialog reports to the recorder window and is placed at the Main skin's MovieDialog
  // rectangle.
  void makeDialog() {
    dialog_ = std::make_unique<MovieDialog>(ui.doc(skin::SkinDoc::Main), ui.doc(skin::SkinDoc::CommConfig), &fake);
    ASSERT_TRUE(dialog_->Create(recorder.window));
    const plat::Rect r = ui.doc(skin::SkinDoc::Main)->getRect("MovieDialog", "MovieDlgRect").value();
    dialog_->Place(r);
  }
  void TearDown() override {
    dialog_.reset();
    MainListRowsTest::TearDown();
  }
  bool enabled(int32_t id) { return plat::isWindowEnabled(dialog_->button(id)); }
  void press(int32_t id) {
    // The id goes in the command's low word; the pump lets any message the dialog posts reach the
    // recorder.
    plat::sendMessage(dialog_->window(), plat::kMsgCommand, plat::packCommand(static_cast<uint16_t>(id), 0), 0);
    plat::pumpPendingMessages();
  }
  std::unique_ptr<MovieDialog> dialog_;
};

TEST_F(MovieDialogTest, RefreshEnablesTheButtonsBySourceAndState) {
  makeDialog();
  // Source types for a file and a live source, set into the fake session before each Refresh.
  constexpr uint32_t kFile = 0x11000001, kLive = 0x40040001;
  struct Case {
    const char* what;
    uint32_t source;
    std::optional<int32_t> state;  // nullopt: GetState fails
    // play, stop, record, snapshot, open; -1 leaves the button as it was (all enabled before)
    int play, stop, record, snapshot, open;
    bool pauseLook;
  };
  const Case cases[] = {
      {"file closed", kFile, 0, 0, 0, 0, 0, 1, false},
      {"file stopped", kFile, 1, 1, 1, 0, 0, 1, false},
      {"file paused", kFile, 2, 1, 1, 0, 0, 1, true},
      {"file running", kFile, 3, 1, 1, 0, 1, 1, true},
      {"file recording", kFile, 4, 0, 1, 0, 1, 0, false},
      {"file other state", kFile, 9, 1, 1, 0, 1, 1, false},
      {"file state unknown", kFile, std::nullopt, 1, 1, 0, 1, 1, false},
      {"live closed", kLive, 0, 0, 0, 0, 0, 1, false},
      {"live stopped", kLive, 1, 0, 1, 0, 0, 1, false},
      {"live paused", kLive, 2, 0, 0, 1, 0, 1, false},
      {"live running", kLive, 3, 0, 0, 1, 1, 1, false},
      {"live recording", kLive, 4, 0, 1, 0, 1, 0, false},
      {"live state unknown", kLive, std::nullopt, 0, 1, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every button enabled and the play images first, so each case shows
    // only what Refresh changes.
    for (int32_t id = movie::kPlayButton; id <= movie::kOpenButton; ++id) plat::enableWindow(dialog_->button(id), true);
    fake.type = c.source;
    // nullopt makes the fake's GetState call fail.
    fake.engineState = c.state;
    dialog_->Refresh();
    EXPECT_EQ(enabled(movie::kPlayButton), c.play == 1);
    EXPECT_EQ(enabled(movie::kStopButton), c.stop == 1);
    EXPECT_EQ(enabled(movie::kRecordButton), c.record == 1);
    EXPECT_EQ(enabled(movie::kSnapshotButton), c.snapshot == 1);
    EXPECT_EQ(enabled(movie::kOpenButton), c.open == 1);
    // The pause look is checked only for paused (2) and running (3), the states where a file shows
    // the pause images.
    if (c.state == 2 || c.state == 3) {
      EXPECT_EQ(dialog_->showsPause(), c.pauseLook);
    }
  }
}

TEST_F(MovieDialogTest, PlayPostsOneThenZeroForAFileAndZeroForLive) {
  makeDialog();
  fake.type = 0x11000001;
  fake.engineState = 2;
  dialog_->Refresh();
  EXPECT_TRUE(dialog_->showsPause());
  dialog_->Show(true);
  ui.shoot("movie_file.png");
  press(movie::kPlayButton);
  dialog_->Refresh();
  // After the first press the dialog shows the play images even though the engine still reports
  // paused.
  EXPECT_FALSE(dialog_->showsPause());  // the flag is set: the play images
  press(movie::kPlayButton);
  fake.type = 0x40040001;
  fake.engineState = 3;
  dialog_->Refresh();
  ui.shoot("movie_live.png");
  press(movie::kPlayButton);
  press(movie::kPlayButton);
  for (int32_t id : {movie::kStopButton, movie::kRecordButton, movie::kSnapshotButton, movie::kOpenButton}) press(id);
  // An id the dialog has no button for is recorded as -1.
  press(18010);
  std::vector<plat::LParam> actions;
  for (const auto& [m, v] : recorder.posted)
    if (m == kMsgMovieCommand) actions.push_back(v);
  // Traced: file play 1, then 0; live play 0 and 0; stop, record, snapshot, open give 2, 3, 4, 5;
  // the unknown id gives -1.
  EXPECT_EQ(actions, (std::vector<plat::LParam>{1, 0, 0, 0, 2, 3, 4, 5, -1}));
  EXPECT_EQ(plat::windowText(dialog_->window()), u"Tunora");
}

}  // namespace
}  // namespace tunora::windows
