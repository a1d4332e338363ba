// The playlist windows of the default skin over a real playlist manager and
// a player that keeps the current playlist the way the session does, driven
// by injected taps (the keyboard and the browser run modally in between).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/storage/storage_profiles.h"
#include "controls/skin_button.h"
#include "plat/dialog.h"
#include "plat/file.h"
#include "vexo/cmn_factories.h"
#include "window_fixture.h"
#include "windows/browser/file_browser.h"
#include "windows/keyboard/keyboard_window.h"
#include "windows/playlist/open_files.h"
#include "windows/playlist/playlist_windows.h"

namespace tunora::windows {
namespace {

using Names = std::vector<plat::String16>;
// Drives the playlist windows of the default skin over a real playlist manager and
// SessionLikePlayer, which records what the windows ask it to play or close. SetUp writes a
// playlist file with Current Playing, Drama and Sport and builds the start window, and the helpers
// read back both the manager's state and the rows the windows show. Each test opens a window, taps
// rows and buttons and pumps messages after each press. Steps queued with then() or typeName() run
// inside the keyboard or browser that a press opens. kRow is the row height used to aim taps.
constexpr int32_t kRow = 64;

// The session's playlist state: OpenPlaylistItem makes the playlist and
// index current (the session keeps the playlist by reference, so its name
// is read when asked), Close drops them.
class SessionLikePlayer final : public PlaylistPlayer {
 public:
  plat::String16 currentPlaylistName() override { return PlaylistName(current.get()); }
  // Always reports success, giving -1 when nothing plays.
  bool currentIndex(int32_t* i) override {
    *i = index;
    return true;
  }
  plat::Status openPlaylistItem(IVexoCmnPlaylist* playlist, int32_t i) override {
    // Rejects a null playlist or an index outside the playlist's items before any state changes,
    // so a refused open is neither recorded nor made current.
    if (!playlist || i < 0 || static_cast<uint32_t>(i) >= playlist->GetItemCount()) return plat::E_INVALIDARG;
    current = McPtr<IVexoCmnPlaylist>::share(playlist);
    index = i;
    opened.push_back({PlaylistName(playlist), i});
    return plat::S_OK;
  }
  void close() override {
    current.reset();
    index = -1;
    ++closes;
  }
  // Shared reference to the playing playlist, dropped again by close.
  McPtr<IVexoCmnPlaylist> current;
  int32_t index = -1;
  // One entry per successful open, as playlist name and starting index, in call order.
  std::vector<std::pair<plat::String16, int32_t>> opened;
  // Counts close calls, so tests can tell whether a delete stopped playback.
  int closes = 0;
};

class PlaylistWindowsTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    const plat::String16 key = plat::String16(storage::kProfilesKey) + u"SDMemory";
    plat::regCreateKey(plat::RegRoot::LocalMachine, key);
    plat::regSetString(plat::RegRoot::LocalMachine, key, u"Folder", u"Storage Card");
    // Only these three files exist; the Drama items point at files that are never created.
    for (const char* f : {"Storage Card/News/n1.ts", "Storage Card/News/n2.ts", "Storage Card/Sport/s1.ts"}) file(f);
    // Current Playing holds the two News files, Drama holds three items at the card root and Sport
    // holds s1, so the show window's rows start as Current Playing, Drama, Sport.
    std::ofstream(host("Playlist.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Playlist>"
           "<list name=\"Current Playing\"><item>\\Storage Card\\News\\n1.ts</item><item>\\Storage Card\\News\\n2.ts</item></list>"
           "<list name=\"Drama\"><item>\\Storage Card\\d1.ts</item><item>\\Storage Card\\d2.ts</item>"
           "<item>\\Storage Card\\d3.ts</item></list>"
           "<list name=\"Sport\"><item>\\Storage Card\\Sport\\s1.ts</item></list></Playlist>";
    ASSERT_EQ(CoCreateVexoCmnPlaylistManager(manager.put()), plat::S_OK);
    ASSERT_EQ(manager->Load(u"\\Playlist.xml"), plat::S_OK);
    services.manager = manager.get();
    services.savePath = u"\\Playlist.xml";
    services.player = &player;
    services.playlistSkin = doc(skin::SkinDoc::Playlist);
    services.commConfig = doc(skin::SkinDoc::CommConfig);
    services.browserSkin = doc(skin::SkinDoc::FileBrowser);
    services.dialogSkin = doc(skin::SkinDoc::Dialog);
    services.text = text;
    services.filters = skin::readFileTypeFilters(*doc(skin::SkinDoc::CommConfig));
    start = VexoPlaylistWindow::Create(services, owner);
    ASSERT_TRUE(start);
  }
  void TearDown() override {
    // The windows go first, then the player's reference to a playlist, then the manager that holds
    // the playlists.
    start.reset();
    player.current.reset();
    manager.reset();
    WindowFixture::TearDown();
  }
  // Playlist names in the manager's order, which the tests compare with the show window's rows.
  Names playlists() {
    Names n;
    for (uint32_t i = 0; i < manager->GetPlaylistCount(); ++i) {
      McPtr<IVexoCmnPlaylist> p = McPtr<IVexoCmnPlaylist>::adopt(manager->GetPlaylist(i));
      n.push_back(PlaylistName(p.get()));
    }
    return n;
  }
  Names items(const char16_t* name) {
    Names n;
    // An unknown name gives a null playlist, and the loop condition then returns an empty list.
    McPtr<IVexoCmnPlaylist> p = McPtr<IVexoCmnPlaylist>::adopt(manager->GetPlaylistByName(name));
    for (uint32_t i = 0; p && i < p->GetItemCount(); ++i) {
      McPtr<IVexoCmnPlaylistItem> item = McPtr<IVexoCmnPlaylistItem>::adopt(p->GetItem(i));
      // Paths are read into a zeroed fixed buffer, so each entry is the terminated text the item
      // wrote.
      char16_t buffer[261] = {};
      item->GetPath(buffer, 261);
      n.push_back(buffer);
    }
    return n;
  }
  // Names of the rows of a list window, in order.
  Names rows(const PlaylistWindowBase& w) {
    Names n;
    for (int32_t i = 0; i < w.rowCount(); ++i) {
      const auto item = static_cast<uintptr_t>(plat::sendMessage(w.list(), controls::LB_GETITEMDATA, static_cast<plat::WParam>(i)));
      if (dynamic_cast<const VexoPlaylistShowWindow*>(&w)) {
        n.push_back(PlaylistName(reinterpret_cast<IVexoCmnPlaylist*>(item)));
      } else {
        char16_t buffer[261] = {};
        reinterpret_cast<IVexoCmnPlaylistItem*>(item)->GetFileName(buffer, 261);
        n.push_back(buffer);
      }
    }
    return n;
  }
  // Shows the start window and taps Open. The returned show window is dereferenced without a
  // check.
  VexoPlaylistShowWindow& openShow() {
    start->ShowOver(owner);
    tap(start->button(kStartOpenId));
    plat::pumpPendingMessages();
    return *start->showWindow();
  }
  void tapRow(const PlaylistWindowBase& w, int32_t row) {
    WindowFixture::tapRow(w.list(), row, kRow);
    plat::pumpPendingMessages();
  }
  void press(const PlaylistWindowBase& w, int32_t id) {
    tap(w.button(id));
    plat::pumpPendingMessages();
  }
  // Inside the keyboard's loop: types a name and confirms it.
  void typeName(const std::u16string& name) {
    // The name is copied into the step because it runs later, inside the keyboard's own loop. Only
    // capital letters map to keys.
    then([this, name] {
      for (plat::Window w : plat::topLevelWindows())
        if (plat::className(w) == kKeyboardClass && plat::isWindowVisible(w)) {
          for (char16_t c : name) tap(plat::childById(w, kKeyboardFirstKeyId + (c - u'A')));
          tap(plat::childById(w, kKeyboardOkId));
        }
    });
  }
  // The browser that runs now (inside its own loop).
  static plat::Window browserDialog() {
    for (plat::Window w : plat::topLevelWindows())
      if (plat::isDialog(w) && plat::isWindowVisible(w)) return w;
    return {};
  }

  McPtr<IVexoCmnPlaylistManager> manager;
  SessionLikePlayer player;
  PlaylistServices services;
  std::unique_ptr<VexoPlaylistWindow> start;
};

TEST_F(PlaylistWindowsTest, NewPlaylistFromTheKeyboardAndTheBrowserThenPlay) {
  start->ShowOver(owner);
  shoot("playlist_start.png");
  // More than two colours inside the New button shows it was painted with its skin image rather
  // than left blank.
  EXPECT_GT(colours(plat::windowRect(start->button(kStartNewId))), 2u);
  typeName(u"NEWS");
  // The browser over the start window: into the card, News, tick n1; up,
  // Sport, tick s1; OK.
  const auto browserRow = [](int32_t r) {
    const plat::Window dlg = browserDialog();
    // The panel holds the scroll bar and the list; the list is the owner list.
    for (plat::Window panel = plat::firstChild(dlg); panel; panel = plat::nextSibling(panel))
      for (plat::Window c = plat::firstChild(panel); c; c = plat::nextSibling(c))
        if (plat::className(c) == controls::kOwnerListClass) testing::WindowFixture::tapRow(c, r, kRow);
  };
  // Ticks the check box of row r inside the browser's list.
  const auto tick = [](int32_t r) {
    const plat::Window dlg = browserDialog();
    for (plat::Window panel = plat::firstChild(dlg); panel; panel = plat::nextSibling(panel))
      for (plat::Window c = plat::firstChild(panel); c; c = plat::nextSibling(c))
        if (plat::className(c) == controls::kOwnerListClass) tap(plat::childById(c, kBrowserFirstCheckBoxId + r));
  };
  // Row 0 of each folder is the way up, so at the card's top level News is row 1 and Sport is row
  // 2.
  then([&] { browserRow(1); });  // Storage Card
  then([&] { browserRow(1); });  // News
  then([&] { tick(1); });        // n1.ts
  then([&] { browserRow(0); });  // up
  then([&] { browserRow(2); });  // Sport
  then([&] { tick(1); });        // s1.ts
  then([&] { tap(plat::dialogItem(browserDialog(), kBrowserOkId)); });
  // The press opens the keyboard and then the browser, and the queued steps run inside them in
  // order.
  press(*start, kStartNewId);
  EXPECT_TRUE(steps.empty());

  VexoPlaylistShowWindow* show = start->showWindow();
  ASSERT_TRUE(show);
  EXPECT_TRUE(show->visible());
  // The new playlist is appended after the ones already loaded and becomes the selected row.
  EXPECT_EQ(rows(*show), (Names{u"Current Playing", u"Drama", u"Sport", u"NEWS"}));
  EXPECT_EQ(show->selectedRow(), 3);
  // Items keep the order in which they were ticked, across folders.
  EXPECT_EQ(items(u"NEWS"), (Names{u"\\Storage Card\\News\\n1.ts", u"\\Storage Card\\Sport\\s1.ts"}));
  // Saved at once.
  std::string saved;
  ASSERT_EQ(plat::readWholeFile(u"\\Playlist.xml", &saved), plat::S_OK);
  EXPECT_NE(saved.find("NEWS"), std::string::npos);
  shoot("playlist_show.png");
  press(*show, kShowPlayId);
  ASSERT_EQ(player.opened.size(), 1u);
  EXPECT_EQ(player.opened[0], (std::pair<plat::String16, int32_t>{u"NEWS", 0}));
  // Playing hides both the show window and the start window.
  EXPECT_FALSE(show->visible());
  EXPECT_FALSE(start->visible());
}

TEST_F(PlaylistWindowsTest, ANewPlaylistWithoutFilesIsStillSaved) {
  start->ShowOver(owner);
  typeName(u"EMPTY");
  // Closing the browser without choosing files still creates the typed playlist.
  then([&] { tap(plat::dialogItem(browserDialog(), kBrowserCloseId)); });
  press(*start, kStartNewId);
  EXPECT_EQ(playlists(), (Names{u"Current Playing", u"Drama", u"Sport", u"EMPTY"}));
  std::string saved;
  ASSERT_EQ(plat::readWholeFile(u"\\Playlist.xml", &saved), plat::S_OK);
  EXPECT_NE(saved.find("EMPTY"), std::string::npos);
  // An empty name makes nothing.
  then([&] {
    for (plat::Window w : plat::topLevelWindows())
      if (plat::className(w) == kKeyboardClass && plat::isWindowVisible(w)) tap(plat::childById(w, kKeyboardOkId));
  });
  start->ShowOver(owner);
  press(*start, kStartNewId);
  EXPECT_EQ(playlists().size(), 4u);
}

TEST_F(PlaylistWindowsTest, DeleteTurnsIntoSaveAsForCurrentPlaying) {
  VexoPlaylistShowWindow& show = openShow();
  // When nothing plays, the first row, Current Playing, is selected, and for that list Delete acts
  // as Save As.
  EXPECT_EQ(show.selectedRow(), 0);  // nothing plays: the first
  EXPECT_TRUE(show.deleteMeansSaveAs());
  tapRow(show, 1);
  EXPECT_FALSE(show.deleteMeansSaveAs());
  // Save "Current Playing" as the existing "SPORT": its one row is
  // selected and the items go into it.
  tapRow(show, 0);
  typeName(u"SPORT");
  press(show, kShowDeleteId);
  EXPECT_EQ(rows(show), (Names{u"Current Playing", u"Drama", u"Sport"}));
  EXPECT_EQ(show.selectedRow(), 2);
  EXPECT_EQ(items(u"Sport"), (Names{u"\\Storage Card\\Sport\\s1.ts", u"\\Storage Card\\News\\n1.ts",
                                    u"\\Storage Card\\News\\n2.ts"}));
  // Under a new name: a new row, selected.
  tapRow(show, 0);
  typeName(u"KEEP");
  press(show, kShowDeleteId);
  EXPECT_EQ(rows(show), (Names{u"Current Playing", u"Drama", u"Sport", u"KEEP"}));
  EXPECT_EQ(show.selectedRow(), 3);
  EXPECT_EQ(items(u"KEEP"), (Names{u"\\Storage Card\\News\\n1.ts", u"\\Storage Card\\News\\n2.ts"}));
}

TEST_F(PlaylistWindowsTest, DeletingThePlayingListClosesTheSessionAndItsWindows) {
  VexoPlaylistShowWindow& show = openShow();
  tapRow(show, 1);  // Drama
  press(show, kShowEditId);
  VexoPlaylistEditWindow* edit = show.editWindow();
  ASSERT_TRUE(edit && edit->visible());
  // The editor lists items by file name, in playlist order.
  EXPECT_EQ(rows(*edit), (Names{u"d1.ts", u"d2.ts", u"d3.ts"}));
  shoot("playlist_edit.png");
  // The editor is hidden before the show window's Open button is used.
  press(*edit, kEditHideId);
  press(show, kShowOpenId);
  VexoPlaylistOpenWindow* open = show.openWindow();
  ASSERT_TRUE(open && open->visible());
  shoot("playlist_open.png");
  // Row 2 of the open window is the third Drama item, so playing starts at index 2.
  tapRow(*open, 2);
  press(*open, kOpenPlayId);  // plays Drama from d3
  ASSERT_EQ(player.opened.size(), 1u);
  EXPECT_EQ(player.opened[0], (std::pair<plat::String16, int32_t>{u"Drama", 2}));
  EXPECT_FALSE(open->visible() || show.visible() || start->visible());

  openShow();
  // With Drama playing, reopening the show window selects its row.
  EXPECT_EQ(show.selectedRow(), 1);  // the playing list
  press(show, kShowEditId);          // the editor shows Drama again
  ASSERT_TRUE(edit->visible());
  // The show window is brought back over the editor before Delete is pressed.
  show.ShowOver(owner);
  // Deleting the playing list closes the player once, removes the row and the manager's list, and
  // hides the editor and clears its playlist.
  press(show, kShowDeleteId);
  EXPECT_EQ(player.closes, 1);
  EXPECT_EQ(rows(show), (Names{u"Current Playing", u"Sport"}));
  EXPECT_EQ(playlists(), (Names{u"Current Playing", u"Sport"}));
  EXPECT_FALSE(edit->visible());
  EXPECT_EQ(edit->playlist(), nullptr);
  // Deleting a list that does not play leaves the session alone.
  tapRow(show, 1);
  press(show, kShowDeleteId);
  EXPECT_EQ(player.closes, 1);
  EXPECT_EQ(playlists(), Names{u"Current Playing"});
}

TEST_F(PlaylistWindowsTest, TheEditorMovesDeletesAndConfirms) {
  VexoPlaylistShowWindow& show = openShow();
  tapRow(show, 1);
  press(show, kShowEditId);
  VexoPlaylistEditWindow& edit = *show.editWindow();
  // Each step taps a row (if tapRow is not -1), presses a button, then compares the editor's rows
  // and the manager's items with the expected names. selected of -1 skips the selection check.
  struct Step {
    const char* what;
    int32_t tapRow;  // -1: none
    int32_t button;
    Names rows;
    int32_t selected;
  } steps[] = {
      {"first up: unchanged", 0, kEditUpId, {u"d1.ts", u"d2.ts", u"d3.ts"}, 0},
      {"first down", 0, kEditDownId, {u"d2.ts", u"d1.ts", u"d3.ts"}, 1},
      {"last down: unchanged", 2, kEditDownId, {u"d2.ts", u"d1.ts", u"d3.ts"}, 2},
      {"last up", 2, kEditUpId, {u"d2.ts", u"d3.ts", u"d1.ts"}, 1},
      {"delete the middle", 1, kEditDeleteId, {u"d2.ts", u"d1.ts"}, -1},
  };
  // Steps run in order and share state, so each one starts from the rows left by the one before.
  for (const Step& s : steps) {
    if (s.tapRow >= 0) tapRow(edit, s.tapRow);
    press(edit, s.button);
    EXPECT_EQ(rows(edit), s.rows) << s.what;
    Names manager;
    // The manager's paths are cut to file names so they can be compared with the editor's rows.
    for (const plat::String16& p : items(u"Drama")) manager.push_back(plat::deviceFileNameOf(p));
    EXPECT_EQ(manager, s.rows) << s.what;
    if (s.selected >= 0) {
      EXPECT_EQ(edit.selectedRow(), s.selected) << s.what;
    }
  }
  // OK without a selected row does nothing.
  plat::sendMessage(edit.list(), controls::LB_SETCURSEL, static_cast<plat::WParam>(-1), 1);
  press(edit, kEditOkId);
  EXPECT_TRUE(edit.visible());
  EXPECT_TRUE(player.opened.empty());
  // OK with a row saves and plays from it.
  tapRow(edit, 1);
  press(edit, kEditOkId);
  EXPECT_EQ(player.opened, (std::vector<std::pair<plat::String16, int32_t>>{{u"Drama", 1}}));
  EXPECT_FALSE(edit.visible());
  std::string saved;
  ASSERT_EQ(plat::readWholeFile(u"\\Playlist.xml", &saved), plat::S_OK);
  // The saved file no longer names d3.ts, which shows the delete in the editor was written out.
  EXPECT_EQ(saved.find("d3.ts"), std::string::npos);
}

TEST_F(PlaylistWindowsTest, TheOpenWindowCannotPlayAnEmptyList) {
  uint32_t index = 0;
  // The new empty list is appended after the three loaded ones, so it is row 3 in the show window.
  manager->AddPlaylist(u"Nothing", &index);
  VexoPlaylistShowWindow& show = openShow();
  tapRow(show, 3);
  press(show, kShowOpenId);
  VexoPlaylistOpenWindow& open = *show.openWindow();
  EXPECT_EQ(open.rowCount(), 0);
  // With no rows, the open window disables Play.
  EXPECT_FALSE(plat::isWindowEnabled(open.button(kOpenPlayId)));
}

TEST_F(PlaylistWindowsTest, OpenedFilesPlayAsCurrentPlaying) {
  // The default skin offers two types: the open-file command takes several.
  EXPECT_FALSE(OpensOneFile(services.browserSkin));
  FileBrowserRequest r;
  r.owner = owner;
  r.browserSkin = services.browserSkin;
  r.commConfig = services.commConfig;
  r.text = text;
  r.filters = services.filters;
  // Opens the browser in News. The folder is only written when a pointer is given, and the second
  // argument is ignored.
  r.startFolder = [](plat::String16* folder, int32_t*) {
    if (folder) *folder = u"\\Storage Card\\News";
  };
  then([&] {
    const plat::Window dlg = browserDialog();
    for (plat::Window panel = plat::firstChild(dlg); panel; panel = plat::nextSibling(panel))
      for (plat::Window c = plat::firstChild(panel); c; c = plat::nextSibling(c))
        if (plat::className(c) == controls::kOwnerListClass) tap(plat::childById(c, kBrowserFirstCheckBoxId + 2));
  });
  then([&] { tap(plat::dialogItem(browserDialog(), kBrowserOkId)); });
  const std::vector<plat::String16> files = ChooseFilesToOpen(r);
  EXPECT_EQ(files, Names{u"\\Storage Card\\News\\n2.ts"});
  struct Case {
    const char* what;
    Names files;
    bool opened;
    Names current;
  } cases[] = {
      {"the chosen file replaces the list", files, true, files},
      {"two files, in order", {u"\\b.ts", u"\\a.ts"}, true, {u"\\b.ts", u"\\a.ts"}},
      {"nothing chosen: the list stays", {}, false, {u"\\b.ts", u"\\a.ts"}},
  };
  for (const Case& c : cases) {
    player.opened.clear();
    EXPECT_EQ(PlayAsCurrentPlaying(manager.get(), &player, c.files), c.opened) << c.what;
    EXPECT_EQ(items(kCurrentPlayingName), c.current) << c.what;
    EXPECT_EQ(player.opened.size(), c.opened ? 1u : 0u) << c.what;
    if (c.opened) {
      // Opened files always start playing from the first item of Current Playing.
      EXPECT_EQ(player.opened[0], (std::pair<plat::String16, int32_t>{kCurrentPlayingName, 0})) << c.what;
    }
  }
  // Without a "Current Playing" it is made.
  manager->DeletePlaylist(0);
  EXPECT_TRUE(PlayAsCurrentPlaying(manager.get(), &player, {u"\\c.ts"}));
  EXPECT_EQ(items(kCurrentPlayingName), Names{u"\\c.ts"});
}

}  // namespace
}  // namespace tunora::windows
