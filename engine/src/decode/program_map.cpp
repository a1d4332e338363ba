/*
 * Turns transport-stream bytes into the layout of one service. ProgramMapReader hands each block
 * to a section demultiplexer that first filters PID 0. When a PAT arrives, Impl picks a program
 * and adds a filter for its PMT PID. When that PMT arrives, each elementary stream is classified
 * into a kind and a libavcodec codec ID, with its first ISO 639 language, and the reader marks
 * itself done. From then on feed() passes nothing on, so the layout stays the one from the first
 * matching PMT; callers check complete() before reading layout().
 */
#include "decode/program_map.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "ts/descriptors.h"
#include "ts/section_demux.h"
#include "ts/table_reader.h"

namespace zantsim::decode {

namespace {
constexpr uint8_t kTagAc3 = 0x6A;         // DVB AC-3 descriptor
constexpr uint8_t kTagEnhancedAc3 = 0x7A;
constexpr uint8_t kTagSubtitling = 0x59;
}  // namespace

// Skips streams whose codecId is 0, so private-data subtitles never match here.
const ElementaryStreamInfo* ServiceLayout::first(EsKind kind) const {
  for (const auto& s : streams)
    if (s.kind == kind && s.codecId != 0) return &s;
  return nullptr;
}

// n counts only streams of the kind. For Video, Audio, Audio and nth(Audio, 1), the first audio
// turns n from 1 to 0 and the second returns.
const ElementaryStreamInfo* ServiceLayout::nth(EsKind kind, size_t n) const {
  for (const auto& s : streams)
    if (s.kind == kind && n-- == 0) return &s;
  return nullptr;
}

ElementaryStreamInfo classifyStream(uint8_t streamType, const std::vector<uint8_t>& tags) {
  auto has = [&](uint8_t tag) {
    for (uint8_t t : tags)
      if (t == tag) return true;
    return false;
  };
  ElementaryStreamInfo info;
  info.streamType = streamType;
  switch (streamType) {
    case 0x01:
    case 0x02: info.kind = EsKind::Video; info.codecId = AV_CODEC_ID_MPEG2VIDEO; break;
    case 0x1B: info.kind = EsKind::Video; info.codecId = AV_CODEC_ID_H264; break;
    case 0x24: info.kind = EsKind::Video; info.codecId = AV_CODEC_ID_HEVC; break;
    case 0x03:
    case 0x04: info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_MP2; break;
    case 0x0F: info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_AAC; break;
    case 0x11: info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_AAC_LATM; break;
    case 0x81: info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_AC3; break;
    case 0x87: info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_EAC3; break;
    // Both subtitle branches leave codecId at 0, so such streams are reachable through nth() only.
    case 0x06:
      // Private data: audio or subtitles by their descriptors.
      if (has(kTagAc3)) { info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_AC3; }
      else if (has(kTagEnhancedAc3)) { info.kind = EsKind::Audio; info.codecId = AV_CODEC_ID_EAC3; }
      else if (has(kTagSubtitling)) info.kind = EsKind::Subtitle;
      else info.kind = EsKind::Subtitle;  // ARIB captions travel as private PES
      break;
    default: info.kind = EsKind::Other; break;
  }
  return info;
}

struct ProgramMapReader::Impl final : ts::si::TableHandler {
  // Impl is the handler that the table reader calls back. If the demux cannot be created, feed()
  // does nothing and complete() stays false.
  explicit Impl(uint16_t wanted) : wanted(wanted), reader(*this) {
    demux = ts::demux::SectionDemux::create(this);
    if (demux) demux->addSectionFilter(0, &ts::si::TableReader::sectionHandler, &reader);
  }
  ~Impl() override {
    if (demux) demux->release();
  }

  void onPat(uint16_t, const ts::si::Pat& pat) override {
    // Once a PMT PID is chosen, later PATs are ignored, even ones that list other programs.
    if (pmt != 0) return;
    for (const auto& e : pat.entries) {
      if (e.programNumber == 0) continue;  // the network PID
      // A wanted value of 0 accepts any program.
      if (wanted != 0 && e.programNumber != wanted) continue;
      pmt = e.pid;
      layout.programNumber = e.programNumber;
      layout.pmtPid = e.pid;
      if (demux) demux->addSectionFilter(e.pid, &ts::si::TableReader::sectionHandler, &reader);
      return;
    }
  }

  void onPmt(uint16_t pid, const ts::si::Pmt& table) override {
    // Drops repeated PMTs and sections on this PID that belong to another program.
    if (done || pid != pmt || table.programNumber != layout.programNumber) return;
    layout.pcrPid = table.pcrPid;
    for (const auto& es : table.streams) {
      std::vector<uint8_t> tags;
      for (const auto& d : es.descriptors) tags.push_back(d.tag());
      ElementaryStreamInfo info = classifyStream(es.streamType, tags);
      info.pid = es.elementaryPid;
      if (const auto* d = ts::si::findFirstDescriptor(es.descriptors, ts::si::kIdIso639Language))
        if (const auto* f = d->as<ts::si::Iso639LanguageFields>(); f && !f->entries.empty())
          info.language.assign(f->entries[0].language.data(), 3);
      layout.streams.push_back(std::move(info));
      // Streams after the 32nd are dropped.
      if (layout.streams.size() >= 32) break;
    }
    done = true;
  }

  uint16_t wanted;
  ts::si::TableReader reader;
  ts::demux::SectionDemux* demux = nullptr;
  uint16_t pmt = 0;
  bool done = false;
  ServiceLayout layout;
};

ProgramMapReader::ProgramMapReader(uint16_t wantedProgram) : impl_(std::make_unique<Impl>(wantedProgram)) {}
ProgramMapReader::~ProgramMapReader() = default;

// Bytes fed after the layout is done are discarded.
void ProgramMapReader::feed(const uint8_t* data, size_t length) {
  if (impl_->demux && !impl_->done) impl_->demux->feed(data, length);
}
uint16_t ProgramMapReader::pmtPid() const { return impl_->pmt; }
bool ProgramMapReader::complete() const { return impl_->done; }
const ServiceLayout& ProgramMapReader::layout() const { return impl_->layout; }

}  // namespace zantsim::decode
