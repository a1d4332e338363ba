// The device shell stand-in: what the handheld's own shell application and
// power manager were to the player, as windows and messages of this system.
//
// On a thread of its own it publishes
//  - the window titled "MainMenu": it answers WM_USER + 1 with the id of its
//    press thread (which counts WM_SHELLPRESS posts), "WM_Glowset" commands
//    0-3 from the shell's backlight model, the dimming exchange
//    "WM_QL_DIMCTL" (0 register, 1 unregister, 2 current state; changes are
//    broadcast as 3 with the state, bit 31 set while dimmed) and
//    "WM_QL_SWITCHAPP" from the player (the shell comes to the front);
//  - a window of class "HHTaskBar" (the task bar the player hides and
//    restores).
// It sends the player the hide, show and low-power requests, and the
// power manager's suspend, resume and power-off requests: each as the
// registered message broadcast to every top-level window and as the
// cross-process named event of the same name (the dash-cam tool waits on
// those). The acknowledgements that come back are recorded with the time
// they arrived, so a caller can wait for them.
//
// Test hooks: the backlight answers can be scripted, refused, or never given
// (Silent: the window holds the send until released or the shell ends).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/message.h"
#include "plat/sync.h"
#include "plat/window.h"
#include "shell/shell_backlight.h"

namespace devshell {

inline constexpr char16_t kShellTitle[] = u"MainMenu";
inline constexpr char16_t kShellClass[] = u"DevShellMainMenu";
inline constexpr char16_t kTaskBarClass[] = u"HHTaskBar";
inline constexpr char16_t kTaskBarTitle[] = u"Task bar";
inline constexpr uint32_t kMsgPressThreadQuery = plat::kMsgUser + 1;
inline constexpr uint32_t kMsgShellPress = 0x402;
inline constexpr plat::LParam kDimmedState = static_cast<plat::LParam>(static_cast<int32_t>(0x80000000u));

// Which power request, and which acknowledgement answers it.
enum class PowerRequest { Suspend, Resume, PowerOff };

// Names of the requests and of the answers the shell listens for.
struct PowerNames {
  const char* request;     // registered message and named event
  const char* playerAck;   // the player's answer
  const char* helperAck;   // the dash-cam tool's answer
};
const PowerNames& powerNames(PowerRequest request);

class DeviceShell {
 public:
  enum class BacklightMode { Answer, Refuse, Silent };
  struct Options {
    glowset::ShellBacklight* backlight = nullptr;  // null: "WM_Glowset" answers -1
    bool dimmingSupported = true;
    bool namedEvents = true;  // also signal the cross-process request events
    // Called on the shell's thread for every line worth telling (acks, switches).
    std::function<void(const std::string&)> log;
  };
  explicit DeviceShell(Options options);
  ~DeviceShell();
  DeviceShell(const DeviceShell&) = delete;
  DeviceShell& operator=(const DeviceShell&) = delete;

  plat::Window mainMenu() const { return mainMenu_.load(); }
  plat::Window taskBar() const { return taskBar_.load(); }
  uint32_t pressThreadId() const { return pressThreadId_.load(); }
  int presses() const { return presses_.load(); }

  // Requests to the player (broadcast to every top-level window).
  void hidePlayer();
  void showPlayer();
  void lowPower();
  // Brings the player back (what the shell does when the user picks it).
  void switchToPlayer();
  // A power request: the registered message and the named event. Returns
  // the number of acknowledgements of that kind seen before it was sent.
  size_t request(PowerRequest request);
  // Waits until more than `before` player acknowledgements of the request
  // have come; false on time-out.
  bool waitForPlayerAck(PowerRequest request, size_t before, std::chrono::milliseconds timeout);
  size_t playerAcks(PowerRequest request) const;
  size_t helperAcks(PowerRequest request) const;

  // Dimming: a change is broadcast to the registered players.
  void setDimmed(bool dimmed);
  bool dimmed() const { return dimmed_.load(); }
  size_t dimmingClients() const;
  // Times the player asked to switch to the shell.
  int switchesToShell() const { return switchesToShell_.load(); }
  bool taskBarEnabled() const;
  bool taskBarVisible() const;

  // Test hooks for "WM_Glowset".
  void setBacklightMode(BacklightMode mode) { backlightMode_ = mode; }
  void scriptBacklight(uint32_t command, intptr_t reply);
  int backlightCalls() const { return backlightCalls_.load(); }

 private:
  struct Numbers;
  void run();
  void runPressThread();
  plat::LResult handle(plat::Window w, uint32_t message, plat::WParam wParam, plat::LParam lParam);
  plat::LResult backlight(uint32_t command, intptr_t selector);
  void say(const std::string& line);

  Options options_;
  std::unique_ptr<Numbers> n_;
  std::thread thread_;
  std::thread pressThread_;
  plat::Event ready_{plat::Event::Reset::Manual};
  plat::Event release_{plat::Event::Reset::Manual};
  plat::Event pressReady_{plat::Event::Reset::Manual};
  std::atomic<plat::Window> mainMenu_{};
  std::atomic<plat::Window> taskBar_{};
  std::atomic<uint32_t> pressThreadId_{0};
  std::atomic<int> presses_{0};
  std::atomic<bool> dimmed_{false};
  std::atomic<int> switchesToShell_{0};
  std::atomic<BacklightMode> backlightMode_{BacklightMode::Answer};
  std::atomic<int> backlightCalls_{0};
  std::shared_ptr<plat::NamedEvent> requestEvents_[3];

  mutable std::mutex mutex_;
  std::condition_variable ackArrived_;
  std::map<uint32_t, intptr_t> script_;
  std::vector<uint32_t> dimClients_;  // the handles the players registered with
  size_t playerAcks_[3] = {0, 0, 0};
  size_t helperAcks_[3] = {0, 0, 0};
};

}  // namespace devshell
