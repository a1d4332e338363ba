// Fuzz target: arbitrary bytes as a recorded file, through the file tuner
// plug-in into the decoding path, decoded as fast as possible. The first byte
// chooses whether a valid PAT and PMT (H.264 and AAC) go in front, so the
// rest reaches the demultiplexer and the decoders. Input is bounded to a
// number of packets. Every input must open or be refused, and an opened one
// must reach its end: a hang aborts.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "media_path.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "tsgen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kMaxPackets = 2000;

const std::filesystem::path& root() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("fuzz-decode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    plat::PathConfig cfg;
    cfg.deviceRoot = d;
    plat::configurePaths(cfg);
    return d;
  }();
  return dir;
}

tsgen::Bytes tables() {
  tsgen::TsWriter w;
  w.writeSection(0, tsgen::makePat(1, {{1, 0x1F0}}));
  w.writeSection(0x1F0, tsgen::makePmt(1, 0x111, {}, {{0x1B, 0x111, {}}, {0x0F, 0x112, {}}}));
  return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The tuner plug-in stays loaded for the whole run (the engine reuses this
  // handle): unloaded between inputs, an instrumented library leaves the
  // fuzzer reading its coverage counters after they are unmapped.
  static const plat::ModuleHandle keepTuner = plat::loadModule(std::string_view("Tapfeed.dll"));
  tsgen::Bytes file;
  if (data[0] & 1) file = tables();
  const size_t body = std::min(size - 1, kMaxPackets * 188);
  file.insert(file.end(), data + 1, data + 1 + body);
  std::ofstream(root() / "input.ts", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  std::mutex mutex;
  std::condition_variable cv;
  bool ended = false;
  zantsim::DecodingOptions options;
  options.unclocked = true;
  options.silentAudio = true;
  auto path = zantsim::createDecodingPath(options);
  path->setProgressCallbacks([] {}, [&] {
    std::lock_guard lock(mutex);
    ended = true;
    cv.notify_all();
  });
  uint32_t duration = 0;
  if (path->openFile(u"\\input.ts", &duration) != 0) return 0;
  path->start();
  std::unique_lock lock(mutex);
  if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return ended; })) std::abort();  // a hang
  return 0;
}
