// The system's sleep and shutdown, turned into the device's power requests.
//
// logind announces a coming sleep with PrepareForSleep(true) and a shutdown
// with PrepareForShutdown(true), and waits for the holders of "delay"
// inhibitors (at most its InhibitDelayMaxSec). The bridge holds one such
// inhibitor for sleep and shutdown; on the announcement it sends the shell's
// suspend or power-off request, waits for the player's acknowledgement (at
// most ackWait), and only then releases the inhibitor, so the machine does
// not sleep or stop while the player is still saving. After a wake-up
// (PrepareForSleep(false)) it takes a new inhibitor and sends the resume
// request; a cancelled shutdown (PrepareForShutdown(false)) takes a new one.
//
// The bus is the system bus, or the one at $TUNORA_LOGIND_BUS (tests run a
// private bus with a stand-in logind). Without logind (no bus, no service,
// or a build without libsystemd) startLogind returns null and the requests
// come only from the shell's commands.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace devshell {

class DeviceShell;

class PowerBridge {
 public:
  using Log = std::function<void(const std::string&)>;
  static std::unique_ptr<PowerBridge> startLogind(DeviceShell& shell, Log log,
                                                  std::chrono::milliseconds ackWait = std::chrono::milliseconds(4000));
  ~PowerBridge();
  PowerBridge(const PowerBridge&) = delete;
  PowerBridge& operator=(const PowerBridge&) = delete;

  // True while the bridge holds its delay inhibitor.
  bool inhibiting() const;
  // Announcements handled so far (sleep, wake-up, shutdown).
  int announcements() const;

  struct State;

 private:
  explicit PowerBridge(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace devshell
