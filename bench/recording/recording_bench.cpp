// Recording figures:
//  - record_precheck_ms: the checks made before a recording starts (the size
//    sum of the recording folder's ".ts" files and its free space) over a
//    folder of 2,000 recordings;
//  - card_removal_ms: the storage card taken away while a recorded file plays
//    from it, through the card watcher's report to the main window and its
//    stop command, until the session no longer plays the file (real clock).
// Prints `figure` lines; --quick runs fewer rounds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "app/main_window/recording_flows.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "app/startup/app.h"
#include "app/translate/event_translation.h"
#include "common/bench_timing.h"
#include "controls/message_dialog.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/thread.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "zant/engine.h"
#include "zant/test_control.h"

namespace fs = std::filesystem;
using namespace tunora;

namespace {

// Each precheck call has this many empty recording files to go through.
constexpr int kRecordings = 2000;

// Fills root/Storage Card/Recorded Media with kRecordings sparse ".ts" files, then times
// recordPrecheck on that folder's device path. Each sample is a single call, and the median over
// the rounds comes back in milliseconds. Running it again reuses the same file names, so the
// folder still holds 2,000 files.
double precheckMs(const fs::path& root, int rounds) {
  const fs::path folder = root / "Storage Card" / "Recorded Media";
  fs::create_directories(folder);
  for (int i = 0; i < kRecordings; ++i) {
    const fs::path file = folder / ("REC_" + std::to_string(i) + ".ts");
    std::ofstream(file).close();
    // 2,000 files of 188,000 bytes each leave 376,000,000 bytes for the precheck to add up.
    fs::resize_file(file, 188 * 1000);  // sparse: the size is what counts
  }
  const plat::String16 device = u"\\Storage Card\\Recorded Media\\";
  mainwnd::RecordRefusal answer = mainwnd::RecordRefusal::None;
  // Only the answer from the last call survives the loop, so only that call's refusal is reported.
  const double ns = bench::medianNs(rounds, 1, [&] { answer = mainwnd::recordPrecheck(device, 1024); });
  if (answer != mainwnd::RecordRefusal::None) std::fprintf(stderr, "unexpected refusal\n");
  return ns / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  // The process id in the folder name keeps runs apart, and removing the folder first clears
  // anything an earlier run left behind.
  const fs::path root = fs::temp_directory_path() / ("bench-recording-" + std::to_string(::getpid()));
  fs::remove_all(root);
  plat::PathConfig paths = plat::oneRootPathConfig(root);
  paths.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(paths);
  const fs::path cardHost = root / "Storage Card";
  // Names the card's folder "Storage Card", the same name as cardHost and as the device paths used
  // below.
  plat::regSetString(plat::RegRoot::LocalMachine, u"System\\StorageManager\\Profiles\\SDCARD", u"Folder",
                     u"Storage Card");

  // record_precheck_ms
  std::printf("figure record_precheck_ms %.3f ms\n", precheckMs(root, quick ? 9 : 31));

  // card_removal_ms
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  VexoCoreReceiverWindow();
  skin::imageCache().setEnabled(true);
  skin::SkinSet skins{plat::programDirectory()};
  // configure reports how many skins were staged, and zero means there is nothing to draw the
  // window with.
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) < 1) {
    std::fprintf(stderr, "default skin not staged\n");
    return 1;
  }
  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  auto getControl = engine ? engine->function<ZantGetTestControlFn>(zant::kExportTestControl) : nullptr;
  auto createPlayer = engine ? engine->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer) : nullptr;
  if (!getControl || !createPlayer) {
    std::fprintf(stderr, "engine not found\n");
    return 1;
  }
  McPtr<IZantTestControl> control;
  getControl(&IZantTestControl::iid, control.putVoid());
  // Unlike the engine bench's 0, this does not deliver events inline on the caller; it is set back
  // to 0 before the control is released at the end.
  control->SetEventThreading(1);
  control->SetSimulatedMedia(1);
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
  CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store.put());
  CoCreateVexoCmnSourceManager(sources.put());
  CoCreateVexoCmnPlayerSession(session.put());
  IZantMediaPlayer* enginePlayer = nullptr;
  createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&enginePlayer));
  session->SetMediaPlayer(enginePlayer);
  session->SetSetting(store.get());
  // The translator turns the session's engine events into posted events for the main window, which
  // is how the card-removal stop reaches playback; it is unadvised before the session is released.
  auto translator = McPtr<VexoPlayerSessionEventTranslation>::adopt(new VexoPlayerSessionEventTranslation(
      session.get(), [&](const Guid& iid, void** out) { return session->QueryEngineInterface(iid, out); }));
  session->Advise(translator->exposed());

  std::vector<double> samples;
  {
    mainwnd::SessionPlayer player(session.get());
    mainwnd::SessionPlayback playback(session.get(), sources.get());
    mainwnd::SessionRecording recording(session.get(), sources.get());
    mainwnd::StoreSettings settings(store.get());
    mainwnd::MainWindowContext context;
    mainwnd::bindSkinSet(context, skins);
    context.player = &player;
    context.playback = &playback;
    context.recording = &recording;
    context.settings = &settings;
    context.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    // The card watcher sees insertStorageCard and removeStorageCard only through these two
    // functions and watchStorageCard.
    context.storageCard.present = [] { return storageCardPresent(); };
    context.storageCard.folder = [] { return storageCardFolder(); };
    context.watchStorageCard = true;
    mainwnd::CMainWnd wnd(context);
    if (!wnd.Create()) {
      std::fprintf(stderr, "main window not created\n");
      return 1;
    }
    fs::create_directories(cardHost / "Movies");
    // Writes a 3,120,000-byte file (520000 × 6) for the session to play from the card.
    std::ofstream(cardHost / "Movies" / "rec.ts", std::ios::binary) << std::string(520000 * 6, '\x47');
    // Pumps messages with 1 ms sleeps until done holds or limitS seconds pass, then checks done
    // once more so that a late success still counts. With a done that is always false, it is
    // simply a timed pump.
    const auto pumpUntil = [&](const std::function<bool()>& done, double limitS) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
      while (!done() && std::chrono::steady_clock::now() < end) {
        plat::pumpPendingMessages();
        plat::sleepMs(1);
      }
      return done();
    };
    const auto playingFile = [&] {
      int32_t s = -1;
      session->GetState(&s, 0);
      // A running state only counts as file playback when the source type's top four bits are 1;
      // the tuner type 0x40010001 shifts to 4, so it does not count.
      return s == zant::kStateRunning && (session->GetSourceType() >> 28) == 1;
    };
    // With the file gone the live tuner starts; a device without channels
    // asks whether to scan, and the user here declines, as in the start-up
    // tests (otherwise the question would wait for an answer for good).
    plat::setModalIdleHook([] {
      const plat::Window box = plat::findWindow(tunora::controls::kMessageDialogClass, tunora::controls::kMessageDialogTitle);
      // Answer 2 declines the scan question, and the 1 ms sleep keeps the hook from spinning.
      if (box) tunora::controls::EndMessageDialog(box, 2);
      plat::sleepMs(1);
    });
    const int rounds = quick ? 5 : 11;
    for (int r = 0; r < rounds; ++r) {
      // The card goes back in at the start of every round, because the previous round took it out.
      plat::insertStorageCard({u"Storage Card", cardHost});
      session->OpenFile(sources.get(), u"\\Storage Card\\Movies\\rec.ts");
      session->SelectChannelByIndex(0);
      session->Play(0);
      // Timing is only meaningful once the file is playing and the watcher has seen the card, so
      // both must hold before the removal.
      if (!pumpUntil(playingFile, 5) || !pumpUntil([&] { return wnd.cardWatcher().cardPresent(); }, 5)) {
        std::fprintf(stderr, "the file did not start\n");
        return 1;
      }
      // Past the watcher's settle time after the card arrived.
      pumpUntil([] { return false; }, 1.0);
      // The clock starts just before the removal, and the stop is seen by polling about every
      // millisecond, so each sample includes up to one pump-and-sleep step.
      const auto start = std::chrono::steady_clock::now();
      plat::removeStorageCard(u"Storage Card");
      if (!pumpUntil([&] { return !playingFile(); }, 10)) {
        std::fprintf(stderr, "the file did not stop\n");
        return 1;
      }
      samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // Closing and pumping for 50 ms let the session settle before the card is inserted again.
      session->Close();
      pumpUntil([] { return false; }, 0.05);
    }
  }
  // Cleared only after the window's scope has ended, so the hook covers the window's whole life.
  plat::setModalIdleHook({});
  std::printf("figure card_removal_ms %.1f ms\n", bench::median(samples));
  // Unadvise comes before the session is released, then each remaining object is released in turn.
  session->Unadvise(translator->exposed());
  session->Close();
  session.reset();
  translator.reset();
  sources.reset();
  store.reset();
  control->SetEventThreading(0);
  control.reset();
  skins.closeAll();
  fs::remove_all(root);
  return 0;
}
