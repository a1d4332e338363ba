/*
 * Runs the simulated DVR on a thread of its own. Control calls from any thread take mutex_, change
 * state, append frames to out_ or schedule timed actions, then wake the thread through an eventfd.
 * Each turn of run() carries out the due actions of the current generation, writes pending bytes
 * to the line, then polls the line and the eventfd. Received bytes go through a FrameParser whose
 * callback, handle(), answers the tool. Raising generation_ on a power cycle or reboot drops
 * whatever the old boot still had planned; PtyPair supplies a raw pseudo-terminal line.
 */
#include "sim/sim_dvr.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "uart/dispatch.h"

namespace dashlift::sim {

// The eventfd exists before the thread starts because run() polls it from its first turn.
SimDvr::SimDvr(int fd, SimDvrConfig config) : fd_(fd), config_(std::move(config)) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = plat::Thread("sim-dvr", [this] { run(); });
}

// stopping_ is set under the mutex so run() sees it at the top of its next turn. wake() ends a
// poll that could otherwise wait forever (timeout -1), and the join comes before closing wakeFd_
// so the thread never polls a closed descriptor.
SimDvr::~SimDvr() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Each write adds 1 to the eventfd counter and run() reads it back to zero, so several wakes
// collapse into one poll return.
void SimDvr::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

// Ordered earliest first; order_ breaks ties, so two actions due at the same instant run in the
// order they were scheduled.
void SimDvr::schedule(int delayMs, std::function<void()> action) {
  timeline_.push({Clock::now() + std::chrono::milliseconds(delayMs), generation_, order_++, std::move(action)});
}

// Acks are dropped as well when muted. The frame counter advances only for frames actually built.
void SimDvr::queueFrame(uint8_t type, uint16_t code, std::vector<uint8_t> payload) {
  if (config_.mute) return;
  uint8_t frame[kMaxFrame];
  size_t n = buildFrame(type, code, payload, frame);
  if (n == 0) return;
  if (config_.garbageBeforeFrames) {
    for (uint8_t b : {0x00, 0xA5, 0x13, 0xFF, 0x5A, 0xA5}) out_.push_back(b);
  }
  // With framesSent_ at 0, 1, 2, 3, the frames at 1 and 3 get the low bit of their last byte
  // flipped.
  if (config_.corruptEveryOtherFrame && (framesSent_ % 2) == 1) frame[n - 1] ^= 0x01;
  ++framesSent_;
  out_.insert(out_.end(), frame, frame + n);
}

// An absent card reports kCardPlugOut whatever cardState_ holds; the payload is state, then
// cardSecond_.
std::vector<uint8_t> SimDvr::cardPayload() const {
  uint8_t state = cardPresent_ ? cardState_ : static_cast<uint8_t>(kCardPlugOut);
  return {state, cardSecond_};
}

// The version a finished update installed is adopted only here, at the next power cycle.
void SimDvr::powerCycle() {
  std::lock_guard lock(mutex_);
  ++cycles_;
  ++generation_;  // what the old boot still had planned is dropped
  powered_ = true;
  booted_ = false;
  running_ = kRunInitializing;
  progress_ = 0;
  if (updateDone_) {
    config_.version = pendingVersion_;
    updateDone_ = false;
  }
  schedule(config_.bootMs, [this] { bootStep(0); });
  wake();
}

// Step 0 reports initialising, step 1 reports init OK plus the card status, and the last step
// decides between an update and normal running.
void SimDvr::bootStep(int step) {
  switch (step) {
    case 0:
      running_ = kRunInitializing;
      queueFrame(kFrameInd, kCmdRunningState, {running_});
      schedule(config_.stepMs, [this] { bootStep(1); });
      return;
    case 1:
      running_ = kRunInitOk;
      queueFrame(kFrameInd, kCmdRunningState, {running_});
      queueFrame(kFrameInd, kCmdStorageCardStatus, cardPayload());
      schedule(config_.stepMs, [this] { bootStep(2); });
      return;
    default: {
      booted_ = true;
      // An update needs a present card in the plugged-in state that holds the firmware file.
      const bool fileOnCard = cardPresent_ && cardState_ == kCardPlugIn && card_.firmwareFile;
      if (fileOnCard && card_.fileVersion == config_.version) {
        // Already this version: the DVR reports the file but does not update.
        std::vector<uint8_t> p{0};
        p.insert(p.end(), card_.fileVersion.begin(), card_.fileVersion.end());
        queueFrame(kFrameInd, kCmdFwUpgradeVersion, p);
      } else if (fileOnCard) {
        schedule(config_.stepMs, [this] { progressStep(1); });
        return;  // updating: the DVR does not come up as normal
      }
      running_ = kRunNormal;
      queueFrame(kFrameInd, kCmdRunningState, {running_});
      return;
    }
  }
}

void SimDvr::progressStep(int percent) {
  // Stalling returns before scheduling anything, so progress_ keeps the last reported percent and
  // no further step runs.
  if (config_.stallAtPercent >= 0 && percent >= config_.stallAtPercent) return;
  progress_ = percent;
  std::vector<uint8_t> p{static_cast<uint8_t>(percent)};
  p.insert(p.end(), card_.fileVersion.begin(), card_.fileVersion.end());
  queueFrame(kFrameInd, kCmdFwUpgradeVersion, p);
  if (percent >= 100) {
    updateDone_ = true;
    pendingVersion_ = card_.fileVersion;
    return;
  }
  // The first indication is 1 %, then multiples of the step. With a step of 30 the sequence is 1,
  // 30, 60, 90, then 120, which is clamped to 100.
  int next = percent == 1 ? config_.progressStep : percent + config_.progressStep;
  schedule(config_.progressMs, [this, next] { progressStep(next > 100 ? 100 : next); });
}

// Before boot completes nothing is reported here; boot step 1 reports the card then.
void SimDvr::insertCard(CardContents contents) {
  std::lock_guard lock(mutex_);
  cardPresent_ = true;
  cardState_ = kCardPlugIn;
  cardSecond_ = 0;
  card_ = std::move(contents);
  if (booted_) queueFrame(kFrameInd, kCmdStorageCardStatus, cardPayload());
  wake();
}

void SimDvr::removeCard() {
  std::lock_guard lock(mutex_);
  cardPresent_ = false;
  if (booted_) queueFrame(kFrameInd, kCmdStorageCardStatus, cardPayload());
  wake();
}

void SimDvr::setCardState(uint8_t state, uint8_t second) {
  std::lock_guard lock(mutex_);
  // The plug-out state itself is what marks the card absent.
  cardPresent_ = state != kCardPlugOut;
  cardState_ = state;
  cardSecond_ = second;
  if (booted_) queueFrame(kFrameInd, kCmdStorageCardStatus, cardPayload());
  wake();
}

void SimDvr::setMute(bool mute) {
  std::lock_guard lock(mutex_);
  config_.mute = mute;
}

void SimDvr::setVersionReply(VersionReply reply) {
  std::lock_guard lock(mutex_);
  config_.versionReply = reply;
}

void SimDvr::setStallAtPercent(int percent) {
  std::lock_guard lock(mutex_);
  config_.stallAtPercent = percent;
}

// Raw bytes bypass muting, garbage, corruption and the frame counter.
void SimDvr::sendRaw(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  wake();
}

// Like sendRaw, this ignores mute and the fault options.
void SimDvr::sendFrame(uint8_t type, uint16_t code, std::vector<uint8_t> payload) {
  std::lock_guard lock(mutex_);
  uint8_t frame[kMaxFrame];
  size_t n = buildFrame(type, code, payload, frame);
  out_.insert(out_.end(), frame, frame + n);
  wake();
}

uint8_t SimDvr::runningState() const {
  std::lock_guard lock(mutex_);
  return running_;
}
bool SimDvr::booted() const {
  std::lock_guard lock(mutex_);
  return booted_;
}
bool SimDvr::cardPresent() const {
  std::lock_guard lock(mutex_);
  return cardPresent_;
}
std::string SimDvr::version() const {
  std::lock_guard lock(mutex_);
  return config_.version;
}
int SimDvr::lastProgress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}
int SimDvr::powerCycles() const {
  std::lock_guard lock(mutex_);
  return cycles_;
}
std::vector<uint16_t> SimDvr::receivedCodes() const {
  std::lock_guard lock(mutex_);
  return received_;
}
// run() copies the callback under the lock and calls it after releasing it, so the callback may
// call the observation methods.
void SimDvr::onReceived(std::function<void(uint16_t)> f) {
  std::lock_guard lock(mutex_);
  onReceived_ = std::move(f);
}

void SimDvr::handle(const FrameRecord& frame) {
  // Every code is recorded, including frames ignored because of their type or because the DVR is
  // booting.
  received_.push_back(frame.code());
  if (frame.type() != kFrameToDvr || !booted_) return;  // a booting DVR does not listen yet
  const uint16_t code = frame.code();
  const bool query = code & kQueryBit;
  // The query bit is masked off only to choose the case; each ack echoes the full code.
  switch (code & 0x7FFF) {
    case kCmdRunningState:
      queueFrame(kFrameAck, code, {running_});
      break;
    case kCmdMode:
      queueFrame(kFrameAck, code, {0});
      break;
    case kCmdFwUpgradeVersion:
      if (!query) break;
      // VersionReply::None sends no ack at all.
      if (config_.versionReply == VersionReply::Full) {
        queueFrame(kFrameAck, code, std::vector<uint8_t>(config_.version.begin(), config_.version.end()));
      } else if (config_.versionReply == VersionReply::Short) {
        queueFrame(kFrameAck, code, {'V', '0', '.', '0', '1'});
      }
      break;
    case kCmdStorageCardStatus:
      queueFrame(kFrameAck, code, cardPayload());
      break;
    // The ack is queued first. The new generation then drops pending boot and progress actions,
    // and boot restarts after bootMs without counting as a power cycle.
    case kCmdSystemReboot:
      queueFrame(kFrameAck, code, {0});
      ++generation_;
      booted_ = false;
      schedule(config_.bootMs, [this] { bootStep(0); });
      break;
    default:
      queueFrame(kFrameAck, code, {0});
      break;
  }
}

void SimDvr::run() {
  FrameParser parser([this](const FrameRecord& f) { handle(f); });
  uint8_t buffer[256];
  for (;;) {
    std::function<void(uint16_t)> notify;
    std::vector<uint16_t> handledCodes;
    int timeoutMs = -1;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      // Due actions of the current boot.
      while (!timeline_.empty() && timeline_.top().at <= Clock::now()) {
        Timed t = timeline_.top();
        timeline_.pop();
        if (t.generation == generation_) t.action();
      }
      while (!timeline_.empty() && timeline_.top().generation != generation_) timeline_.pop();
      if (!timeline_.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timeline_.top().at - Clock::now()).count();
        // The extra millisecond avoids waking just before the deadline: 2.7 ms left truncates to
        // 2, and the poll waits 3.
        timeoutMs = static_cast<int>(left < 0 ? 0 : left + 1);
      }
      if (!out_.empty()) {
        ssize_t n = ::write(fd_, out_.data(), out_.size());
        if (n > 0) out_.erase(out_.begin(), out_.begin() + n);
        // A partial write leaves the rest in out_ and caps the poll at 5 ms, so the rest is
        // retried soon.
        if (!out_.empty()) timeoutMs = timeoutMs < 0 || timeoutMs > 5 ? 5 : timeoutMs;
      }
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = poll(fds, 2, timeoutMs);
    // A timeout goes back to the top of the loop, where the due actions run.
    if (r <= 0) continue;
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Draining the counter keeps the eventfd from staying readable and turning every poll into
      // an immediate return.
      [[maybe_unused]] ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        size_t before = received_.size();
        // The parser calls handle() for each complete frame while the lock is held; codes appended
        // during this feed are the ones past the old size.
        parser.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
        handledCodes.assign(received_.begin() + static_cast<long>(before), received_.end());
        notify = onReceived_;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Nobody on the line: wait for a wake or an action instead of spinning.
      pollfd w{wakeFd_, POLLIN, 0};
      poll(&w, 1, timeoutMs < 0 || timeoutMs > 50 ? 50 : timeoutMs);
    }
    // Notifications run without the lock, after the whole read has been handled.
    if (notify)
      for (uint16_t code : handledCodes) notify(code);
  }
}

bool PtyPair::open() {
  // On any failure the master is closed again and open() returns false.
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return false;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close();
    return false;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    close();
    return false;
  }
  slavePath = name;
  // Raw on the DVR's side too: bytes pass unchanged both ways.
  termios tio {};
  // If the attributes cannot be read, the pair stays open with its default settings and open()
  // still succeeds.
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
  }
  return true;
}

void PtyPair::close() {
  if (master >= 0) ::close(master);
  // Resetting to -1 lets close() run again, for example from the destructor after an explicit
  // close, without closing twice.
  master = -1;
}

}  // namespace dashlift::sim
