/*
 * Turns logind's sleep and shutdown announcements into the device shell's power requests.
 * startLogind runs State::run on a thread and waits for ready. It returns a bridge only if run
 * connected, matched both signals and took a delay inhibitor; otherwise it joins the thread and
 * returns null. Each coming sleep or shutdown sends the request, waits a bounded time for the
 * player, then closes the inhibitor so the system can go on. The inhibitor is taken again on wake
 * or cancellation.
 */
#include "power_bridge.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "device_shell.h"
#include "plat/sync.h"

#ifdef TUNORA_HAVE_LOGIND
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#endif

namespace devshell {

struct PowerBridge::State {
  DeviceShell* shell = nullptr;
  Log log;
  std::chrono::milliseconds ackWait{4000};
  std::atomic<bool> stop{false};
  // -1 while no inhibitor is held; inhibiting() reads it from other threads.
  std::atomic<int> inhibitFd{-1};
  std::atomic<int> announcements{0};
  std::thread thread;
  plat::Event ready{plat::Event::Reset::Manual};
  // Set only once the inhibitor is held; startLogind reads it after ready to choose between a
  // bridge and null.
  std::atomic<bool> started{false};

  void say(const std::string& line) {
    if (log) log(line);
  }
#ifdef TUNORA_HAVE_LOGIND
  sd_bus* bus = nullptr;

  bool connect() {
    // A non-empty TUNORA_LOGIND_BUS makes this a client of that bus address instead of the system
    // bus.
    const char* address = std::getenv("TUNORA_LOGIND_BUS");
    if (address && *address) {
      if (sd_bus_new(&bus) < 0) return false;
      if (sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        // sd_bus_unref returns null, so bus ends up null on any failure.
        bus = sd_bus_unref(bus);
        return false;
      }
      return true;
    }
    if (sd_bus_open_system(&bus) < 0) {
      bus = nullptr;
      return false;
    }
    return true;
  }

  bool inhibit() {
    // An inhibitor already held is kept, so repeated wake or cancel signals leave a single
    // descriptor.
    if (inhibitFd.load() >= 0) return true;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A delay inhibitor for both sleep and shutdown: logind holds the operation until the
    // descriptor is closed or its delay limit passes.
    int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "sleep:shutdown",
                               "Tunora device shell", "The player saves its state first", "delay");
    if (r < 0) {
      say(std::string("logind refused the inhibitor: ") + (error.message ? error.message : "unknown error"));
      sd_bus_error_free(&error);
      return false;
    }
    int fd = -1;
    r = sd_bus_message_read(reply, "h", &fd);
    // The descriptor belongs to the message; keep a copy of our own.
    const int own = r >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    sd_bus_message_unref(reply);
    if (own < 0) return false;
    inhibitFd = own;
    return true;
  }

  void release() {
    // exchange lets only one caller close a given descriptor, so repeated releases are harmless.
    const int fd = inhibitFd.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  // Sends the request, waits for the player's answer (bounded), then lets
  // the system go on.
  void requestAndRelease(PowerRequest request, const char* what) {
    const size_t before = shell->request(request);
    if (shell->waitForPlayerAck(request, before, ackWait))
      say(std::string(what) + ": the player answered; letting the system go on");
    else
      say(std::string(what) + ": no answer from the player in time; letting the system go on");
    // Released whether or not the player answered, so the system is held back at most about
    // ackWait.
    release();
  }

  static int onPrepareForSleep(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<State*>(userdata);
    int start = 0;
    // A true flag means the sleep is about to start, false that the system has woken.
    if (sd_bus_message_read(m, "b", &start) < 0) return 0;
    ++self->announcements;
    if (start) {
      self->requestAndRelease(PowerRequest::Suspend, "sleep");
    } else {
      // The inhibitor is taken back first, ready for the next sleep; the resume acknowledgement is
      // not waited for.
      self->inhibit();
      self->shell->request(PowerRequest::Resume);
      self->say("woke up: resume requested");
    }
    return 0;
  }

  static int onPrepareForShutdown(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<State*>(userdata);
    int start = 0;
    if (sd_bus_message_read(m, "b", &start) < 0) return 0;
    ++self->announcements;
    if (start)
      self->requestAndRelease(PowerRequest::PowerOff, "shutdown");
    else
      self->inhibit();  // the shutdown was cancelled
    return 0;
  }

  void run() {
    if (!connect()) {
      ready.set();
      return;
    }
    sd_bus_slot* sleepSlot = nullptr;
    sd_bus_slot* shutdownSlot = nullptr;
    const bool matched =
        sd_bus_match_signal(bus, &sleepSlot, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &State::onPrepareForSleep, this) >= 0 &&
        sd_bus_match_signal(bus, &shutdownSlot, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForShutdown", &State::onPrepareForShutdown,
                            this) >= 0;
    // Every failure path still sets ready, so startLogind never blocks forever.
    if (matched && inhibit()) {
      started = true;
      ready.set();
      while (!stop.load()) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
          say("lost the system bus");
          break;
        }
        // More messages may be queued, so processing repeats before any wait.
        if (r > 0) continue;
        sd_bus_wait(bus, 200000);  // microseconds: the stop flag is looked at as often
      }
    } else {
      ready.set();
    }
    // Cleanup runs on every exit after connecting, including a lost bus.
    release();
    sd_bus_slot_unref(sleepSlot);
    sd_bus_slot_unref(shutdownSlot);
    bus = sd_bus_flush_close_unref(bus);
  }
#else
  // Without logind support started stays false, so startLogind returns null.
  void run() { ready.set(); }
  void release() {}
#endif
};

PowerBridge::PowerBridge(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<PowerBridge> PowerBridge::startLogind(DeviceShell& shell, Log log, std::chrono::milliseconds ackWait) {
  auto state = std::make_unique<State>();
  state->shell = &shell;
  state->log = std::move(log);
  state->ackWait = ackWait;
  State* s = state.get();
  s->thread = std::thread([s] { s->run(); });
  // No time limit is needed because run() sets ready on every path.
  s->ready.wait(plat::kInfinite);
  if (!s->started.load()) {
    s->thread.join();
    return nullptr;
  }
  s->say("following logind: sleep and shutdown wait for the player");
  return std::unique_ptr<PowerBridge>(new PowerBridge(std::move(state)));
}

PowerBridge::~PowerBridge() {
  state_->stop = true;
  // The loop sees stop within one 200 ms wait, unless a handler is still waiting for the player's
  // acknowledgement.
  if (state_->thread.joinable()) state_->thread.join();
}

bool PowerBridge::inhibiting() const { return state_->inhibitFd.load() >= 0; }
int PowerBridge::announcements() const { return state_->announcements.load(); }

}  // namespace devshell
