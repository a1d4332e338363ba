// Message boxes, the open-file and folder-browse dialogs, and the
// writability check, on a private device root.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "device_root_fixture.h"
#include "dialog_test_util.h"
#include "plat/common_dialogs.h"
#include "plat/file.h"

namespace {

using namespace dtest;
namespace fs = std::filesystem;

// Each test gets its own temporary directory holding a device root, a program folder and one
// storage card, plus a Media folder with a subfolder "sub" and four files. TearDown puts back the
// path configuration that was active before.
class Boxes : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    plat::testing::useTemporaryDefaultRoot();
    // Saved so TearDown can restore it and later tests keep their own paths.
    previous = currentPathConfig();
    std::string tmpl = (fs::temp_directory_path() / "tunora-dlg-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it gets tmpl.data() and base is taken
    // from tmpl afterwards. On failure it returns null, and the ASSERT ends SetUp before any path
    // is configured.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base = tmpl;
    PathConfig config;
    config.deviceRoot = base / "root";
    config.programDir = base / "program";
    config.storageCards.push_back({u"Storage Card", base / "card"});
    fs::create_directories(config.programDir);
    configurePaths(config);
    fs::create_directories(base / "root" / "Media" / "sub");
    // The mix is deliberate. Two names end in lower-case .ts, one in upper-case .TS, one in .m2ts
    // and one in .txt. The filter tests expect c.TS to match "*.ts", and the writability test
    // counts these four files plus its own as five.
    for (const char* name : {"a.ts", "b.txt", "c.TS", "d.m2ts"}) std::ofstream(base / "root" / "Media" / name) << "x";
  }
  void TearDown() override {
    DialogTest::TearDown();
    configurePaths(previous);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(base, ec);
  }
  // The dialog on top (the innermost modal one).
  static Window topDialog() {
    // Returns the first dialog in the order topLevelWindows gives, or an empty Window when no
    // dialog is open.
    for (Window w : topLevelWindows())
      if (isDialog(w)) return w;
    return Window{};
  }
  static std::vector<String16> listRows(Window dlg) {
    std::vector<String16> rows;
    // Control 102 is the file list in both the open-file and folder-browse dialogs.
    const Window list = dialogItem(dlg, 102);
    for (int32_t i = 0; i < listview::count(list); ++i) rows.push_back(listview::itemText(list, i, 0));
    return rows;
  }

  PathConfig previous;
  fs::path base;
};

// Each case queues one step, then calls messageBox, which runs modally. On its first idle turn the
// step answers the box, and messageBox returns that answer. With YesNo buttons there is no Cancel,
// so Escape and a close message both come back as No.
TEST_F(Boxes, MessageBoxAnswers) {
  struct Case {
    const char* how;
    MessageBoxButtons buttons;
    std::function<void()> act;
    int32_t answer;
  };
  const Case cases[] = {
      {"Enter on OK", MessageBoxButtons::Ok, [] { injectKey(kKeyReturn); }, kIdOk},
      {"Escape on OK", MessageBoxButtons::Ok, [] { injectKey(kKeyEscape); }, kIdCancel},
      {"tap Yes", MessageBoxButtons::YesNo, [] { tapItem(topDialog(), kIdYes); }, kIdYes},
      {"tap No", MessageBoxButtons::YesNo, [] { tapItem(topDialog(), kIdNo); }, kIdNo},
      {"Enter is Yes", MessageBoxButtons::YesNo, [] { injectKey(kKeyReturn); }, kIdYes},
      {"Escape is No", MessageBoxButtons::YesNo, [] { injectKey(kKeyEscape); }, kIdNo},
      {"close is No", MessageBoxButtons::YesNo, [] { postMessage(topDialog(), kMsgClose); }, kIdNo},
      {"Cancel", MessageBoxButtons::OkCancel, [] { tapItem(topDialog(), kIdCancel); }, kIdCancel},
  };
  // Steps are queued per case because each box uses exactly one step. A box left open would find
  // the queue empty, and runStep would fail the test and post quit code 99.
  for (const Case& c : cases) {
    then(c.act);
    EXPECT_EQ(messageBox(Window{}, u"Save the empty channel list?", u"Warning", StandardIcon::Question, c.buttons), c.answer)
        << c.how;
  }
}

TEST_F(Boxes, LongJapaneseTextWrapsIntoATallerBox) {
  Rect shortBox, longBox;
  then([&] {
    shortBox = windowRect(topDialog());
    injectKey(kKeyReturn);
  });
  messageBox(Window{}, u"短い", u"警告", StandardIcon::Exclamation);
  then([&] {
    longBox = windowRect(topDialog());
    injectKey(kKeyReturn);
  });
  messageBox(Window{},
             u"チャンネルが見つかりませんでした。空のチャンネルリストを保存しますか？"
             u"「いいえ」を選ぶと前のチャンネルリストに戻ります。アンテナの向きを確かめてから、"
             u"もう一度スキャンしてください。地域の設定が正しいかどうかも確認してください。",
             u"警告", StandardIcon::Exclamation);
  // The long text must wrap into more lines and make a box over 10 pixels taller. It must also
  // stay on the 800-pixel-wide screen and not start left of it.
  EXPECT_GT(longBox.height(), shortBox.height() + 10);
  EXPECT_LE(longBox.width(), 800);
  EXPECT_GE(longBox.left, 0);
}

// The first step reads the rows under the first filter: the folder first, shown with a trailing
// backslash, then the files matching *.ts or *.m2ts in any case. The next two steps switch the
// filter combo to "All files", and the last one cancels.
TEST_F(Boxes, OpenFileListsFoldersThenMatchingFilesAndCancels) {
  std::vector<String16> tsRows, allRows;
  then([&] { tsRows = listRows(topDialog()); });
  then([&] {
    const Window filter = dialogItem(topDialog(), 103);
    // Choose "All files" the way a user does: open the list, tap its second row.
    injectTap(centre(filter));
  });
  then([&] {
    const Rect f = windowRect(dialogItem(topDialog(), 103));
    // The popup rows are 44 pixels and the screen is 480 high. If two rows fit below the field,
    // the list opens below it starting at bottom + 1, so row two's centre is bottom + 1 + 44 + 22.
    // For a field ending at 300, 388 < 480 and the tap lands at y 367. Otherwise the list sits
    // above, starting at top - 2*44 - 2.
    const bool below = f.bottom + 2 * 44 < 480;
    injectTap({f.left + 40, below ? f.bottom + 1 + 44 + 22 : f.top - 2 * 44 - 2 + 44 + 22});
  });
  then([&] { allRows = listRows(topDialog()); });
  then([] { injectKey(kKeyEscape); });
  OpenFileParams p;
  p.title = u"Open";
  p.filters = parseFileFilters(u"Streams (*.ts)|*.ts;*.m2ts|All files|*.*|");
  p.initialFolder = u"\\Media";
  String16 chosen = u"unchanged";
  // Cancelling returns false and leaves the output string as it was.
  EXPECT_FALSE(openFileDialog(p, &chosen));
  EXPECT_EQ(chosen, u"unchanged");
  EXPECT_EQ(tsRows, (std::vector<String16>{u"sub\\", u"a.ts", u"c.TS", u"d.m2ts"}));
  EXPECT_EQ(allRows, (std::vector<String16>{u"sub\\", u"a.ts", u"b.txt", u"c.TS", u"d.m2ts"}));
}

TEST_F(Boxes, OpenFileDoubleTapChoosesAFile) {
  then([&] {
    const Window list = dialogItem(topDialog(), 102);
    const Rect r = windowRect(list);
    // This is the centre of the second row, 10 pixels inside it. With the "*.ts" filter the rows
    // are sub\, a.ts, c.TS, so the double tap chooses a.ts.
    const Point row1{r.left + 60, r.top + listview::kHeaderHeight + listview::kRowHeight + 10};
    injectTap(row1);
    injectTap(row1);
  });
  OpenFileParams p;
  p.filters = parseFileFilters(u"Streams|*.ts");
  p.initialFolder = u"\\Media";
  String16 chosen;
  EXPECT_TRUE(openFileDialog(p, &chosen));
  EXPECT_EQ(chosen, u"\\Media\\a.ts");
}

// Media holds the folders "ok" and "sub", listed in that order. The validate callback accepts only
// a path ending in \ok, and the OK button follows it: enabled for row 0, disabled for row 1. Row 0
// is selected again before OK is tapped.
TEST_F(Boxes, FolderCheckTogglesOk) {
  fs::create_directories(base / "root" / "Media" / "ok");
  std::vector<bool> okEnabled;
  auto select = [](int32_t row) {
    return [row] { listview::select(dialogItem(topDialog(), 102), row); };
  };
  auto look = [&] { okEnabled.push_back(isWindowEnabled(dialogItem(topDialog(), kIdOk))); };
  then(select(0));  // "ok"
  then(look);
  then(select(1));  // "sub"
  then(look);
  then(select(0));
  then([] { tapItem(topDialog(), kIdOk); });
  BrowseFolderParams p;
  p.initialFolder = u"\\Media";
  p.validate = [](StringView16 folder) { return folder.ends_with(u"\\ok"); };
  String16 chosen;
  EXPECT_TRUE(browseFolderDialog(p, &chosen));
  EXPECT_EQ(chosen, u"\\Media\\ok");
  EXPECT_EQ(okEnabled, (std::vector<bool>{true, false}));
}

TEST_F(Boxes, PathsOf260CharactersAreRefusedWithAMessage) {
  // \Media\<120>\<120> is 250 characters; one more level passes 260.
  const std::string level(120, 'n');
  fs::create_directories(base / "root" / "Media" / level / level / "deeper");
  const String16 start = u"\\Media\\" + utf8ToUtf16(level) + u"\\" + utf8ToUtf16(level);
  ASSERT_LT(start.size(), kMaxPath);
  Window browser;
  bool sawMessage = false;
  then([&] {
    browser = topDialog();
    const Window list = dialogItem(browser, 102);
    // Row 0 is "deeper", the only subfolder of the start folder.
    listview::select(list, 0);
    tapItem(browser, kIdOk);  // would choose ...\deeper: 257 characters, fits
  });
  BrowseFolderParams p;
  p.initialFolder = start;
  String16 chosen;
  EXPECT_TRUE(browseFolderDialog(p, &chosen));
  EXPECT_EQ(chosen, start + u"\\deeper");

  // The second run reuses p, so it starts in the same folder. It now adds a subfolder one level
  // further down, whose full path passes kMaxPath.
  fs::create_directories(base / "root" / "Media" / level / level / "deeper" / "toolong");
  then([&] {
    browser = topDialog();
    const Window list = dialogItem(browser, 102);
    const Rect r = windowRect(list);
    // This is 10 pixels into the first data row, below the header.
    const Point row0{r.left + 60, r.top + listview::kHeaderHeight + 10};
    injectTap(row0);
    injectTap(row0);  // enters ...\deeper
  });
  then([&] {
    listview::select(dialogItem(browser, 102), 0);
    tapItem(browser, kIdOk);  // ...\deeper\toolong: 265 characters
  });
  then([&] {
    // The refused choice opens a message box above the browser, so the top dialog is no longer the
    // browser. Return then closes that message.
    sawMessage = topDialog() != browser;
    injectKey(kKeyReturn);  // closes the message
  });
  then([&] {
    EXPECT_EQ(topDialog(), browser);  // still open
    injectKey(kKeyEscape);
  });
  // The browser stays open after the refusal, and Escape cancels it, so the result is false.
  EXPECT_FALSE(browseFolderDialog(p, &chosen));
  EXPECT_TRUE(sawMessage);
}

// A user file is placed under the name writeable.tst. The check must leave its content as it was
// and add no files: the four setup files plus this one make five.
TEST_F(Boxes, WritabilityCheckNeverTouchesTheUsersFiles) {
  const fs::path media = base / "root" / "Media";
  std::ofstream(media / "writeable.tst") << "the user's own file";
  EXPECT_EQ(checkFolderWritable(u"\\Media"), S_OK);
  std::ifstream in(media / "writeable.tst");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the user's own file");
  size_t files = 0;
  for (auto& e : fs::directory_iterator(media)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 5u);  // nothing left behind
  EXPECT_EQ(checkFolderWritable(u"\\Missing"), E_PATH_NOT_FOUND);
  // Root ignores permission bits, so the read-only case is only tested for other users. The folder
  // is set back to 0755 so TearDown's remove_all can delete its entries.
  if (::geteuid() != 0) {
    ::chmod(media.c_str(), 0555);
    EXPECT_TRUE(failed(checkFolderWritable(u"\\Media")));
    ::chmod(media.c_str(), 0755);
  }
}

}  // namespace
