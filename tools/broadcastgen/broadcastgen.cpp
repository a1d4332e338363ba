/*
 * Turns a Multiplex description into one MPEG transport stream held in a byte buffer.
 * buildMultiplex first moves each service's ffmpeg packets onto the service's own PIDs. It then
 * runs a tick loop that writes the PAT and PMTs on every tick and the NIT, SDT, EIT and TOT on
 * fixed tick counts. On each tick it also writes the captions that have come due and a share of
 * every media track. The section builders assemble descriptor loops in local Bytes buffers, pass
 * the text they carry through aribText, and hand the bodies to tsgen's long-section and PMT
 * writers.
 */
#include "broadcastgen.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace broadcastgen {
namespace {

// Appends the low 16 bits of v big-endian and drops any higher bits, so put16(b, 0x12345) appends
// 0x23 0x45.
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// Writes three big-endian bytes, the top byte first and then put16 for the rest, so 0x010203 gives
// 01 02 03.
void put24(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 16));
  put16(b, v);
}
// Writes a 12-bit loop length with the four high reserved bits set, then the loop itself. A 5-byte
// loop gets the header F0 05. Only the low 12 bits of the size reach the field.
void putLoop(Bytes& b, const Bytes& loop) {
  put16(b, 0xF000u | static_cast<uint32_t>(loop.size() & 0x0FFF));
  b.insert(b.end(), loop.begin(), loop.end());
}

// ARIB control codes.
constexpr uint8_t kLS0 = 0x0F;  // G0 (kanji by default) into GL
constexpr uint8_t kLS1 = 0x0E;  // G1 (alphanumeric by default) into GL
constexpr uint8_t kMSZ = 0x89;  // middle size: alphanumerics are half width
constexpr uint8_t kNSZ = 0x8A;  // normal size

// Packs a value of 0 to 99 as two BCD digits, so 45 gives 0x45. It is used for the hour, minute
// and second fields of an event duration.
uint8_t bcdByte(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// MSB-first CRC with polynomial 0x1021, start value zero and no final XOR. Each byte is XORed into
// the top of the register, which is then shifted eight times.
uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

// Lets timegm normalise an overflowing tm_sec, then splits the result back with gmtime_r. So
// 23:59:50 plus 20 becomes 00:00:10 of the next day, carrying into month and year as needed. Both
// calls treat the fields as UTC, so no local zone or daylight shift is applied.
tsgen::UtcTime addSeconds(tsgen::UtcTime t, long seconds) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second + static_cast<int>(seconds);
  const time_t when = timegm(&tm);
  std::tm out{};
  gmtime_r(&when, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

// The body holds the original network id and a reserved byte, then for each service its id, a
// flags byte and a descriptor loop with one descriptor. It goes to tsgen::longSection as table
// 0x42, with the transport stream id as the extension.
Bytes sdtSection(const Multiplex& m) {
  Bytes body;
  put16(body, m.originalNetworkId);
  body.push_back(0xFF);
  for (const Service& s : m.services) {
    put16(body, s.id);
    body.push_back(0xE3);  // EIT schedule and present/following flags
    const std::string provider = aribText(s.provider), name = aribText(s.name);
    // Built in one piece: GCC's -O3 overflow check misreads a run of
    // push_backs into a growing vector here.
    Bytes d(5 + provider.size() + name.size());
    // Descriptor layout: tag, length of the rest (3 plus both strings), service type, provider
    // length and bytes, name length and bytes. A 6-byte provider and an 8-byte name make d 19
    // bytes long, with d[1] equal to 17.
    d[0] = 0x48;
    d[1] = static_cast<uint8_t>(3 + provider.size() + name.size());
    d[2] = s.sdtType;
    d[3] = static_cast<uint8_t>(provider.size());
    std::copy(provider.begin(), provider.end(), d.begin() + 4);
    d[4 + provider.size()] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), d.begin() + 5 + static_cast<std::ptrdiff_t>(provider.size()));
    // Sets the same 0x8000 high bits as eventBytes, 0x1000 for a scrambled service (free_CA_mode,
    // per the header), and the descriptor loop length in the low bits.
    put16(body, 0x8000u | (s.scrambled ? 0x1000u : 0u) | static_cast<uint32_t>(d.size()));
    body.insert(body.end(), d.begin(), d.end());
  }
  return tsgen::longSection(0x42, m.transportStreamId, 0, 0, 0, body);
}

// The body holds a network descriptor loop with the name, then a transport-stream loop with one
// entry for this multiplex. That entry's descriptors go into d in a fixed order: delivery system
// when frequency is non-zero, TS information, service list, and partial reception when any service
// is one-segment.
Bytes nitSection(const Multiplex& m) {
  Bytes body;
  Bytes net;
  const std::string name = aribText(m.networkName);
  net.push_back(0x40);
  net.push_back(static_cast<uint8_t>(name.size()));
  net.insert(net.end(), name.begin(), name.end());
  putLoop(body, net);
  Bytes ts;
  put16(ts, m.transportStreamId);
  put16(ts, m.originalNetworkId);
  Bytes d;
  if (m.frequency) {  // terrestrial delivery system: area 0x0D3 (Tokyo), guard 1/8, mode 3
    d.insert(d.end(), {0xFA, 4});
    // The area code sits in the upper 12 bits and guard and mode in the low nibble, so 0x0D3 << 4
    // | 0xB is 0x0D3B.
    put16(d, 0x0D3u << 4 | 0x0Bu);
    put16(d, m.frequency);
  }
  {  // TS information: remote key, TS name, one transmission type with the services
    const std::string tsName = aribText(m.tsName);
    // The second byte carries the TS name length in its top six bits and a transmission type count
    // of one in its low two. A 10-byte name gives 10 << 2 | 1 = 0x29.
    Bytes body2{m.remoteKey, static_cast<uint8_t>((tsName.size() & 0x3F) << 2 | 1)};
    body2.insert(body2.end(), tsName.begin(), tsName.end());
    // A transmission type byte, then the count and ids of all services, so every service is listed
    // under this single type.
    body2.push_back(0x0F);
    body2.push_back(static_cast<uint8_t>(m.services.size()));
    for (const Service& s : m.services) put16(body2, s.id);
    d.push_back(0xCD);
    d.push_back(static_cast<uint8_t>(body2.size()));
    d.insert(d.end(), body2.begin(), body2.end());
  }
  {  // service list
    Bytes list;
    for (const Service& s : m.services) {
      put16(list, s.id);
      list.push_back(s.sdtType);
    }
    d.push_back(0x41);
    d.push_back(static_cast<uint8_t>(list.size()));
    d.insert(d.end(), list.begin(), list.end());
  }
  {  // partial reception: the one-segment services
    Bytes partial;
    for (const Service& s : m.services)
      if (s.oneSegment) put16(partial, s.id);
    // The descriptor is left out entirely when no service is one-segment, rather than written
    // empty.
    if (!partial.empty()) {
      d.push_back(0xFB);
      d.push_back(static_cast<uint8_t>(partial.size()));
      d.insert(d.end(), partial.begin(), partial.end());
    }
  }
  // Writes the entry's own descriptor length with the reserved bits set, then the descriptors;
  // putLoop then frames the whole entry as the transport-stream loop.
  put16(ts, 0xF000u | static_cast<uint32_t>(d.size()));
  ts.insert(ts.end(), d.begin(), d.end());
  putLoop(body, ts);
  return tsgen::longSection(0x40, m.networkId, 0, 0, 0, body);
}

// One event loop entry: the id, the start time from tsgen::encodeUtcTime, the duration as three
// BCD bytes, then the descriptors. A 5400-second event gives the duration bytes 01 30 00.
Bytes eventBytes(const Event& e) {
  Bytes b;
  put16(b, e.id);
  const auto start = tsgen::encodeUtcTime(e.start);
  b.insert(b.end(), start.begin(), start.end());
  b.push_back(bcdByte(e.seconds / 3600));
  b.push_back(bcdByte(e.seconds / 60 % 60));
  b.push_back(bcdByte(e.seconds % 60));
  Bytes d;
  {
    const std::string title = aribText(e.title), text = aribText(e.text);
    // Layout: language 'jpn', title length and bytes, text length and bytes. The 5 in the length
    // counts the three language bytes and the two length bytes.
    d.insert(d.end(), {0x4D, static_cast<uint8_t>(5 + title.size() + text.size()), 'j', 'p', 'n'});
    d.push_back(static_cast<uint8_t>(title.size()));
    d.insert(d.end(), title.begin(), title.end());
    d.push_back(static_cast<uint8_t>(text.size()));
    d.insert(d.end(), text.begin(), text.end());
  }
  if (!e.extended.empty()) {
    // An extended descriptor with one item. The leading 0x00 byte holds the descriptor number and
    // the last number. It is followed by the language, the item-loop length, the fixed item name
    // with its length, the value with its length, and a zero text length.
    const std::string item = aribText("内容"), value = aribText(e.extended);
    Bytes x{0x00, 'j', 'p', 'n'};
    x.push_back(static_cast<uint8_t>(2 + item.size() + value.size()));
    x.push_back(static_cast<uint8_t>(item.size()));
    x.insert(x.end(), item.begin(), item.end());
    x.push_back(static_cast<uint8_t>(value.size()));
    x.insert(x.end(), value.begin(), value.end());
    x.push_back(0);  // no text
    d.push_back(0x4E);
    d.push_back(static_cast<uint8_t>(x.size()));
    d.insert(d.end(), x.begin(), x.end());
  }
  // Written only when genre is 0 or more, as a single content byte followed by a user byte of
  // 0xFF.
  if (e.genre >= 0) d.insert(d.end(), {0x54, 2, static_cast<uint8_t>(e.genre), 0xFF});
  // Stored as minimum age minus 3, so a rating of 12 becomes 9. A value of 0 writes no descriptor.
  if (e.minimumAge > 0) d.insert(d.end(), {0x55, 4, 'J', 'P', 'N', static_cast<uint8_t>(e.minimumAge - 3)});
  put16(b, 0x8000u | static_cast<uint32_t>(d.size()));  // running status 4
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

// The body holds the TS and original network ids, then the segment's last section number and the
// last table id. The service id becomes the table id extension, and section and lastSection number
// this section among its siblings.
Bytes eitSection(const Multiplex& m, const Service& s, uint8_t tableId, uint8_t section, uint8_t lastSection,
                 const std::vector<const Event*>& events) {
  Bytes body;
  put16(body, m.transportStreamId);
  put16(body, m.originalNetworkId);
  body.push_back(lastSection);
  body.push_back(tableId);
  for (const Event* e : events) {
    const Bytes b = eventBytes(*e);
    body.insert(body.end(), b.begin(), b.end());
  }
  return tsgen::longSection(tableId, s.id, 0, section, lastSection, body);
}

// Present/following and the schedule (as many sections as the events need).
std::vector<Bytes> eitSections(const Multiplex& m, const Service& s, bool schedule) {
  std::vector<Bytes> out;
  // Present/following always gives sections 0 and 1 under table 0x4E, each with at most one event.
  // A service with one event gets an empty following section, and one with no events gets two
  // empty sections.
  if (!schedule) {
    for (uint8_t i = 0; i < 2; ++i) {
      std::vector<const Event*> one;
      if (i < s.events.size()) one.push_back(&s.events[i]);
      out.push_back(eitSection(m, s, 0x4E, i, 1, one));
    }
    return out;
  }
  // Packs the schedule greedily into groups whose encoded events stay within 3900 bytes, opening a
  // new group when the next event would pass that size. An empty group still takes the event, so
  // an oversized event gets a section of its own. Events of 1500 bytes each land two to a group.
  std::vector<std::vector<const Event*>> groups(1);
  size_t size = 0;
  for (const Event& e : s.events) {
    const size_t n = eventBytes(e).size();
    if (size + n > 3900 && !groups.back().empty()) {
      groups.emplace_back();
      size = 0;
    }
    groups.back().push_back(&e);
    size += n;
  }
  // Section numbers run from 0 to last, with last capped at 255; groups past the 256th are not
  // written.
  const uint8_t last = static_cast<uint8_t>(std::min<size_t>(groups.size(), 256) - 1);
  for (size_t i = 0; i < groups.size() && i < 256; ++i)
    out.push_back(eitSection(m, s, 0x50, static_cast<uint8_t>(i), last, groups[i]));
  return out;
}

// Adds a CA descriptor for scrambled services. When alarms are given it adds one emergency
// information descriptor: for each alarm, the service id and a flags byte (bit 7 from alarmOn, bit
// 6 from signalLevel), then each area shifted left by four with the low nibble set.
Bytes pmtSection(const Service& s, const std::vector<const Alarm*>& alarms, bool alarmOn, uint8_t version) {
  std::vector<tsgen::Descriptor> program;
  if (s.scrambled) program.push_back({0x09, {0x00, 0x05, 0xE0 | 0x1F, 0xFE}});  // CA system 5, ECM PID
  if (!alarms.empty()) {
    Bytes body;
    for (const Alarm* a : alarms) {
      put16(body, a->serviceId);
      body.push_back(static_cast<uint8_t>((alarmOn ? 0x80 : 0) | (a->signalLevel ? 0x40 : 0) | 0x3F));
      // The area list length is in bytes, two per area, so the demo's two areas give 4.
      body.push_back(static_cast<uint8_t>(a->areas.size() * 2));
      for (uint16_t area : a->areas) put16(body, static_cast<uint32_t>(area) << 4 | 0x0F);
    }
    program.push_back({0xFC, body});
  }
  std::vector<tsgen::PmtStream> streams;
  // A stream is listed only when its PID is non-zero, each with a stream identifier descriptor
  // whose component tag is fixed for its kind.
  if (s.videoPid) streams.push_back({0x1B, s.videoPid, {tsgen::streamIdentifierDescriptor(0x81)}});
  if (s.audioPid) streams.push_back({0x0F, s.audioPid, {tsgen::streamIdentifierDescriptor(0x83)}});
  if (s.captionPid) streams.push_back({0x06, s.captionPid, {tsgen::streamIdentifierDescriptor(0x87)}});
  // The PCR PID is the video PID if present, else the audio PID, else 0x1FFF when the service has
  // neither.
  const uint16_t pcr = s.videoPid ? s.videoPid : s.audioPid ? s.audioPid : 0x1FFF;
  return tsgen::makePmt(s.id, pcr, program, streams, version);
}

// A PES packet split into TS packets of the PID (PUSI on the first); each
// packet carries an adaptation field (stuffing), so 183 bytes of payload at most.
void writePes(tsgen::TsWriter& w, uint16_t pid, const Bytes& pes) {
  size_t pos = 0;
  bool first = true;
  while (pos < pes.size()) {
    const size_t n = std::min<size_t>(183, pes.size() - pos);
    const Bytes chunk(pes.begin() + static_cast<long>(pos), pes.begin() + static_cast<long>(pos + n));
    // Stuffing fills every packet. A 50-byte tail goes out with 133 bytes of adaptation stuffing,
    // and only the first packet sets the payload start indicator.
    w.writePayloadWithAdaptation(pid, 183 - n, chunk, first);
    pos += n;
    first = false;
  }
}

// The PCR (in 90 kHz units) of the first PCR-bearing packet, for caption timing.
std::optional<uint64_t> firstPcr(const Bytes& ts) {
  // Only whole 188-byte packets are scanned; a trailing partial packet is ignored. Returns nullopt
  // when no packet carries a PCR.
  for (size_t pos = 0; pos + 188 <= ts.size(); pos += 188) {
    const uint8_t* p = ts.data() + pos;
    // Requires an adaptation field at least 7 bytes long with the PCR flag set. The 33-bit PCR
    // base is then read from bytes 6 to 10, and the extension is dropped.
    if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10))
      return (static_cast<uint64_t>(p[6]) << 25) | (static_cast<uint64_t>(p[7]) << 17) | (static_cast<uint64_t>(p[8]) << 9) |
             (static_cast<uint64_t>(p[9]) << 1) | (p[10] >> 7);
  }
  return std::nullopt;
}

}  // namespace

// Walks the UTF-8 input while tracking which set is in GL. Printable ASCII goes out through the
// alphanumeric set at middle size. Other characters are converted one at a time to EUC-JP and
// written as kanji-set bytes at normal size. A shift pair is emitted only when the set changes, so
// "aあ" gives LS1 MSZ 'a' LS0 NSZ and two bytes. The start state is Kanji, so leading ASCII also
// gets a shift first.
std::string aribText(std::string_view utf8) {
  std::string out;
  enum class Gl { Kanji, Alnum } gl = Gl::Kanji;
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      // Control characters and DEL are skipped with no output.
      if (c >= 0x20 && c < 0x7F) {
        if (gl != Gl::Alnum) {
          out.push_back(static_cast<char>(kLS1));
          out.push_back(static_cast<char>(kMSZ));
          gl = Gl::Alnum;
        }
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // The sequence length comes from the lead byte. A stray continuation byte counts as length 1
    // and ends up as '?'. A truncated sequence at the end takes only what remains.
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::string one(utf8.substr(i, len));
    i += len;
    char buffer[8];
    char* in = one.data();
    size_t inLeft = one.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // When iconv_open failed, cd is -1 and ok is false, so every non-ASCII character becomes '?'.
    const bool ok = cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    const size_t produced = sizeof buffer - outLeft;
    // Accepts only two-byte results with a lead byte of 0xA1 or more. Half-width kana, which come
    // out as two bytes led by 0x8E, and three-byte results are both turned into '?'.
    if (!ok || produced != 2 || static_cast<unsigned char>(buffer[0]) < 0xA1) {
      if (gl != Gl::Alnum) {
        out.push_back(static_cast<char>(kLS1));
        out.push_back(static_cast<char>(kMSZ));
        gl = Gl::Alnum;
      }
      out.push_back('?');
      continue;
    }
    if (gl != Gl::Kanji) {
      out.push_back(static_cast<char>(kLS0));
      out.push_back(static_cast<char>(kNSZ));
      gl = Gl::Kanji;
    }
    // Clearing bit 7 turns each EUC-JP byte into its GL code: 0xA4 0xA2 becomes 0x24 0x22.
    out.push_back(static_cast<char>(buffer[0] & 0x7F));
    out.push_back(static_cast<char>(buffer[1] & 0x7F));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

// Nests the statement in layers, each carrying its own length. The unit has two header bytes and a
// 24-bit size; the statement has a TMD byte and a 24-bit size; the data group has its header, a
// 16-bit size and a CRC. Next comes the PES data header, and last a private-stream PES with a
// PTS-only header.
Bytes captionPes(uint64_t pts, const std::string& utf8Text) {
  // Statement body: clear screen, the character sets (kanji, alphanumeric,
  // hiragana, macro), then the text.
  Bytes unitData{0x0C, 0x1B, 0x24, 0x42, 0x1B, 0x29, 0x4A, 0x1B, 0x2A, 0x30, 0x1B, 0x2B, 0x20, 0x70};
  const std::string text = aribText(utf8Text);
  unitData.insert(unitData.end(), text.begin(), text.end());
  Bytes statement{0x3F};  // TMD free
  Bytes units{0x1F, 0x20};
  put24(units, static_cast<uint32_t>(unitData.size()));
  units.insert(units.end(), unitData.begin(), unitData.end());
  put24(statement, static_cast<uint32_t>(units.size()));
  statement.insert(statement.end(), units.begin(), units.end());
  Bytes group{static_cast<uint8_t>(0x01 << 2), 0x00, 0x00};  // statement, first language
  put16(group, static_cast<uint32_t>(statement.size()));
  group.insert(group.end(), statement.begin(), statement.end());
  // The CRC covers the group header and the statement and is appended after them.
  const uint16_t crc = crc16(group.data(), group.size());
  put16(group, crc);
  Bytes payload{0x80, 0xFF, 0xF0};  // synchronised PES data, private stream, no header bytes
  payload.insert(payload.end(), group.begin(), group.end());
  Bytes pes{0x00, 0x00, 0x01, 0xBD};
  // The PES length counts the three header bytes, the five PTS bytes and the payload, so it is the
  // payload size plus 8.
  put16(pes, static_cast<uint32_t>(payload.size() + 8));
  pes.insert(pes.end(), {0x80, 0x80, 0x05});
  // The 33-bit PTS is split 3/15/15, each part followed by a marker bit. The first byte's 0x20
  // prefix marks a PTS with no DTS.
  pes.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
  put16(pes, static_cast<uint32_t>(((pts >> 14) & 0xFFFE) | 1));
  put16(pes, static_cast<uint32_t>(((pts << 1) & 0xFFFE) | 1));
  pes.insert(pes.end(), payload.begin(), payload.end());
  return pes;
}

bool makeServiceMedia(double seconds, const std::string& label, int toneHz, bool video, int keyFrameFrames,
                      const std::string& workDir, Bytes& ts, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(workDir, ec);
  static int counter = 0;
  // Runs ffmpeg through the shell into a temporary file named from the process id and a
  // function-local call counter, so calls within one process get distinct names. The file is read
  // back whole and then removed.
  const fs::path out = fs::path(workDir) / ("svc_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".ts");
  std::string safe;
  for (char c : label) {
    // Quote, colon, backslash and percent are removed because they would end or alter the quoted
    // drawtext text inside the filter string.
    if (c == '\'' || c == ':' || c == '\\' || c == '%') continue;
    safe.push_back(c);
  }
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y";
  // With video, input 0 is a test pattern with the label drawn centred near the bottom. The tone
  // is always an input, and -t limits the output to the given length.
  if (video)
    cmd << " -f lavfi -i \"testsrc2=size=320x240:rate=15,drawtext=text='" << safe
        << "':fontcolor=white:fontsize=28:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-th-24\"";
  cmd << " -f lavfi -i sine=frequency=" << toneHz << ":sample_rate=48000"
      << " -t " << seconds;
  // Forces a key frame every keyFrameFrames frames and turns off scene-cut key frames; at 15 fps
  // the demo's value of 30 gives one key frame every two seconds.
  if (video)
    cmd << " -c:v libx264 -preset ultrafast -profile:v baseline -g " << keyFrameFrames << " -keyint_min "
        << keyFrameFrames << " -sc_threshold 0 -b:v 280k -maxrate 320k -bufsize 320k -pix_fmt yuv420p";
  // Pins the PMT and stream PIDs so buildMultiplex finds video at 0x100 and audio at 0x101, or
  // audio at 0x100 when there is no video.
  cmd << " -c:a aac -b:a 48k -ac 2"
      << " -f mpegts -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x100 '" << out.string() << "' >/dev/null 2>&1";
  // Any non-zero status, whatever its cause, is reported as ffmpeg failing.
  if (std::system(cmd.str().c_str()) != 0) {
    error = "the ffmpeg program failed (is it installed, with libx264 and drawtext?)";
    return false;
  }
  std::ifstream in(out, std::ios::binary);
  ts.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(out, ec);
  // Output shorter than one packet counts as no stream, including when the file could not be
  // opened.
  if (ts.size() < 188) {
    error = "ffmpeg wrote no stream";
    return false;
  }
  return true;
}

Bytes buildMultiplex(const Multiplex& m, std::string& error) {
  // Each tick's sections collect here as packets and are then copied into out ahead of that tick's
  // captions and media. The function returns empty with error set only when media loses sync.
  tsgen::TsWriter tables;
  // Media of every service, moved to its PIDs (ffmpeg: video 0x100, audio 0x101
  // or, without video, audio 0x100).
  struct Track {
    Bytes packets;
    size_t next = 0;
    size_t count() const { return packets.size() / 188; }
  };
  std::vector<Track> tracks;
  double seconds = m.seconds;
  std::optional<uint64_t> pcrStart;
  for (const Service& s : m.services) {
    if (s.media.empty()) continue;
    Track t;
    const bool hasVideo = s.videoPid != 0;
    // Reads only whole packets, each of which must start with the 0x47 sync byte. Packets on other
    // PIDs, including ffmpeg's own tables, map to target 0 and are dropped.
    for (size_t pos = 0; pos + 188 <= s.media.size(); pos += 188) {
      const uint8_t* p = s.media.data() + pos;
      if (p[0] != 0x47) {
        error = "service media lost sync";
        return {};
      }
      const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
      uint16_t target = 0;
      if (hasVideo && pid == 0x100) target = s.videoPid;
      else if (hasVideo && pid == 0x101) target = s.audioPid;
      else if (!hasVideo && pid == 0x100) target = s.audioPid;
      if (target == 0) continue;
      uint8_t packet[188];
      std::copy(p, p + 188, packet);
      // Rewrites the 13-bit PID and keeps the three flag bits in the top of byte 1.
      packet[1] = static_cast<uint8_t>((packet[1] & 0xE0) | (target >> 8 & 0x1F));
      packet[2] = static_cast<uint8_t>(target);
      // A scrambled service's payload is marked scrambled with the even key.
      if (s.scrambled && (packet[3] & 0x10)) packet[3] = static_cast<uint8_t>((packet[3] & 0x3F) | 0x80);
      t.packets.insert(t.packets.end(), packet, packet + 188);
    }
    // The first track that carries a PCR sets the base for every caption PTS.
    if (!pcrStart) pcrStart = firstPcr(t.packets);
    tracks.push_back(std::move(t));
  }
  // Tables every 100 ms, the EIT schedule every 2 s, the TOT every second.
  const size_t ticks = static_cast<size_t>(std::max(1.0, std::ceil(seconds * 10)));
  std::vector<std::pair<double, Bytes>> captions;  // (seconds, pes) per service, written on their PIDs
  size_t totalMedia = 0;
  for (const auto& t : tracks) totalMedia += t.count();
  tsgen::TsWriter out;
  std::vector<size_t> captionNext(m.services.size(), 0);
  uint8_t pmtVersion = 0;
  std::vector<int> alarmState(m.services.size(), -1);
  for (size_t tick = 0; tick <= ticks; ++tick) {
    const double now = seconds * static_cast<double>(tick) / static_cast<double>(ticks);
    // Tables.
    std::vector<tsgen::PatProgram> programs;
    for (const Service& s : m.services) programs.push_back({s.id, s.pmtPid});
    // With a NIT, program 0 pointing at PID 0x0010 is placed first in the PAT.
    if (m.withNit) programs.insert(programs.begin(), {0, 0x0010});
    tables.writeSection(0x0000, tsgen::makePat(m.transportStreamId, programs));
    for (size_t i = 0; i < m.services.size(); ++i) {
      const Service& s = m.services[i];
      std::vector<const Alarm*> mine;
      bool on = false;
      for (const Alarm& a : m.alarms)
        if (a.serviceId == s.id) {
          mine.push_back(&a);
          on = on || (now >= a.from && now < a.to);
        }
      // The state is -1 before the first listed alarm's start (only that alarm's from is checked),
      // 1 while any alarm is on, and 0 otherwise. Any change bumps the single shared version,
      // masked to five bits, that every PMT written afterwards carries.
      const int state = mine.empty() || now < mine.front()->from ? -1 : on ? 1 : 0;
      if (state != alarmState[i]) {
        alarmState[i] = state;
        ++pmtVersion;
      }
      // Before the start the descriptor is omitted. After it, every alarm of the service is listed
      // with the same on flag.
      std::vector<const Alarm*> shown = state == -1 ? std::vector<const Alarm*>{} : mine;
      tables.writeSection(s.pmtPid, pmtSection(s, shown, on, static_cast<uint8_t>(pmtVersion & 0x1F)));
    }
    // NIT and SDT go out every fifth tick (0.5 s), EIT present/following every fifth tick, the
    // schedule every twentieth and the TOT every tenth. Tick 0 writes all of them.
    if (m.withNit && tick % 5 == 0) tables.writeSection(0x0010, nitSection(m));
    if (m.withSdt && tick % 5 == 0) tables.writeSection(0x0011, sdtSection(m));
    if (m.withEit) {
      for (const Service& s : m.services) {
        // One-segment services send their EIT on 0x0027 and the others on 0x0012.
        const uint16_t pid = s.oneSegment ? 0x0027 : 0x0012;
        if (tick % 5 == 0) tables.writeSections(pid, eitSections(m, s, false));
        if (tick % 20 == 0) tables.writeSections(pid, eitSections(m, s, true));
      }
    }
    // The TOT shows the start time plus the elapsed whole seconds, truncated.
    if (m.tot && tick % 10 == 0) tables.writeSection(0x0014, tsgen::makeTot(addSeconds(*m.tot, static_cast<long>(now)), {}));
    Bytes cycle = tables.take();
    for (size_t pos = 0; pos + 188 <= cycle.size(); pos += 188) out.writeRawPacket(cycle.data() + pos);
    // Captions due by now.
    for (size_t i = 0; i < m.services.size(); ++i) {
      const Service& s = m.services[i];
      // Writes every caption whose time has come, in list order. An entry with an earlier time
      // than the one before it waits behind that one.
      while (s.captionPid && captionNext[i] < s.captions.size() && s.captions[captionNext[i]].at <= now) {
        const Caption& c = s.captions[captionNext[i]++];
        // The PTS is the PCR base plus the caption time in 90 kHz units plus 9000 (0.1 s ahead),
        // wrapped to 33 bits. At 1.0 s with a base of 0 it is 99000.
        const uint64_t pts = (pcrStart.value_or(0) + static_cast<uint64_t>(c.at * 90000.0) + 9000) & ((1ull << 33) - 1);
        writePes(out, s.captionPid, captionPes(pts, c.text));
      }
    }
    // Media up to the next tick, each track in proportion.
    const double upTo = static_cast<double>(tick + 1) / static_cast<double>(ticks);
    bool more = true;
    while (more) {
      more = false;
      for (auto& t : tracks) {
        // Each track's due count is its share of packets up to the end of this tick. With 300
        // ticks, a 3000-packet track has 10 due after tick 0. The round-robin loop interleaves the
        // tracks one packet at a time until each reaches its count. upTo passes 1 on the last tick
        // and is clamped, so every remaining packet gets written.
        const size_t due = static_cast<size_t>(std::min(1.0, upTo) * static_cast<double>(t.count()));
        if (t.next < due) {
          out.writeRawPacket(t.packets.data() + t.next * 188);
          ++t.next;
          more = true;
        }
      }
    }
  }
  (void)totalMedia;
  return out.take();
}

}  // namespace broadcastgen
