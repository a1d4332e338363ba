// A simulated dash-cam DVR on the far end of a serial line (the master side
// of a pseudo-terminal, or any descriptor). It answers the tool's queries,
// boots after a power cycle (initialising, init OK, normal), reports its SD
// card, and updates its firmware from a card that holds the firmware file:
// progress indications from 1 to 100 % with the file's version, then it
// waits for the next power cycle and runs the new version.
//
// Scripted faults: no answers at all, a firmware that reports no version
// (or a short one), a card file of the installed version (the DVR reports
// the file version but does not update), an update that stalls, garbage and
// corrupted frames on the line.
//
// Everything runs on one thread of its own; the control calls may come from
// any thread. Times are real milliseconds, scaled by timeScale (tests run the
// DVR faster than a real one).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "plat/thread.h"
#include "uart/frame.h"

namespace dashlift::sim {

enum class VersionReply { Full, Short, None };

struct SimDvrConfig {
  std::string version = "14.04.25.V0.01.00";  // installed firmware
  VersionReply versionReply = VersionReply::Full;
  bool mute = false;             // never answers or reports
  int bootMs = 400;              // power cycle to "initialising"
  int stepMs = 100;              // between boot steps and between progress steps
  int progressStep = 10;         // percent per progress indication
  int progressMs = 300;          // between progress indications
  int stallAtPercent = -1;       // the update stops reporting at this percent
  bool garbageBeforeFrames = false;  // line noise before every frame
  bool corruptEveryOtherFrame = false;  // a wrong checksum on every second frame
};

struct CardContents {
  bool firmwareFile = false;     // "gp_card_upgrade.bin" is on the card
  std::string fileVersion = "14.12.01.V0.02.00";
};

class SimDvr {
 public:
  // fd: the DVR's end of the line (not owned; must outlive the object).
  SimDvr(int fd, SimDvrConfig config = {});
  ~SimDvr();
  SimDvr(const SimDvr&) = delete;
  SimDvr& operator=(const SimDvr&) = delete;

  // The DVR power cycle ("DVR1:" request): the DVR goes silent and boots.
  void powerCycle();
  void insertCard(CardContents contents);
  void removeCard();
  void setCardState(uint8_t state, uint8_t second = 0);  // broken, formatting, full...
  void setMute(bool mute);
  void setVersionReply(VersionReply reply);
  void setStallAtPercent(int percent);
  // Writes raw bytes to the line (tests of the tool's parser).
  void sendRaw(std::vector<uint8_t> bytes);
  // Sends a frame as the DVR would.
  void sendFrame(uint8_t type, uint16_t code, std::vector<uint8_t> payload);

  // Observations.
  uint8_t runningState() const;
  bool booted() const;
  bool cardPresent() const;
  std::string version() const;
  int lastProgress() const;
  int powerCycles() const;
  // Codes of the frames received from the tool, in order.
  std::vector<uint16_t> receivedCodes() const;
  // Calls f after each frame the tool sent was handled (on the DVR thread).
  void onReceived(std::function<void(uint16_t code)> f);

 private:
  using Clock = std::chrono::steady_clock;
  struct Timed {
    Clock::time_point at;
    uint64_t generation;  // actions of an earlier boot are dropped
    uint64_t order;
    std::function<void()> action;
    bool operator>(const Timed& o) const { return at != o.at ? at > o.at : order > o.order; }
  };
  void run();
  void handle(const FrameRecord& frame);       // DVR thread, mutex_ held
  void queueFrame(uint8_t type, uint16_t code, std::vector<uint8_t> payload);  // mutex_ held
  void schedule(int delayMs, std::function<void()> action);  // mutex_ held
  void bootStep(int step);                     // mutex_ held
  void progressStep(int percent);              // mutex_ held
  std::vector<uint8_t> cardPayload() const;    // mutex_ held
  void wake();

  const int fd_;
  int wakeFd_ = -1;
  mutable std::mutex mutex_;
  SimDvrConfig config_;
  bool powered_ = true;
  bool booted_ = true;
  uint8_t running_ = 2;  // normal
  bool cardPresent_ = false;
  uint8_t cardState_ = 0;
  uint8_t cardSecond_ = 0;
  CardContents card_;
  bool updateDone_ = false;     // the update finished; waiting for a power cycle
  std::string pendingVersion_;  // runs after that power cycle
  int progress_ = 0;
  int cycles_ = 0;
  uint64_t generation_ = 0;
  uint64_t order_ = 0;
  int framesSent_ = 0;
  std::vector<uint16_t> received_;
  std::function<void(uint16_t)> onReceived_;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> timeline_;
  std::vector<uint8_t> out_;
  bool stopping_ = false;
  plat::Thread thread_;
};

// A pseudo-terminal pair: the master for the simulated DVR, the slave's path
// for the tool. False when the system has no pseudo-terminals.
struct PtyPair {
  int master = -1;
  std::string slavePath;
  bool open();
  void close();
  ~PtyPair() { close(); }
};

}  // namespace dashlift::sim
