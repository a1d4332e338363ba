// Device paths. The system writes paths the device's way: '\' separators,
// rooted at '\' ("\NAND\ISDBT\Setting.xml", "\Storage Card\Movies\a.ts").
// This module maps them to host paths at the file-system boundary:
//   - "\Program Files\Tunora" is the program directory: the executable's own
//     directory in the build tree, <prefix>/share/tunora when installed
//     (overridable for tests);
//   - each storage card ("\Storage Card", "\Storage Card2", ...) is a
//     configured host folder;
//   - a few device folders have host folders of their own (the user's
//     settings, the channel cache, temporary files), so that the user's data
//     lands where the XDG base directories put it (see kDeviceFolderTable);
//   - every other path lies below one device root directory.
// The most specific of these wins. The device looked names up without regard
// to ASCII letter case, so each component that exists on the host is matched
// case-insensitively; components that do not exist yet keep the spelling
// given. A path never escapes its root: "..", ".", empty components and '/'
// are resolved lexically first and a path that climbs above '\' is refused.
// Symbolic links inside the device root are followed as the host has them.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/text.h"

namespace plat {

inline constexpr char16_t kProgramDirDevice[] = u"\\Program Files\\Tunora";

struct StorageCardMount {
  String16 name;                 // device folder name below '\', e.g. u"Storage Card"
  std::filesystem::path hostDir; // where its files live on the host
};

// A device folder below '\' whose files live in a host folder of its own.
struct FolderMount {
  String16 deviceFolder;          // e.g. u"\\NAND\\ISDBT\\Norvale", without a trailing '\'
  std::filesystem::path hostDir;  // created on configure
};

struct PathConfig {
  std::filesystem::path deviceRoot;  // host folder holding '\' (created on configure)
  std::filesystem::path programDir;  // host folder of "\Program Files\Tunora"
  std::vector<StorageCardMount> storageCards;
  std::vector<FolderMount> folders{};  // none: everything else below deviceRoot
  std::filesystem::path registryFile{};  // empty: <deviceRoot>/registry.txt
  // The card is removable media followed by plat::RemovableMediaWatcher
  // (plat/removable_media.h) instead of a folder; storageCards starts empty.
  bool removableMediaCard = false;
};

// Where the user's data goes on the host, by base directory.
enum class HostBase { Config, Data, Cache };

// The device folders that have host folders of their own. With a device root
// given (tests, or everything in one place) each maps to the same path below
// that root, so the folders exist either way.
struct DeviceFolderRule {
  const char16_t* deviceFolder;
  HostBase base;
  const char* hostSubdir;  // below <base>/tunora; "" for that folder itself
  const char* holds;       // what the system keeps there
};
inline constexpr DeviceFolderRule kDeviceFolderTable[] = {
    {u"\\NAND\\ISDBT\\Norvale", HostBase::Config, "", "settings, factory settings, playlists"},
    {u"\\NAND\\ISDBT\\Norvale\\Ondavue\\ChannelList", HostBase::Data, "ChannelList", "channel cache"},
    {u"\\Temp", HostBase::Cache, "", "time-shift buffer and other temporary files"},
};

// Default configuration, first match wins for each item:
//   device root: "--device-root DIR" in argv, $TUNORA_DEVICE_ROOT; then
//                everything lies below it (registry, folders, card). Else
//                the XDG layout: device root $XDG_DATA_HOME/tunora (the
//                scheduler database and anything not in the table), the
//                table's folders under $XDG_CONFIG_HOME/tunora,
//                $XDG_DATA_HOME/tunora and $XDG_CACHE_HOME/tunora, the
//                registry at $XDG_CONFIG_HOME/tunora/registry.txt. Unset or
//                relative XDG variables fall back to ~/.config, ~/.local/share
//                and ~/.cache.
//   program dir: programDirFor(the executable's directory)
//   storage card: "--storage-card DIR" in argv, $TUNORA_STORAGE_CARD ("removable"
//                 there chooses removable media: no card until one is mounted), else
//                 with a device root <device root>/Storage Card, else
//                 userVideosDir()/Tunora
// argv may be empty.
PathConfig defaultPathConfig(const std::vector<std::string>& argv = {});

// Everything below one folder: the device root, the table's folders at their
// device paths below it, the registry file and the card "<root>/Storage Card";
// the program directory as by default. Tools and benchmarks that keep a
// scratch device use this.
PathConfig oneRootPathConfig(const std::filesystem::path& root);

// The program directory for an executable in exeDir: exeDir itself when it
// holds "Setting.xml" (the build tree stages everything beside the programs),
// else <exeDir>/../share/tunora when that folder exists (installed), else exeDir.
std::filesystem::path programDirFor(const std::filesystem::path& exeDir);

// The user's videos folder: $XDG_VIDEOS_DIR, else the XDG_VIDEOS_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Videos.
std::filesystem::path userVideosDir();

// Installs a configuration (creating the device root and card folders) and
// tells the storage-card listeners about cards that came or went.
void configurePaths(const PathConfig& config);
// The installed configuration (defaultPathConfig() on first use).
PathConfig currentPathConfig();

// Device path -> host path; nullopt for a path that is empty, not rooted at
// '\' or climbs above the root.
std::optional<std::filesystem::path> toHostPath(StringView16 devicePath);
std::optional<std::filesystem::path> toHostPath(std::string_view devicePathUtf8);
// Host path -> device path; nullopt when the host path lies outside every root.
std::optional<String16> toDevicePath(const std::filesystem::path& hostPath);

// Lexical normalisation of a device path: '/' becomes '\', repeated
// separators and "." go, ".." climbs; nullopt when it climbs above '\' or is
// not rooted. The result starts with '\' and has no trailing '\' (except "\").
std::optional<String16> normalizeDevicePath(StringView16 devicePath);

// "\Program Files\Tunora\" with the trailing separator.
String16 programDirectory();
// The directory part of a device path including its trailing '\'.
String16 deviceDirectoryOf(StringView16 devicePath);
// The last component of a device path.
String16 deviceFileNameOf(StringView16 devicePath);
// Joins with exactly one '\' between the parts.
String16 joinDevicePath(StringView16 dir, StringView16 name);

// Storage cards: the mounted cards, and changes to them. Tests and the
// removable-media watcher insert and remove cards; listeners hear of each
// change after it took effect (arrived = true for an insertion).
std::vector<StorageCardMount> storageCards();
void insertStorageCard(const StorageCardMount& card);
void removeStorageCard(StringView16 name);
using StorageCardListener = std::function<void(const StorageCardMount& card, bool arrived)>;
int addStorageCardListener(StorageCardListener listener);
void removeStorageCardListener(int id);

}  // namespace plat
