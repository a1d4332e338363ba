// Volume slider figure on the headless screen: a tap on the slide region
// through to the settings write (the session's SetSettingDWORD), median of
// many taps. Prints `figure` lines; --quick runs fewer rounds.
#include <cstdio>
#include <map>

#include "app/skin/image_cache.h"
#include "app/tests/skin_fixture.h"
#include "common/bench_timing.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "windows/volume/volume_panel.h"

namespace {

// A settings store kept in a map that counts every write.
class Settings final : public tunora::windows::VolumeSettings {
 public:
  bool get(uint32_t id, uint32_t* value) override {
    auto it = values.find(id);
    // An unknown id returns false and leaves *value untouched.
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }
  void set(uint32_t id, uint32_t value) override {
    values[id] = value;
    // Every set counts, even one that writes the same value again.
    ++writes;
  }
  // Ids 10 and 11 are preloaded, so reads of them succeed; any other id reads as missing.
  std::map<uint32_t, uint32_t> values{{10, 50}, {11, 0}};
  int writes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 9 : 41;
  tunora::skin::testing::TempDevice dev;
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  tunora::skin::imageCache().setEnabled(true);
  const std::string xml =
      "<Skin><Window name=\"ControlPanelWindow\"><Item name=\"VolumeRect\" value=\"500,360,248,40\"/></Window>"
      "<Window name=\"SliderWnd\"><Item name=\"ProgWndBtRect\" value=\"0,0,40,40\"/>"
      "<Item name=\"ProgWndBarRect\" value=\"44,4,204,32\"/><Item name=\"ProgWndSlideRgn\" value=\"44,0,172,40\"/>"
      "<Item name=\"ProgWndRollRect\" value=\"44,4,32,32\"/></Window></Skin>";
  tunora::skin::SkinDocument doc;
  doc.openMemory(xml, dev.progDevice());

  plat::WindowClass host;
  host.name = u"VolumeBenchHost";
  host.proc = plat::defaultWindowProc;
  plat::registerClass(host);
  plat::CreateWindowParams p;
  p.className = host.name;
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = plat::Rect{0, 0, 800, 480};
  // A visible full-screen host window with the default procedure is the slider's parent.
  const plat::Window top = plat::createWindow(p);
  Settings settings;
  {
    tunora::windows::VexoVolumeSlider slider(top, &settings, &doc);
    slider.SetSkin(&doc);
    slider.Show();
    plat::pumpPendingMessages();
    int x = 0;
    const double tapNs = bench::medianNs(rounds, 50, [&] {
      // Steps of 17 taken modulo the slide region's width of 172: 17, 34, …, 170, then 15. Since
      // 17 and 172 share no factor, the taps cycle through all 172 offsets.
      x = (x + 17) % 172;
      // Screen x is VolumeRect's left (500) plus the slide region's left (44) plus the offset; y
      // 380 is the middle of VolumeRect (360 + 40 / 2).
      plat::injectTap(plat::Point{500 + 44 + x, 380});
      plat::pumpPendingMessages();
    });
    std::printf("figure volume_touch_to_setting_us %.2f us\n", tapNs / 1000.0);
  }
  // Written to stderr, so stdout holds only figure lines.
  std::fprintf(stderr, "settings written: %d\n", settings.writes);
  plat::destroyWindow(top);
  tunora::skin::imageCache().clear();
  return settings.writes > 0 ? 0 : 1;
}
