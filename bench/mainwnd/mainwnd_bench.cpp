// Main window figures on the headless 800x480 screen with the default skin:
// a full repaint (the window and every button), a tap on the next-channel
// button through to the command reaching the player, an emergency alarm
// posted as an event through to its dialog drawn in the frame, and one full
// paint of a message dialog. Prints `figure` lines; --quick runs fewer rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "../../player/app/tests/fake_alarm.h"
#include "controls/message_dialog.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"

#include "common/bench_timing.h"

namespace {


// Counts the channel changes the main window asks for.
class CountingPlayer final : public tunora::mainwnd::MainWindowPlayer {
 public:
  bool state(int32_t* s) override {
    *s = tunora::mainwnd::kStateRunning;
    return true;
  }
  // A running DVB-T tuner.
  uint32_t sourceType() override { return 0x40010001u; }
  void showVideo(bool) override {}
  bool engineSetting(uint32_t, uint32_t*) override { return false; }
  void setEngineSetting(uint32_t, uint32_t) override {}
  void saveEngineSetting(uint32_t, uint32_t) override {}
  void nextChannel() override { ++changes; }
  void previousChannel() override { ++changes; }
  void selectChannelByIndex(int32_t) override {}
  void registerFileType(plat::StringView16) override {}
  void stopRecord() override {}
  void play(uint32_t) override {}
  void pause() override {}
  void suspend() override {}
  long changes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 15 : 101;
  using namespace tunora;

  plat::PathConfig paths = plat::currentPathConfig();
  paths.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(paths);
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  skin::imageCache().setEnabled(true);
  skin::SkinSet skins{plat::programDirectory()};
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) < 1) {
    std::fprintf(stderr, "default skin not staged\n");
    return 1;
  }
  CountingPlayer player;
  mainwnd::MainWindowContext context;
  mainwnd::bindSkinSet(context, skins);
  context.player = &player;
  context.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
  long result = 0;
  {
    mainwnd::CMainWnd wnd(context);
    if (!wnd.Create()) return 1;
    const plat::Window next = wnd.button(mainwnd::cmd::kNextChannel);
    if (!next) return 1;
    wnd.EnableButton(mainwnd::cmd::kNextChannel, true);
    plat::pumpPendingMessages();

    const double repaintNs = bench::medianNs(rounds, 10, [&] {
      plat::invalidate(wnd.window());
      for (plat::Window c = plat::firstChild(wnd.window()); c; c = plat::nextSibling(c)) plat::invalidate(c);
      plat::pumpPendingMessages();
    });
    const plat::Rect r = plat::windowRect(next);
    const plat::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const double tapNs = bench::medianNs(rounds, 20, [&] {
      plat::injectTap(centre);
      plat::pumpPendingMessages();
    });
    // An alarm as the engine hands it over, posted as the session's event
    // translator posts it; timed until its dialog is in the composed frame.
    uint32_t nextId = 1;
    const double alarmNs = bench::medianNs(rounds, 1, [&] {
      const uint32_t id = nextId++;
      auto* alarm = new tunora::mainwnd::testing::FakeAlarm(
          id, true, zant::kSourceClassLive | zant::kStandardIsdbT, zant::kAlarmKindEarthquake, {2732, 1388}, {});
      VexoObject::PostEvent(new VexoEventEmergencyAlarm(static_cast<void*>(alarm->exposed())));
      while (!wnd.dialogs()->alarmDialog(id) || plat::needsPaint(wnd.dialogs()->alarmDialog(id)))
        plat::pumpPendingMessages();
      screen.compose();
      // Its end closes it again (not timed).
      auto* over = new tunora::mainwnd::testing::FakeAlarm(
          id, false, zant::kSourceClassLive | zant::kStandardIsdbT, zant::kAlarmKindEarthquake, {}, {});
      wnd.dialogs()->emergencyAlarm(over->exposed());
      plat::pumpPendingMessages();
    });
    // One whole paint of a two-button question over the main window.
    skin::SkinDocument* dialogSkin = skins.document(skin::SkinDoc::Dialog);
    controls::DialogRequest question = controls::PrepareDialogRequest(
        wnd.window(), u"", u"The program continues on another channel. Switch and keep recording?", u"Switch",
        dialogSkin, dialogSkin ? dialogSkin->getFont("DialogWindow", "TitleFont") : nullptr,
        std::optional<plat::StringView16>(u"Cancel"), controls::dialog_type::kOkCancel, false);
    const plat::Window dialog = controls::ShowDialogModeless(question);
    if (!dialog) return 1;
    plat::pumpPendingMessages();
    const double dialogNs = bench::medianNs(rounds, 20, [&] {
      plat::invalidate(dialog);
      plat::updateWindow(dialog);
    });
    plat::destroyWindow(dialog);
    plat::pumpPendingMessages();
    std::printf("figure main_repaint_ms %.3f ms\n", repaintNs / 1e6);
    std::printf("figure alarm_to_dialog_ms %.3f ms\n", alarmNs / 1e6);
    std::printf("figure dialog_paint_ms %.3f ms\n", dialogNs / 1e6);
    std::printf("figure tap_to_command_ms %.3f ms\n", tapNs / 1e6);
    std::fprintf(stderr, "channel changes: %ld\n", player.changes);
    result = player.changes;
  }
  skins.closeAll();
  skin::imageCache().clear();
  return result > 0 ? 0 : 1;
}
