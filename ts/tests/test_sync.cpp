// Packet sync: confirmation by look-ahead, the start search and file
// packet-size detection.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

#include "stream_fixtures.h"
#include "ts/sync.h"

using namespace ts;

namespace {

// Detection over an in-memory file read in chunks of `chunk` bytes.
std::optional<size_t> detect(const fixtures::Bytes& file, size_t chunk = 524288) {
  size_t pos = 0;
  std::vector<uint8_t> buffer(chunk);
  auto rewind = [&] {
    pos = 0;
    return true;
  };
  auto read = [&](uint8_t* out, size_t capacity) {
    const size_t n = std::min(capacity, file.size() - pos);
    if (n > 0) std::memcpy(out, file.data() + pos, n);
    pos += n;
    return n;
  };
  return detectPacketSize(read, rewind, buffer.data(), buffer.size());
}

fixtures::Bytes m2tsLike(size_t packets) {
  // 192-byte packets: a 4-byte time stamp in front of each 188-byte packet.
  const auto ts = fixtures::offsetTaggedStream(packets, 188, {0x100});
  fixtures::Bytes out;
  for (size_t p = 0; p < packets; ++p) {
    out.insert(out.end(), {0x00, 0x11, 0x22, 0x33});
    out.insert(out.end(), ts.begin() + p * 188, ts.begin() + (p + 1) * 188);
  }
  return out;
}

TEST(PacketSizeDetection, Table) {
  std::mt19937 rng(1);
  fixtures::Bytes garbage(100000);
  for (auto& b : garbage) b = static_cast<uint8_t>(rng() % 0x40);  // never a sync byte
  fixtures::Bytes noisy(100000);
  for (auto& b : noisy) b = static_cast<uint8_t>(rng());
  struct Case {
    const char* name;
    fixtures::Bytes file;
    size_t chunk;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {"188", fixtures::offsetTaggedStream(50, 188, {0x100}), 524288, 188},
      {"204", fixtures::offsetTaggedStream(50, 204, {0x100}), 524288, 204},
      {"188 in small chunks", fixtures::offsetTaggedStream(50, 188, {0x100}), 500, 188},
      {"204 in small chunks", fixtures::offsetTaggedStream(50, 204, {0x100}), 333, 204},
      {"192 (time-stamped)", m2tsLike(60), 524288, 192},
      {"192 in small chunks", m2tsLike(60), 777, 192},
      {"garbage without sync", garbage, 524288, std::nullopt},
      {"random bytes", noisy, 524288, std::nullopt},
      {"short: five packets", fixtures::offsetTaggedStream(5, 188, {0x100}), 524288, std::nullopt},
      {"empty", {}, 524288, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect(c.file, c.chunk), c.expected) << c.name;
}

}  // namespace

namespace {

// 188-byte packets framed for the given stride: 192 puts a 4-byte time code
// in front of each packet, 204 puts 16 parity bytes after it.
fixtures::Bytes framed(size_t packets, size_t stride, uint8_t extraByte) {
  const auto plain = fixtures::offsetTaggedStream(packets, 188, {0x100, 0x101});
  fixtures::Bytes out;
  for (size_t p = 0; p < packets; ++p) {
    if (stride == 192) out.insert(out.end(), 4, extraByte);
    out.insert(out.end(), plain.begin() + p * 188, plain.begin() + (p + 1) * 188);
    if (stride == 204) out.insert(out.end(), 16, extraByte);
  }
  return out;
}

TEST(PacketSync, ConfirmsEachStrideByLookAhead) {
  struct Case {
    const char* name;
    size_t stride;
    uint8_t extraByte;  // time code / parity filler; 0x47 tries to fool the search
  };
  const Case cases[] = {
      {"188", 188, 0}, {"192", 192, 0x00}, {"192, time codes full of 0x47", 192, 0x47},
      {"204", 204, 0xFF}, {"204, parity full of 0x47", 204, 0x47},
  };
  for (const Case& c : cases) {
    const auto bytes = framed(8, c.stride, c.extraByte);
    const size_t first = c.stride == 192 ? 4 : 0;
    const SyncPoint at = findPacketStart(bytes.data(), bytes.size());
    EXPECT_EQ(at.stride, c.stride) << c.name;
    // The packet starts at its own sync byte, never at a 0x47 of the filler
    // (a run of them ends right before the packet).
    EXPECT_EQ(at.offset, first) << c.name;
    EXPECT_EQ(bytes[at.offset], kSyncByte) << c.name;
    EXPECT_EQ(fixtures::packetTag(&bytes[at.offset]) % 188, 0u) << c.name;
  }
}

TEST(PacketSync, A0x47InGarbageIsNotAPacketStart) {
  fixtures::Bytes bytes(400, 0x00);
  bytes[10] = kSyncByte;  // false start: nothing one stride on
  bytes[60] = kSyncByte;
  bytes[60 + 188] = kSyncByte;  // confirmed once, then not again
  const auto good = fixtures::offsetTaggedStream(4, 188, {0x100});
  bytes.insert(bytes.end(), good.begin(), good.end());
  const SyncPoint at = findPacketStart(bytes.data(), bytes.size());
  EXPECT_EQ(at.offset, 400u);
  EXPECT_EQ(at.stride, 188u);
}

TEST(PacketSync, WaitsForMoreBytesOrConfirmsAtTheEnd) {
  const auto two = fixtures::offsetTaggedStream(2, 188, {0x100});
  // Two packets: the second start is seen, the third cannot be.
  SyncPoint open = findPacketStart(two.data(), two.size());
  EXPECT_EQ(open.offset, 0u);
  EXPECT_EQ(open.stride, 0u);  // undecided: keep the bytes
  SyncPoint end = findPacketStart(two.data(), two.size(), 0, 188, true);
  EXPECT_EQ(end.offset, 0u);
  EXPECT_EQ(end.stride, 188u);
  const fixtures::Bytes none(500, 0x11);
  EXPECT_EQ(findPacketStart(none.data(), none.size()).offset, none.size());
  EXPECT_EQ(confirmStride(two.data(), 100), -1);
}

}  // namespace
