// The file tuner end to end on a file of fuzzed bytes: opened in a mode,
// tuned with or without a key file beside the recording (the key file's
// bytes are fuzzed too, so the key-file loader is covered), PIDs asked for,
// streamed to the end (paced with an injected clock that never sleeps,
// with or without partial delivery), seeked, streamed to the end again,
// untuned and closed. Filtered modes must hand over whole 188-byte packets
// of the asked PIDs only; every mode must reach the end of the file.
//
// Input: flags, key length, key bytes, seek target (2 bytes, x100 ms), PID
// count and PIDs (2 bytes each), then the recording.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file_tuner.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "ts/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Pacing time that moves only when the pacer sleeps.
class InstantPacingClock final : public tapfeed::PacingClock {
 public:
  uint64_t nowMs() override { return now_.load(); }
  void sleepMs(uint32_t ms) override { now_ += ms; }

 private:
  std::atomic<uint64_t> now_{1000};
};

// The engine's side: collects what the data callback takes and counts end events.
struct Host {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint8_t> received;
  int endEvents = 0;
  // With partial delivery: take about half of each offer in whole packets,
  // as an engine whose buffer is filling does (all of a one-packet offer).
  bool takeHalf = false;

  static int32_t onData(void* context, const uint8_t* data, uint32_t length) {
    auto* host = static_cast<Host*>(context);
    uint32_t taken = length;
    if (host->takeHalf && length / 2 >= ts::kPacket188) taken = length / 2 - length / 2 % ts::kPacket188;
    std::lock_guard<std::mutex> lock(host->mutex);
    host->received.insert(host->received.end(), data, data + taken);
    return static_cast<int32_t>(taken);
  }
  static intptr_t onEvent(void* context, uint32_t code, uintptr_t, uintptr_t) {
    auto* host = static_cast<Host*>(context);
    if (code == kTapfeedEventEndOfFile) {
      std::lock_guard<std::mutex> lock(host->mutex);
      ++host->endEvents;
    }
    host->changed.notify_all();
    return 0;
  }
  // A stall is a fault: the file is small and the pacing clock never sleeps.
  void waitForEnd(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return endEvents >= count; })) {
      std::fprintf(stderr, "fuzz_file_tuner: no end of file after 20 s\n");
      std::abort();
    }
  }
};

template <typename Fn>
void* pointerOf(Fn fn) {
  void* p;
  static_assert(sizeof p == sizeof fn);
  std::memcpy(&p, &fn, sizeof p);
  return p;
}

// A scratch device root for the process, removed when it exits.
class ScratchRoot {
 public:
  ScratchRoot() : dir_(std::filesystem::temp_directory_path() / ("tapfeed-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_ / "prog");
    plat::configurePaths(plat::oneRootPathConfig(dir_));
  }
  ~ScratchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

const std::filesystem::path& deviceRoot() {
  static const ScratchRoot root;
  return root.path();
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool filteredMode(int32_t mode) { return mode == 0 || mode == 2 || mode == 3 || mode == 5; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  static const int32_t kModes[] = {0, 2, 3, 5, 10, 1, 0, 0};
  const int32_t mode = kModes[flags & 7];
  const bool pacing = flags & 0x08;
  bool partial = flags & 0x10;
  const bool takeHalf = flags & 0x20;
  const bool keyFile = flags & 0x40;
  size_t at = 1;
  const size_t keyLength = std::min<size_t>(data[at++], 40);
  if (size < at + keyLength + 3) return 0;
  const uint8_t* key = data + at;
  at += keyLength;
  const uint64_t seekMs = (uint64_t{data[at]} << 8 | data[at + 1]) * 100;
  at += 2;
  const size_t pidCount = data[at++] & 7;
  if (size < at + 2 * pidCount) return 0;
  std::set<uint16_t> pids;
  for (size_t i = 0; i < pidCount; ++i, at += 2) pids.insert(static_cast<uint16_t>((data[at] << 8 | data[at + 1]) & 0x1FFF));
  const uint8_t* stream = data + at;
  const size_t streamSize = size - at;

  const auto& root = deviceRoot();
  writeFile(root / "rec.ts", stream, streamSize);
  std::error_code ec;
  std::filesystem::remove(root / "rec.key", ec);
  if (keyFile) writeFile(root / "rec.key", key, keyLength);

  // Partial delivery in a filtered mode waits for the first PID, as the engine asks for one first.
  if (filteredMode(mode) && pids.empty()) partial = false;

  Host host;
  host.takeHalf = partial && takeHalf;
  InstantPacingClock clock;
  {
    tapfeed::FileTuner tuner;
    tuner.setPacingClock(&clock);
    if (tuner.open(nullptr, mode) != kTapfeedOk) std::abort();
    TapfeedParam dataParam{kTapfeedParamDataCallback, 0, pointerOf(&Host::onData), reinterpret_cast<uintptr_t>(&host)};
    TapfeedParam eventParam{kTapfeedParamEventCallback, 0, pointerOf(&Host::onEvent), reinterpret_cast<uintptr_t>(&host)};
    tuner.setParam(&dataParam);
    tuner.setParam(&eventParam);
    int32_t on = 1;
    TapfeedParam pacingParam{kTapfeedParamPacing, 0, &on, 4};
    TapfeedParam partialParam{kTapfeedParamPartialDelivery, 0, &on, 4};
    if (pacing) tuner.setParam(&pacingParam);
    if (partial) tuner.setParam(&partialParam);
    for (uint16_t pid : pids) tuner.addPid(pid);

    std::u16string path = u"\\rec.ts";
    path.resize(kTapfeedPathCapacity, u'\0');
    TapfeedTuneRequest request{1, 2, path.data(), 0, 0};
    if (tuner.tune(&request) != kTapfeedOk) std::abort();
    host.waitForEnd(1);
    if (auto* index = tuner.timeIndex()) index->waitUntilDone();

    uint64_t value = 0;
    TapfeedParam duration{kTapfeedParamDuration, 0, &value, 8};
    tuner.getParam(&duration);
    uint64_t target = seekMs;
    TapfeedParam seek{kTapfeedParamPosition, 0, &target, 8};
    if (tuner.setParam(&seek) != kTapfeedOk) std::abort();
    host.waitForEnd(2);
    TapfeedParam position{kTapfeedParamPosition, 0, &value, 8};
    tuner.getParam(&position);
    tuner.untune();
    tuner.close();
  }

  if (filteredMode(mode) && !pids.count(0x1FFF)) {
    // Whole 188-byte packets of the asked PIDs, nothing else.
    if (host.received.size() % ts::kPacket188 != 0) std::abort();
    for (size_t p = 0; p < host.received.size(); p += ts::kPacket188) {
      const uint8_t* packet = &host.received[p];
      if (packet[0] != 0x47 || !pids.count(ts::packetPid(packet))) std::abort();
    }
  }
  return 0;
}
