// Section CRC-32 against the stream generator's bit-by-bit implementation.
#include <gtest/gtest.h>

#include <random>

#include "ts/crc32.h"
#include "tsgen.h"

namespace {

TEST(Crc32, MatchesBitwiseReferenceAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(300);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  // Lengths around the 8-byte step and offsets that misalign it.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= bytes.size(); length += (length < 40 ? 1 : 37)) {
      // tsgen returns the CRC field to write, ours the register: the same number.
      EXPECT_EQ(ts::crc32(bytes.data() + offset, length), tsgen::crc32Mpeg(bytes.data() + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
}

TEST(Crc32, IncrementalEqualsWholeAndSectionsCheck) {
  const auto pat = tsgen::makePat(0x1234, {{1, 0x100}, {2, 0x200}});
  EXPECT_TRUE(ts::sectionCrcOk(pat.data(), pat.size()));
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < pat.size(); i += 5) crc = ts::crc32Update(crc, pat.data() + i, std::min<size_t>(5, pat.size() - i));
  EXPECT_EQ(crc, 0u);
  for (size_t flip = 0; flip < pat.size(); ++flip) {
    auto bad = pat;
    bad[flip] ^= 0x10;
    EXPECT_FALSE(ts::sectionCrcOk(bad.data(), bad.size())) << "byte " << flip;
  }
  EXPECT_FALSE(ts::sectionCrcOk(pat.data(), 3));
}

}  // namespace
