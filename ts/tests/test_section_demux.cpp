/*
 * Tests the section demultiplexer on raw transport stream bytes. It covers resynchronisation after
 * garbage and over any block split, 188-, 192- and 204-byte packet strides, and section assembly
 * across packets and pointer fields. It also checks continuity and adaptation-field flags, filter
 * add and remove (from handlers and from another thread), and the counters. Streams are built with
 * tsgen::TsWriter or packet by packet through raw(), and SectionLog records what each filter
 * receives. demuxAll decodes a stream with a catch-all filter, giving a reference list that other
 * splits, strides and framings must reproduce exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "test_helpers.h"

namespace ts::demux {
namespace {

using testing::Bytes;
using testing::DemuxPtr;
using testing::SectionLog;

// One 188-byte packet for raw(): header fields fill bytes 1-3 and body follows the header.
struct Packet {
  uint16_t pid;
  bool unitStart;
  uint8_t counter;
  uint8_t control = 0x10;  // adaptation_field_control in bits 4-5
  Bytes body;              // adaptation field (when present) and payload, padded with 0xFF
};

// Sets the unit-start bit, the 13-bit PID and the 4-bit counter; a body over 184 bytes is cut, and
// a shorter one leaves 0xFF after it, so a short section ends in stuffing.
Bytes raw(const Packet& p) {
  Bytes b(188, 0xFF);
  b[0] = 0x47;
  b[1] = static_cast<uint8_t>((p.unitStart ? 0x40 : 0) | (p.pid >> 8 & 0x1F));
  b[2] = static_cast<uint8_t>(p.pid);
  b[3] = static_cast<uint8_t>(p.control | (p.counter & 0x0F));
  std::memcpy(b.data() + 4, p.body.data(), std::min<size_t>(p.body.size(), 184));
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Null packets after hand-built ones, so the demux sees packet starts behind the last data packet,
// as testing::finish does.
Bytes nulls(size_t n) {
  tsgen::TsWriter w;
  w.writeNullPackets(n);
  return w.take();
}

class SectionDemuxTest : public ::testing::Test {
 protected:
  // Each test gets a fresh demux and log; listen wires a PID filter to the log.
  DemuxPtr demux{SectionDemux::create(nullptr)};
  SectionLog log;

  SectionFilter* listen(uint16_t pid) { return demux->addSectionFilter(pid, &SectionLog::handler, &log); }
  void feed(const Bytes& b) { demux->feed(b.data(), b.size()); }
};

// The first packet is fed as 100 + 88 bytes; even whole it yields nothing until the following
// packets arrive, so the split must not lose or repeat it.
TEST_F(SectionDemuxTest, PartialPacketIsCarriedIntoTheNextBlock) {
  listen(0);
  tsgen::TsWriter w;
  const Bytes pat = tsgen::makePat(1, {{1, 0x100}});
  w.writeSection(0, pat);
  testing::finish(w);
  const Bytes& s = w.bytes();
  demux->feed(s.data(), 100);
  demux->feed(s.data() + 100, 88);
  EXPECT_TRUE(log.sections.empty());
  demux->feed(s.data() + 188, s.size() - 188);
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, pat);
  EXPECT_EQ(log.sections[0].pid, 0);
}

TEST_F(SectionDemuxTest, SkipsGarbageBeforeTheFirstPacket) {
  listen(0);
  tsgen::TsWriter w;
  // Stray 0x47 bytes in the garbage must not start a false sync that loses the PAT behind them.
  w.writeGarbage({0x00, 0x47, 0x12, 0x47, 0x47, 0x99});
  w.writeSection(0, tsgen::makePat(1, {}));
  testing::finish(w);
  feed(w.bytes());
  ASSERT_EQ(log.sections.size(), 1u);
}

// 500 bytes split as 183 after the pointer_field, then 184, then 133, so the third packet, with
// counter 2 and unit start clear, completes it.
TEST_F(SectionDemuxTest, SectionOverThreePacketsIsDeliveredOnceFromTheLast) {
  listen(0x100);
  tsgen::TsWriter w;
  const Bytes s = testing::privateSection(0x80, 500);
  w.writeSection(0x100, s);
  testing::finish(w);
  feed(w.bytes());
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, s);
  EXPECT_EQ(log.sections[0].flags >> 8 & 0x0F, 2u) << "flags of the packet that completed it";
  EXPECT_EQ(log.sections[0].flags & kFlagContinuityError, 0u);
  EXPECT_EQ(log.sections[0].flags & kFlagPayloadUnitStart, 0u);
}

// Both fit in one payload, 1 + 20 + 30 = 51 bytes, with 0xFF stuffing after that must not be read
// as a further section.
TEST_F(SectionDemuxTest, TwoShortSectionsInOnePacketThenStuffing) {
  listen(0x100);
  tsgen::TsWriter w;
  const Bytes a = testing::privateSection(0x80, 20, 1);
  const Bytes b = testing::privateSection(0x81, 30, 2);
  w.writeSections(0x100, {a, b});
  testing::finish(w);
  feed(w.bytes());
  ASSERT_EQ(log.sections.size(), 2u);
  EXPECT_EQ(log.sections[0].section, a);
  EXPECT_EQ(log.sections[1].section, b);
}

// 3 + 4095 = 4098 bytes go in and 4096 come out; only the first delivery is checked against the
// input prefix.
TEST_F(SectionDemuxTest, LongestSectionLengthIsCappedAt4096Bytes) {
  listen(0x100);
  tsgen::TsWriter w;
  Bytes s = testing::privateSection(0x80, 4098);  // section_length 4095
  w.writeSection(0x100, s);
  testing::finish(w);
  feed(w.bytes());
  ASSERT_GE(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section.size(), 4096u);
  EXPECT_TRUE(std::equal(s.begin(), s.begin() + 4096, log.sections[0].section.begin()));
}

// Packet 2 sets unit start with pointer_field 200, though only 183 bytes follow it; the section
// begun in packet 1 is dropped, and packet 3's continuation has nothing to join.
TEST_F(SectionDemuxTest, PointerFieldBeyondPayloadDropsTheSectionInProgress) {
  listen(0x100);
  const Bytes s = testing::privateSection(0x80, 300);
  Bytes first{0x00};
  first.insert(first.end(), s.begin(), s.begin() + 183);
  Bytes bad{200};  // pointer_field 200 > 183
  Bytes rest(s.begin() + 183, s.end());
  feed(concat({raw({0x100, true, 0, 0x10, first}), raw({0x100, true, 1, 0x10, bad}),
               raw({0x100, false, 2, 0x10, rest}), nulls(3)}));
  EXPECT_TRUE(log.sections.empty());
}

// First section: the first packet of a PID is flagged; the second continues cleanly; the third,
// after the injected gap, is flagged and starts a unit.
TEST_F(SectionDemuxTest, ContinuityFlags) {
  listen(0x100);
  tsgen::TsWriter w;
  const Bytes s = testing::privateSection(0x80, 20);
  w.writeSection(0x100, s);
  w.writeSection(0x100, s);
  w.injectContinuityError(0x100);
  w.writeSection(0x100, s);
  testing::finish(w);
  feed(w.bytes());
  ASSERT_EQ(log.sections.size(), 3u);
  EXPECT_NE(log.sections[0].flags & kFlagContinuityError, 0u) << "first packet of a PID";
  EXPECT_EQ(log.sections[1].flags & kFlagContinuityError, 0u);
  EXPECT_NE(log.sections[2].flags & kFlagContinuityError, 0u);
  EXPECT_NE(log.sections[2].flags & kFlagPayloadUnitStart, 0u);
}

// The first packet (control 0x30, field length 184) is dropped whole; the second has field length
// 10 with flags 0x80, then stuffing, pointer_field and the section, whose payload starts at byte
// 15.
TEST_F(SectionDemuxTest, AdaptationFieldLengthAbove183IgnoresThePacket) {
  listen(0x100);
  const Bytes s = testing::privateSection(0x80, 20);
  Bytes body{184, 0x00};
  feed(concat({raw({0x100, true, 0, 0x30, body}), nulls(3)}));
  Bytes good{10, 0x80};
  good.resize(11, 0xFF);
  good.push_back(0x00);  // pointer_field
  good.insert(good.end(), s.begin(), s.end());
  feed(concat({raw({0x100, true, 1, 0x30, good}), nulls(3)}));
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, s);
  EXPECT_NE(log.sections[0].flags & kFlagDiscontinuityIndicator, 0u);
}

// A packet with an adaptation field only carries no payload, whatever its
// field length: its stuffing must not join the section in progress.
TEST_F(SectionDemuxTest, AdaptationOnlyPacketAddsNothingToTheSection) {
  listen(0x100);
  const Bytes s = testing::privateSection(0x80, 300);
  Bytes first{0x00};
  first.insert(first.end(), s.begin(), s.begin() + 183);
  // Counter 0 again: a packet without payload does not advance the continuity counter, so the next
  // payload packet carries 1; the 0xAB bytes would corrupt the section if taken as payload.
  Bytes adaptationOnly{100, 0x00};
  adaptationOnly.resize(184, 0xAB);
  Bytes rest(s.begin() + 183, s.end());
  feed(concat({raw({0x100, true, 0, 0x10, first}), raw({0x100, false, 0, 0x20, adaptationOnly}),
               raw({0x100, false, 1, 0x10, rest}), nulls(3)}));
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, s);
}

// When a new section starts before the one in progress is complete, the old
// one lost data: it is dropped, never completed with the new section's bytes.
TEST_F(SectionDemuxTest, NewSectionStartDropsTheIncompleteOne) {
  listen(0x100);
  const Bytes a = testing::privateSection(0x80, 250, 1);
  const Bytes b = testing::privateSection(0x81, 50, 2);
  Bytes first{0x00};
  first.insert(first.end(), a.begin(), a.begin() + 183);
  // The next packet carries 10 more bytes of `a` (of the 67 missing), then `b`.
  Bytes second{10};
  second.insert(second.end(), a.begin() + 183, a.begin() + 193);
  second.insert(second.end(), b.begin(), b.end());
  feed(concat({raw({0x100, true, 0, 0x10, first}), raw({0x100, true, 1, 0x10, second}), nulls(3)}));
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, b);
}

// With a 190-byte a, 183 bytes fill the first packet; the 7 bytes in the second packet before b's
// pointer target must complete a, and then b follows.
TEST_F(SectionDemuxTest, BytesBeforePointerCompleteTheOldSection) {
  listen(0x100);
  const Bytes a = testing::privateSection(0x80, 190, 1);
  const Bytes b = testing::privateSection(0x81, 50, 2);
  tsgen::TsWriter w;
  w.writeSections(0x100, {a, b});
  testing::finish(w);
  feed(w.bytes());
  ASSERT_EQ(log.sections.size(), 2u);
  EXPECT_EQ(log.sections[0].section, a);
  EXPECT_EQ(log.sections[1].section, b);
}

// Feeds the blocks in order, each capped at what remains, then the rest in one call; no finish()
// call is made. A catch-all filter records every section, so any split should match the empty
// split list.
std::vector<testing::Delivered> demuxAll(const Bytes& stream, const std::vector<size_t>& splits) {
  DemuxPtr d(SectionDemux::create(nullptr));
  SectionLog log;
  d->addSectionFilter(kAllPids, &SectionLog::handler, &log);
  size_t pos = 0;
  for (size_t n : splits) {
    // Caps each block so pos never passes the end; once the stream is used up, the later entries
    // feed zero bytes.
    n = std::min(n, stream.size() - pos);
    d->feed(stream.data() + pos, n);
    pos += n;
  }
  d->feed(stream.data() + pos, stream.size() - pos);
  return log.sections;
}

// 20 rounds of PAT, PCR-only packet, a private section of 100 + 37 * i bytes and one null packet;
// round 19 gives 803 bytes, so sections span one to five packets, 40 sections in all.
Bytes mixedStream(size_t packetSize, uint8_t padding) {
  tsgen::TsWriter w(packetSize, padding);
  for (int i = 0; i < 20; ++i) {
    w.writeSection(0, tsgen::makePat(1, {{1, 0x100}}));
    w.writePcrPacket(0x101, 1000u * static_cast<unsigned>(i));
    w.writeSection(0x100, testing::privateSection(0x80, 100 + 37 * static_cast<size_t>(i), static_cast<uint8_t>(i)));
    w.writeNullPackets(1);
  }
  testing::finish(w);
  return w.take();
}

// A fixed seed keeps failing splits reproducible; sizes from 0 to 399 include zero-length feeds
// and cuts inside headers.
TEST(SectionDemuxSync, RandomBlockSplitsGiveTheSameSections) {
  const Bytes stream = mixedStream(188, 0xFF);
  const auto whole = demuxAll(stream, {});
  ASSERT_EQ(whole.size(), 40u);
  std::mt19937 rng(12);
  for (int round = 0; round < 20; ++round) {
    std::vector<size_t> splits;
    for (int i = 0; i < 200; ++i) splits.push_back(rng() % 400);
    const auto split = demuxAll(stream, splits);
    ASSERT_EQ(split.size(), whole.size()) << "round " << round;
    for (size_t i = 0; i < split.size(); ++i) EXPECT_EQ(split[i].section, whole[i].section);
  }
}

// In 204-byte input the 16 bytes after each packet may hold 0x47; they must not
// be taken for packet starts (which would also swallow the real packet behind).
TEST(SectionDemuxSync, PaddingBytesOf204BytePacketsAreNeverPacketStarts) {
  // The 188-byte stream is the reference; the 204-byte forms, padded with 0x47 or 0x00 and fed
  // whole or in 101-byte blocks, must give the same sections and PIDs.
  const auto reference = demuxAll(mixedStream(188, 0xFF), {});
  for (uint8_t padding : {uint8_t{0x47}, uint8_t{0x00}}) {
    const Bytes stream = mixedStream(204, padding);
    for (const auto& splits : {std::vector<size_t>{}, std::vector<size_t>(300, 101)}) {
      const auto got = demuxAll(stream, splits);
      ASSERT_EQ(got.size(), reference.size()) << "padding " << int(padding);
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].section, reference[i].section);
        EXPECT_EQ(got[i].pid, reference[i].pid);
      }
    }
  }
}

// Starting inside a run of 0x47 padding bytes, sync must land on the packet
// start that ends the run, not on a padding byte.
TEST(SectionDemuxSync, SyncFromInsidePaddingOfSyncBytes) {
  // Skipping 188, 190 or 203 bytes starts inside the first packet's padding, before the second
  // packet at offset 204.
  const Bytes stream = mixedStream(204, 0x47);
  const auto reference = demuxAll(stream, {});
  for (size_t skip : {size_t{188}, size_t{190}, size_t{203}}) {
    const Bytes cut(stream.begin() + static_cast<long>(skip), stream.end());
    const auto got = demuxAll(cut, {});
    // The first packet is cut away; everything from the second on comes through.
    ASSERT_EQ(got.size(), reference.size() - 1) << "skip " << skip;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].section, reference[i + 1].section);
  }
}

// 5000 sync bytes ahead of the PAT, fed in blocks of 1, 100 and 4096 bytes; the PAT must still be
// the last section delivered.
TEST(SectionDemuxSync, LongRunsOfSyncBytesKeepTheCarryBounded) {
  tsgen::TsWriter w;
  w.writeGarbage(Bytes(5000, 0x47));
  w.writeSection(0, tsgen::makePat(3, {}));
  testing::finish(w);
  for (size_t block : {size_t{1}, size_t{100}, size_t{4096}}) {
    // size / block + 1 blocks of block bytes always cover the stream.
    const auto got = demuxAll(w.bytes(), std::vector<size_t>(w.bytes().size() / block + 1, block));
    ASSERT_FALSE(got.empty()) << block;
    EXPECT_EQ(got.back().section, tsgen::makePat(3, {}));
  }
}

// 77 sync bytes between two PATs break the stride once; the demux must resync and deliver the
// second PAT.
TEST(SectionDemuxSync, RecoversAfterCorruptionInTheMiddle) {
  tsgen::TsWriter w;
  w.writeNullPackets(2);
  w.writeSection(0, tsgen::makePat(1, {}));
  w.writeGarbage(Bytes(77, 0x47));
  w.writeSection(0, tsgen::makePat(2, {}));
  testing::finish(w);
  const auto got = demuxAll(w.bytes(), {});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].section, tsgen::makePat(2, {}));
}

// 600 bytes split as 183 + 184 + 184 + 49, four packets; three are fed, reset drops the partial
// section, then packets 3 and 4 are fed again, and neither starts a new section.
TEST_F(SectionDemuxTest, ResetDropsThePartialSection) {
  listen(0x100);
  const Bytes s = testing::privateSection(0x80, 600);  // four packets
  tsgen::TsWriter w;
  w.writeSection(0x100, s);
  testing::finish(w);
  const Bytes& b = w.bytes();
  demux->feed(b.data(), 188 * 3);
  demux->reset();
  // Without the reset, the repeated third packet would overfill the section.
  demux->feed(b.data() + 188 * 2, b.size() - 188 * 2);
  EXPECT_TRUE(log.sections.empty());
}

// PID 8193 is above the 13-bit maximum of 8191 and a null handler is refused, each with nullptr;
// removing a filter twice reports false the second time.
TEST_F(SectionDemuxTest, FiltersOfOnePidAndOfEveryPid) {
  SectionLog every;
  listen(0x100);
  SectionFilter* all = demux->addSectionFilter(kAllPids, &SectionLog::handler, &every);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(demux->addSectionFilter(8193, &SectionLog::handler, &log), nullptr);
  EXPECT_EQ(demux->addSectionFilter(1, nullptr, &log), nullptr);
  tsgen::TsWriter w;
  w.writeSection(0, tsgen::makePat(1, {}));
  w.writeSection(0x100, testing::privateSection(0x80, 10));
  testing::finish(w);
  feed(w.bytes());
  EXPECT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(every.sections.size(), 2u);
  EXPECT_TRUE(demux->removeFilter(all));
  EXPECT_FALSE(demux->removeFilter(all));
}

// Removes its own filter on the first call; calls counts every delivery.
struct SelfRemover {
  SectionDemux* demux;
  SectionFilter* filter = nullptr;
  int calls = 0;
  static void handler(void* ctx, uint16_t, uint32_t, const uint8_t*, size_t) {
    auto* self = static_cast<SelfRemover*>(ctx);
    ++self->calls;
    self->demux->removeFilter(self->filter);
  }
};

// Three sections on 0x100, two of them in one packet; the filter goes during the first callback,
// so the second in the same packet must not reach it.
TEST_F(SectionDemuxTest, HandlerMayRemoveItsOwnFilter) {
  SelfRemover remover{demux.get()};
  remover.filter = demux->addSectionFilter(0x100, &SelfRemover::handler, &remover);
  tsgen::TsWriter w;
  w.writeSections(0x100, {testing::privateSection(0x80, 10), testing::privateSection(0x80, 10)});
  w.writeSection(0x100, testing::privateSection(0x80, 10));
  testing::finish(w);
  feed(w.bytes());
  EXPECT_EQ(remover.calls, 1);
}

// Filters are added and removed on another thread while a feed walks the lists
// (run under ASan and TSan to see the memory is never touched after it is freed).
TEST(SectionDemuxThreads, FiltersChangeWhileFeeding) {
  DemuxPtr d(SectionDemux::create(nullptr));
  SectionLog steady;
  d->addSectionFilter(0x100, &SectionLog::handler, &steady);
  const Bytes stream = mixedStream(188, 0xFF);
  std::atomic<bool> done{false};
  std::atomic<int> churn{0};
  std::thread changer([&] {
    SectionLog scratch;  // only touched by the feeding thread through handlers
    while (!done.load()) {
      // No-op handlers with null context, one on steady's PID and one catch-all, so the lists
      // steady sits in change during feeds.
      SectionFilter* a = d->addSectionFilter(0x100, [](void*, uint16_t, uint32_t, const uint8_t*, size_t) {}, nullptr);
      SectionFilter* b = d->addSectionFilter(kAllPids, [](void*, uint16_t, uint32_t, const uint8_t*, size_t) {}, nullptr);
      d->removeFilter(a);
      d->removeFilter(b);
      churn.fetch_add(1);
    }
    (void)scratch;
  });
  int rounds = 0;
  // At least 200 rounds, and until the other thread has finished 50 add/remove cycles, so the two
  // really overlap.
  while (rounds < 200 || churn.load() < 50) {
    for (size_t pos = 0; pos < stream.size(); pos += 1000) {
      d->feed(stream.data() + pos, std::min<size_t>(1000, stream.size() - pos));
    }
    ++rounds;
  }
  done = true;
  changer.join();
  // Every round brings 20 sections on PID 0x100 to the steady filter.
  EXPECT_EQ(steady.sections.size(), static_cast<size_t>(rounds) * 20);
}

}  // namespace
}  // namespace ts::demux

namespace ts::demux {
namespace {

// 192-byte packets: a 4-byte time code before each packet. Time codes count
// up, so a 0x47 in one (every third here, or every byte of it) is a lone one.
TEST(SectionDemuxSync, TimeCodedPacketsGiveTheSameSections) {
  const Bytes plain = mixedStream(188, 0xFF);
  const auto reference = demuxAll(plain, {});
  for (bool syncBytesInCodes : {true, false}) {
    Bytes stream;
    // Builds the 192-byte form: a 4-byte code before each packet and one after the last; with
    // syncBytesInCodes, every third code is four 0x47 bytes.
    for (size_t p = 0; p <= plain.size() / 188; ++p) {
      const auto n = static_cast<uint8_t>(p);
      if (syncBytesInCodes && p % 3 == 0)
        stream.insert(stream.end(), {0x47, 0x47, 0x47, 0x47});
      else
        stream.insert(stream.end(), {0x00, n, static_cast<uint8_t>(n * 7), static_cast<uint8_t>(n * 13 + 1)});
      if ((p + 1) * 188 > plain.size()) break;  // a last time code after the last packet
      stream.insert(stream.end(), plain.begin() + static_cast<long>(p * 188),
                    plain.begin() + static_cast<long>((p + 1) * 188));
    }
    const int code = syncBytesInCodes;
    // 97-byte blocks cut the 192-byte stride at shifting places.
    for (const auto& splits : {std::vector<size_t>{}, std::vector<size_t>(300, 97)}) {
      const auto got = demuxAll(stream, splits);
      ASSERT_EQ(got.size(), reference.size()) << "sync bytes in codes " << code;
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].section, reference[i].section);
    }
  }
}

// The last packet of a 192-byte stream has no next start after it; finish()
// takes it once the input has ended.
TEST_F(SectionDemuxTest, FinishTakesTheLastPacketOfTimeCodedInput) {
  listen(0);
  tsgen::TsWriter w;
  w.writeNullPackets(3);
  w.writeSection(0, tsgen::makePat(9, {}));
  Bytes stream;
  const Bytes plain = w.take();
  for (size_t p = 0; p < plain.size(); p += 188) {
    // The last byte of each code is the packet offset cut to 8 bits, so codes differ from one
    // another.
    stream.insert(stream.end(), {0x00, 0x01, 0x02, static_cast<uint8_t>(p)});
    stream.insert(stream.end(), plain.begin() + static_cast<long>(p), plain.begin() + static_cast<long>(p + 188));
  }
  feed(stream);
  // No packet start follows the PAT packet, so feed alone holds it back.
  EXPECT_TRUE(log.sections.empty());
  demux->finish();
  ASSERT_EQ(log.sections.size(), 1u);
  EXPECT_EQ(log.sections[0].section, tsgen::makePat(9, {}));
}

// Only PIDs with a filter are counted, so the first feed counts four 0x100 packets and the invalid
// one makes five.
TEST_F(SectionDemuxTest, CountsInvalidPacketsDiscontinuitiesAndSyncLosses) {
  listen(0x100);
  tsgen::TsWriter w;
  const Bytes s = testing::privateSection(0x80, 20);
  w.writeSection(0x100, s);
  w.writeSection(0x100, s);
  w.injectContinuityError(0x100);
  w.writeSection(0x100, s);
  w.writeSection(0x200, s);  // no filter: neither counted nor looked at
  w.injectContinuityError(0x200);
  w.writeSection(0x200, s);
  w.writeGarbage(Bytes(30, 0x00));  // sync lost once
  w.writeSection(0x100, s);
  testing::finish(w);
  Bytes bytes = w.take();
  feed(bytes);
  Bytes bad = raw({0x100, false, 0, 0x30, Bytes{200}});  // adaptation field longer than the packet
  feed(concat({bad, nulls(3)}));
  const DemuxCounters& c = demux->counters();
  // Four 0x100 packets from the first feed plus the invalid one; the 0x200 packets and null
  // packets are not counted.
  EXPECT_EQ(c.packets, 5u);
  EXPECT_EQ(c.discontinuities, 1u);  // the first packet of a PID has nothing to continue
  EXPECT_EQ(c.invalidPackets, 1u);
  EXPECT_EQ(c.syncLosses, 1u);
  EXPECT_EQ(log.sections.size(), 4u);
}

}  // namespace
}  // namespace ts::demux
