// A temporary device with folders and files on it, the storage-manager
// profiles in its registry, and the browser's type lists.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../app/tests/skin_fixture.h"
#include "app/skin/skin_set.h"
#include "app/storage/storage_profiles.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace tunora::windows::testing {

class BrowserDevice {
 public:
  BrowserDevice() {
    plat::regReload();
    filters.video = {u"ts", u"trp", u"mp4"};
    filters.audio = {u"mp3", u"aac"};
  }
  ~BrowserDevice() { plat::regReload(); }
  // A host path below the device root ('/'-separated relative path).
  static std::filesystem::path host(const std::string& relative) {
    return *plat::toHostPath(u"\\") / std::filesystem::u8path(relative);
  }
  static void folder(const std::string& relative) { std::filesystem::create_directories(host(relative)); }
  static void file(const std::string& relative) {
    std::filesystem::create_directories(host(relative).parent_path());
    std::ofstream(host(relative)) << "x";
  }
  static void profile(const char16_t* name, const std::u16string& folder) {
    const std::u16string key = std::u16string(storage::kProfilesKey) + name;
    plat::regCreateKey(plat::RegRoot::LocalMachine, key);
    plat::regSetString(plat::RegRoot::LocalMachine, key, u"Folder", folder);
  }
  static void dropProfile(const char16_t* name) {
    plat::regDeleteKey(plat::RegRoot::LocalMachine, std::u16string(storage::kProfilesKey) + name);
  }

  skin::testing::TempDevice dev;
  skin::FileTypeFilters filters;
};

}  // namespace tunora::windows::testing
