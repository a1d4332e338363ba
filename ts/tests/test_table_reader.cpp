// The table reader: CRC and length checks in front of the parsers, the table
// and invalid-section handlers, the counters; fed through the real
// demultiplexer from generated streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"
#include "ts/table_reader.h"

namespace ts::si {
namespace {

// Each callback appends one line of text, so a test compares the whole outcome as a single string.
// The invalid-section line takes the table id from the section's first byte and adds the byte
// count it was handed.
struct Recorder : TableHandler, InvalidSectionHandler {
  std::vector<std::string> events;
  void onPat(uint16_t pid, const Pat& pat) override {
    events.push_back("PAT " + std::to_string(pid) + " ts " + std::to_string(pat.transportStreamId));
  }
  void onPmt(uint16_t pid, const Pmt& pmt) override {
    events.push_back("PMT " + std::to_string(pid) + " program " + std::to_string(pmt.programNumber) + " streams " +
                     std::to_string(pmt.streams.size()));
  }
  void onInt(uint16_t pid, const IntTable& t) override { events.push_back("INT " + std::to_string(t.platformId)); }
  void onTdt(uint16_t, const Tdt& t) override { events.push_back("TDT " + std::to_string(t.time.year)); }
  void onTot(uint16_t, const Tot& t) override { events.push_back("TOT " + std::to_string(t.time.hour)); }
  void onInvalidSection(uint16_t pid, SectionError error, const uint8_t* s, size_t n) override {
    events.push_back(std::string(error == SectionError::kCrc ? "bad CRC " : "malformed ") + std::to_string(pid) +
                     " table " + std::to_string(s[0]) + " length " + std::to_string(n));
  }
};

// Flips the lowest bit of one byte. The section is taken by value, so the caller's copy stays
// intact and the stored CRC no longer matches.
tsgen::Bytes corrupted(tsgen::Bytes section, size_t at) {
  section[at] ^= 0x01;
  return section;
}

// A PMT with a good CRC whose program_info_length runs past the section: only
// the parser's length check can refuse it.
tsgen::Bytes pmtWithLyingLoopLength() {
  // The four body bytes are PCR_PID and program_info_length. Total length is 8 header bytes, 4
  // body bytes and 4 CRC bytes, which gives the 16 the test expects.
  return tsgen::longSection(0x02, 1, 0, 0, 0, {0xE1, 0x01, 0xF0, 0x64});
}

// Every case is followed by a private section the reader does not know. So `sections` counts only
// the one known table, and that second section must land in `ignored` without producing an event.
TEST(TableReader, TablesThroughTheDemuxAndRefusedSections) {
  const tsgen::UtcTime noon{2024, 5, 6, 12, 30, 0};
  const tsgen::Bytes pmt = tsgen::makePmt(1, 0x101, {}, {{0x1B, 0x111, {}}, {0x0F, 0x112, {}}});
  struct Case {
    const char* name;
    uint16_t pid;
    tsgen::Bytes section;
    std::string expected;
  };
  // Expected lengths are whole sections. For example, the TOT with no descriptors is 3 + 5 time
  // bytes + 2 loop-length bytes + 4 CRC bytes = 14, and the INT's platform id 0x123456 prints as
  // 1193046.
  const Case cases[] = {
      {"PAT", 0, tsgen::makePat(7, {{1, 0x100}}), "PAT 0 ts 7"},
      {"PMT", 0x100, pmt, "PMT 256 program 1 streams 2"},
      {"TDT (no CRC)", 0x14, tsgen::makeTdt(noon), "TDT 2024"},
      {"TOT", 0x14, tsgen::makeTot(noon, {}), "TOT 12"},
      {"INT", 0x300, tsgen::makeInt(0x123456, 1, 0, {}, {}), "INT 1193046"},
      {"PAT, CRC broken", 0, corrupted(tsgen::makePat(7, {{1, 0x100}}), 9), "bad CRC 0 table 0 length 16"},
      {"PMT, CRC broken", 0x100, corrupted(pmt, 5), "bad CRC 256 table 2 length " + std::to_string(pmt.size())},
      {"TOT, CRC broken", 0x14, corrupted(tsgen::makeTot(noon, {}), 4), "bad CRC 20 table 115 length 14"},
      {"PMT, loop length past the end", 0x100, pmtWithLyingLoopLength(), "malformed 256 table 2 length 16"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    TableReader reader(recorder, &recorder);
    testing::DemuxPtr demux(demux::SectionDemux::create(nullptr));
    // `kAllPids` hands sections from every PID to the static handler, with the reader as its
    // context.
    demux->addSectionFilter(demux::kAllPids, &TableReader::sectionHandler, &reader);
    tsgen::TsWriter w;
    w.writeSection(c.pid, c.section);
    w.writeSection(0x500, testing::privateSection(0x90, 30));  // a table the reader does not know
    testing::finish(w);
    demux->feed(w.bytes().data(), w.bytes().size());
    // ASSERT rather than EXPECT, so `events[0]` is only read when exactly one event exists.
    ASSERT_EQ(recorder.events.size(), 1u) << c.name;
    EXPECT_EQ(recorder.events[0], c.expected) << c.name;
    const TableCounters& n = reader.counters();
    EXPECT_EQ(n.sections, 1u) << c.name;
    EXPECT_EQ(n.ignored, 1u) << c.name;
    // A refused section still counts in `sections`, and exactly one of the two error counters goes
    // up, depending on the refusal kind.
    EXPECT_EQ(n.crcErrors, c.expected.starts_with("bad CRC") ? 1u : 0u) << c.name;
    EXPECT_EQ(n.malformed, c.expected.starts_with("malformed") ? 1u : 0u) << c.name;
  }
}

// The same reader parses a three-stream PMT and then a one-stream PMT. Seeing one stream in the
// second event shows the stream list is not appended across calls.
TEST(TableReader, ReusedRecordsCarryNothingOver) {
  Recorder recorder;
  TableReader reader(recorder);
  const auto big = tsgen::makePmt(1, 0x101, {}, {{0x1B, 0x111, {}}, {0x0F, 0x112, {}}, {0x06, 0x113, {}}});
  const auto small = tsgen::makePmt(2, 0x201, {}, {{0x1B, 0x211, {}}});
  reader.read(0x100, big.data(), big.size());
  reader.read(0x200, small.data(), small.size());
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[1], "PMT 512 program 2 streams 1");
}

}  // namespace
}  // namespace ts::si
