// The simulated engine's test interface, reached through the engine module's
// export "ZNGetTestControl"(iid, out). It controls the simulated broadcast of
// that loaded engine: which thread events come on, scripted events, injected
// failures, withheld interfaces and the call log.
#pragma once
#include <cstdint>

#include "vexo/mc.h"

// The CMMB path's sample flow: samples pushed into the CMMB sample queue and
// popped from it (guide samples among them), frames lost because every pooled
// buffer was lent, times the consumer ran dry, discontinuities it saw, samples
// that failed their check, and what is queued now.
struct ZantSampleFlow {
  uint32_t size = sizeof(ZantSampleFlow);
  uint32_t pushed = 0;
  uint32_t popped = 0;
  uint32_t guide = 0;
  uint32_t poolEmpty = 0;
  uint32_t underruns = 0;
  uint32_t discontinuities = 0;
  uint32_t corrupt = 0;
  uint32_t queued = 0;
  uint32_t queuedMs = 0;
};

class IZantTestControl : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{9FC20407-40E3-4DCE-9236-59A54B1954BE}");

  // 0: events are delivered on the thread that caused them, timed work runs
  //    inside Pump() (unit tests).
  // 1: an engine thread delivers every event and runs timed work as the
  //    platform clock passes: what a loaded engine does until this is called.
  /*3*/ virtual Status SetEventThreading(uint32_t engineThread) = 0;
  // Replaces the broadcast (devices, channels, guide, countries) with an XML
  // scenario (host path, UTF-8). Refused (E_FAIL) while a player has a source open.
  /*4*/ virtual Status LoadScenario(const char* hostPath) = 0;
  /*5*/ virtual Status LoadScenarioText(const char* xml, uint32_t size) = 0;
  // Delivers (code, p1, p2) to the sinks of every open player after delayMs
  // of platform-clock time.
  /*6*/ virtual Status ScriptEvent(uint32_t delayMs, uint32_t code, uintptr_t p1, uintptr_t p2) = 0;
  // The next `times` calls of method ("IZantChannelManager::SelectById")
  // return result without doing anything; times 0 means every call.
  /*7*/ virtual Status InjectFailure(const char* method, Status result, uint32_t times) = 0;
  /*8*/ virtual Status ClearFailures() = 0;
  // QueryInterface for iid on any engine object answers E_NOINTERFACE while withheld.
  /*9*/ virtual Status WithholdInterface(const Guid& iid, uint32_t withhold) = 0;
  // The call log: one line per engine method called ("IZantMediaPlayer::Run").
  // capacity in bytes; needed gets the size with terminator.
  /*10*/ virtual Status GetCallLog(char* buffer, uint32_t capacity, uint32_t* needed) = 0;
  /*11*/ virtual Status ClearCallLog() = 0;
  // Runs the timed work that is due on the platform clock, on this thread.
  /*12*/ virtual Status Pump(uint32_t* ran) = 0;
  // An emergency warning: active now, ends after durationMs (0: stays until
  // the next alarm). kind zant::kAlarmKindEarthquake / kAlarmKindTsunami.
  /*13*/ virtual Status RaiseAlarm(uint32_t kind, const uint32_t* areaCodes, uint32_t count, uint32_t durationMs) = 0;
  // Reception level 0..100 (quality: >= 40 good, >= 15 weak, else bad).
  /*14*/ virtual Status SetSignalLevel(uint32_t level) = 0;
  /*15*/ virtual Status SetBattery(int32_t level, uint32_t charging) = 0;
  /*16*/ virtual Status SetCAStatus(uint32_t status) = 0;
  // Arrival (present 1) or removal (0) of a device by its id.
  /*17*/ virtual Status SetDevicePresent(uint32_t deviceId, uint32_t present) = 0;
  // 1: files play through the simulated path (their length from their size,
  // nothing decoded), for scenario tests with files that are not real
  // streams. 0 (the default): files are decoded.
  /*18*/ virtual Status SetSimulatedMedia(uint32_t on) = 0;
  // Lists the broadcast tuner of a folder of recordings (host path, UTF-8;
  // null or empty removes it) and indexes the folder. E_FAIL while a player
  // has a source.
  /*19*/ virtual Status SetBroadcastFolder(const char* hostFolder) = 0;
  // The caption statements shown on live services, one line each (UTF-8,
  // the last 200; an empty line is a statement that clears the screen), like GetCallLog.
  /*20*/ virtual Status GetCaptionLog(char* buffer, uint32_t capacity, uint32_t* needed) = 0;
  // What the simulated reception lets through to every player's status
  // monitor: flowing bits 1 tuner data, 2 video, 4 audio (7: all, the
  // default); casError the CA module's verdict on the data (-1 unknown, 0 OK,
  // 1 data error, 2 device error). Other bits or codes: E_INVALIDARG.
  /*21*/ virtual Status SetReception(uint32_t flowing, int32_t casError) = 0;
  // Each reception state a player's status monitor reported, one line each
  // ("normal", "weak signal", "no signal", "CA device error"; the last 200), like GetCallLog.
  /*22*/ virtual Status GetReceptionLog(char* buffer, uint32_t capacity, uint32_t* needed) = 0;
  // The CMMB path's sample flow of the service last tuned on a CMMB tuner
  // (zeros before one was); null: E_POINTER, a size other than the record's: E_INVALIDARG.
  /*23*/ virtual Status GetSampleFlow(ZantSampleFlow* flow) = 0;

 protected:
  ~IZantTestControl() = default;
};

extern "C" {
typedef Status (*ZantGetTestControlFn)(const Guid* iid, void** out);
}
