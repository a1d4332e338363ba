// The brightness page: a tap on a level button until its slider has been
// repainted (the shell stand-in answering in this process, the real Glowset
// library in between), on the headless screen with the default skin.
//   brightness_bench [--quick]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "common/bench_timing.h"
#include "device_shell.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "shell/shell_backlight.h"
#include "vexo/cmn_factories.h"
#include "vexo/setting.h"
#include "windows/brightness/brightness_page.h"
#include "windows/setting/setting_window.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int taps = quick ? 40 : 200;
  // The scratch root carries the process id and is cleared first, so stale files from another run
  // cannot leak in.
  const fs::path root = fs::temp_directory_path() / ("tunora-brightness-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  plat::PathConfig cfg = plat::oneRootPathConfig(root);
  cfg.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(cfg);
  ::setenv("TUNORA_BACKLIGHT_SYSFS", (root / "no-sysfs").c_str(), 1);
  plat::setScreenSize(plat::Size{800, 480});
  int status = 1;
  {
    plat::Screen screen{plat::Size{800, 480}};
    screen.install();
    tunora::skin::imageCache().setEnabled(true);
    tunora::skin::SkinSet skins(plat::programDirectory());
    // The default skin counts as loaded only when configure returns 1.
    if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) != 1) {
      std::fprintf(stderr, "brightness_bench: the default skin did not load\n");
      return 1;
    }
    McPtr<IVexoCmnSetting> store;
    CoCreateVexoCmnSetting(0, 0, "Norvale", "Ondavue", store.put());
    McPtr<IVexoCmnStringLoader> strings;
    CoCreateVexoCmnStringLoader(strings.put());
    if (strings) strings->Load((plat::programDirectory() + u"String.xml").c_str());
    tunora::setting::SettingServices services;
    services.store = store.get();
    services.strings = strings.get();
    services.skin = skins.document(tunora::skin::SkinDoc::Setting);
    services.commConfig = skins.document(tunora::skin::SkinDoc::CommConfig);

    auto device = glowset::BacklightDevice::open({}, root / "backlight");
    // Limits 0..255, step 1, day 128, night 64, always day, so every day step is written to the
    // device.
    glowset::ShellBacklight model(device.get(), {0, 255, 1, 128, 64}, [] { return false; });
    devshell::DeviceShell::Options o;
    o.backlight = &model;
    o.namedEvents = false;
    devshell::DeviceShell shell(o);

    plat::registerClass(plat::WindowClass{u"BrightnessBenchMain", 0, plat::defaultWindowProc, {}});
    plat::CreateWindowParams p;
    p.className = u"BrightnessBenchMain";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 0, 800, 480};
    const plat::Window main = plat::createWindow(p);
    tunora::setting::ExtraSettingPages extra;
    extra.brightness = [](tunora::setting::VexoSettingWindow& w) {
      return std::make_unique<tunora::windows::VexoBrightnessWindowPage>(w.services(), w.window());
    };
    auto window = tunora::setting::CreateSettingWindow(services, main, extra);
    tunora::windows::VexoBrightnessWindowPage* page = nullptr;
    if (window) {
      window->Place(plat::Rect{0, 0, 800, 480});
      window->RebuildTabs();
      plat::showWindow(window->window(), true);
      // The last tab holding a brightness page is the one kept and selected.
      for (size_t i = 0; i < window->tabCount(); ++i)
        if (auto* pg = dynamic_cast<tunora::windows::VexoBrightnessWindowPage*>(window->tabPage(i))) {
          page = pg;
          window->SelectTab(static_cast<int32_t>(i));
        }
      // The initial layout and paint are settled before timing, so the first tap measures only its
      // own work.
      plat::pumpPendingMessages();
      screen.compose();
    }
    if (!page) {
      std::fprintf(stderr, "brightness_bench: no brightness page\n");
    } else {
      std::vector<double> ms;
      for (int i = 0; i < taps; ++i) {
        // Day up and day down alternate, so the level moves 128, 129, 128 and so on; an even
        // number of taps ends back at 128.
        const plat::Window b = page->button(i % 2 == 0 ? tunora::windows::kDayUpId : tunora::windows::kDayDownId);
        const plat::Rect r = plat::windowRect(b);
        const auto start = std::chrono::steady_clock::now();
        plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        plat::pumpPendingMessages();  // the step, the shell's answer and the slider's repaint
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A slider still waiting for paint after the pump means the repaint was missed; breaking
        // leaves fewer samples than taps, so no figure is printed.
        if (plat::needsPaint(page->slider(0))) {
          std::fprintf(stderr, "brightness_bench: the slider was not repainted\n");
          break;
        }
      }
      // Both tap counts are even, so a shell that followed every tap ends with day at 128;
      // anything else means a step was lost.
      if (static_cast<int>(ms.size()) == taps && model.levels().day == 128) {
        // A tap on a level button until the slider shows the new level (median).
        std::printf("figure brightness_press_to_paint_ms %.3f ms\n", bench::median(ms));
        status = 0;
      } else if (static_cast<int>(ms.size()) == taps) {
        std::fprintf(stderr, "brightness_bench: the shell's level did not follow the taps\n");
      }
    }
    // The setting window goes before its parent window, and the pump handles the destroy messages
    // before the image cache is cleared.
    window.reset();
    plat::destroyWindow(main);
    plat::pumpPendingMessages();
    tunora::skin::imageCache().clear();
  }
  fs::remove_all(root);
  return status;
}
