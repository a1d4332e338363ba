// What the file browser shows and returns, apart from its windows: the
// storage folders the root may show, the hidden folder names, one folder's
// listing split into folders and the files of the two type lists, the file
// type to show, and the selection collected from ticked rows.
//
// Bounds (paths are kept in 260-character buffers on the device):
// - a folder whose path (with its separator) would reach kMaxPath characters
//   is not entered (FolderPathFits) and the user is told;
// - a file whose full path would not fit is left out of the listing;
// - a storage folder name must fit 20 characters with its terminator;
// - at most kMaxHiddenFolders hidden names are kept (the first ones).
#pragma once
#include <cstdint>
#include <vector>

#include "app/skin/skin_document.h"
#include "plat/text.h"

namespace tunora::windows::browser {

inline constexpr size_t kMaxPath = 260;           // characters with the terminator
inline constexpr size_t kMaxStorageFolder = 19;   // 20 with the terminator
inline constexpr size_t kMaxHiddenFolders = 128;
inline constexpr size_t kNameListGrowth = 512;

// Request flag bits.
inline constexpr uint32_t kShowUsbDisk = 0x1, kShowCard = 0x2, kShowFlash = 0x4;
inline constexpr uint32_t kStorageFlagMask = 0x7;
// Bits 16-31: initial file type + 1.
constexpr uint32_t initialTypeOf(uint32_t flags) { return flags >> 16; }

// The storage folder names (no separators) of the kinds whose flag is set;
// empty for a kind not asked for or not found.
struct StorageFolders {
  plat::String16 usbDisk, card, flash;
};
StorageFolders readStorageFolders(uint32_t flags);

// "InvisibleFolders" of the common configuration: at most the first
// kMaxHiddenFolders names, each cut to kMaxPath - 1 characters.
std::vector<plat::String16> readHiddenFolders(skin::SkinDocument* commConfig);

// Sorted name lists of one folder.
struct Listing {
  std::vector<plat::String16> folders, files0, files1;
  bool ok = false;           // the folder could be listed
  uint32_t errorCode = 0;    // the system error code when not
};

struct ListingRules {
  bool rootFilter = false;   // any request flag set
  StorageFolders storage;
  const std::vector<plat::String16>* hidden = nullptr;
  const std::vector<plat::String16>* list0 = nullptr;  // extensions without the dot
  const std::vector<plat::String16>* list1 = nullptr;
};

// The search pattern of a folder: path + "*" for the root "\", else
// path + "\*".
plat::String16 SearchPattern(plat::StringView16 folder);
// Lists `folder`. Without a listing (the first search failed) writes
// "Invalid file handle. Error is %u\n" to the debug output.
Listing ListFolder(plat::StringView16 folder, const ListingRules& rules);
// Inserts keeping ascending order without regard to case; an equal name goes
// after the names equal to it. Capacity grows in steps of kNameListGrowth.
void InsertSorted(std::vector<plat::String16>& names, plat::String16 name);
// Whether `name` (a file name) has one of the extensions.
bool ExtensionIn(plat::StringView16 name, const std::vector<plat::String16>& extensions);

// "folder\" + name with exactly one separator ("\" + name at the root).
plat::String16 JoinPath(plat::StringView16 folder, plat::StringView16 name);
// The folder above (cut at the last '\', "\" when that was the first).
plat::String16 ParentFolder(plat::StringView16 folder);
// Entering `name` inside `folder` keeps the path below kMaxPath characters
// (with room for the separator that a file below it needs).
bool FolderPathFits(plat::StringView16 folder, plat::StringView16 name);

// The type to show after a listing when the user chose none: 1 when only
// list-1 files were found, else 0.
int32_t AutomaticType(const Listing& listing);

// One row of the list.
enum class ItemKind : int32_t { Up = 0, Folder = 1, File = 2 };
struct ListItem {
  int32_t position = 0;
  ItemKind kind = ItemKind::File;
  plat::String16 name;
  bool ticked = false;
};

// Multi-selection: every ticked item's path joins the selection (once), every
// unticked item's path leaves it; paths of other folders stay. At most
// `limit` paths are kept.
void CollectTicked(std::vector<plat::String16>& selection, plat::StringView16 folder,
                   const std::vector<ListItem>& items, size_t limit = SIZE_MAX);

}  // namespace tunora::windows::browser
