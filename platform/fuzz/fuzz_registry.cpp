// The registry file on arbitrary bytes: it either loads, and every key and
// value can be listed and read, or it is reported, kept aside and replaced
// by an empty registry; never a crash. Each input is written as the device
// root's "registry.txt" and read afresh.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/debug.h"
#include "plat/paths.h"
#include "plat/registry.h"

namespace {

namespace fs = std::filesystem;

const fs::path& deviceRoot() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("tunora-fuzz-registry-" + std::to_string(::getpid()));
    fs::create_directories(dir / "program");
    plat::PathConfig config;
    config.deviceRoot = dir / "root";
    config.programDir = dir / "program";
    plat::configurePaths(config);
    plat::setDebugSink([](std::string_view) {});
    return config.deviceRoot;
  }();
  return root;
}

// Walks every key below keyPath (bounded), reading each value as listed.
void walk(plat::RegRoot root, const plat::String16& keyPath, int depth) {
  if (depth > 16) return;
  std::vector<plat::RegValue> values;
  if (plat::succeeded(plat::regEnumValues(root, keyPath, &values))) {
    for (const plat::RegValue& v : values) {
      uint32_t dword = 0;
      plat::String16 text;
      const plat::Status st = v.type == plat::RegType::Dword ? plat::regGetDword(root, keyPath, v.name, &dword)
                                                              : plat::regGetString(root, keyPath, v.name, &text);
      // A listed value reads back as its own type.
      if (plat::failed(st)) std::abort();
    }
  }
  std::vector<plat::String16> keys;
  if (plat::failed(plat::regEnumSubKeys(root, keyPath, &keys))) return;
  for (const plat::String16& key : keys) walk(root, keyPath.empty() ? key : keyPath + u"\\" + key, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& root = deviceRoot();
  std::error_code ec;
  fs::remove(root / "registry.txt.bad", ec);
  {
    std::ofstream out(root / "registry.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  plat::regReload();
  walk(plat::RegRoot::LocalMachine, u"", 0);
  walk(plat::RegRoot::CurrentUser, u"", 0);
  return 0;
}
