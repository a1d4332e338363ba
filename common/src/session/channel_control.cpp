// Channels, scanning and streams of the open source (see channel_control.h).
#include "channel_control.h"

#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/text.h"

namespace vexo::session {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::S_OK;

// A filter value other than the three named ones keeps nothing, so an unknown setting gives an
// empty filtered list.
bool filterKeeps(uint32_t filter, uint32_t serviceType) {
  switch (filter) {
    case kFilterAll:
      return true;
    case kFilterTelevision:
      return serviceType == zant::kServiceDigitalTv || serviceType == zant::kServicePartialTv;
    case kFilterRadio:
      return serviceType == zant::kServiceDigitalAudio || serviceType == zant::kServiceData;
    default:
      return false;
  }
}

bool ChannelControl::cacheFolder(plat::String16* folder) {
  auto source = s_.held(s_.source);
  if (!source) return false;
  // The folder is the resident flash path, then the channel-list folder, then a path-safe form of
  // the open source's name, so each source keeps its own cache.
  plat::String16 path = residentFlashPath() + kChannelListFolder + pathSafeSourceName(nameOf(source.get()));
  if (path.size() >= kTextCapacity) return false;  // a cut path would name another folder
  *folder = std::move(path);
  return true;
}

Status ChannelControl::saveList() {
  auto channels = s_.held(s_.bound.channels);
  plat::String16 folder;
  if (!channels || !cacheFolder(&folder)) return E_FAIL;
  Status s = plat::createDirectories(folder);
  if (plat::failed(s)) return s;
  return channels->Save(folder.c_str());
}

Status ChannelControl::restoreList() {
  auto channels = s_.held(s_.bound.channels);
  plat::String16 folder;
  if (!channels || !cacheFolder(&folder)) return E_FAIL;
  uint64_t before = plat::tickCount();
  Status s = channels->Restore(folder.c_str());
  plat::debugPrintf("UI: Restore Channel List time count: %d\n", static_cast<int>(plat::tickCount() - before));
  // The flags are recomputed and the scan-end event fired whether or not Restore succeeded; its
  // status is still returned.
  recomputeFlags();
  return s;
}

Status ChannelControl::scanRegion(uint32_t country, uint32_t region) {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return E_FAIL;
  return channels->ScanRegion(country, region, s_.identity(), s_.sink());
}

Status ChannelControl::scanRange(uint32_t startKHz, uint32_t endKHz, uint32_t bandwidthKHz) {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return E_FAIL;
  return channels->ScanRange(startKHz, endKHz, bandwidthKHz, s_.identity(), s_.sink());
}

Status ChannelControl::stopScan(uint32_t reserved1, uint32_t reserved2) {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return E_FAIL;
  return channels->StopScan(reserved1, reserved2);
}

template <class SelectFn, class UnchangedFn>
Status ChannelControl::selectWith(SelectFn&& selectFn, UnchangedFn&& unchanged) {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return E_FAIL;
  int32_t state = -1;
  // The state result is not checked: on failure state stays -1, matches none of the refusing
  // states, and the selection goes ahead.
  s_.state(&state, kInfiniteWait);
  // Recording, scanning and tuning refuse a channel change without complaint.
  if (state == zant::kStateRecording || state == zant::kStateScanning || state == zant::kStateTuning) return S_OK;
  if (unchanged(state)) return S_OK;
  // Time-shifting and playback are stopped before the engine switches, and their results are
  // ignored.
  capture_.stopTimeShift();
  playback_.stop();
  Status s = selectFn(channels.get());
  if (plat::failed(s)) {
    // Playback and time-shifting were already stopped above, so the capability flags are rebuilt
    // before the error is returned.
    applyCapabilities();
    return s;
  }
  if (s_.store != nullptr) {
    // The source's class, not its name, tells a file from a live tuner.
    const char* path = isFileClass(s_.sourceType.load()) ? "/Setting/LastFileChannel" : "/Setting/LastChannel";
    // The index saved is the engine's current index after the switch, under a separate key for
    // file sources and for live tuners.
    s_.store->SetDWORD(path, static_cast<uint32_t>(currentIndex()));
  }
  return S_OK;
}

Status ChannelControl::selectById(uint32_t id) {
  if (id == 0) return E_FAIL;
  // The unchanged test is always false, so any nonzero id is always sent to the engine.
  return selectWith([&](IZantChannelManager* m) { return m->SelectById(id); }, [](int32_t) { return false; });
}

Status ChannelControl::selectByIndex(int32_t index) {
  return selectWith([&](IZantChannelManager* m) { return m->SelectByIndex(index); },
                    [&](int32_t state) { return state == zant::kStateRunning && currentIndex() == index; });
}

Status ChannelControl::select(IZantChannel* channel) {
  if (channel == nullptr) return E_FAIL;
  return selectWith([&](IZantChannelManager* m) { return m->Select(channel); },
                    [&](int32_t) {
                      // adopt takes over the reference that current() hands out, so it is released
                      // when the check returns.
                      auto now = McPtr<IZantChannel>::adopt(current());
                      return now.get() == channel;
                    });
}

IZantChannel* ChannelControl::current() {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return nullptr;
  int32_t index = -1;
  IZantChannel* channel = nullptr;
  // The channel reference from GetCurrent passes straight to the caller; the index is filled but
  // dropped.
  if (plat::failed(channels->GetCurrent(&index, &channel))) return nullptr;
  return channel;
}

int32_t ChannelControl::currentIndex() {
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return -1;
  int32_t index = -1;
  McPtr<IZantChannel> channel;
  // Here McPtr holds the channel reference only so that it is released; just the index is kept.
  if (plat::failed(channels->GetCurrent(&index, channel.put()))) return -1;
  return index;
}

Status ChannelControl::step(bool forward) {
  McPtr<IVexoCmnCollection> list;
  Status s = filteredList(list.put());
  if (plat::failed(s)) return s;
  uint32_t n = 0;
  s = list->GetCount(&n);
  if (plat::failed(s)) return s;
  if (n == 0) return E_FAIL;
  auto now = McPtr<IZantChannel>::adopt(current());
  uint32_t i = 0;
  bool found = false;
  // i counts the items before the current channel; the callback returns false once the current
  // channel is matched.
  forEachItem(list.get(), [&](IMcUnknown* item) {
    auto channel = mcQuery<IZantChannel>(item);
    if (now && channel.get() == now.get()) {
      found = true;
      return false;
    }
    ++i;
    return true;
  });
  // Without a current channel, forward starts at the first and back at the last.
  if (!found) i = n;
  // Example with n = 5: a current channel at i = 2 gives target 3 forward and 1 back; at i = 4,
  // forward gives (4 + 6) % 5 = 0. Adding n keeps i - 1 from going below zero when i is 0.
  uint32_t target = forward ? (i + n + 1) % n : (i + n - 1) % n;
  // Reset rewinds the collection so Skip counts target from the first item.
  list->Reset();
  list->Skip(target);
  IMcUnknown* item = nullptr;
  if (list->Next(1, &item, nullptr) != S_OK || item == nullptr) return E_FAIL;
  // Next hands out a reference to the item; adopting it releases that reference on every return
  // below.
  auto heldItem = McPtr<IMcUnknown>::adopt(item);
  auto channel = mcQuery<IZantChannel>(item);
  if (!channel) return E_FAIL;
  return select(channel.get());
}

uint32_t ChannelControl::count() {
  auto channels = s_.held(s_.bound.channels);
  uint32_t n = 0;
  // A missing channel manager and a failed count both read as 0, the same as an empty list.
  if (!channels || plat::failed(channels->GetCount(&n))) return 0;
  return n;
}

Status ChannelControl::list(IZantEnum** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  auto channels = s_.held(s_.bound.channels);
  if (!channels) return E_FAIL;
  return channels->GetList(out);
}

Status ChannelControl::filteredList(IVexoCmnCollection** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  McPtr<IZantEnum> all;
  Status s = list(all.put());
  if (plat::failed(s)) return s;
  VexoCmnCollection* filtered = createChannelCollection();
  if (filtered == nullptr) return plat::E_OUTOFMEMORY;
  uint32_t filter = s_.channelType.load();
  forEachItem(all.get(), [&](IMcUnknown* item) {
    auto channel = mcQuery<IZantChannel>(item);
    uint32_t type = 0;
    // Items that are not channels, or whose type cannot be read, are left out.
    if (channel && plat::succeeded(channel->GetType(&type)) && filterKeeps(filter, type)) filtered->append(item);
    return true;
  });
  *out = filtered->exposed();
  return S_OK;
}

Status ChannelControl::enumStreams(IZantChannel* channel, IZantEnum** out) {
  // The channel is checked before the out pointer, so a null channel reports E_INVALIDARG even
  // when out is null too.
  if (channel == nullptr) return E_INVALIDARG;
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  auto streams = s_.held(s_.bound.streams);
  if (!streams) return E_FAIL;
  return streams->EnumSubtitles(channel, out);
}

Status ChannelControl::disableAllStreams(IZantChannel* channel) {
  return selectStream(channel, -1);
}

Status ChannelControl::selectStream(IZantChannel* channel, int32_t index) {
  auto streams = s_.held(s_.bound.streams);
  McPtr<IZantEnum> list;
  Status s = enumStreams(channel, list.put());
  if (plat::failed(s)) return s;
  Status last = E_FAIL;
  int32_t i = 0;
  forEachItem(list.get(), [&](IMcUnknown* item) {
    auto stream = mcQuery<IZantStream>(item);
    if (stream) {
      // Every stream except the one at index is disabled, and each is applied in turn; index -1,
      // as disableAllStreams passes, disables them all.
      stream->SetDisabled(i != index ? 1 : 0);
      last = streams->ApplySubtitle(channel, stream.get());
    }
    ++i;
    return true;
  });
  // The status of the last ApplySubtitle is returned, or E_FAIL when the channel has no streams.
  return last;
}

int32_t ChannelControl::selectedStream(IZantChannel* channel) {
  McPtr<IZantEnum> list;
  if (plat::failed(enumStreams(channel, list.put()))) return -1;
  int32_t selected = -1;
  int32_t i = 0;
  forEachItem(list.get(), [&](IMcUnknown* item) {
    auto stream = mcQuery<IZantStream>(item);
    // disabled starts at 1, so a stream whose flag cannot be read counts as disabled; when several
    // are enabled, the last one's index is returned.
    uint32_t disabled = 1;
    if (stream && plat::succeeded(stream->GetDisabled(&disabled)) && disabled == 0) selected = i;
    ++i;
    return true;
  });
  return selected;
}

void ChannelControl::recomputeFlags() {
  auto playlist = s_.held(s_.playlist);
  bool any = false;
  if (playlist) {
    // With a playlist, its item count decides the channel flags and the channel manager is not
    // asked.
    any = playlist->GetItemCount() > 0;
  } else {
    uint32_t n = count();
    // A file always has its own one channel: stepping needs a second.
    any = isFileClass(s_.sourceType.load()) ? n > 1 : n > 0;
  }
  if (any)
    s_.setFlags(kFlagsChannels);
  else
    s_.clearFlags(kFlagsChannels);
  s_.fire(kSessionScanEnd, 0, 0);
}

void ChannelControl::applyCapabilities() {
  uint32_t capabilities = s_.capabilities.load();
  bool otherMedia = maskedKind(s_.sourceType.load()) == zant::kFileKindOtherMedia;
  // The channel manager is asked only when the engine could play at all.
  bool playable = (capabilities & kCapsPlay) != 0 && (otherMedia || currentIndex() != -1);
  s_.updateFlags(kFlagsFromCapabilities, flagsForCapabilities(capabilities, playable));
}

}  // namespace vexo::session
