// Device path mapping: roots, case-insensitive look-ups, lexical
// normalisation that never escapes a root, default configuration and
// storage-card notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "device_root_fixture.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace plat {
namespace {
namespace fs = std::filesystem;
using testing::DeviceRootTest;

// Fixture on top of the device-root base; SetUp writes one file under each of the three host bases
// (device root, program folder, card), so the case-insensitive look-ups below have real spellings
// to find.
class PathsTest : public DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    writeHost(root() / "NAND" / "ISDBT" / "Skin" / "dvbplayerskin1X.xml", "<skin/>");
    writeHost(program() / "Setting.xml", "<Setting/>");
    writeHost(card() / "Movies" / "a.ts", "ts");
  }
};

// Each case gives a device path, the host base it should land in and the host path expected below
// that base.
TEST_F(PathsTest, MapsDevicePathsToHostPaths) {
  struct Case {
    const char16_t* device;
    const char* base;  // "root", "program" or "card"
    const char* rel;
  };
  const Case cases[] = {
      {u"\\", "root", ""},
      {u"\\NAND\\ISDBT\\Skin\\dvbplayerskin1X.xml", "root", "NAND/ISDBT/Skin/dvbplayerskin1X.xml"},
      // Mixed-case look-ups find the existing spelling.
      {u"\\NAND\\ISDBT\\Skin\\dvbplayerskin1x.xml", "root", "NAND/ISDBT/Skin/dvbplayerskin1X.xml"},
      {u"\\nand\\isdbt\\SKIN\\DVBPLAYERSKIN1X.XML", "root", "NAND/ISDBT/Skin/dvbplayerskin1X.xml"},
      // '/' is a separator too; ".", ".." and repeated separators resolve lexically.
      {u"/nand/ISDBT/skin/dvbplayerskin1x.xml", "root", "NAND/ISDBT/Skin/dvbplayerskin1X.xml"},
      {u"\\NAND\\.\\x\\..\\ISDBT\\\\Skin\\", "root", "NAND/ISDBT/Skin"},
      // Components that do not exist keep the spelling given, after the existing ones.
      {u"\\nand\\isdbt\\NewDir\\New.TXT", "root", "NAND/ISDBT/NewDir/New.TXT"},
      {u"\\Program Files\\Tunora", "program", ""},
      {u"\\program files\\TUNORA\\setting.XML", "program", "Setting.xml"},
      {u"\\Storage Card", "card", ""},
      {u"\\STORAGE CARD\\movies\\A.TS", "card", "Movies/a.ts"},
      // Climbing out of a card stays inside the device root.
      {u"\\Storage Card\\..\\Other", "root", "Other"},
      // "\Program Files" alone is an ordinary folder of the device root.
      {u"\\Program Files\\Other", "root", "Program Files/Other"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the device path converted to UTF-8, so the failing row can be told
    // apart.
    SCOPED_TRACE(utf16ToUtf8(c.device));
    // Any base string other than "root" or "program" falls through to the card folder.
    fs::path base = std::string(c.base) == "root" ? root() : std::string(c.base) == "program" ? program() : card();
    // An empty rel compares against the base itself, because base / "" would add a trailing
    // separator and the two paths would no longer compare equal.
    fs::path expected = std::string(c.rel).empty() ? base : base / c.rel;
    auto host = toHostPath(StringView16(c.device));
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, expected);
  }
}

// Each refused path fails in both toHostPath and normalizeDevicePath: empty, relative (no leading
// separator), or climbing above the device root, even through a card. In "\Storage
// Card\..\..\etc\passwd" the first ".." reaches the root and the second would leave it.
TEST_F(PathsTest, RefusesPathsThatAreNotRootedOrEscape) {
  const char16_t* refused[] = {u"", u"NAND\\ISDBT", u"\\..", u"\\..\\x", u"\\a\\..\\..\\x",
                               u"\\Storage Card\\..\\..\\etc\\passwd", u"/../x"};
  for (const char16_t* p : refused) {
    SCOPED_TRACE(utf16ToUtf8(p));
    EXPECT_FALSE(toHostPath(StringView16(p)).has_value());
    EXPECT_FALSE(normalizeDevicePath(p).has_value());
  }
  // An embedded NUL would cut the host path short: refused as well.
  EXPECT_FALSE(toHostPath(StringView16(u"\\a\0b", 4)).has_value());
}

// The narrow string_view overload follows the same case-insensitive look-up as the UTF-16 one and
// returns the same host spelling.
TEST_F(PathsTest, Utf8OverloadMapsTheSameWay) {
  auto host = toHostPath(std::string_view("\\nand\\isdbt\\skin\\DVBPLAYERSKIN1x.xml"));
  ASSERT_TRUE(host);
  EXPECT_EQ(*host, root() / "NAND/ISDBT/Skin/dvbplayerskin1X.xml");
}

// Two host files differ only in case, and an exact spelling match is preferred. When neither
// matches exactly, "A.txt" is chosen, since 'A' sorts before 'a' in byte order.
TEST_F(PathsTest, ExactSpellingWinsOverOtherCaseVariants) {
  writeHost(root() / "dup" / "a.txt", "lower");
  writeHost(root() / "dup" / "A.txt", "upper");
  EXPECT_EQ(*toHostPath(u"\\dup\\a.txt"), root() / "dup" / "a.txt");
  EXPECT_EQ(*toHostPath(u"\\dup\\A.txt"), root() / "dup" / "A.txt");
  // Neither spelled as asked: the first in name order, the same every time.
  EXPECT_EQ(*toHostPath(u"\\dup\\a.TXT"), root() / "dup" / "A.txt");
}

// Pure string normalisation with no fixture. Either separator is accepted, backslashes come out,
// and trailing or repeated separators are dropped. In "\a\.\b\..\c" the "." is dropped and "b" is
// cancelled by "..", leaving "\a\c".
TEST(PathsNormalize, Table) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"\\", u"\\"},
      {u"/", u"\\"},
      {u"\\a\\b\\", u"\\a\\b"},
      {u"\\a//b\\\\c", u"\\a\\b\\c"},
      {u"\\a\\.\\b\\..\\c", u"\\a\\c"},
      {u"\\a\\..", u"\\"},
      {u"\\...\\b", u"\\...\\b"},  // "..." is a name, not a climb
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.in));
    auto n = normalizeDevicePath(c.in);
    // Guards the dereference on the next line.
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, c.out);
  }
}

// Maps each device path to the host and back. Existing components come back in the host's spelling
// ("nand" becomes "NAND"), while missing ones keep the spelling given ("New Folder").
TEST_F(PathsTest, ToDevicePathRoundTripsWithHostSpelling) {
  struct Case {
    const char16_t* device;
    const char16_t* back;
  };
  const Case cases[] = {
      {u"\\", u"\\"},
      {u"\\nand\\isdbt\\skin\\DVBPLAYERSKIN1x.XML", u"\\NAND\\ISDBT\\Skin\\dvbplayerskin1X.xml"},
      {u"\\nand\\New Folder\\x.txt", u"\\NAND\\New Folder\\x.txt"},
      {u"\\Program Files\\Tunora", u"\\Program Files\\Tunora"},
      {u"\\PROGRAM FILES\\tunora\\setting.xml", u"\\Program Files\\Tunora\\Setting.xml"},
      {u"\\storage card", u"\\Storage Card"},
      {u"\\storage card\\MOVIES\\A.ts", u"\\Storage Card\\Movies\\a.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.device));
    auto host = toHostPath(StringView16(c.device));
    ASSERT_TRUE(host);
    auto back = toDevicePath(*host);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.back);
  }
  // A host path under the test's base folder but outside every mapped folder has no device path,
  // and neither does the host root.
  EXPECT_FALSE(toDevicePath(base_ / "elsewhere" / "x").has_value());
  EXPECT_FALSE(toDevicePath("/").has_value());
  // Host paths are normalised before they are placed.
  EXPECT_EQ(toDevicePath(card() / ".." / "card" / "Movies"), String16(u"\\Storage Card\\Movies"));
}

// String helpers that touch no mapping. deviceDirectoryOf keeps the trailing backslash and gives
// an empty string for a bare name, which deviceFileNameOf returns whole. joinDevicePath puts
// exactly one backslash between the parts and adds none after an empty directory.
TEST(PathsHelpers, SplitAndJoin) {
  EXPECT_EQ(programDirectory(), u"\\Program Files\\Tunora\\");
  EXPECT_EQ(deviceDirectoryOf(u"\\NAND\\ISDBT\\Setting.xml"), u"\\NAND\\ISDBT\\");
  EXPECT_EQ(deviceDirectoryOf(u"\\x"), u"\\");
  EXPECT_EQ(deviceDirectoryOf(u"name"), u"");
  EXPECT_EQ(deviceFileNameOf(u"\\NAND\\ISDBT\\Setting.xml"), u"Setting.xml");
  EXPECT_EQ(deviceFileNameOf(u"\\NAND\\"), u"");
  EXPECT_EQ(deviceFileNameOf(u"plain"), u"plain");
  EXPECT_EQ(joinDevicePath(u"\\NAND\\", u"\\x.txt"), u"\\NAND\\x.txt");
  EXPECT_EQ(joinDevicePath(u"\\NAND", u"x.txt"), u"\\NAND\\x.txt");
  EXPECT_EQ(joinDevicePath(u"\\", u"x"), u"\\x");
  EXPECT_EQ(joinDevicePath(u"", u"x"), u"x");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, because those calls may
  // overwrite the storage getenv pointed to. A null value unsets the variable for the object's
  // lifetime.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Guards are destroyed in reverse order of construction, so nested ones unwind correctly. In the
  // default-config test the inner device-root guard puts "/env/root" back, and the outer guard
  // later puts back the process's own value.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every use here passes a string
  // literal.
  const char* name_;
  // Empty when the variable was unset before, so the destructor unsets it instead of setting it to
  // an empty string.
  std::optional<std::string> old_;
};

// Checks precedence: command-line options beat the environment variables, which beat
// XDG_DATA_HOME, which beats the HOME fallback. Both "--opt value" and "--opt=value" forms are
// read.
TEST(PathsDefaultConfig, CommandLineThenEnvironmentThenXdg) {
  ScopedEnv root("TUNORA_DEVICE_ROOT", "/env/root");
  ScopedEnv card("TUNORA_STORAGE_CARD", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", "/xdg");

  PathConfig fromArgv = defaultPathConfig({"Tunora", "--device-root", "/argv/root", "--storage-card=/media/sd"});
  EXPECT_EQ(fromArgv.deviceRoot, fs::path("/argv/root"));
  ASSERT_EQ(fromArgv.storageCards.size(), 1u);
  // A card given on the command line gets the device name "Storage Card".
  EXPECT_EQ(fromArgv.storageCards[0].name, u"Storage Card");
  EXPECT_EQ(fromArgv.storageCards[0].hostDir, fs::path("/media/sd"));

  PathConfig fromEnv = defaultPathConfig({});
  EXPECT_EQ(fromEnv.deviceRoot, fs::path("/env/root"));
  ASSERT_EQ(fromEnv.storageCards.size(), 1u);
  // With no card variable, the card folder is "Storage Card" inside the device root, so
  // "/env/root" gives "/env/root/Storage Card".
  EXPECT_EQ(fromEnv.storageCards[0].hostDir, fs::path("/env/root/Storage Card"));
  EXPECT_FALSE(fromEnv.programDir.empty());

  {
    ScopedEnv noRoot("TUNORA_DEVICE_ROOT", nullptr);
    ScopedEnv envCard("TUNORA_STORAGE_CARD", "/media/card");
    PathConfig fromXdg = defaultPathConfig({});
    // Without a device-root variable, the root is a subfolder of the XDG data home, and the card
    // variable still chooses the card folder.
    EXPECT_EQ(fromXdg.deviceRoot, fs::path("/xdg/tunora"));
    EXPECT_EQ(fromXdg.storageCards[0].hostDir, fs::path("/media/card"));
  }
  {
    ScopedEnv noRoot("TUNORA_DEVICE_ROOT", nullptr);
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    // With neither the root variable nor XDG_DATA_HOME set, the root falls back below HOME's
    // ".local/share".
    EXPECT_EQ(defaultPathConfig({}).deviceRoot, fs::path("/home/someone/.local/share/tunora"));
  }
}

TEST_F(PathsTest, StorageCardsArriveAndLeaveWithListenersCalledUnlocked) {
  std::vector<std::pair<String16, bool>> heard;
  size_t cardsSeenInListener = 0;
  // The listener calls back into storageCards and toHostPath while being notified, which works
  // only because listeners run with the module unlocked, as the test's name says.
  int id = addStorageCardListener([&](const StorageCardMount& card, bool arrived) {
    // Calling back into the path module must not deadlock.
    cardsSeenInListener = storageCards().size();
    EXPECT_TRUE(toHostPath(u"\\Storage Card2").has_value());
    heard.emplace_back(card.name, arrived);
  });

  insertStorageCard({u"Storage Card2", base_ / "card2"});
  // Checked straight after the insert with no waiting, so the listener runs synchronously inside
  // insertStorageCard.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_pair(String16(u"Storage Card2"), true));
  // Two cards: the fixture's own "Storage Card" plus the new one.
  EXPECT_EQ(cardsSeenInListener, 2u);  // the change took effect before the call
  // The card name matches case-insensitively, and the path below it maps under the card's host
  // folder.
  EXPECT_EQ(*toHostPath(u"\\storage card2\\x.ts"), base_ / "card2" / "x.ts");

  insertStorageCard({u"Storage Card2", base_ / "card2"});  // the same card again: no news
  EXPECT_EQ(heard.size(), 1u);

  // The name is matched case-insensitively, but heard receives the card's stored spelling.
  removeStorageCard(u"STORAGE CARD2");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], std::make_pair(String16(u"Storage Card2"), false));
  // Only the fixture's original card is left.
  EXPECT_EQ(cardsSeenInListener, 1u);
  // Without the card the name is an ordinary folder of the device root.
  EXPECT_EQ(*toHostPath(u"\\Storage Card2\\x.ts"), root() / "Storage Card2" / "x.ts");

  // Removing an unknown name is a silent no-op.
  removeStorageCard(u"No Such Card");
  EXPECT_EQ(heard.size(), 2u);

  // A new configuration reports the cards that went and came.
  PathConfig config = currentPathConfig();
  // Replacing the whole card list with just "SD": the old card's removal is reported before the
  // new card's arrival.
  config.storageCards = {{u"SD", base_ / "sd"}};
  configurePaths(config);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[2], std::make_pair(String16(u"Storage Card"), false));
  EXPECT_EQ(heard[3], std::make_pair(String16(u"SD"), true));
  EXPECT_TRUE(fs::is_directory(base_ / "sd"));  // configure creates card folders

  // Once the listener is removed, later insertions leave heard unchanged.
  removeStorageCardListener(id);
  insertStorageCard({u"Storage Card3", base_ / "card3"});
  EXPECT_EQ(heard.size(), 4u);
}

// The host layout without a device root: each device folder goes to its XDG
// base directory, with the variables set, unset (home fallbacks) or relative
// (ignored), and everything below one folder when a device root is given.
class PathsXdgLayout : public ::testing::Test {
 protected:
  // Saves the current configuration for TearDown and makes a fresh temporary folder; mkdtemp
  // replaces the XXXXXX in place in tmpl's buffer.
  void SetUp() override {
    testing::useTemporaryDefaultRoot();
    previous_ = currentPathConfig();
    std::string tmpl = (fs::temp_directory_path() / "tunora-xdg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
  }
  // Puts the saved configuration back so later tests do not map into this folder, then removes it.
  // The error_code overload of remove_all keeps a failed removal from throwing.
  void TearDown() override {
    regReload();
    configurePaths(previous_);
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  fs::path base_;
  PathConfig previous_;
};

// Each case sets HOME and the XDG variables below its own folder, may write a user-dirs.dirs file,
// and configures from the defaults. It then checks where device paths land, that they map back,
// where the registry file goes, and that folders exist.
TEST_F(PathsXdgLayout, DeviceFoldersMapToTheirBaseDirectories) {
  struct Expect {
    const char16_t* device;
    const char* host;  // below the test's folder
  };
  struct Case {
    const char* name;
    const char* config;  // XDG_CONFIG_HOME below the test's folder, "" unset, "~rel" relative
    const char* data;
    const char* cache;
    const char* videos;
    const char* userDirs;  // contents of <config home>/user-dirs.dirs, or nullptr
    const char* deviceRoot;
    std::vector<Expect> expect;
    const char* registry;
  };
  const std::vector<Case> cases = {
      {"variables set", "cfg", "data", "cache", "vids", nullptr, nullptr,
       {{u"\\NAND\\ISDBT\\Norvale\\Ondavue\\Setting.xml", "cfg/tunora/Ondavue/Setting.xml"},
        {u"\\NAND\\ISDBT\\Norvale\\Default\\Setting.xml", "cfg/tunora/Default/Setting.xml"},
        {u"\\nand\\isdbt\\NORVALE\\Playlist.xml", "cfg/tunora/Playlist.xml"},
        {u"\\NAND\\ISDBT\\Norvale\\Ondavue\\ChannelList\\Live\\ch.dat", "data/tunora/ChannelList/Live/ch.dat"},
        {u"\\Application Data\\Norvale\\Ondavue\\SchedulerDatabase\\Events.db",
         "data/tunora/Application Data/Norvale/Ondavue/SchedulerDatabase/Events.db"},
        {u"\\Temp\\timeshift.ts", "cache/tunora/timeshift.ts"},
        {u"\\Storage Card\\Recorded Media\\a.ts", "vids/Tunora/Recorded Media/a.ts"},
        {u"\\NAND\\ISDBT\\Other.txt", "data/tunora/NAND/ISDBT/Other.txt"},
        {u"\\", "data/tunora"}},
       "cfg/tunora/registry.txt"},
      {"variables unset: home folders", "", "", "", "", nullptr, nullptr,
       {{u"\\NAND\\ISDBT\\Norvale\\Ondavue\\Setting.xml", "home/.config/tunora/Ondavue/Setting.xml"},
        {u"\\NAND\\ISDBT\\Norvale\\Ondavue\\ChannelList", "home/.local/share/tunora/ChannelList"},
        {u"\\Temp", "home/.cache/tunora"},
        {u"\\Storage Card\\SnapShot", "home/Videos/Tunora/SnapShot"}},
       "home/.config/tunora/registry.txt"},
      {"relative variables are ignored", "~rel", "~rel", "~rel", "~rel", nullptr, nullptr,
       {{u"\\NAND\\ISDBT\\Norvale\\x", "home/.config/tunora/x"},
        {u"\\Temp\\x", "home/.cache/tunora/x"},
        {u"\\x", "home/.local/share/tunora/x"},
        {u"\\Storage Card", "home/Videos/Tunora"}},
       "home/.config/tunora/registry.txt"},
      {"videos folder from the desktop's user folders", "", "", "", "",
       "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\n", nullptr,
       {{u"\\Storage Card\\a.ts", "home/Films/Tunora/a.ts"}}, "home/.config/tunora/registry.txt"},
      {"videos folder turned off by the desktop", "", "", "", "", "XDG_VIDEOS_DIR=\"$HOME/\"\n", nullptr,
       {{u"\\Storage Card\\a.ts", "home/Videos/Tunora/a.ts"}}, "home/.config/tunora/registry.txt"},
      {"device root: everything below it", "cfg", "data", "cache", "vids", nullptr, "dev",
       {{u"\\NAND\\ISDBT\\Norvale\\Ondavue\\Setting.xml", "dev/NAND/ISDBT/Norvale/Ondavue/Setting.xml"},
        {u"\\NAND\\ISDBT\\Norvale\\Ondavue\\ChannelList\\x", "dev/NAND/ISDBT/Norvale/Ondavue/ChannelList/x"},
        {u"\\Temp\\x", "dev/Temp/x"},
        {u"\\Storage Card\\a.ts", "dev/Storage Card/a.ts"}},
       "dev/registry.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index in the vector, so each case gets a fresh folder and files from one case
    // cannot satisfy another's look-ups.
    const fs::path dir = base_ / std::to_string(&c - cases.data());
    // "" leaves the variable unset, and a leading '~' is stripped with the rest used as-is, so
    // "~rel" sets the relative "rel". Anything else is joined below the case's folder.
    auto value = [&](const char* v) -> std::string {
      if (std::string(v).empty()) return {};
      if (v[0] == '~') return v + 1;
      return (dir / v).string();
    };
    auto envValue = [&](const char* v) { return value(v); };
    const std::string cfg = envValue(c.config), data = envValue(c.data), cache = envValue(c.cache),
                      vids = envValue(c.videos);
    // HOME always points into the case's folder, so the unset and relative cases fall back to
    // folders under the test's own "home".
    ScopedEnv home("HOME", (dir / "home").c_str());
    ScopedEnv xc("XDG_CONFIG_HOME", cfg.empty() ? nullptr : cfg.c_str());
    ScopedEnv xd("XDG_DATA_HOME", data.empty() ? nullptr : data.c_str());
    ScopedEnv xk("XDG_CACHE_HOME", cache.empty() ? nullptr : cache.c_str());
    ScopedEnv xv("XDG_VIDEOS_DIR", vids.empty() ? nullptr : vids.c_str());
    // The card variable is unset so the card folder comes from the XDG layout, not the
    // environment.
    ScopedEnv card("TUNORA_STORAGE_CARD", nullptr);
    // Only the last case gives a device root, and then every folder, the registry file included,
    // sits below it.
    ScopedEnv root("TUNORA_DEVICE_ROOT", c.deviceRoot ? (dir / c.deviceRoot).c_str() : nullptr);
    // Written under HOME/.config because those cases leave XDG_CONFIG_HOME unset, so that is the
    // config home. "$HOME/" names HOME itself, and that case expects the "Videos" fallback.
    if (c.userDirs) {
      fs::create_directories(dir / "home" / ".config");
      std::ofstream(dir / "home" / ".config" / "user-dirs.dirs") << c.userDirs;
    }
    const PathConfig config = defaultPathConfig({});
    configurePaths(config);
    for (const auto& e : c.expect) {
      SCOPED_TRACE(utf16ToUtf8(e.device));
      const auto host = toHostPath(StringView16(e.device));
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, dir / e.host);
      // The mapping goes back the same way (spelled as the device spells it).
      const auto device = toDevicePath(*host);
      ASSERT_TRUE(device.has_value());
      // Compared case-insensitively against the normalised input, because toDevicePath returns its
      // own spelling of each folder.
      EXPECT_TRUE(equalsNoCase(*device, *normalizeDevicePath(e.device))) << utf16ToUtf8(*device);
    }
    EXPECT_EQ(currentPathConfig().registryFile, dir / c.registry);
    // Configuring creates each folder with a host folder of its own.
    for (const auto& f : currentPathConfig().folders) EXPECT_TRUE(fs::is_directory(f.hostDir)) << f.hostDir;
  }
}

// After reconfiguring, a registry write creates the file under XDG_CONFIG_HOME and nothing under
// XDG_DATA_HOME.
TEST_F(PathsXdgLayout, RegistryLivesInTheConfiguredFile) {
  ScopedEnv root("TUNORA_DEVICE_ROOT", nullptr);
  ScopedEnv home("HOME", (base_ / "home").c_str());
  ScopedEnv xc("XDG_CONFIG_HOME", (base_ / "cfg").c_str());
  ScopedEnv xd("XDG_DATA_HOME", (base_ / "data").c_str());
  configurePaths(defaultPathConfig({}));
  regReload();
  ASSERT_EQ(regSetDword(RegRoot::CurrentUser, u"Software\\Tunora", u"Probe", 7), S_OK);
  EXPECT_TRUE(fs::exists(base_ / "cfg" / "tunora" / "registry.txt"));
  EXPECT_FALSE(fs::exists(base_ / "data" / "tunora" / "registry.txt"));
}

// The build-tree case shows a Setting.xml beside the executable wins even when a share folder
// exists. Failing that, a share folder beside bin is used, and otherwise the executable's own
// folder.
TEST(PathsProgramDir, BuildTreeInstalledOrBesideTheProgram) {
  std::string tmpl = (fs::temp_directory_path() / "tunora-progdir-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path base = tmpl;
  struct Case {
    const char* name;
    std::vector<const char*> files;  // created below base (a trailing '/' makes a folder)
    const char* exeDir;
    const char* expected;
  };
  // Each case uses its own prefix (b, p, n) inside the one base folder, so files from one case
  // never reach another.
  const Case cases[] = {
      {"build tree: data staged beside the programs", {"b/bin/Setting.xml", "b/share/tunora/"}, "b/bin", "b/bin"},
      {"installed: share/tunora beside bin", {"p/bin/", "p/share/tunora/Setting.xml"}, "p/bin", "p/share/tunora"},
      {"neither: the program's own folder", {"n/bin/"}, "n/bin", "n/bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : c.files) {
      const std::string rel = f;
      // A trailing '/' makes a folder. Otherwise the parent folders are created and a small file
      // is written.
      if (rel.back() == '/') {
        fs::create_directories(base / rel);
      } else {
        fs::create_directories((base / rel).parent_path());
        std::ofstream(base / rel) << "<Setting/>";
      }
    }
    EXPECT_EQ(programDirFor(base / c.exeDir), base / c.expected);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace plat
