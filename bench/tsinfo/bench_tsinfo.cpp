// Whole-process speed of tsinfo against a reference dumper built on libdvbpsi
// (reference_dump.cpp, the test oracle), on the same 1 GB stream.
//
//   figure tsinfo_vs_libdvbpsi_dump  wall time of the reference dumper over
//                                    tsinfo's, each run as its own process on
//                                    the same file (page cache warm), median of
//                                    interleaved pairs (tsinfo, reference, ...);
//                                    with tsinfo_vs_libdvbpsi_dump_spread
//
// The stream is made with the project's stream generator when the benchmark
// runs (1 GB, 200 MB with --quick) and kept in a cache folder below the
// system's temporary folder, never in the tree: a broadcast-like mix of a PAT
// and two PMTs every cycle, a PCR packet, video and audio packets. Both
// programs are asked for the same output, the PAT and the PMTs (the stream
// has no other tables), and their outputs must be equal byte for byte.
//
//   bench_tsinfo [--quick]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/bench_timing.h"
#include "tsgen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kPmt1 = 0x1FC8, kPmt2 = 0x1FC9, kVideo = 0x111, kAudio = 0x112, kVideo2 = 0x121;

// One 32-cycle piece of the stream; repeated, the continuity counters of the
// table PIDs stay continuous (32 packets per PID per piece).
tsgen::Bytes piece() {
  tsgen::TsWriter w;
  std::mt19937 rng(11);
  uint8_t packet[188];
  for (int cycle = 0; cycle < 32; ++cycle) {
    w.writeSection(0, tsgen::makePat(0x7FE1, {{0x0400, kPmt1}, {0x0401, kPmt2}}));
    w.writeSection(kPmt1, tsgen::makePmt(0x0400, kVideo, {{0x09, {0x00, 0x05, 0xE1, 0x00}}},
                                          {{0x1B, kVideo, {tsgen::streamIdentifierDescriptor(0)}},
                                           {0x0F, kAudio, {tsgen::iso639LanguageDescriptor("jpn", 0)}}}));
    w.writeSection(kPmt2, tsgen::makePmt(0x0401, kVideo2, {}, {{0x1B, kVideo2, {}}}));
    w.writePcrPacket(kVideo, static_cast<uint64_t>(cycle) * 9000);
    for (int i = 0; i < 400; ++i) {
      const uint16_t pid = i % 10 == 9 ? kAudio : (i % 3 ? kVideo : kVideo2);
      packet[0] = 0x47;
      packet[1] = static_cast<uint8_t>(pid >> 8 | (i % 40 == 0 ? 0x40 : 0));
      packet[2] = static_cast<uint8_t>(pid);
      packet[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
      for (int b = 4; b < 188; ++b) packet[b] = static_cast<uint8_t>(rng());
      w.writeRawPacket(packet);
    }
  }
  return w.take();
}

// The stream file in the cache folder, made when missing or of another size.
fs::path streamFile(uint64_t bytes) {
  const fs::path dir = fs::temp_directory_path() / "tunora-bench-cache";
  fs::create_directories(dir);
  const fs::path file = dir / ("tsinfo-" + std::to_string(bytes >> 20) + "m-v1.ts");
  std::error_code ec;
  const tsgen::Bytes unit = piece();
  const uint64_t want = bytes - bytes % unit.size();
  if (fs::file_size(file, ec) == want && !ec) return file;
  std::fprintf(stderr, "bench_tsinfo: writing %s (%llu MB)\n", file.c_str(), static_cast<unsigned long long>(want >> 20));
  const fs::path partial = file.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (uint64_t written = 0; written < want; written += unit.size())
      out.write(reinterpret_cast<const char*>(unit.data()), static_cast<std::streamsize>(unit.size()));
    if (!out) return {};
  }
  fs::rename(partial, file);
  return file;
}

// Runs a program with the file as its argument, standard output to `output`.
// Returns the wall seconds, or -1 when it could not run or exited non-zero.
double runProcess(const char* program, const fs::path& file, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string arg = file.string();
  char* argv[] = {const_cast<char*>(program), arg.data(), nullptr};
  pid_t pid = 0;
  double seconds = -1;
  int status = 0;
  const double elapsed = bench::wallSeconds([&] {
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  posix_spawn_file_actions_destroy(&actions);
  if (pid != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) seconds = elapsed;
  return seconds;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const fs::path file = streamFile(quick ? (200ull << 20) : (1ull << 30));
  if (file.empty()) {
    std::fprintf(stderr, "bench_tsinfo: cannot write the stream\n");
    return 1;
  }
  const fs::path ours = fs::temp_directory_path() / ("bench-tsinfo-" + std::to_string(getpid()) + ".txt");
  const fs::path theirs = fs::temp_directory_path() / ("bench-reference-" + std::to_string(getpid()) + ".txt");
  // Warm the page cache and check that both say the same.
  if (runProcess(TSINFO_PATH, file, ours.c_str()) < 0 || runProcess(REFERENCE_PATH, file, theirs.c_str()) < 0) {
    std::fprintf(stderr, "bench_tsinfo: a program failed\n");
    return 1;
  }
  const std::string a = readText(ours), b = readText(theirs);
  if (a != b || a.empty()) {
    std::fprintf(stderr, "bench_tsinfo: outputs differ:\n--- tsinfo\n%s--- reference\n%s", a.c_str(), b.c_str());
    return 1;
  }
  const bench::PairedRatio r = bench::interleavedPairs(
      quick ? bench::kMinPairs : 7, [&] { return runProcess(TSINFO_PATH, file, "/dev/null"); },
      [&] { return runProcess(REFERENCE_PATH, file, "/dev/null"); });
  std::error_code ec;
  fs::remove(ours, ec);
  fs::remove(theirs, ec);
  if (!r.ok) {
    std::fprintf(stderr, "bench_tsinfo: a run failed\n");
    return 1;
  }
  std::printf("# %s: tsinfo %.3f s, reference %.3f s (medians)\n", file.filename().c_str(), r.medianA, r.medianB);
  bench::printRatio("tsinfo_vs_libdvbpsi_dump", r);
  return 0;
}
