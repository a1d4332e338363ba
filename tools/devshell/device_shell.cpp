/*
 * Plays the device shell's side of the player's message exchange on two threads of its own. The
 * constructor registers every message number and opens the shared request events. It then starts
 * the press thread and the window thread, waiting for each to signal ready, so ids and window
 * handles are usually set before it returns. The window procedure sends queries, backlight
 * commands, dimming, app switches and power acknowledgements through handle(). Acknowledgement
 * counts live under mutex_ and wake waitForPlayerAck through ackArrived_.
 */
#include "device_shell.h"

#include <algorithm>

#include "glowset.h"
#include "plat/debug.h"

namespace devshell {

namespace {

// Private stop message the destructor posts to both threads; each loop breaks on it.
constexpr uint32_t kMsgStopShell = plat::kMsgUser + 60;

// The enumerators' order is the row index into the name table and into every three-element array
// here.
size_t indexOf(PowerRequest r) { return static_cast<size_t>(r); }

}  // namespace

const PowerNames& powerNames(PowerRequest request) {
  // The rows must stay in PowerRequest order, because indexOf maps an enumerator straight to a
  // row.
  static const PowerNames names[] = {
      {"_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_",
       "_KESTRIN_Technology,Inc._TVPlayer_PowerSuspend_Acknowledge_",
       "_KESTRIN_Technology,Inc._DvrHelper_PowerSuspend_Acknowledge_"},
      {"_KESTRIN_Technology,Inc._All_APP_PowerResume_Request_",
       "_KESTRIN_Technology,Inc._TVPlayer_PowerResume_Acknowledge_",
       "_KESTRIN_Technology,Inc._DvrHelper_PowerResume_Acknowledge_"},
      {"_KESTRIN_Technology,Inc._All_APP_PowerOFF_Request_", "_KESTRIN_Technology,Inc._TVPlayer_OFF_Acknowledge_",
       "_KESTRIN_Technology,Inc._DvrHelper_PowerOFF_Acknowledge_"},
  };
  // The request must be one of the three enumerators.
  return names[indexOf(request)];
}

// Registered numbers, taken on the shell's thread once the windows exist
// (after the program published its windows, so they agree with every peer).
struct DeviceShell::Numbers {
  // handle() compares incoming message numbers against these, so all are registered in the
  // constructor before the window thread starts.
  uint32_t glowset = 0, dim = 0, switchApp = 0, hide = 0, show = 0, lowPower = 0;
  uint32_t request[3] = {0, 0, 0};
  uint32_t playerAck[3] = {0, 0, 0};
  uint32_t helperAck[3] = {0, 0, 0};
};

DeviceShell::DeviceShell(Options options) : options_(std::move(options)), n_(std::make_unique<Numbers>()) {
  n_->glowset = plat::registerMessage(kGlowsetMessageName);
  n_->dim = plat::registerMessage("WM_QL_DIMCTL");
  n_->switchApp = plat::registerMessage("WM_QL_SWITCHAPP");
  n_->hide = plat::registerMessage("APP_HIDE");
  n_->show = plat::registerMessage("APP_SHOW");
  n_->lowPower = plat::registerMessage("APP_LOWPOWER");
  // For each request, both acknowledgement names are registered as well, so handle() can tell
  // which row an acknowledgement belongs to.
  for (PowerRequest r : {PowerRequest::Suspend, PowerRequest::Resume, PowerRequest::PowerOff}) {
    const PowerNames& names = powerNames(r);
    const size_t i = indexOf(r);
    n_->request[i] = plat::registerMessage(names.request);
    n_->playerAck[i] = plat::registerMessage(names.playerAck);
    n_->helperAck[i] = plat::registerMessage(names.helperAck);
    if (options_.namedEvents) {
      // When the shared event cannot be opened the slot stays null, and request() then only
      // broadcasts.
      requestEvents_[i] = plat::NamedEvent::openShared(names.request, plat::Event::Reset::Auto, false);
      if (!requestEvents_[i]) plat::debugPrintf("devshell: named event %s not shared\n", names.request);
    }
  }
  // The press thread starts first so its id exists before the window can answer a press-thread
  // query. Each start is followed by a bounded wait of 20000; if that runs out, construction goes
  // on anyway.
  pressThread_ = std::thread([this] { runPressThread(); });
  pressReady_.wait(20000);
  thread_ = std::thread([this] { run(); });
  ready_.wait(20000);
}

// release_ is set first because a Silent backlight call blocks inside the window procedure, and
// the stop message would never be handled until it returns. The window thread is joined before the
// press thread is stopped.
DeviceShell::~DeviceShell() {
  release_.set();
  plat::postMessage(mainMenu_.load(), kMsgStopShell);
  thread_.join();
  plat::postThreadMessage(pressThreadId_.load(), kMsgStopShell);
  pressThread_.join();
}

void DeviceShell::say(const std::string& line) {
  if (options_.log) options_.log(line);
}

// The thread the player's skinned controls tell about presses.
void DeviceShell::runPressThread() {
  plat::Message msg;
  plat::peekMessage(&msg, plat::PeekMode::Keep);  // makes the queue
  // The id is published only after the queue exists, so a press posted to it is never lost.
  pressThreadId_ = plat::currentThreadId();
  pressReady_.set();
  while (plat::getMessage(&msg)) {
    if (msg.message == kMsgStopShell) break;
    // Only the count is kept; any other message on this queue is dropped.
    if (msg.message == kMsgShellPress) ++presses_;
  }
}

void DeviceShell::run() {
  // The class is registered once per process; its procedure finds each instance through the
  // window's user data.
  if (!plat::isClassRegistered(kShellClass)) {
    plat::WindowClass c;
    c.name = kShellClass;
    c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
      auto* self = reinterpret_cast<DeviceShell*>(plat::userData(w));
      // Messages that come before setUserData, or after it is cleared at shutdown, go to the
      // default procedure.
      if (!self) return plat::defaultWindowProc(w, m, wp, lp);
      return self->handle(w, m, wp, lp);
    };
    plat::registerClass(c);
  }
  // The player asks for the press thread from its own process.
  plat::acceptFromPeers(kShellClass, kMsgPressThreadQuery);
  plat::CreateWindowParams p;
  p.className = kShellClass;
  p.title = kShellTitle;
  const plat::Window menu = plat::createWindow(p);
  plat::setUserData(menu, reinterpret_cast<uintptr_t>(this));
  // The task bar takes no part in the exchange; it is only found, disabled,
  // hidden and restored by the player.
  if (!plat::isClassRegistered(kTaskBarClass)) {
    plat::WindowClass c;
    c.name = kTaskBarClass;
    c.proc = &plat::defaultWindowProc;
    plat::registerClass(c);
  }
  p.className = kTaskBarClass;
  p.title = kTaskBarTitle;
  const plat::Window bar = plat::createWindow(p);
  // The handles are stored only after both windows exist; then ready_ releases the constructor.
  mainMenu_ = menu;
  taskBar_ = bar;
  ready_.set();
  // Shown once the creator goes on: on a screen owned by another thread the
  // showing waits for that thread.
  plat::showWindow(bar, true);
  plat::Message msg;
  // Dispatching runs handle() on this thread, so all log lines and count updates from incoming
  // messages happen here.
  while (plat::getMessage(&msg)) {
    if (msg.message == kMsgStopShell) break;
    plat::dispatchMessage(msg);
  }
  // User data is cleared before destruction, so messages sent during it no longer reach this
  // object.
  plat::setUserData(menu, 0);
  plat::destroyWindow(bar);
  plat::destroyWindow(menu);
}

plat::LResult DeviceShell::handle(plat::Window w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // The thread id itself is the result value; the player posts its presses there.
  if (message == kMsgPressThreadQuery) return static_cast<plat::LResult>(pressThreadId_.load());
  if (message == n_->glowset) return backlight(static_cast<uint32_t>(wParam), lParam);
  if (message == n_->dim) {
    // Only the low 16 bits of wParam select the operation, and lParam carries the client's handle
    // number. Example: wParam 0x00010001 selects operation 1, unregister.
    switch (wParam & 0xFFFF) {
      case 0: {
        std::lock_guard lock(mutex_);
        // Duplicates are kept, so a client that registered twice needs two unregisters.
        dimClients_.push_back(static_cast<uint32_t>(lParam));
        return options_.dimmingSupported ? 1 : 0;
      }
      case 1: {
        std::lock_guard lock(mutex_);
        auto it = std::find(dimClients_.begin(), dimClients_.end(), static_cast<uint32_t>(lParam));
        if (it != dimClients_.end()) dimClients_.erase(it);
        return 0;
      }
      case 2:
        // kDimmedState has bit 31 set; the reply is that value while dimmed and 0 otherwise.
        return dimmed_ ? kDimmedState : 0;
      default:
        return 0;  // our own change broadcast coming back
    }
  }
  if (message == n_->switchApp) {
    // Only wParam 0 with lParam 1 counts. The value switchToPlayer broadcasts (lParam 0x10000)
    // also arrives here and just returns 0.
    if (wParam == 0 && lParam == 1) {
      ++switchesToShell_;
      say("player switched to the shell");
    }
    return 0;
  }
  // Index i is the PowerRequest row; the player's and the helper's acknowledgements are counted
  // separately.
  for (size_t i = 0; i < 3; ++i) {
    if (message == n_->playerAck[i] || message == n_->helperAck[i]) {
      {
        std::lock_guard lock(mutex_);
        (message == n_->playerAck[i] ? playerAcks_ : helperAcks_)[i]++;
      }
      // Notified after the lock is released, so the woken waiter does not have to wait for mutex_.
      ackArrived_.notify_all();
      say(std::string(message == n_->playerAck[i] ? "player" : "dash-cam tool") + " acknowledged " +
          (i == 0 ? "suspend" : i == 1 ? "resume" : "power off"));
      return 0;
    }
  }
  return plat::defaultWindowProc(w, message, wParam, lParam);
}

plat::LResult DeviceShell::backlight(uint32_t command, intptr_t selector) {
  // Counted before any mode applies, so silent and refused calls also show in backlightCalls().
  ++backlightCalls_;
  const BacklightMode mode = backlightMode_.load();
  // The mode was read once, so changing it does not end this wait; only release_ does. After
  // release, the call goes on to the script or the device.
  if (mode == BacklightMode::Silent) release_.wait(plat::kInfinite);
  // Only raise and lower are refused; other commands still get scripted or device answers.
  if (mode == BacklightMode::Refuse && (command == kGlowRaise || command == kGlowLower)) return -1;
  {
    std::lock_guard lock(mutex_);
    // A scripted reply overrides the device for that command number.
    if (auto it = script_.find(command); it != script_.end()) return it->second;
  }
  return options_.backlight ? options_.backlight->command(command, selector) : -1;
}

void DeviceShell::scriptBacklight(uint32_t command, intptr_t reply) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier reply for the same command; nothing removes an entry.
  script_[command] = reply;
}

void DeviceShell::hidePlayer() { plat::broadcastMessage(n_->hide, 0, 0); }
void DeviceShell::showPlayer() { plat::broadcastMessage(n_->show, 0, 0); }
void DeviceShell::lowPower() { plat::broadcastMessage(n_->lowPower, 0, 0); }

void DeviceShell::switchToPlayer() { plat::broadcastMessage(n_->switchApp, 0, 0x10000); }

size_t DeviceShell::request(PowerRequest request) {
  const size_t i = indexOf(request);
  size_t before = 0;
  {
    std::lock_guard lock(mutex_);
    // The count is read before the broadcast, so an acknowledgement arriving during it already
    // exceeds the count. Example: with 2 recorded, request returns 2, and waitForPlayerAck with 2
    // succeeds on the third.
    before = playerAcks_[i];
  }
  plat::broadcastMessage(n_->request[i], 0, 0);
  if (requestEvents_[i]) requestEvents_[i]->event().set();
  return before;
}

bool DeviceShell::waitForPlayerAck(PowerRequest request, size_t before, std::chrono::milliseconds timeout) {
  const size_t i = indexOf(request);
  std::unique_lock lock(mutex_);
  // The predicate copes with spurious wakes and with an acknowledgement that came before the wait
  // began. On time-out the wait returns the predicate's last value.
  return ackArrived_.wait_for(lock, timeout, [&] { return playerAcks_[i] > before; });
}

size_t DeviceShell::playerAcks(PowerRequest request) const {
  std::lock_guard lock(mutex_);
  return playerAcks_[indexOf(request)];
}

size_t DeviceShell::helperAcks(PowerRequest request) const {
  std::lock_guard lock(mutex_);
  return helperAcks_[indexOf(request)];
}

void DeviceShell::setDimmed(bool dimmed) {
  // exchange turns a repeat of the current state into a no-op, so a broadcast goes out only on a
  // real change.
  if (dimmed_.exchange(dimmed) == dimmed) return;
  // A player registered with its own handle number, which means nothing in
  // this process: the change goes to every top-level window instead, and
  // windows that do not know the message ignore it.
  if (dimmingClients() > 0 && options_.dimmingSupported)
    plat::broadcastMessage(n_->dim, 3, dimmed ? kDimmedState : 0);
}

size_t DeviceShell::dimmingClients() const {
  std::lock_guard lock(mutex_);
  return dimClients_.size();
}

// Reads the live window state, which the player changes from its own process.
bool DeviceShell::taskBarEnabled() const { return plat::isWindowEnabled(taskBar_.load()); }
bool DeviceShell::taskBarVisible() const { return plat::isWindowVisible(taskBar_.load()); }

}  // namespace devshell
