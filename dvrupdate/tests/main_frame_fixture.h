// The update tool's window on the headless display with the virtual clock,
// the simulated DVR on a pseudo-terminal, the "DVR1:" and "SCA0:" stand-ins
// and a power source switched by hand. The window's blocking waits advance
// the virtual clock (and sleep a fifth of it, so the DVR, which runs in
// real time at a higher speed, gets its turn).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "devices/dvr_power.h"
#include "devices/scaler.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/gfx/color.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/window.h"
#include "power/power_source.h"
#include "sim/sim_dvr.h"
#include "ui/main_frame.h"
#include "ui/notify.h"

namespace dashlift::testing {

inline sim::SimDvrConfig fastDvr() {
  sim::SimDvrConfig c;
  c.bootMs = 20;
  c.stepMs = 5;
  c.progressStep = 25;
  c.progressMs = 150;
  return c;
}

// Waits (on a helper thread) until a window is shown and painted.
inline void waitPainted(plat::Window w, std::chrono::steady_clock::time_point deadline) {
  while (w && (!plat::isWindowVisible(w) || plat::needsPaint(w)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the paint in progress ends
}

class MainFrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.open());
    screen.install();
    dvrSim = std::make_unique<sim::SimDvr>(pty.master, dvrConfig());
    dvr.setTarget([this](int*) {
      dvrSim->powerCycle();
      return true;
    });
    power.set({1, 0x80});
    // Screenshots asked for by helper threads are taken on this thread, the
    // one that paints (inside a modal loop too).
    if (!plat::isClassRegistered(u"ShotTaker"))
      plat::registerClass({u"ShotTaker", 0,
                           [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
                             auto* self = reinterpret_cast<MainFrameFixture*>(plat::userData(w));
                             if (self && m == plat::kMsgUser + 77) {
                               self->noticeShots.push_back(self->shot(self->pendingShot));
                               self->shotTaken = true;
                             }
                             return plat::defaultWindowProc(w, m, wp, lp);
                           },
                           {}});
    plat::CreateWindowParams params;
    params.className = u"ShotTaker";
    shotTaker = plat::createWindow(params);
    plat::setUserData(shotTaker, reinterpret_cast<uintptr_t>(this));
  }
  // From a helper thread: has the painting thread take a screenshot, and waits for it.
  void requestShot(const std::string& name) {
    pendingShot = name;
    shotTaken = false;
    plat::postMessage(shotTaker, plat::kMsgUser + 77);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shotTaken && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void TearDown() override {
    if (frame) closeFrame();
    plat::destroyWindow(shotTaker);
    dvrSim.reset();
    plat::videoOverlay().clear();
    plat::videoOverlay().setRect(plat::Rect{});
  }
  virtual sim::SimDvrConfig dvrConfig() { return fastDvr(); }

  MainFrameSetup setup() {
    MainFrameSetup s;
    s.comPath = pty.slavePath;
    s.dvr = &dvr;
    s.scaler = &scaler;
    s.power = &power;
    s.version = {0, 7, 0};
    s.quitOnDestroy = false;
    s.env.sleep = [this](uint32_t ms) {
      sleptMs += ms;
      clock.advance(ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms / 5 + 1));
    };
    s.env.uptimeMs = [this] { return uptimeBase + clock.tickMs(); };
    return s;
  }

  void openFrame() { openFrame(setup()); }
  void openFrame(MainFrameSetup s) {
    frame = std::make_unique<CMainFrame>(std::move(s));
    ASSERT_TRUE(frame->Create());
    // The detector tells the window the AC line at once.
    ASSERT_TRUE(pumpUntil([&] { return frame->acLine() == 1; }));
  }
  void closeFrame() {
    frame->destroy();
    plat::pumpPendingMessages();
    frame.reset();
  }

  // Pumps, moving the virtual clock by step each round, until done() or a
  // generous real deadline.
  template <typename Done>
  bool pumpUntil(Done done, uint32_t stepMs = 10, int realSeconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(realSeconds);
    for (;;) {
      plat::pumpPendingMessages();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      clock.advance(stepMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Lets everything settle for a while of virtual time.
  void settle(uint32_t virtualMs = 300) {
    for (uint32_t t = 0; t < virtualMs; t += 10) {
      plat::pumpPendingMessages();
      clock.advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    plat::pumpPendingMessages();
  }

  void tapButton(int id) {
    const Control* c = frame->control(id);
    ASSERT_TRUE(c && c->visible()) << "button " << id;
    const plat::Rect r = c->rect();
    display.tap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // Taps a button whose handler opens the notice: a helper thread waits for
  // the notice and answers it with "OK" (after shot() when given).
  void tapThroughNotice(int id, const std::string& shotName = {}) {
    std::atomic<bool> done{false};
    std::thread answer([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      plat::Window notice;
      while (!(notice = plat::findWindow(kNotifyClassName, u"")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!notice) return;
      // Let it paint before looking at it.
      waitPainted(notice, deadline);
      if (!shotName.empty()) requestShot(shotName);
      display.tap(plat::Point{615 + 84, 405 + 33});
      done = true;
    });
    tapButton(id);
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    answer.join();
    plat::pumpPendingMessages();
  }
  void tapNotice(const std::string& shotName = {}) {
    // The notice is already open in a nested loop started by a timer.
    display.tap(plat::Point{615 + 84, 405 + 33});
    (void)shotName;
  }

  // Composes the screen and writes it to the screenshot folder.
  std::filesystem::path shot(const std::string& name) {
    std::filesystem::path dir = DASHLIFT_SHOT_DIR;
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / ("dashlift_" + name + ".png");
    std::lock_guard lock(shotMutex);
    screen.compose();
    EXPECT_TRUE(plat::succeeded(screen.writeScreenshot(path))) << path;
    return path;
  }
  plat::Pixel pixelAt(int x, int y) {
    screen.compose();
    return screen.frame().pixel(x, y) & 0x00FFFFFF;
  }
  std::string lineText(int which) { return plat::utf16ToUtf8(frame->control(which)->text()); }
  bool visible(int id) { return frame->control(id)->visible(); }

  plat::DebugCapture log;
  plat::VirtualClock clock;
  plat::ScopedClock scopedClock{clock};
  plat::HeadlessDisplay display;
  plat::Screen screen;
  sim::PtyPair pty;
  std::unique_ptr<sim::SimDvr> dvrSim;
  DvrPowerDriver dvr;
  ScalerDriver scaler;
  SimulatedPowerSource power;
  std::unique_ptr<CMainFrame> frame;
  uint64_t uptimeBase = 60000;
  std::atomic<uint64_t> sleptMs{0};
  std::mutex shotMutex;
  std::vector<std::filesystem::path> noticeShots;
  plat::Window shotTaker;
  std::string pendingShot;
  std::atomic<bool> shotTaken{false};
};

}  // namespace dashlift::testing
