// Opening and closing sources (see source_control.h).
#include "source_control.h"

#include "plat/debug.h"
#include "plat/text.h"
#include "vexo/source_manager.h"

namespace vexo::session {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::S_OK;

namespace {

// Only the CMMB kind also demands a file-class type. The other two compare the kind bits alone, so
// a source of any class with that kind matches.
bool matchesKind(uint32_t type, FileKind kind) {
  switch (kind) {
    case FileKind::CmmbMultiplex:
      return isFileClass(type) && maskedKind(type) == zant::kFileKindCmmbMultiplex;
    case FileKind::TransportStream:
      return maskedKind(type) == zant::kFileKindTransportStream;
    case FileKind::OtherMedia:
      return maskedKind(type) == zant::kFileKindOtherMedia;
  }
  // This line is reached only for a value outside the three kinds.
  return false;
}

// The first source of the manager whose type matches, with the enumeration's reference.
McPtr<IZantSourceDevice> findSource(IVexoCmnSourceManager* sources, FileKind kind) {
  McPtr<IVexoCmnCollection> all;
  McPtr<IZantSourceDevice> found;
  // A null manager, a failed enumeration or a null collection all give an empty pointer.
  if (sources == nullptr || plat::failed(sources->EnumSources(0, all.put())) || !all) return found;
  forEachItem(all.get(), [&](IMcUnknown* item) {
    auto device = mcQuery<IZantSourceDevice>(item);
    if (device && matchesKind(typeOf(device.get()), kind)) {
      found = device;
      // Returning false ends the walk, so the first matching source wins.
      return false;
    }
    return true;
  });
  return found;
}

bool endsWithNoCase(plat::StringView16 text, plat::StringView16 suffix) {
  return text.size() >= suffix.size() && plat::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A CMMB multiplex file: a name (not a bare extension) ending ".mfs" or ".msf".
bool isCmmbName(plat::StringView16 path) {
  // The length test rejects a bare ".mfs" of four characters; "a.mfs" has five and passes.
  return path.size() > 4 && (endsWithNoCase(path, u".mfs") || endsWithNoCase(path, u".msf"));
}

plat::String16 extensionOf(plat::StringView16 path) {
  // Example: "clip.TS" gives ".TS", kept with its dot and its case. A path with no dot gives an
  // empty string.
  size_t dot = path.rfind(u'.');
  return dot == plat::StringView16::npos ? plat::String16() : plat::String16(path.substr(dot));
}

}  // namespace

FileKind fileKindOf(plat::StringView16 path) {
  plat::String16 extension = extensionOf(path);
  // An empty extension, like any extension not listed here, falls through to OtherMedia.
  if (plat::equalsNoCase(extension, u".mfs") || plat::equalsNoCase(extension, u".msf")) return FileKind::CmmbMultiplex;
  if (plat::equalsNoCase(extension, u".ts") || plat::equalsNoCase(extension, u".trp")) return FileKind::TransportStream;
  return FileKind::OtherMedia;
}

void SourceControl::makeCurrent(McPtr<IZantSourceDevice> source, McPtr<IVexoCmnPlaylist> playlist, int32_t index) {
  // The type is asked of the source before the lock, keeping the engine call outside it.
  uint32_t type = typeOf(source.get());
  std::lock_guard lock(s_.mutex);
  s_.source = std::move(source);
  s_.playlist = std::move(playlist);
  s_.playlistIndex = index;
  s_.sourceType = type;
}

void SourceControl::bindAfterOpen() {
  auto player = s_.player();
  if (!player) return;
  SourceInterfaces bound;
  // The channel manager and the property store are queried from the streams object, so both stay
  // empty when the engine gives no streams.
  if (plat::succeeded(player->GetServiceStreams(bound.streams.put())) && bound.streams) {
    bound.channels = mcQuery<IZantChannelManager>(bound.streams.get());
    bound.properties = mcQuery<IZantPropertyStore>(bound.streams.get());
  }
  bound.snapshot = mcQuery<IZantSnapshot>(player.get());
  bound.recorder = mcQuery<IZantRecorder>(player.get());
  {
    std::lock_guard lock(s_.mutex);
    std::swap(s_.bound, bound);
  }
  // What was bound before (nothing after a close) is released outside the lock.
  bound = SourceInterfaces{};
  // The settings go to the engine only after the new interfaces are bound.
  settings_.applyAfterOpen();
}

Status SourceControl::openSource(IZantSourceDevice* source) {
  {
    std::lock_guard lock(s_.mutex);
    // Opening the source that is already current returns at once and leaves playback as it is.
    if (source != nullptr && s_.source.get() == source) return S_OK;
  }
  if (source == nullptr) return E_INVALIDARG;
  auto player = s_.player();
  if (!player) return E_FAIL;
  // The old source is closed before the new one becomes current, so close releases the old one and
  // not the new.
  close(false);
  makeCurrent(McPtr<IZantSourceDevice>::share(source), nullptr, -1);
  player->Open(source, s_.window.load(), nullptr, s_.identity(), s_.sink());
  plat::String16 name = nameOf(source);
  // Opening a live source records its name and clears the remembered file, the file source's name
  // and the file's channel.
  if (s_.store != nullptr) {
    s_.store->SetString("/Setting/Scan/LiveInSourceName", name.c_str());
    s_.store->SetString("/Setting/Scan/FileSourceName", u"");
    s_.store->SetString("/Setting/LastFile", u"");
    s_.store->SetDWORD("/Setting/LastFileChannel", 0);
  }
  s_.fire(kSessionOpened, 0, 0);
  bindAfterOpen();
  return S_OK;
}

Status SourceControl::openFile(IVexoCmnSourceManager* sources, const char16_t* path) {
  if (path == nullptr) return E_INVALIDARG;
  // Only a CMMB name goes to the CMMB file source; anything else is played as
  // a transport stream.
  auto found = findSource(sources, isCmmbName(path) ? FileKind::CmmbMultiplex : FileKind::TransportStream);
  auto player = s_.player();
  if (!found || !player) return E_FAIL;
  close(false);
  IZantSourceDevice* source = found.get();
  makeCurrent(found, nullptr, -1);
  player->Open(source, s_.window.load(), path, s_.identity(), s_.sink());
  s_.fire(kSessionOpened, 0, 0);
  if (s_.store != nullptr) {
    s_.store->SetString("/Setting/Scan/FileSourceName", nameOf(source).c_str());
    s_.store->SetString("/Setting/LastFile", path);
  }
  bindAfterOpen();
  return S_OK;
}

Status SourceControl::openPlaylistItem(IVexoCmnSourceManager* sources, IVexoCmnPlaylist* playlist, int32_t index) {
  auto player = s_.player();
  // A busy session is refused before the arguments are checked.
  if (s_.busy.load() != 0 || !player) return E_FAIL;
  if (sources == nullptr || playlist == nullptr || index < 0 ||
      static_cast<uint32_t>(index) >= playlist->GetItemCount())
    return E_INVALIDARG;
  auto item = McPtr<IVexoCmnPlaylistItem>::adopt(playlist->GetItem(static_cast<uint32_t>(index)));
  char16_t pathBuffer[kTextCapacity] = {};
  if (!item || plat::failed(item->GetPath(pathBuffer, kTextCapacity))) return E_FAIL;
  plat::String16 path(pathBuffer, plat::boundedLength(pathBuffer, kTextCapacity));

  FileKind kind = fileKindOf(path);
  auto found = findSource(sources, kind);
  if (!found) return E_FAIL;

  // The playlist is shared before close because close releases the session's pointer, which may be
  // this very playlist when the call comes from OpenPlaylistIndex.
  auto keptPlaylist = McPtr<IVexoCmnPlaylist>::share(playlist);
  close(false);
  IZantSourceDevice* source = found.get();
  makeCurrent(found, keptPlaylist, index);
  player->Open(source, s_.window.load(), path.c_str(), s_.identity(), s_.sink());
  playback_.placeVideo(s_.window.load());
  s_.fire(kSessionOpened, 0, 0);
  if (s_.store != nullptr) {
    char16_t listName[kTextCapacity] = {};
    if (plat::succeeded(playlist->GetName(listName, kTextCapacity)))
      s_.store->SetString("/Setting/LastPlayList/Name", listName);
    s_.store->SetDWORD("/Setting/LastPlayList/Index", static_cast<uint32_t>(index));
  }
  bindAfterOpen();
  channels_.recomputeFlags();
  // Other media fires kEvServiceChanged itself with p1 of 0 and starts playing. A CMMB or
  // transport-stream file instead selects its first channel when one exists.
  if (kind == FileKind::OtherMedia) {
    // Other media has no service to wait for: report it up and play.
    s_.fire(zant::kEvServiceChanged, 0, 0);
    playback_.play(0);
  } else if (channels_.count() != 0) {
    channels_.selectByIndex(0);
  }
  plat::String16 extension = extensionOf(path);
  // registeredType is set only here and cleared by close, so it reflects the item just opened.
  if (!extension.empty() && isRegisteredExtension(extension)) s_.registeredType.store(1);
  return S_OK;
}

Status SourceControl::close(bool quiet) {
  auto player = s_.player();
  // Without a player, nothing is stopped, cleared or released.
  if (!player) return S_OK;
  playback_.stop();
  // The sinks see the signal quality go back to good, and the mode follows.
  s_.sink()->OnEvent(s_.identity(), zant::kEvSignalQuality, 0, 0);
  s_.registeredType = 0;
  McPtr<IVexoCmnPlaylist> playlist;
  SourceInterfaces bound;
  McPtr<IZantSourceDevice> source;
  {
    // Take everything out under the lock; release it outside.
    std::lock_guard lock(s_.mutex);
    playlist = std::move(s_.playlist);
    s_.playlist.reset();
    s_.playlistIndex = -1;
    // The swap leaves s_.bound empty; a quiet close then moves the property store back into it.
    std::swap(bound, s_.bound);
    // A quiet close keeps the engine's property store bound.
    if (quiet) s_.bound.properties = std::move(bound.properties);
    source = std::move(s_.source);
    s_.sourceType = 0;
  }
  playlist.reset();
  bound.recorder.reset();
  bound.snapshot.reset();
  bound.streams.reset();
  bound.channels.reset();
  bound.properties.reset();
  if (source) {
    player->CloseSource();
    plat::String16 name = quiet ? nameOf(source.get()) : plat::String16();
    // The count that Release returns is used only for the debug line. The pointer is detached
    // after Release so that it does not release the source a second time.
    uint32_t left = source->Release();
    source.detach();
    if (quiet)
      plat::debugPrintf("UI: %s gets released, The count is %d\r\n", plat::utf16ToUtf8(name).c_str(),
                        static_cast<int>(left));
    else
      s_.fire(kSessionClosed, 0, 0);
  }
  // Disconnect runs even when no source was open, and the channel flags are cleared last.
  player->Disconnect(s_.identity(), s_.sink());
  s_.clearFlags(kFlagsChannels);
  return S_OK;
}

bool SourceControl::isRegisteredExtension(plat::StringView16 extension) {
  std::lock_guard lock(typesMutex_);
  for (const auto& t : fileTypes_)
    if (plat::equalsNoCase(t, extension)) return true;
  return false;
}

Status SourceControl::registerFileType(const char16_t* extension) {
  if (extension == nullptr) return E_INVALIDARG;
  plat::StringView16 text(extension);
  // Empty or over-long extensions are refused, and a full list returns E_FAIL. An extension that
  // is already listed is appended again.
  if (text.empty() || text.size() > kMaxFileTypeLength) return E_INVALIDARG;
  std::lock_guard lock(typesMutex_);
  if (fileTypes_.size() >= kMaxFileTypes) return E_FAIL;
  fileTypes_.emplace_back(text);
  return S_OK;
}

int32_t SourceControl::useJapaneseFont() {
  uint8_t value = 0;
  // A missing store and a failed read both give 0.
  if (s_.store == nullptr || plat::failed(s_.store->GetBool("/Setting/UseJapaneseFont", &value))) return 0;
  return value;
}

Status SourceControl::setSourceUseJapaneseFont(int32_t flag) {
  auto source = s_.held(s_.source);
  if (s_.store == nullptr || !source) return E_FAIL;
  std::string element = xmlSafeSourceName(nameOf(source.get()));
  // The key is built from the source's name made safe for XML, so each named source keeps its own
  // flag.
  if (element.empty()) return E_FAIL;  // a nameless source has no place in the store
  return s_.store->SetBool(("/Setting/" + element + "/UseJapaneseFont").c_str(), flag);
}

}  // namespace vexo::session
