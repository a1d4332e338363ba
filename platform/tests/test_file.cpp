// Files and folders by device path: dispositions, 64-bit offsets, listings
// with wildcards, folder operations, copy and move, whole-file reads and the
// atomic replace every saved file relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "device_root_fixture.h"
#include "plat/file.h"
#include "plat/paths.h"

namespace plat {
namespace {
namespace fs = std::filesystem;
using testing::DeviceRootTest;

// root() and card() are host folders behind the device paths. TearDown clears the replace fault
// hook and the disk space provider so that one test's hooks do not reach the next.
class FileTest : public DeviceRootTest {
 protected:
  void TearDown() override {
    setAtomicReplaceFault({});
    setDiskSpaceProvider({});
    DeviceRootTest::TearDown();
  }
  // Names in a host folder, to see stray temporary files.
  static std::vector<std::string> namesIn(const fs::path& dir) {
    // Sorted so that comparisons with expected lists do not depend on directory order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// When existsBefore is set the file starts with "old" (3 bytes). A size of 3 afterwards means the
// content was kept; 0 means the file was created or truncated.
TEST_F(FileTest, DispositionsTable) {
  struct Case {
    FileDisposition disposition;
    bool existsBefore;
    Status expected;
    bool existsAfter;
    uint64_t sizeAfter;
  };
  const Case cases[] = {
      {FileDisposition::CreateNew, false, S_OK, true, 0},
      {FileDisposition::CreateNew, true, E_ALREADY_EXISTS, true, 3},
      {FileDisposition::CreateAlways, false, S_OK, true, 0},
      {FileDisposition::CreateAlways, true, S_OK, true, 0},
      {FileDisposition::OpenExisting, false, E_FILE_NOT_FOUND, false, 0},
      {FileDisposition::OpenExisting, true, S_OK, true, 3},
      {FileDisposition::OpenAlways, false, S_OK, true, 0},
      {FileDisposition::OpenAlways, true, S_OK, true, 3},
      {FileDisposition::TruncateExisting, false, E_FILE_NOT_FOUND, false, 0},
      {FileDisposition::TruncateExisting, true, S_OK, true, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    fs::path host = root() / "disp.bin";
    // Each case starts with no file.
    fs::remove(host);
    if (c.existsBefore) writeHost(host, "old");
    File f;
    EXPECT_EQ(f.open(u"\\disp.bin", FileAccess::ReadWrite, c.disposition), c.expected);
    EXPECT_EQ(f.isOpen(), succeeded(c.expected));
    f.close();
    EXPECT_EQ(fs::exists(host), c.existsAfter);
    if (c.existsAfter) {
      EXPECT_EQ(fs::file_size(host), c.sizeAfter);
    }
  }
}

// A missing parent folder gives path-not-found for both open and create. A folder opened as a file
// gives access denied, and a path that climbs above the root is refused as an invalid argument.
TEST_F(FileTest, OpenErrors) {
  File f;
  EXPECT_EQ(f.open(u"\\NoFolder\\x.bin", FileAccess::Read, FileDisposition::OpenExisting), E_PATH_NOT_FOUND);
  EXPECT_EQ(f.open(u"\\NoFolder\\x.bin", FileAccess::Write, FileDisposition::CreateAlways), E_PATH_NOT_FOUND);
  fs::create_directories(root() / "Folder");
  EXPECT_EQ(f.open(u"\\Folder", FileAccess::Read, FileDisposition::OpenExisting), E_ACCESS_DENIED);
  EXPECT_EQ(f.open(u"\\..\\escape.bin", FileAccess::Write, FileDisposition::CreateAlways), E_INVALIDARG);
  writeHost(root() / "r.bin", "abc");
  // Truncating needs write access.
  EXPECT_EQ(f.open(u"\\r.bin", FileAccess::Read, FileDisposition::TruncateExisting), E_INVALIDARG);
  // The refused truncate has left the content as it was.
  EXPECT_EQ(readHost(root() / "r.bin"), "abc");
  EXPECT_FALSE(f.isOpen());
  // f is closed after the failed opens. read must fail and set done to 0; done starts at 1 to show
  // it was written.
  char c;
  size_t done = 1;
  EXPECT_TRUE(failed(f.read(&c, 1, &done)));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(failed(f.write("x", 1)));
}

// 11 bytes are written, so the position is 11. Seeking -5 from the end gives 6, and the read
// returns "world"; a second read returns 0 at the end. Truncating at 5 leaves "hello". Seeking -2
// from the current position gives 3, and a seek before the start is refused.
TEST_F(FileTest, ReadWriteSeekTruncate) {
  File f;
  ASSERT_EQ(f.open(u"\\data.bin", FileAccess::ReadWrite, FileDisposition::CreateNew), S_OK);
  ASSERT_EQ(f.write("hello world", 11), S_OK);
  uint64_t pos = 0, size = 0;
  ASSERT_EQ(f.position(&pos), S_OK);
  EXPECT_EQ(pos, 11u);
  ASSERT_EQ(f.seek(-5, SeekOrigin::End, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  size_t done = 0;
  ASSERT_EQ(f.read(buf, sizeof buf, &done), S_OK);
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_EQ(f.read(buf, sizeof buf, &done), S_OK);
  EXPECT_EQ(done, 0u);  // end of file
  ASSERT_EQ(f.seek(5, SeekOrigin::Begin), S_OK);
  ASSERT_EQ(f.truncateHere(), S_OK);
  ASSERT_EQ(f.size(&size), S_OK);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(f.seek(-2, SeekOrigin::Current, &pos), S_OK);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(f.seek(-10, SeekOrigin::Begin), E_INVALIDARG);
  ASSERT_EQ(f.flush(), S_OK);
  // The move hands the open handle to moved and leaves f closed.
  File moved = std::move(f);
  EXPECT_FALSE(f.isOpen());
  EXPECT_TRUE(moved.isOpen());
  moved.close();
  EXPECT_EQ(readHost(root() / "data.bin"), "hello");
}

// 5 GiB + 7 is 5368709127. Writing 2 bytes there makes the size 5368709129. Seeking -2 from the
// end returns to the offset, and the listing reports the same 64-bit size.
TEST_F(FileTest, SeeksPastFourGigabytesOnASparseFile) {
  const uint64_t offset = (5ull << 30) + 7;  // beyond any 32-bit offset
  File f;
  ASSERT_EQ(f.open(u"\\big.ts", FileAccess::ReadWrite, FileDisposition::CreateAlways), S_OK);
  uint64_t pos = 0;
  ASSERT_EQ(f.seek(static_cast<int64_t>(offset), SeekOrigin::Begin, &pos), S_OK);
  EXPECT_EQ(pos, offset);
  ASSERT_EQ(f.write("TS", 2), S_OK);
  uint64_t size = 0;
  ASSERT_EQ(f.size(&size), S_OK);
  EXPECT_EQ(size, offset + 2);
  ASSERT_EQ(f.seek(-2, SeekOrigin::End, &pos), S_OK);
  EXPECT_EQ(pos, offset);
  char buf[4] = {};
  size_t done = 0;
  ASSERT_EQ(f.read(buf, sizeof buf, &done), S_OK);
  EXPECT_EQ(std::string(buf, done), "TS");
  std::vector<FindEntry> entries;
  ASSERT_EQ(findFiles(u"\\*.ts", &entries), S_OK);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, offset + 2);
}

// ASCII letters match in any case. * matches any run, including an empty one, and ? matches
// exactly one character. "*.*" matches names without a dot, and "a.*" matches a bare "a", but "a."
// does not match "a".
TEST(FileWildcard, Table) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  const Case cases[] = {
      {u"*", u"anything", true},
      {u"*", u"", true},
      {u"*.ts", u"A.TS", true},
      {u"*.ts", u"movie.ts.bak", false},
      {u"*.TS", u"a.ts", true},
      {u"*.*", u"README", true},  // names without a dot too
      {u"*.*", u"a.b.c", true},
      {u"a.*", u"a", true},
      {u"a.*", u"ab", false},
      {u"*.", u"a.b", false},
      {u"a.", u"a", false},
      {u"?.ts", u"1.ts", true},
      {u"?.ts", u"12.ts", false},
      {u"??", u"a", false},
      {u"rec*_*.ts", u"REC20240101_1200.TS", true},
      {u"rec*_*.ts", u"REC20240101.TS", false},
      {u"*a*b", u"xaxxb", true},
      {u"*a*b", u"xaxxbc", false},
      {u"abc", u"ABD", false},
      {u"\u65e5*", u"\u65e5\u672c.ts", true},  // other characters compare by value
      {u"\u00c9*", u"\u00e9.ts", false},       // folding is ASCII-only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.pattern) + " ~ " + utf16ToUtf8(c.name));
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match);
  }
}

// Path and pattern match in any case. Entries are sorted ignoring case, so a.TS comes before B.ts.
// A folder whose name fits the pattern is listed with the directory attribute, while plain files
// carry archive.
TEST_F(FileTest, FindFilesListsSortedWithAttributes) {
  writeHost(card() / "Movies" / "B.ts", "bb");
  writeHost(card() / "Movies" / "a.TS", "a");
  writeHost(card() / "Movies" / "notes.txt", "x");
  fs::create_directories(card() / "Movies" / "Sub.ts");
  std::vector<FindEntry> entries;
  ASSERT_EQ(findFiles(u"\\storage card\\movies\\*.ts", &entries), S_OK);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, u"a.TS");
  EXPECT_EQ(entries[0].attributes, kAttrArchive);
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_GT(entries[0].lastWrite, kFileTimeUnixEpoch);
  EXPECT_EQ(entries[1].name, u"B.ts");
  EXPECT_EQ(entries[2].name, u"Sub.ts");
  EXPECT_EQ(entries[2].attributes, kAttrDirectory);

  ASSERT_EQ(findFiles(u"\\Storage Card\\Movies\\*.mp4", &entries), S_OK);
  EXPECT_TRUE(entries.empty());
  // A missing folder gives path-not-found. A path above the root, or one ending in a backslash
  // with no pattern, gives an invalid argument.
  EXPECT_EQ(findFiles(u"\\Storage Card\\Nothing\\*", &entries), E_PATH_NOT_FOUND);
  EXPECT_EQ(findFiles(u"\\..\\*", &entries), E_INVALIDARG);
  EXPECT_EQ(findFiles(u"\\Storage Card\\Movies\\", &entries), E_INVALIDARG);
}

// Storage cards are listed among the root's real entries in name order and marked directory plus
// temporary. A real folder such as NAND is marked directory only.
TEST_F(FileTest, RootListingMarksStorageCards) {
  fs::create_directories(root() / "NAND");
  writeHost(root() / "top.txt", "t");
  insertStorageCard({u"Storage Card2", base_ / "card2"});
  fs::create_directories(base_ / "card2");
  std::vector<FindEntry> entries;
  ASSERT_EQ(findFiles(u"\\*", &entries), S_OK);
  std::vector<String16> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<String16>{u"NAND", u"Storage Card", u"Storage Card2", u"top.txt"}));
  EXPECT_EQ(entries[0].attributes, kAttrDirectory);
  EXPECT_EQ(entries[1].attributes, kAttrDirectory | kAttrTemporary);
  EXPECT_EQ(entries[2].attributes, kAttrDirectory | kAttrTemporary);
  EXPECT_EQ(entries[3].attributes, kAttrArchive);

  uint32_t attr = 0;
  // Root names match in any case. A missing name gives file-not-found, and a missing parent gives
  // path-not-found.
  ASSERT_EQ(getAttributes(u"\\STORAGE CARD", &attr), S_OK);
  EXPECT_EQ(attr, kAttrDirectory | kAttrTemporary);
  ASSERT_EQ(getAttributes(u"\\nand", &attr), S_OK);
  EXPECT_EQ(attr, kAttrDirectory);
  EXPECT_EQ(getAttributes(u"\\missing.txt", &attr), E_FILE_NOT_FOUND);
  EXPECT_EQ(getAttributes(u"\\missing\\x.txt", &attr), E_PATH_NOT_FOUND);
  removeStorageCard(u"Storage Card2");
}

// createDirectory needs the parent to exist and treats another spelling of an existing folder as
// the same folder. createDirectories fills the gaps, accepts parts that already exist, and refuses
// a path whose end is a file.
TEST_F(FileTest, FolderOperations) {
  EXPECT_EQ(createDirectory(u"\\A\\B"), E_PATH_NOT_FOUND);
  EXPECT_EQ(createDirectory(u"\\A"), S_OK);
  EXPECT_EQ(createDirectory(u"\\a"), E_ALREADY_EXISTS);  // the same folder by another spelling
  EXPECT_EQ(createDirectories(u"\\a\\B\\C"), S_OK);
  EXPECT_TRUE(fs::is_directory(root() / "A" / "B" / "C"));
  EXPECT_EQ(createDirectories(u"\\A\\b\\c"), S_OK);
  EXPECT_TRUE(directoryExists(u"\\a\\b\\c"));
  EXPECT_FALSE(fileExists(u"\\a\\b\\c"));

  writeHost(root() / "A" / "file.txt", "x");
  EXPECT_TRUE(fileExists(u"\\a\\FILE.TXT"));
  EXPECT_EQ(createDirectories(u"\\A\\file.txt"), E_ALREADY_EXISTS);
  // A folder that is not empty is not removed, and deleteFile refuses a folder. A second removal
  // reports file-not-found.
  EXPECT_EQ(removeDirectory(u"\\A\\B"), E_DIR_NOT_EMPTY);
  EXPECT_EQ(deleteFile(u"\\A\\B"), E_ACCESS_DENIED);
  EXPECT_EQ(removeDirectory(u"\\A\\B\\C"), S_OK);
  EXPECT_EQ(removeDirectory(u"\\A\\B\\C"), E_FILE_NOT_FOUND);
  EXPECT_EQ(deleteFile(u"\\a\\file.TXT"), S_OK);
  EXPECT_EQ(deleteFile(u"\\a\\file.TXT"), E_FILE_NOT_FOUND);
  // The roots themselves are not removed.
  EXPECT_EQ(removeDirectory(u"\\"), E_ACCESS_DENIED);
  EXPECT_EQ(removeDirectory(u"\\Storage Card"), E_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(card()));
}

// With the flag set, an existing target is refused and left as it was. Without it the target is
// overwritten. Names match in any case, and copies reach the card.
TEST_F(FileTest, CopyAndMove) {
  writeHost(root() / "src.txt", "source");
  writeHost(root() / "dst.txt", "target");
  EXPECT_EQ(copyFile(u"\\SRC.txt", u"\\dst.txt", true), E_ALREADY_EXISTS);
  EXPECT_EQ(readHost(root() / "dst.txt"), "target");
  EXPECT_EQ(copyFile(u"\\src.txt", u"\\DST.TXT", false), S_OK);
  EXPECT_EQ(readHost(root() / "dst.txt"), "source");
  EXPECT_EQ(copyFile(u"\\src.txt", u"\\Storage Card\\copy.txt", true), S_OK);
  EXPECT_EQ(readHost(card() / "copy.txt"), "source");
  EXPECT_EQ(copyFile(u"\\none.txt", u"\\x.txt", false), E_FILE_NOT_FOUND);
  EXPECT_EQ(copyFile(u"\\src.txt", u"\\nofolder\\x.txt", false), E_PATH_NOT_FOUND);

  EXPECT_EQ(moveFile(u"\\src.txt", u"\\dst.txt"), E_ALREADY_EXISTS);  // never replaces
  EXPECT_EQ(moveFile(u"\\src.txt", u"\\moved.txt"), S_OK);
  EXPECT_FALSE(fs::exists(root() / "src.txt"));
  EXPECT_EQ(readHost(root() / "moved.txt"), "source");
  // After the rename only the new spelling is listed; no second entry appears.
  EXPECT_EQ(moveFile(u"\\moved.txt", u"\\MOVED.txt"), S_OK);  // a new spelling of the same name
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"MOVED.txt", "dst.txt"}));
  EXPECT_EQ(moveFile(u"\\none.txt", u"\\x.txt"), E_FILE_NOT_FOUND);
}

// Moves a file and a folder tree onto another device. The test runs only when /dev/shm and base_
// report different devices.
TEST_F(FileTest, MoveAcrossFileSystemsCopies) {
  // /dev/shm is a separate tmpfs on most systems; skip where it is not.
  struct stat shm, tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(base_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created folder's path.
  std::string tmpl = "/dev/shm/tunora-card-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  insertStorageCard({u"SHM Card", tmpl});
  writeHost(root() / "rec.ts", std::string(100000, 'r'));
  fs::create_directories(root() / "Folder" / "Inner");
  writeHost(root() / "Folder" / "Inner" / "f.txt", "f");
  EXPECT_EQ(moveFile(u"\\rec.ts", u"\\SHM Card\\rec.ts"), S_OK);
  EXPECT_FALSE(fs::exists(root() / "rec.ts"));
  EXPECT_EQ(fs::file_size(fs::path(tmpl) / "rec.ts"), 100000u);
  EXPECT_EQ(moveFile(u"\\Folder", u"\\SHM Card\\Folder"), S_OK);
  EXPECT_FALSE(fs::exists(root() / "Folder"));
  EXPECT_EQ(readHost(fs::path(tmpl) / "Folder" / "Inner" / "f.txt"), "f");
  removeStorageCard(u"SHM Card");
  fs::remove_all(tmpl);
}

// A 1000-byte file passes a limit of 1000. At a limit of 999 it is refused as invalid data, with
// the output left empty.
TEST_F(FileTest, ReadWholeFileIsBounded) {
  writeHost(root() / "w.bin", std::string(1000, 'w'));
  std::string bytes;
  ASSERT_EQ(readWholeFile(u"\\W.BIN", &bytes), S_OK);
  EXPECT_EQ(bytes, std::string(1000, 'w'));
  EXPECT_EQ(readWholeFile(u"\\w.bin", &bytes, 1000), S_OK);
  EXPECT_EQ(readWholeFile(u"\\w.bin", &bytes, 999), E_DATA_INVALID);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(readWholeFile(u"\\none.bin", &bytes), E_FILE_NOT_FOUND);
  EXPECT_EQ(readWholeFileHost(root() / "w.bin", &bytes, 1 << 20), S_OK);
}

// The target folder must exist. A later replace under another spelling writes to the existing
// file, keeps its name and its 0640 mode, and leaves no temporary file beside it.
TEST_F(FileTest, AtomicReplaceWritesAndKeepsPermissions) {
  ASSERT_EQ(atomicReplace(u"\\NAND\\new.xml", "<a/>"), E_PATH_NOT_FOUND);
  fs::create_directories(root() / "NAND");
  ASSERT_EQ(atomicReplace(u"\\nand\\new.xml", "<a/>"), S_OK);
  EXPECT_EQ(readHost(root() / "NAND" / "new.xml"), "<a/>");
  ::chmod((root() / "NAND" / "new.xml").c_str(), 0640);
  ASSERT_EQ(atomicReplace(u"\\NAND\\NEW.xml", "<b/>"), S_OK);  // replaces the existing spelling
  EXPECT_EQ(readHost(root() / "NAND" / "new.xml"), "<b/>");
  struct stat st;
  ASSERT_EQ(::stat((root() / "NAND" / "new.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(namesIn(root() / "NAND"), std::vector<std::string>{"new.xml"});

  // The writer form: the writer fills the temporary file by name.
  ASSERT_EQ(atomicReplaceWith(u"\\NAND\\new.xml",
                              [](const fs::path& temp) {
                                writeHost(temp, "<c/>");
                                return S_OK;
                              }),
            S_OK);
  EXPECT_EQ(readHost(root() / "NAND" / "new.xml"), "<c/>");
}

// The hook sees the temporary file once it is written. The error it returns must come back to the
// caller, the old file must stay whole, and the temporary file must be gone.
TEST_F(FileTest, AtomicReplaceFailureKeepsOldFileWholeAndRemovesTemp) {
  const std::string old(100000, 'o');
  writeHost(root() / "Setting.xml", old);
  fs::path seenTemp;
  std::string tempContents;
  setAtomicReplaceFault([&](const fs::path& temp) {
    seenTemp = temp;
    tempContents = readHost(temp);  // written and flushed before the hook
    return E_DISK_FULL;
  });
  EXPECT_EQ(atomicReplace(u"\\Setting.xml", "new contents"), E_DISK_FULL);
  EXPECT_EQ(tempContents, "new contents");
  EXPECT_EQ(seenTemp.parent_path(), root());  // beside the target, same file system
  EXPECT_EQ(readHost(root() / "Setting.xml"), old);
  EXPECT_FALSE(fs::exists(seenTemp));
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"Setting.xml"});

  // A failing writer leaves things the same way.
  setAtomicReplaceFault({});
  // The writer's own error is returned as given. The old file stays, and its partial temporary
  // file is removed.
  EXPECT_EQ(atomicReplaceWithHost(root() / "Setting.xml",
                                  [](const fs::path& temp) {
                                    writeHost(temp, "partial");
                                    return E_FAIL;
                                  }),
            E_FAIL);
  EXPECT_EQ(readHost(root() / "Setting.xml"), old);
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"Setting.xml"});

  // A folder in the way is not replaced.
  fs::create_directories(root() / "Dir.xml");
  // A folder at the target name gives access denied and is left in place.
  EXPECT_EQ(atomicReplace(u"\\Dir.xml", "x"), E_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(root() / "Dir.xml"));
}

// Runtime files (the published window lists) are replaced without syncing,
// but readers still see the old file or the new one whole, never a part, and
// a link at the name is replaced, not written through.
TEST_F(FileTest, RuntimeReplaceIsAtomicForReaders) {
  // A runtime replace keeps the existing 0600 mode.
  const fs::path list = root() / "123.win";
  ASSERT_EQ(replaceRuntimeFileHost(list, "1\t1\tA\tB\n"), S_OK);
  EXPECT_EQ(readHost(list), "1\t1\tA\tB\n");
  ::chmod(list.c_str(), 0600);
  ASSERT_EQ(replaceRuntimeFileHost(list, "2\t0\tC\tD\n"), S_OK);
  EXPECT_EQ(readHost(list), "2\t0\tC\tD\n");
  struct stat st;
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same fault hook applies to runtime replaces; the old list survives, and no temporary file
  // is left.
  setAtomicReplaceFault([](const fs::path&) { return E_DISK_FULL; });
  EXPECT_EQ(replaceRuntimeFileHost(list, "lost"), E_DISK_FULL);
  setAtomicReplaceFault({});
  EXPECT_EQ(readHost(list), "2\t0\tC\tD\n");
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"123.win"});

  writeHost(root() / "elsewhere", "theirs");
  fs::remove(list);
  // The name now points at another file. After the replace, the name is a regular file, and the
  // file it pointed at is unchanged.
  fs::create_symlink(root() / "elsewhere", list);
  ASSERT_EQ(replaceRuntimeFileHost(list, "ours"), S_OK);
  EXPECT_FALSE(fs::is_symlink(list));
  EXPECT_EQ(readHost(list), "ours");
  EXPECT_EQ(readHost(root() / "elsewhere"), "theirs");
}

// Folders that do not exist yet still give figures, with freeToCaller no more than totalFree and
// totalFree no more than total. A provider receives the card's host root, and its figures are
// passed back as given.
TEST_F(FileTest, DiskFreeSpaceFromStatvfsOrProvider) {
  DiskSpace space;
  ASSERT_EQ(diskFreeSpace(u"\\Storage Card\\not\\yet\\there", &space), S_OK);
  EXPECT_GT(space.total, 0u);
  EXPECT_LE(space.freeToCaller, space.totalFree);
  EXPECT_LE(space.totalFree, space.total);

  fs::path asked;
  setDiskSpaceProvider([&](const fs::path& host, DiskSpace* s) {
    asked = host;
    s->freeToCaller = 5;
    s->total = 100;
    s->totalFree = 6;
    return S_OK;
  });
  ASSERT_EQ(diskFreeSpace(u"\\storage card\\", &space), S_OK);
  EXPECT_EQ(asked, card());
  EXPECT_EQ(space.freeToCaller, 5u);
  EXPECT_EQ(space.total, 100u);
  EXPECT_EQ(space.totalFree, 6u);
  EXPECT_EQ(diskFreeSpace(u"\\..", &space), E_INVALIDARG);
}

// A process killed in the middle of a save leaves its temporary behind; the
// next save of the same file (or a loader at start) removes it, and nothing
// else.
TEST_F(FileTest, StaleReplaceTemporariesAreRemovedAndOthersKept) {
  // A process id that is surely gone: a child that has exited and been reaped.
  const pid_t child = ::fork();
  // The child exits at once and is reaped, so its id no longer names a running process.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(::getpid());
  // Process 1 is alive; its temporary written now is newer than this process.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".Setting.xml.tmp" + dead + "-0", true},
      {".Setting.xml.tmp" + dead + "-17", true},
      {".Setting.xml.tmp1-3", false},           // a live process, writing now
      {".Setting.xml.tmp" + self + "-9", false},  // this process's own
      {".Setting.xml.tmp" + dead, false},         // not the replace's pattern
      {".Setting.xml.tmp" + dead + "-x", false},
      {".Other.xml.tmp" + dead + "-0", false},    // another target's
      {"Setting.xml.tmp" + dead + "-0", false},
  };
  writeHost(root() / "Setting.xml", "old");
  // Each case gets a partial temporary file beside the target.
  for (const auto& c : cases) writeHost(root() / c.name, "partial");
  // Older than this process: left by an earlier run whose id was reused.
  writeHost(root() / (".Setting.xml.tmp1-4"), "partial");
  // Backdated an hour to before this process started, so this file counts as stale even though
  // process 1 is alive.
  fs::last_write_time(root() / ".Setting.xml.tmp1-4", fs::file_time_type::clock::now() - std::chrono::hours(1));

  // The save itself sweeps away the stale temporary files of this target only.
  ASSERT_EQ(atomicReplace(u"\\Setting.xml", "new"), S_OK);
  EXPECT_EQ(readHost(root() / "Setting.xml"), "new");
  for (const auto& c : cases) EXPECT_EQ(fs::exists(root() / c.name), !c.removed) << c.name;
  EXPECT_FALSE(fs::exists(root() / ".Setting.xml.tmp1-4"));

  // At start, by the loader's call, without a save.
  writeHost(root() / (".Setting.xml.tmp" + dead + "-5"), "partial");
  // The same sweep runs without writing anything.
  removeStaleReplaceTemporaries(u"\\Setting.xml");
  EXPECT_FALSE(fs::exists(root() / (".Setting.xml.tmp" + dead + "-5")));
}

// The first copy takes the suffix as given, and a later copy takes ".2" without touching the
// first. A missing source gives file-not-found.
TEST_F(FileTest, CopiesAsideAreNumberedNeverOverwritten) {
  writeHost(root() / "Setting.xml", "first");
  String16 kept;
  ASSERT_EQ(keepCopyAside(u"\\Setting.xml", u".damaged", &kept), S_OK);
  EXPECT_EQ(kept, u"\\Setting.xml.damaged");
  writeHost(root() / "Setting.xml", "second");
  ASSERT_EQ(keepCopyAside(u"\\Setting.xml", u".damaged", &kept), S_OK);
  EXPECT_EQ(kept, u"\\Setting.xml.damaged.2");
  EXPECT_EQ(readHost(root() / "Setting.xml.damaged"), "first");
  EXPECT_EQ(readHost(root() / "Setting.xml.damaged.2"), "second");
  EXPECT_EQ(keepCopyAside(u"\\Missing.xml", u".damaged", &kept), E_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace plat
