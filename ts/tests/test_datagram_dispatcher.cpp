/*
 * Tests the UDP-over-MPE dispatcher, whose registrations pair an IPv4 group address with a UDP
 * port; tsgen builds each input as an MPE section wrapping an IPv4/UDP datagram. The tests cover
 * delivery to the matching registration only, the section kinds that are ignored, the limit of 32
 * registrations, a table of malformed length fields that must deliver nothing, and delivery
 * through a section demultiplexer.
 */
#include <gtest/gtest.h>

#include "test_helpers.h"

namespace ts::demux {
namespace {

using testing::Bytes;
using testing::DispatcherPtr;

// One delivered datagram: the address and port of the registration that matched, the datagram's
// destination port, and a copy of its payload.
struct Received {
  uint32_t address;
  uint16_t registeredPort;
  uint16_t port;
  Bytes payload;
};

struct Sink {
  std::vector<Received> got;
  // Recovers the Sink from the context pointer given at registration and appends a copy of the
  // payload.
  static void callback(void* ctx, const UdpRegistration& r, const uint8_t* payload, size_t length, uint16_t port) {
    static_cast<Sink*>(ctx)->got.push_back({r.address, r.port, port, Bytes(payload, payload + length)});
  }
};

constexpr std::array<uint8_t, 4> kGroup{239, 1, 2, 3};
// The same group as kGroup written as one number, with 0xEF = 239 as the high byte.
constexpr uint32_t kGroupNumber = 0xEF010203;

Bytes mpe(uint16_t port, const Bytes& payload) {
  return tsgen::makeMpeSection(tsgen::multicastMac(kGroup),
                               tsgen::makeIpv4Udp({10, 0, 0, 1}, kGroup, 1234, port, payload));
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherPtr dispatcher{DatagramDispatcher::create()};
  Sink sink;
  int listen(uint32_t address, uint16_t port) {
    return dispatcher->registerUdp({address, port, &Sink::callback, &sink});
  }
  // A length of 0 means the whole buffer is delivered.
  void process(const Bytes& s, size_t length = 0) { dispatcher->processSection(s.data(), length ? length : s.size()); }
};

// The three registrations differ by port or by address, so only the one matching both the group
// and port 5001 receives.
TEST_F(DispatcherTest, DeliversToTheRegistrationOfTheDestinationPortOnly) {
  listen(kGroupNumber, 5000);
  listen(kGroupNumber, 5001);
  listen(0xEF010204, 5000);
  process(mpe(5001, {'h', 'i'}));
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0].registeredPort, 5001);
  EXPECT_EQ(sink.got[0].port, 5001);
  EXPECT_EQ(sink.got[0].payload, (Bytes{'h', 'i'}));
}

TEST_F(DispatcherTest, IgnoresLlcSnapAndOtherTableIds) {
  listen(kGroupNumber, 5000);
  Bytes s = mpe(5000, {1});
  s[5] |= 0x02;  // LLC_SNAP_flag
  process(s);
  s = mpe(5000, {1});
  s[0] = kTableIdMpeFec;
  process(s);
  EXPECT_TRUE(sink.got.empty());
  // The same section without changes is delivered, which shows the listener itself works.
  process(mpe(5000, {1}));
  EXPECT_EQ(sink.got.size(), 1u);
}

// 32 registrations fit and the 33rd gets -1. Freeing one lets the next registration reuse its
// index, and a second unregister of the same index fails.
TEST_F(DispatcherTest, ThirtyThirdRegistrationFailsAndUnregisterFreesOne) {
  int last = -1;
  for (int i = 0; i < 32; ++i) {
    last = listen(kGroupNumber, static_cast<uint16_t>(6000 + i));
    ASSERT_GE(last, 0);
  }
  EXPECT_EQ(listen(kGroupNumber, 7000), -1);
  EXPECT_TRUE(dispatcher->unregister(last));
  EXPECT_FALSE(dispatcher->unregister(last));
  EXPECT_EQ(listen(kGroupNumber, 7000), last);
  EXPECT_EQ(dispatcher->registerUdp({0, 1, &Sink::callback, &sink}), -1) << "a registration needs an address";
}

// Every length in the section must fit what was delivered: these sections are
// ignored rather than read past their end.
struct Malformed {
  const char* name;
  void (*mutate)(Bytes& s, size_t& delivered);
};

// Writes a 12-bit section_length into the low nibble of byte 1 and into byte 2, keeping the upper
// 4 flag bits.
void setSectionLength(Bytes& s, size_t v) {
  s[1] = static_cast<uint8_t>((s[1] & 0xF0) | (v >> 8 & 0x0F));
  s[2] = static_cast<uint8_t>(v);
}

class DispatcherRefuses : public DispatcherTest, public ::testing::WithParamInterface<Malformed> {};

// Each case alters a valid section carrying 40 payload bytes, and may shorten the delivered count,
// before processing.
TEST_P(DispatcherRefuses, MalformedSection) {
  listen(kGroupNumber, 5000);
  Bytes s = mpe(5000, Bytes(40, 0x11));
  size_t delivered = s.size();
  GetParam().mutate(s, delivered);
  dispatcher->processSection(s.data(), delivered);
  EXPECT_TRUE(sink.got.empty()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherRefuses,
    ::testing::Values(
        Malformed{"section_length_below_13", [](Bytes& s, size_t&) { setSectionLength(s, 12); }},
        Malformed{"section_beyond_delivered_bytes", [](Bytes&, size_t& d) { d -= 1; }},
        Malformed{"delivered_shorter_than_header", [](Bytes&, size_t& d) { d = 10; }},
        Malformed{"ipv6_version", [](Bytes& s, size_t&) { s[12] = 0x65; }},
        Malformed{"ihl_4", [](Bytes& s, size_t&) { s[12] = 0x44; }},
        Malformed{"header_longer_than_total_length",
                  [](Bytes& s, size_t&) {
                    // In these sections the IPv4 header starts at offset 12; 0x4F declares 15
                    // words, which is 60 bytes, but total_length 40 is shorter than that.
                    s[12] = 0x4F;  // 60-byte header
                    s[14] = 0;
                    s[15] = 40;
                  }},
        Malformed{"total_length_beyond_section",
                  [](Bytes& s, size_t&) {
                    // A total_length of 256 is more than the 20-byte header, 8-byte UDP header and
                    // 40-byte payload present.
                    s[14] = 0x01;
                    s[15] = 0x00;
                  }},
        Malformed{"no_room_for_udp_header",
                  [](Bytes& s, size_t&) {
                    s[14] = 0;
                    s[15] = 24;  // 20-byte header + 4 bytes
                  }},
        Malformed{"udp_length_below_8", [](Bytes& s, size_t&) { s[12 + 20 + 5] = 7; s[12 + 20 + 4] = 0; }},
        Malformed{"udp_length_beyond_ip_payload", [](Bytes& s, size_t&) { s[12 + 20 + 4] = 0x10; }}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// sectionHandler is installed as the filter for PID 0x200; the 1400-byte datagram spans several TS
// packets and must come out whole and in order with the second one.
TEST_F(DispatcherTest, WorksAsTheDemultiplexerHandler) {
  listen(kGroupNumber, 5000);
  testing::DemuxPtr demux(SectionDemux::create(nullptr));
  demux->addSectionFilter(0x200, &DatagramDispatcher::sectionHandler, dispatcher.get());
  tsgen::TsWriter w;
  const Bytes payload(1400, 0x5A);
  w.writeSection(0x200, mpe(5000, payload));
  w.writeSection(0x200, mpe(5000, {1, 2, 3}));
  testing::finish(w);
  demux->feed(w.bytes().data(), w.bytes().size());
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[0].payload, payload);
  EXPECT_EQ(sink.got[1].payload, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace ts::demux
