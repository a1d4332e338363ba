// Control panel figure on the headless screen: one progress update (the
// session's figures read, the seek slider set, the read-out text set and
// repainted), median of many. Prints `figure` lines; --quick runs fewer
// rounds.
#include <cstdio>
#include <vector>

#include "app/main_window/playback_flows.h"
#include "app/skin/image_cache.h"
#include "app/tests/skin_fixture.h"
#include "common/bench_timing.h"
#include "plat/gfx/window_surfaces.h"
#include "windows/control_panel/control_panel.h"

namespace {

// A file of 1:02:03 whose position moves on by a second per read.
class Playing final : public tunora::mainwnd::PlaybackPlayer {
 public:
  uint32_t sourceType() override { return 1u << 28; }
  // The comma expression stores the length and then returns true; 3723000 ms is (62 × 60 + 3) ×
  // 1000, the 1:02:03 of the file.
  bool duration(uint32_t* ms) override { return *ms = 3723000, true; }
  bool position(uint32_t* ms) override {
    // Each read moves the position on by 1000 ms and wraps at the length, so every update sees a
    // new value: the first read gives 1000, and the read after 3722000 gives 0.
    at = (at + 1000) % 3723000;
    *ms = at;
    return true;
  }
  // No time-shift buffer is reported: both time-shift queries fail.
  bool timeShiftLength(uint32_t*) override { return false; }
  bool timeShiftPosition(uint32_t*) override { return false; }
  // Control calls do nothing and open calls give E_NOTIMPL, so only position reads change this
  // object.
  void seek(uint32_t) override {}
  void seekTimeShift(uint32_t) override {}
  plat::Status openFile(plat::StringView16) override { return plat::E_NOTIMPL; }
  void close() override {}
  plat::Status selectChannelByIndex(int32_t) override { return plat::E_NOTIMPL; }
  uint32_t playlistCount() override { return 0; }
  bool playlistIndex(int32_t*) override { return false; }
  plat::Status openPlaylistItem(int32_t) override { return plat::E_NOTIMPL; }
  bool hasSource() override { return true; }
  bool sources(uint32_t, std::vector<Source>*) override { return false; }
  plat::Status openSource(plat::StringView16) override { return plat::E_NOTIMPL; }
  bool openSavedPlaylist(plat::StringView16, uint32_t) override { return false; }
  int32_t currentChannelIndex() override { return -1; }
  void play() override {}
  bool state(int32_t*) override { return false; }
  void stop() override {}
  void stopRecord() override {}
  plat::String16 sourceName() override { return {}; }
  uint32_t channelCount() override { return 0; }
  // The last position handed out, in ms; it starts at 0 and stays below 3723000.
  uint32_t at = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  tunora::skin::testing::TempDevice dev;
  plat::Screen screen{plat::Size{800, 480}};
  // The headless 800x480 screen is installed before any window is created.
  screen.install();
  tunora::skin::imageCache().setEnabled(true);
  // CPWndRect is 88 high, the same height as the strip from 392 to 480 that the panel is placed
  // in, and the slide region is as wide as ProgBarRect (200).
  const std::string xml =
      "<Skin><Window name=\"ControlPanelWindow\"><Item name=\"CPWndRect\" value=\"0,0,800,88\"/>"
      "<Item name=\"ProgBarRect\" value=\"436,10,200,32\"/><Item name=\"ProgTextRect\" value=\"436,46,200,32\"/>"
      "</Window><Window name=\"ProgWnd0\"><Item name=\"ProgWndSlideRgn\" value=\"0,0,200,32\"/>"
      "<Item name=\"ProgWndRollRect\" value=\"0,0,32,32\"/></Window></Skin>";
  tunora::skin::SkinDocument doc;
  doc.openMemory(xml, dev.progDevice());
  Playing playing;
  tunora::windows::ControlPanelContext c;
  c.skin = &doc;
  c.player = &playing;
  auto panel = tunora::windows::CControlPanel::Create(c);
  // A failed Create exits with 1 before any timing.
  if (!panel) return 1;
  panel->Place(plat::Rect{0, 392, 800, 480});
  panel->Show();
  // Pending show and paint messages are drained first, so the first timed round does not include
  // the first paint.
  plat::pumpPendingMessages();
  // Takes the median of 9 rounds with --quick, else 41. Each call pumps messages, so the repaint
  // is counted with the update.
  const double ns = bench::medianNs(quick ? 9 : 41, 20, [&] {
    panel->UpdateProgress();
    plat::pumpPendingMessages();
  });
  std::printf("figure panel_progress_update_us %.2f us\n", ns / 1000.0);
  // The exit status also needs the read-out to hold text, so a run whose updates never set it
  // fails even though a figure was printed.
  const bool shown = !plat::windowText(panel->readout()).empty();
  panel.reset();
  tunora::skin::imageCache().clear();
  return shown ? 0 : 1;
}
