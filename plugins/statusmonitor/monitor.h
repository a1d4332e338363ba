// CWatchpost: the TV status monitor. Four watched items (tuner, CA module,
// video, audio), each with its own lock; a monitor thread that evaluates
// the state every 200 ms of the platform clock while started and reports
// each change to the callback.
//
// Lifetime: the thread works on a shared core, not on the object, so the
// object may be destroyed from inside the callback (on the monitor thread):
// the thread is then left to end by itself once the callback returns,
// instead of being waited for by itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "plat/sync.h"
#include "zant/watchpost.h"

namespace watchpost {

struct MonitorCore;

class Monitor final : public McObject<IWatchpostMonitor> {
 public:
  Monitor();
  Status CreateReporter(IWatchpostReporter** out) override;
  Status Report(uint32_t kind, const void* record) override;
  Status SetCallback(StateCallback callback, void* context) override;
  Status Start(uint32_t audioOnly) override;
  Status Pause() override;
  Status AdjustSignalLevel(uint32_t* level) override;

  // The state as last evaluated (tests, diagnostics).
  uint32_t state() const;

 private:
  ~Monitor() override;
  std::shared_ptr<MonitorCore> core_;
  std::thread thread_;
};

class Reporter final : public McObject<IWatchpostReporter> {
 public:
  explicit Reporter(Monitor* monitor);
  Status Report(uint32_t kind, const void* record) override;

 private:
  ~Reporter() override;
  Monitor* monitor_;  // holds a reference
};

}  // namespace watchpost
