/*
 * Builds a small skin installation on a temporary device and checks how SkinSet chooses, validates
 * and loads it. Each test creates a SkinSet on the fixture's device and calls configure with a
 * LastSkinSetting whose getter and saver read and write fixture fields. It then inspects the
 * returned skin count, the documents the set opened, the number of saves, and the main document's
 * Id item, which names the folder the document came from. Separate tests cover the file-type
 * filter lists read from a document held in memory, and the skin-changed broadcast over a window
 * tree.
 */
#include <gtest/gtest.h>

#include "app/skin/skin_set.h"
#include "plat/message.h"
#include "plat/window.h"
#include "skin_fixture.h"

namespace tunora::skin {
namespace {

// Builds a one-item document with section as the Window name and key/value as an Item. Values are
// pasted in unescaped, so they must not contain quotes or angle brackets.
std::string doc(const std::string& section, const std::string& key, const std::string& value) {
  return "<Skin><Window name=\"" + section + "\"><Item name=\"" + key + "\" value=\"" + value +
         "\"/></Window></Skin>";
}

// A minimal installation: skins.xml naming `count` skins, every document present.
class SkinSetTest : public ::testing::Test {
 protected:
  // Writes a configuration of two skins and every shared document at its table folder. The main
  // documents belong to each skin and are written below.
  void SetUp() override {
    writeConfig("2");
    for (const SkinDocInfo& info : skinDocTable()) {
      if (info.doc == SkinDoc::Main) continue;
      std::string folder = plat::utf16ToUtf8(info.folder);
      // Table folders use backslashes. They are turned into slashes to form the device path.
      for (char& c : folder)
        if (c == '\\') c = '/';
      dev.write("skins/" + folder + plat::utf16ToUtf8(info.file), doc("Doc", "Name", plat::utf16ToUtf8(info.file)));
    }
    // Blue has both the normal-size and double-size main documents. Night has only the normal-size
    // one, which ReloadMainKeepsTheOldOneOnFailure relies on.
    dev.write("skins/blue/dvbplayerskin1X.xml", doc("ControlPanelWindow", "Id", "blue"));
    dev.write("skins/blue/dvbplayerskin.xml", doc("ControlPanelWindow", "Id", "blue-double"));
    dev.write("skins/night/dvbplayerskin1X.xml", doc("ControlPanelWindow", "Id", "night"));
  }
  // The count is raw text so that invalid numbers can be written. skinsDir and firstSkin vary for
  // the folder tests, and skin 1 is always night.
  void writeConfig(const std::string& count, const std::string& skinsDir = "skins",
                   const std::string& firstSkin = "blue") {
    dev.write("skins.xml", R"(<Skins><Window name="SkinsConfig">
      <Item name="SkinsDir" value=")" + skinsDir + R"("/><Item name="FullFunction" value="1"/>
      <Item name="SkinsNumber" value=")" + count + R"("/>
      <Item name="SkinsDir0" value=")" + firstSkin + R"("/><Item name="SkinsName0" value="Blue"/>
      <Item name="SkinsDir1" value="night"/><Item name="SkinsName1" value="Night"/>
      </Window></Skins>)");
  }
  // The last-skin setting as the application would hand it over.
  LastSkinSetting setting() {
    // The saver stores the value and counts the call, so tests can tell whether configure wrote
    // the setting back.
    return {[this] { return lastSkin; }, [this](uint32_t v) {
              lastSkin = v;
              ++saves;
            }};
  }
  std::string mainId(SkinSet& set) { return set.main()->getString("ControlPanelWindow", "Id").value_or(""); }

  testing::TempDevice dev;
  uint32_t lastSkin = 0;
  int saves = 0;
};

TEST_F(SkinSetTest, OpensEveryDocumentOfTheLastSkin) {
  // Index 1 selects night. A valid index is not saved again, so saves stays 0.
  lastSkin = 1;
  SkinSet set(dev.progDevice());
  ASSERT_EQ(set.configure(setting()), 2);
  EXPECT_EQ(set.fullFunction(), 1);
  EXPECT_EQ(set.skins()[1].name, "Night");
  EXPECT_EQ(mainId(set), "night");
  for (const SkinDocInfo& info : skinDocTable()) EXPECT_TRUE(set.document(info.doc));
  EXPECT_EQ(saves, 0);
}

TEST_F(SkinSetTest, LastSkinOutOfRangeIsResetAndSaved) {
  // With two skins, 2 is the first index out of range and 0xFFFFFFFF is the largest possible. Each
  // one is reset to 0 and saved exactly once.
  for (uint32_t bad : {2u, 50u, 0xFFFFFFFFu}) {
    lastSkin = bad;
    saves = 0;
    SkinSet set(dev.progDevice());
    ASSERT_EQ(set.configure(setting()), 2);
    EXPECT_EQ(lastSkin, 0u);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(mainId(set), "blue");
  }
}

TEST_F(SkinSetTest, SkinCountIsClampedAndZeroOrLessFails) {
  // Zero, a negative value, an empty value and non-numeric text all make configure return 0.
  for (const char* n : {"0", "-5", "", "none"}) {
    SCOPED_TRACE(n);
    writeConfig(n);
    SkinSet set(dev.progDevice());
    EXPECT_EQ(set.configure(setting()), 0);
  }
  // A huge count is clamped to kMaxSkins rather than refused.
  writeConfig("100000");
  SkinSet set(dev.progDevice());
  EXPECT_EQ(set.configure(setting()), kMaxSkins);
  // The same set is configured again. Without skins.xml the call fails even though an earlier call
  // succeeded.
  dev.remove("skins.xml");
  EXPECT_EQ(set.configure(setting()), 0);
}

// Skin folders that climb out of the program directory's skins root are
// refused (the skins error), wherever the folder they name holds a skin.
TEST_F(SkinSetTest, FoldersOutsideTheSkinsRootAreRefused) {
  // evil lies outside the skins root; inner lies inside it.
  dev.write("evil/dvbplayerskin1X.xml", doc("ControlPanelWindow", "Id", "evil"));
  dev.write("skins/inner/dvbplayerskin1X.xml", doc("ControlPanelWindow", "Id", "inner"));
  // Backslash and slash separators are both tried, in the skin folder and in the skins root.
  const struct {
    const char* skinsDir;
    const char* firstSkin;
    int32_t result;
  } cases[] = {
      {"skins", "..\\evil", 0},
      {"skins", "..\\..\\..\\evil", 0},
      {"skins", "../evil", 0},
      {"..\\..\\outside", "blue", 0},
      {"skins\\..\\..", "blue", 0},
      {"skins", "inner\\..\\blue", 2},  // climbs, but stays inside
      {"skins", "inner", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.skinsDir) + " / " + c.firstSkin);
    writeConfig("2", c.skinsDir, c.firstSkin);
    SkinSet set(dev.progDevice());
    EXPECT_EQ(set.configure(setting()), c.result);
    if (c.result != 0) {
      // When a case is accepted, the main document must not come from the evil folder.
      EXPECT_NE(mainId(set), "evil");
    }
  }
}

// Each document in turn is replaced by empty content. configure fails exactly when that document
// is required, and a missing optional document leaves document() returning null.
TEST_F(SkinSetTest, RequiredAndOptionalDocuments) {
  for (const SkinDocInfo& info : skinDocTable()) {
    SCOPED_TRACE(plat::utf16ToUtf8(info.file));
    std::string folder = plat::utf16ToUtf8(info.folder);
    for (char& c : folder)
      if (c == '\\') c = '/';
    // lastSkin is 0, so the main document checked is blue's normal-size one.
    const std::string path = info.doc == SkinDoc::Main ? "skins/blue/dvbplayerskin1X.xml"
                                                       : "skins/" + folder + plat::utf16ToUtf8(info.file);
    dev.write(path, "");  // no root element: does not load
    SkinSet set(dev.progDevice());
    EXPECT_EQ(set.configure(setting()) != 0, !info.required);
    if (!info.required) {
      EXPECT_EQ(set.document(info.doc), nullptr);
    }
    // The document is restored, so each iteration breaks only one document.
    dev.write(path, doc("Doc", "Name", "restored"));
  }
}

TEST_F(SkinSetTest, ReloadMainKeepsTheOldOneOnFailure) {
  SkinSet set(dev.progDevice());
  ASSERT_EQ(set.configure(setting()), 2);
  // Both spellings of the normal-size name open the same file.
  ASSERT_TRUE(set.reloadMain(set.skinDirectory(1), u"dvbplayerskin1x.xml"));
  EXPECT_EQ(mainId(set), "night");
  ASSERT_TRUE(set.reloadMain(set.skinDirectory(0), kMainDocumentDouble));
  EXPECT_EQ(mainId(set), "blue-double");
  // Night has no double-size document, so the reload fails and blue's double-size document stays
  // loaded.
  EXPECT_FALSE(set.reloadMain(set.skinDirectory(1), kMainDocumentDouble));
  EXPECT_EQ(mainId(set), "blue-double");
}

// A video count of 2 yields two entries, the second cut to kMaxFilterChars. An audio count of -3
// yields none. A picture count of 500 asks for more than the 200 keys present and is capped at
// kMaxFilterEntries, which also caps all. all puts video first, so with two video entries and no
// audio, index 2 holds p0.
TEST(FileTypeFilters, ListsAreBoundedAndCombined) {
  std::string xml = R"(<S><Window name="FilterListVideo"><I name="SupportedVideoNum" value="2"/>
    <I name="VideoType0" value="ts"/><I name="VideoType1" value="abcdefghijklmnopqrstuvwxyz0123456789"/></Window>
    <Window name="FilterListAudio"><I name="SupportedAudioNum" value="-3"/></Window>
    <Window name="FilterListPicture"><I name="SupportedPictureNum" value="500"/>)";
  for (int i = 0; i < 200; ++i) xml += "<I name=\"PictureType" + std::to_string(i) + "\" value=\"p" + std::to_string(i) + "\"/>";
  xml += "</Window></S>";
  SkinDocument comm;
  ASSERT_TRUE(comm.openMemory(xml, u"\\"));
  const FileTypeFilters f = readFileTypeFilters(comm);
  ASSERT_EQ(f.video.size(), 2u);
  EXPECT_EQ(f.video[0], u"ts");
  EXPECT_EQ(f.video[1].size(), kMaxFilterChars);
  EXPECT_TRUE(f.audio.empty());
  EXPECT_EQ(f.picture.size(), kMaxFilterEntries);
  EXPECT_EQ(f.all.size(), kMaxFilterEntries);
  EXPECT_EQ(f.all[0], u"ts");
  EXPECT_EQ(f.all[2], u"p0");
}

// A missing or empty key adds no entry (an empty one would end the list for
// its readers) and the entries after it are still read.
TEST(FileTypeFilters, AGapKeepsTheEntriesAfterIt) {
  // VideoType1 is absent, VideoType2 is empty and AudioType0 is absent. Each is skipped and the
  // later entries are still read.
  const std::string xml = R"(<S><Window name="FilterListVideo"><I name="SupportedVideoNum" value="4"/>
    <I name="VideoType0" value="ts"/><I name="VideoType2" value=""/><I name="VideoType3" value="trp"/></Window>
    <Window name="FilterListAudio"><I name="SupportedAudioNum" value="2"/><I name="AudioType1" value="aac"/></Window>
    </S>)";
  SkinDocument comm;
  ASSERT_TRUE(comm.openMemory(xml, u"\\"));
  const FileTypeFilters f = readFileTypeFilters(comm);
  EXPECT_EQ(f.video, (std::vector<plat::String16>{u"ts", u"trp"}));
  EXPECT_EQ(f.audio, (std::vector<plat::String16>{u"aac"}));
  EXPECT_EQ(f.all, (std::vector<plat::String16>{u"ts", u"trp", u"aac"}));
}

TEST(SkinChanged, ReachesEveryDescendantDepthFirst) {
  std::vector<uint32_t> order;
  const SkinDocument* seen = nullptr;
  plat::WindowClass c;
  c.name = u"SkinBroadcastTest";
  // Records the control ID of each window that receives the message, and the document pointer
  // carried in lp.
  c.proc = [&](plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    if (msg == kMsgSkinChanged) {
      order.push_back(static_cast<uint32_t>(plat::controlId(w)));
      seen = reinterpret_cast<const SkinDocument*>(lp);
      EXPECT_EQ(wp, 0u);
      return 0;
    }
    return plat::defaultWindowProc(w, msg, wp, lp);
  };
  ASSERT_TRUE(plat::registerClass(c));
  auto make = [](plat::Window parent, int id) {
    plat::CreateWindowParams p;
    p.className = u"SkinBroadcastTest";
    p.style = parent ? plat::kStyleChild : 0u;
    p.rect = plat::Rect{0, 0, 10, 10};
    p.parent = parent;
    p.controlId = id;
    return plat::createWindow(p);
  };
  // The tree is top(0) with children 1 and 3, and 2 under 1. The order 0,1,2,3 shows that 1's
  // child is reached before top's second child.
  plat::Window top = make({}, 0);
  plat::Window a = make(top, 1);
  make(a, 2);  // a grandchild
  make(top, 3);
  SkinDocument doc;
  broadcastSkinChanged(top, &doc);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(seen, &doc);
  plat::destroyWindow(top);
  plat::unregisterClass(u"SkinBroadcastTest");
}

}  // namespace
}  // namespace tunora::skin
