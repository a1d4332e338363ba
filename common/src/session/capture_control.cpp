// Recording, snapshots and time-shifting (see capture_control.h).
#include "capture_control.h"

namespace vexo::session {

using plat::E_FAIL;
using plat::S_OK;

// The snapshot engine's argument: take one picture.
constexpr uint32_t kOneSnapshot = 1;

// The snapshot engine is looked up before the folder, so a missing engine reports E_FAIL rather
// than kFolderMissing.
Status CaptureControl::takeSnapshot() {
  auto snapshot = s_.held(s_.bound.snapshot);
  if (!snapshot) return E_FAIL;
  if (!settings_.folderExists(kSnapshotFolderId)) return kFolderMissing;
  return snapshot->Take(kOneSnapshot);
}

Status CaptureControl::startRecord() {
  auto recorder = s_.held(s_.bound.recorder);
  if (!recorder) return E_FAIL;
  if (!settings_.folderExists(kRecordFolderId)) return kFolderMissing;
  Status s = recorder->Start();
  // The flags change only when the engine accepts the start: the record group is cleared and stop
  // and snapshot are set in one atomic update.
  if (plat::succeeded(s)) s_.updateFlags(kFlagsRecordClear, kFlagsRecordSet);
  return s;
}

Status CaptureControl::stopRecord() {
  auto recorder = s_.held(s_.bound.recorder);
  if (!recorder) return E_FAIL;
  int32_t state = -1;
  // A failed state query leaves state at -1, which counts as not recording, so nothing is stopped
  // and S_FALSE is returned.
  if (plat::failed(s_.state(&state, kInfiniteWait)) || state != zant::kStateRecording) return plat::S_FALSE;
  Status s = recorder->Stop();
  s_.setFlags(kFlagsRecordStopped);
  return s;
}

Status CaptureControl::startTimeShift(uint32_t arg) {
  auto timeShift = s_.engineQuery<IZantTimeShift>();
  if (!timeShift) return E_FAIL;
  if (!settings_.folderExists(kTimeShiftFolderId)) return kFolderMissing;
  Status s = timeShift->Start(arg);
  if (plat::succeeded(s)) {
    s_.timeShifting = true;
    s_.setFlags(kFlagsSeekable);
    s_.fire(kSessionTimeShiftStarted, 0, 0);
  }
  return s;
}

Status CaptureControl::stopTimeShift() {
  auto timeShift = s_.engineQuery<IZantTimeShift>();
  if (!timeShift) return E_FAIL;
  // Cleared first: the engine's capability word that this stop sends is not
  // an end of the engine's own (which would be said twice).
  const bool wasOn = s_.timeShifting.exchange(false);
  Status s = timeShift->Stop();
  // On failure the earlier value is put back, so timeShifting still matches the engine when Stop
  // is refused.
  if (plat::failed(s)) s_.timeShifting = wasOn;
  if (plat::succeeded(s)) {
    s_.clearFlags(kFlagsSeekable);
    s_.fire(kSessionTimeShiftStopped, 0, 0);
  }
  return s;
}

Status CaptureControl::timeShiftLength(ZantTime* time, uint32_t* ms) {
  auto timeShift = s_.engineQuery<IZantTimeShift>();
  if (!timeShift) return E_FAIL;
  ZantTime t{};
  uint32_t m = 0;
  // Null outs are pointed at locals, so the engine always gets two writable addresses and the
  // caller may ask for just one figure.
  return timeShift->GetLength(time != nullptr ? time : &t, ms != nullptr ? ms : &m);
}

Status CaptureControl::timeShiftPosition(ZantTime* time, uint32_t* ms) {
  auto timeShift = s_.engineQuery<IZantTimeShift>();
  if (!timeShift) return E_FAIL;
  ZantTime t{};
  uint32_t m = 0;
  return timeShift->GetPosition(time != nullptr ? time : &t, ms != nullptr ? ms : &m);
}

Status CaptureControl::seekTimeShift(uint32_t ms) {
  auto timeShift = s_.engineQuery<IZantTimeShift>();
  if (!timeShift) return E_FAIL;
  uint32_t length = 0;
  ZantTime t{};
  Status s = timeShift->GetLength(&t, &length);
  if (plat::failed(s)) return s;
  if (ms > length) ms = length;
  // Example: a length of 60000 ms and ms of 15000 seek to 45000 behind live; ms of 70000 clamps to
  // 60000 and seeks to 0, which is live.
  return timeShift->Seek(0, length - ms);
}

}  // namespace vexo::session
