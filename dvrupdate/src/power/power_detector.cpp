/*
 * Turns power-source changes into a broadcast status message, and answers the three shared power
 * request events with acknowledgement broadcasts. Init registers the messages, opens the request
 * events and starts the request thread. It then subscribes to the source and starts the status
 * thread. The source's change callback only queues a notification; the status thread takes it off
 * the queue, reads the source and broadcasts. DeInit clears both running flags, sets both stop
 * events, drops the watch and joins both threads, and only then clears the queue and closes the
 * events, so no thread uses them as they are released.
 */
#include "power/power_detector.h"

#include <cerrno>

#include "log.h"
#include "plat/message.h"
#include "power/power_names.h"

namespace dashlift {

CPowerDetector::CPowerDetector(PowerSource* source) : source_(source) {}

CPowerDetector::~CPowerDetector() { DeInit(); }

bool CPowerDetector::Init() {
  LogScope scope("CPowerDetector::Init");
  ackMessages_[0] = plat::registerMessage(kSuspendAckMessage);
  ackMessages_[1] = plat::registerMessage(kResumeAckMessage);
  ackMessages_[2] = plat::registerMessage(kPowerOffAckMessage);
  const char* names[3] = {kSuspendRequestEvent, kResumeRequestEvent, kPowerOffRequestEvent};
  for (int i = 0; i < 3; ++i) {
    // Auto-reset and initially clear: each request wakes the request thread once, and no request
    // is pending at start.
    requests_[i] = plat::NamedEvent::openShared(names[i], plat::Event::Reset::Auto, false);
    if (!requests_[i]) {
      DL_FAIL("CPowerDetector::Init", "CreateEvent()", EACCES);
      DeInit();
      return false;
    }
  }
  // The stop events are manual-reset, so an earlier DeInit leaves them set; without this reset the
  // new threads would see a stop at once and exit.
  stopRequests_.reset();
  requestsRunning_ = true;
  // The request thread starts before source_ is checked; on a null source the DeInit below stops
  // and joins it again.
  requestThread_ = plat::Thread("power-requests", [this] { requestThread(); });

  if (!source_) {
    DL_FAIL("CPowerDetector::Init", "RequestPowerNotifications()", ENODEV);
    DeInit();
    return false;
  }
  // The callback may run on any thread, so it only queues; the read and broadcast happen on the
  // status thread.
  watch_ = source_->watch([this] { notify(kNotifyStatusChange); });
  statusMessage_ = plat::registerMessage(kPowerStatusMessageName);
  stopStatus_.reset();
  statusRunning_ = true;
  statusThread_ = plat::Thread("power-status", [this] { statusThread(); });
  // The window learns the current status now, not only at the next change.
  notify(kNotifyStatusChange);
  return true;
}

void CPowerDetector::DeInit() {
  statusRunning_ = false;
  requestsRunning_ = false;
  stopStatus_.set();
  stopRequests_.set();
  watch_.reset();  // no more notifications (waits for one in flight)
  statusThread_.join();
  requestThread_.join();
  {
    std::lock_guard lock(queueMutex_);
    // Entries the stopped status thread never handled are discarded, so a later Init starts with
    // an empty queue.
    queue_.clear();
  }
  for (auto& r : requests_) r.reset();
}

void CPowerDetector::notify(uint32_t kind) {
  {
    std::lock_guard lock(queueMutex_);
    // Example: four changes arrive before the thread wakes; the fourth is not queued, but each
    // broadcast reads the status at that moment, so the last one still shows the latest value.
    if (queue_.size() >= kQueueDepth) return;  // the status is read when handled: nothing is lost
    queue_.push_back(kind);
  }
  // queued_ is auto-reset, so one wake can stand for several entries; that is why the status
  // thread drains the whole queue each time.
  queued_.set();
}

void CPowerDetector::broadcastStatus() {
  AcStatus status;
  int error = 0;
  if (!source_->read(&status, &error)) {
    DL_FAIL("ThreadProc_PowerDetector", "GetSystemPowerStatusEx2()", error);
    return;
  }
  plat::broadcastMessage(statusMessage_, status.acLine, status.batteryFlag);
}

void CPowerDetector::statusThread() {
  while (statusRunning_) {
    // Index 0 is queued_; the stop event or any other result ends the loop.
    int which = plat::waitAny({&queued_, &stopStatus_}, plat::kInfinite);
    if (which != 0) break;
    for (;;) {
      uint32_t kind;
      {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty()) break;
        kind = queue_.front();
        queue_.pop_front();
      }
      // Checked after each pop, so DeInit does not wait for a backlog of reads and broadcasts.
      if (!statusRunning_) return;
      if (kind == kNotifyStatusChange) broadcastStatus();
    }
  }
}

void CPowerDetector::requestThread() {
  while (requestsRunning_) {
    // The array order fixes the cases below: 0 suspend, 1 resume, 2 power off, 3 the stop event.
    int which = plat::waitAny({&requests_[0]->event(), &requests_[1]->event(), &requests_[2]->event(), &stopRequests_},
                              plat::kInfinite);
    switch (which) {
      case 0:
        requestState_ = kRequestSuspend;
        plat::broadcastMessage(ackMessages_[0], 0, 0);
        break;
      case 1:
        requestState_ = kRequestResume;
        plat::broadcastMessage(ackMessages_[1], 0, 0);
        // Resume returns to idle right after its acknowledgement, while suspend and power off keep
        // their state until the next request.
        requestState_ = kRequestIdle;
        break;
      case 2:
        requestState_ = kRequestOff;
        plat::broadcastMessage(ackMessages_[2], 0, 0);
        break;
      default:
        return;
    }
  }
}

}  // namespace dashlift
