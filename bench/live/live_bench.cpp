// Live television figures on generated broadcast folders (tools/broadcastgen),
// through the file tuner plug-in and the decoding path:
//   scan_ms_per_mux          wall time to index one multiplex of three
//                            one-segment services (tables and media), median
//   zap_live_first_frame_ms  channel change between services of two
//                            multiplexes (2 s between key frames) to the first
//                            picture shown, median
//   timeshift_seek_ms        a seek 60 s back in the time-shift buffer of a
//                            live service to the first picture shown, median
//                            (the buffer fills in real time: over a minute)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "broadcastgen.h"
#include "common/bench_timing.h"
#include "live/broadcast.h"
#include "media_path.h"
#include "plat/clock.h"
#include "plat/paths.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

bool writeMux(const fs::path& dir, const std::string& name, uint16_t tsid, int uhf, uint8_t key, double seconds) {
  broadcastgen::Multiplex m;
  m.transportStreamId = tsid;
  m.originalNetworkId = tsid;
  m.networkId = tsid;
  m.networkName = "Bench " + std::to_string(key);
  m.tsName = m.networkName;
  m.remoteKey = key;
  m.frequency = broadcastgen::uhfFrequencyValue(uhf);
  m.tot = tsgen::UtcTime{2026, 12, 1, 20, 0, 0};
  m.seconds = seconds;
  for (int i = 0; i < 3; ++i) {
    broadcastgen::Service s;
    s.id = static_cast<uint16_t>(tsid * 8 + i);
    s.name = "Bench " + std::to_string(key) + "-" + std::to_string(i);
    s.provider = m.networkName;
    s.pmtPid = static_cast<uint16_t>(0x1FC8 + i);
    s.videoPid = static_cast<uint16_t>(0x0181 + i * 0x10);
    s.audioPid = static_cast<uint16_t>(0x0183 + i * 0x10);
    for (int e = 0; e < 48; ++e)
      s.events.push_back({static_cast<uint16_t>(e + 1), {2026, 12, 1, e / 2, (e % 2) * 30, 0}, 1800, "Programme", "Text", "", 0, 0});
    std::string error;
    if (!broadcastgen::makeServiceMedia(seconds, s.name, 440 + 100 * i, true, 30, (dir / "work").string(), s.media, error))
      return false;
    m.services.push_back(std::move(s));
  }
  std::string error;
  const tsgen::Bytes bytes = broadcastgen::buildMultiplex(m, error);
  if (bytes.empty()) return false;
  std::ofstream(dir / "broadcast" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return true;
}

struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  int frames = 0;
  SteadyClock::time_point at;
  bool waitFor(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames >= n; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  ::setenv("TUNORA_AUDIO", "silent", 1);
  const fs::path dir = fs::temp_directory_path() / ("live-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "broadcast");
  plat::PathConfig cfg;
  cfg.deviceRoot = dir;
  cfg.programDir = dir / "program";
  plat::configurePaths(cfg);
  if (!tsgen::ffmpegAvailable() || !writeMux(dir, "a.ts", 0x7F10, 20, 1, 20) || !writeMux(dir, "b.ts", 0x7F11, 30, 2, 20)) {
    std::fprintf(stderr, "live_bench: the ffmpeg program could not make the broadcast\n");
    fs::remove_all(dir);
    return 1;
  }
  const std::string folder = (dir / "broadcast").string();

  std::vector<double> scan;
  zantsim::live::BroadcastIndex index;
  for (int i = 0; i < (quick ? 3 : 7); ++i) {
    const auto start = SteadyClock::now();
    index = zantsim::live::indexBroadcast(folder, plat::utcNow());
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    if (index.multiplexes.size() != 2) {
      std::fprintf(stderr, "live_bench: the broadcast was not indexed\n");
      fs::remove_all(dir);
      return 1;
    }
    scan.push_back(ms / 2);
  }
  std::printf("figure scan_ms_per_mux %.1f ms\n", bench::median(scan));

  Waiter w;
  zantsim::DecodingOptions options;
  options.silentAudio = true;
  auto path = zantsim::createDecodingPath(options);
  path->setProgressCallbacks(
      [&] {
        std::lock_guard lock(w.mutex);
        ++w.frames;
        w.at = SteadyClock::now();
        w.cv.notify_all();
      },
      [] {});
  const zantsim::ChannelInfo& a = *index.multiplexes[0].services[0];
  const zantsim::ChannelInfo& b = *index.multiplexes[1].services[1];
  std::vector<double> zap;
  for (int i = 0; i < (quick ? 5 : 11); ++i) {
    const zantsim::ChannelInfo& to = i % 2 ? a : b;
    const int before = w.frames;
    const auto start = SteadyClock::now();
    path->tune(&to);
    path->start();
    if (!w.waitFor(before + 1)) break;
    zap.push_back(std::chrono::duration<double, std::milli>(w.at - start).count());
    // Watch a little, as a viewer does before the next change.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 170 * i % 700));
  }
  std::printf("figure zap_live_first_frame_ms %.1f ms\n", bench::median(zap));

  // Time-shift: a minute and a little of the service into the buffer, then
  // seeks a minute back, each after a spell of live pictures.
  const fs::path shiftDir = dir / "shift";
  fs::create_directories(shiftDir);
  path->tune(&a);
  path->start();
  std::vector<double> seek;
  if (path->startTimeShift(u"\\shift", 120) != plat::S_OK) {
    std::fprintf(stderr, "live_bench: time-shift does not start\n");
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(63));
    for (int i = 0; i < (quick ? 3 : 7); ++i) {
      const int before = w.frames;
      const auto start = SteadyClock::now();
      path->seekTimeShift(60000);
      if (!w.waitFor(before + 1)) break;
      seek.push_back(std::chrono::duration<double, std::milli>(w.at - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      path->seekTimeShift(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  path.reset();
  if (!seek.empty()) std::printf("figure timeshift_seek_ms %.1f ms\n", bench::median(seek));
  fs::remove_all(dir);
  return 0;
}
