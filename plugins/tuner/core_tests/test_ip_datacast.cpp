// The IP datacast mode (mode 1) through the exports: the broadcast time from
// the time tables, and the checks of the IP operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_tuner.h"
#include "ip_datacast.h"
#include "plat/clock.h"
#include "temp_device.h"
#include "test_host.h"
#include "tsgen.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tapfeed::BroadcastTime;
using tapfeed::IpFilterRequest;

// A stream of sections on PID 0x14, followed by null packets so the last
// table packet is followed by a packet start.
Bytes timeStream(const std::vector<Bytes>& sections) {
  tsgen::TsWriter writer;
  for (const auto& s : sections) writer.writeSection(0x14, s);
  writer.writeNullPackets(4);
  return writer.take();
}

// Builds a TOT with one local time offset entry, where only the country and the offset in minutes
// vary between calls and the other entry fields are fixed.
Bytes tot(const tsgen::UtcTime& time, int offsetMinutes, const std::string& country) {
  return tsgen::makeTot(time, {tsgen::localTimeOffsetDescriptor({{country, 0, offsetMinutes, {2027, 3, 1, 0, 0, 0}, 0}})});
}

// Because r is value-initialized, a shorter address stays zero-terminated, while one as long as
// the field fills it with no terminator; kind 0 is IPv4 and kind 1 is rejected with 2 in the
// filter checks.
IpFilterRequest filterRequest(const std::string& address, uint32_t kind = 0, uint32_t port = 5000) {
  IpFilterRequest r{};
  r.addressKind = kind;
  std::memcpy(r.address, address.data(), std::min(address.size(), sizeof r.address));
  r.platformId = -1;
  r.port = port;
  return r;
}

// Does nothing, because the filter checks only need a callback of the stream-callback shape and no
// datagram ever reaches it.
void onDatagram(void*, const void*, uint32_t, uint32_t, const uint8_t*, uint32_t) {}

class IpDatacastTest : public ::testing::Test {
 protected:
  // The clock must stay declared before useClock, since members are built in order and useClock
  // takes the clock by reference when it is constructed.
  plat::VirtualClock clock;
  plat::ScopedClock useClock{clock};
  TempDevice device;
  TestHost host;

  // Opens mode 1, plays the stream to its end.
  void play(const Bytes& stream) {
    // Reset endEvents under the host mutex before tuning, so the wait below sees the end of this
    // stream and not a count left over from an earlier play.
    host.installCallbacks();
    ASSERT_EQ(host.open(1), 0);
    {
      std::lock_guard<std::mutex> lock(host.mutex);
      host.endEvents = 0;
    }
    ASSERT_EQ(host.tune(device.write("ip.ts", stream)), 0);
    ASSERT_TRUE(host.waitFor([&] { return host.endEvents > 0; }));
  }
  int32_t broadcastTime(BroadcastTime& out, int32_t size = 24) {
    // Filling with 0xEE makes any field the getter leaves unwritten show up, and the size travels
    // as a pointer cast to uintptr_t, where 24 is accepted and 23 is refused.
    std::memset(&out, 0xEE, sizeof out);
    return host.get(kTapfeedParamBroadcastTime, &out, reinterpret_cast<uintptr_t>(&size));
  }
};

TEST_F(IpDatacastTest, BroadcastTimeFromTheTimeTables) {
  const tsgen::UtcTime t1530{2026, 12, 11, 15, 30, 0};
  const tsgen::UtcTime t1600{2026, 12, 11, 16, 0, 0};
  const Bytes stuffing = {0x72, 0x70, 0x03, 0xFF, 0xFF, 0xFF};  // stuffing table on the same PID
  struct Case {
    const char* name;
    std::vector<Bytes> sections;
    uint16_t hour, minute;
    const char* country;
    int32_t offset;
  };
  // In the third case the time comes from the later TDT (16:00), while the country and offset stay
  // those of the earlier TOT.
  const Case cases[] = {
      {"tdt alone", {tsgen::makeTdt(t1530)}, 15, 30, "", 0},
      {"tot with a negative offset", {tot(t1530, -90, "JPN")}, 15, 30, "JPN", -90},
      {"tdt after a tot keeps its offset", {tot(t1530, 540, "JPN"), tsgen::makeTdt(t1600)}, 16, 0, "JPN", 540},
      {"stuffing table ignored", {tsgen::makeTdt(t1530), stuffing}, 15, 30, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost fresh;
    std::swap(host.tuner, fresh.tuner);  // a new tuner per case; `fresh` deletes the old one
    play(timeStream(c.sections));
    clock.advance(2500);  // 2.5 s after the last table: +2 s, milliseconds cut
    BroadcastTime out;
    ASSERT_EQ(broadcastTime(out), 0);
    EXPECT_EQ(out.year, 2026);
    EXPECT_EQ(out.month, 12);
    EXPECT_EQ(out.dayOfWeek, 0);
    EXPECT_EQ(out.day, 11);
    EXPECT_EQ(out.hour, c.hour);
    EXPECT_EQ(out.minute, c.minute);
    EXPECT_EQ(out.second, 2);
    EXPECT_EQ(out.milliseconds, 0);
    EXPECT_STREQ(out.country, c.country);
    EXPECT_EQ(out.offsetMinutes, c.offset);
    // Each case closes its tuner, because the next swap hands it to a fresh host that deletes it.
    ASSERT_EQ(host.tuner->ops->close(host.tuner), 0);
  }
}

TEST_F(IpDatacastTest, BroadcastTimeBeforeAnyTableAndBadArguments) {
  play(timeStream({{0x72, 0x70, 0x03, 0xFF, 0xFF, 0xFF}}));
  BroadcastTime out;
  // Before any time table the call still succeeds, but it overwrites the 0xEE fill with zeros, as
  // the memcmp below checks.
  ASSERT_EQ(broadcastTime(out), 0);
  const BroadcastTime zeros{};
  EXPECT_EQ(std::memcmp(&out, &zeros, sizeof out), 0);
  // A size one byte short, a missing size pointer, or a null output buffer each give 9.
  EXPECT_EQ(broadcastTime(out, 23), 9);
  EXPECT_EQ(host.get(kTapfeedParamBroadcastTime, &out, 0), 9);  // no size pointer
  int32_t size = 24;
  EXPECT_EQ(host.get(kTapfeedParamBroadcastTime, nullptr, reinterpret_cast<uintptr_t>(&size)), 9);
  // Other modes do not have it.
  ASSERT_EQ(host.tuner->ops->close(host.tuner), 0);
  ASSERT_EQ(host.open(0), 0);
  ASSERT_EQ(host.tune(device.write("plain.ts", timeStream({}))), 0);
  // In mode 0 the broadcast time is not available and the call returns 2.
  EXPECT_EQ(broadcastTime(out), 2);
}

TEST_F(IpDatacastTest, FilterRequestChecks) {
  host.installCallbacks();
  ASSERT_EQ(host.open(1), 0);
  auto addStream = [&](IpFilterRequest r) {
    // The op takes the callback as void*, so the function pointer's bytes are copied into one with
    // memcpy.
    auto cb = &onDatagram;
    void* callback;
    std::memcpy(&callback, &cb, sizeof callback);
    return host.tuner->ops->addIpStreamFilter(host.tuner, &r, callback, nullptr);
  };
  auto addSection = [&](IpFilterRequest r) { return host.tuner->ops->addIpSectionFilter(host.tuner, &r, nullptr, nullptr); };
  auto removeStream = [&](IpFilterRequest r) { return host.tuner->ops->removeIpStreamFilter(host.tuner, &r); };
  auto removeSection = [&](IpFilterRequest r) { return host.tuner->ops->removeIpSectionFilter(host.tuner, &r); };
  // Not tuned: 13.
  EXPECT_EQ(addStream(filterRequest("10.0.0.1")), 13);
  EXPECT_EQ(addSection(filterRequest("10.0.0.1")), 13);
  ASSERT_EQ(host.tune(device.write("ip.ts", timeStream({}))), 0);

  IpFilterRequest unterminated = filterRequest("");
  // Overwrites the whole address field, including the place where a terminator would go.
  std::memset(unterminated.address, '1', sizeof unterminated.address);
  struct Case {
    const char* name;
    IpFilterRequest request;
    int32_t add, remove;
  };
  // With no table scan nothing resolves: well-formed requests fail with 1
  // (remove of a stream filter: 20, none exists); malformed text is 9.
  const Case cases[] = {
      {"plain address", filterRequest("10.0.0.1"), 1, 20},
      {"broadcast address", filterRequest("255.255.255.255"), 1, 20},
      {"three fields", filterRequest("1.2.3"), 9, 9},
      {"field above 255", filterRequest("1.2.3.256"), 9, 9},
      {"64 bytes without a terminator", unterminated, 9, 9},
      {"not IPv4", filterRequest("10.0.0.1", 1), 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addStream(c.request), c.add);
    EXPECT_EQ(removeStream(c.request), c.remove);
    EXPECT_EQ(addSection(c.request), c.add);
    // Section removal expects the add result, not c.remove: with nothing resolved, removing a
    // well-formed request gives 1, just as adding it does.
    EXPECT_EQ(removeSection(c.request), c.add);
  }
  // A null request is rejected with 9 before the callback is looked at.
  EXPECT_EQ(host.tuner->ops->addIpStreamFilter(host.tuner, nullptr, nullptr, nullptr), 9);
}

TEST_F(IpDatacastTest, PlatformsWithoutAScan) {
  host.installCallbacks();
  ASSERT_EQ(host.open(1), 0);
  uint8_t entries[140 * 8];
  std::memset(entries, 0xEE, sizeof entries);
  int32_t count = 8;
  // Before a tune the platform query gives 13, the same code the filter checks give when not
  // tuned.
  EXPECT_EQ(host.get(kTapfeedParamIpPlatforms, entries, reinterpret_cast<uintptr_t>(&count)), 13);
  ASSERT_EQ(host.tune(device.write("ip.ts", timeStream({}))), 0);
  // count is an int32_t read through a uint32_t pointer, so the -1 written for "no scan result"
  // reads back as -1.
  EXPECT_EQ(host.tuner->ops->getIpPlatforms(host.tuner, entries, reinterpret_cast<uint32_t*>(&count)), 0);
  EXPECT_EQ(count, -1);
  count = 8;
  EXPECT_EQ(host.get(kTapfeedParamIpPlatforms, entries, reinterpret_cast<uintptr_t>(&count)), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(entries[0], 0xEE);  // nothing written
  EXPECT_EQ(host.get(kTapfeedParamIpPlatforms, entries, 0), 9);
  EXPECT_EQ(host.get(kTapfeedParamIpPlatforms, nullptr, reinterpret_cast<uintptr_t>(&count)), 9);
  // With a null scan request the call fails with 9 at once.
  EXPECT_EQ(host.tuner->ops->startIpScan(host.tuner, nullptr, nullptr, 0), 9);
}

// Only four decimal fields from 0 to 255 parse; surrounding spaces, signs, leading zeros as in
// "0001", empty fields and a fifth field all give nullopt.
TEST(Ipv4Text, StrictReading) {
  struct Case {
    const char* text;
    std::optional<std::array<uint8_t, 4>> expected;
  };
  const Case cases[] = {
      {"10.0.0.1", std::array<uint8_t, 4>{10, 0, 0, 1}},
      {"255.255.255.255", std::array<uint8_t, 4>{255, 255, 255, 255}},
      {"239.1.2.3", std::array<uint8_t, 4>{239, 1, 2, 3}},
      {"1.2.3", std::nullopt},
      {"1.2.3.256", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"0001.2.3.4", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64] = {};
    // The zeroed buffer and a copy of at most 63 bytes keep the text terminated inside the 64
    // bytes.
    std::strncpy(buffer, c.text, sizeof buffer - 1);
    EXPECT_EQ(tapfeed::parseIpv4Text(buffer, sizeof buffer), c.expected);
  }
  char full[64];
  // No terminator anywhere in the 64 bytes, so the text has no end within the given length and is
  // rejected.
  std::memset(full, '1', sizeof full);
  EXPECT_EQ(tapfeed::parseIpv4Text(full, sizeof full), std::nullopt);
}

}  // namespace
