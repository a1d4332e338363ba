// The browser's listing rules on a real (temporary) device: which folders the
// root shows, hidden folders, the type lists, sorting, path bounds and the
// selection collected from ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/skin/skin_document.h"
#include "browser_fixture.h"
#include "plat/debug.h"
#include "windows/browser/browser_model.h"

namespace tunora::windows::browser {
namespace {

using Names = std::vector<plat::String16>;

class BrowserModelTest : public ::testing::Test {
 protected:
  Listing list(const char16_t* folder, uint32_t flags, const Names& hidden = {}) {
    hidden_ = hidden;
    ListingRules r;
    r.rootFilter = flags != 0;
    r.storage = readStorageFolders(flags);
    r.hidden = &hidden_;
    r.list0 = &d.filters.video;
    r.list1 = &d.filters.audio;
    return ListFolder(folder, r);
  }
  testing::BrowserDevice d;
  Names hidden_;
};

TEST_F(BrowserModelTest, TheRootShowsOnlyTheStorageFoldersAskedFor) {
  for (const char* f : {"Storage Card", "NAND Flash", "USB Disk", "Windows", "Temp"}) d.folder(f);
  d.profile(u"SDMemory", u"Storage Card");
  d.profile(u"FlashDisk", u"nand flash");  // names compare without regard to case
  d.profile(u"USBHDProfile", u"USB Disk");
  struct Case {
    uint32_t flags;
    Names folders;
  } cases[] = {
      {kShowCard, {u"Storage Card"}},
      {kShowCard | kShowFlash, {u"NAND Flash", u"Storage Card"}},
      {kShowUsbDisk | kShowCard | kShowFlash, {u"NAND Flash", u"Storage Card", u"USB Disk"}},
      {0, {u"NAND Flash", u"Storage Card", u"Temp", u"USB Disk", u"Windows"}},
      // Only the initial-type bits: the filter is on but no storage kind asked for.
      {0x20000, {}},
  };
  for (const Case& c : cases) {
    const Listing l = list(u"\\", c.flags);
    ASSERT_TRUE(l.ok);
    Names got = l.folders;
    // The device root also holds the registry and the configuration folders.
    if (c.flags == 0) std::erase_if(got, [](const plat::String16& n) { return n == u"NAND" || n.find(u'.') != n.npos; });
    EXPECT_EQ(got, c.folders) << c.flags;
  }
}

TEST_F(BrowserModelTest, MissingOrOverlongProfilesMatchNothing) {
  for (const char* f : {"Storage Card", "USB Disk", "A Very Long Folder Name"}) d.folder(f);
  d.profile(u"SDMemory", u"Storage Card");
  // No flash profile at all; the USB profile's value does not fit 20 characters.
  d.profile(u"USBHDProfile", u"A Very Long Folder Name");
  EXPECT_EQ(list(u"\\", kShowUsbDisk | kShowCard | kShowFlash).folders, Names{u"Storage Card"});
  // An overlong card value gives way to the next card profile.
  d.profile(u"SDMemory", u"A Very Long Folder Name");
  d.profile(u"SD", u"USB Disk");
  EXPECT_EQ(readStorageFolders(kShowCard).card, u"USB Disk");
  d.dropProfile(u"SD");
  d.dropProfile(u"SDMemory");
  EXPECT_EQ(readStorageFolders(kShowCard).card, u"");
}

TEST_F(BrowserModelTest, HiddenFoldersGoOnlyAtTheStorageFolderItself) {
  for (const char* f : {"Storage Card/Recorded", "Storage Card/Video/Recorded", "Storage Card/Music", "NAND/System",
                        "NAND/Video"})
    d.folder(f);
  d.profile(u"SDMemory", u"Storage Card");
  d.profile(u"FlashDrv", u"NAND");
  const Names hidden{u"recorded", u"SYSTEM"};
  struct Case {
    const char16_t* folder;
    uint32_t flags;
    Names folders;
  } cases[] = {
      {u"\\Storage Card", kShowCard, {u"Music", u"Video"}},
      {u"\\Storage Card\\Video", kShowCard, {u"Recorded"}},  // one level deeper: shown
      {u"\\NAND", kShowCard | kShowFlash, {u"Video"}},
      {u"\\NAND", kShowCard, {u"System", u"Video"}},  // flash not asked for: nothing hidden there
      {u"\\Storage Card", 0, {u"Music", u"Recorded", u"Video"}},  // no filter at all
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.folder, c.flags, hidden).folders, c.folders) << plat::utf16ToUtf8(c.folder);
}

TEST_F(BrowserModelTest, FilesGoToTheTypeListsOfTheirExtension) {
  for (const char* f : {"m/b.ts", "m/A.TS", "m/c.Mp3", "m/d.txt", "m/noext", "m/e.mp4.mp3", "m/f."}) d.file(f);
  d.folder("m/sub.ts");  // a folder with an extension is still a folder
  const Listing l = list(u"\\m", 0);
  EXPECT_EQ(l.folders, Names{u"sub.ts"});
  EXPECT_EQ(l.files0, (Names{u"A.TS", u"b.ts"}));
  EXPECT_EQ(l.files1, (Names{u"c.Mp3", u"e.mp4.mp3"}));
  struct Case {
    Names list0, list1;
    int32_t type;
  } cases[] = {{{}, {u"a"}, 1}, {{u"a"}, {u"b"}, 0}, {{}, {}, 0}, {{u"a"}, {}, 0}};
  for (const Case& c : cases) {
    Listing x;
    x.files0 = c.list0;
    x.files1 = c.list1;
    EXPECT_EQ(AutomaticType(x), c.type);
  }
  // An extension in both lists puts the file in both.
  d.filters.audio.push_back(u"ts");
  const Listing both = list(u"\\m", 0);
  EXPECT_EQ(both.files0, (Names{u"A.TS", u"b.ts"}));
  EXPECT_EQ(both.files1, (Names{u"A.TS", u"b.ts", u"c.Mp3", u"e.mp4.mp3"}));
}

TEST_F(BrowserModelTest, NamesSortWithoutRegardToCaseAndEqualNamesKeepTheirOrder) {
  Names names;
  for (const char16_t* n : {u"b", u"A", u"a", u"B", u"_x", u"a"}) InsertSorted(names, n);
  EXPECT_EQ(names, (Names{u"_x", u"A", u"a", u"a", u"b", u"B"}));  // letters fold to lower case
  // Growth past one step of 512 keeps every name in order.
  Names many;
  for (int i = 599; i >= 0; --i) InsertSorted(many, plat::utf8ToUtf16("f" + std::to_string(1000 + i)));
  ASSERT_EQ(many.size(), 600u);
  EXPECT_GE(many.capacity(), 1024u);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST_F(BrowserModelTest, ListsSixHundredFilesAndAFolderWithAWildcardInItsName) {
  for (int i = 0; i < 600; ++i) d.file("big/rec" + std::to_string(10000 + i) + ".ts");
  EXPECT_EQ(list(u"\\big", 0).files0.size(), 600u);
  d.file("a*b/inside.ts");
  d.file("axb/other.ts");
  const Listing l = list(u"\\a*b", 0);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.files0, Names{u"inside.ts"});
}

TEST_F(BrowserModelTest, AFolderThatCannotBeListedSaysSo) {
  plat::DebugCapture capture;
  const Listing l = list(u"\\does not exist", 0);
  EXPECT_FALSE(l.ok);
  EXPECT_TRUE(l.folders.empty() && l.files0.empty());
  EXPECT_EQ(l.errorCode, 3u);  // path not found
  EXPECT_TRUE(capture.contains("Invalid file handle. Error is 3")) << ::testing::PrintToString(capture.lines());
}

TEST_F(BrowserModelTest, PathsStayInsideTheirBuffers) {
  struct Join {
    const char16_t *folder, *name, *path;
  } joins[] = {
      {u"\\", u"a", u"\\a"},
      {u"\\a", u"b", u"\\a\\b"},
      {u"\\a\\b\\", u"c", u"\\a\\b\\c"},  // a trailing separator is not doubled
  };
  for (const Join& j : joins) EXPECT_EQ(JoinPath(j.folder, j.name), j.path);
  struct Parent {
    const char16_t *folder, *parent;
  } parents[] = {{u"\\", u"\\"}, {u"\\a", u"\\"}, {u"\\a\\b", u"\\a"}, {u"\\a\\b\\c", u"\\a\\b"}};
  for (const Parent& p : parents) EXPECT_EQ(ParentFolder(p.folder), p.parent);
  EXPECT_EQ(SearchPattern(u"\\"), u"\\*");
  EXPECT_EQ(SearchPattern(u"\\Storage Card"), u"\\Storage Card\\*");

  // A folder is entered only while its path leaves room for a file below it.
  const plat::String16 deep = u"\\" + plat::String16(200, u'd');
  EXPECT_TRUE(FolderPathFits(deep, plat::String16(50, u'e')));   // 252 characters
  EXPECT_FALSE(FolderPathFits(deep, plat::String16(56, u'e')));  // 258: no room for "\x"
  EXPECT_FALSE(FolderPathFits(deep, plat::String16(60, u'e')));

  // Files whose full path would not fit are left out of the listing.
  const std::string folder(120, 'p');
  d.file(folder + "/" + std::string(120, 'q') + ".ts");   // 1 + 120 + 1 + 123 = 245
  d.file(folder + "/" + std::string(134, 'r') + ".ts");   // 259: fits with its terminator
  d.file(folder + "/" + std::string(135, 's') + ".ts");   // 260: does not
  const Listing l = list((u"\\" + plat::utf8ToUtf16(folder)).c_str(), 0);
  ASSERT_EQ(l.files0.size(), 2u);
  EXPECT_EQ(l.files0[0][0], u'q');
  EXPECT_EQ(l.files0[1][0], u'r');
}

TEST_F(BrowserModelTest, HiddenFolderNamesAreBounded) {
  std::string xml = "<Skin><Window name=\"InvisibleFolders\"><Item name=\"InvisibleFoldersNum\" value=\"130\"/>";
  for (int i = 0; i < 130; ++i)
    xml += "<Item name=\"InvisibleFolders" + std::to_string(i) + "\" value=\"" +
           (i == 5 ? std::string(300, 'x') : "h" + std::to_string(i)) + "\"/>";
  xml += "</Window></Skin>";
  skin::SkinDocument doc;
  ASSERT_TRUE(doc.openMemory(xml, u"\\"));
  const Names names = readHiddenFolders(&doc);
  ASSERT_EQ(names.size(), kMaxHiddenFolders);
  EXPECT_EQ(names[0], u"h0");
  EXPECT_EQ(names[127], u"h127");
  EXPECT_EQ(names[5].size(), kMaxPath - 1);
  EXPECT_TRUE(readHiddenFolders(nullptr).empty());
}

TEST(BrowserSelection, TicksJoinAndLeaveTheSelection) {
  auto item = [](ItemKind k, const char16_t* name, bool ticked) { return ListItem{0, k, name, ticked}; };
  struct Case {
    const char* what;
    Names before;
    std::vector<ListItem> items;
    Names after;
  } cases[] = {
      {"two ticked here", {}, {item(ItemKind::Up, u"..", false), item(ItemKind::File, u"a.ts", true),
                               item(ItemKind::File, u"b.ts", true), item(ItemKind::File, u"c.ts", false)},
       {u"\\v\\a.ts", u"\\v\\b.ts"}},
      {"already there once", {u"\\v\\a.ts"}, {item(ItemKind::File, u"a.ts", true)}, {u"\\v\\a.ts"}},
      {"untick removes, others move up", {u"\\v\\a.ts", u"\\w\\x.ts", u"\\v\\b.ts"},
       {item(ItemKind::File, u"a.ts", false), item(ItemKind::File, u"b.ts", true)}, {u"\\w\\x.ts", u"\\v\\b.ts"}},
      {"folders are never paths", {}, {item(ItemKind::Folder, u"sub", true)}, {}},
  };
  for (const Case& c : cases) {
    Names selection = c.before;
    CollectTicked(selection, u"\\v", c.items);
    EXPECT_EQ(selection, c.after) << c.what;
  }
}

}  // namespace
}  // namespace tunora::windows::browser
