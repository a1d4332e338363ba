// Loads the decoding library the first time a stream is decoded (see
// media_path.h). The library stays mapped for the process (RTLD_NODELETE):
// the paths it made run its code until they are destroyed, which may be
// after this library's own statics are gone (exit, or the engine library
// unloaded and loaded again). The handle itself is released normally.
#include <dlfcn.h>

#include <mutex>

#include "media_path.h"
#include "plat/debug.h"
#include "plat/module.h"

namespace zantsim {

namespace {

// Stands in for the decoding path when its library is missing: files are
// refused and a live service shows nothing, so the player says what it can.
class UnavailablePath final : public MediaPath {
 public:
  Status openFile(const std::u16string&, uint32_t* durationMs) override {
    if (durationMs) *durationMs = 0;
    return plat::E_FAIL;
  }
  void tune(const ChannelInfo*) override {}
  void close() override {}
  void start() override {}
  void halt() override {}
  void seek(uint32_t) override {}
  uint32_t positionMs() const override { return 0; }
  uint32_t durationMs() const override { return 0; }
  bool playing() const override { return false; }
  uint64_t receivedBytes() const override { return 0; }
  void streamBytes(uint64_t, uint64_t, std::string* out) override {
    if (out) out->clear();
  }
  std::string captureFrame() override { return {}; }
  void setVideoWindow(ZantWindow, int32_t, int32_t, int32_t, int32_t) override {}
  void showVideo(bool) override {}
};

struct DecodingModule {
  plat::ModuleHandle module;
  ZantCreateDecodingPathFn create = nullptr;
};

const DecodingModule& decodingModule() {
  static std::once_flag once;
  static DecodingModule loaded;
  std::call_once(once, [] {
    plat::Status st = plat::S_OK;
    loaded.module = plat::loadModule(std::string_view(kDecodingModuleName), &st);
    if (loaded.module && !loaded.module->hostPath().empty()) {
      // Pinned: dlclose of the handle above will not unmap it.
      if (void* pin = ::dlopen(loaded.module->hostPath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        ::dlclose(pin);
    }
    if (loaded.module) loaded.create = loaded.module->function<ZantCreateDecodingPathFn>(kDecodingModuleExport);
    if (!loaded.create)
      plat::debugPrintf("%s does not load (%s): streams cannot be decoded\n", kDecodingModuleName,
                        plat::statusName(st));
  });
  return loaded;
}

}  // namespace

std::unique_ptr<MediaPath> createDecodingPath(DecodingOptions options) {
  const DecodingModule& m = decodingModule();
  if (m.create)
    if (MediaPath* path = m.create(&options)) return std::unique_ptr<MediaPath>(path);
  return std::make_unique<UnavailablePath>();
}

}  // namespace zantsim
