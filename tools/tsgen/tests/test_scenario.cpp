// The scenario reader: what a good scenario writes, and the error each bad
// line gets (its line number, its command and what is wrong).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "scenario.h"

namespace tsgen {
namespace {

Bytes run(const std::string& text, const ScenarioOptions& options = {}) {
  std::istringstream in(text);
  return runScenario(in, options);
}

// Returns the ScenarioError message, or "(no error)" when the scenario runs; other exceptions
// reach the test framework.
std::string errorOf(const std::string& text, const ScenarioOptions& options = {}) {
  try {
    run(text, options);
  } catch (const ScenarioError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Scenario, WritesWhatTheWriterWould) {
  // The expected bytes come from calling the writer directly, with the same size and padding, in
  // the order the scenario lines should produce them.
  TsWriter writer(204, 0x47);
  writer.writeSection(0, makePat(0x7FE1, {{0x400, 0x1FC8}}));
  // pcr count=2 from 100 uses the default step 3600; only the first packet is flagged
  // discontinuous.
  writer.writePcrPacket(0x111, 100, 0, true);
  writer.writePcrPacket(0x111, 100 + 3600);
  writer.writeNullPackets(2);
  writer.writeSection(0, makePat(0x7FE1, {{0x400, 0x1FC8}}));  // the table cycle again
  writer.writeGarbage(Bytes(3, 0xAB));
  // One text covering comment lines, trailing comments, a blank line, a quoted value, a trailing
  // CR and bare values.
  const Bytes got = run(
      "# a comment line\n"
      "packet_size 204\n"
      "padding 0x47\n"
      "pat tsid=0x7FE1 program=\"0x400:0x1FC8\"   # trailing comment\n"
      "\n"
      "pcr pid=0x111 start=100 count=2 discontinuity=1\r\n"
      "null 2\n"
      "repeat 1\n"
      "garbage 3 byte=0xAB\n");
  EXPECT_EQ(got, writer.bytes());
}

TEST(Scenario, BadLinesNameTheirLineCommandAndFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each case is one scenario and the start of the error its first bad line must produce.
  const Case cases[] = {
      {"bogus x=1", "line 1 (bogus): unknown command"},
      {"\n# note\npat program=1:0x100", "line 3 (pat): missing tsid="},
      {"pat tsid=0x10000", "line 1 (pat): bad number '0x10000'"},
      {"pat tsid=12abc", "line 1 (pat): bad number '12abc'"},
      {"pat tsid=1 program=1", "line 1 (pat): program=NUMBER:PID"},
      {"pat tsid=1 program=1:0x2000", "line 1 (pat): bad number '0x2000'"},
      {"null 1\npacket_size 204", "line 2 (packet_size): must come before any packet"},
      {"packet_size 190", "line 1 (packet_size): packet size is 188, 192 or 204"},
      {"pmt pid=0x100 program=1 pcr=0x101 stream=0x1b", "line 1 (pmt): stream=TYPE:PID"},
      {"pmt pid=0x100 program=1 pcr=0x101 stream=0x1b:0x101:colour=red", "line 1 (pmt): stream option 'colour'"},
      {"pmt pid=0x100 program=1 pcr=0x101 desc=0x09", "line 1 (pmt): desc=TAG/LENGTH"},
      {"tdt time=2026-12-11 15:30:00", "line 1 (tdt): time must be YYYY-MM-DDTHH:MM:SSZ"},
      {"int pid=0x113 platform=1 target=239.1.2:1:1", "line 1 (int): bad IPv4 address '239.1.2'"},
      {"mpe pid=0x113 dst=239.1.2.3", "line 1 (mpe): dst=IP:PORT src=IP:PORT"},
      {"ffmpeg seconds=nan", "line 1 (ffmpeg): seconds must be in (0, 600]"},
      {"ffmpeg seconds=0", "line 1 (ffmpeg): seconds must be in (0, 600]"},
      {"ffmpeg seconds=two", "line 1 (ffmpeg): bad number 'two'"},
      {"ffmpeg seconds=2s", "line 1 (ffmpeg): bad number '2s'"},
  };
  for (const Case& c : cases) {
    const std::string error = errorOf(c.text);
    // rfind at position 0 tests for a prefix, so cases can quote only the start of longer messages
    // such as the pmt stream usage text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

// Untrusted scenarios run with a size limit and without the ffmpeg program:
// a command asking for far more than the limit fails as soon as the stream
// passes it, before the memory is spent.
TEST(Scenario, LimitsForUntrustedScenarios) {
  ScenarioOptions limited;
  // Ten 188-byte packets. null 10 fills exactly 1880 bytes and passes because the check is
  // strictly greater, while null 11 fails.
  limited.maxBytes = 188 * 10;
  limited.allowFfmpeg = false;
  struct Case {
    const char* text;
    const char* error;  // null: runs
  };
  // Each large count here is within its command's own cap, so it is the byte limit that stops the
  // run.
  const Case cases[] = {
      {"null 10", nullptr},
      {"null 11", "line 1 (null): stream above 1880 bytes"},
      {"null 1000000", "line 1 (null): stream above 1880 bytes"},
      {"pcr pid=0x100 start=0 count=1000000", "line 1 (pcr): stream above 1880 bytes"},
      {"pat tsid=1 program=1:0x100\nrepeat 100000", "line 2 (repeat): stream above 1880 bytes"},
      {"mpe pid=0x200 dst=239.0.0.1:5000 count=1000000", "line 1 (mpe): stream above 1880 bytes"},
      {"garbage 100000", "line 1 (garbage): stream above 1880 bytes"},
      {"repeat 100000", nullptr},  // an empty cycle writes nothing
      {"ffmpeg seconds=1", "line 1 (ffmpeg): ffmpeg is not allowed here"},
  };
  for (const Case& c : cases) {
    if (c.error == nullptr) {
      // A null error means the scenario must run under the limits without throwing.
      EXPECT_NO_THROW(run(c.text, limited)) << c.text;
    } else {
      EXPECT_EQ(errorOf(c.text, limited), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace tsgen
