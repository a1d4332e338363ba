// The IP datacast mode through the exports: the table scan with its progress,
// the platform list, address resolution, section and stream filters and
// their teardown. Streams are made with tsgen; the scan's one-second limit
// runs on a virtual clock that the scan moves while it waits at the end of
// the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_tuner.h"
#include "ip_datacast.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "scenario.h"
#include "temp_device.h"
#include "test_host.h"
#include "tsgen.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Ip = std::array<uint8_t, 4>;

constexpr uint16_t kPmtPid = 0x1FC8;
constexpr uint16_t kProgram = 0x0400;
constexpr uint16_t kVideoPid = 0x0111;
constexpr uint16_t kIntPid = 0x0120;
constexpr uint16_t kMpePidA = 0x0130;  // component tag 0x40
constexpr uint16_t kMpePidB = 0x0131;  // component tag 0x41

Ip ip(const char* text) { return *tsgen::parseIpv4(text); }

tsgen::IntLoopPair pairTo(std::vector<tsgen::Descriptor> target, uint16_t service, uint8_t componentTag) {
  return {std::move(target), {tsgen::streamLocationDescriptor(0x7FE1, 0x7FE1, 0x7FE1, service, componentTag)}};
}
tsgen::IntLoopPair addressTo(const char* address, uint16_t service, uint8_t componentTag) {
  return pairTo({tsgen::targetIpAddressDescriptor(0xFFFFFFFF, {ip(address)})}, service, componentTag);
}

struct IntSpec {
  uint32_t platformId;
  std::vector<tsgen::Descriptor> platformDescriptors;
  std::vector<tsgen::IntLoopPair> pairs;
};

Bytes intSection(const IntSpec& spec) { return tsgen::makeInt(spec.platformId, 1, 0, spec.platformDescriptors, spec.pairs); }

Bytes datagram(const char* destination, uint16_t port, const std::string& text) {
  const Bytes payload(text.begin(), text.end());
  return tsgen::makeMpeSection(tsgen::multicastMac(ip(destination)),
                               tsgen::makeIpv4Udp(ip("10.0.0.1"), ip(destination), 1234, port, payload));
}

// Tables first (the cycle `cycles` times), then the MPE sections, then null
// packets so the last packet is followed by a packet start.
struct StreamPlan {
  std::vector<tsgen::PatProgram> programs{{kProgram, kPmtPid}};
  std::vector<std::pair<uint16_t, Bytes>> pmts;
  std::vector<std::pair<uint16_t, Bytes>> ints;
  int cycles = 2;
  std::vector<std::pair<uint16_t, Bytes>> data;

  Bytes build() const {
    tsgen::TsWriter writer;
    for (int c = 0; c < cycles; ++c) {
      writer.writeSection(0, tsgen::makePat(0x7FE1, programs));
      for (const auto& [pid, s] : pmts) writer.writeSection(pid, s);
      for (const auto& [pid, s] : ints) writer.writeSection(pid, s);
    }
    for (const auto& [pid, s] : data) writer.writeSection(pid, s);
    writer.writeNullPackets(4);
    return writer.take();
  }
};

// One program: video, an INT stream announcing `platforms`, two MPE streams.
Bytes standardPmt(const std::vector<uint32_t>& platforms) {
  std::vector<tsgen::IpMacPlatform> announced;
  for (uint32_t p : platforms) announced.push_back({p, 1, 0});
  return tsgen::makePmt(kProgram, kVideoPid, {},
                        {{0x1b, kVideoPid, {tsgen::streamIdentifierDescriptor(0x00)}},
                         {0x05, kIntPid, {tsgen::dataBroadcastIdIpMacDescriptor(announced)}},
                         {0x0d, kMpePidA, {tsgen::streamIdentifierDescriptor(0x40)}},
                         {0x0d, kMpePidB, {tsgen::streamIdentifierDescriptor(0x41)}}});
}

// Platform 0x123 carries most addresses; 0x456 sends 239.1.2.3 elsewhere.
StreamPlan standardPlan() {
  StreamPlan plan;
  plan.pmts = {{kPmtPid, standardPmt({0x123, 0x456})}};
  IntSpec first{0x123,
                {tsgen::platformNameDescriptor("jpn", "Ondo Cast"), tsgen::platformProviderNameDescriptor("eng", "Norvale")},
                {addressTo("239.1.2.3", kProgram, 0x40),
                 addressTo("239.1.2.4", kProgram, 0x40),
                 addressTo("239.9.9.9", kProgram, 0x77),  // no stream has tag 0x77
                 pairTo({tsgen::targetIpSlashDescriptor({{ip("239.5.0.1"), 32}, {ip("239.5.0.2"), 32}})}, kProgram, 0x41),
                 addressTo("239.7.7.7", kProgram, 0x40),
                 addressTo("239.7.7.7", kProgram, 0x41),  // the later pair wins
                 addressTo("239.8.8.8", 0x0999, 0x40)}};  // no such program
  IntSpec second{0x456, {}, {addressTo("239.1.2.3", kProgram, 0x41)}};
  plan.ints = {{kIntPid, intSection(first)}, {kIntPid, intSection(second)}};
  return plan;
}

TapfeedIpFilterRequest filterRequest(const std::string& address, uint32_t port = 5000, int32_t platformId = -1) {
  TapfeedIpFilterRequest r{};
  std::memcpy(r.address, address.data(), std::min(address.size(), sizeof r.address - 1));
  r.platformId = platformId;
  r.port = port;
  return r;
}

// What the progress callback saw: (code, percent or result; -1 for no record).
struct ProgressLog {
  std::vector<std::pair<uint32_t, int64_t>> events;
  std::function<void()> onStart;  // runs inside the first callback
  static void callback(void* context, uint32_t code, uintptr_t zero, const TapfeedIpScanProgress* progress) {
    auto* log = static_cast<ProgressLog*>(context);
    EXPECT_EQ(zero, 0u);
    int64_t value = -1;
    if (progress) {
      EXPECT_EQ(progress->code, code);
      value = code == kTapfeedIpScanDone ? *reinterpret_cast<const int32_t*>(progress->value)
                                         : static_cast<int64_t>(progress->value);
    }
    log->events.emplace_back(code, value);
    if (code == kTapfeedIpScanStarted && log->onStart) log->onStart();
  }
};

using Events = std::vector<std::pair<uint32_t, int64_t>>;
const Events kScanSucceeded = {{0, -1}, {2, 0}, {2, 100}, {4, 1}};
const Events kScanFailed = {{0, -1}, {2, 0}, {2, 100}, {4, 0}};

// Datagrams the stream-filter callbacks received, per "address:port".
struct Receiver {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<std::string>> byTarget;
  std::atomic<int> total{0};

  static void callback(void* context, const TapfeedIpFilterRequest* request, uint32_t port, uint32_t zero,
                       const uint8_t* payload, uint32_t length) {
    auto* self = static_cast<Receiver*>(context);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(request->port, port);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->byTarget[std::string(request->address) + ":" + std::to_string(port)].emplace_back(
        reinterpret_cast<const char*>(payload), length);
    ++self->total;
    self->changed.notify_all();
  }
  size_t count(const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byTarget.find(target);
    return it == byTarget.end() ? 0 : it->second.size();
  }
  bool waitForTotal(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return total >= n; });
  }
};

void* asPointer(TapfeedIpStreamCallback callback) {
  void* p;
  std::memcpy(&p, &callback, sizeof p);
  return p;
}

class IpScanTest : public ::testing::Test {
 protected:
  plat::VirtualClock clock;
  plat::ScopedClock useClock{clock};
  TempDevice device;
  TestHost host;
  ProgressLog progress;
  Receiver receiver;
  TapfeedIpScanRequest request{};

  void SetUp() override {
    // The scan waits at the end of a file on the virtual clock: each wait
    // moves it on by 100 ms.
    core().setIpModeFactory([this](tapfeed::FileTuner& tuner) -> std::unique_ptr<tapfeed::IpModeSink> {
      auto sink = std::make_unique<tapfeed::IpDatacastSink>(tuner);
      sink->setScanIdle([this] { clock.advance(100); });
      return sink;
    });
    host.installCallbacks();
  }

  tapfeed::FileTuner& core() { return *static_cast<tapfeed::FileTuner*>(host.tuner); }

  int32_t scan(const std::u16string& path, int32_t flag = 0) {
    request = TapfeedIpScanRequest{};
    request.pathKind = kTapfeedIpScanPathGiven;
    request.progress = &ProgressLog::callback;
    request.progressContext = &progress;
    plat::copyBounded(request.path, kTapfeedPathCapacity, path);
    progress.events.clear();
    return host.tuner->ops->startIpScan(host.tuner, &request, nullptr, flag);
  }
  int32_t openAndScan(const Bytes& stream, const std::string& name = "ip.ts") {
    if (host.open(1) != 0) return -100;
    return scan(device.write(name, stream));
  }
  std::vector<int32_t> requestedPids() {
    std::vector<int32_t> pids(256);
    int32_t count = static_cast<int32_t>(pids.size());
    if (host.get(kTapfeedParamRequestedPids, pids.data(), reinterpret_cast<uintptr_t>(&count)) != 0) return {-1};
    pids.resize(static_cast<size_t>(count));
    std::sort(pids.begin(), pids.end());
    return pids;
  }
  int32_t addStream(const TapfeedIpFilterRequest& r) {
    TapfeedIpFilterRequest copy = r;
    return host.tuner->ops->addIpStreamFilter(host.tuner, &copy, asPointer(&Receiver::callback), &receiver);
  }
  int32_t removeStream(const TapfeedIpFilterRequest& r) {
    TapfeedIpFilterRequest copy = r;
    return host.tuner->ops->removeIpStreamFilter(host.tuner, &copy);
  }
  int32_t addSection(const TapfeedIpFilterRequest& r) {
    TapfeedIpFilterRequest copy = r;
    return host.tuner->ops->addIpSectionFilter(host.tuner, &copy, nullptr, nullptr);
  }
  int32_t removeSection(const TapfeedIpFilterRequest& r) {
    TapfeedIpFilterRequest copy = r;
    return host.tuner->ops->removeIpSectionFilter(host.tuner, &copy);
  }
  int32_t platforms(std::vector<TapfeedIpPlatformEntry>& entries, int32_t& count) {
    return host.tuner->ops->getIpPlatforms(host.tuner, entries.data(), reinterpret_cast<uint32_t*>(&count));
  }
  void waitForEnd() {
    ASSERT_TRUE(host.waitFor([&] { return host.endEvents > 0; }));
  }
};

// ---- checks and scan -------------------------------------------------------------------

TEST_F(IpScanTest, ChecksBeforeAnyWork) {
  const std::u16string path = device.write("ip.ts", standardPlan().build());
  ASSERT_EQ(host.open(0), 0);
  EXPECT_EQ(scan(path), 2);  // not mode 1
  ASSERT_EQ(host.tuner->ops->close(host.tuner), 0);
  ASSERT_EQ(host.open(1), 0);
  EXPECT_EQ(scan(path, 1), 9);
  EXPECT_TRUE(progress.events.empty());
  EXPECT_EQ(host.tuner->ops->startIpScan(host.tuner, nullptr, nullptr, 0), 9);
  // Filters before a scan: not tuned.
  EXPECT_EQ(addStream(filterRequest("239.1.2.3")), 13);
  EXPECT_EQ(addSection(filterRequest("239.1.2.3")), 13);

  // During the scan (here from its own progress callback) a second scan and
  // the platform query are busy, filters find the tuner not tuned.
  int32_t nestedScan = 0, nestedPlatforms = 0, nestedFilter = 0;
  TapfeedIpScanRequest nested = request;
  progress.onStart = [&] {
    nestedScan = host.tuner->ops->startIpScan(host.tuner, &nested, nullptr, 0);
    std::vector<TapfeedIpPlatformEntry> entries(8);
    int32_t count = 8;
    nestedPlatforms = platforms(entries, count);
    nestedFilter = addStream(filterRequest("239.1.2.3"));
    EXPECT_EQ(core().state(), 2);
  };
  EXPECT_EQ(scan(path), 0);
  EXPECT_EQ(nestedScan, 14);
  EXPECT_EQ(nestedPlatforms, 14);
  EXPECT_EQ(nestedFilter, 13);
  EXPECT_EQ(progress.events, kScanSucceeded);
  EXPECT_EQ(core().state(), 3);
  EXPECT_EQ(requestedPids(), std::vector<int32_t>{0x14});
}

TEST_F(IpScanTest, ScanOutcomes) {
  StreamPlan noNotification = standardPlan();
  noNotification.pmts = {{kPmtPid, tsgen::makePmt(kProgram, kVideoPid, {}, {{0x1b, kVideoPid, {}}})}};
  StreamPlan missingInt = standardPlan();
  missingInt.pmts = {{kPmtPid, standardPmt({0x123, 0x999})}};  // 0x999 never comes
  StreamPlan noPat = standardPlan();
  noPat.programs = {};
  noPat.pmts = {};
  StreamPlan missingPmt = standardPlan();
  missingPmt.pmts = {};
  struct Case {
    const char* name;
    Bytes stream;
    int32_t result;
    Events events;
    int32_t state;
    bool waitedASecond;  // gave up only after the one-second limit
  };
  const Case cases[] = {
      {"scan succeeds", standardPlan().build(), 0, kScanSucceeded, 3, false},
      {"no IP/MAC notification stream", noNotification.build(), 1, kScanFailed, 1, false},
      {"announced INT not found within a second", missingInt.build(), 1, kScanFailed, 1, true},
      {"PAT without programs", noPat.build(), 1, kScanFailed, 1, false},
      {"PMT not found within a second", missingPmt.build(), 1, kScanFailed, 1, true},
      {"empty file", {}, 1, kScanFailed, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost fresh;
    std::swap(host.tuner, fresh.tuner);
    SetUp();
    const uint64_t before = clock.tickMs();
    EXPECT_EQ(openAndScan(c.stream), c.result);
    const uint64_t waited = clock.tickMs() - before;
    EXPECT_EQ(progress.events, c.events);
    EXPECT_EQ(core().state(), c.state);
    if (c.waitedASecond) {
      EXPECT_GE(waited, 1000u);
      EXPECT_LE(waited, 2100u);  // one fetch's second, then the end
    }
    ASSERT_EQ(host.tuner->ops->close(host.tuner), 0);
  }
}

TEST_F(IpScanTest, FileNamesAreCheckedBeforeAnyCallback) {
  const Bytes stream = standardPlan().build();
  ASSERT_EQ(host.open(1), 0);
  EXPECT_EQ(scan(u"\\missing.ts"), 9);
  EXPECT_TRUE(progress.events.empty());

  // A path that does not end within its 260 units.
  request.pathKind = kTapfeedIpScanPathGiven;
  std::fill(std::begin(request.path), std::end(request.path), u'a');
  progress.events.clear();
  EXPECT_EQ(host.tuner->ops->startIpScan(host.tuner, &request, nullptr, 0), 9);
  EXPECT_TRUE(progress.events.empty());

  // No path: the file-name callback names the file; without one it is 9.
  TapfeedIpScanRequest unnamed{};
  unnamed.progress = &ProgressLog::callback;
  unnamed.progressContext = &progress;
  EXPECT_EQ(host.tuner->ops->startIpScan(host.tuner, &unnamed, nullptr, 0), 9);
  struct Answer {
    std::u16string text;
    int32_t result;
  };
  static Answer answer;
  auto nameCallback = +[](void*, char16_t* buffer, uint32_t capacity) -> int32_t {
    const size_t n = std::min<size_t>(answer.text.size(), capacity);
    std::copy_n(answer.text.data(), n, buffer);
    return answer.result;
  };
  void* cb;
  std::memcpy(&cb, &nameCallback, sizeof cb);
  ASSERT_EQ(host.set(kTapfeedParamFileNameCallback, cb, 0), 0);
  const std::u16string path = device.write("named.ts", stream);
  struct Case {
    const char* name;
    Answer answer;
    int32_t result;
  };
  const Case cases[] = {
      {"callback refuses", {path + u'\0', 0}, 9},
      {"answer without a terminator", {std::u16string(kTapfeedPathCapacity, u'x'), 1}, 9},
      {"empty answer", {std::u16string(1, u'\0'), 1}, 9},
      {"named file", {path + u'\0', 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    unnamed.pathKind = 0;
    std::fill(std::begin(unnamed.path), std::end(unnamed.path), u'\0');
    progress.events.clear();
    EXPECT_EQ(host.tuner->ops->startIpScan(host.tuner, &unnamed, nullptr, 0), c.result);
    if (c.result == 0) {
      EXPECT_EQ(unnamed.pathKind, kTapfeedIpScanPathGiven);
      EXPECT_EQ(std::u16string(unnamed.path), path);
      EXPECT_EQ(progress.events, kScanSucceeded);
    } else {
      EXPECT_TRUE(progress.events.empty());
    }
  }
}

// A file tuned with Tune alone is untuned before the scan reads it.
TEST_F(IpScanTest, ScanAfterTuneAlone) {
  const std::u16string path = device.write("ip.ts", standardPlan().build());
  ASSERT_EQ(host.open(1), 0);
  ASSERT_EQ(host.tune(path), 0);
  std::vector<TapfeedIpPlatformEntry> entries(8);
  int32_t count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  EXPECT_EQ(count, -1);  // no scan result
  EXPECT_EQ(scan(path), 0);
  EXPECT_EQ(progress.events, kScanSucceeded);
  count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  EXPECT_EQ(count, 2);
}

// ---- platforms -----------------------------------------------------------------------

TEST_F(IpScanTest, PlatformList) {
  // Two notification streams with five platforms each: ten INTs.
  StreamPlan plan;
  std::vector<uint32_t> firstIds, secondIds;
  const std::string longName(70, 'n');
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t id = 0x100 + i;
    (i < 5 ? firstIds : secondIds).push_back(id);
    std::vector<tsgen::Descriptor> names;
    if (i == 0) names = {tsgen::platformNameDescriptor("jpn", longName), tsgen::platformProviderNameDescriptor("eng", "P")};
    if (i == 9) names = {tsgen::platformNameDescriptor("fra", "Only a name")};
    if (i == 8) names = {tsgen::platformNameDescriptor("jpn", "Old"), tsgen::platformNameDescriptor("deu", "New"),
                         tsgen::platformProviderNameDescriptor("eng", "Maker")};
    plan.ints.push_back({static_cast<uint16_t>(i < 5 ? 0x120 : 0x121), intSection({id, names, {}})});
  }
  auto announce = [](const std::vector<uint32_t>& ids) {
    std::vector<tsgen::IpMacPlatform> out;
    for (uint32_t id : ids) out.push_back({id, 1, 0});
    return tsgen::dataBroadcastIdIpMacDescriptor(out);
  };
  plan.pmts = {{kPmtPid, tsgen::makePmt(kProgram, kVideoPid, {},
                                        {{0x05, 0x120, {announce(firstIds)}}, {0x05, 0x121, {announce(secondIds)}}})}};
  plan.cycles = 3;
  ASSERT_EQ(openAndScan(plan.build()), 0);

  struct Case {
    int32_t capacity;
    int32_t written;
  };
  for (const Case c : {Case{20, 8}, Case{8, 8}, Case{3, 3}, Case{0, 0}, Case{-3, 0}}) {
    SCOPED_TRACE(c.capacity);
    std::vector<TapfeedIpPlatformEntry> entries(20);
    std::memset(entries.data(), 0xEE, entries.size() * sizeof entries[0]);
    int32_t count = c.capacity;
    ASSERT_EQ(platforms(entries, count), 0);
    EXPECT_EQ(count, c.written);
    for (size_t i = static_cast<size_t>(c.written); i < entries.size(); ++i)
      EXPECT_EQ(entries[i].platformId, 0xEEEEEEEEu) << i;  // nothing beyond what was written
  }

  std::vector<TapfeedIpPlatformEntry> entries(8);
  std::memset(entries.data(), 0xEE, entries.size() * sizeof entries[0]);
  int32_t count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  ASSERT_EQ(count, 8);
  // The INT fetched last comes first: 0x109 ... 0x102.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(entries[i].platformId, 0x109u - i);
  // A name without a provider: no language, only its first byte written.
  EXPECT_STREQ(entries[0].name, "Only a name");
  EXPECT_STREQ(entries[0].provider, "");
  EXPECT_EQ(entries[0].language[0], 0);
  EXPECT_EQ(static_cast<uint8_t>(entries[0].language[1]), 0xEE);
  // The last name descriptor counts; the language is the name's.
  EXPECT_STREQ(entries[1].name, "New");
  EXPECT_STREQ(entries[1].provider, "Maker");
  EXPECT_STREQ(entries[1].language, "deu");
  // No names at all.
  EXPECT_STREQ(entries[2].name, "");
  EXPECT_EQ(entries[2].language[0], 0);
  EXPECT_EQ(entries[2].unused[0], 0xEE);  // the last two bytes are not written

  // GetParam 0x10009 gives the same list; its pointers must be there.
  std::vector<TapfeedIpPlatformEntry> viaParam(8);
  count = 8;
  ASSERT_EQ(host.get(kTapfeedParamIpPlatforms, viaParam.data(), reinterpret_cast<uintptr_t>(&count)), 0);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(viaParam[1].platformId, 0x108u);
  EXPECT_EQ(host.get(kTapfeedParamIpPlatforms, viaParam.data(), 0), 9);
}

TEST_F(IpScanTest, LongNamesAreCutAt64Bytes) {
  StreamPlan plan;
  plan.pmts = {{kPmtPid, standardPmt({0x123})}};
  plan.ints = {{kIntPid, intSection({0x123,
                                     {tsgen::platformNameDescriptor("jpn", std::string(70, 'n')),
                                      tsgen::platformProviderNameDescriptor("eng", std::string(65, 'p'))},
                                     {}})}};
  ASSERT_EQ(openAndScan(plan.build()), 0);
  std::vector<TapfeedIpPlatformEntry> entries(1);
  int32_t count = 1;
  ASSERT_EQ(platforms(entries, count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::string(entries[0].name), std::string(64, 'n'));
  EXPECT_EQ(std::string(entries[0].provider), std::string(64, 'p'));
  EXPECT_STREQ(entries[0].language, "jpn");
}

// A platform whose INT comes in two sections: listed once, both sections
// resolve.
TEST_F(IpScanTest, IntInTwoSections) {
  StreamPlan plan;
  plan.pmts = {{kPmtPid, standardPmt({0x123})}};
  const std::vector<tsgen::Descriptor> names{tsgen::platformNameDescriptor("jpn", "Ondo Cast")};
  plan.ints = {{kIntPid, tsgen::makeInt(0x123, 1, 0, names, {addressTo("239.1.2.3", kProgram, 0x40)}, 3, 0, 1)},
               {kIntPid, tsgen::makeInt(0x123, 1, 0, names, {addressTo("239.3.3.3", kProgram, 0x41)}, 3, 1, 1)}};
  ASSERT_EQ(openAndScan(plan.build()), 0);
  std::vector<TapfeedIpPlatformEntry> entries(8);
  int32_t count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(entries[0].name, "Ondo Cast");
  ASSERT_EQ(addSection(filterRequest("239.1.2.3")), 0);
  ASSERT_EQ(addSection(filterRequest("239.3.3.3", 5000, 0x123)), 0);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA, kMpePidB}));
}

// The same INT section repeated in the stream lists its platform once.
TEST_F(IpScanTest, RepeatedIntListedOnce) {
  StreamPlan plan = standardPlan();
  plan.pmts = {{kPmtPid, standardPmt({0x123, 0x123, 0x456})}};
  plan.cycles = 4;
  ASSERT_EQ(openAndScan(plan.build()), 0);
  std::vector<TapfeedIpPlatformEntry> entries(8);
  int32_t count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(entries[0].platformId, 0x456u);
  EXPECT_EQ(entries[1].platformId, 0x123u);
}

// ---- resolution ----------------------------------------------------------------------

TEST_F(IpScanTest, AddressResolution) {
  ASSERT_EQ(openAndScan(standardPlan().build()), 0);
  struct Case {
    const char* name;
    const char* address;
    int32_t platform;
    int32_t pid;  // -1: does not resolve
  };
  const Case cases[] = {
      {"any platform: the INT fetched last first", "239.1.2.3", -1, kMpePidB},
      {"platform given", "239.1.2.3", 0x123, kMpePidA},
      {"other platform", "239.1.2.3", 0x456, kMpePidB},
      {"unknown platform", "239.1.2.3", 0x999, -1},
      {"component tag absent: first stream", "239.9.9.9", -1, kVideoPid},
      {"slash descriptor, first address", "239.5.0.1", -1, kMpePidB},
      {"slash descriptor, second address", "239.5.0.2", 0x123, kMpePidB},
      {"last pair wins", "239.7.7.7", -1, kMpePidB},
      {"program not in the PAT", "239.8.8.8", -1, -1},
      {"address no INT announces", "239.200.0.1", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = filterRequest(c.address, 5000, c.platform);
    if (c.pid < 0) {
      EXPECT_EQ(addSection(request), 1);
      EXPECT_EQ(removeSection(request), 1);
      EXPECT_EQ(addStream(request), 1);
      EXPECT_EQ(requestedPids(), std::vector<int32_t>{0x14});
      continue;
    }
    ASSERT_EQ(addSection(request), 0);
    std::vector<int32_t> expected{0x14, c.pid};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requestedPids(), expected);
    EXPECT_EQ(removeSection(request), 0);
    EXPECT_EQ(removeSection(request), 20);  // its section filter is gone
    EXPECT_EQ(requestedPids(), std::vector<int32_t>{0x14});
  }
}

// ---- filters -------------------------------------------------------------------------

// Tables and datagrams as two parts of one stream: the first is played (and
// scanned) alone, the second appended once the filters are in place.
struct SplitStream {
  Bytes tables;
  Bytes data;
};
SplitStream splitStream(const StreamPlan& plan, const std::vector<std::vector<std::pair<uint16_t, Bytes>>>& parts) {
  tsgen::TsWriter writer;
  for (int c = 0; c < plan.cycles; ++c) {
    writer.writeSection(0, tsgen::makePat(0x7FE1, plan.programs));
    for (const auto& [pid, s] : plan.pmts) writer.writeSection(pid, s);
    for (const auto& [pid, s] : plan.ints) writer.writeSection(pid, s);
  }
  writer.writeNullPackets(4);
  SplitStream out;
  out.tables = writer.bytes();
  for (const auto& part : parts)
    for (const auto& [pid, s] : part) writer.writeSection(pid, s);
  writer.writeNullPackets(4);
  const Bytes& all = writer.bytes();
  out.data.assign(all.begin() + static_cast<std::ptrdiff_t>(out.tables.size()), all.end());
  return out;
}

std::vector<std::pair<uint16_t, Bytes>> datagrams(const std::vector<std::tuple<const char*, uint16_t, int>>& targets,
                                                  const std::string& tag) {
  std::vector<std::pair<uint16_t, Bytes>> out;
  for (const auto& [address, port, count] : targets)
    for (int i = 0; i < count; ++i)
      out.push_back({kMpePidA, datagram(address, port, tag + std::to_string(i))});
  return out;
}

class IpFilterTest : public IpScanTest {
 protected:
  std::string name = "data.ts";
  // Scans the tables part, waits until streaming reached its end.
  void start(const Bytes& tables, bool looping = false) {
    ASSERT_EQ(host.open(1), 0);
    ASSERT_EQ(scan(device.write(name, tables)), 0);
    if (!looping) waitForEnd();
  }
  // Appends bytes whose last datagram goes to `sentinel`; waits for it.
  void appendAndWait(const Bytes& bytes, const std::string& sentinel, size_t sentinelCount) {
    std::ofstream out(device.root() / name, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::unique_lock<std::mutex> lock(receiver.mutex);
    ASSERT_TRUE(receiver.changed.wait_for(lock, std::chrono::seconds(60), [&] {
      auto it = receiver.byTarget.find(sentinel);
      return it != receiver.byTarget.end() && it->second.size() >= sentinelCount;
    }));
  }
};

TEST_F(IpFilterTest, StreamFiltersShareOneSectionFilterPerPid) {
  const auto a5000 = filterRequest("239.1.2.3", 5000, 0x123);
  const auto a5001 = filterRequest("239.1.2.3", 5001, 0x123);
  const auto b5000 = filterRequest("239.1.2.4", 5000, 0x123);
  // Phase 1: all three filters; phase 2: a5000 removed.
  const auto phase1 = datagrams({{"239.1.2.3", 5000, 5}, {"239.1.2.3", 5001, 5}, {"239.1.2.3", 5002, 3},
                                 {"239.1.2.4", 5000, 5}}, "p1-");
  const auto phase2 = datagrams({{"239.1.2.3", 5000, 4}, {"239.1.2.3", 5001, 4}, {"239.1.2.4", 5000, 1}}, "p2-");
  const SplitStream first = splitStream(standardPlan(), {phase1});
  ASSERT_NO_FATAL_FAILURE(start(first.tables));

  ASSERT_EQ(addStream(a5000), 0);
  ASSERT_EQ(addStream(a5001), 0);
  ASSERT_EQ(addStream(b5000), 0);
  EXPECT_EQ(addStream(a5000), 6);
  EXPECT_EQ(addStream(filterRequest("239.1.2.3", 5000, 0x456)), 6);  // same address and port, other platform
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA}));  // one section filter for the PID
  // The engine's own section filters are counted apart: it cannot remove
  // the stream filters' share, and its own add and remove leave it alone.
  EXPECT_EQ(removeSection(a5000), 20);
  EXPECT_EQ(addSection(a5000), 0);
  EXPECT_EQ(removeSection(a5000), 0);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA}));

  appendAndWait(first.data, "239.1.2.4:5000", 5);
  // Each datagram once, only to its own address and port.
  EXPECT_EQ(receiver.count("239.1.2.3:5000"), 5u);
  EXPECT_EQ(receiver.count("239.1.2.3:5001"), 5u);
  EXPECT_EQ(receiver.count("239.1.2.3:5002"), 0u);
  {
    std::lock_guard<std::mutex> lock(receiver.mutex);
    const std::vector<std::string> expected{"p1-0", "p1-1", "p1-2", "p1-3", "p1-4"};
    EXPECT_EQ(receiver.byTarget["239.1.2.3:5001"], expected);
  }

  EXPECT_EQ(removeStream(a5000), 0);
  EXPECT_EQ(removeStream(a5000), 20);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA}));  // still used by the others
  // The rest of the stream: the removed filter gets nothing more.
  const SplitStream second = splitStream(standardPlan(), {phase1, phase2});
  const Bytes more(second.data.begin() + static_cast<std::ptrdiff_t>(first.data.size()), second.data.end());
  appendAndWait(more, "239.1.2.4:5000", 6);
  EXPECT_EQ(receiver.count("239.1.2.3:5000"), 5u);
  EXPECT_EQ(receiver.count("239.1.2.3:5001"), 9u);

  // The address's entry was shared by two ports, and the refused duplicate
  // took no reference: with the last port gone the PID is no longer filtered.
  EXPECT_EQ(removeStream(b5000), 0);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA}));
  EXPECT_EQ(removeStream(a5001), 0);
  EXPECT_EQ(requestedPids(), std::vector<int32_t>{0x14});
}

TEST_F(IpFilterTest, TableLimits) {
  ASSERT_NO_FATAL_FAILURE(start(standardPlan().build()));
  // 32 stream filters.
  for (uint32_t port = 6000; port < 6032; ++port) ASSERT_EQ(addStream(filterRequest("239.1.2.3", port)), 0) << port;
  EXPECT_EQ(addStream(filterRequest("239.1.2.3", 6032)), 19);
  EXPECT_EQ(addStream(filterRequest("239.1.2.4", 6000)), 19);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidB}));  // nothing taken for the refused ones
  EXPECT_EQ(removeStream(filterRequest("239.1.2.3", 6000)), 0);
  EXPECT_EQ(addStream(filterRequest("239.1.2.4", 6000)), 0);
  EXPECT_EQ(addStream(filterRequest("239.1.2.3", 70000)), 9);  // not a UDP port
}

TEST_F(IpFilterTest, SixtyFourSectionFilters) {
  // 65 addresses on 65 PIDs of one program.
  StreamPlan plan;
  std::vector<tsgen::PmtStream> streams{{0x05, kIntPid, {tsgen::dataBroadcastIdIpMacDescriptor({{0x123, 1, 0}})}}};
  std::vector<tsgen::IntLoopPair> pairs;
  for (int i = 0; i < 65; ++i) {
    streams.push_back({0x0d, static_cast<uint16_t>(0x200 + i), {tsgen::streamIdentifierDescriptor(static_cast<uint8_t>(i))}});
    const std::string address = "239.2.0." + std::to_string(i + 1);
    pairs.push_back(addressTo(address.c_str(), kProgram, static_cast<uint8_t>(i)));
  }
  plan.pmts = {{kPmtPid, tsgen::makePmt(kProgram, kVideoPid, {}, streams)}};
  plan.ints = {{kIntPid, intSection({0x123, {}, pairs})}};
  ASSERT_NO_FATAL_FAILURE(start(plan.build()));
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(addSection(filterRequest("239.2.0." + std::to_string(i + 1))), 0) << i;
  EXPECT_EQ(addSection(filterRequest("239.2.0.65")), 19);
  EXPECT_EQ(addSection(filterRequest("239.2.0.1")), 0);  // a PID already filtered takes no new slot
  EXPECT_EQ(requestedPids().size(), 65u);               // 64 PIDs and 0x14
}

TEST_F(IpFilterTest, RescanAndCloseRemoveEveryFilter) {
  const auto a5000 = filterRequest("239.1.2.3", 5000, 0x123);
  const SplitStream stream = splitStream(standardPlan(), {datagrams({{"239.1.2.3", 5000, 3}}, "x")});
  ASSERT_NO_FATAL_FAILURE(start(stream.tables));
  ASSERT_EQ(addStream(a5000), 0);
  ASSERT_EQ(addSection(filterRequest("239.5.0.1")), 0);
  EXPECT_EQ(requestedPids(), (std::vector<int32_t>{0x14, kMpePidA, kMpePidB}));

  // A rescan of the whole file (tables and datagrams) in state 3.
  const Bytes whole = [&] {
    Bytes all = stream.tables;
    all.insert(all.end(), stream.data.begin(), stream.data.end());
    return all;
  }();
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.endEvents = 0;
  }
  ASSERT_EQ(scan(device.write("whole.ts", whole)), 0);
  waitForEnd();
  EXPECT_EQ(requestedPids(), std::vector<int32_t>{0x14});
  EXPECT_EQ(receiver.total, 0);  // the old filter was gone before the datagrams played
  EXPECT_EQ(addStream(a5000), 0);  // not a duplicate of the removed one
  EXPECT_EQ(addSection(filterRequest("239.5.0.1")), 0);

  // Close removes them too: the requested-PID list of the next session is empty.
  ASSERT_EQ(host.tuner->ops->close(host.tuner), 0);
  ASSERT_EQ(host.open(1), 0);
  ASSERT_EQ(host.tune(device.write("plain.ts", stream.tables)), 0);
  EXPECT_EQ(requestedPids(), std::vector<int32_t>{});
}

// Removal while the streaming thread delivers: once RemoveIpStreamFilter has
// returned, its callback never runs again (run under TSan as well).
TEST_F(IpFilterTest, NoCallbackAfterRemoval) {
  struct Watch {
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};
    std::atomic<int> late{0};
    static void callback(void* context, const TapfeedIpFilterRequest*, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      auto* w = static_cast<Watch*>(context);
      if (w->removed.load()) ++w->late;
      ++w->calls;
    }
  } watch;
  StreamPlan plan = standardPlan();
  plan.data = datagrams({{"239.1.2.3", 5000, 200}}, "d");
  ASSERT_EQ(host.setFlag(kTapfeedParamLoop, 1), 0);
  ASSERT_NO_FATAL_FAILURE(start(plan.build(), true));
  const auto request = filterRequest("239.1.2.3", 5000, 0x123);
  for (int round = 0; round < 20; ++round) {
    watch.removed = false;
    const int before = watch.calls;
    TapfeedIpFilterRequest copy = request;
    ASSERT_EQ(host.tuner->ops->addIpStreamFilter(host.tuner, &copy, asPointer(&Watch::callback), &watch), 0);
    for (int spins = 0; watch.calls == before && spins < 60000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(watch.calls, before) << round;
    ASSERT_EQ(removeStream(request), 0);
    watch.removed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(watch.late, 0);
}

// The example broadcast of tsgen: the platforms it lists and the datagrams it
// carries per address and port (printed for the record).
TEST_F(IpFilterTest, ExampleBroadcast) {
  std::ifstream file(TSGEN_EXAMPLES_DIR "/ipdatacast.scn");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  std::string line;
  const bool media = tsgen::ffmpegAvailable();
  // Without the ffmpeg program the table cycle is repeated without media.
  while (std::getline(file, line))
    text << (media || line.rfind("ffmpeg", 0) != 0 ? line : "repeat count=2") << '\n';
  const Bytes stream = tsgen::runScenario(text);

  ASSERT_EQ(host.open(1), 0);
  ASSERT_EQ(scan(device.write(name, stream)), 0);
  waitForEnd();
  std::vector<TapfeedIpPlatformEntry> entries(8);
  int32_t count = 8;
  ASSERT_EQ(platforms(entries, count), 0);
  ASSERT_EQ(count, 1);
  std::printf("platforms listed: %d\n", count);
  for (int32_t i = 0; i < count; ++i)
    std::printf("  platform_id 0x%06X name \"%s\" provider \"%s\" language \"%s\"\n", entries[i].platformId,
                entries[i].name, entries[i].provider, entries[i].language);
  EXPECT_EQ(entries[0].platformId, 0x123u);
  EXPECT_STREQ(entries[0].name, "Ondo Cast");
  EXPECT_STREQ(entries[0].provider, "Norvale");

  // Play it once more from the start with two filters in place.
  ASSERT_EQ(addStream(filterRequest("239.1.2.3", 5000)), 0);
  ASSERT_EQ(addStream(filterRequest("239.1.2.3", 5001)), 0);
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.endEvents = 0;
  }
  ASSERT_EQ(host.seek(0), 0);
  waitForEnd();
  std::lock_guard<std::mutex> lock(receiver.mutex);
  std::printf("datagrams received (%zu bytes of stream):\n", stream.size());
  for (const auto& [target, payloads] : receiver.byTarget)
    std::printf("  %s: %zu datagrams, first \"%s\"\n", target.c_str(), payloads.size(), payloads.front().c_str());
  EXPECT_EQ(receiver.byTarget["239.1.2.3:5000"], std::vector<std::string>(5, "datacast hello"));
  EXPECT_EQ(receiver.byTarget.count("239.1.2.3:5001"), 0u);
}

}  // namespace
