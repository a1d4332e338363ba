/*
 * Builds transport-stream test data from the bottom up. Byte writers and descriptor encoders feed
 * the table builders; the long-form tables wrap their bodies with longSection, which ends each
 * section in a CRC from crc32Mpeg, while TDT, TOT and MPE sections build their own headers.
 * TsWriter cuts sections into 188-byte packets with pointer_field and keeps a 4-bit continuity
 * counter per PID. Its emit frames every packet as 188, 192 or 204 bytes in one growing buffer.
 * makeOneSegMedia has the ffmpeg program write a stream to a temporary file, and muxMedia copies
 * its video and audio packets onto the plan's PIDs, writing the table cycle between them.
 */
#include "tsgen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tsgen {
namespace {

// Big-endian writers push the most significant byte first and keep only the low 16, 24 or 32 bits
// of v; put24 of 0x123456 adds 12 34 56.
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void put24(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 16));
  put16(b, v);
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v);
}
// Copies the string's bytes as they are, with no length prefix and no terminator; callers that
// need a length byte write it themselves.
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Always writes exactly three bytes: longer codes are cut after the third character and shorter
// ones padded with spaces, so "en" becomes "en ".
void putLanguage(Bytes& b, const std::string& language) {
  for (size_t i = 0; i < 3; ++i) b.push_back(i < language.size() ? static_cast<uint8_t>(language[i]) : ' ');
}
// Puts two decimal digits in one byte, tens in the high nibble: 59 becomes 0x59. Only 0 to 99
// gives valid digits.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Descriptor loop preceded by 4 reserved bits (all 1) and its 12-bit length.
void putLoop(Bytes& b, const Bytes& loop) {
  // A 7-byte loop writes F0 07 before its bytes; an empty loop writes F0 00.
  put16(b, 0xF000u | static_cast<uint32_t>(loop.size() & 0x0FFF));
  b.insert(b.end(), loop.begin(), loop.end());
}

// Appends the CRC over everything already in the section, so it must be the last field written;
// the section_length written earlier already counts these four bytes.
void appendCrc(Bytes& section) { put32(section, crc32Mpeg(section.data(), section.size())); }

}  // namespace

// The CRC is table-driven and works most significant bit first. Each table entry is the state
// after shifting one byte through the polynomial eight times, XORing it in whenever the top bit
// falls out, so the main loop handles a whole input byte per step.
uint32_t crc32Mpeg(const uint8_t* data, size_t size) {
  // The static table is built once, on the first call.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  // The top byte of the state, XORed with the input byte, selects the entry that replaces it. An
  // empty input returns 0xFFFFFFFF.
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

// Computes the Modified Julian Date by the integer formula, with January and February counted as
// months 13 and 14 of the previous year (l = 1). For 2024-01-01: 14956 + 1 + trunc(123 × 365.25) =
// 44925 + trunc(14 × 30.6001) = 428 gives 60310, written as EB 96 and followed by the BCD time.
std::array<uint8_t, 5> encodeUtcTime(const UtcTime& t) {
  const int l = (t.month == 1 || t.month == 2) ? 1 : 0;
  const long mjd = 14956 + t.day + static_cast<long>((t.year - 1900 - l) * 365.25) +
                   static_cast<long>((t.month + 1 + l * 12) * 30.6001);
  return {static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), bcd(t.hour), bcd(t.minute), bcd(t.second)};
}

// 330 minutes gives h 5 and m 30, so 0x0530. Callers pass a non-negative count; any sign is
// carried in a field of its own.
uint16_t bcdHhmm(int minutes) {
  const int h = minutes / 60;
  const int m = minutes % 60;
  return static_cast<uint16_t>(bcd(h) << 8 | bcd(m));
}

// Each descriptor becomes its tag, one length byte and its body. The length byte keeps only the
// low 8 bits of the size, so bodies must stay at 255 bytes or less. An empty list gives an empty
// loop.
Bytes encodeDescriptors(const std::vector<Descriptor>& list) {
  Bytes out;
  for (const auto& d : list) {
    out.push_back(d.tag);
    out.push_back(static_cast<uint8_t>(d.body.size()));
    out.insert(out.end(), d.body.begin(), d.body.end());
  }
  return out;
}

Descriptor streamIdentifierDescriptor(uint8_t componentTag) { return {0x52, {componentTag}}; }

// Four-byte body: the three-letter language code, then the audio type.
Descriptor iso639LanguageDescriptor(const std::string& language, uint8_t audioType) {
  Bytes b;
  putLanguage(b, language);
  b.push_back(audioType);
  return {0x0A, b};
}

// Body: data_broadcast_id 0x000B, a selector length of 5 per platform, then for each platform its
// 24-bit platform_id, action_type and one more byte. That byte holds two reserved ones, the
// versioning flag (always set here) and the 5-bit int_version, so intVersion 3 gives 0xE3.
Descriptor dataBroadcastIdIpMacDescriptor(const std::vector<IpMacPlatform>& platforms) {
  Bytes b;
  put16(b, 0x000B);
  b.push_back(static_cast<uint8_t>(platforms.size() * 5));
  for (const auto& p : platforms) {
    put24(b, p.platformId);
    b.push_back(p.actionType);
    b.push_back(static_cast<uint8_t>(0xC0 | 0x20 | (p.intVersion & 0x1F)));
  }
  return {0x66, b};
}

// Uses the same tag as the IP/MAC variant, but takes any data_broadcast_id and copies the selector
// bytes as given.
Descriptor dataBroadcastIdDescriptor(uint16_t dataBroadcastId, const Bytes& selector) {
  Bytes b;
  put16(b, dataBroadcastId);
  b.insert(b.end(), selector.begin(), selector.end());
  return {0x66, b};
}

// Each entry is 13 bytes: country code, then a byte with region_id in its top six bits, a reserved
// one and the polarity in bit 0 (1 for negative offsets), then the current offset as BCD hhmm, the
// 5-byte time of change and the next offset. −90 minutes gives polarity 1 and 0x0130. Only the
// next offset's magnitude is written.
Descriptor localTimeOffsetDescriptor(const std::vector<LocalTimeOffset>& entries) {
  Bytes b;
  for (const auto& e : entries) {
    putLanguage(b, e.country);
    b.push_back(static_cast<uint8_t>((e.regionId & 0x3F) << 2 | 0x02 | (e.offsetMinutes < 0 ? 1 : 0)));
    put16(b, bcdHhmm(std::abs(e.offsetMinutes)));
    const auto change = encodeUtcTime(e.timeOfChange);
    b.insert(b.end(), change.begin(), change.end());
    put16(b, bcdHhmm(std::abs(e.nextOffsetMinutes)));
  }
  return {0x58, b};
}

// Body: the 32-bit mask, then each address as four bytes in the order given.
Descriptor targetIpAddressDescriptor(uint32_t mask, const std::vector<std::array<uint8_t, 4>>& addresses) {
  Bytes b;
  put32(b, mask);
  for (const auto& a : addresses) b.insert(b.end(), a.begin(), a.end());
  return {0x09, b};
}

// Five bytes per entry: the address, then its prefix length.
Descriptor targetIpSlashDescriptor(const std::vector<std::pair<std::array<uint8_t, 4>, uint8_t>>& entries) {
  Bytes b;
  for (const auto& [a, slash] : entries) {
    b.insert(b.end(), a.begin(), a.end());
    b.push_back(slash);
  }
  return {0x0F, b};
}

// Writes the language code, then the name bytes with no length byte of their own; the descriptor
// length is the only bound on the text.
Descriptor platformNameDescriptor(const std::string& language, const std::string& name) {
  Bytes b;
  putLanguage(b, language);
  putText(b, name);
  return {0x0C, b};
}

// Has the same body as the platform name descriptor; only the tag differs.
Descriptor platformProviderNameDescriptor(const std::string& language, const std::string& name) {
  Descriptor d = platformNameDescriptor(language, name);
  d.tag = 0x0D;
  return d;
}

// Nine bytes: four 16-bit identifiers, then the component tag.
Descriptor streamLocationDescriptor(uint16_t networkId, uint16_t originalNetworkId, uint16_t transportStreamId,
                                    uint16_t serviceId, uint8_t componentTag) {
  Bytes b;
  put16(b, networkId);
  put16(b, originalNetworkId);
  put16(b, transportStreamId);
  put16(b, serviceId);
  b.push_back(componentTag);
  return {0x13, b};
}

// Body: the service type, then provider and name, each behind a one-byte length that holds the low
// 8 bits of the string size.
Descriptor serviceDescriptor(uint8_t serviceType, const std::string& provider, const std::string& name) {
  Bytes b{serviceType, static_cast<uint8_t>(provider.size())};
  putText(b, provider);
  b.push_back(static_cast<uint8_t>(name.size()));
  putText(b, name);
  return {0x48, b};
}

Descriptor networkNameDescriptor(const std::string& name) {
  Bytes b;
  putText(b, name);
  return {0x40, b};
}

// Writes the language code, then the event name and the text, each behind a one-byte length.
Descriptor shortEventDescriptor(const std::string& language, const std::string& name, const std::string& text) {
  Bytes b;
  putLanguage(b, language);
  b.push_back(static_cast<uint8_t>(name.size()));
  putText(b, name);
  b.push_back(static_cast<uint8_t>(text.size()));
  putText(b, text);
  return {0x4D, b};
}

// section_length counts everything after its own field: 5 header bytes (table_id_extension,
// version byte, section_number, last_section_number), the body and the CRC. A 4-byte body gives 13
// and a 16-byte section.
Bytes longSection(uint8_t tableId, uint16_t tableIdExtension, uint8_t version, uint8_t sectionNumber,
                  uint8_t lastSectionNumber, const Bytes& body, bool privateIndicator) {
  Bytes s;
  const size_t sectionLength = 5 + body.size() + 4;
  s.push_back(tableId);
  // Bit 15 is section_syntax_indicator, bit 14 the private indicator and bits 13–12 reserved ones;
  // the low 12 bits hold the length.
  put16(s, 0x8000u | (privateIndicator ? 0x4000u : 0u) | 0x3000u | static_cast<uint32_t>(sectionLength & 0x0FFF));
  put16(s, tableIdExtension);
  // Two reserved ones, the 5-bit version and current_next_indicator 1: version 3 gives 0xC7.
  s.push_back(static_cast<uint8_t>(0xC0 | (version & 0x1F) << 1 | 0x01));
  s.push_back(sectionNumber);
  s.push_back(lastSectionNumber);
  s.insert(s.end(), body.begin(), body.end());
  appendCrc(s);
  return s;
}

// Four bytes per program: program_number, then the PID behind three reserved one bits. The PAT is
// always one section, number 0 of 0.
Bytes makePat(uint16_t transportStreamId, const std::vector<PatProgram>& programs, uint8_t version) {
  Bytes body;
  for (const auto& p : programs) {
    put16(body, p.programNumber);
    put16(body, 0xE000u | (p.pid & 0x1FFF));
  }
  return longSection(0x00, transportStreamId, version, 0, 0, body);
}

// Body: the PCR PID, the program descriptor loop, then for each stream its stream_type, its PID
// and its own descriptor loop. The program number goes into table_id_extension.
Bytes makePmt(uint16_t programNumber, uint16_t pcrPid, const std::vector<Descriptor>& programDescriptors,
              const std::vector<PmtStream>& streams, uint8_t version) {
  Bytes body;
  put16(body, 0xE000u | (pcrPid & 0x1FFF));
  putLoop(body, encodeDescriptors(programDescriptors));
  for (const auto& s : streams) {
    body.push_back(s.streamType);
    put16(body, 0xE000u | (s.pid & 0x1FFF));
    putLoop(body, encodeDescriptors(s.descriptors));
  }
  return longSection(0x02, programNumber, version, 0, 0, body);
}

// One reserved byte follows original_network_id. The table is always version 0 and one section.
Bytes makeSdt(uint16_t transportStreamId, uint16_t originalNetworkId, const std::vector<SdtService>& services) {
  Bytes body;
  put16(body, originalNetworkId);
  body.push_back(0xFF);
  for (const auto& s : services) {
    put16(body, s.serviceId);
    body.push_back(0xFC);  // no EIT flags
    // Each service's descriptor loop holds only its service descriptor.
    const Bytes loop = encodeDescriptors({serviceDescriptor(s.serviceType, s.provider, s.name)});
    put16(body, 0x8000u | static_cast<uint32_t>(loop.size()));  // running_status 4
    body.insert(body.end(), loop.begin(), loop.end());
  }
  return longSection(0x42, transportStreamId, 0, 0, 0, body);
}

// The network loop holds only the name. Each transport stream entry gets an empty descriptor loop,
// and the whole list goes behind its own 12-bit length.
Bytes makeNit(uint16_t networkId, const std::string& networkName, const std::vector<NitTransportStream>& streams) {
  Bytes body;
  putLoop(body, encodeDescriptors({networkNameDescriptor(networkName)}));
  Bytes tsLoop;
  for (const auto& t : streams) {
    put16(tsLoop, t.transportStreamId);
    put16(tsLoop, t.originalNetworkId);
    putLoop(tsLoop, {});
  }
  putLoop(body, tsLoop);
  return longSection(0x40, networkId, 0, 0, 0, body);
}

// Every event gets one short event descriptor with language "jpn", and the service id becomes
// table_id_extension.
Bytes makeEit(uint16_t serviceId, uint16_t transportStreamId, uint16_t originalNetworkId,
              const std::vector<EitEvent>& events) {
  Bytes body;
  put16(body, transportStreamId);
  put16(body, originalNetworkId);
  body.push_back(0);     // segment_last_section_number
  body.push_back(0x4E);  // last_table_id
  for (const auto& e : events) {
    put16(body, e.eventId);
    const auto start = encodeUtcTime(e.start);
    body.insert(body.end(), start.begin(), start.end());
    // The duration is three BCD bytes, hh mm ss: 5400 seconds gives 01 30 00. Durations of 100
    // hours or more do not fit the first byte.
    body.push_back(bcd(e.durationSeconds / 3600));
    body.push_back(bcd(e.durationSeconds / 60 % 60));
    body.push_back(bcd(e.durationSeconds % 60));
    const Bytes loop = encodeDescriptors({shortEventDescriptor("jpn", e.name, e.text)});
    put16(body, 0x8000u | static_cast<uint32_t>(loop.size()));
    body.insert(body.end(), loop.begin(), loop.end());
  }
  return longSection(0x4E, serviceId, 0, 0, 0, body);
}

Bytes makeInt(uint32_t platformId, uint8_t actionType, uint8_t processingOrder,
              const std::vector<Descriptor>& platformDescriptors, const std::vector<IntLoopPair>& pairs,
              uint8_t version, uint8_t sectionNumber, uint8_t lastSectionNumber) {
  // table_id_extension carries action_type and platform_id_hash.
  const uint8_t hash = static_cast<uint8_t>((platformId >> 16) ^ (platformId >> 8) ^ platformId);
  Bytes body;
  put24(body, platformId);
  body.push_back(processingOrder);
  // The platform loop comes first, then each target loop directly followed by its operational
  // loop. Every loop carries its own 12-bit length.
  putLoop(body, encodeDescriptors(platformDescriptors));
  for (const auto& p : pairs) {
    putLoop(body, encodeDescriptors(p.target));
    putLoop(body, encodeDescriptors(p.operational));
  }
  // platform_id 0x123456 gives the hash 0x12 ^ 0x34 ^ 0x56 = 0x70, and with action_type 1 the
  // extension is 0x0170. The private indicator stays 0.
  return longSection(0x4C, static_cast<uint16_t>(actionType << 8 | hash), version, sectionNumber, lastSectionNumber,
                     body);
}

// The total length counts the 20-byte IPv4 header (no options), the 8-byte UDP header and the
// payload, so a 10-byte payload gives 38.
Bytes makeIpv4Udp(std::array<uint8_t, 4> source, std::array<uint8_t, 4> destination, uint16_t sourcePort,
                  uint16_t destinationPort, const Bytes& payload) {
  Bytes d;
  const size_t total = 20 + 8 + payload.size();
  // Version 4 with a header length of five 32-bit words.
  d.push_back(0x45);
  d.push_back(0);
  put16(d, static_cast<uint32_t>(total));
  put16(d, 0);       // identification
  put16(d, 0x4000);  // don't fragment
  d.push_back(64);   // TTL
  d.push_back(17);   // UDP
  put16(d, 0);       // checksum, set below
  d.insert(d.end(), source.begin(), source.end());
  d.insert(d.end(), destination.begin(), destination.end());
  // Takes the ones' complement sum of the ten 16-bit header words while the checksum field is
  // still zero, folds carries above 16 bits back in, then inverts the result.
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(d[i] << 8 | d[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const uint16_t checksum = static_cast<uint16_t>(~sum);
  // The checksum fills bytes 10 and 11, the field left at zero above.
  d[10] = static_cast<uint8_t>(checksum >> 8);
  d[11] = static_cast<uint8_t>(checksum);
  put16(d, sourcePort);
  put16(d, destinationPort);
  // The UDP length is the 8 header bytes plus the payload.
  put16(d, static_cast<uint32_t>(8 + payload.size()));
  put16(d, 0);  // no UDP checksum
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// section_length counts the nine bytes after the length field (six MAC bytes and three header
// bytes), the datagram and the CRC.
Bytes makeMpeSection(const std::array<uint8_t, 6>& mac, const Bytes& datagram) {
  Bytes s;
  const size_t sectionLength = 9 + datagram.size() + 4;
  s.push_back(0x3E);
  put16(s, 0xB000u | static_cast<uint32_t>(sectionLength & 0x0FFF));  // syntax 1, private 0
  // MAC bytes 5 and 4 come before the flags byte, and bytes 3 down to 0 come after the section
  // numbers, so mac[0] is written last.
  s.push_back(mac[5]);
  s.push_back(mac[4]);
  s.push_back(0xC1);  // reserved, no scrambling, LLC_SNAP_flag 0, current_next 1
  s.push_back(0);     // section_number
  s.push_back(0);     // last_section_number
  s.push_back(mac[3]);
  s.push_back(mac[2]);
  s.push_back(mac[1]);
  s.push_back(mac[0]);
  s.insert(s.end(), datagram.begin(), datagram.end());
  appendCrc(s);
  return s;
}

std::array<uint8_t, 6> multicastMac(std::array<uint8_t, 4> a) {
  return {0x01, 0x00, 0x5E, static_cast<uint8_t>(a[1] & 0x7F), a[2], a[3]};
}

// A short section with no CRC: three header bytes, then the 5-byte UTC time, 8 bytes in all.
Bytes makeTdt(const UtcTime& time) {
  Bytes s{0x70, 0x70, 0x05};  // syntax 0, reserved bits 1, section_length 5
  const auto utc = encodeUtcTime(time);
  s.insert(s.end(), utc.begin(), utc.end());
  return s;
}

Bytes makeTot(const UtcTime& time, const std::vector<Descriptor>& descriptors) {
  const Bytes loop = encodeDescriptors(descriptors);
  Bytes s{0x73};
  // The length counts the time, the 2-byte loop header, the loop and the CRC, so an empty loop
  // gives 11. Bit 15 (syntax) is 0 and the next three bits are reserved ones.
  put16(s, 0x7000u | static_cast<uint32_t>((5 + 2 + loop.size() + 4) & 0x0FFF));
  const auto utc = encodeUtcTime(time);
  s.insert(s.end(), utc.begin(), utc.end());
  putLoop(s, loop);
  // The CRC covers the whole short section, even though section_syntax_indicator is 0.
  appendCrc(s);
  return s;
}

std::optional<std::array<uint8_t, 4>> parseIpv4(const std::string& text) {
  std::array<uint8_t, 4> a{};
  unsigned v[4];
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if (v[i] > 255) return std::nullopt;
    a[i] = static_cast<uint8_t>(v[i]);
  }
  return a;
}

// ---- packets -----------------------------------------------------------------

TsWriter::TsWriter(size_t packetSize, uint8_t paddingByte)
    : packetSize_(packetSize == 204 || packetSize == 192 ? packetSize : 188), paddingByte_(paddingByte) {}

// A PID's first packet uses the stored value unchanged: 0, or 1 after injectContinuityError. Later
// packets advance it mod 16 only when they carry payload, so adaptation-only packets repeat the
// last value. pid must be below 8192, since it indexes both arrays directly.
uint8_t TsWriter::nextCounter(uint16_t pid, bool hasPayload) {
  if (!seen_[pid]) {
    seen_[pid] = true;
    return counters_[pid];
  }
  if (hasPayload) counters_[pid] = static_cast<uint8_t>((counters_[pid] + 1) & 0x0F);
  return counters_[pid];
}

// Frames one packet into out_. 192-byte output puts a 4-byte time code before it, and 204-byte
// output adds 16 padding bytes after it.
void TsWriter::emit(uint8_t (&packet)[188]) {
  if (packetSize_ == 192) {
    // The time code of recorders: copy-permission bits 0 and a 30-bit
    // arrival time that moves on 2000 ticks of 27 MHz per packet.
    const uint32_t arrival = static_cast<uint32_t>((out_.size() / 192) * 2000) & 0x3FFFFFFF;
    // The packet index is out_.size() / 192, so the third packet gets 4000 ticks, written
    // big-endian as 00 00 0F A0; the top two bits stay 0.
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(arrival >> shift));
  }
  out_.insert(out_.end(), packet, packet + 188);
  if (packetSize_ == 204) out_.insert(out_.end(), 16, paddingByte_);
}

// Concatenates the sections and walks the result 184 bytes at a time, or 183 after a
// pointer_field. No packets are written when every section is empty.
void TsWriter::writeSections(uint16_t pid, const std::vector<Bytes>& sections) {
  Bytes data;
  for (const auto& s : sections) data.insert(data.end(), s.begin(), s.end());
  if (data.empty()) return;
  // Section start offsets inside `data`, to place pointer_fields.
  std::vector<size_t> starts;
  size_t at = 0;
  for (const auto& s : sections) {
    starts.push_back(at);
    at += s.size();
  }
  size_t pos = 0;
  size_t nextStart = 0;  // index into starts
  // Each pass writes one packet. Bytes left unset stay 0xFF from the memset, which gives the
  // stuffing after the last section and after a moved section start.
  while (pos < data.size()) {
    uint8_t packet[188];
    std::memset(packet, 0xFF, sizeof packet);
    while (nextStart < starts.size() && starts[nextStart] < pos) ++nextStart;
    // A section starts in this packet when its start lies within the next 183 bytes.
    const bool unitStart = nextStart < starts.size() && starts[nextStart] - pos <= 182;
    // Sync byte, payload_unit_start_indicator, the 13-bit PID, then adaptation_field_control 01
    // (payload only) with the counter.
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
    packet[2] = static_cast<uint8_t>(pid);
    packet[3] = static_cast<uint8_t>(0x10 | nextCounter(pid, true));
    size_t room = 184;
    size_t out = 4;
    if (unitStart) {
      // pointer_field counts the payload bytes before the first section that starts here. Later
      // sections starting in the same packet need no pointer, as they follow back to back.
      packet[out++] = static_cast<uint8_t>(starts[nextStart] - pos);
      --room;
    }
    size_t n = std::min(room, data.size() - pos);
    // A section that would start on the last byte of a packet without
    // pointer_field moves to the next packet; stuffing ends this one.
    if (!unitStart && nextStart < starts.size() && starts[nextStart] < pos + n) n = starts[nextStart] - pos;
    // Take a section that starts 183 bytes after pos: it gets no pointer_field here (183 > 182),
    // so n becomes 183 and the packet's last byte is stuffing. The next pass then starts at that
    // section with pointer_field 0.
    std::memcpy(packet + out, data.data() + pos, n);
    pos += n;
    emit(packet);
  }
}

void TsWriter::writeSection(uint16_t pid, const Bytes& section) { writeSections(pid, {section}); }

// An adaptation-only packet (control 10): the counter is not advanced, and an adaptation field of
// length 183 fills the rest of the packet.
void TsWriter::writePcrPacket(uint16_t pid, uint64_t pcrBase, uint16_t pcrExtension, bool discontinuity) {
  uint8_t packet[188];
  std::memset(packet, 0xFF, sizeof packet);
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>(pid >> 8 & 0x1F);
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = static_cast<uint8_t>(0x20 | nextCounter(pid, false));
  packet[4] = 183;
  // Sets PCR_flag, plus discontinuity_indicator when asked.
  packet[5] = static_cast<uint8_t>(0x10 | (discontinuity ? 0x80 : 0));
  const uint64_t base = pcrBase & ((1ull << 33) - 1);
  // The 33-bit base fills bytes 6 to 9 (bits 32 to 1) and the top bit of byte 10. Six reserved
  // ones and the high bit of the 9-bit extension follow, and its low byte goes in byte 11. Base 1
  // with extension 0 gives byte 10 = 0xFE.
  packet[6] = static_cast<uint8_t>(base >> 25);
  packet[7] = static_cast<uint8_t>(base >> 17);
  packet[8] = static_cast<uint8_t>(base >> 9);
  packet[9] = static_cast<uint8_t>(base >> 1);
  packet[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | (pcrExtension >> 8 & 1));
  packet[11] = static_cast<uint8_t>(pcrExtension);
  emit(packet);
}

// Adaptation plus payload (control 11); the packet counts as a payload packet for the counter.
void TsWriter::writePayloadWithAdaptation(uint16_t pid, size_t adaptationLength, const Bytes& payload,
                                          bool unitStart) {
  uint8_t packet[188];
  std::memset(packet, 0xFF, sizeof packet);
  // 182 is the most that still leaves one payload byte: 188 − 5 − 182 = 1.
  if (adaptationLength > 182) adaptationLength = 182;
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = static_cast<uint8_t>(0x30 | nextCounter(pid, true));
  packet[4] = static_cast<uint8_t>(adaptationLength);
  // A non-empty field starts with a flags byte of 0, and the rest of it is 0xFF stuffing. A length
  // of 0 puts the payload right after the length byte.
  if (adaptationLength > 0) packet[5] = 0x00;
  // The payload starts after the length byte and the field. Longer payloads are cut to the room
  // left; shorter ones leave 0xFF after them.
  const size_t start = 5 + adaptationLength;
  // An empty payload has no data pointer to copy from: the packet is all stuffing.
  if (!payload.empty()) std::memcpy(packet + start, payload.data(), std::min(payload.size(), 188 - start));
  emit(packet);
}

// PID 0x1FFF, payload only, counter always 0. These packets leave the per-PID counters untouched.
void TsWriter::writeNullPackets(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t packet[188];
    std::memset(packet, 0xFF, sizeof packet);
    packet[0] = 0x47;
    packet[1] = 0x1F;
    packet[2] = 0xFF;
    packet[3] = 0x10;
    emit(packet);
  }
}

// The copy gives emit a writable array. Bytes, PID and counter go out exactly as given, and the
// counters are not updated.
void TsWriter::writeRawPacket(const uint8_t* packet188) {
  uint8_t packet[188];
  std::memcpy(packet, packet188, 188);
  emit(packet);
}

// Advances the stored counter without writing a packet. Together with nextCounter's own step, the
// next payload packet is two values ahead of the last one. Called before the PID's first packet,
// it makes that first counter 1.
void TsWriter::injectContinuityError(uint16_t pid) {
  counters_[pid & 0x1FFF] = static_cast<uint8_t>((counters_[pid & 0x1FFF] + 1) & 0x0F);
}

// Bytes go straight into out_ with no framing or padding, and they also shift the packet index
// emit derives for 192-byte time codes.
void TsWriter::writeGarbage(const Bytes& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

// ---- ffmpeg-made media -------------------------------------------------------

bool ffmpegAvailable() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

// The output file name carries the process id, so processes running at once use different files.
// Errors from create_directories go into ec and are not checked.
bool makeOneSegMedia(double seconds, const std::string& workDir, Bytes& ts, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(workDir, ec);
  const fs::path out = fs::path(workDir) / ("oneseg_" + std::to_string(::getpid()) + ".ts");
  std::ostringstream cmd;
  // -mpegts_start_pid 0x100 gives the PIDs that muxMedia picks up. The path is single-quoted for
  // the shell.
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y"
      << " -f lavfi -i testsrc=size=320x240:rate=15"
      << " -f lavfi -i sine=frequency=440:sample_rate=48000"
      << " -t " << seconds
      << " -c:v libx264 -preset ultrafast -profile:v baseline -g 15 -pix_fmt yuv420p"
      << " -c:a aac -b:a 64k -ac 2"
      << " -f mpegts -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x100 '" << out.string() << "'"
      << " >/dev/null 2>&1";
  // std::system returns nonzero when the shell or ffmpeg fails, including when ffmpeg is not
  // installed.
  if (std::system(cmd.str().c_str()) != 0) {
    error = "the ffmpeg program failed (is it installed, with libx264?)";
    return false;
  }
  // The whole file is read into ts and then removed; errors from the removal are ignored.
  std::ifstream in(out, std::ios::binary);
  ts.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(out, ec);
  // Less than one packet counts as no stream.
  if (ts.size() < 188) {
    error = "ffmpeg wrote no stream";
    return false;
  }
  return true;
}

// Walks whole 188-byte packets and skips a trailing partial one. Any packet without the 0x47 sync
// byte aborts the mux.
bool muxMedia(const Bytes& ffmpegTs, const MuxPlan& plan, TsWriter& writer, std::string& error) {
  // ffmpeg's first elementary stream PID is 0x100 (video), the next 0x101 (audio).
  constexpr uint16_t kSourceVideo = 0x100;
  constexpr uint16_t kSourceAudio = 0x101;
  auto writeCycle = [&] {
    for (const auto& [pid, section] : plan.tableCycle) writer.writeSection(pid, section);
  };
  size_t media = 0;
  for (size_t pos = 0; pos + 188 <= ffmpegTs.size(); pos += 188) {
    const uint8_t* p = ffmpegTs.data() + pos;
    if (p[0] != 0x47) {
      error = "ffmpeg stream lost sync";
      return false;
    }
    const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    uint16_t target;
    if (pid == kSourceVideo) {
      target = plan.videoPid;
    } else if (pid == kSourceAudio) {
      target = plan.audioPid;
    } else if (pid == kSourceAudio + 1 && plan.secondAudioPid != 0) {
      target = plan.secondAudioPid;
    } else {
      continue;  // ffmpeg's own PAT, PMT, SDT and nulls
    }
    // The table cycle goes before media packets 0, N, 2N and so on; with N = 40 that is before
    // packets 0, 40 and 80. An N of 0 is taken as 1, which puts the cycle before every packet.
    if (media % (plan.tablesEveryPackets == 0 ? 1 : plan.tablesEveryPackets) == 0) writeCycle();
    uint8_t packet[188];
    std::memcpy(packet, p, 188);
    // Only the 13 PID bits change. The top three bits of byte 1, including
    // payload_unit_start_indicator, and ffmpeg's continuity counters are kept.
    packet[1] = static_cast<uint8_t>((packet[1] & 0xE0) | (target >> 8 & 0x1F));
    packet[2] = static_cast<uint8_t>(target);
    writer.writeRawPacket(packet);
    ++media;
  }
  if (media == 0) {
    error = "ffmpeg stream has no media packets";
    return false;
  }
  // Writes one more cycle after the last media packet.
  writeCycle();
  return true;
}

}  // namespace tsgen
