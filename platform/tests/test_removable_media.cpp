// Removable media as the storage card: the mount table parser, and the
// watcher following a mount table file as volumes come and go.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "device_root_fixture.h"
#include "plat/paths.h"
#include "plat/removable_media.h"
#include "plat/thread.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Builds one mountinfo line in which the fifth field is the mount point and " - " comes before the
// file system type; line(2, "/media/usb") gives "2 1 8:1 / /media/usb rw,nosuid - vfat /dev/sdb1
// rw".
std::string line(int id, const std::string& mountPoint, const std::string& fsType = "vfat") {
  return std::to_string(id) + " 1 8:1 / " + mountPoint + " rw,nosuid - " + fsType + " /dev/sdb1 rw\n";
}

TEST(RemovableMountPoints, TakesVolumesBelowTheMediaFolders) {
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> mounts;
  };
  // Only mount points strictly below /media or /run/media count, and the prefix must end at a path
  // separator. \040 is unescaped to a space, table order is kept, and lines that are short, lack
  // the separator or have a relative path are skipped.
  const Case cases[] = {
      {"none", line(1, "/") + line(2, "/home"), {}},
      {"/media", line(1, "/") + line(2, "/media/usb"), {"/media/usb"}},
      {"/run/media with a user", line(1, "/run/media/ann/CARD"), {"/run/media/ann/CARD"}},
      {"the folders themselves are no volume", line(1, "/media") + line(2, "/run/media"), {}},
      {"a look-alike folder", line(1, "/mediaserver/x") + line(2, "/run/mediax/y"), {}},
      {"escaped space", line(1, "/media/ann/MY\\040CARD"), {"/media/ann/MY CARD"}},
      {"table order", line(1, "/media/b") + line(2, "/media/a"), {"/media/b", "/media/a"}},
      {"short or damaged lines", "1 2 3\n\n" + std::string("garbage without fields\n") + line(5, "/media/ok"),
       {"/media/ok"}},
      {"no separator field", "1 1 8:1 / /media/x rw\n", {}},
      {"relative mount point", line(1, "media/x"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (const fs::path& p : removableMountPoints(c.table)) got.push_back(p.string());
    EXPECT_EQ(got, c.mounts);
  }
}

class RemovableMediaTest : public testing::DeviceRootTest {
 protected:
  void writeTable(const std::string& text) {
    // The table is written to a temporary file and renamed into place, so the watcher never reads
    // it half-written.
    const fs::path tmp = base_ / "mountinfo.tmp";
    std::ofstream(tmp) << text;
    fs::rename(tmp, table());
  }
  fs::path table() const { return base_ / "mountinfo"; }
  static bool waitFor(const std::function<bool()>& done) {
    // Polls every 5 ms up to 3000 times (about 15 s), then reports the final state.
    for (int i = 0; i < 3000 && !done(); ++i) sleepMs(5);
    return done();
  }
  // Finds the host folder of the registered card named "Storage Card", if there is one.
  std::optional<fs::path> cardHost() {
    for (const auto& c : storageCards())
      if (c.name == u"Storage Card") return c.hostDir;
    return std::nullopt;
  }
};

TEST_F(RemovableMediaTest, FollowsTheFirstRemovableVolume) {
  removeStorageCard(u"Storage Card");  // removable media: no folder is the card
  const fs::path usb = base_ / "media-usb";
  fs::create_directories(usb);
  writeTable(line(1, "/") + line(2, usb.string()));  // not below /media: not taken
  std::vector<std::string> heard;
  // Records each arrival as "+" and each departure as "-", followed by the host folder.
  const int id = addStorageCardListener([&](const StorageCardMount& card, bool arrived) {
    heard.push_back(std::string(arrived ? "+" : "-") + card.hostDir.string());
  });
  {
    RemovableMediaWatcher watcher(table(), u"Storage Card", /*pollMs=*/10);
    ASSERT_TRUE(watcher.start());
    EXPECT_FALSE(watcher.card());
    EXPECT_FALSE(cardHost());

    // With two removable volumes, the first in table order becomes the card.
    writeTable(line(1, "/") + line(3, "/media/ann/STICK") + line(4, "/media/ann/OTHER"));
    ASSERT_TRUE(waitFor([&] { return watcher.card().has_value(); }));
    EXPECT_EQ(watcher.card()->string(), "/media/ann/STICK");
    EXPECT_EQ(cardHost().value_or("").string(), "/media/ann/STICK");

    writeTable(line(1, "/") + line(4, "/media/ann/OTHER"));  // the first goes: the next is the card
    ASSERT_TRUE(waitFor([&] { return watcher.card() == fs::path("/media/ann/OTHER"); }));
    writeTable(line(1, "/"));
    ASSERT_TRUE(waitFor([&] { return !watcher.card().has_value(); }));
    EXPECT_FALSE(cardHost());
    watcher.stop();
  }
  removeStorageCardListener(id);
  // A change of card is heard as the old card leaving and then the new one arriving.
  EXPECT_EQ(heard, (std::vector<std::string>{"+/media/ann/STICK", "-/media/ann/STICK", "+/media/ann/OTHER",
                                             "-/media/ann/OTHER"}));
}

TEST_F(RemovableMediaTest, AVolumeMountedAtStartIsTheCardAtOnce) {
  writeTable(line(1, "/") + line(2, "/run/media/ann/SD"));
  RemovableMediaWatcher watcher(table(), u"Storage Card", /*pollMs=*/60'000);
  ASSERT_TRUE(watcher.start());
  EXPECT_EQ(cardHost().value_or("").string(), "/run/media/ann/SD");
  watcher.stop();  // the long poll ends at once
}

TEST_F(RemovableMediaTest, AMissingTableIsRefused) {
  RemovableMediaWatcher watcher(base_ / "no-such-table");
  // start() fails if the table file does not exist.
  EXPECT_FALSE(watcher.start());
}

TEST(RemovableMediaConfig, TheCardOptionChoosesRemovableMedia) {
  // The value "removable" chooses removable media and creates no folder card, while a path creates
  // exactly one folder card.
  const PathConfig removable = defaultPathConfig({"Tunora", "--device-root", "/tmp/x", "--storage-card", "removable"});
  EXPECT_TRUE(removable.removableMediaCard);
  EXPECT_TRUE(removable.storageCards.empty());
  const PathConfig folder = defaultPathConfig({"Tunora", "--device-root", "/tmp/x", "--storage-card", "/tmp/card"});
  EXPECT_FALSE(folder.removableMediaCard);
  ASSERT_EQ(folder.storageCards.size(), 1u);
  EXPECT_EQ(folder.storageCards.front().hostDir, fs::path("/tmp/card"));
}

}  // namespace
}  // namespace plat
