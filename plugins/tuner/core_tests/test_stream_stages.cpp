// The stages of the streaming loop, each alone: PID list, reader, decryptor,
// engine sink, pacer and filter stage. The loop control used here waits on a
// virtual clock and can be stopped like the tuner's hand-shake stops a cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openssl_oracle.h"
#include "stream_fixtures.h"
#include "stream_stages.h"
#include "temp_device.h"

using fixtures::Bytes;
using namespace tapfeed;

namespace {

// A loop that is not paused until `stopAfterWaits` waits have happened; waits
// are recorded instead of slept.
struct ScriptedLoop final : LoopControl {
  std::vector<uint32_t> waits;
  size_t stopAfterWaits = SIZE_MAX;
  bool keepGoing() const override { return waits.size() < stopAfterWaits; }
  void idleWait(uint32_t ms) override { waits.push_back(ms); }
};

// The engine's data callback: takes what `take` says of each offer.
struct Engine final : EngineSink::CallbackSource {
  bool installed = true;
  std::vector<size_t> offers;
  Bytes taken;
  std::vector<int32_t> results;  // per call; past the end: everything
  bool dataCallback(EngineSink::Callback& callback, void*& context) override {
    if (!installed) return false;
    callback = &Engine::onData;
    context = this;
    return true;
  }
  static int32_t onData(void* context, const uint8_t* data, uint32_t length) {
    auto* e = static_cast<Engine*>(context);
    const size_t call = e->offers.size();
    e->offers.push_back(length);
    const int32_t result = call < e->results.size() ? e->results[call] : static_cast<int32_t>(length);
    const size_t n = std::min<size_t>(length, static_cast<size_t>(std::max(result, 0)));
    e->taken.insert(e->taken.end(), data, data + n);
    return result;
  }
};

TEST(PidListStage, DuplicatesLimitAndRefreshOnChangeOnly) {
  PidList list;
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add(0x100));
  EXPECT_TRUE(list.add(0x100));
  EXPECT_TRUE(list.add(9000));  // not a PID: ignored, not refused
  EXPECT_FALSE(list.empty());
  PidSet set;
  uint64_t seen = 0;
  list.refresh(set, seen);
  EXPECT_TRUE(set.keep[0x100]);
  EXPECT_FALSE(set.passAll);
  list.remove(0x100);  // one of the two
  set.keep.fill(0);
  const uint64_t before = seen;
  list.refresh(set, seen);
  EXPECT_TRUE(set.keep[0x100]);
  EXPECT_NE(seen, before);
  set.keep.fill(0);
  list.refresh(set, seen);  // unchanged list: the set is left alone
  EXPECT_FALSE(set.keep[0x100]);
  list.add(kPassAllPid);
  list.refresh(set, seen);
  EXPECT_TRUE(set.passAll);
  int32_t out[4];
  ASSERT_EQ(list.copyTo(out, 4), 2u);
  EXPECT_EQ(out[0], 0x100);
  EXPECT_EQ(out[1], 0x1FFF);
  for (size_t i = 2; i < PidList::kMaxEntries; ++i) ASSERT_TRUE(list.add(static_cast<uint16_t>(i % 8000)));
  EXPECT_FALSE(list.add(0x10));
}

TEST(StreamReaderStage, ChunksEndOnceSeekAndLoop) {
  TempDevice device;
  const Bytes file = fixtures::offsetTaggedStream(100, 188, {0x100});
  const auto path = device.write("r.ts", file);
  std::atomic<bool> loop{false};
  StreamReader reader;
  reader.setLoop(&loop);
  Bytes buffer(8000);
  auto chunk = reader.read(buffer.data(), buffer.size());
  EXPECT_EQ(chunk.waitMs, StreamReader::kIdleMs) << "no file: wait";
  EXPECT_TRUE(chunk.restarted);
  ASSERT_TRUE(plat::succeeded(reader.file().open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)));
  size_t total = 0;
  int ends = 0;
  for (int i = 0; i < 6; ++i) {
    chunk = reader.read(buffer.data(), buffer.size());
    total += chunk.length;
    ends += chunk.endOfFile;
    EXPECT_EQ(reader.position(), total);
  }
  EXPECT_EQ(total, file.size());
  EXPECT_EQ(ends, 1) << "the end is reported once";
  ASSERT_TRUE(reader.seekTo(188 * 90));
  chunk = reader.read(buffer.data(), buffer.size());
  EXPECT_TRUE(chunk.restarted);
  EXPECT_EQ(chunk.length, 188u * 10);
  EXPECT_EQ(fixtures::packetTag(buffer.data()), 188u * 90);
  chunk = reader.read(buffer.data(), buffer.size());
  EXPECT_TRUE(chunk.endOfFile) << "a seek re-arms the end";
  loop = true;
  chunk = reader.read(buffer.data(), buffer.size());
  EXPECT_TRUE(chunk.restarted);
  EXPECT_FALSE(chunk.endOfFile);
  EXPECT_EQ(chunk.length, buffer.size());
  EXPECT_EQ(fixtures::packetTag(buffer.data()), 0u);
  EXPECT_EQ(reader.position(), buffer.size());
}

TEST(ChunkDecryptorStage, ClearPassesWholeUnitsOutHeldBytesDropped) {
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  const Bytes plain = fixtures::offsetTaggedStream(8, 188, {0x100});  // four units
  Bytes cipher = plain;
  oracle::encryptRecording(key, cipher);
  ChunkDecryptor stage;
  Bytes data = cipher;
  EXPECT_EQ(stage.process(data.data(), 500), 500u) << "no key: clear file";
  PayloadDecryptor decryptor(key);
  stage.setDecryptor(&decryptor);
  data = cipher;
  ASSERT_EQ(stage.process(data.data(), 500), 376u);  // 124 bytes held for their unit
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 376, plain.begin()));
  stage.dropHeldBytes();
  data.assign(cipher.begin() + 376, cipher.end());
  ASSERT_EQ(stage.process(data.data(), data.size()), 3u * 376) << "fresh units after the drop";
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 3 * 376, plain.begin() + 376));
}

TEST(EngineSinkStage, WholeBlocksPartialDeliveryAndClampedResults) {
  const Bytes block = fixtures::offsetTaggedStream(10, 188, {0x100});
  struct Case {
    const char* name;
    bool partial;
    std::vector<int32_t> results;
    std::vector<size_t> offers;
    size_t taken;
    size_t tail;
    std::vector<uint32_t> waits;
  };
  const size_t n = block.size();
  const Case cases[] = {
      {"whole, engine reports less", false, {5}, {n}, 5, 0, {}},
      {"partial, all taken", true, {}, {n}, n, 0, {}},
      {"partial, 100 left: carried", true, {static_cast<int32_t>(n - 100)}, {n}, n - 100, 100, {}},
      {"partial, half then the rest", true, {940}, {n, n - 940}, n, 0, {EngineSink::kRetryMs}},
      {"partial, negative then more than offered", true, {-7, 100000}, {n, n}, n, 0, {EngineSink::kRetryMs}},
  };
  for (const Case& c : cases) {
    ScriptedLoop loop;
    Engine engine;
    engine.results = c.results;
    std::atomic<bool> partial{c.partial};
    EngineSink sink(engine, loop, partial);
    EXPECT_EQ(sink.deliver(block.data(), block.size()), c.tail) << c.name;
    EXPECT_EQ(engine.offers, c.offers) << c.name;
    EXPECT_EQ(engine.taken.size(), c.taken) << c.name;
    EXPECT_EQ(loop.waits, c.waits) << c.name;
  }
  // No callback yet: wait in long steps until one is installed or the loop stops.
  ScriptedLoop loop;
  loop.stopAfterWaits = 3;
  Engine engine;
  engine.installed = false;
  std::atomic<bool> partial{false};
  EngineSink sink(engine, loop, partial);
  EXPECT_EQ(sink.deliver(block.data(), block.size()), 0u);
  EXPECT_EQ(loop.waits, std::vector<uint32_t>(3, EngineSink::kNoCallbackWaitMs));
}

struct VirtualClock final : PacingClock {
  uint64_t now = 1000;
  std::vector<uint32_t> sleeps;
  uint64_t nowMs() override { return now; }
  void sleepMs(uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
};

TEST(PacerAndFilterStages, OutputBeforeEachWaitAndPidChangesBetweenChunks) {
  // PCRs every 200 ms on 0x100, payload on 0x101: learn, learn, base, then wait.
  Bytes stream = fixtures::pcrStream(fixtures::evenly(0, 800, 200), 0x100, 2);
  ScriptedLoop loop;
  Engine engine;
  std::atomic<bool> partial{false};
  EngineSink sink(engine, loop, partial);
  VirtualClock clock;
  Pacer pacer(sink, loop);
  pacer.setClock(&clock);
  PidList pids;
  pids.add(0x101);
  std::atomic<uint64_t> position{0};
  PacketFilterStage filter(pids, sink, loop, position);
  Bytes work = stream;
  const size_t tail = filter.run(work.data(), work.size(), 188, &pacer, 1000);
  EXPECT_EQ(tail, work.size()) << "whole packets: nothing carried";
  EXPECT_EQ(position.load(), 1000 + work.size() - 188) << "paced: the last packet let through";
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 100, 100, 100}));
  // Output made before each wait went out first: three deliveries in all.
  ASSERT_EQ(engine.offers.size(), 3u);
  EXPECT_EQ(engine.taken.size(), 10u * 188);
  // The list changes between chunks: the next run filters with the new set.
  pids.remove(0x101);
  pids.add(0x100);
  engine.offers.clear();
  engine.taken.clear();
  work = stream;
  work.resize(work.size() - 50);  // a cut packet at the end is carried
  EXPECT_EQ(filter.run(work.data(), work.size(), 188, nullptr, 5000), work.size() - 138);
  EXPECT_EQ(engine.taken.size(), 5u * 188);
  EXPECT_EQ(position.load(), 5000 + work.size() - 138) << "unpaced: the end of what went out";
}

}  // namespace
