// Device path <-> host path mapping. See paths.h for the rules.
//
// The configuration and the storage-card listeners are process state guarded
// by one mutex. File-system look-ups work on a copy of the configuration, so
// no lock is held while the disk is read, and listeners are called from a
// copied list after the lock is released.
#include "plat/paths.h"
#include "plat/removable_media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/system.h"
#include "plat/text.h"

namespace plat {
namespace fs = std::filesystem;

namespace {

// Process-wide path state. `config` stays empty until `configLocked` builds the default or
// `configurePaths` installs one. `listeners` is keyed by id, so `notify` visits them in id order,
// which is the order they were added.
struct PathState {
  std::mutex mutex;
  std::optional<PathConfig> config;
  std::map<int, StorageCardListener> listeners;
  int nextListenerId = 1;
};

// A function-local static is built on first call and that construction is thread-safe, so every
// caller shares one `PathState`.
PathState& state() {
  static PathState s;
  return s;
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Splits a normalised device path ("\a\b") into its components.
std::vector<String16> splitNormalized(StringView16 normalized) {
  // Runs of backslashes are skipped, so "\a\\b" gives {"a","b"} and "\" gives no parts. Only '\\'
  // splits here because the input is already normalised.
  std::vector<String16> parts;
  size_t i = 0;
  while (i < normalized.size()) {
    while (i < normalized.size() && normalized[i] == u'\\') ++i;
    size_t start = i;
    while (i < normalized.size() && normalized[i] != u'\\') ++i;
    if (i > start) parts.emplace_back(normalized.substr(start, i - start));
  }
  return parts;
}

// An empty path is skipped. Existing folders are not an error, and missing parents are created. A
// failure is only written to the debug output; callers go on regardless.
void createFolder(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) debugOut("paths: cannot create folder " + dir.string() + ": " + ec.message());
}

// Finds the entry of dir whose name equals name without regard to ASCII case;
// an exact spelling wins, otherwise the first match in name order so the
// choice does not depend on directory order. Empty when there is none.
std::string findNoCase(const fs::path& dir, const std::string& name) {
  // `lstat` does not follow links, so an exact name that is a dangling link still counts as found
  // without scanning the directory.
  struct stat st;
  if (::lstat((dir / name).c_str(), &st) == 0) return name;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  std::string best;
  // Example: dir holds "Music" and "MUSIC" and name is "music". There is no exact entry, both
  // match, and "MUSIC" wins because 'U' sorts before 'u' bytewise.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string candidate = it->path().filename().string();
    if (equalsNoCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

// The fallback keeps the input when `absolute` fails. `lexically_normal` removes "." and ".." by
// text alone, without resolving links.
fs::path absoluteNormal(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  fs::path n = abs.lexically_normal();
  // "a/b/" normalises to "a/b/"; drop the empty last element.
  if (!n.empty() && !n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

// Relative part of path below root, or nullopt when path is not inside root.
std::optional<fs::path> relativeInside(const fs::path& path, const fs::path& root) {
  // Examples with root "/r": "/r/x/y" gives "x/y", "/r" gives "." and so an empty path meaning the
  // root itself, and "/s" gives "../s" and so nullopt.
  if (root.empty()) return std::nullopt;
  fs::path rel = path.lexically_relative(root);
  if (rel.empty()) return std::nullopt;
  if (rel == ".") return fs::path();
  auto first = rel.begin();
  if (first != rel.end() && *first == "..") return std::nullopt;
  return rel;
}

// An unset variable and an empty one both yield "".
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Value of "--option VALUE" or "--option=VALUE" in argv; empty when absent.
std::string optionValue(const std::vector<std::string>& argv, std::string_view option) {
  // The first match wins. A bare option as the last argument has no value and the scan goes on.
  // "--opt=" with nothing after '=' fails the size test, so it never matches.
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == option && i + 1 < argv.size()) return argv[i + 1];
    if (a.size() > option.size() + 1 && a.compare(0, option.size(), option) == 0 &&
        a[option.size()] == '=')
      return a.substr(option.size() + 1);
  }
  return {};
}

// Listeners are copied under the lock and called after it is released. A listener may therefore
// add or remove listeners or change cards without deadlocking on the non-recursive mutex. Every
// change goes to every copied listener, in the order of `changes`.
void notify(const std::vector<std::pair<StorageCardMount, bool>>& changes) {
  if (changes.empty()) return;
  std::vector<StorageCardListener> listeners;
  {
    std::lock_guard lock(state().mutex);
    for (auto& [id, l] : state().listeners) listeners.push_back(l);
  }
  for (const auto& [card, arrived] : changes)
    for (const auto& l : listeners) l(card, arrived);
}

// The caller must hold `state().mutex`. On first use this builds the default configuration and
// creates its folders while still holding the lock.
PathConfig& configLocked() {
  PathState& s = state();
  if (!s.config) {
    s.config = defaultPathConfig();
    createFolder(s.config->deviceRoot);
    for (const auto& f : s.config->folders) createFolder(f.hostDir);
    for (const auto& c : s.config->storageCards) createFolder(c.hostDir);
  }
  return *s.config;
}

// An XDG base directory: the variable when it holds an absolute path (the
// base-directory rules say to ignore relative ones), else $HOME/<fallback>.
fs::path homeDir() {
  // Falls back to the system temp directory when `HOME` is unset or empty. If that also fails, the
  // result is an empty path.
  const std::string home = envOr("HOME");
  if (!home.empty()) return home;
  std::error_code ec;
  return fs::temp_directory_path(ec);
}

// Example: `XDG_CONFIG_HOME` unset or relative and `HOME`=/home/u gives /home/u/.config.
fs::path xdgBase(const char* variable, const char* homeFallback) {
  const std::string value = envOr(variable);
  if (!value.empty() && fs::path(value).is_absolute()) return fs::path(value);
  return homeDir() / homeFallback;
}

// Each base gets a "tunora" subfolder. `Data`, and any value not listed, falls through to the data
// directory.
fs::path baseFolder(HostBase base) {
  switch (base) {
    case HostBase::Config: return xdgBase("XDG_CONFIG_HOME", ".config") / "tunora";
    case HostBase::Cache: return xdgBase("XDG_CACHE_HOME", ".cache") / "tunora";
    case HostBase::Data: break;
  }
  return xdgBase("XDG_DATA_HOME", ".local/share") / "tunora";
}

// The host path of a normalised device folder below a device root.
fs::path belowRoot(const fs::path& root, StringView16 deviceFolder) {
  // Example: root "/r" and device folder "\A\B" give "/r/A/B".
  fs::path host = root;
  for (const auto& part : splitNormalized(deviceFolder)) host /= utf16ToUtf8(part);
  return host;
}

// "$HOME/Videos" or "/abs/path" from a user-dirs.dirs value; empty otherwise.
fs::path userDirsValue(std::string value, const std::string& home) {
  // Surrounding quotes are stripped once. Only a leading "$HOME" is expanded: with home "/home/u",
  // "$HOME/Videos" becomes "/home/u/Videos", since `substr(5)` keeps the slash. Relative values
  // give an empty path.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.rfind("$HOME", 0) == 0) {
    if (home.empty()) return {};
    return fs::path(home + value.substr(5));
  }
  if (!value.empty() && value.front() == '/') return fs::path(value);
  return {};
}

}  // namespace

// Setting.xml beside the executable selects the executable's own folder. Otherwise
// <exe>/../share/tunora is used when it is a directory, else the executable's folder. Query errors
// count as "not there".
fs::path programDirFor(const fs::path& exeDir) {
  std::error_code ec;
  if (fs::is_regular_file(exeDir / "Setting.xml", ec)) return exeDir;
  const fs::path installed = (exeDir / ".." / "share" / "tunora").lexically_normal();
  if (fs::is_directory(installed, ec)) return installed;
  return exeDir;
}

// Precedence: an absolute `XDG_VIDEOS_DIR`, then the user-dirs.dirs entry, then $HOME/Videos.
fs::path userVideosDir() {
  const std::string home = envOr("HOME");
  const std::string fromEnv = envOr("XDG_VIDEOS_DIR");
  if (!fromEnv.empty() && fs::path(fromEnv).is_absolute()) return fromEnv;
  // The desktop's own record of the user folders: lines XDG_VIDEOS_DIR="$HOME/Videos".
  std::string text;
  // The read is capped at 64 KiB. A missing or unreadable file goes straight to the fallback.
  if (succeeded(readWholeFileHost(xdgBase("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", &text, 64 * 1024))) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      const std::string key = "XDG_VIDEOS_DIR=";
      // Only lines starting exactly with the key are used, so commented-out lines are skipped. A
      // later valid line is tried if an earlier one is rejected.
      if (line.rfind(key, 0) != 0) continue;
      fs::path dir = userDirsValue(line.substr(key.size()), home);
      // A folder set to $HOME itself means the desktop turned it off.
      if (!dir.empty() && absoluteNormal(dir) != absoluteNormal(home)) return dir;
    }
  }
  return homeDir() / "Videos";
}

// Everything lies under one root: the registry file, each table folder at its device path, and the
// "Storage Card" folder. The program folder is still found from the executable.
PathConfig oneRootPathConfig(const fs::path& root) {
  PathConfig config;
  config.deviceRoot = absoluteNormal(root);
  config.registryFile = config.deviceRoot / "registry.txt";
  for (const auto& rule : kDeviceFolderTable)
    config.folders.push_back({rule.deviceFolder, belowRoot(config.deviceRoot, rule.deviceFolder)});
  config.programDir = absoluteNormal(programDirFor(executableDir()));
  config.storageCards.push_back({u"Storage Card", config.deviceRoot / "Storage Card"});
  return config;
}

// The command line overrides the environment for both the root and the card.
PathConfig defaultPathConfig(const std::vector<std::string>& argv) {
  std::string root = optionValue(argv, "--device-root");
  if (root.empty()) root = envOr("TUNORA_DEVICE_ROOT");
  PathConfig config;
  if (!root.empty()) {
    config = oneRootPathConfig(root);
  } else {
    config.deviceRoot = absoluteNormal(baseFolder(HostBase::Data));
    config.registryFile = absoluteNormal(baseFolder(HostBase::Config) / "registry.txt");
    for (const auto& rule : kDeviceFolderTable)
      config.folders.push_back({rule.deviceFolder, absoluteNormal(baseFolder(rule.base) / rule.hostSubdir)});
    config.programDir = absoluteNormal(programDirFor(executableDir()));
    config.storageCards.push_back({u"Storage Card", absoluteNormal(userVideosDir() / "Tunora")});
  }
  std::string card = optionValue(argv, "--storage-card");
  if (card.empty()) card = envOr("TUNORA_STORAGE_CARD");
  // `kRemovableMediaCard` drops every fixed card and switches to removable media.
  if (card == kRemovableMediaCard) {
    config.storageCards.clear();
    config.removableMediaCard = true;
  } else if (!card.empty()) {
    // `front()` is valid here because both branches above add exactly one card.
    config.storageCards.front().hostDir = absoluteNormal(card);
  }
  return config;
}

// Host paths are made absolute and normal, and folder mounts whose device path does not normalise,
// or is the root itself, are dropped. Folders are created before the lock is taken.
void configurePaths(const PathConfig& config) {
  PathConfig installed = config;
  installed.deviceRoot = absoluteNormal(config.deviceRoot);
  installed.programDir = absoluteNormal(config.programDir);
  for (auto& c : installed.storageCards) c.hostDir = absoluteNormal(c.hostDir);
  if (!installed.registryFile.empty()) installed.registryFile = absoluteNormal(installed.registryFile);
  std::vector<FolderMount> folders;
  for (const auto& f : config.folders) {
    std::optional<String16> device = normalizeDevicePath(f.deviceFolder);
    if (!device || *device == u"\\") {
      debugOut("paths: ignoring folder mount " + utf16ToUtf8(f.deviceFolder));
      continue;
    }
    folders.push_back({*device, absoluteNormal(f.hostDir)});
  }
  installed.folders = std::move(folders);
  createFolder(installed.deviceRoot);
  for (const auto& f : installed.folders) createFolder(f.hostDir);
  for (const auto& c : installed.storageCards) createFolder(c.hostDir);

  std::vector<std::pair<StorageCardMount, bool>> changes;
  {
    std::lock_guard lock(state().mutex);
    // This reads the config directly rather than through `configLocked`, so no defaults are built.
    // When nothing was installed yet, every new card counts as an arrival.
    std::vector<StorageCardMount> old = state().config ? state().config->storageCards
                                                       : std::vector<StorageCardMount>{};
    // Example: old "Storage Card"→/a and new "storage card"→/b have equal names but different
    // folders, so listeners hear the removal of /a and then the arrival of /b.
    auto sameCard = [](const StorageCardMount& a, const StorageCardMount& b) {
      return equalsNoCase(a.name, b.name) && a.hostDir == b.hostDir;
    };
    for (const auto& o : old)
      if (std::none_of(installed.storageCards.begin(), installed.storageCards.end(),
                       [&](const auto& n) { return sameCard(o, n); }))
        changes.emplace_back(o, false);
    for (const auto& n : installed.storageCards)
      if (std::none_of(old.begin(), old.end(), [&](const auto& o) { return sameCard(o, n); }))
        changes.emplace_back(n, true);
    // The diff and the install happen under one lock, so a concurrent `insertStorageCard` cannot
    // slip between them.
    state().config = installed;
  }
  notify(changes);
}

// Returns a copy, so callers can read the disk without holding the lock. The default is built on
// first call.
PathConfig currentPathConfig() {
  std::lock_guard lock(state().mutex);
  return configLocked();
}

// The path must start with '/' or '\'. Example: "/a//./b/../c" gives "\a\c", "\a\.." gives "\",
// and "\.." or an embedded NUL gives nullopt.
std::optional<String16> normalizeDevicePath(StringView16 devicePath) {
  if (devicePath.empty() || !isSeparator(devicePath.front())) return std::nullopt;
  std::vector<StringView16> parts;
  size_t i = 0;
  while (i < devicePath.size()) {
    while (i < devicePath.size() && isSeparator(devicePath[i])) ++i;
    size_t start = i;
    while (i < devicePath.size() && !isSeparator(devicePath[i])) ++i;
    StringView16 part = devicePath.substr(start, i - start);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (parts.empty()) return std::nullopt;  // would climb above '\'
      parts.pop_back();
      continue;
    }
    if (part.find(u'\0') != StringView16::npos) return std::nullopt;
    parts.push_back(part);
  }
  String16 out;
  for (auto p : parts) {
    out += u'\\';
    out += p;
  }
  if (out.empty()) out.push_back(u'\\');  // the root; assigning a literal here trips GCC 12's -Wrestrict
  return out;
}

// The device path is normalised first, so an invalid path gives nullopt before the configuration
// is read.
std::optional<fs::path> toHostPath(StringView16 devicePath) {
  std::optional<String16> normalized = normalizeDevicePath(devicePath);
  if (!normalized) return std::nullopt;
  std::vector<String16> parts = splitNormalized(*normalized);
  PathConfig config = currentPathConfig();

  // The longest device prefix with a host folder of its own wins; with none,
  // the path lies below the device root.
  fs::path base = config.deviceRoot;
  size_t first = 0;
  // Matching ignores case. Only a strictly longer prefix replaces the current best, so on a tie
  // the earlier candidate (the program folder, then cards, then folders) wins. Example: folders
  // "\A"→/x and "\A\B"→/y map "\a\b\c" to /y with first=2.
  auto consider = [&](const std::vector<String16>& prefix, const fs::path& host) {
    if (prefix.size() <= first || prefix.size() > parts.size()) return;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (!equalsNoCase(parts[i], prefix[i])) return;
    base = host;
    first = prefix.size();
  };
  consider({u"Program Files", u"Tunora"}, config.programDir);
  for (const auto& card : config.storageCards) consider({card.name}, card.hostDir);
  for (const auto& folder : config.folders) consider(splitNormalized(folder.deviceFolder), folder.hostDir);

  // Resolve each existing component without regard to case; once one is
  // missing, the rest keep the spelling given.
  bool existing = true;
  // Once a component is missing, nothing below it can exist, so the remaining components are
  // appended without disk look-ups. "\" yields the device root.
  for (size_t i = first; i < parts.size(); ++i) {
    std::string name = utf16ToUtf8(parts[i]);
    if (existing) {
      std::string found = findNoCase(base, name);
      if (found.empty()) {
        existing = false;
      } else {
        name = found;
      }
    }
    base /= name;
  }
  return base;
}

std::optional<fs::path> toHostPath(std::string_view devicePathUtf8) {
  // The temporary UTF-16 string lives to the end of the full expression, so the view stays valid
  // for the call.
  return toHostPath(StringView16(utf8ToUtf16(devicePathUtf8)));
}

// `hostPath` is made absolute and normal before matching, so relative and dotted paths compare
// correctly.
std::optional<String16> toDevicePath(const fs::path& hostPath) {
  PathConfig config = currentPathConfig();
  fs::path path = absoluteNormal(hostPath);

  // The most specific root wins: the program folder or a card may lie inside
  // the device root.
  std::optional<fs::path> bestRel;
  String16 bestPrefix;
  size_t bestDepth = 0;
  auto consider = [&](const fs::path& root, const String16& prefix) {
    std::optional<fs::path> rel = relativeInside(path, root);
    if (!rel) return;
    // Depth counts path elements including the root directory: /d has 2 and /d/Storage Card has 3.
    // A file under the card therefore maps to "\Storage Card\..." and not through the device root.
    size_t depth = static_cast<size_t>(std::distance(root.begin(), root.end()));
    if (!bestRel || depth > bestDepth) {
      bestRel = rel;
      bestPrefix = prefix;
      bestDepth = depth;
    }
  };
  consider(config.deviceRoot, u"");
  consider(config.programDir, kProgramDirDevice);
  for (const auto& card : config.storageCards) consider(card.hostDir, u"\\" + card.name);
  for (const auto& folder : config.folders) consider(folder.hostDir, folder.deviceFolder);
  // A path outside every root has no device form.
  if (!bestRel) return std::nullopt;

  String16 out = bestPrefix;
  for (const auto& part : *bestRel) {
    // A path equal to a root adds no parts. The device root's empty prefix then falls back to "\".
    if (part.empty() || part == ".") continue;
    out += u'\\';
    out += utf8ToUtf16(part.string());
  }
  if (out.empty()) out.push_back(u'\\');  // the root; assigning a literal here trips GCC 12's -Wrestrict
  return out;
}

// The device program folder with a trailing backslash.
String16 programDirectory() { return String16(kProgramDirDevice) + u"\\"; }

// Either separator counts, and the trailing one is kept: "\a\b.txt" gives "\a\". A name without a
// separator gives "".
String16 deviceDirectoryOf(StringView16 devicePath) {
  size_t pos = devicePath.find_last_of(u"\\/");
  if (pos == StringView16::npos) return {};
  return String16(devicePath.substr(0, pos + 1));
}

// "\a\b.txt" gives "b.txt", a bare name comes back unchanged, and a trailing separator gives "".
String16 deviceFileNameOf(StringView16 devicePath) {
  size_t pos = devicePath.find_last_of(u"\\/");
  if (pos == StringView16::npos) return String16(devicePath);
  return String16(devicePath.substr(pos + 1));
}

// Exactly one backslash joins the parts: "\a\" plus "\b" gives "\a\b". A dir made only of
// separators ends up as "\b".
String16 joinDevicePath(StringView16 dir, StringView16 name) {
  if (dir.empty()) return String16(name);
  while (!dir.empty() && isSeparator(dir.back())) dir.remove_suffix(1);
  while (!name.empty() && isSeparator(name.front())) name.remove_prefix(1);
  String16 out(dir);
  out += u'\\';
  out += name;
  return out;
}

// A copy, built from the default configuration if none is installed.
std::vector<StorageCardMount> storageCards() { return currentPathConfig().storageCards; }

// Names match ignoring case. The same name with the same folder changes nothing and notifies
// nobody. The same name with a new folder is reported as a removal of the old folder and then an
// arrival of the new one. A new name is appended.
void insertStorageCard(const StorageCardMount& card) {
  StorageCardMount inserted = card;
  inserted.hostDir = absoluteNormal(card.hostDir);
  std::vector<std::pair<StorageCardMount, bool>> changes;
  {
    std::lock_guard lock(state().mutex);
    auto& cards = configLocked().storageCards;
    auto it = std::find_if(cards.begin(), cards.end(),
                           [&](const auto& c) { return equalsNoCase(c.name, inserted.name); });
    if (it != cards.end()) {
      if (it->hostDir == inserted.hostDir) return;  // already there: nothing changes
      changes.emplace_back(*it, false);
      *it = inserted;
    } else {
      cards.push_back(inserted);
    }
    changes.emplace_back(inserted, true);
  }
  notify(changes);
}

// Only the first case-insensitive match is removed. An unknown name changes nothing and notifies
// nobody.
void removeStorageCard(StringView16 name) {
  std::vector<std::pair<StorageCardMount, bool>> changes;
  {
    std::lock_guard lock(state().mutex);
    auto& cards = configLocked().storageCards;
    auto it = std::find_if(cards.begin(), cards.end(),
                           [&](const auto& c) { return equalsNoCase(c.name, name); });
    if (it == cards.end()) return;
    changes.emplace_back(*it, false);
    cards.erase(it);
  }
  notify(changes);
}

// Ids count up from 1, so 0 is never handed out.
int addStorageCardListener(StorageCardListener listener) {
  std::lock_guard lock(state().mutex);
  int id = state().nextListenerId++;
  state().listeners.emplace(id, std::move(listener));
  return id;
}

// An unknown id is ignored. A listener removed while `notify` runs may still get that round's
// calls, because `notify` works on its copied list.
void removeStorageCardListener(int id) {
  std::lock_guard lock(state().mutex);
  state().listeners.erase(id);
}

}  // namespace plat
