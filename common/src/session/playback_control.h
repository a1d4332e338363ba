// Playback of the open source: run, pause, suspend, stop, seek and the
// position and duration; the video window's placement and the stack of
// callers that hide the video while something covers it.
#pragma once
#include <cstdint>
#include <mutex>

#include "capture_control.h"
#include "engine_settings.h"
#include "session_state.h"

namespace vexo::session {

class PlaybackControl {
 public:
  PlaybackControl(SessionState& state, EngineSettings& settings, CaptureControl& capture)
      : s_(state), settings_(settings), capture_(capture) {}

  // Places the engine's video inside the window (a one-pixel inset).
  Status placeVideo(ZantWindow window);

  Status play(uint32_t arg);
  Status pause();
  // A live source keeps filling its time-shift buffer while suspended.
  Status suspend();
  // Stops time-shifting and the engine; a file goes back to its start.
  Status stop();

  Status seek(const ZantTime* time);
  Status duration(ZantTime* time);
  // A stopped player reads as position zero.
  Status position(ZantTime* time);

  // show 0 pushes a hide, non-zero pops one; the video shows only when no
  // hide is left. Returns at once: the engine's property write has taken
  // effect when it returns (its media path stops drawing into the overlay
  // under the engine's lock), so a dialog may paint over the video straight
  // away without the caller waiting for the plane to settle.
  Status showVideo(uint32_t show);

 private:
  SessionState& s_;
  EngineSettings& settings_;
  CaptureControl& capture_;

  // The engine's value is written under the same lock that changes the
  // stack, so the last value written always matches the stack, whichever
  // thread (user interface or engine) calls. Recursive: a sink that the
  // engine calls from inside the write may hide or show again.
  std::recursive_mutex hideMutex_;
  uint32_t hideDepth_ = 0;  // callers that asked to hide the video
};

}  // namespace vexo::session
