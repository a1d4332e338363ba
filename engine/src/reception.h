// Reception watch: the TV status monitor plug-in ("Watchpost.dll") as the
// engine uses it. Each player session has one monitor; its media path reports
// what arrives (tuner blocks with the CA module's verdict, pictures, sound)
// through Arrivals, and the monitor's judgement (normal, weak signal, no
// signal, CA device error) comes back to the session on the engine's thread,
// where it becomes the signal and CA events the player shows.
//
// Threads: Arrivals is called from the paths' threads (decoding) or the
// engine thread (simulated path); a report is a few tens of nanoseconds, so
// paths report per block, picture or sound block, never per packet. The
// monitor's callback runs on the monitor's own thread with the monitor's lock
// held: it only hands the state to the engine's timeline and returns.
//
// Without the plug-in (not installed, or an export missing) the session plays
// as before and never leaves the normal state; one debug line says why.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "plat/module.h"
#include "zant/watchpost.h"

namespace zantsim {

// What the scenario lets through: the simulated reception (all flowing and
// the CA module content, unless a scenario or the test interface says otherwise).
struct ReceptionFlow {
  static constexpr uint32_t kTuner = 1;
  static constexpr uint32_t kVideo = 2;
  static constexpr uint32_t kAudio = 4;
  static constexpr uint32_t kAll = kTuner | kVideo | kAudio;
  std::atomic<uint32_t> flowing{kAll};
  std::atomic<int32_t> casError{watchpost::kCasOk};
};

// The reporting side handed to media paths. Thread-safe; keeps the plug-in
// loaded while a path holds it.
class Arrivals {
 public:
  Arrivals(plat::ModuleHandle module, McPtr<IWatchpostReporter> reporter, const ReceptionFlow& flow)
      : module_(std::move(module)), reporter_(std::move(reporter)), flow_(flow) {}
  // A block of the service's stream from the tuner; the CA module's verdict on it goes with it.
  void block(uint32_t serviceValue) const;
  void picture() const;
  void sound() const;

 private:
  plat::ModuleHandle module_;  // declared first: released after the reporter
  McPtr<IWatchpostReporter> reporter_;
  const ReceptionFlow& flow_;
};

class ReceptionWatch {
 public:
  // state: watchpost::kState*; generation: the run (start) it belongs to.
  using StateFn = std::function<void(uint32_t state, uint64_t generation)>;

  // Loads the plug-in by module name and makes a monitor; without one the
  // watch is inert (arrivals() still works, reports go nowhere).
  ReceptionWatch(const ReceptionFlow& flow, StateFn onState);
  ~ReceptionWatch();
  ReceptionWatch(const ReceptionWatch&) = delete;
  ReceptionWatch& operator=(const ReceptionWatch&) = delete;

  bool active() const { return monitor_ != nullptr; }
  const std::shared_ptr<const Arrivals>& arrivals() const { return arrivals_; }
  // A new run: the monitor's ages start now. Returns the run's generation.
  uint64_t start(bool audioOnly);
  void pause();
  uint64_t generation() const { return generation_.load(); }

 private:
  static plat::Status onMonitorState(void* context, uint32_t code, const uint32_t* state, uintptr_t reserved);

  plat::ModuleHandle module_;
  McPtr<IWatchpostMonitor> monitor_;
  std::shared_ptr<const Arrivals> arrivals_;
  StateFn onState_;
  std::atomic<uint64_t> generation_{0};
};

// "normal", "weak signal", "no signal", "CA device error" ("none" for 0).
const char* receptionStateName(uint32_t state);

}  // namespace zantsim
