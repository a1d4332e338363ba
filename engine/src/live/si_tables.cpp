/*
 * Parses whole PSI/SI sections into the plain structs of si_tables.h. Each parser clears its
 * output and lets checkedBodyEnd check the syntax bit, length and CRC. It then checks the table_id
 * and walks the fixed header and loops, reading descriptors through forEachDescriptor. A
 * descriptor that overruns its loop ends that loop quietly, while a loop that overruns the section
 * refuses the whole section. Text fields go to decodeAribText, and BCD times and durations are
 * converted here.
 */
#include "live/si_tables.h"

#include "live/arib_text.h"
#include "ts/crc32.h"

namespace zantsim::live {
namespace {

// Big-endian reads. u12 keeps the low nibble of the first byte and all of the second, because the
// length fields are 12 bits wide.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint16_t u12(const uint8_t* p) { return static_cast<uint16_t>((p[0] & 0x0F) << 8 | p[1]); }

// A long-form section's checks: syntax bit, section_length inside the bytes
// given and covering the fixed header, CRC_32. Returns the end of the body
// (the CRC's first byte) or 0.
size_t checkedBodyEnd(const uint8_t* s, size_t length, size_t minimumHeader) {
  if (s == nullptr || length < 3) return 0;
  // section_length counts the bytes after its own field, so the section is three bytes longer:
  // section_length 17 gives total 20 and a body ending at 16.
  const size_t total = static_cast<size_t>(u12(s + 1)) + 3;
  // Requiring minimumHeader + 4 leaves room for the caller's fixed header and the CRC_32, so
  // callers read their header bytes without further checks.
  if ((s[1] & 0x80) == 0 || total > length || total < minimumHeader + 4) return 0;
  // Running the CRC over the whole section, CRC_32 included, yields 0 for an intact section.
  if (ts::crc32(s, total) != 0) return 0;
  return total - 4;
}

// Calls fn(tag, body, bodyLength) for each descriptor wholly inside [p, end).
template <typename Fn>
void forEachDescriptor(const uint8_t* p, const uint8_t* end, Fn fn) {
  // Each descriptor is a tag, a length byte and a body; a single trailing byte is ignored.
  while (end - p >= 2) {
    const uint8_t tag = p[0];
    const size_t len = p[1];
    if (static_cast<size_t>(end - p - 2) < len) return;  // runs past the loop: the rest is dropped
    fn(tag, p + 2, len);
    p += 2 + len;
  }
}

int bcd(uint8_t b) {
  const int hi = b >> 4, lo = b & 0x0F;
  // Each nibble must be a decimal digit: 0x59 gives 59 and 0x5A gives -1, which every caller
  // treats as invalid.
  return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

std::optional<uint32_t> bcdDuration(const uint8_t* p) {
  const int h = bcd(p[0]), m = bcd(p[1]), s = bcd(p[2]);
  // Hours are not capped at 23 here, unlike a time of day: 0x01 0x30 0x00 gives 5400 seconds.
  if (h < 0 || m < 0 || s < 0 || m > 59 || s > 59) return std::nullopt;
  return static_cast<uint32_t>(h * 3600 + m * 60 + s);
}

std::u16string text(const uint8_t* p, size_t n) { return decodeAribText(p, n); }

}  // namespace

std::optional<plat::FileTime> broadcastTimeToUtc(const uint8_t b[5]) {
  const uint32_t mjd = u16(b);
  const int h = bcd(b[2]), m = bcd(b[3]), s = bcd(b[4]);
  if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return std::nullopt;
  // MJD 40587 is 1970-01-01.
  if (mjd < 40587) return std::nullopt;
  // The fields are read as broadcast time and the offset is then subtracted: MJD 40588 at 09:00:00
  // gives 86400 + 32400 - 32400 = 86400 Unix seconds.
  const int64_t unixSeconds = (static_cast<int64_t>(mjd) - 40587) * 86400 + h * 3600 + m * 60 + s -
                              static_cast<int64_t>(kBroadcastOffsetMinutes) * 60;
  return plat::unixMsToFileTime(unixSeconds * 1000);
}

uint32_t uhfChannelOf(uint32_t frequencyKHz) {
  for (uint32_t ch = 13; ch <= 62; ++ch) {
    const uint32_t f = uhfFrequencyKHz(ch);
    // A frequency matches a channel when it lies strictly less than 3000 kHz from that channel's
    // frequency. For example, 476000 kHz is 2857 kHz above channel 13's 473143, so the result is
    // 13.
    if (frequencyKHz + 3000 > f && frequencyKHz < f + 3000) return ch;
  }
  return 0;
}

// Channels are 6000 kHz apart, starting from 473143 kHz at channel 13, so channel 14 is 479143.
uint32_t uhfFrequencyKHz(uint32_t channel) { return 473143 + (channel - 13) * 6000; }

bool parseSdt(const uint8_t* s, size_t length, Sdt& out) {
  out = {};
  // The 11-byte fixed header runs through original_network_id and one reserved byte.
  const size_t end = checkedBodyEnd(s, length, 11);
  if (end == 0 || s[0] != kTableSdtActual) return false;
  out.transportStreamId = u16(s + 3);
  out.originalNetworkId = u16(s + 8);
  const uint8_t* p = s + 11;
  const uint8_t* stop = s + end;
  // Each service entry has a 5-byte head: service_id, a flags byte, then a 16-bit field. That
  // field's top byte carries free_CA_mode (0x10) and its low 12 bits give the loop length. Fewer
  // than 5 bytes left ends the loop.
  while (stop - p >= 5) {
    SdtService svc;
    svc.serviceId = u16(p);
    svc.freeCaMode = (p[3] & 0x10) != 0;
    const size_t loop = u12(p + 3);
    p += 5;
    // A descriptor loop that runs past the body refuses the whole section.
    if (static_cast<size_t>(stop - p) < loop) return false;
    forEachDescriptor(p, p + loop, [&](uint8_t tag, const uint8_t* d, size_t n) {
      if (tag != 0x48 || n < 3) return;  // service descriptor
      const size_t providerLength = d[1];
      // The layout is service_type, provider length, provider, name length, name; each length is
      // checked before the byte after it is read.
      if (3 + providerLength > n) return;
      const size_t nameLength = d[2 + providerLength];
      if (3 + providerLength + nameLength > n) return;
      svc.serviceType = d[0];
      svc.provider = text(d + 2, providerLength);
      svc.name = text(d + 3 + providerLength, nameLength);
    });
    p += loop;
    out.services.push_back(std::move(svc));
  }
  return true;
}

bool parseNit(const uint8_t* s, size_t length, Nit& out) {
  out = {};
  const size_t end = checkedBodyEnd(s, length, 10);
  if (end == 0 || s[0] != kTableNitActual) return false;
  out.networkId = u16(s + 3);
  const uint8_t* stop = s + end;
  // network_descriptors_length follows the 8-byte header; the minimum of 10 keeps it inside the
  // body.
  const uint8_t* p = s + 8;
  const size_t networkLoop = u12(p);
  p += 2;
  if (static_cast<size_t>(stop - p) < networkLoop) return false;
  forEachDescriptor(p, p + networkLoop, [&](uint8_t tag, const uint8_t* d, size_t n) {
    if (tag == 0x40) out.networkName = text(d, n);  // network name descriptor
  });
  p += networkLoop;
  // The transport stream loop length must still fit after the network loop.
  if (stop - p < 2) return false;
  const size_t streamLoop = u12(p);
  p += 2;
  if (static_cast<size_t>(stop - p) < streamLoop) return false;
  const uint8_t* loopEnd = p + streamLoop;
  // Each transport stream entry has a 6-byte head: transport_stream_id, original_network_id and
  // descriptors length.
  while (loopEnd - p >= 6) {
    NitStream st;
    st.transportStreamId = u16(p);
    st.originalNetworkId = u16(p + 2);
    const size_t loop = u12(p + 4);
    p += 6;
    if (static_cast<size_t>(loopEnd - p) < loop) return false;
    forEachDescriptor(p, p + loop, [&](uint8_t tag, const uint8_t* d, size_t n) {
      switch (tag) {
        case 0xFA:  // terrestrial delivery system: area, guard, mode; then frequencies
          // Only the first frequency after the 2-byte area/guard/mode field is kept, and only from
          // the first such descriptor.
          if (n >= 4 && st.frequencyKHz == 0) st.frequencyKHz = isdbFrequencyKHz(u16(d + 2));
          break;
        case 0xCD: {  // TS information: remote-control key, TS name, transmission types
          if (n < 2) break;
          st.remoteKey = d[0];
          // The TS name's length is the top six bits of the second byte: 0x28 gives 10 bytes.
          const size_t nameLength = d[1] >> 2;
          if (2 + nameLength <= n) st.tsName = text(d + 2, nameLength);
          break;
        }
        case 0xFB:  // partial reception: the one-segment services
          // Service ids take two bytes each; an odd trailing byte is ignored.
          for (size_t i = 0; i + 1 < n; i += 2) st.partialServices.push_back(u16(d + i));
          break;
        case 0x41:  // service list
          // Entries are three bytes, id then type; a partial entry at the end is skipped.
          for (size_t i = 0; i + 2 < n; i += 3) st.serviceList.emplace_back(u16(d + i), d[i + 2]);
          break;
        default:
          break;
      }
    });
    p += loop;
    out.streams.push_back(std::move(st));
  }
  return true;
}

bool parseEit(const uint8_t* s, size_t length, Eit& out) {
  out = {};
  // The 14-byte fixed header ends with segment_last_section_number and last_table_id.
  const size_t end = checkedBodyEnd(s, length, 14);
  if (end == 0) return false;
  const uint8_t tid = s[0];
  if (tid != kTableEitPfActual && !(tid >= kTableEitScheduleFirst && tid <= kTableEitScheduleLast)) return false;
  out.tableId = tid;
  out.serviceId = u16(s + 3);
  // version_number is bits 1 to 5 of the byte after the service id.
  out.versionNumber = (s[5] >> 1) & 0x1F;
  out.sectionNumber = s[6];
  out.transportStreamId = u16(s + 8);
  out.originalNetworkId = u16(s + 10);
  const uint8_t* p = s + 14;
  const uint8_t* stop = s + end;
  // Each event head is 12 bytes: event_id, 5-byte start time, 3-byte BCD duration, then a field
  // with the 12-bit loop length.
  while (stop - p >= 12) {
    EitEvent ev;
    ev.eventId = u16(p);
    bool undefinedStart = true;
    for (int i = 2; i < 7; ++i) undefinedStart = undefinedStart && p[i] == 0xFF;
    // A start that broadcastTimeToUtc rejects also leaves startUtc empty.
    if (!undefinedStart) ev.startUtc = broadcastTimeToUtc(p + 2);
    const bool undefinedDuration = p[7] == 0xFF && p[8] == 0xFF && p[9] == 0xFF;
    // An undefined or malformed duration stays 0.
    if (!undefinedDuration) ev.durationSeconds = bcdDuration(p + 7).value_or(0);
    const size_t loop = u12(p + 10);
    p += 12;
    if (static_cast<size_t>(stop - p) < loop) return false;
    std::string extendedItems;  // items of a description continue across descriptors
    std::string extendedText;
    forEachDescriptor(p, p + loop, [&](uint8_t tag, const uint8_t* d, size_t n) {
      switch (tag) {
        case 0x4D: {  // short event: language, name, text
          if (n < 4) break;
          const size_t nameLength = d[3];
          if (5 + nameLength > n) break;
          const size_t textLength = d[4 + nameLength];
          if (5 + nameLength + textLength > n) break;
          ev.title = text(d + 4, nameLength);
          ev.text = text(d + 5 + nameLength, textLength);
          break;
        }
        case 0x4E: {  // extended event: number, language, items, text
          if (n < 5) break;
          const size_t itemsLength = d[4];
          if (6 + itemsLength > n) break;
          const uint8_t* q = d + 5;
          const uint8_t* itemsEnd = q + itemsLength;
          while (itemsEnd - q >= 1) {
            const size_t descLength = q[0];
            // Each item is description length, description, item length, item, and only the item
            // bytes are kept. An item with an empty description continues the previous one without
            // a newline, while a described item starts a new line.
            if (static_cast<size_t>(itemsEnd - q) < 2 + descLength) break;
            const size_t itemLength = q[1 + descLength];
            if (static_cast<size_t>(itemsEnd - q) < 2 + descLength + itemLength) break;
            if (descLength > 0 && !extendedItems.empty()) extendedItems.push_back('\n');
            extendedItems.append(reinterpret_cast<const char*>(q + 2 + descLength), itemLength);
            q += 2 + descLength + itemLength;
          }
          // Because 6 + itemsLength <= n was checked above, the text length byte lies inside the
          // descriptor.
          const size_t textLength = d[5 + itemsLength];
          if (6 + itemsLength + textLength <= n)
            extendedText.append(reinterpret_cast<const char*>(d + 6 + itemsLength), textLength);
          break;
        }
        case 0x54:  // content: first genre entry
          // Only the first content entry's genre byte is kept; later content descriptors leave it
          // alone.
          if (n >= 2 && ev.genre == 0xFF) ev.genre = d[0];
          break;
        case 0x55:  // parental rating: country, rating (age - 3)
          // Ratings 0x01 to 0x0F are ages 4 to 18, so 0x09 gives 12; any other value leaves
          // minimumAge at 0.
          if (n >= 4 && d[3] >= 0x01 && d[3] <= 0x0F) ev.minimumAge = d[3] + 3u;
          break;
        default:
          break;
      }
    });
    if (!extendedItems.empty() || !extendedText.empty()) {
      // Each item's bytes were joined before decoding: a character may span descriptors.
      std::u16string items;
      size_t from = 0;
      // The joined items are split on each newline and each piece is decoded on its own, so two
      // items joined with a newline give two decoded lines. After the last piece, from passes size
      // and the loop ends.
      while (from <= extendedItems.size() && !extendedItems.empty()) {
        size_t nl = extendedItems.find('\n', from);
        if (nl == std::string::npos) nl = extendedItems.size();
        if (!items.empty()) items.push_back(u'\n');
        items += text(reinterpret_cast<const uint8_t*>(extendedItems.data() + from), nl - from);
        from = nl + 1;
      }
      ev.extended = items;
      // The extended text follows the items on a line of its own.
      if (!extendedText.empty()) {
        if (!ev.extended.empty()) ev.extended.push_back(u'\n');
        ev.extended += text(reinterpret_cast<const uint8_t*>(extendedText.data()), extendedText.size());
      }
    }
    p += loop;
    out.events.push_back(std::move(ev));
  }
  return true;
}

bool parseTimeTable(const uint8_t* s, size_t length, plat::FileTime& utc) {
  // 8 bytes cover the 3-byte header and the 5-byte time that both tables start with.
  if (s == nullptr || length < 8) return false;
  if (s[0] == kTableTdt) {
    // A TDT carries no CRC_32, so only its section_length is checked to hold the time.
    if (u12(s + 1) < 5) return false;
  } else if (s[0] == kTableTot) {
    const size_t total = static_cast<size_t>(u12(s + 1)) + 3;
    // A TOT needs at least 14 bytes: header, time, descriptor loop length and CRC_32.
    if (total > length || total < 14 || ts::crc32(s, total) != 0) return false;
  } else {
    return false;
  }
  auto t = broadcastTimeToUtc(s + 3);
  if (!t) return false;
  utc = *t;
  return true;
}

bool parsePat(const uint8_t* s, size_t length, PatInfo& out) {
  out = {};
  const size_t end = checkedBodyEnd(s, length, 8);
  if (end == 0 || s[0] != 0x00) return false;
  out.transportStreamId = u16(s + 3);
  // After the 8-byte header the body is 4-byte entries of program_number and a 13-bit PID.
  for (size_t i = 8; i + 4 <= end; i += 4) {
    const uint16_t number = u16(s + i);
    const uint16_t pid = static_cast<uint16_t>(u16(s + i + 2) & 0x1FFF);
    // Program number 0 names the network PID rather than a PMT, so it is left out.
    if (number != 0) out.programs.emplace_back(number, pid);
  }
  return true;
}

bool parsePmt(const uint8_t* s, size_t length, PmtInfo& out) {
  out = {};
  const size_t end = checkedBodyEnd(s, length, 12);
  if (end == 0 || s[0] != 0x02) return false;
  out.programNumber = u16(s + 3);
  out.pcrPid = static_cast<uint16_t>(u16(s + 8) & 0x1FFF);
  const size_t programInfoLength = u12(s + 10);
  // The program info loop must end within the body.
  if (12 + programInfoLength > end) return false;
  forEachDescriptor(s + 12, s + 12 + programInfoLength, [&](uint8_t tag, const uint8_t* d, size_t n) {
    if (tag == 0x09) out.conditionalAccess = true;
    if (tag != 0xFC) return;  // emergency information: service, flags, area codes
    size_t i = 0;
    // Each emergency entry is service_id, a flags byte (start_end_flag bit 7, signal_level bit 6),
    // area code length and area codes. An area list running past the descriptor ends this
    // descriptor but keeps the entries already read.
    while (i + 4 <= n) {
      EmergencyService e;
      e.serviceId = u16(d + i);
      e.started = (d[i + 2] & 0x80) != 0;
      e.signalLevel = (d[i + 2] >> 6) & 1;
      const size_t areaLength = d[i + 3];
      i += 4;
      if (i + areaLength > n) return;
      // Area codes are 16-bit words whose top 12 bits hold the code; an odd trailing byte is
      // skipped.
      for (size_t a = 0; a + 1 < areaLength; a += 2) e.areaCodes.push_back(static_cast<uint16_t>(u16(d + i + a) >> 4));
      i += areaLength;
      out.emergency.push_back(std::move(e));
    }
  });
  const uint8_t* p = s + 12 + programInfoLength;
  const uint8_t* stop = s + end;
  // Each elementary stream has a 5-byte head: stream_type, a 13-bit PID and a 12-bit
  // ES_info_length.
  while (stop - p >= 5) {
    PmtStream es;
    es.streamType = p[0];
    es.pid = static_cast<uint16_t>(u16(p + 1) & 0x1FFF);
    const size_t loop = u12(p + 3);
    p += 5;
    if (static_cast<size_t>(stop - p) < loop) return false;
    forEachDescriptor(p, p + loop, [&](uint8_t tag, const uint8_t* d, size_t n) {
      // The stream identifier descriptor gives the component tag, and the ISO 639 descriptor's
      // first three bytes give the language.
      if (tag == 0x52 && n >= 1) es.componentTag = d[0];
      if (tag == 0x0A && n >= 3) es.language.assign(reinterpret_cast<const char*>(d), 3);
    });
    p += loop;
    out.streams.push_back(std::move(es));
  }
  return true;
}

}  // namespace zantsim::live
