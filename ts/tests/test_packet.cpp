// The packet view and PCR extraction.
#include <gtest/gtest.h>

#include "stream_fixtures.h"
#include "ts/packet.h"

using namespace ts;

namespace {

// Builds one good PCR packet and derives variants that change only adaptation_field_control, the
// field length, the transport error bit, the PCR flag or the bytes available; readPcr must accept
// only well-formed ones.
TEST(PcrExtraction, AdaptationFieldRules) {
  tsgen::TsWriter writer;
  // A base of 90 * 1234 at 90 kHz is 1234 ms, the value every accepted case must yield.
  writer.writePcrPacket(0x100, 90 * 1234);
  const auto good = writer.take();
  auto withLength = [&](uint8_t control, uint8_t length) {
    auto p = good;
    // Replaces bits 4-5 of byte 3 with control and sets byte 4, the adaptation field length.
    p[3] = static_cast<uint8_t>((p[3] & 0xCF) | (control << 4));
    p[4] = length;
    return p;
  };
  struct Case {
    const char* name;
    fixtures::Bytes packet;
    size_t available;
    std::optional<uint64_t> ms;
  };
  auto errored = good;
  // Bit 7 of byte 1 is the transport error indicator.
  errored[1] |= 0x80;
  auto noFlag = good;
  // Byte 5 is the adaptation flags byte; zero clears the PCR flag.
  noFlag[5] = 0;
  // With a payload the field may span 7 to 182 bytes, with adaptation only it must be exactly 183,
  // and 7 is the least that holds the flags byte plus the 6-byte PCR.
  const Case cases[] = {
      {"adaptation only, 183", good, 188, 1234},
      {"adaptation + payload, 7", withLength(3, 7), 188, 1234},
      {"adaptation + payload, 182", withLength(3, 182), 188, 1234},
      {"adaptation + payload, 183", withLength(3, 183), 188, std::nullopt},
      {"adaptation only, 182", withLength(2, 182), 188, std::nullopt},
      {"length 1: flags only", withLength(3, 1), 188, std::nullopt},
      {"length 6: PCR cut short", withLength(3, 6), 188, std::nullopt},
      {"payload only", withLength(1, 183), 188, std::nullopt},
      {"transport error", errored, 188, std::nullopt},
      {"no PCR flag", noFlag, 188, std::nullopt},
      {"fewer than 12 bytes", good, 11, std::nullopt},
  };
  for (const Case& c : cases) {
    auto pcr = readPcr(c.packet.data(), c.available);
    ASSERT_EQ(pcr.has_value(), c.ms.has_value()) << c.name;
    if (pcr) {
      EXPECT_EQ(pcr->milliseconds, *c.ms) << c.name;
    }
  }
  EXPECT_EQ(pcrToMilliseconds(90000, 0), 1000u);
  // An extension alone, here 299, is less than one base tick and gives 0 ms.
  EXPECT_EQ(pcrToMilliseconds(0, 299), 0u);
}

}  // namespace

namespace {

// Three packets: payload after an adaptation field, adaptation only with a PCR and the
// discontinuity bit, and payload only; each is checked for header bits, payload bounds and PCR.
TEST(PacketView, HeaderFieldsAndPayload) {
  tsgen::TsWriter writer;
  writer.writePayloadWithAdaptation(0x1ABC, 10, fixtures::Bytes(173, 0x5A), true);
  writer.writePcrPacket(0x100, 90 * 500, 0, true);
  uint8_t plain[188];
  fixtures::taggedPacket(plain, 0x0042, 7, 9);
  writer.writeRawPacket(plain);
  const auto bytes = writer.take();
  struct Case {
    size_t offset;
    uint16_t pid;
    bool unitStart, adaptation, payload, discontinuity;
    size_t payloadSize;
    std::optional<uint64_t> pcrMs;
  };
  // First payload size: 188 less the 4-byte header, the length byte and 10 field bytes, giving
  // 173.
  const Case cases[] = {
      {0, 0x1ABC, true, true, true, false, 188 - 5 - 10, std::nullopt},
      {188, 0x100, false, true, false, true, 0, 500},
      {376, 0x0042, false, false, true, false, 184, std::nullopt},
  };
  for (const Case& c : cases) {
    const Packet p(&bytes[c.offset]);
    EXPECT_TRUE(p.valid());
    EXPECT_EQ(p.pid(), c.pid);
    EXPECT_EQ(p.payloadUnitStart(), c.unitStart);
    EXPECT_EQ(p.hasAdaptationField(), c.adaptation);
    EXPECT_EQ(p.hasPayload(), c.payload);
    EXPECT_EQ(p.discontinuityIndicator(), c.discontinuity);
    EXPECT_EQ(p.payloadSize(), c.payloadSize);
    // The payload always ends at the packet end, however much the adaptation field took.
    EXPECT_EQ(p.payload() + p.payloadSize(), p.data() + 188);
    ASSERT_EQ(p.pcr().has_value(), c.pcrMs.has_value());
    if (c.pcrMs) {
      EXPECT_EQ(p.pcr()->milliseconds, *c.pcrMs);
    }
  }
  EXPECT_EQ(Packet(&bytes[376]).continuityCounter(), 9);
  auto broken = bytes;
  broken[4] = 200;  // adaptation field longer than the packet
  EXPECT_FALSE(Packet(broken.data()).valid());
  // An invalid packet reports no payload at all.
  EXPECT_EQ(Packet(broken.data()).payloadSize(), 0u);
}

}  // namespace
