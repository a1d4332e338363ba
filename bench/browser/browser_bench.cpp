// File browser figures on a scratch device: a folder of 2,000 files listed,
// filtered by type and sorted (filebrowser_list_ms), and a key of the
// on-screen keyboard tapped through to its label repainted on the headless
// screen (keyboard_key_to_paint_ms). Prints `figure` lines; --quick runs
// fewer rounds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/skin/image_cache.h"
#include "app/tests/skin_fixture.h"
#include "common/bench_timing.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/paths.h"
#include "windows/browser/browser_model.h"
#include "windows/keyboard/keyboard_window.h"

namespace {

namespace browser = tunora::windows::browser;

double listFolderMs(int rounds, size_t* listed) {
  const std::filesystem::path folder = *plat::toHostPath(u"\\") / "Storage Card" / "Big";
  std::filesystem::create_directories(folder);
  // Mixed types and letter case, written in reverse order.
  static const char* kExt[] = {"ts", "MP3", "txt", "Trp"};
  for (int i = 1999; i >= 0; --i)
    std::ofstream(folder / ((i % 3 ? "rec_" : "Rec_") + std::to_string(i) + "." + kExt[i % 4])) << "x";
  const std::vector<plat::String16> video{u"ts", u"trp"}, audio{u"mp3"}, hidden;
  browser::ListingRules rules;
  rules.hidden = &hidden;
  rules.list0 = &video;
  rules.list1 = &audio;
  const double ns = bench::medianNs(rounds, 1, [&] {
    const browser::Listing l = browser::ListFolder(u"\\Storage Card\\Big", rules);
    *listed = l.files0.size() + l.files1.size();
  });
  return ns / 1e6;
}

double keyToPaintMs(int rounds, size_t* typed) {
  const std::string xml =
      "<Skin><Window name=\"KeyBoardWindow\"><Item name=\"KeyLabelRect\" value=\"32,24,736,56\"/>"
      "<Item name=\"KeyBtRect0\" value=\"22,104,80,64\"/><Item name=\"KeyBtRect1\" value=\"106,104,80,64\"/>"
      "<Item name=\"KeyBoardBtRect1\" value=\"456,400,160,64\"/></Window></Skin>";
  tunora::skin::SkinDocument doc;
  doc.openMemory(xml, plat::programDirectory());
  plat::WindowClass host;
  host.name = u"KeyboardBenchOwner";
  host.proc = plat::defaultWindowProc;
  plat::registerClass(host);
  plat::CreateWindowParams p;
  p.className = host.name;
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = plat::Rect{0, 0, 800, 480};
  const plat::Window owner = plat::createWindow(p);
  tunora::windows::KeyboardRequest r;
  r.owner = owner;
  r.playlistSkin = &doc;
  auto keyboard = tunora::windows::KeyboardInputWindow::Create(r);
  if (!keyboard) return -1;
  keyboard->SetRect(plat::Rect{0, 0, 800, 480});
  plat::pumpPendingMessages();
  // A letter and the backspace after it: two key taps, each repainting the
  // label, so the text never reaches its limit.
  const double ns = bench::medianNs(rounds, 10, [&] {
    plat::injectTap(plat::Point{62, 136});
    plat::pumpPendingMessages();
    plat::injectTap(plat::Point{536, 432});
    plat::pumpPendingMessages();
  }) / 2;
  plat::injectTap(plat::Point{146, 136});
  plat::pumpPendingMessages();
  *typed = keyboard->Text().size();
  keyboard.reset();
  plat::destroyWindow(owner);
  return ns / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  tunora::skin::testing::TempDevice dev;
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  tunora::skin::imageCache().setEnabled(true);
  size_t listed = 0, typed = 0;
  const double listMs = listFolderMs(quick ? 5 : 21, &listed);
  std::printf("figure filebrowser_list_ms %.2f ms\n", listMs);
  const double keyMs = keyToPaintMs(quick ? 9 : 41, &typed);
  std::printf("figure keyboard_key_to_paint_ms %.3f ms\n", keyMs);
  std::fprintf(stderr, "listed %zu files, %zu letters on the label\n", listed, typed);
  tunora::skin::imageCache().clear();
  // 1,500 of the 2,000 files are of the two types; one letter is left typed.
  return listed == 1500 && typed == 1 && keyMs >= 0 ? 0 : 1;
}
