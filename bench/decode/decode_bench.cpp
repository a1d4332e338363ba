// Playback figures of the decoding path (the file tuner plug-in, FFmpeg, the
// overlay plane and a silent audio output that keeps real time):
//   zap_first_frame_ms      open + start of a one-segment file (GOP 0.5 s) to
//                           the first picture on screen, median
//   decode_cpu_per_media_s  CPU seconds of the process per second of media
//                           played in real time
//   decode_vs_ffmpeg        time to decode a 60 s file as fast as possible
//                           through our path over `ffmpeg -i FILE -f null -`,
//                           interleaved pairs (median ratio and spread)
//   playing_rss_mb          peak resident memory of a process that loads the
//                           engine by name and plays the file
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

// The child of playing_rss_mb: the engine loaded by name, a file played to its end.
int playChild(const char* devicePath) {
  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  if (!engine) return 3;
  auto createPlayer = engine->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
  auto createManager = engine->function<ZantCreateDeviceManagerFn>(zant::kFactoryDeviceManager);
  McPtr<IZantMediaPlayer> player;
  McPtr<IZantSourceDeviceManager> manager;
  if (!createPlayer || !createManager || createPlayer(&IZantMediaPlayer::iid, player.putVoid()) != 0 ||
      createManager(&IZantSourceDeviceManager::iid, manager.putVoid(), 0) != 0)
    return 4;
  McPtr<IZantEnum> list;
  manager->EnumDevices(zant::kSourceClassFile, list.put());
  McPtr<IZantSourceDevice> files;
  for (IMcUnknown* item = nullptr; list && list->Next(1, &item, nullptr) == 0;) {
    auto dev = McPtr<IZantSourceDevice>::adopt(static_cast<IZantSourceDevice*>(item));
    uint32_t type = 0;
    dev->GetType(&type);
    if ((type & ~zant::kSourceClassMask) == zant::kFileKindTransportStream) files = dev;
  }
  if (!files) return 5;
  const std::u16string path = plat::utf8ToUtf16(devicePath);
  if (player->Open(files.get(), 0, path.c_str(), nullptr, nullptr) != 0) return 6;
  player->SetVideoWindow(0, 0, 0, 480, 360);
  if (player->Run(0) != 0) return 7;
  for (int i = 0; i < 1200; ++i) {
    int32_t state = 0;
    player->GetState(&state, 0);
    if (state == zant::kStateStopped) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  player->CloseSource();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--play") {
    plat::PathConfig cfg;
    cfg.deviceRoot = fs::path(argv[2]).parent_path();
    plat::configurePaths(cfg);
    return playChild(("\\" + fs::path(argv[2]).filename().string()).c_str());
  }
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
  }

  // Peak resident memory of a process playing the file.
  {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/proc/self/exe", argv[0], "--play", (dir / "zap.ts").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      std::printf("figure playing_rss_mb %.1f MB\n", usage.ru_maxrss / 1024.0);
    else
      std::fprintf(stderr, "decode_bench: the playing process failed (%d)\n", status);
  }
  fs::remove_all(dir);
  return 0;
}
