// Frames on the wire: building, and the parser's handling of good, bad,
// split and noisy input.
#include <gtest/gtest.h>

#include <vector>

#include "uart/frame.h"

namespace {

using namespace dashlift;
using Bytes = std::vector<uint8_t>;

// buildFrame fills a buffer of kMaxFrame bytes and returns the frame's length. A refused frame
// returns 0, which gives an empty vector here.
Bytes build(uint8_t type, uint16_t code, const Bytes& payload) {
  uint8_t out[kMaxFrame];
  size_t n = buildFrame(type, code, payload, out);
  return Bytes(out, out + n);
}

// A chunk of 0 feeds everything at once. Otherwise the input goes in pieces of chunk bytes, the
// last piece possibly shorter, so the parser must keep its state across feed calls.
std::vector<FrameRecord> parseAll(const Bytes& bytes, size_t chunk = 0) {
  std::vector<FrameRecord> got;
  FrameParser parser([&](const FrameRecord& f) { got.push_back(f); });
  if (chunk == 0) {
    parser.feed(bytes);
  } else {
    for (size_t i = 0; i < bytes.size(); i += chunk)
      parser.feed(std::span<const uint8_t>(bytes).subspan(i, std::min(chunk, bytes.size() - i)));
  }
  return got;
}

TEST(DvrFrame, RunningStateQueryIsTheKnownTenBytes) {
  // On the wire each 16-bit field goes high byte first. Code 0x8010 goes as 80 10, length 1 as 00
  // 01, and the checksum 0x01A0 as 01 A0. That checksum is the sum of all the bytes before it.
  EXPECT_EQ(build(kFrameToDvr, 0x8010, {0}), (Bytes{0xA5, 0x5A, 0x10, 0x80, 0x10, 0x00, 0x01, 0x00, 0x01, 0xA0}));
}

// A frame adds 9 bytes to its payload. Payloads up to 64 bytes are accepted, giving at most 73
// bytes, and 65 or more return 0. The buffer is 8 bytes larger than kMaxFrame and filled with
// 0xEE, so any write past the frame would show.
TEST(DvrFrame, PayloadLengthsAtAndBeyondTheLimit) {
  struct Case {
    size_t payload;
    size_t frameLength;  // 0: refused
  } cases[] = {{0, 9}, {1, 10}, {64, 73}, {65, 0}, {200, 0}};
  for (const Case& c : cases) {
    Bytes payload(c.payload, 0x41);
    uint8_t out[kMaxFrame + 8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    size_t n = buildFrame(kFrameToDvr, 0x22, payload, reinterpret_cast<uint8_t(&)[kMaxFrame]>(out));
    EXPECT_EQ(n, c.frameLength) << c.payload;
    // Nothing is written past the frame (and nothing at all when refused).
    for (size_t i = n; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xEE) << c.payload << " byte " << i;
    if (n == 0) continue;
    auto got = parseAll(Bytes(out, out + n));
    ASSERT_EQ(got.size(), 1u) << c.payload;
    EXPECT_EQ(got[0].length(), c.payload);
    EXPECT_EQ(got[0].code(), 0x22);
  }
}

// The record stores its fields low byte first, unlike the wire, and its first two bytes are
// swapped. The length sits at bytes 5 and 6, and the payload starts at byte 7. The checksum sits
// at bytes 71 and 72 whatever the payload's length, since 7 + 64 = 71.
TEST(DvrFrame, RecordKeepsFieldsLowByteFirst) {
  auto got = parseAll(build(kFrameAck, 0x802E, {'1', '4'}));
  ASSERT_EQ(got.size(), 1u);
  const FrameRecord& r = got[0];
  EXPECT_EQ(r.bytes[0], 0x5A);
  EXPECT_EQ(r.bytes[1], 0xA5);
  EXPECT_EQ(r.bytes[2], kFrameAck);
  EXPECT_EQ(r.bytes[3], 0x2E);
  EXPECT_EQ(r.bytes[4], 0x80);
  EXPECT_EQ(r.bytes[5], 2);
  EXPECT_EQ(r.bytes[6], 0);
  EXPECT_EQ(r.payload()[0], '1');
  const uint16_t sum = 0xA5 + 0x5A + 0x20 + 0x80 + 0x2E + 0x00 + 0x02 + '1' + '4';
  EXPECT_EQ(r.checksum(), sum);
  EXPECT_EQ(r.bytes[71], sum & 0xFF);
  EXPECT_EQ(r.bytes[72], sum >> 8);
  // make() must produce the same record that parsing the wire bytes produced.
  EXPECT_EQ(FrameRecord::make(kFrameAck, 0x802E, Bytes{'1', '4'}).bytes, r.bytes);
}

// Flipping either checksum byte drops the frame. Once the length is read, an A5 5A inside the
// payload is not taken as a new start. Garbage, or a header with a length of 65, is skipped and
// the frame after it is still found. Every input is fed whole, byte by byte and in threes, and the
// frame count must match each time.
TEST(DvrFrame, ParserCases) {
  const Bytes good = build(kFrameInd, 0x10, {2});
  ASSERT_EQ(good.size(), 10u);
  Bytes lowWrong = good;
  lowWrong[9] ^= 0x01;
  Bytes highWrong = good;
  highWrong[8] ^= 0x01;
  Bytes strayA5 = build(kFrameInd, 0x2E, {0xA5, 0x5A, 0xA5, 0x5A, 7});
  Bytes tooLong = {0xA5, 0x5A, 0x80, 0x00, 0x10, 0x00, 65};
  struct Case {
    const char* name;
    Bytes input;
    size_t frames;
  } cases[] = {
      {"one frame", good, 1},
      {"low checksum byte wrong", lowWrong, 0},
      {"high checksum byte wrong", highWrong, 0},
      {"stray A5 5A inside a payload", strayA5, 1},
      {"garbage then a frame", [&] { Bytes b{0x00, 0xA5, 0xA5, 0x13, 0x5A, 0xFF}; b.insert(b.end(), good.begin(), good.end()); return b; }(), 1},
      {"length above 64 then a frame", [&] { Bytes b = tooLong; b.insert(b.end(), good.begin(), good.end()); return b; }(), 1},
      {"bad frame then a good one", [&] { Bytes b = lowWrong; b.insert(b.end(), good.begin(), good.end()); return b; }(), 1},
      {"two frames back to back", [&] { Bytes b = good; b.insert(b.end(), strayA5.begin(), strayA5.end()); return b; }(), 2},
      {"truncated frame", Bytes(good.begin(), good.end() - 1), 0},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {0, 1, 3}) {  // whole, byte by byte, split across reads
      EXPECT_EQ(parseAll(c.input, chunk).size(), c.frames) << c.name << " chunk " << chunk;
    }
  }
  auto stray = parseAll(strayA5);
  ASSERT_EQ(stray.size(), 1u);
  EXPECT_EQ(stray[0].length(), 5);
  EXPECT_EQ(stray[0].payload()[4], 7);
}

// Even with no callback, the parser counts the bad frame as dropped and the good one as delivered.
TEST(DvrFrame, ParserCountsDroppedFrames) {
  Bytes bad = build(kFrameInd, 0x10, {2});
  ASSERT_EQ(bad.size(), 10u);
  bad[9] ^= 0xFF;
  FrameParser parser(nullptr);
  parser.feed(bad);
  parser.feed(build(kFrameInd, 0x10, {2}));
  EXPECT_EQ(parser.framesDropped(), 1u);
  EXPECT_EQ(parser.framesDelivered(), 1u);
}

}  // namespace
