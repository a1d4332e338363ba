// savestress DEVICE_ROOT loop|check
//
//   loop   opens the user's settings store and the playlist file below
//          DEVICE_ROOT and saves both again and again, each time with new
//          values (and a document large enough that a save takes a while),
//          printing "saving" once the first round is on disk. It runs until
//          it is killed.
//   check  is the next start: it counts the temporary files the saves left
//          beside the two files, opens both the way the program does (which
//          removes stale temporaries), and checks that both were read whole
//          (no damage reported) and that no temporary is left. Exit status 0
//          when all is well; otherwise it says what is wrong.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/paths.h"
#include "vexo/cmn_factories.h"
#include "vexo/playlist.h"
#include "vexo/setting.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCompany[] = "Norvale";
constexpr char kProduct[] = "Ondavue";
constexpr char16_t kPlaylistName[] = u"Playlist.xml";

plat::String16 kCompany16() { return plat::utf8ToUtf16(kCompany); }
plat::String16 playlistPath() { return vexo::residentFlashPath() + kCompany16() + u"\\" + kPlaylistName; }

// Temporaries of the atomic replace beside the two files (".<name>.tmp...").
size_t temporariesBeside(const fs::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".Setting.xml.tmp", 0) == 0 || name.rfind(".Playlist.xml.tmp", 0) == 0) ++n;
  }
  return n;
}

McPtr<IVexoCmnSetting> openSettings() {
  McPtr<IVexoCmnSetting> store;
  CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, kCompany, kProduct, store.put());
  return store;
}

int loop() {
  auto store = openSettings();
  McPtr<IVexoCmnPlaylistManager> playlists;
  CoCreateVexoCmnPlaylistManager(playlists.put());
  if (!store || !playlists) {
    std::fprintf(stderr, "savestress: cannot create the stores\n");
    return 1;
  }
  const plat::String16 path = playlistPath();
  if (plat::failed(playlists->Load(path.c_str()))) {
    plat::atomicReplace(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist/>\n");
    if (plat::failed(playlists->Load(path.c_str()))) {
      std::fprintf(stderr, "savestress: cannot load the playlist file\n");
      return 1;
    }
  }
  const std::u16string padding(2000, u'x');
  for (uint32_t round = 1;; ++round) {
    store->SetDWORD("/Setting/Stress/Round", round);
    for (uint32_t i = 0; i < 50; ++i) {
      const std::string key = "/Setting/Stress/Text" + std::to_string(i);
      store->SetString(key.c_str(), (padding + plat::utf8ToUtf16(std::to_string(round))).c_str());
    }
    if (plat::failed(store->Save())) std::fprintf(stderr, "savestress: settings save failed\n");
    const plat::String16 name = u"Round " + plat::utf8ToUtf16(std::to_string(round % 20));
    uint32_t index = 0;
    if (plat::succeeded(playlists->AddPlaylist(name.c_str(), &index))) {
      McPtr<IVexoCmnPlaylist> list = McPtr<IVexoCmnPlaylist>::adopt(playlists->GetPlaylist(index));
      if (list && list->GetItemCount() < 200)
        list->AddItem((u"\\Storage Card\\" + padding.substr(0, 100) + plat::utf8ToUtf16(std::to_string(round)) + u".ts").c_str(),
                      nullptr);
    }
    if (plat::failed(playlists->Save(path.c_str()))) std::fprintf(stderr, "savestress: playlist save failed\n");
    if (round == 1) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  }
}

int check() {
  const fs::path folder = *plat::toHostPath(vexo::residentFlashPath() + kCompany16());
  const fs::path storeFolder = folder / kProduct;
  const size_t before = temporariesBeside(folder) + temporariesBeside(storeFolder);
  plat::DebugCapture debug;
  auto store = openSettings();
  McPtr<IVexoCmnPlaylistManager> playlists;
  CoCreateVexoCmnPlaylistManager(playlists.put());
  const bool playlistRead = playlists && plat::succeeded(playlists->Load(playlistPath().c_str()));
  uint32_t round = 0;
  const bool settingsRead = store && plat::succeeded(store->GetDWORD("/Setting/Stress/Round", &round));
  const size_t after = temporariesBeside(folder) + temporariesBeside(storeFolder);
  bool ok = true;
  for (const std::string& line : debug.lines()) {
    if (line.find("damaged") != std::string::npos || line.find("cannot read") != std::string::npos) {
      std::printf("check: %s\n", line.c_str());
      ok = false;
    }
  }
  if (!settingsRead || !playlistRead) {
    std::printf("check: settings read %s, playlist read %s\n", settingsRead ? "yes" : "no", playlistRead ? "yes" : "no");
    ok = false;
  }
  if (after != 0) {
    std::printf("check: %zu temporary files left after the start\n", after);
    ok = false;
  }
  std::printf("round %u, %zu stale temporaries found and removed, %s\n", round, before, ok ? "whole" : "DAMAGED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "loop") != 0 && std::strcmp(argv[2], "check") != 0)) {
    std::fprintf(stderr, "usage: savestress DEVICE_ROOT loop|check\n");
    return 2;
  }
  plat::PathConfig config = plat::defaultPathConfig();
  config.deviceRoot = argv[1];
  plat::configurePaths(config);
  plat::setDebugSink([](std::string_view) {});
  return std::strcmp(argv[2], "loop") == 0 ? loop() : check();
}
