// Figures of the file tuner's IP datacast mode (mode 1), through the exports.
// Prints `figure <name> <value> <unit>` lines.
//   ip_datagrams_per_s  UDP payloads delivered to a stream-filter callback
//                       from a memory-resident stream of small datagrams
//                       (32-byte payloads, one stream filter of 32 in use,
//                       a quarter of the datagrams for other ports); the
//                       stream is fed to the mode's demultiplexer on the
//                       measuring thread; per CPU second of that thread,
//                       median of the rounds
//   ip_scan_ms          StartIpScan of a 50 MB file (about 4 Mbit/s, PAT,
//                       PMT and INT every 100 ms) until it returns tuned,
//                       page cache warm; median of the runs, wall time
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/bench_timing.h"
#include "file_tuner.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "tapfeed/tuner_abi.h"
#include "tsgen.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kProgram = 0x0400;
constexpr uint16_t kPmtPid = 0x1FC8;
constexpr uint16_t kIntPid = 0x0120;
constexpr uint16_t kMpePid = 0x0130;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::array<uint8_t, 4> ip(const char* text) { return *tsgen::parseIpv4(text); }

// PAT, PMT and the INT that sends 239.1.2.3 to the MPE stream.
std::vector<std::pair<uint16_t, Bytes>> tableCycle() {
  const Bytes pat = tsgen::makePat(0x7FE1, {{kProgram, kPmtPid}});
  const Bytes pmt = tsgen::makePmt(
      kProgram, 0x0111, {},
      {{0x1b, 0x0111, {tsgen::streamIdentifierDescriptor(0x00)}},
       {0x05, kIntPid, {tsgen::dataBroadcastIdIpMacDescriptor({{0x123, 1, 0}})}},
       {0x0d, kMpePid, {tsgen::streamIdentifierDescriptor(0x40)}}});
  const Bytes intTable = tsgen::makeInt(
      0x123, 1, 0, {tsgen::platformNameDescriptor("jpn", "Bench")},
      {{{tsgen::targetIpAddressDescriptor(0xFFFFFFFF, {ip("239.1.2.3")})},
        {tsgen::streamLocationDescriptor(1, 1, 1, kProgram, 0x40)}}});
  return {{0, pat}, {kPmtPid, pmt}, {kIntPid, intTable}};
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void warm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> sink(1 << 20);
  while (in.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
  }
}

TapfeedIpFilterRequest filterRequest(const char* address, uint32_t port) {
  TapfeedIpFilterRequest r{};
  std::strncpy(r.address, address, sizeof r.address - 1);
  r.platformId = -1;
  r.port = port;
  return r;
}

// A mode-1 tuner with its end events counted.
struct Session {
  TapfeedTuner* tuner = CreateTuner();
  std::mutex mutex;
  std::condition_variable changed;
  int ends = 0;

  Session() {
    TapfeedEventCallback event = &Session::onEvent;
    void* e;
    std::memcpy(&e, &event, sizeof e);
    TapfeedParam p{kTapfeedParamEventCallback, 0, e, reinterpret_cast<uintptr_t>(this)};
    tuner->ops->setParam(tuner, &p);
    tuner->ops->open(tuner, nullptr, 1);
  }
  ~Session() { DeleteTuner(tuner); }
  static intptr_t onEvent(void* context, uint32_t code, uintptr_t, uintptr_t) {
    auto* self = static_cast<Session*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (code == kTapfeedEventEndOfFile) ++self->ends;
    self->changed.notify_all();
    return 0;
  }
  int32_t scan(const std::u16string& path) {
    TapfeedIpScanRequest request{};
    request.pathKind = kTapfeedIpScanPathGiven;
    plat::copyBounded(request.path, kTapfeedPathCapacity, path);
    return tuner->ops->startIpScan(tuner, &request, nullptr, 0);
  }
  void waitForEnd() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return ends > 0; });
  }
};

std::atomic<uint64_t> gDelivered{0};
void onDatagram(void*, const TapfeedIpFilterRequest*, uint32_t, uint32_t, const uint8_t*, uint32_t length) {
  gDelivered.fetch_add(length == 32 ? 1 : 0, std::memory_order_relaxed);
}

double datagramsPerSecond(const std::filesystem::path& dir, bool quick) {
  // The tables alone are scanned and played; the datagrams are then fed
  // from memory, continuing the same packet stream.
  tsgen::TsWriter writer;
  for (int repeat = 0; repeat < 3; ++repeat)  // tables repeat, as in a broadcast
    for (const auto& [pid, section] : tableCycle()) writer.writeSection(pid, section);
  writer.writeNullPackets(4);
  writeFile(dir / "ip-tables.ts", writer.bytes());
  const size_t tablesSize = writer.bytes().size();
  const Bytes payload(32, 0x5A);
  const Bytes wanted = tsgen::makeMpeSection(tsgen::multicastMac(ip("239.1.2.3")),
                                             tsgen::makeIpv4Udp(ip("10.0.0.1"), ip("239.1.2.3"), 1234, 5000, payload));
  const Bytes other = tsgen::makeMpeSection(tsgen::multicastMac(ip("239.1.2.3")),
                                            tsgen::makeIpv4Udp(ip("10.0.0.1"), ip("239.1.2.3"), 1234, 5999, payload));
  const size_t perRound = quick ? 100000 : 400000;
  std::vector<Bytes> sections;
  for (size_t i = 0; i < perRound; ++i) sections.push_back(i % 4 == 3 ? other : wanted);
  // Sections back to back, 64 per run of packets.
  for (size_t i = 0; i < sections.size(); i += 64) {
    const size_t end = std::min(sections.size(), i + 64);
    writer.writeSections(kMpePid, std::vector<Bytes>(sections.begin() + static_cast<std::ptrdiff_t>(i),
                                                     sections.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  writer.writeNullPackets(4);
  const Bytes all = writer.take();
  const Bytes data(all.begin() + static_cast<std::ptrdiff_t>(tablesSize), all.end());
  const uint64_t expected = perRound - perRound / 4;

  Session session;
  if (session.scan(u"\\ip-tables.ts") != 0) {
    std::fprintf(stderr, "ip_datagrams_per_s: the scan failed\n");
    return 0;
  }
  session.waitForEnd();  // the streaming thread is idle at the end of the file
  auto* core = static_cast<tapfeed::FileTuner*>(session.tuner);
  TapfeedIpFilterRequest request = filterRequest("239.1.2.3", 5000);
  TapfeedIpStreamCallback callback = &onDatagram;
  void* cb;
  std::memcpy(&cb, &callback, sizeof cb);
  if (session.tuner->ops->addIpStreamFilter(session.tuner, &request, cb, nullptr) != 0) {
    std::fprintf(stderr, "ip_datagrams_per_s: the stream filter was refused\n");
    return 0;
  }
  std::vector<double> rates;
  const int rounds = quick ? 3 : 7;
  for (int round = 0; round < rounds; ++round) {
    gDelivered = 0;
    const double start = threadCpuSeconds();
    for (size_t pos = 0; pos < data.size(); pos += tapfeed::FileTuner::kReadSize)
      core->ipMode()->feed(data.data() + pos, std::min(tapfeed::FileTuner::kReadSize, data.size() - pos));
    const double seconds = threadCpuSeconds() - start;
    // Each round continues the stream; continuity errors at the joins do
    // not stop section assembly.
    if (gDelivered.load() + 64 < expected)
      std::fprintf(stderr, "ip_datagrams_per_s: %llu of %llu delivered\n",
                   static_cast<unsigned long long>(gDelivered.load()), static_cast<unsigned long long>(expected));
    rates.push_back(static_cast<double>(gDelivered.load()) / seconds);
  }
  return bench::median(rates);
}

double scanMs(const std::filesystem::path& dir, bool quick) {
  // About 4 Mbit/s: 100 ms is 266 packets; the table cycle leads each.
  tsgen::TsWriter writer;
  uint8_t packet[188];
  std::memset(packet, 0x33, sizeof packet);
  packet[0] = 0x47;
  packet[1] = 0x01;
  packet[2] = 0x11;
  packet[3] = 0x10;
  const auto cycle = tableCycle();
  while (writer.bytes().size() < (50u << 20)) {
    for (const auto& [pid, section] : cycle) writer.writeSection(pid, section);
    for (int i = 0; i < 263; ++i) writer.writeRawPacket(packet);
  }
  writeFile(dir / "ip-big.ts", writer.take());
  warm(dir / "ip-big.ts");
  std::vector<double> times;
  const int runs = quick ? 3 : 9;
  for (int run = 0; run < runs; ++run) {
    Session session;
    int32_t status = -1;
    const double seconds = bench::wallSeconds([&] { status = session.scan(u"\\ip-big.ts"); });
    if (status != 0) std::fprintf(stderr, "ip_scan_ms: the scan failed (%d)\n", status);
    times.push_back(seconds * 1000);
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tapfeed-ip-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "prog");
  plat::PathConfig config;
  config.deviceRoot = dir;
  config.programDir = dir / "prog";
  plat::configurePaths(config);

  std::printf("figure ip_datagrams_per_s %.0f datagrams/s\n", datagramsPerSecond(dir, quick));
  std::fflush(stdout);
  std::printf("figure ip_scan_ms %.1f ms\n", scanMs(dir, quick));
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
