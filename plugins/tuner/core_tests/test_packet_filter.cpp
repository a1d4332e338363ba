// The tuner's PID filter: in-place compaction, pass-all and resync.
#include <gtest/gtest.h>

#include "packet_filter.h"
#include "stream_fixtures.h"
#include "ts/packet.h"

using namespace tapfeed;

namespace {

// Builds a filter PID set from a list; passAll is taken from the keep entry of kPassAllPid, so it
// turns on only when that PID is listed.
PidSet pidsOf(std::initializer_list<uint16_t> pids) {
  PidSet set;
  for (uint16_t p : pids) set.keep[p] = 1;
  set.passAll = set.keep[kPassAllPid];
  return set;
}

TEST(PacketFilter, CompactsKeptPacketsInPlace) {
  auto block = fixtures::offsetTaggedStream(16, 188, {0x100, 0x200, 0x300, 0x400});
  // Appending 100 bytes after 16 whole packets leaves a trailing partial packet, which must not be
  // filtered but reported as remainder.
  block.resize(block.size() + 100, 0x47);  // a partial packet at the end
  const size_t length = block.size();
  const FilterResult r = filterPackets(block.data(), length, 188, pidsOf({0x200}), nullptr);
  ASSERT_EQ(r.outputLength, 4u * 188);
  EXPECT_EQ(r.outputOffset, 0u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ts::packetPid(&block[i * 188]), 0x200);
    // The stream cycles through four PIDs, so 0x200 is every fourth packet starting at index 1;
    // each tag is the packet's original byte offset, e.g. i = 2 gives (4·2+1)·188 = 1692.
    EXPECT_EQ(fixtures::packetTag(&block[i * 188]), (4 * i + 1) * 188);
  }
  // The remainder starts right after the last whole packet, at 16·188 = 3008, and is kept for the
  // next call.
  EXPECT_EQ(r.remainderOffset, 16u * 188);
  EXPECT_TRUE(r.keepRemainder);
}

TEST(PacketFilter, PassAllAnd204BytePackets) {
  auto stream = fixtures::offsetTaggedStream(10, 204, {0x100, 0x200});
  auto copy = stream;
  // Pass-all output equals the whole input, and the buffer is left byte-for-byte unchanged.
  FilterResult all = filterPackets(copy.data(), copy.size(), 204, pidsOf({0x1FFF}), nullptr);
  EXPECT_EQ(all.outputLength, stream.size());  // whole 204-byte packets pass
  EXPECT_EQ(copy, stream);
  FilterResult some = filterPackets(stream.data(), stream.size(), 204, pidsOf({0x100}), nullptr);
  // Filtered 204-byte packets are compacted to 188 bytes each; PID 0x100 sits at even indices, so
  // slot i holds the packet tagged 2·i·204, e.g. i = 3 gives 1224.
  ASSERT_EQ(some.outputLength, 5u * 188);  // compacted to 188 bytes each
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(fixtures::packetTag(&stream[i * 188]), 2 * i * 204);
}

TEST(PacketFilter, ResyncsAfterGarbageAndDropsBlocksWithoutSync) {
  tsgen::TsWriter writer;
  uint8_t packet[188];
  fixtures::taggedPacket(packet, 0x100, 1, 0);
  writer.writeRawPacket(packet);
  writer.writeGarbage(fixtures::Bytes(50, 0x00));
  fixtures::taggedPacket(packet, 0x100, 2, 1);
  writer.writeRawPacket(packet);
  auto block = writer.take();
  FilterResult r = filterPackets(block.data(), block.size(), 188, pidsOf({0x100}), nullptr);
  ASSERT_EQ(r.outputLength, 2u * 188);
  // After the 50 garbage bytes are skipped, the second packet lands directly behind the first.
  EXPECT_EQ(fixtures::packetTag(&block[188]), 2u);

  fixtures::Bytes noSync(1000, 0x11);
  r = filterPackets(noSync.data(), noSync.size(), 188, pidsOf({0x100}), nullptr);
  EXPECT_EQ(r.outputLength, 0u);
  // A block with no sync byte yields no output and no remainder inside the block.
  EXPECT_FALSE(r.keepRemainder && r.remainderOffset < noSync.size());
}

// A 0x47 inside garbage is not a packet start: the look-ahead refuses it, so
// the good packet behind the garbage is not swallowed by a false one.
TEST(PacketFilter, SyncBytesInGarbageDoNotHideTheNextPacket) {
  struct Case {
    const char* name;
    fixtures::Bytes garbage;
  };
  fixtures::Bytes one(50, 0x00);
  one[10] = 0x47;
  fixtures::Bytes several(120, 0x47);  // a run longer than a look-ahead step
  fixtures::Bytes atStart(3, 0x11);
  atStart[1] = 0x47;
  const Case cases[] = {{"one 0x47", one}, {"a run of 0x47", several}, {"short", atStart}};
  for (const Case& c : cases) {
    tsgen::TsWriter writer;
    uint8_t packet[188];
    fixtures::taggedPacket(packet, 0x100, 1, 0);
    writer.writeRawPacket(packet);
    writer.writeGarbage(c.garbage);
    for (uint64_t tag = 2; tag <= 6; ++tag) {
      fixtures::taggedPacket(packet, 0x100, tag, static_cast<uint8_t>(tag));
      writer.writeRawPacket(packet);
    }
    auto block = writer.take();
    FilterResult r = filterPackets(block.data(), block.size(), 188, pidsOf({0x100}), nullptr);
    // In every case all six packets survive, with tags 1 to 6 in order and no gaps.
    ASSERT_EQ(r.outputLength, 6u * 188) << c.name;
    for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(fixtures::packetTag(&block[i * 188]), i + 1) << c.name;
  }
}

}  // namespace
