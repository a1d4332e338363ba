// The playlist manager, its playlist and item wrappers.
#include <libxml/parser.h>

#include <filesystem>
#include <memory>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/paths.h"
#include "playlists/playlist_document.h"
#include "vexo/playlist.h"

namespace vexo::playlists {
namespace {

// The element names of playlists and their items; the default helpers match them without regard to
// ASCII case, while GetPlaylistCount passes exact and counts only lower-case "list" children.
constexpr std::string_view kList = "list";
constexpr std::string_view kItem = "item";
constexpr char kNameAttribute[] = "name";
// Largest "Playlist.xml" read into memory.
constexpr uint64_t kMaxFileBytes = 16ull << 20;

using SharedDocument = std::shared_ptr<PlaylistDocument>;

// libxml2 takes attribute names as xmlChar, so the char constant is reinterpreted rather than
// copied.
const xmlChar* attrName() { return reinterpret_cast<const xmlChar*>(kNameAttribute); }

// Converts the UTF-8 text to UTF-16 and copies it bounded by capacity; S_FALSE reports that the
// text did not fit with room to spare, e.g. 5 characters into capacity 5 gives S_FALSE, into
// capacity 6 gives S_OK.
Status copyOut(std::string_view utf8, char16_t* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return plat::E_INVALIDARG;
  plat::String16 text = plat::utf8ToUtf16(utf8);
  plat::copyBounded(buffer, capacity, text);
  return capacity > text.size() ? plat::S_OK : plat::S_FALSE;
}

// Identity-only objects: the playlist interfaces carry no identifier, so
// QueryInterface answers IUnknown alone (McObject skips interfaces without one).
class PlaylistItem final : public McObject<IVexoCmnPlaylistItem> {
 public:
  // gen_ reads doc_ after the move; this works because doc_ is declared before gen_, so keep that
  // member order. doc must not be null.
  PlaylistItem(SharedDocument doc, xmlNodePtr node) : doc_(std::move(doc)), node_(node), gen_(doc_->generation()) {}

  // Returns the part after the last backslash, e.g. "dir\\song.mp3" gives "song.mp3"; text without
  // a backslash is returned whole, and forward slashes are not split.
  Status GetFileName(char16_t* buffer, uint32_t capacity) override {
    if (buffer == nullptr || capacity == 0) return plat::E_INVALIDARG;
    const xmlChar* text = path();
    if (text == nullptr) return plat::E_FAIL;
    std::string_view full = view(text);
    size_t slash = full.rfind('\\');
    return copyOut(slash == std::string_view::npos ? full : full.substr(slash + 1), buffer, capacity);
  }

  // Returns the stored text unchanged, converted to UTF-16.
  Status GetPath(char16_t* buffer, uint32_t capacity) override {
    if (buffer == nullptr || capacity == 0) return plat::E_INVALIDARG;
    const xmlChar* text = path();
    if (text == nullptr) return plat::E_FAIL;
    return copyOut(view(text), buffer, capacity);
  }

 private:
  ~PlaylistItem() override = default;
  // Null both for a stale wrapper (element removed or document reloaded) and for an item element
  // without text, so callers see E_FAIL in either case.
  const xmlChar* path() const { return doc_->holds(node_, gen_) ? firstText(node_) : nullptr; }

  SharedDocument doc_;
  xmlNodePtr node_;
  uint64_t gen_;
};

// A null node gives a null wrapper, which is how lookups that found nothing answer; a failed
// allocation also gives null.
IVexoCmnPlaylistItem* newItem(const SharedDocument& doc, xmlNodePtr node) {
  if (node == nullptr) return nullptr;
  auto* item = new (std::nothrow) PlaylistItem(doc, node);
  return item ? item->exposed() : nullptr;
}

class Playlist final : public McObject<IVexoCmnPlaylist> {
 public:
  Playlist(SharedDocument doc, xmlNodePtr node) : doc_(std::move(doc)), node_(node), gen_(doc_->generation()) {}

  // Text XML cannot carry is refused with E_FAIL; the document is marked changed before
  // xmlSetProp, so it stays marked even if setting fails.
  Status SetName(const char16_t* name) override {
    if (name == nullptr) return plat::E_INVALIDARG;
    if (!valid()) return plat::E_FAIL;
    plat::StringView16 text(name);
    if (!isXmlText(text)) return plat::E_FAIL;
    doc_->touch();
    return xmlSetProp(node_, attrName(), xml(plat::utf16ToUtf8(text))) ? plat::S_OK : plat::E_FAIL;
  }

  // xmlGetProp returns a fresh copy, freed after copying out; a list element without a name
  // attribute gives E_FAIL.
  Status GetName(char16_t* buffer, uint32_t capacity) override {
    if (buffer == nullptr || capacity == 0) return plat::E_INVALIDARG;
    if (!valid()) return plat::E_FAIL;
    xmlChar* name = xmlGetProp(node_, attrName());
    if (name == nullptr) return plat::E_FAIL;
    Status s = copyOut(view(name), buffer, capacity);
    xmlFree(name);
    return s;
  }

  // A stale wrapper reports 0 rather than failing.
  uint32_t GetItemCount() override { return valid() ? countChildren(node_, kItem) : 0; }

  // Paths compare as exact UTF-8 bytes (case matters), and the index counts only item elements.
  // With duplicates the last one wins, e.g. items "a","b","a" searched for "a" give index 2; index
  // is written only when a wrapper is returned.
  IVexoCmnPlaylistItem* FindItem(const char16_t* path, uint32_t* index) override {
    if (path == nullptr || !valid()) return nullptr;
    std::string wanted = plat::utf16ToUtf8(path);
    xmlNodePtr found = nullptr;
    uint32_t foundIndex = 0;
    uint32_t i = 0;
    for (xmlNodePtr c = node_->children; c != nullptr; c = c->next) {
      if (!isElementNamed(c, kItem)) continue;
      const xmlChar* text = firstText(c);
      if (text != nullptr && view(text) == wanted) {  // the last equal item wins
        found = c;
        foundIndex = i;
      }
      ++i;
    }
    IVexoCmnPlaylistItem* item = newItem(doc_, found);
    if (item != nullptr && index != nullptr) *index = foundIndex;
    return item;
  }

  IVexoCmnPlaylistItem* GetItem(uint32_t index) override {
    return valid() ? newItem(doc_, nthChild(node_, kItem, index)) : nullptr;
  }

  // Unlike SetName, invalid text here is E_INVALIDARG.
  Status AddItem(const char16_t* path, uint32_t* index) override {
    if (path == nullptr) return plat::E_INVALIDARG;
    if (!valid()) return plat::E_FAIL;
    plat::StringView16 text(path);
    if (!isXmlText(text)) return plat::E_INVALIDARG;
    // Text children are stored raw and escaped on output ("&" stays "&").
    doc_->touch();
    // The new element is appended as the last child, so its index is the item count minus one,
    // e.g. three items before the add give index 3.
    if (xmlNewTextChild(node_, nullptr, reinterpret_cast<const xmlChar*>("item"), xml(plat::utf16ToUtf8(text))) ==
        nullptr) {
      return plat::E_OUTOFMEMORY;
    }
    if (index != nullptr) *index = countChildren(node_, kItem) - 1;
    return plat::S_OK;
  }

  // An index past the end is S_OK with nothing done. The removed element is kept by the document,
  // so item wrappers of it fail instead of reading freed memory; later items shift down by one
  // index.
  Status DeleteItem(uint32_t index) override {
    if (!valid()) return plat::E_FAIL;
    if (xmlNodePtr item = nthChild(node_, kItem, index)) doc_->remove(item);
    return plat::S_OK;
  }

  // Moves the item in front of the preceding item element; whitespace or other nodes between them
  // are not moved with it. Index 0 succeeds without a change, an index past the end fails.
  Status MoveItemUp(uint32_t index) override {
    if (!valid()) return plat::E_FAIL;
    xmlNodePtr item = nthChild(node_, kItem, index);
    if (item == nullptr) return plat::E_FAIL;
    if (index == 0) return plat::S_OK;
    xmlNodePtr previous = nthChild(node_, kItem, index - 1);
    doc_->touch();
    return xmlAddPrevSibling(previous, item) ? plat::S_OK : plat::E_FAIL;
  }

  // Places the item after the next item element; the last item succeeds without a change.
  Status MoveItemDown(uint32_t index) override {
    if (!valid()) return plat::E_FAIL;
    xmlNodePtr item = nthChild(node_, kItem, index);
    if (item == nullptr) return plat::E_FAIL;
    xmlNodePtr next = nthChild(node_, kItem, index + 1);
    if (next == nullptr) return plat::S_OK;
    doc_->touch();
    return xmlAddNextSibling(next, item) ? plat::S_OK : plat::E_FAIL;
  }

 private:
  ~Playlist() override = default;
  // Every method checks this first, so a wrapper of a deleted or reloaded playlist fails rather
  // than touching the tree.
  bool valid() const { return doc_->holds(node_, gen_); }

  SharedDocument doc_;
  xmlNodePtr node_;
  uint64_t gen_;
};

IVexoCmnPlaylist* newPlaylist(const SharedDocument& doc, xmlNodePtr node) {
  if (node == nullptr) return nullptr;
  auto* list = new (std::nothrow) Playlist(doc, node);
  return list ? list->exposed() : nullptr;
}

// Shares the one document with every playlist and item wrapper it hands out; those keep it alive
// after the manager is released.
class PlaylistManager final : public McObject<IVexoCmnPlaylistManager> {
 public:
  explicit PlaylistManager(SharedDocument doc) : doc_(std::move(doc)) {}

  // Both arguments are required; the index comes from find, counted among list elements.
  Status FindPlaylist(const char16_t* name, uint32_t* index) override {
    if (name == nullptr || index == nullptr) return plat::E_INVALIDARG;
    xmlNodePtr found = find(name, index);
    return found ? plat::S_OK : plat::E_FAIL;
  }

  IVexoCmnPlaylist* GetPlaylist(uint32_t index) override {
    return doc_->loaded() ? newPlaylist(doc_, nthChild(doc_->root(), kList, index)) : nullptr;
  }

  // An empty name gives null at once; the index found is not passed back.
  IVexoCmnPlaylist* GetPlaylistByName(const char16_t* name) override {
    if (name == nullptr || name[0] == 0) return nullptr;
    uint32_t index = 0;
    return newPlaylist(doc_, find(name, &index));
  }

  uint32_t GetPlaylistCount() override {
    return doc_->loaded() ? countChildren(doc_->root(), kList, /*exact=*/true) : 0;
  }

  // A name that already exists (ASCII case-insensitive) is not added twice: its index is returned
  // with S_OK.
  Status AddPlaylist(const char16_t* name, uint32_t* index) override {
    if (name == nullptr) return plat::E_INVALIDARG;
    if (!doc_->loaded()) return plat::E_FAIL;
    plat::StringView16 text(name);
    if (!isXmlText(text)) return plat::E_INVALIDARG;
    uint32_t existing = 0;
    if (find(name, &existing) != nullptr) {
      if (index != nullptr) *index = existing;
      return plat::S_OK;
    }
    doc_->touch();
    xmlNodePtr list = xmlNewChild(doc_->root(), nullptr, reinterpret_cast<const xmlChar*>("list"), nullptr);
    if (list == nullptr) return plat::E_OUTOFMEMORY;
    // If naming fails, the fresh element is removed so no nameless playlist stays in the tree; the
    // document stays marked changed.
    if (xmlSetProp(list, attrName(), xml(plat::utf16ToUtf8(text))) == nullptr) {
      doc_->remove(list);
      return plat::E_OUTOFMEMORY;
    }
    if (index != nullptr) *index = countChildren(doc_->root(), kList) - 1;
    return plat::S_OK;
  }

  Status DeletePlaylist(uint32_t index) override {
    if (!doc_->loaded()) return plat::E_FAIL;
    // Out-of-range indexes are S_OK with nothing done; wrappers of the removed playlist and its
    // items fail afterwards.
    if (xmlNodePtr list = nthChild(doc_->root(), kList, index)) doc_->remove(list);
    return plat::S_OK;
  }

  Status Load(const char16_t* path) override {
    // Dropping first means any failure below leaves nothing loaded and every earlier wrapper
    // invalid; it also clears the same-file and kept-copy state Save relies on.
    doc_->drop();
    loadedFrom_.clear();
    originalKept_ = false;
    if (path == nullptr || path[0] == 0) return plat::E_INVALIDARG;
    plat::StringView16 devicePath(path);
    plat::removeStaleReplaceTemporaries(devicePath);
    if (!plat::fileExists(devicePath)) {
      // A missing file is created empty; the program then seeds it.
      (void)plat::atomicReplace(devicePath, std::string_view());
      return plat::E_FAIL;
    }
    std::string bytes;
    // Files larger than kMaxFileBytes (16 MiB) are not read into memory.
    if (Status st = plat::readWholeFile(devicePath, &bytes, kMaxFileBytes); plat::failed(st)) {
      // Not loaded, so never saved over: the file stays as it is.
      plat::debugPrintf("UI: %s is not read (%s); no playlists this run\n", plat::utf16ToUtf8(devicePath).c_str(),
                        plat::statusName(st));
      return plat::E_FAIL;
    }
    Status st = doc_->parse(bytes);
    // Set only on success; Save compares against this normalised path, falling back to the raw
    // path when normalisation fails.
    if (plat::succeeded(st)) loadedFrom_ = plat::normalizeDevicePath(devicePath).value_or(plat::String16(devicePath));
    if (plat::succeeded(st) && doc_->recovered())
      plat::debugPrintf("UI: %s is damaged; read what could be recovered\n", plat::utf16ToUtf8(devicePath).c_str());
    return st;
  }

  // Writing back the file it was read from happens only when something
  // changed; before a recovered document replaces it, the original is kept
  // aside (".damaged", numbered), and without that copy nothing is written.
  Status Save(const char16_t* path) override {
    if (path == nullptr || path[0] == 0) return plat::E_INVALIDARG;
    if (!doc_->loaded()) return plat::E_FAIL;
    plat::StringView16 target(path);
    // Paths compare case-insensitively after normalisation; any other target is always written in
    // full.
    const bool sameFile = !loadedFrom_.empty() &&
                          plat::equalsNoCase(plat::normalizeDevicePath(target).value_or(plat::String16(target)), loadedFrom_);
    if (sameFile && !doc_->changed()) return plat::S_OK;
    // The copy is made once per load, since Load resets originalKept_.
    if (sameFile && doc_->recovered() && !originalKept_) {
      plat::String16 kept;
      Status st = plat::keepCopyAside(target, u".damaged", &kept);
      if (plat::failed(st)) {
        plat::debugPrintf("UI: the damaged %s could not be kept (%s); not saved\n",
                          plat::utf16ToUtf8(target).c_str(), plat::statusName(st));
        return plat::E_FAIL;
      }
      plat::debugPrintf("UI: the damaged playlist file is kept as %s\n", plat::utf16ToUtf8(kept).c_str());
      originalKept_ = true;
    }
    // The document is written to the temporary path the helper passes in; its status decides the
    // result.
    Status s = plat::atomicReplaceWith(target, [this](const std::filesystem::path& temp) {
      return doc_->writeTo(temp.c_str());
    });
    if (plat::failed(s)) return plat::E_FAIL;
    // Only a save over the loaded file clears the changed flag, so writing a copy elsewhere leaves
    // changes pending for the original.
    if (sameFile) doc_->markSaved();
    return plat::S_OK;
  }

 private:
  // drop starts a new generation, so every wrapper's holds check fails from now on, while the
  // shared document itself lives until the last wrapper is released.
  ~PlaylistManager() override { doc_->drop(); }  // wrappers still held now fail

  // The first playlist named name (ASCII case-insensitive), with its index.
  xmlNodePtr find(const char16_t* name, uint32_t* index) const {
    // Unlike FindItem the first match wins; i counts list elements only, matched in any case.
    if (!doc_->loaded()) return nullptr;
    std::string wanted = plat::utf16ToUtf8(name);
    uint32_t i = 0;
    for (xmlNodePtr c = doc_->root()->children; c != nullptr; c = c->next) {
      if (!isElementNamed(c, kList)) continue;
      xmlChar* have = xmlGetProp(c, attrName());
      bool match = have != nullptr && plat::equalsNoCase(view(have), wanted);
      xmlFree(have);
      if (match) {
        *index = i;
        return c;
      }
      ++i;
    }
    return nullptr;
  }

  SharedDocument doc_;
  plat::String16 loadedFrom_;  // normalised device path of the loaded file
  bool originalKept_ = false;  // the recovered file's original is kept aside
};

}  // namespace
}  // namespace vexo::playlists

// A null out is E_FAIL here, whereas allocation failures still return S_OK with *out null, so
// callers must test the pointer.
extern "C" Status CoCreateVexoCmnPlaylistManager(IVexoCmnPlaylistManager** out) {
  if (out == nullptr) return plat::E_FAIL;
  *out = nullptr;
  // Initialises libxml2 before any document is parsed.
  xmlInitParser();
  std::shared_ptr<vexo::playlists::PlaylistDocument> doc;
  try {
    doc = std::make_shared<vexo::playlists::PlaylistDocument>();
  } catch (...) {
    return plat::S_OK;
  }
  auto* manager = new (std::nothrow) vexo::playlists::PlaylistManager(std::move(doc));
  if (manager != nullptr) *out = manager->exposed();
  return plat::S_OK;
}
