// "DVR1:", the driver that powers the DVR. Its one request (control code
// 0x881, one input byte 2) cuts the DVR's power and gives it back, so the DVR
// restarts. Here the request goes to a simulated DVR: one in this process
// (tests), or the dvrsim tool through its control socket. With no DVR to
// reach the device does not exist, as on a unit without the DVR driver.
//
// Test hooks: a call log ("open", "control 0x881 [02]", "close"), a failing
// control request (with an error code), and a missing-device mode.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devices/call_log.h"

namespace dashlift {

inline constexpr uint32_t kDvrPowerCycleCode = 0x881;
inline constexpr uint8_t kDvrPowerCycleInput = 2;

class DvrPowerDriver {
 public:
  // Cycles the DVR; false (with an errno value) when the DVR cannot be reached.
  using Target = std::function<bool(int* error)>;
  DvrPowerDriver() = default;
  explicit DvrPowerDriver(Target target) : target_(std::move(target)) {}

  // CreateFile("DVR1:"): false with ENODEV when there is no DVR to reach.
  bool open(int* error);
  bool control(uint32_t code, std::span<const uint8_t> input, int* error);
  void close();

  void setTarget(Target target);
  void setMissing(bool missing);
  // 0 ends the injected failure.
  void failControlWith(int error);
  CallLog& calls() { return calls_; }

 private:
  std::mutex mutex_;
  Target target_;
  bool missing_ = false;
  int controlError_ = 0;
  bool open_ = false;
  CallLog calls_;
};

// A target that asks the dvrsim tool, through the datagram socket at path,
// to cycle the DVR, and waits up to a second for its "ok".
DvrPowerDriver::Target dvrSocketTarget(std::string socketPath);

}  // namespace dashlift
