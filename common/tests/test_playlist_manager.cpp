// The playlist manager over real "Playlist.xml" files in a private device root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plat/file.h"
#include "plat/paths.h"
#include "vexo/playlist.h"

namespace {

// The one playlist file the tests use, given as a device path with backslashes; after SetUp it
// resolves under the per-test root, in the "Norvale" folder created there.
constexpr char16_t kPath[] = u"\\Norvale\\Playlist.xml";

// Each test gets an empty device root, a "Norvale" folder and a new manager. The helpers write raw
// file text, load it and read names and item paths back through the manager's wrappers.
class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, for example
    // "playlist-1234-LoadResults". Separate tests and separate runs therefore never share files
    // such as Playlist.xml.damaged.
    root_ = std::filesystem::temp_directory_path() /
            ("playlist-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same process id and test name, so every file
    // check starts from an empty root.
    std::filesystem::remove_all(root_);
    plat::PathConfig cfg;
    cfg.deviceRoot = root_;
    cfg.programDir = root_ / "program";
    // Must run before createDirectories and any device-path call, because those paths resolve
    // against cfg.deviceRoot and cfg.programDir.
    plat::configurePaths(cfg);
    ASSERT_EQ(plat::createDirectories(u"\\Norvale"), plat::S_OK);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can assume manager_
    // holds a live manager.
    ASSERT_EQ(CoCreateVexoCmnPlaylistManager(manager_.put()), plat::S_OK);
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    // Clears the fault hook before anything else, so a fault left set by a test that stopped early
    // does not reach later tests.
    plat::setAtomicReplaceFault({});
    // Releases the manager before its files are deleted.
    manager_.reset();
    std::filesystem::remove_all(root_);
  }

  // ASSERT inside a void helper only returns from the helper. A failed write is reported, but the
  // calling test keeps running.
  void write(std::string_view text) { ASSERT_EQ(plat::atomicReplace(kPath, text), plat::S_OK); }
  void load(std::string_view text) {
    write(text);
    ASSERT_EQ(manager_->Load(kPath), plat::S_OK);
  }
  // Uses EXPECT because the helper returns a value. If the read fails, the test goes on comparing
  // whatever bytes holds.
  std::string fileText(const char16_t* path = kPath) {
    std::string bytes;
    EXPECT_EQ(plat::readWholeFile(path, &bytes), plat::S_OK);
    return bytes;
  }
  // adopt takes over the reference that GetPlaylist returns, so the wrapper releases it. An index
  // with no playlist gives an empty pointer.
  McPtr<IVexoCmnPlaylist> list(uint32_t index) { return McPtr<IVexoCmnPlaylist>::adopt(manager_->GetPlaylist(index)); }
  static std::u16string name(IVexoCmnPlaylist* list) {
    char16_t buffer[260] = {};
    return plat::succeeded(list->GetName(buffer, 260)) ? std::u16string(buffer) : u"<none>";
  }
  static std::vector<std::u16string> paths(IVexoCmnPlaylist* list) {
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < list->GetItemCount(); ++i) {
      auto item = McPtr<IVexoCmnPlaylistItem>::adopt(list->GetItem(i));
      char16_t buffer[260] = {};
      out.push_back(item && plat::succeeded(item->GetPath(buffer, 260)) ? std::u16string(buffer) : u"<none>");
    }
    return out;
  }

  std::filesystem::path root_;
  McPtr<IVexoCmnPlaylistManager> manager_;
};

// Two lists: "Current Playing" holding one, two and three in that order, and an empty "Drama".
constexpr char kThree[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Playlist><list name=\"Current Playing\"><item>\\a\\one.ts</item><item>\\a\\two.ts</item>"
    "<item>\\a\\three.ts</item></list><list name=\"Drama\"/></Playlist>\n";

// Only the IUnknown identity is answered. An unrelated IID gives E_NOINTERFACE and leaves p null,
// a successful query adds a reference that the test releases, and a null out slot makes creation
// fail.
TEST_F(PlaylistTest, AnswersIUnknownOnly) {
  void* p = nullptr;
  EXPECT_EQ(manager_->QueryInterface(IID_IVexoCmnScheduler, &p), plat::E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(manager_->QueryInterface(IID_IUnknown, &p), plat::S_OK);
  static_cast<IMcUnknown*>(p)->Release();
  IVexoCmnPlaylistManager** none = nullptr;
  EXPECT_EQ(CoCreateVexoCmnPlaylistManager(none), plat::E_FAIL);
}

TEST_F(PlaylistTest, LoadResults) {
  struct Case {
    const char* what;
    const char* text;
    Status result;
    uint32_t count;
  };
  // The root element name is matched ignoring case and a leading comment is skipped. Any other
  // root, or text that is not XML, fails with zero lists. A truncated file is recovered with its
  // one list.
  const Case cases[] = {
      {"upper-case root", "<PLAYLIST><list name=\"a\"/></PLAYLIST>", plat::S_OK, 1},
      {"root after a comment", "<!-- c --><playlist><list name=\"a\"/><list name=\"b\"/></playlist>", plat::S_OK, 2},
      {"other root", "<Playlists><list name=\"a\"/></Playlists>", plat::E_FAIL, 0},
      {"not XML", "just words", plat::E_FAIL, 0},
      {"truncated, recovered", "<Playlist><list name=\"a\"><item>\\x", plat::S_OK, 1},
  };
  // One manager reloads every case. A failed load therefore has to drop the previously loaded
  // document for the count to read 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    EXPECT_EQ(manager_->Load(kPath), c.result);
    EXPECT_EQ(manager_->GetPlaylistCount(), c.count);
  }
}

// A missing file fails to load but is created empty. Loading that empty file fails too, and a null
// path is rejected as an argument error.
TEST_F(PlaylistTest, MissingFileIsCreatedEmptyAndEmptyFileFails) {
  EXPECT_EQ(manager_->Load(kPath), plat::E_FAIL);
  EXPECT_TRUE(plat::fileExists(kPath));
  EXPECT_EQ(fileText(), "");
  EXPECT_EQ(manager_->Load(kPath), plat::E_FAIL);
  EXPECT_EQ(manager_->Load(nullptr), plat::E_INVALIDARG);
}

TEST_F(PlaylistTest, WithoutDocumentEveryCallFailsCleanly) {
  load(kThree);
  auto before = list(0);
  auto item = McPtr<IVexoCmnPlaylistItem>::adopt(before->GetItem(0));
  ASSERT_TRUE(before && item);
  write("");
  // Loading an empty file fails and drops the document that kThree had loaded.
  ASSERT_EQ(manager_->Load(kPath), plat::E_FAIL);

  // Starting at 7 shows that a failing FindPlaylist leaves the out value untouched.
  uint32_t index = 7;
  EXPECT_EQ(manager_->FindPlaylist(u"Drama", &index), plat::E_FAIL);
  EXPECT_EQ(index, 7u);
  EXPECT_EQ(manager_->GetPlaylist(0), nullptr);
  EXPECT_EQ(manager_->GetPlaylistByName(u"Drama"), nullptr);
  EXPECT_EQ(manager_->GetPlaylistCount(), 0u);
  EXPECT_EQ(manager_->AddPlaylist(u"New", &index), plat::E_FAIL);
  EXPECT_EQ(manager_->DeletePlaylist(0), plat::E_FAIL);
  // Save with no document fails and writes nothing at the target.
  EXPECT_EQ(manager_->Save(u"\\Norvale\\Out.xml"), plat::E_FAIL);
  EXPECT_FALSE(plat::fileExists(u"\\Norvale\\Out.xml"));

  // Wrappers of the dropped document fail instead of reading freed memory.
  char16_t buffer[260];
  EXPECT_EQ(before->GetName(buffer, 260), plat::E_FAIL);
  EXPECT_EQ(before->GetItemCount(), 0u);
  EXPECT_EQ(before->AddItem(u"\\x.ts", nullptr), plat::E_FAIL);
  EXPECT_EQ(before->MoveItemDown(0), plat::E_FAIL);
  EXPECT_EQ(item->GetPath(buffer, 260), plat::E_FAIL);
  EXPECT_EQ(item->GetFileName(buffer, 260), plat::E_FAIL);
}

// Element names ignore case. "List" is skipped by GetPlaylistCount yet still takes index 0, so the
// count is 1 while list(1) is "lower".
TEST_F(PlaylistTest, ElementNamesAndPlaylistNamesIgnoreCaseButCountDoesNot) {
  load("<Playlist><List name=\"Upper\"><ITEM>\\u.ts</ITEM></List><list name=\"lower\"/></Playlist>");
  EXPECT_EQ(manager_->GetPlaylistCount(), 1u);  // "List" is not counted
  auto upper = list(0);                           // but it is numbered
  ASSERT_TRUE(upper);
  EXPECT_EQ(name(upper.get()), u"Upper");
  EXPECT_EQ(upper->GetItemCount(), 1u);
  EXPECT_EQ(name(list(1).get()), u"lower");

  uint32_t index = 9;
  EXPECT_EQ(manager_->FindPlaylist(u"LOWER", &index), plat::S_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(manager_->FindPlaylist(u"missing", &index), plat::E_FAIL);
  EXPECT_EQ(manager_->FindPlaylist(u"lower", nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(manager_->GetPlaylistByName(u""), nullptr);

  // A name equal to an existing one ignoring case returns that playlist's index, 0, without
  // adding. "Third" then gets index 2, because the uncounted "List" still takes index 0.
  EXPECT_EQ(manager_->AddPlaylist(u"uPPER", &index), plat::S_OK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(manager_->GetPlaylistCount(), 1u);
  EXPECT_EQ(manager_->AddPlaylist(u"Third", &index), plat::S_OK);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(manager_->GetPlaylistCount(), 2u);
  auto third = McPtr<IVexoCmnPlaylist>::adopt(manager_->GetPlaylistByName(u"third"));
  ASSERT_TRUE(third);
  EXPECT_EQ(name(third.get()), u"Third");
}

// Paths compare exactly, case included, and the last match wins. Items 0 and 2 are equal and item
// 3 differs only in case, so the index is 2. A miss returns null and leaves the index at 2.
TEST_F(PlaylistTest, FindItemGivesTheLastEqualPathExactly) {
  load("<Playlist><list name=\"a\"><item>\\x\\same.ts</item><item>\\x\\other.ts</item>"
       "<item>\\x\\same.ts</item><item>\\X\\SAME.ts</item></list></Playlist>");
  auto a = list(0);
  uint32_t index = 0;
  auto found = McPtr<IVexoCmnPlaylistItem>::adopt(a->FindItem(u"\\x\\same.ts", &index));
  ASSERT_TRUE(found);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(a->FindItem(u"\\x\\none.ts", &index), nullptr);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(a->FindItem(nullptr, &index), nullptr);
}

TEST_F(PlaylistTest, MovesAtBothEnds) {
  struct Case {
    const char* what;
    bool down;
    uint32_t index;
    Status result;
    std::vector<std::u16string> order;
  };
  // Moving the last item down or the first item up succeeds without a change. Index 3 is past the
  // end and fails. In "up the last", index 2 swaps with index 1.
  const Case cases[] = {
      {"down the middle", true, 1, plat::S_OK, {u"\\a\\one.ts", u"\\a\\three.ts", u"\\a\\two.ts"}},
      {"down the last", true, 2, plat::S_OK, {u"\\a\\one.ts", u"\\a\\two.ts", u"\\a\\three.ts"}},
      {"up the first", false, 0, plat::S_OK, {u"\\a\\one.ts", u"\\a\\two.ts", u"\\a\\three.ts"}},
      {"up the last", false, 2, plat::S_OK, {u"\\a\\one.ts", u"\\a\\three.ts", u"\\a\\two.ts"}},
      {"down beyond", true, 3, plat::E_FAIL, {u"\\a\\one.ts", u"\\a\\two.ts", u"\\a\\three.ts"}},
      {"up beyond", false, 3, plat::E_FAIL, {u"\\a\\one.ts", u"\\a\\two.ts", u"\\a\\three.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloads for every case, so each move starts from one, two, three.
    load(kThree);
    auto a = list(0);
    EXPECT_EQ(c.down ? a->MoveItemDown(c.index) : a->MoveItemUp(c.index), c.result);
    EXPECT_EQ(paths(a.get()), c.order);
  }
}

TEST_F(PlaylistTest, AddAndDelete) {
  load(kThree);
  // Deleting an index past the end still reports S_OK and leaves both playlists in place.
  // DeleteItem(9) below behaves the same way.
  EXPECT_EQ(manager_->DeletePlaylist(5), plat::S_OK);
  EXPECT_EQ(manager_->GetPlaylistCount(), 2u);
  auto a = list(0);
  uint32_t index = 0;
  EXPECT_EQ(a->AddItem(u"\\b\\four.ts", &index), plat::S_OK);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(a->AddItem(nullptr, &index), plat::E_INVALIDARG);
  // Taken before DeleteItem(1). The wrapper outlives its element, and afterwards its calls fail.
  auto second = McPtr<IVexoCmnPlaylistItem>::adopt(a->GetItem(1));
  EXPECT_EQ(a->DeleteItem(1), plat::S_OK);
  EXPECT_EQ(a->DeleteItem(9), plat::S_OK);
  EXPECT_EQ(paths(a.get()), (std::vector<std::u16string>{u"\\a\\one.ts", u"\\a\\three.ts", u"\\b\\four.ts"}));
  char16_t buffer[260];
  EXPECT_EQ(second->GetPath(buffer, 260), plat::E_FAIL);  // its element is gone

  // The wrapper a now refers to a deleted playlist. It reports no items and refuses additions,
  // while Drama moves to index 0.
  EXPECT_EQ(manager_->DeletePlaylist(0), plat::S_OK);
  EXPECT_EQ(manager_->GetPlaylistCount(), 1u);
  EXPECT_EQ(a->GetItemCount(), 0u);
  EXPECT_EQ(a->AddItem(u"\\c.ts", nullptr), plat::E_FAIL);
  EXPECT_EQ(name(list(0).get()), u"Drama");
}

TEST_F(PlaylistTest, NamesAndItemsRefuseCharactersXmlCannotHold) {
  load(kThree);
  auto a = list(0);
  // A control character, or a high surrogate with no low half, is rejected as an argument error.
  EXPECT_EQ(a->AddItem(u"\\bad\x01name.ts", nullptr), plat::E_INVALIDARG);
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_EQ(manager_->AddPlaylist(lone, nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(a->SetName(u"tab\tok"), plat::S_OK);
  // A control character in SetName returns E_FAIL rather than E_INVALIDARG, and the name stays
  // "tab\tok". Tab is accepted.
  EXPECT_EQ(a->SetName(u"bell\x07"), plat::E_FAIL);
  EXPECT_EQ(a->SetName(nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(name(a.get()), u"tab\tok");
}

// GetFileName returns the text after the last backslash, or the whole path when there is none. A
// capacity of 4 holds three characters and a terminator and returns S_FALSE. A zero capacity or a
// null buffer is an argument error, and an empty item element has no path.
TEST_F(PlaylistTest, FileNameIsTruncatedToTheCapacity) {
  load("<Playlist><list name=\"a\"><item>\\Storage Card\\録画\\ニュース.ts</item><item>plain.ts</item>"
       "<item/></list></Playlist>");
  auto a = list(0);
  auto first = McPtr<IVexoCmnPlaylistItem>::adopt(a->GetItem(0));
  char16_t buffer[260];
  EXPECT_EQ(first->GetFileName(buffer, 260), plat::S_OK);
  EXPECT_EQ(std::u16string(buffer), u"ニュース.ts");
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(first->GetFileName(small, 4), plat::S_FALSE);
  EXPECT_EQ(std::u16string(small), u"ニュー");
  EXPECT_EQ(first->GetFileName(small, 0), plat::E_INVALIDARG);
  EXPECT_EQ(first->GetFileName(nullptr, 260), plat::E_INVALIDARG);
  auto plain = McPtr<IVexoCmnPlaylistItem>::adopt(a->GetItem(1));
  EXPECT_EQ(plain->GetFileName(buffer, 260), plat::S_OK);
  EXPECT_EQ(std::u16string(buffer), u"plain.ts");
  auto empty = McPtr<IVexoCmnPlaylistItem>::adopt(a->GetItem(2));
  EXPECT_EQ(empty->GetPath(buffer, 260), plat::E_FAIL);
}

// Saving writes a UTF-8 declaration and escapes &, < and > in both names and paths. A fresh
// manager reads the original strings back.
TEST_F(PlaylistTest, JapaneseNamesAndAmpersandsSurviveSaveAndReload) {
  load("<Playlist/>");
  uint32_t index = 0;
  ASSERT_EQ(manager_->AddPlaylist(u"ドラマ & 映画", &index), plat::S_OK);
  auto drama = list(index);
  ASSERT_EQ(drama->AddItem(u"\\Storage Card\\録画\\トム&ジェリー <1>.ts", nullptr), plat::S_OK);
  ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
  std::string text = fileText();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("ドラマ &amp; 映画"), std::string::npos) << text;
  EXPECT_NE(text.find("トム&amp;ジェリー &lt;1&gt;.ts"), std::string::npos) << text;

  McPtr<IVexoCmnPlaylistManager> again;
  ASSERT_EQ(CoCreateVexoCmnPlaylistManager(again.put()), plat::S_OK);
  ASSERT_EQ(again->Load(kPath), plat::S_OK);
  auto reloaded = McPtr<IVexoCmnPlaylist>::adopt(again->GetPlaylistByName(u"ドラマ & 映画"));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(paths(reloaded.get()), (std::vector<std::u16string>{u"\\Storage Card\\録画\\トム&ジェリー <1>.ts"}));
}

TEST_F(PlaylistTest, FailedSaveLeavesTheOldFileWhole) {
  load(kThree);
  ASSERT_EQ(manager_->AddPlaylist(u"Extra", nullptr), plat::S_OK);
  // The fault makes the replacement fail. The old bytes must stay whole and no temporary file may
  // remain beside them.
  plat::setAtomicReplaceFault([](const std::filesystem::path&) { return plat::E_FAIL; });
  EXPECT_EQ(manager_->Save(kPath), plat::E_FAIL);
  plat::setAtomicReplaceFault({});
  EXPECT_EQ(fileText(), kThree);
  std::vector<std::string> leftovers;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "Norvale")) leftovers.push_back(e.path().filename());
  EXPECT_EQ(leftovers, std::vector<std::string>{"Playlist.xml"});
  EXPECT_EQ(manager_->Save(u"\\NoSuchFolder\\Playlist.xml"), plat::E_FAIL);
  // The added "Extra" is still pending after the failed save, so the next save writes it.
  EXPECT_EQ(manager_->Save(kPath), plat::S_OK);
  EXPECT_NE(fileText().find("Extra"), std::string::npos);
}

// The manager is released first. Wrappers that outlive it fail instead of reaching its document.
TEST_F(PlaylistTest, WrappersOutlivingTheManagerFailCleanly) {
  load(kThree);
  auto a = list(0);
  auto item = McPtr<IVexoCmnPlaylistItem>::adopt(a->GetItem(0));
  manager_.reset();
  char16_t buffer[260];
  EXPECT_EQ(a->GetName(buffer, 260), plat::E_FAIL);
  EXPECT_EQ(a->GetItem(0), nullptr);
  EXPECT_EQ(item->GetPath(buffer, 260), plat::E_FAIL);
}

// ---- damaged, foreign-encoded and unchanged files ----

TEST_F(PlaylistTest, DeclaredShiftJisIsReadAndSavedAsUtf8) {
  // "ドラマ" and "\録画\映画.ts" in Shift_JIS.
  load(std::string("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<Playlist><list name=\"") +
       "\x83\x68\x83\x89\x83\x7D" + "\"><item>" + "\x5C\x98\x5E\x89\xE6\x5C\x89\x66\x89\xE6.ts" +
       "</item></list></Playlist>\n");
  // The declared Shift_JIS encoding is decoded on load, and the save writes UTF-8. A clean decode
  // is not a recovery, so no .damaged copy appears.
  auto drama = McPtr<IVexoCmnPlaylist>::adopt(manager_->GetPlaylistByName(u"ドラマ"));
  ASSERT_TRUE(drama);
  EXPECT_EQ(paths(drama.get()), (std::vector<std::u16string>{u"\\録画\\映画.ts"}));
  ASSERT_EQ(drama->AddItem(u"\\録画\\次.ts", nullptr), plat::S_OK);
  ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
  const std::string text = fileText();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("ドラマ"), std::string::npos) << text;
  EXPECT_NE(text.find("\\録画\\映画.ts"), std::string::npos) << text;
  EXPECT_FALSE(plat::fileExists(u"\\Norvale\\Playlist.xml.damaged"));
}

TEST_F(PlaylistTest, RecoveredFilesAreKeptAsideBeforeTheyAreReplaced) {
  // Nesting deeper than the parser takes: it recovers only the start.
  auto deep = [](const char* name) {
    std::string text = std::string("<Playlist><list name=\"") + name + "\"><item>\\a.ts</item></list>";
    for (int i = 0; i < 400; ++i) text += "<x>";
    for (int i = 0; i < 400; ++i) text += "</x>";
    return text + "<list name=\"after\"/></Playlist>";
  };
  const std::string first = deep("first");
  const std::string second = deep("second");
  // Saving an unchanged document leaves the file untouched. The first changed save copies the
  // damaged original aside before replacing it. The second original goes to .damaged.2 because
  // .damaged is already taken.
  for (const std::string* original : {&first, &second}) {
    load(*original);
    // Unchanged, nothing is written at all.
    ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
    EXPECT_EQ(fileText(), *original);
    ASSERT_EQ(manager_->AddPlaylist(u"New", nullptr), plat::S_OK);
    ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
    EXPECT_NE(fileText().find("New"), std::string::npos);
  }
  // Each damaged original has its own copy.
  EXPECT_EQ(fileText(u"\\Norvale\\Playlist.xml.damaged"), first);
  EXPECT_EQ(fileText(u"\\Norvale\\Playlist.xml.damaged.2"), second);
}

TEST_F(PlaylistTest, UnchangedDocumentsAreNotRewritten) {
  // Uses single quotes. Because an unchanged save writes nothing, the original quoting survives,
  // while a changed save writes double quotes.
  const std::string original = "<Playlist><list name='Kept'><item>\\a.ts</item></list></Playlist>";
  load(original);
  ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
  EXPECT_EQ(fileText(), original);
  // A look is no change; a rename is.
  auto kept = list(0);
  EXPECT_EQ(name(kept.get()), u"Kept");
  ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
  EXPECT_EQ(fileText(), original);
  ASSERT_EQ(kept->SetName(u"Renamed"), plat::S_OK);
  ASSERT_EQ(manager_->Save(kPath), plat::S_OK);
  EXPECT_NE(fileText().find("name=\"Renamed\""), std::string::npos);
  // Saved, the document is unchanged again; another file is always written.
  ASSERT_EQ(manager_->Save(u"\\Norvale\\Copy.xml"), plat::S_OK);
  EXPECT_NE(fileText(u"\\Norvale\\Copy.xml").find("Renamed"), std::string::npos);
}

}  // namespace
