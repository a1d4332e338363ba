// Differential tests: our section demultiplexer and parsers against libdvbpsi
// (a test oracle only; nothing of it is linked into the plug-in) on generated
// and ffmpeg-muxed streams. Compared: PAT, PMT, TDT/TOT and the descriptors
// both decode (stream_identifier, ISO_639_language, data_broadcast_id,
// local_time_offset).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/tot.h>
#include <dvbpsi/dr_0a.h>
#include <dvbpsi/dr_52.h>
#include <dvbpsi/dr_58.h>
#include <dvbpsi/dr_66.h>
}

#include "ts/tables.h"
#include "test_helpers.h"

namespace ts {
namespace {

using testing::Bytes;

// ---- our side -----------------------------------------------------------------

struct Ours {
  // Every PAT section our parser accepts, in arrival order; compare only looks at the front one.
  std::vector<si::Pat> pats;
  // Keyed by program_number; emplace keeps the earliest, which matches onPmt on the libdvbpsi
  // side, so both maps hold the same PMT per program.
  std::map<uint16_t, si::Pmt> pmts;  // first per program
  // Both lists are in arrival order; compare uses the front of each, and FfmpegMuxedStream also
  // compares the TOT counts.
  std::vector<si::Tdt> tdts;
  std::vector<si::Tot> tots;
};

// Handler context that sorts each delivered section by PID and table_id into the matching parser;
// a section whose parse returns a negative value is dropped without trace.
struct OurCollector {
  Ours result;
  // PMT PIDs from the broadcast plan; a PMT table_id on any other PID is ignored.
  std::set<uint16_t> pmtPids;
  static void handler(void* ctx, uint16_t pid, uint32_t, const uint8_t* s, size_t n) {
    auto* self = static_cast<OurCollector*>(ctx);
    if (pid == 0 && s[0] == si::kTableIdPat) {
      si::Pat pat;
      if (si::parsePat(s, n, pat) >= 0) self->result.pats.push_back(pat);
    } else if (self->pmtPids.count(pid) && s[0] == si::kTableIdPmt) {
      si::Pmt pmt;
      // Parsed with si::kSpaceDvb; a later PMT for a program already stored leaves the first in
      // place.
      if (si::parsePmt(s, n, si::kSpaceDvb, pmt) >= 0) self->result.pmts.emplace(pmt.programNumber, pmt);
    } else if (pid == 0x14 && s[0] == si::kTableIdTdt) {
      si::Tdt tdt;
      if (si::parseTdt(s, n, tdt) >= 0) self->result.tdts.push_back(tdt);
    } else if (pid == 0x14 && s[0] == si::kTableIdTot) {
      si::Tot tot;
      if (si::parseTot(s, n, tot) >= 0) self->result.tots.push_back(tot);
    }
  }
};

// Feeds the whole stream to a fresh demultiplexer in one call, with filters on PID 0, PID 0x14 and
// each PMT PID all sharing one collector, then returns what it gathered.
Ours runOurs(const Bytes& ts, const std::set<uint16_t>& pmtPids) {
  OurCollector c;
  c.pmtPids = pmtPids;
  // DemuxPtr calls release() instead of delete when it goes out of scope.
  testing::DemuxPtr d(demux::SectionDemux::create(nullptr));
  d->addSectionFilter(0, &OurCollector::handler, &c);
  d->addSectionFilter(0x14, &OurCollector::handler, &c);
  for (uint16_t pid : pmtPids) d->addSectionFilter(pid, &OurCollector::handler, &c);
  d->feed(ts.data(), ts.size());
  return c.result;
}

// ---- libdvbpsi side -----------------------------------------------------------

struct Theirs {
  // Owns each table libdvbpsi hands to the callbacks until the destructor frees it with the
  // matching delete function.
  std::vector<dvbpsi_pat_t*> pats;
  std::map<uint16_t, dvbpsi_pmt_t*> pmts;
  std::vector<dvbpsi_tot_t*> tdts;  // table_id 0x70
  std::vector<dvbpsi_tot_t*> tots;  // table_id 0x73
  // TDT and TOT both arrive as dvbpsi_tot_t, so both lists are freed with dvbpsi_tot_delete.
  ~Theirs() {
    for (auto* p : pats) dvbpsi_pat_delete(p);
    for (auto& [n, p] : pmts) dvbpsi_pmt_delete(p);
    for (auto* t : tdts) dvbpsi_tot_delete(t);
    for (auto* t : tots) dvbpsi_tot_delete(t);
  }
};

// The decoded table becomes the application's to free; it is kept until ~Theirs.
void onPat(void* ctx, dvbpsi_pat_t* pat) { static_cast<Theirs*>(ctx)->pats.push_back(pat); }
void onPmt(void* ctx, dvbpsi_pmt_t* pmt) {
  auto* t = static_cast<Theirs*>(ctx);
  // A second PMT for a program already stored is freed at once, so the map keeps only the first
  // and nothing leaks.
  if (!t->pmts.emplace(pmt->i_program_number, pmt).second) dvbpsi_pmt_delete(pmt);
}
void onTot(void* ctx, dvbpsi_tot_t* tot) {
  auto* t = static_cast<Theirs*>(ctx);
  (tot->i_table_id == 0x70 ? t->tdts : t->tots).push_back(tot);
}
// The libdvbpsi demux calls this for each new table_id/extension on PID 0x14; only the two time
// tables get a TOT decoder, and other subtables are left undecoded.
void onNewSubtable(dvbpsi_t* handle, uint8_t tableId, uint16_t extension, void* ctx) {
  if (tableId == 0x70 || tableId == 0x73) dvbpsi_tot_attach(handle, tableId, extension, &onTot, ctx);
}
// Message callback that drops all libdvbpsi log output.
void quiet(dvbpsi_t*, const dvbpsi_msg_level_t, const char*) {}

// Runs libdvbpsi over the 188-byte packets of a stream of the given packet size.
void runTheirs(const Bytes& ts, size_t packetSize, const std::map<uint16_t, uint16_t>& pmtPidToProgram, Theirs& out) {
  // One libdvbpsi handle per PID: a PAT decoder, a subtable demux for the time tables, and one PMT
  // decoder per PMT PID, each bound to the program number the plan gives for it.
  dvbpsi_t* pat = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
  dvbpsi_t* time = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
  ASSERT_TRUE(dvbpsi_pat_attach(pat, &onPat, &out));
  ASSERT_TRUE(dvbpsi_AttachDemux(time, &onNewSubtable, &out));
  std::map<uint16_t, dvbpsi_t*> pmt;
  for (auto [pid, program] : pmtPidToProgram) {
    pmt[pid] = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
    ASSERT_TRUE(dvbpsi_pmt_attach(pmt[pid], program, &onPmt, &out));
  }
  // Steps by packetSize but pushes only the first 188 bytes, so for 204-byte packets the starts
  // are 0, 204, 408 and the 16 trailing bytes are skipped; a tail shorter than 188 bytes is not
  // pushed.
  for (size_t pos = 0; pos + 188 <= ts.size(); pos += packetSize) {
    // dvbpsi_packet_push takes a non-const pointer.
    auto* p = const_cast<uint8_t*>(ts.data() + pos);
    // The walk assumes the stream starts on a packet and never loses the stride, which holds for
    // these generated streams; any misalignment stops the test here.
    ASSERT_EQ(p[0], 0x47);
    // 13-bit PID from the low five bits of byte 1 and all of byte 2.
    const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    if (pid == 0) dvbpsi_packet_push(pat, p);
    if (pid == 0x14) dvbpsi_packet_push(time, p);
    if (auto it = pmt.find(pid); it != pmt.end()) dvbpsi_packet_push(it->second, p);
  }
  // Each decoder is detached before its handle is deleted; tables already delivered stay in out.
  dvbpsi_pat_detach(pat);
  dvbpsi_delete(pat);
  dvbpsi_DetachDemux(time);
  dvbpsi_delete(time);
  for (auto& [pid, h] : pmt) {
    dvbpsi_pmt_detach(h);
    dvbpsi_delete(h);
  }
}

// ---- comparison ---------------------------------------------------------------

uint64_t utcAsUint(const std::array<uint8_t, 5>& b) {
  // Packs the five bytes big-endian into the low 40 bits, the form libdvbpsi reports in
  // i_utc_time; bytes 01 02 03 04 05 give 0x0102030405.
  uint64_t v = 0;
  for (uint8_t x : b) v = v << 8 | x;
  return v;
}

// Descriptors libdvbpsi keeps that our registry also keeps, in loop order.
std::vector<dvbpsi_descriptor_t*> comparable(dvbpsi_descriptor_t* first, uint32_t spaces) {
  // libdvbpsi keeps every descriptor; only those that si::mapDescriptorTag maps to a nonzero id in
  // the given spaces and that the registry knows are kept, in loop order, so index i pairs with
  // ours[i].
  std::vector<dvbpsi_descriptor_t*> list;
  for (auto* d = first; d != nullptr; d = d->p_next) {
    const uint32_t id = si::mapDescriptorTag(d->i_tag, spaces);
    if (id != 0 && si::isRegisteredDescriptor(id)) list.push_back(d);
  }
  return list;
}

// Requires equal counts, then checks tag and length of each pair, and for the four kinds both
// libraries decode also the decoded fields; other registered kinds are compared on tag and length
// only.
void compareDescriptors(const si::DescriptorList& ours, dvbpsi_descriptor_t* theirsFirst, uint32_t spaces) {
  const auto theirs = comparable(theirsFirst, spaces);
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    const si::Descriptor& o = ours[i];
    dvbpsi_descriptor_t* t = theirs[i];
    EXPECT_EQ(o.tag(), t->i_tag);
    EXPECT_EQ(o.length, t->i_length);
    if (const auto* f = o.as<si::StreamIdentifierFields>()) {
      auto* d = dvbpsi_DecodeStreamIdentifierDr(t);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(f->componentTag, d->i_component_tag);
    } else if (const auto* f = o.as<si::Iso639LanguageFields>()) {
      auto* d = dvbpsi_DecodeISO639Dr(t);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(f->entries.size(), d->i_code_count);
      for (size_t k = 0; k < f->entries.size(); ++k) {
        EXPECT_EQ(0, std::memcmp(f->entries[k].language.data(), d->code[k].iso_639_code, 3));
        EXPECT_EQ(f->entries[k].audioType, d->code[k].i_audio_type);
      }
    } else if (const auto* f = o.as<si::DataBroadcastIdFields>()) {
      auto* d = dvbpsi_DecodeDataBroadcastIdDr(t);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(f->dataBroadcastId, d->i_data_broadcast_id);
      // libdvbpsi keeps the selector bytes whole; ours splits the IP/MAC platforms out.
      Bytes selector(d->p_id_selector, d->p_id_selector + d->i_id_selector_len);
      // For IP/MAC notification the selector is a length byte followed by 5-byte platform entries,
      // so a length of 10 gives 10 / 5 = 2 platforms.
      if (f->dataBroadcastId == si::kDataBroadcastIpMacNotification) {
        ASSERT_GE(selector.size(), 1u);
        EXPECT_EQ(f->platformIdDataLength, selector[0]);
        ASSERT_EQ(f->platforms.size(), selector[0] / 5u);
        for (size_t k = 0; k < f->platforms.size(); ++k) {
          const uint8_t* e = selector.data() + 1 + 5 * k;
          // Three bytes big-endian, so 00 01 23 gives 0x000123; the version is the low five bits
          // of the entry's fifth byte.
          EXPECT_EQ(f->platforms[k].platformId, static_cast<uint32_t>(e[0] << 16 | e[1] << 8 | e[2]));
          EXPECT_EQ(f->platforms[k].actionType, e[3]);
          EXPECT_EQ(f->platforms[k].intVersion, e[4] & 0x1F);
        }
      } else {
        // Any other data_broadcast_id keeps its selector whole, so the bytes must match exactly.
        EXPECT_EQ(f->selector, selector);
      }
    } else if (const auto* f = o.as<si::LocalTimeOffsetFields>()) {
      auto* d = dvbpsi_DecodeLocalTimeOffsetDr(t);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(f->entries.size(), d->i_local_time_offsets_number);
      for (size_t k = 0; k < f->entries.size(); ++k) {
        const auto& e = f->entries[k];
        const auto& x = d->p_local_time_offset[k];
        EXPECT_EQ(0, std::memcmp(e.countryCode.data(), x.i_country_code, 3));
        EXPECT_EQ(e.countryRegionId, x.i_country_region_id);
        // libdvbpsi gives the polarity as an integer; any nonzero value counts as negative.
        EXPECT_EQ(e.polarityNegative, x.i_local_time_offset_polarity != 0);
        EXPECT_EQ(e.localTimeOffset, x.i_local_time_offset);
        // time_of_change has the same five-byte layout as the table time, so it is packed the same
        // way.
        EXPECT_EQ(utcAsUint(e.timeOfChange), x.i_time_of_change);
        EXPECT_EQ(e.nextTimeOffset, x.i_next_time_offset);
      }
    }
  }
}

// Checks the first PAT of each side, every PMT by program number, and the first TDT and TOT; a
// table seen by only one side fails on the size or emptiness asserts.
void compare(const Ours& ours, const Theirs& theirs) {
  ASSERT_FALSE(ours.pats.empty());
  ASSERT_FALSE(theirs.pats.empty());
  const si::Pat& pat = ours.pats.front();
  const dvbpsi_pat_t* tpat = theirs.pats.front();
  EXPECT_EQ(pat.transportStreamId, tpat->i_ts_id);
  EXPECT_EQ(pat.versionNumber, tpat->i_version);
  EXPECT_EQ(pat.currentNextIndicator, tpat->b_current_next);
  size_t i = 0;
  // Walks libdvbpsi's program list alongside our entries; ASSERT_LT guards the index, and the
  // check after the loop catches entries only we have.
  for (auto* p = tpat->p_first_program; p != nullptr; p = p->p_next, ++i) {
    ASSERT_LT(i, pat.entries.size());
    EXPECT_EQ(pat.entries[i].programNumber, p->i_number);
    EXPECT_EQ(pat.entries[i].pid, p->i_pid);
  }
  EXPECT_EQ(i, pat.entries.size());

  // Equal sizes plus a successful find for each of ours pairs the two maps one to one.
  ASSERT_EQ(ours.pmts.size(), theirs.pmts.size());
  for (const auto& [program, pmt] : ours.pmts) {
    SCOPED_TRACE("program " + std::to_string(program));
    auto it = theirs.pmts.find(program);
    ASSERT_NE(it, theirs.pmts.end());
    const dvbpsi_pmt_t* t = it->second;
    EXPECT_EQ(pmt.pcrPid, t->i_pcr_pid);
    EXPECT_EQ(pmt.versionNumber, t->i_version);
    // MPEG and DVB spaces together decide which of libdvbpsi's descriptors count in comparable.
    compareDescriptors(pmt.programDescriptors, t->p_first_descriptor, si::kSpaceMpeg | si::kSpaceDvb);
    size_t k = 0;
    // Streams are compared in loop order, with the same guard and trailing count check as the PAT
    // programs.
    for (auto* es = t->p_first_es; es != nullptr; es = es->p_next, ++k) {
      ASSERT_LT(k, pmt.streams.size());
      EXPECT_EQ(pmt.streams[k].streamType, es->i_type);
      EXPECT_EQ(pmt.streams[k].elementaryPid, es->i_pid);
      compareDescriptors(pmt.streams[k].descriptors, es->p_first_descriptor, si::kSpaceMpeg | si::kSpaceDvb);
    }
    EXPECT_EQ(k, pmt.streams.size());
  }

  // Only the emptiness of the two TDT lists must agree; when both have entries, the front ones are
  // compared.
  ASSERT_EQ(ours.tdts.empty(), theirs.tdts.empty());
  if (!ours.tdts.empty()) {
    EXPECT_EQ(utcAsUint(ours.tdts.front().utcTime), theirs.tdts.front()->i_utc_time);
  }
  ASSERT_EQ(ours.tots.empty(), theirs.tots.empty());
  if (!ours.tots.empty()) {
    EXPECT_EQ(utcAsUint(ours.tots.front().utcTime), theirs.tots.front()->i_utc_time);
    compareDescriptors(ours.tots.front().descriptors, theirs.tots.front()->p_first_descriptor,
                       si::kSpaceMpeg | si::kSpaceDvb);
  }
}

// ---- streams ------------------------------------------------------------------

struct Broadcast {
  // Each section is paired with the PID it is written on; sampleBroadcast puts the PAT first, then
  // the PMTs, then TDT and TOT.
  std::vector<std::pair<uint16_t, Bytes>> tables;
  // Used both to attach libdvbpsi PMT decoders and, through pmtPids, to set our PMT filters.
  std::map<uint16_t, uint16_t> pmtPidToProgram;
};

// Variant v gives 2 + v programs, transport_stream_id 0x7FE0 + v, version v on the PAT and PMTs,
// and seconds v in the time tables; variant 2 has programs 0x0400-0x0403 on PMT PIDs
// 0x1FC8-0x1FCB.
Broadcast sampleBroadcast(int variant) {
  Broadcast b;
  const tsgen::UtcTime now{2026, 12, 11, 15, 30, variant};
  // Program 0 points at PID 0x10 in the PAT but gets no PMT, no pmtPidToProgram entry and no
  // filter.
  std::vector<tsgen::PatProgram> programs{{0, 0x10}};
  for (int p = 0; p < 2 + variant; ++p) {
    const uint16_t program = static_cast<uint16_t>(0x0400 + p);
    const uint16_t pmtPid = static_cast<uint16_t>(0x1FC8 + p);
    programs.push_back({program, pmtPid});
    b.pmtPidToProgram[pmtPid] = program;
    // Stream PIDs run from base to base + 3, with base = 0x100 + 0x10 * p, so program p = 0 uses
    // 0x100-0x103; base is also makePmt's second argument.
    const uint16_t base = static_cast<uint16_t>(0x100 + 0x10 * p);
    // Streams carry the four kinds both sides decode; the IP/MAC data_broadcast_id descriptor
    // takes the split platform path in compareDescriptors and the 0x000C one the whole-selector
    // path.
    b.tables.emplace_back(
        pmtPid, tsgen::makePmt(program, base,
                               {{0x09, {0x00, 0x05, 0xE1, 0x00}}, {0xC1, {0x84}}},
                               {{0x1B, base, {tsgen::streamIdentifierDescriptor(static_cast<uint8_t>(p)), {0xC8, {1}}}},
                                {0x0F, static_cast<uint16_t>(base + 1),
                                 {tsgen::streamIdentifierDescriptor(0x10), tsgen::iso639LanguageDescriptor("jpn", 0)}},
                                {0x0D, static_cast<uint16_t>(base + 2),
                                 {tsgen::dataBroadcastIdIpMacDescriptor({{0x000123, 1, 2}, {0x000456, 1, 3}}),
                                  tsgen::streamIdentifierDescriptor(0x40)}},
                                {0x06, static_cast<uint16_t>(base + 3),
                                 {tsgen::dataBroadcastIdDescriptor(0x000C, {0x01, 0x02, 0x03})}}},
                               static_cast<uint8_t>(variant)));
  }
  // Inserted at the front so the PAT precedes the PMTs in every written cycle.
  b.tables.insert(b.tables.begin(), {0, tsgen::makePat(static_cast<uint16_t>(0x7FE0 + variant), programs,
                                                       static_cast<uint8_t>(variant))});
  b.tables.emplace_back(0x14, tsgen::makeTdt(now));
  // Two local_time_offset entries, the second with its polarity argument set, cover both values of
  // polarityNegative.
  b.tables.emplace_back(0x14, tsgen::makeTot(now, {tsgen::localTimeOffsetDescriptor(
                                                      {{"JPN", 0, 540, {2027, 3, 1, 2, 0, 0}, 600},
                                                       {"GBR", 1, -90, {2027, 3, 28, 1, 0, 0}, 0}})}));
  return b;
}

// Keys of pmtPidToProgram, as the filter set runOurs needs.
std::set<uint16_t> pmtPids(const Broadcast& b) {
  std::set<uint16_t> pids;
  for (auto& [pid, program] : b.pmtPidToProgram) pids.insert(pid);
  return pids;
}

// Three variants, each in 188- and 204-byte packets, each cycle written twice with two null
// packets after it: six comparisons.
TEST(LibdvbpsiDiff, GeneratedStreams) {
  for (int variant = 0; variant < 3; ++variant) {
    for (size_t packetSize : {size_t{188}, size_t{204}}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", packets of " + std::to_string(packetSize));
      const Broadcast b = sampleBroadcast(variant);
      // The second argument is the padding byte, so 204-byte packets end in 16 sync-valued bytes;
      // runTheirs skips them by stride, while our demux must find the stride itself.
      tsgen::TsWriter w(packetSize, 0x47);
      for (int round = 0; round < 2; ++round) {
        for (const auto& [pid, section] : b.tables) w.writeSection(pid, section);
        w.writeNullPackets(2);
      }
      Theirs theirs;
      runTheirs(w.bytes(), packetSize, b.pmtPidToProgram, theirs);
      compare(runOurs(w.bytes(), pmtPids(b)), theirs);
    }
  }
}

// Skipped without ffmpeg; otherwise muxes two seconds of generated media with the variant 1 tables
// repeated every 60 packets and compares both decoders on the result.
TEST(LibdvbpsiDiff, FfmpegMuxedStream) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "the ffmpeg program is not installed; no muxed stream to compare";
  Bytes media;
  std::string error;
  ASSERT_TRUE(tsgen::makeOneSegMedia(2.0, ::testing::TempDir(), media, error)) << error;
  const Broadcast b = sampleBroadcast(1);
  tsgen::MuxPlan plan;
  plan.videoPid = 0x100;  // the first program's PCR PID
  plan.audioPid = 0x101;
  // The whole table cycle repeats through the mux, so several copies of each table reach both
  // sides.
  plan.tableCycle = b.tables;
  plan.tablesEveryPackets = 60;
  tsgen::TsWriter w;
  ASSERT_TRUE(tsgen::muxMedia(media, plan, w, error)) << error;
  // At least 100 full packets, so the mux produced a real stream.
  ASSERT_GT(w.bytes().size(), 100u * 188);
  Theirs theirs;
  runTheirs(w.bytes(), 188, b.pmtPidToProgram, theirs);
  const Ours ours = runOurs(w.bytes(), pmtPids(b));
  compare(ours, theirs);
  // Every table cycle comes through both.
  EXPECT_EQ(ours.tots.size(), theirs.tots.size());
  // More than two TOTs shows the cycle repeated, not just one pass.
  EXPECT_GT(ours.tots.size(), 2u);
}

}  // namespace
}  // namespace ts
