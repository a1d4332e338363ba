// The time-shift ring buffer: bytes by absolute offset across the ring's
// wrap, arrival times to places, and a file that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "live/timeshift_buffer.h"
#include "plat/status.h"

namespace {

namespace fs = std::filesystem;
using zantsim::live::TimeShiftBuffer;

constexpr size_t kPacket = 188;

// Packet n of a stream: sync byte, then n in every byte, so a misplaced or
// torn packet shows.
std::string packet(uint32_t n) {
  std::string p(kPacket, static_cast<char>(n & 0xFF));
  p[0] = 0x47;
  p[1] = static_cast<char>(n >> 8);
  return p;
}

class TimeShiftBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tsbuf-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TimeShiftBufferTest, HoldsTheLastCapacityBytesAcrossTheWrap) {
  struct Case {
    size_t capacityPackets;
    size_t chunkPackets;  // per append
    size_t appends;
  } cases[] = {
      {10, 1, 25},   // wraps twice and a half, a packet at a time
      {10, 3, 7},    // appends that straddle the end of the file
      {10, 10, 3},   // exactly the capacity each time
      {10, 14, 2},   // an append larger than the whole ring
      {64, 5, 5},    // never wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacityPackets) + " packets, " + std::to_string(c.chunkPackets) + " per append");
    TimeShiftBuffer buffer;
    const fs::path file = dir_ / "TimeShift.buf";
    ASSERT_EQ(buffer.open(file, c.capacityPackets * kPacket + 17), plat::S_OK);  // rounded down to whole packets
    std::string written;
    uint32_t n = 0;
    for (size_t a = 0; a < c.appends; ++a) {
      std::string chunk;
      for (size_t i = 0; i < c.chunkPackets; ++i) chunk += packet(n++);
      ASSERT_EQ(buffer.append(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), 1000 + a * 100), plat::S_OK);
      written += chunk;
    }
    const uint64_t capacity = c.capacityPackets * kPacket;
    const uint64_t oldest = written.size() > capacity ? written.size() - capacity : 0;
    EXPECT_EQ(buffer.end(), written.size());
    EXPECT_EQ(buffer.oldest(), oldest);
    EXPECT_LE(fs::file_size(file), capacity);
    // Everything held reads back as written, in odd-sized pieces.
    std::string back;
    std::vector<uint8_t> piece(301);
    for (uint64_t at = oldest; at < buffer.end();) {
      size_t got = 0;
      ASSERT_EQ(buffer.read(at, piece.data(), piece.size(), &got), plat::S_OK);
      ASSERT_GT(got, 0u);
      back.append(reinterpret_cast<const char*>(piece.data()), got);
      at += got;
    }
    EXPECT_TRUE(back == written.substr(static_cast<size_t>(oldest))) << "the bytes held differ from the last written";
    size_t got = 1;
    EXPECT_EQ(buffer.read(buffer.end(), piece.data(), piece.size(), &got), plat::S_OK);
    EXPECT_EQ(got, 0u);
    if (oldest > 0) {
      EXPECT_EQ(buffer.read(oldest - kPacket, piece.data(), piece.size(), &got), plat::E_INVALIDARG);
    }
    buffer.close();
    EXPECT_FALSE(fs::exists(file)) << "the file goes with the buffer";
  }
}

TEST_F(TimeShiftBufferTest, ArrivalTimesMapToPlaces) {
  TimeShiftBuffer buffer;
  ASSERT_EQ(buffer.open(dir_ / "b", 10 * kPacket), plat::S_OK);
  EXPECT_EQ(buffer.oldestMs(), 0u);
  // One packet every 100 ms, from 5000 ms: packets 10..19 are held.
  for (uint32_t i = 0; i < 20; ++i) {
    const std::string p = packet(i);
    ASSERT_EQ(buffer.append(reinterpret_cast<const uint8_t*>(p.data()), p.size(), 5000 + i * 100), plat::S_OK);
  }
  EXPECT_EQ(buffer.oldestMs(), 6000u);
  EXPECT_EQ(buffer.newestMs(), 6900u);
  struct Case {
    uint64_t ms;
    uint64_t packetIndex;  // where offsetAt lands
  } cases[] = {
      {0, 10},     // before everything held: the oldest
      {6000, 10},  // exactly the oldest
      {6250, 13},  // between two arrivals: the next one
      {6300, 13},
      {6900, 19},
      {9999, 20},  // after the newest: the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(buffer.offsetAt(c.ms), c.packetIndex * kPacket);
  }
  EXPECT_EQ(buffer.timeAt(13 * kPacket), 6300u);
  EXPECT_EQ(buffer.timeAt(13 * kPacket + 50), 6300u);
  EXPECT_EQ(buffer.timeAt(0), 6000u);  // overwritten: the oldest held
}

TEST_F(TimeShiftBufferTest, AFullDiskFailsTheBufferAndKeepsItFailed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TimeShiftBuffer buffer;
  ASSERT_EQ(buffer.open("/dev/full", 10 * kPacket), plat::S_OK);
  const std::string p = packet(1);
  EXPECT_EQ(buffer.append(reinterpret_cast<const uint8_t*>(p.data()), p.size(), 1), plat::E_DISK_FULL);
  EXPECT_EQ(buffer.failure(), plat::E_DISK_FULL);
  EXPECT_EQ(buffer.end(), 0u) << "nothing counted that was not written";
  EXPECT_EQ(buffer.append(reinterpret_cast<const uint8_t*>(p.data()), p.size(), 2), plat::E_DISK_FULL);
  buffer.close();
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(TimeShiftBufferTest, AFolderThatIsNotThereFailsAtOpen) {
  TimeShiftBuffer buffer;
  EXPECT_TRUE(plat::failed(buffer.open(dir_ / "missing" / "b", 10 * kPacket)));
  EXPECT_FALSE(buffer.isOpen());
  EXPECT_EQ(buffer.open(dir_ / "b", 100), plat::E_INVALIDARG) << "less than one packet";
}

}  // namespace
