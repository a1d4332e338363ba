// A player session over the simulated engine for the benchmarks that time
// the session and what sits on it: the engine loaded by module name with its
// events delivered on the calling thread, a file settings store, the source
// manager, and the first live tuner opened on the line-up of region 13.
// Every step that fails is printed under the benchmark's name.
#pragma once
#include <cstdio>
#include <string_view>

#include "plat/module.h"
#include "vexo/collection.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "zant/test_control.h"

namespace bench {

struct BenchSession {
  plat::ModuleHandle engine;
  McPtr<IZantTestControl> control;
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
};

// Loads the engine and makes the store, the source manager and the session
// with the engine's player; false (said on stderr) when a step fails.
inline bool makeBenchSession(const char* name, BenchSession* out) {
  out->engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  if (!out->engine) {
    std::fprintf(stderr, "%s: the engine was not found beside the program\n", name);
    return false;
  }
  auto createPlayer = out->engine->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
  auto getControl = out->engine->function<ZantGetTestControlFn>(zant::kExportTestControl);
  if (!createPlayer || !getControl || plat::failed(getControl(&IZantTestControl::iid, out->control.putVoid()))) {
    std::fprintf(stderr, "%s: engine exports missing\n", name);
    return false;
  }
  out->control->SetEventThreading(0);
  CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", out->store.put());
  CoCreateVexoCmnSourceManager(out->sources.put());
  CoCreateVexoCmnPlayerSession(out->session.put());
  IZantMediaPlayer* player = nullptr;
  createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player));
  if (!out->store || !out->sources || !out->session || out->session->SetMediaPlayer(player) != plat::S_OK) {
    std::fprintf(stderr, "%s: could not create the session\n", name);
    return false;
  }
  out->session->SetSetting(out->store.get());
  return true;
}

// Opens the first live tuner on region 13's line-up; false (said) without a
// tuner or with fewer than two channels to step between.
inline bool openLiveLineUp(const char* name, BenchSession& s) {
  McPtr<IVexoCmnCollection> live;
  s.sources->EnumSources(zant::kSourceClassLive, live.put());
  IMcUnknown* item = nullptr;
  if (!live || live->Next(1, &item, nullptr) != plat::S_OK) {
    std::fprintf(stderr, "%s: no live tuner\n", name);
    return false;
  }
  auto tuner = mcQuery<IZantSourceDevice>(item);
  item->Release();
  s.session->OpenSource(tuner.get());
  s.session->SetEngineProperty(zant::kPropRegion, 13);
  const uint32_t channels = s.session->GetChannelCount();
  if (channels < 2) {
    std::fprintf(stderr, "%s: the line-up has %u channels\n", name, channels);
    return false;
  }
  return true;
}

}  // namespace bench
