// Playback and the video's visibility (see playback_control.h).
#include "playback_control.h"

#include "plat/window.h"

namespace vexo::session {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::S_OK;

// The video's show flag, property 1 of the engine's video property set.
constexpr uint32_t kVideoShownProperty = 1;

// Without a player there is nothing to place, so it reports success. The rectangle is read from
// the window on each call, so calling again after the window moves or resizes places the video
// anew.
Status PlaybackControl::placeVideo(ZantWindow window) {
  auto player = s_.player();
  if (!player) return S_OK;
  plat::Rect r = plat::windowRect(plat::Window{static_cast<uint32_t>(window)});
  return player->SetVideoWindow(window, r.left - 1, r.top + 1, (r.right - r.left) - 1, (r.bottom - r.top) - 1);
}

// The video is placed even when Run fails. The picture and sound settings are written again only
// after a successful run, because the engine forgets them with each source.
Status PlaybackControl::play(uint32_t arg) {
  auto player = s_.player();
  if (!player) return E_FAIL;
  Status s = player->Run(arg);
  placeVideo(s_.window.load());
  if (plat::failed(s)) return s;
  settings_.reapply(kPlaySettingsFirst, kPlaySettingsLast);
  return S_OK;
}

Status PlaybackControl::pause() {
  auto player = s_.player();
  if (!player) return E_FAIL;
  Status s = player->Pause();
  return plat::succeeded(s) ? S_OK : s;
}

Status PlaybackControl::suspend() {
  auto player = s_.player();
  if (!player) return E_FAIL;
  if (isLiveClass(s_.sourceType.load())) capture_.startTimeShift(0);
  return player->Suspend();
}

Status PlaybackControl::stop() {
  auto player = s_.player();
  if (!player) return E_FAIL;
  capture_.stopTimeShift();
  Status s = player->Stop();
  if (plat::failed(s)) return s;
  // Only a file source is rewound, and its seek result becomes the return value. The stopped flags
  // are set whether or not that seek succeeded.
  if (isFileClass(s_.sourceType.load())) {
    ZantTime start = msToTime(0);
    s = seek(&start);
  }
  s_.setFlags(kFlagsStopped);
  return s;
}

Status PlaybackControl::seek(const ZantTime* time) {
  if (time == nullptr) return E_INVALIDARG;
  auto seeking = s_.engineQuery<IZantMediaSeeking>();
  if (!seeking) return E_FAIL;
  return seeking->SetPosition(time);
}

Status PlaybackControl::duration(ZantTime* time) {
  if (time == nullptr) return E_INVALIDARG;
  auto seeking = s_.engineQuery<IZantMediaSeeking>();
  if (!seeking) return E_FAIL;
  return seeking->GetDuration(time);
}

Status PlaybackControl::position(ZantTime* time) {
  if (time == nullptr) return E_INVALIDARG;
  auto player = s_.player();
  if (!player) return E_FAIL;
  // The value -1 stands until GetState fills it, so a failed state query falls through to the
  // engine's own position.
  int32_t state = -1;
  if (plat::succeeded(player->GetState(&state, kInfiniteWait)) && state == zant::kStateStopped) {
    *time = msToTime(0);
    return S_OK;
  }
  auto seeking = mcQuery<IZantMediaSeeking>(player.get());
  if (!seeking) return E_FAIL;
  return seeking->GetPosition(time);
}

Status PlaybackControl::showVideo(uint32_t show) {
  auto player = s_.player();
  if (!player) return E_FAIL;
  auto propertySet = mcQuery<IZantPropertySet>(player.get());
  if (!propertySet) return E_FAIL;
  // Example: two hides raise the depth to 2. The first show drops it to 1 and still writes 0; the
  // second drops it to 0 and writes 1. A show at depth 0 leaves it at 0 and writes 1.
  std::lock_guard lock(hideMutex_);
  uint32_t flag = show;
  if (flag != 0) {
    if (hideDepth_ > 0) --hideDepth_;
    if (hideDepth_ > 0) flag = 0;
  } else {
    ++hideDepth_;
  }
  return propertySet->Set(zant::kPropSetVideo, kVideoShownProperty, &flag, sizeof(flag));
}

}  // namespace vexo::session
