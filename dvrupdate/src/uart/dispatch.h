// Dispatch of received frames to per-command handlers. Two tables of 62
// entries each (acknowledgements, indications): the 31 command codes 0x0010 to
// 0x002E and the same codes with the query bit. Every handler checks that the
// frame has the type of its table, logs the code, then does the command's
// work; most commands are only logged. What concerns the update procedure is
// passed to a LinkListener.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uart/frame.h"

namespace dashlift {

// Command codes (low byte; the query form adds kQueryBit).
enum Command : uint16_t {
  kCmdRunningState = 0x10,
  kCmdMode = 0x11,
  kCmdSystemReboot = 0x1C,
  kCmdTime = 0x1F,
  kCmdVideoRecord = 0x22,
  kCmdStorageCardStatus = 0x26,
  kCmdFwUpgradeVersion = 0x2E,
};
inline constexpr uint16_t kFirstCommand = 0x10;
inline constexpr uint16_t kLastCommand = 0x2E;

// Running states of the DVR.
enum RunningState : uint8_t {
  kRunInitializing = 0,
  kRunInitOk = 1,
  kRunNormal = 2,
  kRunRebooting = 3,
  kRunShuttingDown = 4,
};
// "DVR_RUNNING_STATE_NORMAL" and its siblings; "default!!!" for other values.
const char* runningStateName(uint8_t state);

// Card states.
enum CardState : uint8_t {
  kCardPlugOut = 0,
  kCardPlugIn = 1,
  kCardBroken = 2,
  kCardFormatting = 3,
  kCardFullNormal = 4,
  kCardFullEvent = 5,
  kCardFullBoth = 6,
};

// The version text an older DVR firmware stands for when it reports none.
inline constexpr char kDefaultVersionText[] = "14.04.25.V0.01.00";
inline constexpr size_t kVersionTextLength = 17;
inline constexpr size_t kVersionOffset = 10;  // the 7 characters after the "V"
inline constexpr size_t kVersionLength = 7;

// The update procedure's side of the link. Called on the link's receive thread.
class LinkListener {
 public:
  virtual ~LinkListener() = default;
  virtual void onRunningState(uint8_t state) = 0;
  virtual void onCardStatus(uint8_t state, uint8_t second) = 0;
  // The 7 characters after the "V" of the DVR's firmware version.
  virtual void onDvrVersion(std::string_view version) = 0;
  // Update progress in percent; the first character of the card file's
  // version text when the DVR reported one.
  virtual void onProgress(uint8_t percent, std::optional<char> fileVersionMark) = 0;
};

// What the link keeps of the commands it only records.
struct LinkState {
  std::atomic<int> dvrMode{-1};
  std::atomic<bool> recording{false};
  std::atomic<uint32_t> recordSeconds{0};
};

// The name of a command ("DVR_RunningState"), or nullptr outside 0x10-0x2E.
const char* commandName(uint16_t code);

class Dispatcher {
 public:
  struct Handler {
    uint16_t code = 0;       // as in the table (with or without the query bit)
    uint8_t type = 0;        // the frame type of its table
    std::string name;        // "DVR_RunningState_ACK"
  };

  Dispatcher(LinkListener* listener, LinkState* state);

  // Dispatch_Command: indications and acknowledgements go to their tables;
  // other types and unknown codes are dropped.
  void dispatch(const FrameRecord& frame);
  // The handler of a table entry; nullptr for an unknown code.
  const Handler* find(uint8_t tableType, uint16_t code) const;
  // Runs one handler with a frame (tests call it with frames of either type).
  void runHandler(const Handler& handler, const FrameRecord& frame);

 private:
  void commandWork(const Handler& handler, const FrameRecord& frame);
  LinkListener* listener_;
  LinkState* state_;
  Handler ack_[62];
  Handler ind_[62];
};

}  // namespace dashlift
