/*
 * Passes what a media path receives to the status monitor plug-in and brings the monitor's
 * verdicts back. Arrivals forwards tuner blocks, pictures and sound to the plug-in's reporter, and
 * each report is gated by the bits of the shared ReceptionFlow, so a scenario can cut tuner data,
 * video or audio. ReceptionWatch loads the plug-in, makes the monitor and its reporter, and tags
 * each verdict with a generation counter that start and pause advance. When any loading step
 * fails, the reporter stays empty and every report returns at once.
 */
#include "reception.h"

#include "plat/debug.h"

namespace zantsim {

void Arrivals::block(uint32_t serviceValue) const {
  if (!reporter_) return;
  // No tuner data: nothing reaches the CA module or the decoders either.
  if (!(flow_.flowing.load(std::memory_order_relaxed) & ReceptionFlow::kTuner)) return;
  // The tuner record takes 1 in place of a zero service value, while the CA record below carries
  // the value unchanged; for example 0 gives tuner 1 and CA 0.
  const watchpost::TunerRecord tuner{sizeof(watchpost::TunerRecord), serviceValue != 0 ? serviceValue : 1};
  reporter_->Report(watchpost::kReportTuner, &tuner);
  const watchpost::CasRecord cas{sizeof(watchpost::CasRecord), serviceValue,
                                 flow_.casError.load(std::memory_order_relaxed)};
  reporter_->Report(watchpost::kReportCas, &cas);
}

void Arrivals::picture() const {
  if (!reporter_) return;
  constexpr uint32_t both = ReceptionFlow::kTuner | ReceptionFlow::kVideo;
  // Both bits must be set: with flowing = kTuner | kAudio (5), pictures report nothing while sound
  // still reports.
  if ((flow_.flowing.load(std::memory_order_relaxed) & both) != both) return;
  const uint32_t selector = watchpost::kMediaVideo;
  reporter_->Report(watchpost::kReportMedia, &selector);
}

void Arrivals::sound() const {
  if (!reporter_) return;
  constexpr uint32_t both = ReceptionFlow::kTuner | ReceptionFlow::kAudio;
  if ((flow_.flowing.load(std::memory_order_relaxed) & both) != both) return;
  const uint32_t selector = watchpost::kMediaAudio;
  reporter_->Report(watchpost::kReportMedia, &selector);
}

ReceptionWatch::ReceptionWatch(const ReceptionFlow& flow, StateFn onState) : onState_(std::move(onState)) {
  plat::Status st = plat::E_FAIL;
  module_ = plat::loadModule(std::string_view(kWatchpostModuleName), &st);
  McPtr<IWatchpostReporter> reporter;
  // Each failing step leaves monitor_ and the reporter empty, so the watch is inert but still
  // hands out an Arrivals whose reports go nowhere.
  if (!module_) {
    plat::debugPrintf("engine: the status monitor plug-in does not load; reception is not watched\n");
  } else if (auto create = module_->function<WatchpostCreateFn>(kWatchpostCreateExport); !create) {
    plat::debugPrintf("engine: the status monitor plug-in lacks %s; reception is not watched\n", kWatchpostCreateExport);
  } else if (plat::failed(create(monitor_.put())) || !monitor_ || plat::failed(monitor_->CreateReporter(reporter.put()))) {
    plat::debugPrintf("engine: no status monitor could be made; reception is not watched\n");
    reporter.reset();
    monitor_.reset();
  } else {
    // The callback's context is this object, so the destructor clears the callback before the
    // object goes.
    monitor_->SetCallback(&ReceptionWatch::onMonitorState, this);
  }
  arrivals_ = std::make_shared<const Arrivals>(module_, std::move(reporter), flow);
}

ReceptionWatch::~ReceptionWatch() {
  if (!monitor_) return;
  // Taken under the monitor's lock: once it returns no callback runs or follows.
  monitor_->SetCallback(nullptr, nullptr);
  monitor_->Pause();
  monitor_.reset();  // paths may still hold a reporter; it keeps its monitor until they let go
}

uint64_t ReceptionWatch::start(bool audioOnly) {
  // The generation advances before the monitor starts, so this run's verdicts carry the value
  // returned here.
  const uint64_t generation = ++generation_;
  if (monitor_) monitor_->Start(audioOnly ? 1 : 0);
  return generation;
}

void ReceptionWatch::pause() {
  // Verdicts that arrive after a pause carry a generation that no start returned, so the receiver
  // can tell them apart from the last run's verdicts.
  ++generation_;
  if (monitor_) monitor_->Pause();
}

plat::Status ReceptionWatch::onMonitorState(void* context, uint32_t, const uint32_t* state, uintptr_t) {
  auto* self = static_cast<ReceptionWatch*>(context);
  if (self == nullptr || state == nullptr) return plat::S_OK;
  // The monitor's thread, under its lock: hand over and return at once.
  self->onState_(*state, self->generation_.load());
  return plat::S_OK;
}

const char* receptionStateName(uint32_t state) {
  switch (state) {
    case watchpost::kStateNormal: return "normal";
    case watchpost::kStateWeakSignal: return "weak signal";
    case watchpost::kStateNoSignal: return "no signal";
    case watchpost::kStateCasDevice: return "CA device error";
    default: return "none";
  }
}

}  // namespace zantsim
