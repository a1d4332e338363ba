// A channel-up tap on the main window to the service change handled by it,
// over the real player session and the simulated engine (virtual clock: no
// tuning delays; the engine's events come on this thread). The tap goes
// through the button and the command table to the session's NextChannel; the
// program's event translator turns the engine's "service up" into
// VexoEventServiceChanged, posted to this thread; the time ends when an event
// object registered after the main window sees that event, that is once the
// main window's playback flows have handled it (status, Play, full screen).
// Prints `figure channel_step_ms` (median) and its 95th percentile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "app/translate/event_translation.h"
#include "controls/message_dialog.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"

#include "common/bench_session.h"
#include "common/bench_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Registered after the main window: sees a service change once the window has.
class ServiceChangeProbe final : public VexoObject {
 public:
  bool Event(VexoEvent* e) override {
    if (e->type == VexoEventServiceChanged::kType && !seen) {
      seen = true;
      at = Clock::now();
    }
    return false;
  }
  bool seen = false;
  Clock::time_point at;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tunora;
  const bool quick = bench::quickRun(argc, argv);
  const int steps = quick ? 40 : 300;

  const auto root = std::filesystem::temp_directory_path() / "channel-step-bench";
  std::filesystem::remove_all(root);
  plat::PathConfig paths = plat::oneRootPathConfig(root);
  paths.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(paths);
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  skin::imageCache().setEnabled(true);

  bench::BenchSession bs;
  if (!bench::makeBenchSession("channel_step_bench", &bs)) return 1;
  McPtr<IVexoCmnPlayerSession>& session = bs.session;
  IVexoCmnPlayerSession* raw = session.get();
  auto translator = McPtr<VexoPlayerSessionEventTranslation>::adopt(new VexoPlayerSessionEventTranslation(
      raw, [raw](const Guid& iid, void** out) { return raw->QueryEngineInterface(iid, out); }));
  session->Advise(translator->exposed());
  if (!bench::openLiveLineUp("channel_step_bench", bs)) return 1;
  session->SelectChannelByIndex(0);

  skin::SkinSet skins{plat::programDirectory()};
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) < 1) {
    std::fprintf(stderr, "channel_step_bench: default skin not staged\n");
    return 1;
  }
  mainwnd::SessionPlayer sessionPlayer(raw);
  mainwnd::SessionPlayback playback(raw, bs.sources.get());
  mainwnd::SessionVideoPlayer video(raw);
  mainwnd::MainWindowContext context;
  mainwnd::bindSkinSet(context, skins);
  context.player = &sessionPlayer;
  context.playback = &playback;
  context.video = &video;
  context.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
  // A message box the line-up brings up (the card reader's status) is
  // answered at once, as a user would before stepping channels.
  plat::setModalIdleHook([] {
    const plat::Window box = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
    if (box) controls::EndMessageDialog(box, 1);
  });
  std::vector<double> ms;
  {
    mainwnd::CMainWnd wnd(context);
    if (!wnd.Create()) return 1;
    ServiceChangeProbe probe;
    bs.control->Pump(nullptr);
    plat::pumpPendingMessages();
    for (int i = 0; i < steps; ++i) {
      // Window mode with the buttons as the session's state enables them (not timed).
      plat::sendMessage(wnd.window(), plat::kMsgCommand, plat::packCommand(mainwnd::cmd::kFullScreenOff, 0), 0);
      VexoEventEnableButton enable;
      applyControlFlags(enable, session->GetControlFlags());
      wnd.Event(&enable);
      plat::pumpPendingMessages();
      const plat::Window next = wnd.button(mainwnd::cmd::kNextChannel);
      if (!next || !plat::isWindowEnabled(next)) {
        std::fprintf(stderr, "channel_step_bench: the channel button is not there or disabled\n");
        return 1;
      }
      const plat::Rect r = plat::windowRect(next);
      const int32_t before = session->GetCurrentChannelIndex();
      probe.seen = false;
      const auto start = Clock::now();
      plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      for (int turn = 0; !probe.seen && turn < 10000; ++turn) {
        bs.control->Pump(nullptr);
        plat::pumpPendingMessages();
      }
      if (!probe.seen || session->GetCurrentChannelIndex() == before) {
        std::fprintf(stderr, "channel_step_bench: step %d changed no service\n", i);
        return 1;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(probe.at - start).count());
      clock.advance(300);  // the first picture and the rest of the change (not timed)
      bs.control->Pump(nullptr);
      plat::pumpPendingMessages();
    }
  }
  plat::setModalIdleHook({});
  std::sort(ms.begin(), ms.end());
  std::printf("figure channel_step_ms %.3f ms\n", ms[ms.size() / 2]);
  std::printf("figure channel_step_p95_ms %.3f ms\n", ms[ms.size() * 95 / 100]);
  session->Close();
  session->Unadvise(translator->exposed());
  skins.closeAll();
  skin::imageCache().clear();
  std::filesystem::remove_all(root);
  return 0;
}
