/*
 * Loads the skin list and the skin documents, and keeps them in one slot per SkinDoc. configure
 * reads the list from the program directory and refuses any folder that climbs out of its root. It
 * then corrects the last-skin index and opens each document of skinDocTable in order, failing on a
 * missing required one. reloadMain swaps only the main slot; the free functions read filter lists
 * and region files and send the skin-change message down a window tree.
 */
#include "skin_set.h"

#include <algorithm>
#include <optional>

#include "plat/debug.h"
#include "plat/gfx/region_data.h"
#include "plat/paths.h"
#include "plat/window.h"

namespace tunora::skin {

const std::array<SkinDocInfo, kSkinDocCount>& skinDocTable() {
  // Kept in the order of SkinDoc. Main has no folder since its directory is the chosen skin's, and
  // only ControlPanel, FileBrowser, Setting, Playlist and Warning may be missing.
  static const std::array<SkinDocInfo, kSkinDocCount> table = {{
      {SkinDoc::CommConfig, u"common\\comm_config\\", u"comm_config.xml", true},
      {SkinDoc::Main, u"", kMainDocumentNormal, true},
      {SkinDoc::SkinSetup, u"common\\", u"skinsetup.xml", true},
      {SkinDoc::Channel, u"common\\chlist\\", u"channelskin.xml", true},
      {SkinDoc::ControlPanel, u"common\\controlpanel\\", u"controlpanelskin.xml", false},
      {SkinDoc::Dialog, u"common\\dialog\\", u"dialog.xml", true},
      {SkinDoc::FileBrowser, u"common\\FileBrowser\\", u"filebrowserskin.xml", false},
      {SkinDoc::Setting, u"common\\settingwindow\\", u"settingskin.xml", false},
      {SkinDoc::Playlist, u"common\\playlist\\", u"playlistskin.xml", false},
      {SkinDoc::Warning, u"common\\warningwindow\\", u"warning.xml", false},
  }};
  return table;
}

namespace {

plat::String16 withTrailingSeparator(plat::String16 dir) {
  if (dir.empty() || dir.back() != u'\\') dir.push_back(u'\\');
  return dir;
}

// The normalised path when it is the folder `root` or lies below it; nothing
// for a path that climbs out ("..\\..\\elsewhere").
std::optional<plat::String16> inside(plat::StringView16 root, plat::StringView16 path) {
  const std::optional<plat::String16> base = plat::normalizeDevicePath(root);
  const std::optional<plat::String16> full = plat::normalizeDevicePath(path);
  if (!base || !full) return std::nullopt;
  if (plat::equalsNoCase(*full, *base)) return full;
  // With a normalised base \A the prefix is \A\, so \A\x is kept but the sibling \AB\x is refused;
  // a base that is the root already ends with the separator.
  const plat::String16 prefix = *base == u"\\" ? *base : *base + u"\\";
  if (full->size() > prefix.size() && plat::equalsNoCase(plat::StringView16(*full).substr(0, prefix.size()), prefix))
    return full;
  return std::nullopt;
}

}  // namespace

SkinSet::SkinSet(plat::String16 programDir) : programDir_(withTrailingSeparator(std::move(programDir))) {}
SkinSet::~SkinSet() { closeAll(); }

void SkinSet::closeAll() {
  for (auto& d : docs_) d.reset();
}

plat::String16 SkinSet::skinDirectory(int32_t index) const {
  if (index < 0 || index >= skinCount()) return {};
  return skinsRoot_ + u"\\" + plat::utf8ToUtf16(skins_[static_cast<size_t>(index)].directory) + u"\\";
}

SkinDocument* SkinSet::document(SkinDoc doc) const {
  const auto i = static_cast<size_t>(doc);
  return i < docs_.size() ? docs_[i].get() : nullptr;
}

int32_t SkinSet::configure(const LastSkinSetting& lastSkin) {
  // Everything from an earlier call is dropped first, so an early failure leaves no documents and
  // no skins.
  closeAll();
  skins_.clear();
  {
    SkinDocument config;
    // The list document lives only in this block and is closed before the skin documents open.
    if (!config.open(programDir_, kSkinsConfigFile)) return 0;
    // Skins come from the program directory's skins root only: a folder that
    // climbs out of it is refused like a missing skin.
    const std::string dir = config.getString("SkinsConfig", "SkinsDir").value_or("");
    const std::optional<plat::String16> root = inside(programDir_, programDir_ + plat::utf8ToUtf16(dir));
    if (!root) {
      plat::debugPrintf("UI: the skins folder \"%s\" is outside the program directory\n", dir.c_str());
      return 0;
    }
    skinsRoot_ = *root;
    fullFunction_ = config.getNumber("SkinsConfig", "FullFunction").value_or(0);
    // A count of 0 or less is no skin at all; more than the tables hold is cut.
    const int32_t count = std::min(config.getNumber("SkinsConfig", "SkinsNumber").value_or(0), kMaxSkins);
    if (count <= 0) return 0;
    for (int32_t i = 0; i < count; ++i) {
      SkinEntry e;
      e.directory = config.getString("SkinsConfig", plat::formatString("SkinsDir%d", i)).value_or("");
      e.name = config.getString("SkinsConfig", plat::formatString("SkinsName%d", i)).value_or("");
      if (!inside(skinsRoot_, skinsRoot_ + u"\\" + plat::utf8ToUtf16(e.directory))) {
        plat::debugPrintf("UI: the skin folder \"%s\" is outside the skins folder\n", e.directory.c_str());
        // One folder outside the root fails the whole list, not just that skin.
        skins_.clear();
        return 0;
      }
      skins_.push_back(std::move(e));
    }
  }
  uint32_t last = lastSkin.read ? lastSkin.read() : 0;
  // With three skins a stored index of 5 falls back to skin 0, and 0 is written back and saved.
  if (last >= static_cast<uint32_t>(skinCount())) {
    last = 0;
    if (lastSkin.writeAndSave) lastSkin.writeAndSave(0);
  }
  for (const SkinDocInfo& info : skinDocTable()) {
    auto doc = std::make_unique<SkinDocument>();
    // Every document but the main one comes from the shared folders under the skins root, whatever
    // the skin.
    const plat::String16 dir = info.doc == SkinDoc::Main ? skinDirectory(static_cast<int32_t>(last))
                                                         : skinsRoot_ + u"\\" + info.folder;
    if (!doc->open(dir, info.file)) {
      // A missing required document closes those already opened, while skins_ keeps the list just
      // read.
      if (info.required) {
        closeAll();
        return 0;
      }
      continue;
    }
    docs_[static_cast<size_t>(info.doc)] = std::move(doc);
  }
  return skinCount();
}

bool SkinSet::reloadMain(plat::StringView16 directory, plat::StringView16 fileName) {
  auto doc = std::make_unique<SkinDocument>();
  if (!doc->open(directory, fileName)) return false;
  // The assignment frees the previous main document, so pointers taken from main() before a
  // successful reload no longer point at a live document.
  docs_[static_cast<size_t>(SkinDoc::Main)] = std::move(doc);
  return true;
}

FileTypeFilters readFileTypeFilters(SkinDocument& comm) {
  FileTypeFilters f;
  auto readList = [&](const char* section, const char* countKey, const char* itemKey,
                      std::vector<plat::String16>& out) {
    // Counts below 0 read as 0 and counts above 127 read as 127.
    const int32_t n = std::clamp(comm.getNumber(section, countKey).value_or(0), 0,
                                 static_cast<int32_t>(kMaxFilterEntries));
    // An empty entry ends a list for its readers: a missing or empty key is
    // skipped, so the entries after it are not lost.
    for (int32_t j = 0; j < n; ++j) {
      const auto v = comm.getString(section, plat::formatString(itemKey, j));
      if (!v || v->empty()) continue;
      out.push_back(plat::utf8ToUtf16(*v).substr(0, kMaxFilterChars));
    }
  };
  readList("FilterListVideo", "SupportedVideoNum", "VideoType%d", f.video);
  readList("FilterListAudio", "SupportedAudioNum", "AudioType%d", f.audio);
  readList("FilterListPicture", "SupportedPictureNum", "PictureType%d", f.picture);
  // all takes video, then audio, then picture until it holds 127: with 100 video and 50 audio
  // types it gets all the video types and the first 27 audio ones.
  for (const auto* list : {&f.video, &f.audio, &f.picture})
    for (const auto& e : *list)
      if (f.all.size() < kMaxFilterEntries) f.all.push_back(e);
  return f;
}

std::optional<plat::Region> loadRegion(plat::StringView16 devicePath) {
  plat::Region region;
  if (plat::failed(plat::loadDeviceRegionFile(devicePath, &region))) return std::nullopt;
  return region;
}

plat::String16 regionPathForImage(plat::StringView16 imagePath) {
  const size_t dot = imagePath.rfind(u'.');
  const size_t sep = imagePath.rfind(u'\\');
  plat::String16 base(imagePath);
  // The dot counts only after the last separator: \skin\btn.png gives \skin\btn.rgn, while
  // \skin\a.b\btn gives \skin\a.b\btn.rgn.
  if (dot != plat::StringView16::npos && (sep == plat::StringView16::npos || dot > sep)) base.resize(dot);
  return base + u".rgn";
}

void broadcastSkinChanged(plat::Window window, const SkinDocument* mainDocument) {
  if (!window) return;
  // The window gets the message before any of its children.
  plat::sendMessage(window, kMsgSkinChanged, 0, reinterpret_cast<plat::LParam>(mainDocument));
  for (plat::Window child = plat::firstChild(window); child; child = plat::nextSibling(child))
    broadcastSkinChanged(child, mainDocument);
}

}  // namespace tunora::skin
