// The file browser of the default skin on the headless screen, driven by
// injected taps: the root filter, ticking across folders, the type combo,
// the start folder as the top, deep folders, single selection and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/storage/storage_profiles.h"
#include "controls/combo_box.h"
#include "controls/kit_messages.h"
#include "controls/message_dialog.h"
#include "controls/skin_button.h"
#include "plat/dialog.h"
#include "window_fixture.h"
#include "windows/browser/file_browser.h"

namespace tunora::windows {
namespace {

using Names = std::vector<plat::String16>;
constexpr int32_t kRow = 64;  // the default skin's row height

// Fixture that registers a storage profile whose Folder value is "Storage Card" and lays out a
// small tree of files, then offers helpers that build a request from the default skin and drive
// the open browser by taps and messages.
class FileBrowserTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The profile key is the profiles key with "SDMemory" appended; with browser::kShowCard the
    // root then lists only this card folder, so "Other" never appears there.
    const plat::String16 key = plat::String16(storage::kProfilesKey) + u"SDMemory";
    plat::regCreateKey(plat::RegRoot::LocalMachine, key);
    plat::regSetString(plat::RegRoot::LocalMachine, key, u"Folder", u"Storage Card");
    // The card holds Video (a.ts, b.ts, c.mp3, Sub/d.ts), Music (x.mp3, y.aac) and Windows (w.ts);
    // "Other/o.ts" lies outside the card and checks that the root filter hides it.
    for (const char* f : {"Storage Card/Video/a.ts", "Storage Card/Video/b.ts", "Storage Card/Video/c.mp3",
                          "Storage Card/Video/Sub/d.ts", "Storage Card/Music/x.mp3", "Storage Card/Music/y.aac",
                          "Storage Card/Windows/w.ts", "Other/o.ts"})
      file(f);
  }
  // Every test starts from this request and may override fields such as startFolder or browserSkin
  // before FileBrowserCreate; the type filters come from the CommConfig document, and single turns
  // on single selection.
  FileBrowserRequest request(uint32_t flags, bool single = false) {
    FileBrowserRequest r;
    r.owner = owner;
    r.browserSkin = doc(skin::SkinDoc::FileBrowser);
    r.commConfig = doc(skin::SkinDoc::CommConfig);
    r.dialogSkin = doc(skin::SkinDoc::Dialog);
    r.text = text;
    r.flags = flags;
    r.filters = skin::readFileTypeFilters(*doc(skin::SkinDoc::CommConfig));
    r.singleSelection = single;
    return r;
  }
  // Names in listing order, "..", then folders, then files, which is the order the row and check
  // box indexes below rely on.
  Names names(const FileBrowser& b) const {
    Names n;
    for (const browser::ListItem& i : b.items()) n.push_back(i.name);
    return n;
  }
  // The row's tap point is worked out from kRow, so taps land on the wrong rows if the skin's row
  // height differs.
  void tapRow(const FileBrowser& b, int32_t row) { WindowFixture::tapRow(b.list(), row, kRow); }
  void tapId(const FileBrowser& b, int32_t id) { tap(plat::dialogItem(b.dialog(), id)); }
  // Setting the selection alone sends no change notice, so the CBN_SELCHANGE command is sent as
  // well; the browser then handles it as the user's own pick.
  void selectType(const FileBrowser& b, int32_t type) {
    plat::sendMessage(b.combo(), controls::CB_SETCURSEL, static_cast<plat::WParam>(type));
    plat::sendMessage(b.dialog(), plat::kMsgCommand, plat::packCommand(kBrowserTypeComboId, controls::CBN_SELCHANGE),
                      static_cast<plat::LParam>(b.combo().id));
  }
};

// Each then() step is queued before FileBrowserRun, which returns only once a step taps OK or
// Close.
TEST_F(FileBrowserTest, TicksInTwoFoldersComeBackTogether) {
  auto b = FileBrowserCreate(request(browser::kShowCard));
  Names atRoot, inVideo;
  then([&] {
    atRoot = names(*b);  // the card only
    // The default skin asks for five boxes, one per visible row.
    EXPECT_EQ(b->checkBoxCount(), 5);
    // Row 0 is "..", row 1 the card.
    tapRow(*b, 1);
  });
  then([&] { tapRow(*b, 2); });  // ".." Music Video Windows: "Windows" is hidden at the card's root
  then([&] {
    inVideo = names(*b);
    // Check box indexes follow row indexes: rows "..", Sub, a.ts, b.ts put a.ts under box 2 and
    // b.ts under box 3.
    tap(b->checkBox(2));  // a.ts
    tap(b->checkBox(3));  // b.ts
  });
  then([&] { shoot("file_browser_multi.png"); tapRow(*b, 1); });  // into Sub
  then([&] {
    EXPECT_EQ(b->folder(), u"\\Storage Card\\Video\\Sub");
    // Sub lists "..", d.ts, so box 1 is d.ts.
    tap(b->checkBox(1));
  });
  then([&] { tapId(*b, kBrowserOkId); });
  ASSERT_EQ(FileBrowserRun(b.get()), 1);
  EXPECT_EQ(atRoot, (Names{u"..", u"Storage Card"}));
  EXPECT_EQ(inVideo, (Names{u"..", u"Sub", u"a.ts", u"b.ts"}));  // c.mp3 is of the other type
  // Ticks made in Video survive entering Sub, and the selection gives full paths with backslashes,
  // in the order the files were ticked.
  EXPECT_EQ(b->selection(), (Names{u"\\Storage Card\\Video\\a.ts", u"\\Storage Card\\Video\\b.ts",
                                   u"\\Storage Card\\Video\\Sub\\d.ts"}));
  FileBrowserDestroy(std::move(b));
}

TEST_F(FileBrowserTest, ScreenshotShowsTheSkinnedBrowser) {
  FileBrowserRequest r = request(browser::kShowCard);
  // Only the folder is set; the type pointer is left alone, and both pointers are checked for null
  // before use.
  r.startFolder = [](plat::String16* folder, int32_t*) {
    if (folder) *folder = u"\\Storage Card\\Video";
  };
  auto b = FileBrowserCreate(std::move(r));
  then([&] {
    tap(b->checkBox(2));
    tap(b->checkBox(3));
  });
  then([&] {
    const plat::Rect list = plat::windowRect(b->list());
    // colours() counts distinct colours in a screen rectangle, so more than a few shows the list
    // was actually painted and is not a flat fill.
    EXPECT_GT(colours(list), 4u);  // rows, icons and names
    EXPECT_GT(colours(plat::windowRect(b->checkBox(2))), 2u);
    EXPECT_GT(colours(plat::Rect{16, 8, 784, 56}), 2u);  // the title strip with the folder
    // Each of the four dialog buttons must exist, be visible and be painted with more than a plain
    // fill.
    for (int32_t id : {kBrowserCloseId, kBrowserTickAllId, kBrowserUntickAllId, kBrowserOkId}) {
      const plat::Window button = plat::dialogItem(b->dialog(), id);
      ASSERT_TRUE(button);
      EXPECT_TRUE(plat::isWindowVisible(button));
      EXPECT_GT(colours(plat::windowRect(button)), 2u) << id;  // face and caption
    }
    shoot("file_browser_ticked.png");
    tapId(*b, kBrowserOkId);
  });
  EXPECT_EQ(FileBrowserRun(b.get()), 1);
  // The two ticks made in the first step are a.ts and b.ts.
  EXPECT_EQ(b->selection().size(), 2u);
}

TEST_F(FileBrowserTest, TheTypeFollowsTheFilesUnlessTheUserChose) {
  auto b = FileBrowserCreate(request(browser::kShowCard));
  std::vector<int32_t> types;
  Names music;
  then([&] { tapRow(*b, 1); });
  // Card rows are "..", Music, Video, so row 1 is Music; it holds only files of the second filter
  // list, so both the type and the combo read 1.
  then([&] { tapRow(*b, 1); });  // Music: only files of the second list
  then([&] {
    types.push_back(b->type());
    types.push_back(static_cast<int32_t>(plat::sendMessage(b->combo(), controls::CB_GETCURSEL)));
    music = names(*b);
    tap(b->checkBox(1));
    tapRow(*b, 0);  // back up to the card, the tick is kept
  });
  // With no user choice the type follows the files again: Video has files of both lists and the
  // type falls back to 0, giving the expected sequence 1, 1, 0, 1, 1.
  then([&] { tapRow(*b, 2); });  // Video: both lists have files; no choice made: type 0
  then([&] {
    types.push_back(b->type());
    selectType(*b, 1);  // the user's choice: the music files, and every tick is gone
  });
  then([&] {
    types.push_back(b->type());
    // Type 1 lists only c.mp3 among Video's files, while folders stay listed.
    EXPECT_EQ(names(*b), (Names{u"..", u"Sub", u"c.mp3"}));
    tapRow(*b, 0);
  });
  then([&] { tapRow(*b, 1); });  // back in Music: the choice stays, the earlier tick went
  then([&] {
    types.push_back(b->type());
    // The tick on x.mp3 was cleared by the type change, so the final selection is empty.
    for (const browser::ListItem& i : b->items()) EXPECT_FALSE(i.ticked) << plat::utf16ToUtf8(i.name);
    tapId(*b, kBrowserOkId);
  });
  ASSERT_EQ(FileBrowserRun(b.get()), 1);
  EXPECT_EQ(types, (std::vector<int32_t>{1, 1, 0, 1, 1}));
  EXPECT_EQ(music, (Names{u"..", u"x.mp3", u"y.aac"}));
  EXPECT_TRUE(b->selection().empty());
}

TEST_F(FileBrowserTest, AnInitialTypeInTheFlagsFixesTheCombo) {
  // 2 shifted left by 16 gives 131072; the test expects this to fix type 1 and disable the combo.
  FileBrowserRequest r = request(browser::kShowCard | (2u << 16));  // type 1, fixed
  r.startFolder = [](plat::String16* folder, int32_t* type) {
    if (folder) *folder = u"\\Storage Card\\Video";
    // Even though the callback reports type 0, the type from the flags wins.
    if (type) *type = 0;  // not asked: the flags decide
  };
  auto b = FileBrowserCreate(std::move(r));
  then([&] {
    EXPECT_FALSE(plat::isWindowEnabled(b->combo()));
    EXPECT_EQ(b->type(), 1);
    EXPECT_EQ(names(*b), (Names{u"..", u"Sub", u"c.mp3"}));
    tapId(*b, kBrowserCloseId);
  });
  // Close ends the run with 0.
  EXPECT_EQ(FileBrowserRun(b.get()), 0);
}

TEST_F(FileBrowserTest, TickAllAndUntickAll) {
  FileBrowserRequest r = request(browser::kShowCard);
  r.startFolder = [](plat::String16* folder, int32_t*) {
    if (folder) *folder = u"\\Storage Card\\Video";
  };
  auto b = FileBrowserCreate(std::move(r));
  std::vector<bool> shown, afterAll;
  then([&] {
    // The listing has only four rows, so box 4 has no row; only file rows should show a box.
    for (int32_t row = 0; row < 5; ++row) shown.push_back(plat::isWindowVisible(b->checkBox(row)));
    tapId(*b, kBrowserTickAllId);
  });
  then([&] {
    for (const browser::ListItem& i : b->items()) afterAll.push_back(i.ticked);
    // The box's toggle state mirrors the item's ticked flag.
    EXPECT_TRUE(controls::SkinToggleState(b->checkBox(2)));
    tapId(*b, kBrowserUntickAllId);
  });
  then([&] {
    for (const browser::ListItem& i : b->items()) EXPECT_FALSE(i.ticked);
    EXPECT_FALSE(controls::SkinToggleState(b->checkBox(2)));
    // Ticks again before OK so the selection holds the two files.
    tapId(*b, kBrowserTickAllId);
  });
  then([&] { tapId(*b, kBrowserOkId); });
  ASSERT_EQ(FileBrowserRun(b.get()), 1);
  // "..", Sub, a.ts, b.ts: boxes on the files only, none on the empty row 4.
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, false}));
  // Tick all ticks files only, never ".." or Sub.
  EXPECT_EQ(afterAll, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(b->selection(), (Names{u"\\Storage Card\\Video\\a.ts", u"\\Storage Card\\Video\\b.ts"}));
}

TEST_F(FileBrowserTest, NavigationStopsAtTheTopAndBeforeOverlongPaths) {
  // Without a start folder ".." at the root stays there.
  {
    // Flags 0 without a start folder: the root is "\" and ".." there changes nothing.
    auto b = FileBrowserCreate(request(0));
    then([&] { tapRow(*b, 0); });
    then([&] {
      EXPECT_EQ(b->folder(), u"\\");
      tapId(*b, kBrowserCloseId);
    });
    EXPECT_EQ(FileBrowserRun(b.get()), 0);
  }
  // The start folder is the top.
  {
    FileBrowserRequest r = request(browser::kShowCard);
    r.startFolder = [](plat::String16* folder, int32_t*) {
      if (folder) *folder = u"\\Storage Card\\Video";
    };
    auto b = FileBrowserCreate(std::move(r));
    then([&] { tapRow(*b, 1); });
    then([&] { tapRow(*b, 0); });  // back from Sub
    // Row 0 here is "..", which does nothing at the start folder.
    then([&] { tapRow(*b, 0); });  // at the start folder: nothing
    then([&] {
      EXPECT_EQ(b->folder(), u"\\Storage Card\\Video");
      tapId(*b, kBrowserCloseId);
    });
    EXPECT_EQ(FileBrowserRun(b.get()), 0);
  }
  // A folder whose path would reach the path buffer is not entered; the
  // user is told and the listing stays.
  {
    // The start folder "\Deep\" plus 200 characters is 206 characters long; entering the
    // 60-character child would make it 267, the length the browser refuses.
    const std::string deep = "Deep/" + std::string(200, 'd');
    folder(deep + "/" + std::string(60, 'e'));
    FileBrowserRequest r = request(0);
    // Captures deep by reference, which is alive for the whole block that runs the browser.
    r.startFolder = [&](plat::String16* folder, int32_t*) {
      if (folder) *folder = u"\\" + plat::utf8ToUtf16(deep);
    };
    auto b = FileBrowserCreate(std::move(r));
    bool told = false;
    // Row 1 is the long child folder; the tap opens a message dialog with its own loop.
    then([&] { tapRow(*b, 1); });
    then([&] {
      // Inside the message dialog's own loop.
      for (plat::Window w : plat::topLevelWindows())
        if (controls::MessageDialogRequest(w)) {
          told = controls::MessageDialogRequest(w)->message == text("/FileBrowser/PathTooLong");
          controls::EndMessageDialog(w, 1);
        }
    });
    then([&] {
      // The listing stays at the start folder.
      EXPECT_EQ(b->folder(), u"\\" + plat::utf8ToUtf16(deep));
      tapId(*b, kBrowserCloseId);
    });
    EXPECT_EQ(FileBrowserRun(b.get()), 0);
    EXPECT_TRUE(told);
  }
}

TEST_F(FileBrowserTest, AFolderThatCannotBeListedShowsOnlyTheWayUp) {
  FileBrowserRequest r = request(0);
  r.startFolder = [](plat::String16* folder, int32_t*) {
    // No "Gone" folder exists in the fixture's tree.
    if (folder) *folder = u"\\Gone";
  };
  auto b = FileBrowserCreate(std::move(r));
  then([&] {
    // A folder that cannot be read still gets the ".." row, so the user can leave it.
    EXPECT_EQ(names(*b), Names{u".."});
    tapId(*b, kBrowserCloseId);
  });
  EXPECT_EQ(FileBrowserRun(b.get()), 0);
}

TEST_F(FileBrowserTest, SingleSelectionReturnsTheTappedFileOnly) {
  struct Case {
    const char* what;
    std::function<void(FileBrowser&)> before;
    Names selection;
  } cases[] = {
      {"OK before any tap", [](FileBrowser&) {}, {}},
      {"a file tapped", [this](FileBrowser& b) { tapRow(b, 3); }, {u"\\Storage Card\\Video\\b.ts"}},
      {"a folder selected", [](FileBrowser& b) { plat::sendMessage(b.list(), controls::LB_SETCURSEL, 1, 1); }, {}},
  };
  for (const Case& c : cases) {
    // A fresh browser is made for each case, opened at Video in single selection mode.
    FileBrowserRequest r = request(browser::kShowCard, true);
    r.startFolder = [](plat::String16* folder, int32_t*) {
      if (folder) *folder = u"\\Storage Card\\Video";
    };
    auto b = FileBrowserCreate(std::move(r));
    bool hidden = false;
    then([&] {
      // Single selection hides tick all and untick all, creates no combo and makes no check boxes.
      hidden = !plat::isWindowVisible(plat::dialogItem(b->dialog(), kBrowserTickAllId)) &&
               !plat::isWindowVisible(plat::dialogItem(b->dialog(), kBrowserUntickAllId)) && !b->combo() &&
               b->checkBoxCount() == 0;
      c.before(*b);
    });
    then([&] { tapId(*b, kBrowserOkId); });
    EXPECT_EQ(FileBrowserRun(b.get()), 1) << c.what;
    EXPECT_TRUE(hidden) << c.what;
    EXPECT_EQ(b->selection(), c.selection) << c.what;
  }
}

TEST_F(FileBrowserTest, QuitDuringTheRunEndsItAndStaysQueued) {
  auto b = FileBrowserCreate(request(browser::kShowCard));
  // The quit is posted from inside the run's loop, with code 7.
  then([] { plat::postQuitMessage(7); });
  // A quit ends the run with 0, as Close does.
  EXPECT_EQ(FileBrowserRun(b.get()), 0);
  int code = 0;
  EXPECT_TRUE(plat::quitRequested(&code));
  EXPECT_EQ(code, 7);
  // Draining the queue takes away the quit the run left in place, so it cannot end a later loop in
  // the same process.
  plat::Message m;
  while (plat::getMessage(&m)) plat::dispatchMessage(m);  // up to the request, which it takes away
}

// Five check box ids exist, and a box for a row the list does not show
// would sit outside it.
TEST_F(FileBrowserTest, CheckBoxesAreBoundedByIdsAndRows) {
  // With 64-pixel rows: asking 6 gives 5 because only five ids exist; a 192-pixel list fits 3 rows
  // (192 / 64), so 5 asked gives 3; 2 asked gives 2; a negative count gives 0.
  struct Case {
    int32_t asked, listHeight, made;
  } cases[] = {{6, 320, 5}, {5, 192, 3}, {2, 320, 2}, {-1, 320, 0}};
  for (const Case& c : cases) {
    std::string xml = "<Skin><Window name=\"FileBrowserWindow\">"
                      "<Item name=\"RichListRect\" value=\"0,0,800,400\"/>"
                      "<Item name=\"OwnerListRect\" value=\"0,0,700," + std::to_string(c.listHeight) + "\"/>"
                      "<Item name=\"ListRowHeight\" value=\"64\"/>"
                      "<Item name=\"ListCheckBoxNum\" value=\"" + std::to_string(c.asked) + "\"/>";
    // Six box rectangles are always written, so any limit below six comes from the ids or the rows
    // and never from a missing rectangle.
    for (int i = 0; i < 6; ++i)
      xml += "<Item name=\"ListCheckBoxRect" + std::to_string(i) + "\" value=\"640," + std::to_string(i * 64 + 8) +
             ",48,48\"/>";
    xml += "</Window></Skin>";
    skin::SkinDocument small;
    ASSERT_TRUE(small.openMemory(xml, plat::programDirectory()));
    FileBrowserRequest r = request(0);
    // The request points at the local document, which outlives the browser within this loop
    // iteration.
    r.browserSkin = &small;
    auto b = FileBrowserCreate(std::move(r));
    int32_t made = -1;
    then([&] {
      made = b->checkBoxCount();
      // Ends the dialog directly, since no step taps a button.
      plat::endDialog(b->dialog(), 0);
    });
    FileBrowserRun(b.get());
    EXPECT_EQ(made, c.made) << c.asked << " in " << c.listHeight;
  }
}

}  // namespace
}  // namespace tunora::windows
