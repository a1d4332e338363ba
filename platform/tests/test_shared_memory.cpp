// Named shared memory and the private meeting folder it lives in: two opens
// share bytes, and planted links, foreign files and untrusted folders are
// refused instead of written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plat/shared_memory.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class SharedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the root by process id keeps two runs of this test program from sharing one folder.
    root_ = fs::temp_directory_path() / ("tunora_shm_" + std::to_string(::getpid()));
    // Clearing first removes leftovers from an earlier run that had the same process id.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Only the path is set here; the folder is not created, so each test either lets open() make
    // it or plants something in its place first.
    folder_ = root_ / "meet";
    ::setenv("TUNORA_WINDOW_PEER_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TUNORA_WINDOW_PEER_DIR");
    std::error_code ec;
    // The error_code overload keeps teardown from throwing when removal fails.
    fs::remove_all(root_, ec);
  }
  // Reads the whole file as bytes; a file that cannot be opened reads as empty.
  static std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(SharedMemoryTest, TwoOpensOfOneNameShareTheBytes) {
  Status st = E_FAIL;
  auto a = SharedMemory::open("Shared", 520, &st);
  ASSERT_TRUE(a) << statusName(st);
  auto b = SharedMemory::open("Shared", 520, &st);
  ASSERT_TRUE(b) << statusName(st);
  EXPECT_EQ(a->size(), 520u);
  // A fresh region reads zero at both its first and last byte.
  const auto* fresh = static_cast<const unsigned char*>(b->data());
  EXPECT_EQ(fresh[0], 0);
  EXPECT_EQ(fresh[519], 0);
  // Bytes written through one handle are seen through the other, which shows both map the same
  // memory.
  std::memcpy(a->data(), "hello", 5);
  EXPECT_EQ(std::memcmp(b->data(), "hello", 5), 0);
  // The folder was made private.
  struct stat folderSt {};
  ASSERT_EQ(::lstat(folder_.c_str(), &folderSt), 0);
  // 077 masks the group and other permission bits, so zero means only the owner has access.
  EXPECT_EQ(folderSt.st_mode & 077, 0u);
}

TEST_F(SharedMemoryTest, BadNamesAndSizesAreRefused) {
  const struct {
    std::string name;
    size_t bytes;
  } cases[] = {{"", 16}, {".", 16}, {"..", 16}, {"a/b", 16}, {"../escape", 16}, {"ok", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = S_OK;
    EXPECT_FALSE(SharedMemory::open(c.name, c.bytes, &st));
    EXPECT_EQ(st, E_INVALIDARG);
  }
}

TEST_F(SharedMemoryTest, PlantedLinksAndDirectoriesAreNotWrittenThrough) {
  Status st = E_FAIL;
  // This first open creates the folder, so that links and a directory can then be planted inside
  // it.
  ASSERT_TRUE(SharedMemory::open("MakesTheFolder", 16, &st)) << statusName(st);
  const fs::path victim = root_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, folder_ / "Linked");
  fs::create_symlink(root_ / "missing-target", folder_ / "Dangling");
  fs::create_directories(folder_ / "Folder");
  for (const char* name : {"Linked", "Dangling", "Folder"}) {
    SCOPED_TRACE(name);
    st = S_OK;
    EXPECT_FALSE(SharedMemory::open(name, 520, &st));
    EXPECT_TRUE(failed(st));
  }
  // The refused opens neither wrote through the link nor created the dangling link's target.
  EXPECT_EQ(readAll(victim), "keep me");
  EXPECT_FALSE(fs::exists(root_ / "missing-target"));
}

TEST_F(SharedMemoryTest, UntrustedFoldersAreRefused) {
  // A link in place of the folder, even to a folder of ours.
  fs::create_directories(root_ / "elsewhere");
  // The folder path is now a link to a real directory of our own.
  fs::create_directory_symlink(root_ / "elsewhere", folder_);
  Status st = S_OK;
  EXPECT_FALSE(SharedMemory::open("Shared", 16, &st));
  EXPECT_EQ(st, E_PATH_NOT_FOUND);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  // fs::remove deletes the link itself and leaves the directory it points to.
  fs::remove(folder_);
  // A file in place of the folder.
  std::ofstream(folder_) << "x";
  st = S_OK;
  EXPECT_FALSE(SharedMemory::open("Shared", 16, &st));
  EXPECT_EQ(st, E_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace plat
