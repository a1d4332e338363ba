// The settings store, file kind: typed round trips through save and reload,
// type strictness, path rules, the resident flash path, damaged files and the
// atomic save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../platform/tests/device_root_fixture.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "vexo/setting.h"

namespace {

namespace fs = std::filesystem;
using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::S_OK;

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class SettingStoreTest : public plat::testing::DeviceRootTest {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void, so a failed create is recorded and the possibly empty pointer is still
  // returned.
  McPtr<IVexoCmnSetting> open(const char* product = "Ondavue") {
    McPtr<IVexoCmnSetting> store;
    EXPECT_EQ(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", product, store.put()), S_OK);
    EXPECT_TRUE(store);
    return store;
  }
  // The default location when the program folder's Setting.xml gives no usable ResidentFlashPath
  // is NAND/ISDBT/<company>/<product>/Setting.xml below the device root.
  fs::path storeFile(const char* product = "Ondavue") const {
    return root() / "NAND" / "ISDBT" / "Norvale" / product / "Setting.xml";
  }
  // Prepends kHeader so that each test body only has to spell out the elements.
  void writeStore(const std::string& body, const char* product = "Ondavue") {
    writeHost(storeFile(product), std::string(kHeader) + body);
  }
  // The buffer starts as "unchanged", so a failed read that leaves the buffer alone shows up in
  // the returned string, and a read that clears it returns empty; the status goes out through st.
  static std::u16string getString(IVexoCmnSetting* s, const char* path, Status* st) {
    char16_t buffer[plat::kMaxPath] = u"unchanged";
    *st = s->GetString(path, buffer, plat::kMaxPath);
    return buffer;
  }
};

TEST_F(SettingStoreTest, FreshStoreCreatesItsFolderAndAnEmptyFile) {
  auto store = open();
  EXPECT_EQ(store->GetKind(), 0u);
  EXPECT_STREQ(store->GetCompany(), "Norvale");
  EXPECT_STREQ(store->GetProduct(), "Ondavue");
  // Opening alone creates the folder chain and a zero-byte file, yet Exists still reports 0 for
  // it, so Exists follows saved content rather than whether the file is present.
  ASSERT_TRUE(fs::is_regular_file(storeFile()));
  EXPECT_EQ(fs::file_size(storeFile()), 0u);
  EXPECT_EQ(store->Exists(), 0);
  EXPECT_EQ(store->SetDWORD("/Setting/Volume", 30), S_OK);
  EXPECT_EQ(store->Exists(), 0) << "sets stay in memory until Save";
  EXPECT_EQ(store->Save(), S_OK);
  EXPECT_EQ(store->Exists(), 1);
}

TEST_F(SettingStoreTest, EveryTypeSurvivesSaveAndReload) {
  struct Case {
    const char* path;
    std::u16string text;
  };
  // The strings cover non-ASCII text, empty values, XML markup characters, a CDATA terminator, a
  // code point beyond the BMP that needs a UTF-16 surrogate pair, and tab, newline and carriage
  // return, all of which must come back unchanged.
  const std::vector<Case> strings = {
      {"/Setting/Scan/LiveInSourceName", u"ワンセグ チューナー"},
      {"/Setting/LastFile", u""},
      {"/Setting/ParentControl/Password", u""},
      {"/Setting/PVR/Path", u"\\Storage Card\\A & B <1>\\"},
      {"/Setting/LastPlayList/Name", u"]]> \"quoted\" 'x' &amp; \U0001F4FA"},
      {"/Setting/SourceFontDir", u"tab\tline\nbreak\r"},
  };
  {
    // The inner block ends the first store's lifetime before the reopen, so the reload sees only
    // what Save put on disk.
    auto store = open();
    for (const Case& c : strings) EXPECT_EQ(store->SetString(c.path, c.text.c_str()), S_OK) << c.path;
    // 0xFFFFFFFF is 4294967295, the top of the uint32 range, so any sign or width loss on the way
    // through the file shows up.
    EXPECT_EQ(store->SetDWORD("/Setting/Volume", 0xFFFFFFFFu), S_OK);
    EXPECT_EQ(store->SetDWORD("/Setting/Mute", 0), S_OK);
    // Any nonzero value passed to SetBool is stored as true, so 7 reads back as 1.
    EXPECT_EQ(store->SetBool("/Setting/Shuffle", 7), S_OK);
    EXPECT_EQ(store->SetBool("/Setting/AlwaysTop", 0), S_OK);
    // The path names an element directly under the root, beside the nested Setting group.
    EXPECT_EQ(store->SetString("/ApplicationVersion", u"1.0.0.2"), S_OK);
    ASSERT_EQ(store->Save(), S_OK);
  }
  auto store = open();
  for (const Case& c : strings) {
    Status st;
    EXPECT_EQ(getString(store.get(), c.path, &st), c.text) << c.path;
    EXPECT_EQ(st, S_OK) << c.path;
  }
  // The outputs are preset to values other than the expected ones (1 and 9), so a Get that returns
  // S_OK without writing is caught.
  uint32_t dword = 1;
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &dword), S_OK);
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  EXPECT_EQ(store->GetDWORD("/Setting/Mute", &dword), S_OK);
  EXPECT_EQ(dword, 0u);
  uint8_t flag = 9;
  EXPECT_EQ(store->GetBool("/Setting/Shuffle", &flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(store->GetBool("/Setting/AlwaysTop", &flag), S_OK);
  EXPECT_EQ(flag, 0);
  // The special characters are stored as text, not as markup.
  std::string file = readHost(storeFile());
  // The PVR path "\\Storage Card\\A & B <1>\\" must be saved with &, < and > escaped as entities.
  EXPECT_NE(file.find("A &amp; B &lt;1&gt;"), std::string::npos) << file;
  // rfind with start position 0 can only match at offset 0, so this is a prefix check for the
  // declaration.
  EXPECT_EQ(file.rfind(kHeader, 0), 0u) << "written with the XML declaration";
}

TEST_F(SettingStoreTest, EmptyStringOverwritesAndReadsBackEmpty) {
  // The existing file nests Setting inside the root Setting, and FileSourceName is self-closing
  // with only its Type attribute.
  writeStore("<Setting><Setting><LastFile Type=\"String\">\\a.ts</LastFile>"
             "<Scan><FileSourceName Type=\"String\"/></Scan></Setting></Setting>");
  auto store = open();
  Status st;
  EXPECT_EQ(getString(store.get(), "/Setting/Scan/FileSourceName", &st), u"");
  EXPECT_EQ(st, S_OK) << "an element without text is the empty string";
  // Overwriting with an empty string must drop the old text "\\a.ts" entirely rather than keep any
  // of it.
  EXPECT_EQ(store->SetString("/Setting/LastFile", u""), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  auto again = open();
  EXPECT_EQ(getString(again.get(), "/Setting/LastFile", &st), u"");
  EXPECT_EQ(st, S_OK);
}

TEST_F(SettingStoreTest, AdjacentTextPartsFormOneValue) {
  // The value joins the text "a", the CDATA "&b" and the text "c" up to the first child element,
  // giving "a&bc"; the "d" after <X/> is not part of it.
  writeStore("<Setting><Setting><Name Type=\"String\">a<![CDATA[&b]]>c<X/>d</Name></Setting></Setting>");
  auto store = open();
  Status st;
  EXPECT_EQ(getString(store.get(), "/Setting/Name", &st), u"a&bc");
  EXPECT_EQ(store->SetString("/Setting/Name", u""), S_OK);
  // After the set, the leftover "d" after <X/> must not surface as the value.
  EXPECT_EQ(getString(store.get(), "/Setting/Name", &st), u"") << "no later text part takes over";
  EXPECT_EQ(st, S_OK);
}

TEST_F(SettingStoreTest, MissingElementsAlongAPathAreCreated) {
  auto store = open();
  ASSERT_EQ(store->SetString("/Setting/Scan/LiveInSourceName", u"Tuner"), S_OK);
  ASSERT_EQ(store->SetDWORD("/Setting/Scan/Region", 3), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  std::string file = readHost(storeFile());
  // Both values share the one Scan group made by the first set, and the file has no whitespace
  // between elements, with the Type attributes "String" and "DWORD".
  EXPECT_NE(file.find("<Setting><Setting><Scan><LiveInSourceName Type=\"String\">Tuner</LiveInSourceName>"
                      "<Region Type=\"DWORD\">3</Region></Scan></Setting></Setting>"),
            std::string::npos)
      << file;
}

TEST_F(SettingStoreTest, TypesAreStrict) {
  // Flag has lowercase bool text "true", Caps has "True", NoType has no Type attribute, and Group
  // holds a child instead of text.
  writeStore(
      "<Setting><Setting>"
      "<Volume Type=\"DWORD\">40</Volume><Name Type=\"String\">x</Name><Flag Type=\"bool\">true</Flag>"
      "<Caps Type=\"bool\">True</Caps><NoType>5</NoType><Group><Leaf Type=\"DWORD\">1</Leaf></Group>"
      "</Setting></Setting>");
  auto store = open();
  uint32_t dword = 77;
  uint8_t flag = 77;
  // The element's Type attribute decides the type, so a DWORD set on a String element fails and
  // its text "x" stays.
  EXPECT_EQ(store->SetDWORD("/Setting/Name", 5), E_FAIL);
  Status st;
  EXPECT_EQ(getString(store.get(), "/Setting/Name", &st), u"x");
  EXPECT_EQ(store->GetBool("/Setting/Volume", &flag), E_FAIL);
  EXPECT_EQ(store->SetString("/Setting/Flag", u"true"), E_FAIL);
  EXPECT_EQ(store->GetBool("/Setting/Caps", &flag), E_FAIL) << "bool text is case-sensitive";
  EXPECT_EQ(store->GetDWORD("/Setting/NoType", &dword), E_FAIL);
  EXPECT_EQ(store->SetDWORD("/Setting/NoType", 1), E_FAIL);
  EXPECT_EQ(store->SetDWORD("/Setting/Group", 1), E_FAIL) << "a group is not a value";
  // The path goes through the value element Volume as if it were a group.
  EXPECT_EQ(store->SetDWORD("/Setting/Volume/Inner", 1), E_FAIL) << "a value cannot hold a group";
  // After every failed Get above, the outputs still hold 77, so a failing Get writes nothing.
  EXPECT_EQ(flag, 77);
  EXPECT_EQ(dword, 77u);
  // The Type attribute "bool" is lowercase and is accepted, and the text "true" reads as 1.
  EXPECT_EQ(store->GetBool("/Setting/Flag", &flag), S_OK);
  EXPECT_EQ(flag, 1);
}

TEST_F(SettingStoreTest, DwordTextMustHoldANumber) {
  struct Case {
    const char* text;
    Status status;
    uint32_t value;
  };
  // Surrounding whitespace is accepted (" 12\n" gives 12); empty text, trailing letters, a sign, a
  // hex prefix and 4294967296, one past the uint32 maximum, all fail.
  const std::vector<Case> cases = {
      {"4294967295", S_OK, 0xFFFFFFFFu}, {"0", S_OK, 0},        {" 12\n", S_OK, 12},
      {"", E_FAIL, 0},                   {"abc", E_FAIL, 0},    {"12abc", E_FAIL, 0},
      {"-1", E_FAIL, 0},                 {"4294967296", E_FAIL, 0}, {"0x10", E_FAIL, 0},
  };
  for (const Case& c : cases) {
    // Each case rewrites the file and reopens it, so every parse starts from disk.
    writeStore(std::string("<Setting><Setting><Volume Type=\"DWORD\">") + c.text + "</Volume></Setting></Setting>");
    auto store = open();
    uint32_t value = 4242;
    EXPECT_EQ(store->GetDWORD("/Setting/Volume", &value), c.status) << c.text;
    // On failure the output keeps its preset 4242.
    EXPECT_EQ(value, c.status == S_OK ? c.value : 4242u) << c.text;
  }
}

TEST_F(SettingStoreTest, PathRules) {
  // The root holds its own Volume (1) and a Setting group with two Volume siblings (2, then 3).
  writeStore(
      "<Setting><Volume Type=\"DWORD\">1</Volume><Setting>"
      "<Volume Type=\"DWORD\">2</Volume><Volume Type=\"DWORD\">3</Volume>"
      "</Setting></Setting>");
  auto store = open();
  uint32_t v = 0;
  // Paths start at the root element's children, so "/Setting/Volume" looks inside the group and
  // takes the first of the two siblings, while "/Volume" reaches the root-level 1.
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 2u) << "relative to the root; the first sibling wins";
  EXPECT_EQ(store->GetDWORD("/Volume", &v), S_OK);
  EXPECT_EQ(v, 1u);
  // The set changes only the first sibling; the second keeps 3, as the saved text shows.
  EXPECT_EQ(store->SetDWORD("/Setting/Volume", 9), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  EXPECT_NE(readHost(storeFile()).find("<Volume Type=\"DWORD\">9</Volume><Volume Type=\"DWORD\">3</Volume>"),
            std::string::npos);

  uint8_t b = 0;
  char16_t buffer[plat::kMaxPath];
  // A path without a leading slash, including the empty path, is an argument error for every
  // accessor.
  for (const char* bad : {"Setting/Volume", "", "Volume"}) {
    EXPECT_EQ(store->GetDWORD(bad, &v), E_INVALIDARG) << bad;
    EXPECT_EQ(store->SetDWORD(bad, 1), E_INVALIDARG) << bad;
    EXPECT_EQ(store->GetBool(bad, &b), E_INVALIDARG) << bad;
    EXPECT_EQ(store->SetBool(bad, 1), E_INVALIDARG) << bad;
    EXPECT_EQ(store->GetString(bad, buffer, plat::kMaxPath), E_INVALIDARG) << bad;
    EXPECT_EQ(store->SetString(bad, u"x"), E_INVALIDARG) << bad;
  }
  // A null path, a null output, a null string value and a zero-length buffer are also argument
  // errors.
  EXPECT_EQ(store->GetDWORD(nullptr, &v), E_INVALIDARG);
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", nullptr), E_INVALIDARG);
  EXPECT_EQ(store->SetString("/Setting/Name", nullptr), E_INVALIDARG);
  EXPECT_EQ(store->GetString("/Setting/Volume", buffer, 0), E_INVALIDARG);
  // Paths that name nothing.
  for (const char* none : {"/Setting/", "/", "/Setting//Volume"}) {
    // These paths pass the leading-slash rule but end empty or hold an empty segment, so they fail
    // with E_FAIL rather than E_INVALIDARG.
    EXPECT_EQ(store->GetDWORD(none, &v), E_FAIL) << none;
    EXPECT_EQ(store->SetDWORD(none, 1), E_FAIL) << none;
  }
}

TEST_F(SettingStoreTest, SetsThatWouldBreakTheFileAreRefusedWithoutChanges) {
  auto store = open();
  // The group name "My Tuner" contains a space, so it is not a valid XML element name.
  EXPECT_EQ(store->SetBool("/Setting/My Tuner/UseJapaneseFont", 1), E_INVALIDARG);
  // BEL is a control character that XML 1.0 text cannot hold.
  EXPECT_EQ(store->SetString("/Setting/Name", u"bell\x07"), E_INVALIDARG);
  EXPECT_EQ(store->SetDWORD("/Setting/S\xdb\x11", 1), E_INVALIDARG) << "not UTF-8";
  // The last segment is a 260-character name, making the whole path 269 characters.
  EXPECT_EQ(store->SetDWORD(("/Setting/" + std::string(260, 'A')).c_str(), 1), E_INVALIDARG);
  ASSERT_EQ(store->Save(), S_OK);
  // After the refused sets, Save writes only the header plus an empty root and a newline, so none
  // of the sets created a Setting group on the way to failing.
  EXPECT_EQ(readHost(storeFile()), std::string(kHeader) + "<Setting/>\n") << "no half-made groups";
}

TEST_F(SettingStoreTest, StringThatDoesNotFitTheBufferFails) {
  auto store = open();
  // The path is 29 characters and needs 30 slots with its terminator, against a buffer of 8.
  ASSERT_EQ(store->SetString("/Setting/PVR/Path", u"\\Storage Card\\Recorded Media\\"), S_OK);
  char16_t small[8] = u"xxxxxxx";
  EXPECT_EQ(store->GetString("/Setting/PVR/Path", small, 8), E_FAIL);
  // On failure the buffer is cleared to an empty string instead of being left with "xxxxxxx".
  EXPECT_EQ(small[0], u'\0') << "no cut path is handed out";
  char16_t exact[8];
  // "1234567" is 7 characters plus the terminator, exactly 8 slots, so it fits.
  ASSERT_EQ(store->SetString("/Setting/Name", u"1234567"), S_OK);
  EXPECT_EQ(store->GetString("/Setting/Name", exact, 8), S_OK);
  EXPECT_EQ(std::u16string(exact), u"1234567");
}

// Where the stores live, depending on the program folder's Setting.xml.
TEST_F(SettingStoreTest, ResidentFlashPathRule) {
  struct Case {
    const char* name;
    const char* programFile;  // null: no file
    fs::path expectedDir;     // below the device root
  };
  // Only the last case moves the stores: the lowercase root "setting" still counts, and
  // "\\Flash\\Data\\" maps to Flash/Data below the device root. A ResidentFlashPath whose first
  // child is an element is ignored, and so are a damaged file, an empty file and a missing
  // element.
  const std::vector<Case> cases = {
      {"missing", nullptr, "NAND/ISDBT"},
      {"empty", "", "NAND/ISDBT"},
      {"without element", "<Setting><Setting/></Setting>", "NAND/ISDBT"},
      {"damaged", "<Setting><Resident", "NAND/ISDBT"},
      {"not first child text", "<Setting><ResidentFlashPath><X/>\\Flash\\</ResidentFlashPath></Setting>", "NAND/ISDBT"},
      {"element", "<setting><ResidentFlashPath>\\Flash\\Data\\</ResidentFlashPath></setting>", "Flash/Data"},
  };
  for (const Case& c : cases) {
    // Each case wipes the whole device root, so a store left by an earlier case cannot satisfy the
    // check.
    fs::remove_all(root());
    fs::create_directories(root());
    fs::path programFile = program() / "Setting.xml";
    // The program file is also removed on its own, so the "missing" case starts without it
    // wherever program() lies.
    fs::remove(programFile);
    if (c.programFile) writeHost(programFile, c.programFile);
    auto store = open();
    // The check below needs a saved store in expectedDir, so a value is set and saved.
    ASSERT_EQ(store->SetDWORD("/Setting/Volume", 1), S_OK);
    ASSERT_EQ(store->Save(), S_OK);
    EXPECT_TRUE(fs::is_regular_file(root() / c.expectedDir / "Norvale" / "Ondavue" / "Setting.xml")) << c.name;
    // The program folder's file is only read, never created or changed.
    if (c.programFile) EXPECT_EQ(readHost(programFile), c.programFile) << c.name;
    else EXPECT_FALSE(fs::exists(programFile)) << c.name;
  }
}

// A damaged file whose "Setting" root can be recovered keeps every value that
// can still be read; the damaged bytes are kept aside and a sound copy is
// written at once.
TEST_F(SettingStoreTest, RecoverableDamageKeepsTheReadableValues) {
  const std::string defaults =
      std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">50</Volume></Setting></Setting>\n";
  struct Case {
    const char* name;
    std::string userFile;
    uint32_t volume;
    const char* password;  // null: not readable
  };
  const std::string values =
      "<Setting><Volume Type=\"DWORD\">7</Volume><Password Type=\"String\">4711</Password>";
  // The cases are a truncated end tag, a cut inside an attribute, an unescaped ampersand in the
  // Name text, and a root tag in another case; in each, Volume and Password must stay readable.
  const std::vector<Case> cases = {
      {"cut-off end", std::string(kHeader) + "<Setting>" + values + "</Sett", 7, "4711"},
      {"cut inside an element", std::string(kHeader) + "<Setting>" + values + "<Mute Type=\"bo", 7, "4711"},
      {"stray ampersand", std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">7</Volume>"
                          "<Name Type=\"String\">a & b</Name><Password Type=\"String\">4711</Password></Setting></Setting>",
       7, "4711"},
      {"root in another case", std::string(kHeader) + "<SETTING>" + values + "</Setting>", 7, "4711"},
  };
  for (const Case& c : cases) {
    // Only NAND is cleared, so each case starts with fresh store files.
    fs::remove_all(root() / "NAND");
    writeHost(storeFile("Default"), defaults);
    writeHost(storeFile(), c.userFile);
    // The capture collects debug output during open, and the damage report in it must contain both
    // "UI: " and "damaged".
    plat::DebugCapture debug;
    auto store = open();
    uint32_t v = 0;
    EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), S_OK) << c.name;
    EXPECT_EQ(v, c.volume) << c.name;
    char16_t text[260] = {};
    EXPECT_EQ(store->GetString("/Setting/Password", text, 260), S_OK) << c.name;
    EXPECT_EQ(std::u16string(text), plat::utf8ToUtf16(c.password)) << c.name;
    // The original bytes are kept unchanged in Setting.xml.damaged beside the store.
    EXPECT_EQ(readHost(storeFile().string() + ".damaged"), c.userFile) << c.name;
    EXPECT_TRUE(debug.contains("UI: ")) << c.name;
    EXPECT_TRUE(debug.contains("damaged")) << c.name;
    // The file on disk is sound again: the next start reads it without complaint.
    plat::DebugCapture second;
    auto again = open();
    EXPECT_EQ(again->GetDWORD("/Setting/Volume", &v), S_OK) << c.name;
    EXPECT_EQ(v, c.volume) << c.name;
    EXPECT_FALSE(second.contains("damaged")) << c.name;
  }
}

TEST_F(SettingStoreTest, UnrecoverableUserFileIsReplacedFromTheFactoryStoreAndKept) {
  const std::string defaults =
      std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">50</Volume></Setting></Setting>\n";
  writeHost(storeFile("Default"), defaults);
  // The root is Playlist, not Setting, so nothing in it can be recovered and the factory store is
  // used instead.
  const std::string damaged = std::string(kHeader) + "<Playlist><Setting><Volume Type=\"DWORD\">7</Vol";
  writeHost(storeFile(), damaged);

  plat::DebugCapture debug;
  auto store = open();
  uint32_t v = 0;
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 50u);
  // The user file now equals the factory file byte for byte, and this already holds after open,
  // before any Save.
  EXPECT_EQ(readHost(storeFile()), defaults) << "replaced on disk at once";
  EXPECT_EQ(readHost(storeFile().string() + ".damaged"), damaged);
  EXPECT_TRUE(debug.contains("UI: ")) ;
  EXPECT_TRUE(debug.contains("damaged"));
  // Settings persist again.
  ASSERT_EQ(store->SetDWORD("/Setting/Volume", 33), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  auto again = open();
  EXPECT_EQ(again->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 33u);
}

TEST_F(SettingStoreTest, DamagedFileFallsBackToTheProgramFolderCopy) {
  const std::string seed =
      std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">60</Volume></Setting></Setting>\n";
  // The program folder's 60 differs from the factory store's 50, so the value read shows which
  // source was used.
  writeHost(program() / "Setting.xml", seed);
  struct Case {
    const char* name;
    std::string userFile;
    std::string defaultFile;  // empty: none
  };
  // Each case either has no factory store or a damaged one, and the user file is garbage or has
  // the wrong root, so the program folder copy is the only sound source.
  const std::vector<Case> cases = {
      {"no defaults store", "\x01\x02garbage", ""},
      {"damaged defaults store", "<Other/>", "<Setting><Setting>"},
      {"wrong root", "<Playlist><Setting/></Playlist>", ""},
  };
  for (const Case& c : cases) {
    // The program folder seed is written once before the loop and lasts, because only NAND is
    // cleared.
    fs::remove_all(root() / "NAND");
    writeHost(storeFile(), c.userFile);
    if (!c.defaultFile.empty()) writeHost(storeFile("Default"), c.defaultFile);
    auto store = open();
    uint32_t v = 0;
    EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), S_OK) << c.name;
    EXPECT_EQ(v, 60u) << c.name;
    EXPECT_EQ(readHost(storeFile().string() + ".damaged"), c.userFile) << c.name;
  }
}

TEST_F(SettingStoreTest, OversizedFileIsTreatedAsDamaged) {
  writeHost(program() / "Setting.xml",
            std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">60</Volume></Setting></Setting>\n");
  writeStore("<Setting>");
  // The file grows to 16,777,217 bytes, one byte above 16 MiB, with zero bytes padding it; it is
  // then read as damaged, so the program folder value is used and the whole file is moved aside at
  // full size.
  fs::resize_file(storeFile(), (16u << 20) + 1);
  auto store = open();
  uint32_t v = 0;
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 60u);
  EXPECT_EQ(fs::file_size(storeFile().string() + ".damaged"), (16u << 20) + 1);
}

TEST_F(SettingStoreTest, DamagedFileWithNoSoundReplacementIsKeptUntilSave) {
  // No factory store or program folder copy is written here, so the store starts without a usable
  // document.
  writeStore("<Other><Setting><Volume");
  auto store = open();
  uint32_t v = 0;
  // Nothing holds Volume yet, so the read fails, while the set that follows still succeeds.
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), E_FAIL);
  EXPECT_EQ(store->SetDWORD("/Setting/Volume", 5), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  // The damaged bytes are kept aside and Save writes a new user file, which the reopen reads.
  EXPECT_EQ(readHost(storeFile().string() + ".damaged"), std::string(kHeader) + "<Other><Setting><Volume");
  auto again = open();
  EXPECT_EQ(again->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 5u);
}

TEST_F(SettingStoreTest, FailedSaveLeavesTheOldFileWhole) {
  auto store = open();
  ASSERT_EQ(store->SetDWORD("/Setting/Volume", 1), S_OK);
  ASSERT_EQ(store->Save(), S_OK);
  const std::string before = readHost(storeFile());
  ASSERT_EQ(store->SetDWORD("/Setting/Volume", 2), S_OK);
  int calls = 0;
  // The hook gets the temporary file just before it would replace Setting.xml, and returning
  // E_DISK_FULL makes that replace fail; the check inside shows the new value 2 was fully written
  // to the temporary file first.
  plat::setAtomicReplaceFault([&](const fs::path& temp) {
    ++calls;
    EXPECT_NE(readHost(temp).find(">2<"), std::string::npos) << "the new content was fully written first";
    return plat::E_DISK_FULL;
  });
  // Save reports the replace failure as E_FAIL.
  EXPECT_EQ(store->Save(), E_FAIL);
  // An empty function clears the hook, so the retry below uses the real replace.
  plat::setAtomicReplaceFault({});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readHost(storeFile()), before);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(storeFile().parent_path())) names.push_back(e.path().filename());
  // The failed save removes its temporary file, leaving only Setting.xml in the folder.
  EXPECT_EQ(names, std::vector<std::string>{"Setting.xml"}) << "no temporary file is left";
  // The unsaved 2 is still in memory after the failed save, so a retry persists it.
  EXPECT_EQ(store->Save(), S_OK);
  auto again = open();
  uint32_t v = 0;
  EXPECT_EQ(again->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 2u);
}

TEST_F(SettingStoreTest, StoreWithoutADocumentFailsEveryCall) {
  // A folder where the file should be: it can be neither read nor replaced.
  fs::create_directories(storeFile());
  auto store = open();
  uint32_t v = 0;
  uint8_t b = 0;
  char16_t buffer[plat::kMaxPath];
  EXPECT_EQ(store->Exists(), 0);
  EXPECT_EQ(store->GetDWORD("/Setting/Volume", &v), E_FAIL);
  EXPECT_EQ(store->GetBool("/Setting/Shuffle", &b), E_FAIL);
  EXPECT_EQ(store->GetString("/Setting/LastFile", buffer, plat::kMaxPath), E_FAIL);
  EXPECT_EQ(store->SetDWORD("/Setting/Volume", 1), E_FAIL);
  EXPECT_EQ(store->SetString("/Setting/LastFile", u""), E_FAIL);
  EXPECT_EQ(store->Save(), E_FAIL);
  // The store leaves the folder in place rather than removing it to write.
  EXPECT_TRUE(fs::is_directory(storeFile()));
}

TEST_F(SettingStoreTest, FactoryRefusesBadArgumentsAndAnswersItsInterface) {
  // out starts as a non-null pointer so the checks can see the factory set it to null on failure.
  IVexoCmnSetting* out = reinterpret_cast<IVexoCmnSetting*>(0x1);
  // Kind 2 is refused.
  EXPECT_EQ(CoCreateVexoCmnSetting(2, 0, "Norvale", "Ondavue", &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  // An empty product name, "..", or a name with either slash is refused, since the product becomes
  // a folder in the store path.
  for (const char* bad : {"", "..", "a\\b", "a/b"}) {
    EXPECT_EQ(CoCreateVexoCmnSetting(0, 0, "Norvale", bad, &out), E_INVALIDARG) << bad;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(CoCreateVexoCmnSetting(0, 0, nullptr, "Ondavue", &out), E_INVALIDARG);
  // A null output pointer gives E_POINTER rather than E_INVALIDARG.
  EXPECT_EQ(CoCreateVexoCmnSetting(0, 0, "Norvale", "Ondavue", nullptr), plat::E_POINTER);

  auto store = open();
  auto again = mcQuery<IVexoCmnSetting>(store.get());
  // Querying the store's own interface gives back the same object.
  EXPECT_EQ(again.get(), store.get());
  void* unknown = nullptr;
  EXPECT_EQ(store->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // QueryInterface handed out a reference, which is released here.
  static_cast<IMcUnknown*>(unknown)->Release();
  void* other = nullptr;
  // The store answers no string-loader interface.
  EXPECT_EQ(store->QueryInterface(IID_IVexoCmnStringLoader, &other), plat::E_NOINTERFACE);
}

// The shipped factory file reads with the types the programs use, including
// the values shipped empty.
TEST_F(SettingStoreTest, ShippedSettingsRead) {
  // The shipped factory file is copied in as the user store.
  writeHost(storeFile(), readHost(fs::path(TUNORA_DATA_DIR) / "Setting.xml"));
  auto store = open();
  Status st;
  // Only the status is checked, because these values may be shipped empty.
  for (const char* path : {"/Setting/LastFile", "/Setting/Scan/FileSourceName", "/Setting/ParentControl/Password",
                           "/Setting/PVR/Path", "/ApplicationVersion", "/Setting/LiveinSourceType"}) {
    getString(store.get(), path, &st);
    EXPECT_EQ(st, S_OK) << path;
  }
  uint32_t v = 0;
  EXPECT_EQ(store->GetDWORD("/Setting/TimeShifting/BufferSize", &v), S_OK);
  EXPECT_GE(v, 1u);
  EXPECT_LE(v, 1200u);
  uint8_t b = 0;
  EXPECT_EQ(store->GetBool("/Setting/Shuffle", &b), S_OK);
  // The save and reload show that the empty password is still read as a String after a rewrite.
  ASSERT_EQ(store->Save(), S_OK);
  auto again = open();
  getString(again.get(), "/Setting/ParentControl/Password", &st);
  EXPECT_EQ(st, S_OK);
}

TEST_F(SettingStoreTest, EachDamagedFileKeepsItsOwnCopy) {
  const std::string first = std::string(kHeader) + "<Setting><Volume Type=\"DWORD\">1</Vol";
  const std::string second = std::string(kHeader) + "<Setting><Volume Type=\"DWORD\">2</Vol";
  writeHost(storeFile(), first);
  // Opening alone is enough to move a damaged file aside; the returned store is dropped at once.
  open();
  writeHost(storeFile(), second);
  open();
  EXPECT_EQ(readHost(storeFile().string() + ".damaged"), first);
  // The second damaged file gets the suffix ".damaged.2" instead of overwriting the first copy.
  EXPECT_EQ(readHost(storeFile().string() + ".damaged.2"), second);
}

// Links at the store's path out of the device root are neither read nor
// written through, dangling or not; a dangling one inside the root is
// replaced by the store's own file (created only by the atomic replace).
TEST_F(SettingStoreTest, LinksOutOfTheDeviceRootAreNotFollowed) {
  // outside lies under the fixture's base directory, beyond the device root.
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  fs::create_directories(storeFile().parent_path());

  // A dangling link that leads out of the root: open must not create its target.
  fs::create_symlink(outside / "created.xml", storeFile());
  auto store = open();
  EXPECT_FALSE(fs::exists(outside / "created.xml"));
  // Set and Save both fail, no file appears at the target, and the link itself stays.
  EXPECT_EQ(store->SetDWORD("/Setting/Volume", 4), plat::E_FAIL);
  EXPECT_EQ(store->Save(), plat::E_FAIL);
  EXPECT_FALSE(fs::exists(outside / "created.xml"));
  EXPECT_TRUE(fs::is_symlink(storeFile()));

  fs::remove(storeFile());
  // A dangling link inside the root is replaced by a regular file, and its target is never
  // created, not even by Save.
  fs::create_symlink(root() / "missing.xml", storeFile());
  auto replaced = open();
  EXPECT_FALSE(fs::exists(root() / "missing.xml"));
  EXPECT_FALSE(fs::is_symlink(storeFile()));
  ASSERT_EQ(replaced->SetDWORD("/Setting/Volume", 4), S_OK);
  ASSERT_EQ(replaced->Save(), S_OK);
  EXPECT_FALSE(fs::exists(root() / "missing.xml"));

  fs::remove(storeFile());
  // A link to an existing file outside the root: its content is not read and the file is not
  // changed.
  const std::string secret = std::string(kHeader) + "<Setting><Setting><Password Type=\"String\">outside</Password></Setting></Setting>\n";
  writeHost(outside / "secret.xml", secret);
  fs::create_symlink(outside / "secret.xml", storeFile());
  auto linked = open();
  Status st = S_OK;
  // Only the value is checked, not the status: the outside password must not be returned.
  EXPECT_NE(getString(linked.get(), "/Setting/Password", &st), u"outside");
  EXPECT_EQ(readHost(outside / "secret.xml"), secret);

  // A link that stays inside the device root is followed as before.
  fs::remove(storeFile());
  // A link to an existing file inside the root is followed, so the value 8 is read through it.
  writeHost(root() / "elsewhere.xml", std::string(kHeader) + "<Setting><Setting><Volume Type=\"DWORD\">8</Volume></Setting></Setting>\n");
  fs::create_symlink(root() / "elsewhere.xml", storeFile());
  auto inside = open();
  uint32_t v = 0;
  EXPECT_EQ(inside->GetDWORD("/Setting/Volume", &v), S_OK);
  EXPECT_EQ(v, 8u);
}

}  // namespace
