// The broadcast folder's tables as the engine reads them: ARIB text, SDT,
// NIT, EIT and TOT through the file tuner, frequencies, the guide, and
// damaged or unusual input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "broadcast_fixture.h"
#include "live/arib_text.h"
#include "live/broadcast.h"
#include "live/caption_group.h"
#include "live/captions.h"
#include "live/live_monitor.h"
#include "live/si_tables.h"
#include "media_fixture.h"
#include "plat/text.h"
#include "zant/engine.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using zantsim::live::BroadcastIndex;
using zantsim::live::indexBroadcast;

// Passes the bytes with their size, so embedded zero bytes reach the decoder.
std::u16string aribDecoded(const std::string& bytes) {
  return zantsim::live::decodeAribText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each UTF-8 string, once encoded by the generator, must decode back exactly; the empty case
// checks that empty input gives empty output.
TEST(AribText, DecodesWhatTheGeneratorEncodes) {
  struct Case {
    const char* utf8;
  } cases[] = {{"NHK G"}, {"日本語字幕"}, {"ニュース7"}, {"Tunora テレビ 1"}, {"ひらがな と カタカナ"}, {""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(aribDecoded(broadcastgen::aribText(c.utf8)), plat::utf8ToUtf16(c.utf8));
  }
}

TEST(AribText, BrokenInputGivesWhatCanBeRead) {
  struct Case {
    std::string bytes;
    std::u16string expected;  // what must at least be there
  } cases[] = {
      {std::string("\x0E" "AB\x1B\x24", 5), u"AB"},          // escape sequence cut off
      {std::string("\x1B\x7F\x7F\x0E" "CD", 6), u""},        // unknown escape
      {std::string("\x0F\x30", 2), u""},                     // half a kanji
      {std::string(5000, '\x0E'), u""},                      // long run of shifts, cut at the limit
      {std::string("\x0E" "EF\x9B\x9B\x9B", 6), u"EF"},      // control bytes of the C1 area
  };
  for (const auto& c : cases) {
    const std::u16string got = aribDecoded(c.bytes);
    // Only a substring is required, so the decoder may drop or add text around it; u"" is found in
    // any string, so those cases only check that decoding returns and stays bounded.
    EXPECT_NE(got.find(c.expected), std::u16string::npos) << plat::utf16ToUtf8(got);
    EXPECT_LE(got.size(), zantsim::live::kMaxAribTextBytes);
  }
}

// Indexes a private broadcast folder directly with indexBroadcast at a fixed time, without loading
// the engine module.
class BroadcastIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeDeviceRoot("zlive");
    folder_ = root_ / "broadcast";
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  BroadcastIndex index() { return indexBroadcast(folder_.string(), now_); }

  // Searches every multiplex for the service id; null when absent, which the tests use to show a
  // file was skipped.
  const zantsim::ChannelInfo* service(const BroadcastIndex& index, uint16_t sid) {
    for (const auto& m : index.multiplexes)
      for (const auto& s : m.services)
        if (s->serviceId == sid) return s.get();
    return nullptr;
  }

  // True when any problem line contains the text, such as a file name or a phrase of the reason.
  static bool mentions(const BroadcastIndex& index, const std::string& what) {
    for (const auto& p : index.problems)
      if (p.find(what) != std::string::npos) return true;
    return false;
  }

  fs::path root_;
  fs::path folder_;
  // A fixed instant given in Unix milliseconds and converted, so guide times can be compared
  // exactly.
  plat::FileTime now_ = plat::unixMsToFileTime(1'780'000'000'000LL);
};

TEST_F(BroadcastIndexTest, ServicesAreNamedAndNumberedFromTheStreams) {
  auto a = multiplex(0x7FE0, "Tunora Sogo", 1, 27);
  a.services = {oneSegService(0x0588, "Sogo One", 0), fullSegService(0x0400, "Sogo HD", 1)};
  a.services[0].captionPid = 0x0130;
  auto b = multiplex(0x7FE1, "テレビ北", 4, 22);
  b.services = {oneSegService(0x05A8, "北ワンセグ", 0), oneSegService(0x05A9, "北ラジオ", 1)};
  // The second service of b has no video, SDT type 0x02 and scrambling; the expectations below
  // require kServiceDigitalAudio with scrambled set.
  b.services[1].videoPid = 0;
  b.services[1].sdtType = 0x02;
  b.services[1].scrambled = true;
  writeMultiplex(folder_ / "a.ts", a);
  writeMultiplex(folder_ / "b.ts", b);

  const BroadcastIndex index = this->index();
  // a.ts sorts before b.ts by name, yet b's multiplex must come first, so the order is by
  // frequency.
  ASSERT_EQ(index.multiplexes.size(), 2u);
  // By frequency: channel 22 before 27.
  EXPECT_EQ(index.multiplexes[0].transportStreamId, 0x7FE1);
  EXPECT_EQ(index.multiplexes[0].physicalChannel, 22u);
  EXPECT_EQ(index.multiplexes[0].networkName, u"テレビ北");
  // 479143 + 13 * 6000 = 557143 kHz, the same value as 473143 + 14 * 6000 used below for channel
  // 27.
  EXPECT_EQ(index.multiplexes[1].frequencyKHz, 479143u + (27 - 14) * 6000);

  // Service numbers follow the multiplex's remote key: key 1 gives 611 and 11, key 4 gives 641 and
  // 642. Only Sogo One, given a caption PID, expects a subtitle stream.
  struct Expect {
    uint16_t sid;
    std::u16string name;
    uint32_t number;
    bool oneSegment;
    uint32_t type;
    bool scrambled;
    uint32_t frequencyKHz;
    size_t subtitles;
  } expected[] = {
      {0x0588, u"Sogo One", 611, true, zant::kServicePartialTv, false, 473143 + (27 - 13) * 6000, 1},
      {0x0400, u"Sogo HD", 11, false, zant::kServiceDigitalTv, false, 473143 + (27 - 13) * 6000, 0},
      {0x05A8, u"北ワンセグ", 641, true, zant::kServicePartialTv, false, 473143 + (22 - 13) * 6000, 0},
      {0x05A9, u"北ラジオ", 642, true, zant::kServiceDigitalAudio, true, 473143 + (22 - 13) * 6000, 0},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.sid);
    const auto* s = service(index, e.sid);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, e.name);
    EXPECT_EQ(s->displayName, e.name);
    EXPECT_EQ(s->providerName, u"Tunora Test");
    EXPECT_EQ(s->serviceNumber, e.number);
    EXPECT_EQ(s->oneSegment, e.oneSegment);
    EXPECT_EQ(s->serviceType, e.type);
    EXPECT_EQ(s->scrambled, e.scrambled);
    EXPECT_EQ(s->frequencyKHz, e.frequencyKHz);
    size_t subtitles = 0;
    for (const auto& st : s->streams) subtitles += st.kind == zant::kStreamSubtitle;
    EXPECT_EQ(subtitles, e.subtitles);
    EXPECT_FALSE(s->multiplexPath.empty());
  }
}

// Frequency comes from the NIT's delivery descriptor, else from a channel number in the file name,
// else the first channel not yet taken; a frequency already claimed makes the file skipped.
TEST_F(BroadcastIndexTest, FrequencyFromTheNetworkTableTheNameOrTheOrder) {
  struct Case {
    const char* file;
    int nitChannel;  // 0: no delivery descriptor
    bool nit;
    uint32_t expectedChannel;  // 0: skipped
  } cases[] = {
      {"a-first.ts", 30, true, 30},
      {"b-clash.ts", 30, true, 0},    // the same frequency as a-first: skipped
      {"c-ch44.ts", 0, false, 44},    // no NIT: the channel in the name
      {"d-plain.ts", 0, true, 13},    // NIT without frequency, no number: the first free channel
      {"e-plain.ts", 0, false, 14},   // and the next
  };
  // Each file gets its own tsid from 0x7F00 up and a service id one higher, so the second loop
  // finds each service by recomputing the same ids.
  uint16_t tsid = 0x7F00;
  for (const auto& c : cases) {
    auto m = multiplex(tsid, "Net", 3, c.nitChannel);
    m.withNit = c.nit;
    m.services = {oneSegService(static_cast<uint16_t>(tsid + 1), std::string("S ") + c.file, 0)};
    writeMultiplex(folder_ / c.file, m);
    ++tsid;
  }
  // The expectations require a-first to keep channel 30 and b-clash to be dropped, and d-plain and
  // e-plain to take 13 and 14 in turn.
  const BroadcastIndex index = this->index();
  tsid = 0x7F00;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto* s = service(index, static_cast<uint16_t>(tsid + 1));
    ++tsid;
    // A skipped file leaves no service and must be named in a problem line.
    if (c.expectedChannel == 0) {
      EXPECT_FALSE(s);
      EXPECT_TRUE(mentions(index, c.file));
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->physicalChannel, c.expectedChannel);
    // E.g. channel 44: 473143 + 31 * 6000 = 659143 kHz; channel 13 gives 473143.
    EXPECT_EQ(s->frequencyKHz, 473143 + (c.expectedChannel - 13) * 6000);
  }
}

TEST_F(BroadcastIndexTest, BadFilesAreSkippedWithAReason) {
  auto good = multiplex(0x7FE0, "Good", 1, 20);
  good.services = {oneSegService(0x0101, "Good One", 0)};
  writeMultiplex(folder_ / "good.ts", good);
  writeFile(folder_ / "empty.ts", {});
  const std::string text = "this is not a transport stream\n";
  writeFile(folder_ / "notes.txt", tsgen::Bytes(text.begin(), text.end()));
  // 64 KiB from a fixed-seed linear congruential step, so the noise is the same on every run.
  tsgen::Bytes noise(64 * 1024);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  writeFile(folder_ / "noise.ts", noise);
  // Sync bytes but no PAT at all.
  tsgen::TsWriter nulls;
  nulls.writeNullPackets(200);
  writeFile(folder_ / "nulls.ts", nulls.bytes());

  const BroadcastIndex index = this->index();
  // Only the good multiplex survives, and each of the other four files must be named in a problem.
  ASSERT_EQ(index.multiplexes.size(), 1u);
  EXPECT_EQ(index.multiplexes[0].services.front()->name, u"Good One");
  for (const char* f : {"empty.ts", "notes.txt", "noise.ts", "nulls.ts"}) EXPECT_TRUE(mentions(index, f)) << f;
}

TEST_F(BroadcastIndexTest, DamagedOrMissingTablesLeaveWhatCanBeUsed) {
  // With neither SDT nor NIT and no frequency, the name falls back to the hex service id and the
  // channel to the first free one, 13.
  auto m = multiplex(0x7FE5, "Net", 5, 0);
  m.withSdt = false;
  m.withNit = false;
  m.services = {oneSegService(0x0590, "unused", 0)};
  writeMultiplex(folder_ / "bare.ts", m);
  // A multiplex whose SDT sections all fail their CRC: services keep numbered names.
  auto d = multiplex(0x7FE6, "Net", 6, 25);
  d.services = {oneSegService(0x05B0, "Damaged", 0)};
  std::string error;
  tsgen::Bytes bytes = broadcastgen::buildMultiplex(d, error);
  // Walks 188-byte packets and reads the 13-bit PID from bytes 1 and 2, e.g. 0x40 0x11 gives
  // 0x0011; each packet on that PID gets byte 20 XORed.
  for (size_t pos = 0; pos + 188 <= bytes.size(); pos += 188) {
    const uint16_t pid = static_cast<uint16_t>((bytes[pos + 1] & 0x1F) << 8 | bytes[pos + 2]);
    if (pid == 0x0011) bytes[pos + 20] ^= 0x5A;
  }
  writeFile(folder_ / "damaged.ts", bytes);

  const BroadcastIndex index = this->index();
  const auto* bare = service(index, 0x0590);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->name, u"Service 0x0590");
  EXPECT_EQ(bare->physicalChannel, 13u);
  const auto* damaged = service(index, 0x05B0);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->name, u"Service 0x05B0");
  // The damaged file still takes channel 25 from its intact NIT.
  EXPECT_EQ(damaged->physicalChannel, 25u);
  EXPECT_TRUE(mentions(index, "damaged table sections"));
}

TEST_F(BroadcastIndexTest, TheGuideComesFromTheEitMovedToNow) {
  auto m = multiplex(0x7FE0, "Net", 1, 27);
  auto s = oneSegService(0x0588, "Guide One", 0);
  const tsgen::UtcTime recorded{2026, 3, 1, 20, 55, 0};  // JST
  m.tot = recorded;
  s.events.push_back({0x1001, {2026, 3, 1, 20, 0, 0}, 3600, "Evening News", "Today's news", "Anchor: A. Test", 0x00, 0});
  s.events.push_back({0x1002, {2026, 3, 1, 21, 0, 0}, 1800, "Late Film", "A film", "", 0x60, 15});
  s.events.push_back({0x1003, {2026, 3, 1, 21, 30, 0}, 1800, "天気", "", "", -1, 0});
  m.services = {s};
  writeMultiplex(folder_ / "guide.ts", m);

  const BroadcastIndex index = this->index();
  const auto* svc = service(index, 0x0588);
  ASSERT_TRUE(svc);
  ASSERT_EQ(svc->guide.size(), 3u);
  ASSERT_EQ(svc->programmes.size(), 3u);
  // The recording's 20:55 JST is now: the first event started 55 minutes ago.
  const plat::FileTime minute = 60 * plat::kFileTimePerSecond;
  // The gap between the recording's TOT and now_ moves every event: 20:00 is 55 minutes before
  // 20:55 and 21:00 five minutes after.
  EXPECT_EQ(svc->guide[0].startUtc, now_ - 55 * minute);
  EXPECT_EQ(svc->guide[1].startUtc, now_ + 5 * minute);
  EXPECT_EQ(svc->guide[2].durationSeconds, 1800u);
  EXPECT_EQ(svc->programmes[0].title, u"Evening News");
  EXPECT_NE(svc->programmes[0].description.find(u"Today's news"), std::u16string::npos);
  EXPECT_NE(svc->programmes[0].description.find(u"Anchor: A. Test"), std::u16string::npos);
  EXPECT_EQ(svc->programmes[1].minimumAge, 15u);
  EXPECT_EQ(svc->guide[1].genre, 0x60);
  EXPECT_EQ(svc->programmes[2].title, u"天気");
  // The recording's TOT maps onto now_ itself.
  EXPECT_EQ(svc->liveEpochUtc, now_);

  // The schedule the engine serves: the present programme is the news.
  const auto schedule = zantsim::scheduleFor(*svc, now_, 540);
  ASSERT_EQ(schedule.size(), 3u);
  EXPECT_TRUE(schedule[0].startUtc <= now_ && now_ < schedule[0].endUtc());
  // The id packs the service id in the high 16 bits and the event id in the low: 0x0588 << 16 |
  // 0x1001 = 0x05881001.
  EXPECT_EQ(schedule[0].id, (0x0588u << 16) | 0x1001);
}

TEST_F(BroadcastIndexTest, AnEitWithThousandsOfEventsIsBounded) {
  auto m = multiplex(0x7FE0, "Net", 1, 27);
  auto s = oneSegService(0x0588, "Busy", 0);
  // Event i starts i minutes after midnight and lasts 60 s, e.g. i = 1500 lands on day 2 at 01:00.
  for (int i = 0; i < 3000; ++i) {
    tsgen::UtcTime t{2026, 3, 1, 0, 0, 0};
    const int minutes = i;
    t.day += minutes / 1440;
    t.hour = minutes / 60 % 24;
    t.minute = minutes % 60;
    s.events.push_back({static_cast<uint16_t>(i + 1), t, 60, "E" + std::to_string(i), "", "", -1, 0});
  }
  m.services = {s};
  writeMultiplex(folder_ / "busy.ts", m);
  const BroadcastIndex index = this->index();
  const auto* svc = service(index, 0x0588);
  ASSERT_TRUE(svc);
  // The guide is cut at kMaxEventsPerService and the cut is reported.
  EXPECT_EQ(svc->guide.size(), zantsim::live::kMaxEventsPerService);
  EXPECT_TRUE(mentions(index, "guide events beyond"));
}

TEST_F(BroadcastIndexTest, AnEmptyOrMissingFolder) {
  // The folder made in SetUp exists but holds nothing.
  EXPECT_TRUE(index().multiplexes.empty());
  EXPECT_TRUE(mentions(index(), "no recordings"));
  // A path never created must be reported as not a folder, not as an empty one.
  const BroadcastIndex missing = indexBroadcast((root_ / "nowhere").string(), now_);
  EXPECT_TRUE(missing.multiplexes.empty());
  EXPECT_TRUE(mentions(missing, "not a folder"));
}


TEST(CaptionPes, DecodesStatementsAndRefusesBrokenPackets) {
  const tsgen::Bytes good = broadcastgen::captionPes(90000, "字幕のテスト 1");
  const tsgen::Bytes clear = broadcastgen::captionPes(180000, "");
  tsgen::Bytes wrongStream = good;
  // Byte 3 is the stream id; a video stream id replaces private stream 1.
  wrongStream[3] = 0xE0;
  // Eight bytes end just before the header data length at offset 8.
  tsgen::Bytes shortHeader(good.begin(), good.begin() + 8);
  tsgen::Bytes headerPastEnd = good;
  // Byte 8 is the header data length (payload at 9 + byte 8, as used below); 0xF0 points past the
  // packet's end.
  headerPastEnd[8] = 0xF0;
  tsgen::Bytes cutGroup(good.begin(), good.end() - 6);  // the data group loses its end and CRC
  struct Case {
    const char* name;
    const tsgen::Bytes* pes;
    bool decoded;
    std::u16string text;
    uint64_t pts;
  } cases[] = {
      {"statement", &good, true, u"字幕のテスト 1", 90000},
      {"clearing statement", &clear, true, u"", 180000},
      {"not private stream 1", &wrongStream, false, u"", 0},
      {"header cut", &shortHeader, false, u"", 0},
      {"header longer than the packet", &headerPastEnd, false, u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto st = zantsim::live::decodeCaptionPes(c.pes->data(), c.pes->size(), true);
    ASSERT_EQ(st.has_value(), c.decoded);
    if (!st) continue;
    EXPECT_EQ(st->text(), c.text);
    ASSERT_TRUE(st->pts);
    EXPECT_EQ(*st->pts, c.pts);
    if (!c.text.empty()) {
      ASSERT_FALSE(st->regions.empty());
      EXPECT_GT(st->planeWidth, 0);
      // Decoded text regions must carry a white foreground, 0xFFFFFF.
      EXPECT_EQ(st->regions.front().foreground, 0xFFFFFFu);
    }
  }
  // A cut data group never crashes; whatever comes back is bounded.
  const auto cut = zantsim::live::decodeCaptionPes(cutGroup.data(), cutGroup.size(), true);
  // The cut group may decode or not; only a bound on its regions is asserted.
  if (cut) {
    EXPECT_LE(cut->regions.size(), 64u);
  }
}

// A caption PES built unit by unit, with every length and the CRC open to
// damage: what a broken broadcast or a cut recording may carry.
struct CaptionPesParts {
  std::vector<tsgen::Bytes> units;  // each a whole data unit (separator, parameter, size, bytes)
  int loopLengthDelta = 0;          // added to the true data unit loop length
  int groupSizeDelta = 0;           // added to the true data group size
  // When false, the CRC is XORed with 0x5A5A so its check fails.
  bool crcRight = true;
};

// Writes separator, parameter, a 24-bit big-endian size and the bytes; sizeDelta changes only the
// written size, e.g. 18 bytes with delta 1 declare 19.
tsgen::Bytes dataUnit(uint8_t parameter, const tsgen::Bytes& bytes, int sizeDelta = 0) {
  const uint32_t size = static_cast<uint32_t>(static_cast<int>(bytes.size()) + sizeDelta);
  // Sized once and filled in place (growing it by inserts trips GCC's -O3 overread check).
  tsgen::Bytes u(5 + bytes.size());
  u[0] = 0x1F;
  u[1] = parameter;
  u[2] = static_cast<uint8_t>(size >> 16);
  u[3] = static_cast<uint8_t>(size >> 8);
  u[4] = static_cast<uint8_t>(size);
  std::copy(bytes.begin(), bytes.end(), u.begin() + 5);
  return u;
}

// Wraps the units in a statement with a 24-bit loop length, that in a data group with a 16-bit
// size and a CRC, and the group in a PES packet; the deltas change only the declared lengths.
tsgen::Bytes captionPesOf(const CaptionPesParts& parts) {
  tsgen::Bytes loop;
  for (const auto& u : parts.units) loop.insert(loop.end(), u.begin(), u.end());
  const uint32_t loopLength = static_cast<uint32_t>(static_cast<int>(loop.size()) + parts.loopLengthDelta);
  tsgen::Bytes statement{0x3F, static_cast<uint8_t>(loopLength >> 16), static_cast<uint8_t>(loopLength >> 8),
                         static_cast<uint8_t>(loopLength)};
  statement.insert(statement.end(), loop.begin(), loop.end());
  const uint32_t groupSize = static_cast<uint32_t>(static_cast<int>(statement.size()) + parts.groupSizeDelta);
  // Only the low 16 bits of the group size are written.
  tsgen::Bytes group{0x04, 0x00, 0x00, static_cast<uint8_t>(groupSize >> 8), static_cast<uint8_t>(groupSize)};
  group.insert(group.end(), statement.begin(), statement.end());
  // The CRC covers the group header and statement and is appended high byte first.
  uint16_t crc = zantsim::live::captionCrc16(group.data(), group.size());
  if (!parts.crcRight) crc ^= 0x5A5A;
  group.push_back(static_cast<uint8_t>(crc >> 8));
  group.push_back(static_cast<uint8_t>(crc));
  // A fixed 17-byte header; bytes 4 and 5 take the PES length once the group is appended.
  tsgen::Bytes pes{0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0xFF, 0xF0};
  pes.insert(pes.end(), group.begin(), group.end());
  // Counts every byte after the first six, e.g. the 17-byte header plus a 30-byte group gives 41.
  const size_t pesLength = pes.size() - 6;
  pes[4] = static_cast<uint8_t>(pesLength >> 8);
  pes[5] = static_cast<uint8_t>(pesLength);
  return pes;
}

// Every length the caption parser would trust is checked first: a unit longer
// than its loop once made the parser copy past its buffer.
TEST(CaptionPes, LengthsAndCrcAreCheckedBeforeTheParserSeesThem) {
  const tsgen::Bytes text{0x0C, 0x1B, 0x24, 0x42, 0x1B, 0x29, 0x4A, 0x1B, 0x2A, 0x30, 0x1B, 0x2B, 0x20, 0x70,
                          0x0E, 0x41, 0x42, 0x43};  // clear screen, character sets, "ABC"
  const tsgen::Bytes pattern(40, 0x55);
  tsgen::Bytes manyPatterns{0x7F};  // 127 character codes, each with a font of 255 pixels wide
  for (int i = 0; i < 40; ++i) manyPatterns.insert(manyPatterns.end(), {0x21, static_cast<uint8_t>(0x21 + i), 0x01, 0x00, 0x02, 0xFF, 0xFF});
  // Each broken case makes one declared length or the CRC disagree with the bytes, and must be
  // refused whole, not partly decoded.
  struct Case {
    const char* name;
    CaptionPesParts parts;
    bool decoded;
  } cases[] = {
      {"one statement body", {{dataUnit(0x20, text)}}, true},
      {"unit longer than the loop", {{dataUnit(0x20, text, 1400)}}, false},
      {"unit size past the loop by one", {{dataUnit(0x20, text, 1)}}, false},
      {"loop longer than the group", {{dataUnit(0x20, text)}, 200}, false},
      {"loop shorter than its units", {{dataUnit(0x20, text)}, -3}, false},
      {"group longer than the packet", {{dataUnit(0x20, text)}, 0, 300}, false},
      {"wrong CRC", {{dataUnit(0x20, text)}, 0, 0, false}, false},
      {"no unit separator", {{tsgen::Bytes{0x1E, 0x20, 0x00, 0x00, 0x00}}}, false},
      {"pattern units are left out, the text stays", {{dataUnit(0x30, manyPatterns), dataUnit(0x20, text), dataUnit(0x31, pattern)}}, true},
      {"empty loop", {{}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tsgen::Bytes pes = captionPesOf(c.parts);
    const auto st = zantsim::live::decodeCaptionPes(pes.data(), pes.size(), true);
    ASSERT_EQ(st.has_value(), c.decoded);
    if (st) {
      // Every decoded case must read "ABC", including the one where pattern units surround the
      // text.
      EXPECT_EQ(st->text(), u"ABC");
    }
  }
}

// The check hands on the same statement it was given, rebuilt without the
// private header bytes and with a new CRC.
TEST(CaptionPes, TheCheckedPayloadKeepsTheStatement) {
  const tsgen::Bytes good = broadcastgen::captionPes(90000, "字幕のテスト 1");
  // The payload starts after nine fixed bytes plus the header data length held in byte 8.
  const size_t payloadAt = 9 + good[8];
  const auto checked = zantsim::live::checkedCaptionPayload(good.data() + payloadAt, good.size() - payloadAt);
  ASSERT_TRUE(checked);
  // For a generator-built packet the checked payload equals the input bytes unchanged.
  EXPECT_EQ(*checked, tsgen::Bytes(good.begin() + static_cast<std::ptrdiff_t>(payloadAt), good.end()));
}

TEST(CaptionTrack, StatementsBecomeCurrentByThePicturesTime) {
  zantsim::live::CaptionTrack track;
  auto statement = [](uint64_t pts, const char* text) {
    const tsgen::Bytes pes = broadcastgen::captionPes(pts, text);
    return *zantsim::live::decodeCaptionPes(pes.data(), pes.size(), true);
  };
  const uint64_t nearWrap = (uint64_t{1} << 33) - 45000;  // half a second before the 33-bit clock wraps
  track.push(statement(nearWrap, "first"));
  track.push(statement(45000, "second"));  // one second later, after the wrap
  track.push(statement(90000, ""));        // clears
  struct Step {
    int64_t picture;
    std::u16string shown;
  } steps[] = {
      {static_cast<int64_t>(nearWrap) - 9000, u""},
      {static_cast<int64_t>(nearWrap), u"first"},
      {0, u"first"},
      {45000, u"second"},
      {89999, u"second"},
      {90000, u""},
  };
  // Picture 0 lies just after the wrap, after nearWrap, so "first" stays until 45000, which is
  // 90000 ticks past nearWrap.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.picture);
    track.advanceTo(s.picture);
    const auto current = track.current();
    EXPECT_EQ(current ? current->text() : u"", s.shown);
  }
  // clear also drops statements not yet current, so nothing shows at 200000.
  track.push(statement(100000, "again"));
  track.clear();
  track.advanceTo(200000);
  EXPECT_FALSE(track.current());
}

TEST(CaptionTrack, PaintsOnlyWhenShownAndOverThePicture) {
  zantsim::live::CaptionTrack track;
  const tsgen::Bytes pes = broadcastgen::captionPes(0, "TEST");
  track.push(*zantsim::live::decodeCaptionPes(pes.data(), pes.size(), true));
  track.advanceTo(1);
  const int aw = 320, ah = 240;
  // 4:2:0 planes: luma 16 everywhere, chroma at 128.
  std::vector<uint8_t> y(aw * ah, 16), u(aw * ah / 4, 128), v(aw * ah / 4, 128);
  // The picture rectangle starts at row 30 and is 180 rows high, so rows 30 to 209; text anywhere
  // else counts as outside.
  track.paint(y.data(), u.data(), v.data(), aw, ah, 0, 30, 320, 180);
  EXPECT_EQ(std::count(y.begin(), y.end(), 16), aw * ah) << "drawn while captions are off";
  track.setShown(true);
  track.paint(y.data(), u.data(), v.data(), aw, ah, 0, 30, 320, 180);
  size_t bright = 0, outside = 0;
  for (int row = 0; row < ah; ++row)
    for (int x = 0; x < aw; ++x)
      if (y[static_cast<size_t>(row) * aw + x] > 200) {
        ++bright;
        if (row < 30 || row >= 210) ++outside;
      }
  // Luma above 200 counts as caption text.
  EXPECT_GT(bright, 20u) << "white caption text";
  EXPECT_EQ(outside, 0u) << "text outside the picture";
}


TEST(BroadcastTime, TheTablesTimeWithTheShiftInTheLoopNearestNow) {
  using zantsim::live::broadcastTimeOf;
  constexpr plat::FileTime s = plat::kFileTimePerSecond;
  const plat::FileTime now = 1000000 * s;
  struct Case {
    const char* what;
    plat::FileTime table;
    int64_t shift;
    uint64_t loopMs;
    plat::FileTime expected;
  } cases[] = {
      {"shift only", 400000 * s, 600000 * s, 0, now},
      {"a table 3 s ahead keeps its 3 s", 400003 * s, 600000 * s, 30000, now + 3 * s},
      {"the fifth pass of a 30 s recording", 400000 * s - 120 * s, 600000 * s, 30000, now},
      {"read just before the loop's end", 400000 * s - 29 * s, 600000 * s, 30000, now + 1 * s},
      {"no loop length: the table as it is", 400000 * s - 120 * s, 600000 * s, 0, now - 120 * s},
      {"a negative shift", 1600000 * s, -static_cast<int64_t>(600000 * s), 60000, now},
  };
  // Table time plus shift is moved by whole loops to the value nearest now: now - 120 s with a 30
  // s loop moves four loops to now, and now - 29 s moves one loop to now + 1 s.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(broadcastTimeOf(c.table, c.shift, c.loopMs, now), c.expected);
  }
}

}  // namespace
}  // namespace enginetest
