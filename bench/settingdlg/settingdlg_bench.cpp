// settingdlg_open_ms: from the export call to the frame painted with all its
// tabs (the first idle turn of its modal loop), against the simulated engine
// with the ISDB-T tuner open.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/bench_timing.h"
#include "plat/clock.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/system.h"
#include "plat/window.h"
#include "vexo/cmn_factories.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/setting_dlg.h"
#include "vexo/source_manager.h"
#include "vexo/string_loader.h"
#include "zant/engine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  // mkdtemp replaces the Xs in place with a unique name and creates that directory; a null result
  // ends the run.
  char tmpl[] = "/tmp/settingdlg-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root = tmpl;
  plat::PathConfig cfg;
  cfg.deviceRoot = root;
  cfg.programDir = plat::executableDir().parent_path() / "bin";
  // The storage card is mapped to a directory under the temporary root, and that directory is
  // created before the paths are configured.
  cfg.storageCards = {plat::StorageCardMount{u"Storage Card", root / "card"}};
  fs::create_directories(root / "card");
  plat::configurePaths(cfg);
  plat::Screen screen;
  screen.install();

  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  // A missing engine module leaves createPlayer null, so both a missing module and a missing
  // factory are reported as the same failure.
  auto createPlayer = engine ? engine->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer) : nullptr;
  if (!createPlayer) {
    std::fprintf(stderr, "settingdlg_bench: the engine library is missing\n");
    return 1;
  }
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
  McPtr<IVexoCmnStringLoader> strings;
  CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store.put());
  CoCreateVexoCmnSourceManager(sources.put());
  CoCreateVexoCmnPlayerSession(session.put());
  CoCreateVexoCmnStringLoader(strings.put());
  if (!store || !sources || !session || !strings) return 1;
  strings->Load((plat::programDirectory() + u"String.xml").c_str());
  strings->SetLCID(1033);
  IZantMediaPlayer* player = nullptr;
  createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player));
  session->SetMediaPlayer(player);
  session->SetSetting(store.get());
  sources->Start(0, 0);
  McPtr<IVexoCmnCollection> tuners;
  IMcUnknown* item = nullptr;
  if (plat::failed(sources->EnumSources(zant::kSourceClassLive, tuners.put())) || !tuners ||
      tuners->Next(1, &item, nullptr) != plat::S_OK) {
    std::fprintf(stderr, "settingdlg_bench: no tuner\n");
    return 1;
  }
  auto tuner = mcQuery<IZantSourceDevice>(item);
  item->Release();
  session->OpenSource(tuner.get());
  session->SetEngineProperty(zant::kPropRegion, 13);

  std::vector<double> samples;
  for (int round = 0; round < (quick ? 7 : 25); ++round) {
    Clock::time_point start;
    double took = -1;
    // start and took are captured by reference. Only the first idle turn records the elapsed time,
    // because took is no longer negative afterwards. Every turn posts a close to the active window
    // so the modal loop ends and the export call returns.
    plat::setModalIdleHook([&] {
      if (took < 0) took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (plat::Window w = plat::activeWindow()) plat::postMessage(w, plat::kMsgClose);
    });
    start = Clock::now();
    VexoSettingDlgDoSetting(strings.get(), store.get(), session.get(), sources.get(), plat::Window{});
    // If the hook never ran in a round, -1 is stored as that round's sample.
    samples.push_back(took);
  }
  // The hook is cleared because it refers to locals of the last round, which no longer exist.
  plat::setModalIdleHook({});
  // nth_element only places the middle element: index 12 of 25 samples, or index 3 of 7.
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  std::printf("figure settingdlg_open_ms %.3f ms\n", samples[samples.size() / 2]);
  session.reset();
  sources.reset();
  strings.reset();
  store.reset();
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing after the figure is printed.
  fs::remove_all(root, ec);
  return 0;
}
