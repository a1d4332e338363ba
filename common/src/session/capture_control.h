// Recording, snapshots and time-shifting of the open source. Each refuses
// with kFolderMissing when its configured folder is not an existing
// directory, before the engine is asked.
#pragma once
#include <cstdint>

#include "engine_settings.h"
#include "session_state.h"

namespace vexo::session {

class CaptureControl {
 public:
  CaptureControl(SessionState& state, EngineSettings& settings) : s_(state), settings_(settings) {}

  Status takeSnapshot();
  Status startRecord();
  // Acts only while the engine is recording (S_FALSE otherwise).
  Status stopRecord();

  Status startTimeShift(uint32_t arg);
  Status stopTimeShift();
  // The engine gives each figure as a time and as milliseconds at once;
  // either out may be null.
  Status timeShiftLength(ZantTime* time, uint32_t* ms);
  Status timeShiftPosition(ZantTime* time, uint32_t* ms);
  // ms is a position from the start of the buffer; the engine seeks by the
  // distance behind live. A value past the end clamps to live; a failed
  // length query is returned instead of seeking.
  Status seekTimeShift(uint32_t ms);

 private:
  SessionState& s_;
  EngineSettings& settings_;
};

}  // namespace vexo::session
