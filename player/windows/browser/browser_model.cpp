/*
 * Builds what the file browser shows without touching any window. The storage folder names come
 * from the storage profiles and the hidden names from the common configuration. ListFolder reads
 * one folder through plat::findFiles and keeps folders and the files of two extension lists in
 * name lists sorted without regard to case, using SearchPattern, JoinPath, ExtensionIn and
 * InsertSorted. At the root, the root filter keeps only the configured storage folders; hidden
 * names are dropped only directly inside the flash or card folder. CollectTicked merges the ticked
 * file rows of one folder into a selection of full paths.
 */
#include "windows/browser/browser_model.h"

#include <algorithm>
#include <string>

#include "app/storage/storage_profiles.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace tunora::windows::browser {

// A kind's folder is read only when its flag bit is set, so flags 0x5 fill usbDisk and flash and
// leave card empty.
StorageFolders readStorageFolders(uint32_t flags) {
  StorageFolders s;
  if (flags & kShowUsbDisk) s.usbDisk = storage::profileFolder(storage::kUsbDiskProfiles, kMaxStorageFolder);
  if (flags & kShowCard) s.card = storage::profileFolder(storage::kCardProfiles, kMaxStorageFolder);
  if (flags & kShowFlash) s.flash = storage::profileFolder(storage::kFlashProfiles, kMaxStorageFolder);
  return s;
}

std::vector<plat::String16> readHiddenFolders(skin::SkinDocument* commConfig) {
  std::vector<plat::String16> names;
  if (!commConfig) return names;
  // A missing count counts as 0. The next line turns a negative count into 0 and caps it, so a
  // count of 200 reads keys InvisibleFolders0 to InvisibleFolders127.
  const int32_t count = commConfig->getNumber("InvisibleFolders", "InvisibleFoldersNum").value_or(0);
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), kMaxHiddenFolders);
  for (size_t i = 0; i < n; ++i) {
    const auto value = commConfig->getString("InvisibleFolders", "InvisibleFolders" + std::to_string(i));
    // A missing key still adds an empty name, so the list keeps one entry per index.
    plat::String16 name = value ? plat::utf8ToUtf16(*value) : plat::String16();
    // 259 characters, so the name fits a 260-character buffer with its terminator.
    if (name.size() > kMaxPath - 1) name.resize(kMaxPath - 1);
    names.push_back(std::move(name));
  }
  return names;
}

plat::String16 SearchPattern(plat::StringView16 folder) {
  plat::String16 p(folder);
  // The root "\" gives "\*" and "\Card" gives "\Card\*", so no separator is doubled.
  if (folder == u"\\") return p + u"*";
  return p + u"\\*";
}

void InsertSorted(std::vector<plat::String16>& names, plat::String16 name) {
  // Capacity grows in fixed steps of 512 names, not by the vector's own growth rule.
  if (names.size() == names.capacity()) names.reserve(names.capacity() + kNameListGrowth);
  // upper_bound puts the new name after any names equal to it without regard to case: inserting
  // "abc" into ["ABC", "b"] gives ["ABC", "abc", "b"].
  const auto at = std::upper_bound(names.begin(), names.end(), name, [](const plat::String16& a, const plat::String16& b) {
    return plat::compareNoCase(a, b) < 0;
  });
  names.insert(at, std::move(name));
}

bool ExtensionIn(plat::StringView16 name, const std::vector<plat::String16>& extensions) {
  // The extension follows the last dot, so "a.b.MP3" gives "MP3". A name without a dot never
  // matches.
  const size_t dot = name.rfind(u'.');
  if (dot == plat::StringView16::npos) return false;
  const plat::StringView16 ext = name.substr(dot + 1);
  // Empty entries in the extension list are skipped and never match.
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const plat::String16& e) { return !e.empty() && plat::equalsNoCase(e, ext); });
}

plat::String16 JoinPath(plat::StringView16 folder, plat::StringView16 name) {
  plat::String16 p(folder);
  // A separator is added unless the folder already ends with one: "\" + "x" gives "\x", "\Card" +
  // "x" gives "\Card\x", and an empty folder gives "\x".
  if (p.empty() || p.back() != u'\\') p += u'\\';
  return p + plat::String16(name);
}

plat::String16 ParentFolder(plat::StringView16 folder) {
  const size_t cut = folder.rfind(u'\\');
  // Without a separator, or with only the leading one, the parent is the root: "\Card\Music" gives
  // "\Card" and "\Card" gives "\".
  if (cut == plat::StringView16::npos || cut == 0) return u"\\";
  return plat::String16(folder.substr(0, cut));
}

// Example: folder "\A" with a 254-character name joins to 257 characters, and 257 + 2 = 259 < 260
// fits; a 255-character name gives 260 and does not.
bool FolderPathFits(plat::StringView16 folder, plat::StringView16 name) {
  // The folder's path, a separator and at least one character of a name
  // below it, and the terminator.
  return JoinPath(folder, name).size() + 2 < kMaxPath;
}

namespace {

// Empty configured names are skipped, so a storage kind that was not asked for matches nothing.
bool matchesAny(plat::StringView16 name, std::initializer_list<const plat::String16*> folders) {
  for (const plat::String16* f : folders)
    if (!f->empty() && plat::equalsNoCase(*f, name)) return true;
  return false;
}

// Only the exact pattern of the flash or card folder, such as "\Flash\*", qualifies. The USB disk
// folder and deeper folders do not.
bool hiddenHere(plat::StringView16 pattern, const ListingRules& r) {
  for (const plat::String16* f : {&r.storage.flash, &r.storage.card})
    if (!f->empty() && plat::equalsNoCase(pattern, u"\\" + *f + u"\\*")) return true;
  return false;
}

}  // namespace

Listing ListFolder(plat::StringView16 folder, const ListingRules& rules) {
  Listing out;
  const plat::String16 pattern = SearchPattern(folder);
  std::vector<plat::FindEntry> entries;
  // On failure the listing has ok false, no names, and the low 16 bits of the status as its error
  // code.
  const plat::Status st = plat::findFiles(pattern, &entries);
  if (plat::failed(st)) {
    out.errorCode = static_cast<uint32_t>(st) & 0xFFFF;
    plat::debugPrintf("Invalid file handle. Error is %u\n", out.errorCode);
    return out;
  }
  out.ok = true;
  // At the root with the filter on, only entries named like a configured storage folder pass.
  const bool atRoot = rules.rootFilter && pattern == u"\\*";
  const bool hideNames = rules.rootFilter && rules.hidden && hiddenHere(pattern, rules);
  for (plat::FindEntry& e : entries) {
    if (atRoot && !matchesAny(e.name, {&rules.storage.usbDisk, &rules.storage.card, &rules.storage.flash}))
      continue;
    if (hideNames && std::any_of(rules.hidden->begin(), rules.hidden->end(),
                                 [&](const plat::String16& h) { return plat::equalsNoCase(h, e.name); }))
      continue;
    // Folders skip the extension and length checks; FolderPathFits is checked when a folder is
    // entered.
    if (e.attributes & plat::kAttrDirectory) {
      InsertSorted(out.folders, std::move(e.name));
      continue;
    }
    // A file whose full path would not fit a path buffer cannot be opened
    // or kept in a playlist: it is not offered.
    if (JoinPath(folder, e.name).size() >= kMaxPath) continue;
    // A file whose extension is in both lists is copied into files0 first and then moved into
    // files1. The else branch keeps it from going into files0 a second time.
    const bool in0 = rules.list0 && ExtensionIn(e.name, *rules.list0);
    const bool in1 = rules.list1 && ExtensionIn(e.name, *rules.list1);
    if (in0 && in1) InsertSorted(out.files0, e.name);
    if (in1) InsertSorted(out.files1, std::move(e.name));
    else if (in0) InsertSorted(out.files0, std::move(e.name));
  }
  return out;
}

// Example: no list-0 files and three list-1 files give 1; a folder with no files at all gives 0.
int32_t AutomaticType(const Listing& listing) {
  return listing.files0.empty() && !listing.files1.empty() ? 1 : 0;
}

// Folder and Up rows are ignored. Paths are compared exactly as JoinPath builds them.
void CollectTicked(std::vector<plat::String16>& selection, plat::StringView16 folder,
                   const std::vector<ListItem>& items, size_t limit) {
  for (const ListItem& item : items) {
    if (item.kind != ItemKind::File) continue;  // only files are ticked
    const plat::String16 path = JoinPath(folder, item.name);
    const auto at = std::find(selection.begin(), selection.end(), path);
    if (item.ticked) {
      // Once the limit is reached, further ticked paths are dropped, while unticked rows still
      // remove their paths.
      if (at == selection.end() && selection.size() < limit) selection.push_back(path);
    } else if (at != selection.end()) {
      selection.erase(at);
    }
  }
}

}  // namespace tunora::windows::browser
