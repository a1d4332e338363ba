// Playback figures of the decoding path (the file tuner plug-in, FFmpeg, the
// overlay plane and a silent audio output that keeps real time):
//   zap_first_frame_ms      open + start of a one-segment file (GOP 0.5 s) to
//                           the first picture on screen, median
//   decode_cpu_per_media_s  CPU seconds of the process per second of media
//                           played in real time
//   decode_vs_ffmpeg        time to decode a 60 s file as fast as possible
//                           through our path over `ffmpeg -i FILE -f null -`,
//                           interleaved pairs (median ratio and spread)
//   playing_rss_mb          peak resident memory of the player program,
//                           Tunora, playing the file headless for its length
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "common/bench_timing.h"
#include "media_path.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "tsgen.h"
#include "vexo/mc.h"
#include "zant/engine.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// A one-segment file: H.264 320x240 15 fps baseline, GOP 0.5 s, AAC stereo.
bool makeFile(const fs::path& dir, double seconds, const std::string& name) {
  const fs::path raw = dir / ("raw_" + name);
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15"
                    " -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " + std::to_string(seconds) +
                    " -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -g 8 -b:v 300k"
                    " -c:a aac -b:a 64k -ac 2 -f mpegts -mpegts_start_pid 0x100 \"" + raw.string() + "\"";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(raw, std::ios::binary);
  tsgen::Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(raw);
  tsgen::MuxPlan plan;
  plan.videoPid = 0x111;
  plan.audioPid = 0x112;
  plan.tableCycle = {{0x0000, tsgen::makePat(1, {{1, 0x1F0}})},
                     {0x1F0, tsgen::makePmt(1, 0x111, {}, {{0x1B, 0x111, {}}, {0x0F, 0x112, {}}})}};
  tsgen::TsWriter writer;
  std::string error;
  if (!tsgen::muxMedia(ts, plan, writer, error)) return false;
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(writer.bytes().data()), static_cast<std::streamsize>(writer.bytes().size()));
  return true;
}

struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool first = false;
  bool end = false;
  SteadyClock::time_point firstAt;
  void reset() {
    std::lock_guard lock(mutex);
    first = end = false;
  }
  bool wait(bool Waiter::*flag) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(120), [&] { return this->*flag; });
  }
};

std::unique_ptr<zantsim::MediaPath> makePath(Waiter& w, bool unclocked) {
  zantsim::DecodingOptions options;
  options.silentAudio = true;
  options.unclocked = unclocked;
  auto path = zantsim::createDecodingPath(options);
  path->setProgressCallbacks(
      [&w] {
        std::lock_guard lock(w.mutex);
        if (!w.first) w.firstAt = SteadyClock::now();
        w.first = true;
        w.cv.notify_all();
      },
      [&w] {
        std::lock_guard lock(w.mutex);
        w.end = true;
        w.cv.notify_all();
      });
  path->setVideoWindow(0, 0, 0, 480, 360);
  return path;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  ::setenv("TUNORA_AUDIO", "silent", 1);
  const fs::path dir = fs::temp_directory_path() / ("decode-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  plat::PathConfig cfg;
  cfg.deviceRoot = dir;
  plat::configurePaths(cfg);
  const double longSeconds = quick ? 20 : 60;
  if (!makeFile(dir, 6, "zap.ts") || !makeFile(dir, longSeconds, "long.ts")) {
    std::fprintf(stderr, "decode_bench: the ffmpeg program could not make the test streams\n");
    fs::remove_all(dir);
    return 1;
  }
  Waiter w;

  // Zap: open and start to the first picture.
  {
    std::vector<double> ms;
    for (int i = 0; i < (quick ? 5 : 9); ++i) {
      w.reset();
      auto path = makePath(w, false);
      const auto start = SteadyClock::now();
      uint32_t duration = 0;
      if (path->openFile(u"\\zap.ts", &duration) != 0) break;
      path->start();
      if (!w.wait(&Waiter::first)) break;
      ms.push_back(std::chrono::duration<double, std::milli>(w.firstAt - start).count());
    }
    std::printf("figure zap_first_frame_ms %.1f ms\n", bench::median(ms));
  }

  // CPU per second of media, played in real time.
  {
    w.reset();
    auto path = makePath(w, false);
    uint32_t duration = 0;
    const double cpu0 = cpuSeconds();
    if (path->openFile(u"\\zap.ts", &duration) == 0) {
      path->start();
      w.wait(&Waiter::end);
      const double cpu = cpuSeconds() - cpu0;
      std::printf("figure decode_cpu_per_media_s %.4f s/s\n", cpu / (duration / 1000.0));
    }
  }

  // As fast as possible: our path against the ffmpeg program, interleaved.
  {
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -i \"" +
                               (dir / "long.ts").string() + "\" -f null - >/dev/null 2>&1";
    const auto r = bench::interleavedTimedPairs(
        quick ? 5 : 7,
        [&] {
          if (std::system(ffmpeg.c_str()) != 0) std::fprintf(stderr, "decode_bench: ffmpeg failed\n");
        },
        [&] {
          w.reset();
          auto path = makePath(w, true);
          uint32_t duration = 0;
          if (path->openFile(u"\\long.ts", &duration) == 0) w.wait(&Waiter::end);
        });
    bench::printRatio("decode_vs_ffmpeg", r);
    std::printf("decode_bench: %.0f s of media: ours %.3f s, ffmpeg %.3f s (medians)\n", longSeconds, r.medianB,
                r.medianA);
  }

  // Peak resident memory of the player program playing the file: Tunora,
  // headless, on a device root of its own, started with the file and ended
  // once the file's length (and its start) has passed. It must still be
  // running then: a program that gave up early proves nothing.
  {
    const fs::path program = fs::path(TUNORA_BIN_DIR) / "Tunora";
    const fs::path root = dir / "player-root";
    fs::create_directories(root / "media");
    fs::copy_file(dir / "zap.ts", root / "media" / "zap.ts", fs::copy_options::overwrite_existing);
    const std::string file = (root / "media" / "zap.ts").string();
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TUNORA_AUDIO", "silent", 1);
      ::execl(program.c_str(), "Tunora", "--headless", "--device-root", root.c_str(), file.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(8));  // 6 s of media and the start
    int status = 0;
    rusage usage{};
    const bool running = ::waitpid(child, &status, WNOHANG) == 0;
    if (running) ::kill(child, SIGTERM);
    ::wait4(child, &status, 0, &usage);
    if (running)
      std::printf("figure playing_rss_mb %.1f MB\n", usage.ru_maxrss / 1024.0);
    else
      std::fprintf(stderr, "decode_bench: Tunora ended before the file was played (status %d)\n", status);
  }
  fs::remove_all(dir);
  return 0;
}
