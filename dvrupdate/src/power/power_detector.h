// CPowerDetector: turns power supply changes into the broadcast status
// message (first parameter the AC line byte, second the battery flag), and
// answers the device-wide suspend, resume and power-off requests (shared
// named events) with the tool's acknowledgement broadcasts.
//
// Two threads: the status thread waits for a notification in its queue (at
// most 3 pending; the status itself is read when one is handled) or its stop
// event; the request thread waits for any of the three request events or its
// stop event. Start() also posts the current status at once, so the window
// knows the AC line before the first change. DeInit() signals both stop
// events and joins the threads before anything they use is released.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "plat/sync.h"
#include "plat/thread.h"
#include "power/power_source.h"

namespace dashlift {

enum PowerRequestState : int { kRequestSuspend = 0, kRequestResume = 1, kRequestOff = 2, kRequestIdle = 3 };

class CPowerDetector {
 public:
  explicit CPowerDetector(PowerSource* source);
  ~CPowerDetector();
  CPowerDetector(const CPowerDetector&) = delete;
  CPowerDetector& operator=(const CPowerDetector&) = delete;

  // True when both threads run; false after logging the failing step (and
  // undoing the rest).
  bool Init();
  void DeInit();

  int requestState() const { return requestState_; }
  uint32_t statusMessage() const { return statusMessage_; }

  // The kind of the platform's notification for a power status change.
  static constexpr uint32_t kNotifyStatusChange = 4;
  static constexpr size_t kQueueDepth = 3;

 private:
  void statusThread();   // ThreadProc_PowerDetector
  void requestThread();  // ThreadProc_PowerCommonCtrl
  void notify(uint32_t kind);
  void broadcastStatus();

  PowerSource* source_;
  uint32_t statusMessage_ = 0;
  uint32_t ackMessages_[3] = {};
  std::shared_ptr<plat::NamedEvent> requests_[3];
  plat::Event stopStatus_{plat::Event::Reset::Manual};
  plat::Event stopRequests_{plat::Event::Reset::Manual};
  plat::Event queued_{plat::Event::Reset::Auto};
  std::mutex queueMutex_;
  std::deque<uint32_t> queue_;
  std::shared_ptr<void> watch_;
  std::atomic<bool> statusRunning_{false};
  std::atomic<bool> requestsRunning_{false};
  std::atomic<int> requestState_{kRequestIdle};
  plat::Thread statusThread_;
  plat::Thread requestThread_;
};

}  // namespace dashlift
