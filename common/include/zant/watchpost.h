// The TV status monitor plug-in ("Watchpost.dll"): judges the reception
// state of the service on air from the arrival of data. The engine's
// pipeline reports each time the tuner, the CA module, the video path and the
// audio path deliver something; a monitor thread turns the ages of those
// reports into one of four states and passes each change to a callback.
#pragma once
#include <cstdint>

#include "vexo/mc.h"

namespace watchpost {

// States passed to the callback.
inline constexpr uint32_t kStateNone = 0;  // after Start and Pause, before the first evaluation
inline constexpr uint32_t kStateNormal = 1;
inline constexpr uint32_t kStateWeakSignal = 2;
inline constexpr uint32_t kStateNoSignal = 3;
inline constexpr uint32_t kStateCasDevice = 4;

// Report kinds and their records.
inline constexpr uint32_t kReportTuner = 0;  // TunerRecord
inline constexpr uint32_t kReportCas = 1;    // CasRecord
inline constexpr uint32_t kReportMedia = 2;  // a uint32_t selector
inline constexpr uint32_t kMediaVideo = 1;
inline constexpr uint32_t kMediaAudio = 2;

// CA error codes of a CAS record.
inline constexpr int32_t kCasUnknown = -1;  // no report since the last reset
inline constexpr int32_t kCasOk = 0;
inline constexpr int32_t kCasData = 1;
inline constexpr int32_t kCasDevice = 2;

struct TunerRecord {
  uint32_t size = sizeof(TunerRecord);  // 8
  uint32_t value = 0;                   // non-zero
};

struct CasRecord {
  uint32_t size = sizeof(CasRecord);  // 12
  uint32_t value = 0;
  int32_t error = kCasOk;
};

// Called on the monitor thread, with the monitor's lock held, as
// (context, 0, &newState, 0) on every change of state.
using StateCallback = plat::Status (*)(void* context, uint32_t code, const uint32_t* state, uintptr_t reserved);

// Ages after which a watched item counts as silent (platform clock).
inline constexpr uint64_t kMediaSilentMs = 4000;
inline constexpr uint64_t kTunerSilentMs = 5000;
inline constexpr uint64_t kEvaluateEveryMs = 200;

}  // namespace watchpost

class IWatchpostReporter : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{761DBEED-18F7-4DA9-AA31-1AA70E4798EE}");
  // Forwards to the monitor's Report; always S_OK.
  /*3*/ virtual Status Report(uint32_t kind, const void* record) = 0;

 protected:
  ~IWatchpostReporter() = default;
};

class IWatchpostMonitor : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{9DD96525-B66C-4444-A46A-6B2D89EB4735}");
  // A reporter holding a reference to this monitor.
  /*3*/ virtual Status CreateReporter(IWatchpostReporter** out) = 0;
  // kind 0: TunerRecord (size 8, value not 0: else E_INVALIDARG / E_FAIL);
  // kind 1: CasRecord (size 12); kind 2: a selector, 1 video or 2 audio.
  // Other kinds and selectors: E_UNEXPECTED; a null record: E_INVALIDARG.
  // A refused record does not count as data.
  /*4*/ virtual Status Report(uint32_t kind, const void* record) = 0;
  /*5*/ virtual Status SetCallback(watchpost::StateCallback callback, void* context) = 0;
  // Resets the items and evaluates every 200 ms from now on.
  /*6*/ virtual Status Start(uint32_t audioOnly) = 0;
  // Resets the items and holds the evaluation (state 0).
  /*7*/ virtual Status Pause() = 0;
  // Caps a signal level by the state: 1 -> at least 2, 2 -> 1, 3 -> 0; null: E_INVALIDARG.
  /*8*/ virtual Status AdjustSignalLevel(uint32_t* level) = 0;

 protected:
  ~IWatchpostMonitor() = default;
};

extern "C" {
// Creates a monitor (created paused); null out: E_INVALIDARG. The plug-in's
// export; callers load the module by name and look it up.
Status CoCreateWatchpost(IWatchpostMonitor** out);
using WatchpostCreateFn = Status (*)(IWatchpostMonitor** out);
inline constexpr char kWatchpostCreateExport[] = "CoCreateWatchpost";
inline constexpr char kWatchpostModuleName[] = "Watchpost.dll";
}
