// The shipped default skin and string table on the headless screen, a
// temporary device root, an owner window the size of the screen, and a
// script of steps that run whenever a modal loop has nothing to do (so a
// test can drive the modal browser and keyboard with injected taps).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "vexo/string_loader.h"

namespace tunora::windows::testing {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = plat::currentPathConfig();
    // The process id plus a per-process counter keeps roots apart for parallel test processes and
    // for successive tests; the remove_all below clears anything left from an earlier run that had
    // the same id.
    root_ = std::filesystem::temp_directory_path() /
            ("tunora-windows-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    plat::PathConfig c = savedPaths_;
    c.deviceRoot = root_;
    c.programDir = TUNORA_PROGRAM_DIR;
    // These are cleared from the saved config, so nothing from the process-wide settings leaks
    // into the test's root.
    c.storageCards.clear();
    c.folders.clear();
    c.registryFile.clear();
    plat::configurePaths(c);
    plat::regReload();
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    ASSERT_FALSE(plat::failed(CoCreateVexoCmnStringLoader(strings_.put())));
    ASSERT_FALSE(plat::failed(strings_->Load((plat::programDirectory() + u"String.xml").c_str())));
    // 1033 is the US English locale id.
    strings_->SetLCID(1033);
    text = [this](std::string_view key) {
      // At most 260 units are kept, read up to the first terminator, so a string that fills the
      // whole buffer still ends cleanly.
      char16_t buffer[261] = {};
      strings_->GetString(std::string(key).c_str(), buffer, 261);
      return plat::String16(buffer, plat::boundedLength(buffer, 260));
    };
    // The fixture runs once per test, but the class is registered only the first time.
    if (!plat::isClassRegistered(u"WindowTestOwner")) {
      plat::WindowClass wc;
      wc.name = u"WindowTestOwner";
      wc.proc = plat::defaultWindowProc;
      wc.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x1A0E09};
      plat::registerClass(wc);
    }
    plat::CreateWindowParams p;
    p.className = u"WindowTestOwner";
    p.style = plat::kStyleVisible | plat::kStyleClipChildren;
    p.rect = plat::Rect{0, 0, 800, 480};
    owner = plat::createWindow(p);
    ASSERT_TRUE(owner);
    // Every idle turn of a modal loop pops and runs one step queued by then().
    plat::setModalIdleHook([this] { runStep(); });
  }
  void TearDown() override {
    // The hook captures this, so it is cleared before the window teardown pumps any messages.
    plat::setModalIdleHook({});
    if (owner) plat::destroyWindow(owner);
    plat::pumpPendingMessages();
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::configurePaths(savedPaths_);
    plat::regReload();
    std::error_code ec;
    // This uses the error_code overload, so a failed removal doesn't throw during teardown.
    std::filesystem::remove_all(root_, ec);
  }

  // Steps run one per idle turn of the innermost modal loop.
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void runStep() {
    if (steps.empty()) {
      // With no step left, a modal loop would spin forever; posting quit code 99 ends it, and the
      // failure records why.
      ADD_FAILURE() << "a modal window is still running with nothing left to do";
      plat::postQuitMessage(99);
      return;
    }
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }

  static plat::Point centre(plat::Window w) {
    const plat::Rect r = plat::windowRect(w);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void tap(plat::Window w) { plat::injectTap(centre(w)); }
  // Row `row` of an owner list, tapped in its left half.
  static void tapRow(plat::Window list, int32_t row, int32_t rowHeight) {
    const plat::Rect r = plat::windowRect(list);
    // Taps at x + 120 and at the row's centre; for example, row 2 with height 40 is tapped at top
    // + 100.
    plat::injectTap(plat::Point{r.left + 120, r.top + row * rowHeight + rowHeight / 2});
  }
  void shoot(const char* name) {
    plat::pumpPendingMessages();
    const auto path = std::filesystem::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), path))) << path;
  }
  uint32_t pixel(plat::Point p) {
    plat::pumpPendingMessages();
    // The mask drops the top (alpha) byte, so results compare with plain 0xRRGGBB colours.
    return screen.compose().pixel(p.x, p.y) & 0xFFFFFF;
  }
  // Distinct colours inside a rectangle (sampled): more than a couple means
  // something was drawn there, not just a fill.
  size_t colours(const plat::Rect& r) {
    plat::pumpPendingMessages();
    const plat::Surface& frame = screen.compose();
    std::vector<uint32_t> seen;
    // Every second pixel in each direction is sampled; counting stops once more than 8 colours are
    // seen, so the result is at most 9.
    for (int y = r.top; y < r.bottom; y += 2)
      for (int x = r.left; x < r.right; x += 2) {
        const uint32_t p = frame.pixel(x, y) & 0xFFFFFF;
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        if (seen.size() > 8) return seen.size();
      }
    return seen.size();
  }
  // A host path below the device root ('/'-separated).
  std::filesystem::path host(const std::string& relative) const { return root_ / std::filesystem::u8path(relative); }
  void folder(const std::string& relative) const { std::filesystem::create_directories(host(relative)); }
  void file(const std::string& relative) const {
    std::filesystem::create_directories(host(relative).parent_path());
    std::ofstream(host(relative)) << "x";
  }
  skin::SkinDocument* doc(skin::SkinDoc d) const { return skins.document(d); }

  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinSet skins{plat::programDirectory()};
  std::function<plat::String16(std::string_view)> text;
  plat::Window owner;
  std::deque<std::function<void()>> steps;

 private:
  // A function-local static gives one counter shared by every test in the process.
  static int& counter() {
    static int n = 0;
    return n;
  }
  plat::PathConfig savedPaths_;
  std::filesystem::path root_;
  McPtr<IVexoCmnStringLoader> strings_;
};

}  // namespace tunora::windows::testing
