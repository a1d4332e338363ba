// Test helpers for dialogs: a headless screen on a virtual clock, and a
// script of steps that run whenever a modal loop has nothing to do, so a
// test can drive a modal dialog with injected taps and keys.
#pragma once
#include <deque>
#include <functional>

#include "plat/controls.h"
#include "plat/dialog.h"
#include "plat/gfx/window_surfaces.h"
#include "window_test_util.h"

namespace dtest {

using namespace plat;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.install();
    setModalIdleHook([this] { runStep(); });
  }
  void TearDown() override {
    setModalIdleHook({});
    setFocus(Window{});
    wtest::cleanUp();
  }

  // Steps run one per idle turn of the innermost modal loop.
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void runStep() {
    if (steps.empty()) {
      ADD_FAILURE() << "a modal dialog is still running with nothing left to do";
      postQuitMessage(99);
      return;
    }
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }

  static Point centre(Window w) {
    const Rect r = windowRect(w);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void tapItem(Window dlg, int32_t id) { injectTap(centre(dialogItem(dlg, id))); }
  uint32_t pixel(Point p) {
    pumpPendingMessages();
    return screen.compose().pixel(p.x, p.y) & 0xFFFFFF;
  }

  // A template from resource text (the test fails when it does not read).
  DialogTemplate fromText(std::string_view text, int32_t id) {
    DialogResources res;
    std::string error;
    EXPECT_EQ(parseDialogResources(text, &res, &error), S_OK) << error;
    const DialogTemplate* t = res.find(id);
    return t ? *t : DialogTemplate{};
  }

  VirtualClock clock;
  ScopedClock scoped{clock};
  Screen screen{Size{800, 480}};
  std::deque<std::function<void()>> steps;
};

}  // namespace dtest
