// The device shell's "MainMenu" window for tests: on a thread of its own, it
// answers "WM_Glowset" from the shell's backlight model, or scripted replies,
// refuses, or never answers (until released).
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "glowset.h"
#include "plat/message.h"
#include "plat/sync.h"
#include "plat/window.h"
#include "shell/shell_backlight.h"

namespace glowset::testing {

// Each instance owns a thread with a window titled MainMenu; construction returns once the window
// exists, and destruction stops the thread.
class ShellStandIn {
 public:
  enum class Mode { Answer, Refuse, Silent };

  explicit ShellStandIn(ShellBacklight* model) : model_(model) {
    thread_ = std::thread([this] { run(); });
    // Waits up to 20 seconds for the window thread, so window_ is set before tests send to it.
    ready_.wait(20000);
  }
  ~ShellStandIn() {
    // release_ is set first so an answer blocked in Silent mode returns; then the posted message
    // makes the window procedure post quit, which ends the loop in run, and join waits for it.
    release_.set();
    plat::postMessage(window_, plat::kMsgUser + 50);
    thread_.join();
  }
  void setMode(Mode m) { mode_ = m; }
  // A fixed reply for a command (wins over the model).
  void script(uint32_t command, intptr_t reply) {
    std::lock_guard lock(mutex_);
    script_[command] = reply;
  }
  int calls() const { return calls_; }
  plat::Window window() const { return window_; }

 private:
  void run() {
    const uint32_t message = plat::registerMessage(kGlowsetMessageName);
    if (!plat::isClassRegistered(u"ShellStandIn"))
      plat::registerClass({u"ShellStandIn", 0,
                           [message](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
                             // User data is null until setUserData runs, so earlier messages go to
                             // the default procedure.
                             auto* self = reinterpret_cast<ShellStandIn*>(plat::userData(w));
                             if (self && m == message) return self->answer(static_cast<uint32_t>(wp), lp);
                             if (m == plat::kMsgUser + 50) plat::postQuitMessage(0);
                             return plat::defaultWindowProc(w, m, wp, lp);
                           },
                           {}});
    plat::CreateWindowParams params;
    params.className = u"ShellStandIn";
    params.title = u"MainMenu";
    plat::Window w = plat::createWindow(params);
    // Set before ready_ fires, so every message that reaches answer finds this object.
    plat::setUserData(w, reinterpret_cast<uintptr_t>(this));
    window_ = w;
    ready_.set();
    plat::Message msg;
    while (plat::getMessage(&msg)) plat::dispatchMessage(msg);
    plat::destroyWindow(w);
  }
  intptr_t answer(uint32_t command, intptr_t selector) {
    ++calls_;
    // Blocks the window thread until release_ is set or 20 seconds pass, so senders hit their
    // timeout.
    if (mode_ == Mode::Silent) release_.wait(20000);
    // Refuse affects only raise and lower; the two read commands are still answered.
    if (mode_ == Mode::Refuse && (command == kGlowRaise || command == kGlowLower)) return -1;
    {
      std::lock_guard lock(mutex_);
      if (auto it = script_.find(command); it != script_.end()) return it->second;
    }
    // With no model, every command that is not scripted replies 0.
    return model_ ? model_->command(command, selector) : 0;
  }

  ShellBacklight* model_;
  std::thread thread_;
  plat::Event ready_{plat::Event::Reset::Manual};
  plat::Event release_{plat::Event::Reset::Manual};
  // Atomic because the window thread sets these values while the test thread reads or changes
  // them.
  std::atomic<plat::Window> window_{};
  std::atomic<Mode> mode_{Mode::Answer};
  std::atomic<int> calls_{0};
  std::mutex mutex_;
  std::map<uint32_t, intptr_t> script_;
};

}  // namespace glowset::testing
