// The open source's channels: scanning, the channel cache, choosing a
// channel (by id, by index, by object, or a step through the filtered list),
// the channel-type filter, the subtitle streams of a channel, and the
// control flags that follow the channel list and the engine's capabilities.
#pragma once
#include <cstdint>

#include "capture_control.h"
#include "playback_control.h"
#include "session_state.h"

namespace vexo::session {

// The channel-type filter of the channel lists (GetChannelType).
enum ChannelFilter : uint32_t { kFilterAll = 0, kFilterTelevision = 1, kFilterRadio = 2 };
// Whether the filter keeps a service of the type.
bool filterKeeps(uint32_t filter, uint32_t serviceType);

class ChannelControl {
 public:
  ChannelControl(SessionState& state, PlaybackControl& playback, CaptureControl& capture)
      : s_(state), playback_(playback), capture_(capture) {}

  // The channel cache of the open source, in its own folder below the
  // resident flash.
  Status saveList();
  Status restoreList();

  Status scanRegion(uint32_t country, uint32_t region);
  Status scanRange(uint32_t startKHz, uint32_t endKHz, uint32_t bandwidthKHz);
  Status stopScan(uint32_t reserved1, uint32_t reserved2);

  Status selectById(uint32_t id);
  Status selectByIndex(int32_t index);
  Status select(IZantChannel* channel);
  // The caller owns a reference to the result; null without one.
  IZantChannel* current();
  int32_t currentIndex();
  // The next or previous channel of the filtered list, wrapping round.
  Status step(bool forward);

  uint32_t count();
  Status list(IZantEnum** out);
  Status filteredList(IVexoCmnCollection** out);

  Status enumStreams(IZantChannel* channel, IZantEnum** out);
  Status disableAllStreams(IZantChannel* channel);
  Status selectStream(IZantChannel* channel, int32_t index);
  int32_t selectedStream(IZantChannel* channel);

  // Channel-up/down flags from the playlist or the channel count, then the
  // scan-end event.
  void recomputeFlags();
  // The flags the last capability word grants.
  void applyCapabilities();

 private:
  template <class SelectFn, class UnchangedFn>
  Status selectWith(SelectFn&& selectFn, UnchangedFn&& unchanged);
  bool cacheFolder(plat::String16* folder);

  SessionState& s_;
  PlaybackControl& playback_;
  CaptureControl& capture_;
};

}  // namespace vexo::session
