/*
 * Watches one service's transport stream while it plays: PMT and TOT sections go through a section
 * demultiplexer, and the caption packets are reassembled into PES packets here. feed hands every
 * byte to the demux and then, when a caption PID is set, aligns on sync bytes, carries a partial
 * packet over to the next call, and passes each whole packet to Impl::packet. That method collects
 * one PES at a time and decodes it with decodeCaptionPes when the next unit start or its stated
 * length arrives. Decoded statements, emergency changes from the PMT and each TOT/TDT time go out
 * through the Callbacks given at construction.
 */
#include "live/live_monitor.h"

extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <aribb24/parser.h>
}

#include <algorithm>
#include <cstring>

#include "live/caption_group.h"
#include "plat/text.h"
#include "ts/section_demux.h"

namespace zantsim::live {
namespace {

struct InstanceDeleter {
  // Owns the aribb24 instance, so every early return in decodeCaptionPes destroys it.
  void operator()(arib_instance_t* p) const { arib_instance_destroy(p); }
};
void ignoreMessage(void*, const char*) {}

std::u16string asciiForms(std::u16string text) {
  for (char16_t& c : text) {
    // Full-width forms U+FF01..U+FF5E become their ASCII counterparts and the ideographic space a
    // plain space; e.g. U+FF21 becomes 'A'.
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFF01 + 0x21);
    else if (c == 0x3000) c = u' ';
  }
  return text;
}

}  // namespace

std::u16string CaptionStatement::text() const {
  std::u16string out;
  int32_t row = -1;
  for (const auto& r : regions) {
    // Regions with the same bottom are joined; a change of bottom between regions starts a new
    // line, and the first region never gets one.
    if (!out.empty() && r.bottom != row) out.push_back(u'\n');
    row = r.bottom;
    out += r.text;
  }
  return out;
}

std::optional<CaptionStatement> decodeCaptionPes(const uint8_t* pes, size_t length, bool oneSegment) {
  // PES header: start code, private_stream_1, length, flags, header length, PTS.
  if (pes == nullptr || length < 9 || length > kMaxCaptionPesBytes) return std::nullopt;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] != 0xBD) return std::nullopt;
  // PES_header_data_length in byte 8 tells where the payload starts; at least one payload byte
  // must follow it.
  const size_t headerEnd = 9 + static_cast<size_t>(pes[8]);
  if (headerEnd >= length) return std::nullopt;
  CaptionStatement st;
  // PTS flag set: the 33 bits are spread over five bytes, and the shifts drop their marker bits.
  if ((pes[7] & 0x80) && pes[8] >= 5) {
    const uint8_t* p = pes + 9;
    st.pts = (static_cast<uint64_t>(p[0] >> 1 & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
             (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
  }
  // A new instance for each PES, so no decoder state carries over from one statement to the next.
  std::unique_ptr<arib_instance_t, InstanceDeleter> instance(arib_instance_new(nullptr));
  if (!instance) return std::nullopt;
  arib_register_messages_callback(instance.get(), ignoreMessage);
  arib_parser_t* parser = arib_get_parser(instance.get());
  arib_decoder_t* decoder = arib_get_decoder(instance.get());
  if (!parser || !decoder) return std::nullopt;
  // The parser trusts every length it reads; it only ever sees a payload
  // whose lengths and CRC were checked.
  const auto payload = checkedCaptionPayload(pes + headerEnd, length - headerEnd);
  if (!payload) return std::nullopt;
  arib_parse_pes(parser, payload->data(), payload->size());
  size_t size = 0;
  const unsigned char* data = arib_parser_get_data(parser, &size);
  if (data == nullptr || size == 0) return std::nullopt;  // management data or nothing to show
  // One-segment streams are decoded with the C profile, all others with the A profile.
  if (oneSegment) arib_initialize_decoder_c_profile(decoder);
  else arib_initialize_decoder_a_profile(decoder);
  // Output is sized at 16 bytes per input byte plus 64; one byte is held back from the decoder.
  std::vector<char> utf8(size * 16 + 64);
  const size_t written = arib_decode_buffer(decoder, data, size, utf8.data(), utf8.size() - 1);
  const char* begin = utf8.data();
  const char* end = utf8.data() + std::min(written, utf8.size() - 1);
  for (const arib_buf_region_t* r = arib_decoder_get_regions(decoder); r != nullptr; r = r->p_next) {
    // Regions that point outside the written text are skipped, not read.
    if (r->p_start < begin || r->p_end > end || r->p_end < r->p_start) continue;
    CaptionRegion region;
    region.text = asciiForms(plat::utf8ToUtf16(std::string_view(r->p_start, static_cast<size_t>(r->p_end - r->p_start))));
    if (region.text.empty()) continue;
    region.left = r->i_charleft;
    region.bottom = r->i_charbottom;
    region.fontWidth = r->i_fontwidth;
    region.fontHeight = r->i_fontheight;
    // Only the low 24 bits of each colour are kept.
    region.foreground = static_cast<uint32_t>(r->i_foreground_color) & 0xFFFFFF;
    region.background = static_cast<uint32_t>(r->i_background_color) & 0xFFFFFF;
    // The plane size is overwritten by every region with text, so the last such region's value is
    // the one kept.
    st.planeWidth = r->i_planewidth;
    st.planeHeight = r->i_planeheight;
    // At most 64 regions are kept for a statement.
    if (st.regions.size() < 64) st.regions.push_back(std::move(region));
  }
  arib_finalize_decoder(decoder);
  return st;
}

struct LiveMonitor::Impl {
  uint16_t serviceId = 0;
  uint16_t pmtPid = 0;
  uint16_t captionPid = 0;
  bool oneSegment = false;
  Callbacks callbacks;
  ts::demux::SectionDemux* demux = nullptr;
  std::vector<uint8_t> carry;  // a partial packet
  std::vector<uint8_t> pes;    // the caption PES being assembled
  bool pesStarted = false;
  std::optional<std::vector<EmergencyService>> lastEmergency;

  static void onSection(void* context, uint16_t pid, uint32_t, const uint8_t* s, size_t n) {
    static_cast<Impl*>(context)->section(pid, s, n);
  }

  void section(uint16_t pid, const uint8_t* s, size_t n) {
    if (n == 0) return;
    // Only a PMT (table id 0x02) on the watched PMT PID, and only for the watched program number.
    if (pid == pmtPid && s[0] == 0x02) {
      PmtInfo pmt;
      if (!parsePmt(s, n, pmt) || pmt.programNumber != serviceId) return;
      std::vector<EmergencyService> mine;
      for (auto& e : pmt.emergency)
        if (e.serviceId == serviceId) mine.push_back(std::move(e));
      auto same = [](const std::vector<EmergencyService>& a, const std::vector<EmergencyService>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
          if (a[i].started != b[i].started || a[i].signalLevel != b[i].signalLevel || a[i].areaCodes != b[i].areaCodes)
            return false;
        return true;
      };
      // The first PMT always reports, even with an empty list; later ones report only when the
      // start flag, signal level or area codes differ, entry by entry in order.
      if (lastEmergency && same(*lastEmergency, mine)) return;
      lastEmergency = mine;
      if (callbacks.emergency) callbacks.emergency(std::move(mine));
    } else if (pid == kPidTot) {
      plat::FileTime utc = 0;
      if (!parseTimeTable(s, n, utc)) return;
      // Every table: the reader tells a new clock from the same one going on.
      if (callbacks.time) callbacks.time(utc);
    }
  }

  void finishPes() {
    // A PES shorter than its 9 fixed header bytes is dropped without decoding.
    if (pesStarted && pes.size() >= 9) {
      if (auto st = decodeCaptionPes(pes.data(), pes.size(), oneSegment); st && callbacks.caption)
        callbacks.caption(std::move(*st));
    }
    pes.clear();
    pesStarted = false;
  }

  void packet(const uint8_t* p) {
    const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    // PID 0 means there is no caption stream to follow.
    if (pid != captionPid || captionPid == 0) return;
    const bool start = (p[1] & 0x40) != 0;
    size_t offset = 4;
    // With an adaptation field its length byte and contents are skipped; no payload flag, or a
    // field that fills the packet, leaves nothing to take.
    if (p[3] & 0x20) offset += 1 + static_cast<size_t>(p[4]);
    if (!(p[3] & 0x10) || offset >= 188) return;
    // A unit start ends the previous PES, which is how a PES with length field 0 gets finished.
    if (start) {
      finishPes();
      pesStarted = true;
    }
    // Continuation packets that arrive before any unit start are ignored.
    if (!pesStarted) return;
    if (pes.size() + (188 - offset) > kMaxCaptionPesBytes) {  // broken lengths: drop it
      pes.clear();
      pesStarted = false;
      return;
    }
    pes.insert(pes.end(), p + offset, p + 188);
    // A PES with its length given is complete as soon as its bytes are there.
    if (pes.size() >= 6) {
      // PES_packet_length counts the bytes after the 6-byte prefix; e.g. 0x01 0x2C gives 6 + 300 =
      // 306, and the stuffing after it in the last packet is cut off.
      const size_t total = 6 + (static_cast<size_t>(pes[4]) << 8 | pes[5]);
      if (total > 6 && pes.size() >= total) {
        pes.resize(total);
        finishPes();
      }
    }
  }
};

LiveMonitor::LiveMonitor(uint16_t serviceId, uint16_t pmtPid, uint16_t captionPid, bool oneSegment, Callbacks callbacks)
    : impl_(std::make_unique<Impl>()) {
  impl_->serviceId = serviceId;
  impl_->pmtPid = pmtPid;
  impl_->captionPid = captionPid;
  impl_->oneSegment = oneSegment;
  impl_->callbacks = std::move(callbacks);
  // The demux gets the Impl as its context, and both section filters go to the same onSection.
  impl_->demux = ts::demux::SectionDemux::create(impl_.get());
  if (impl_->demux) {
    impl_->demux->addSectionFilter(pmtPid, &Impl::onSection, impl_.get());
    impl_->demux->addSectionFilter(kPidTot, &Impl::onSection, impl_.get());
  }
}

LiveMonitor::~LiveMonitor() {
  // The demux is released before impl_ and its callbacks are destroyed.
  if (impl_->demux) impl_->demux->release();
}

void LiveMonitor::feed(const uint8_t* data, size_t length) {
  Impl& m = *impl_;
  if (m.demux) m.demux->feed(data, length);
  // Without a caption PID only the demux needs the bytes.
  if (m.captionPid == 0) return;
  // Caption packets: whole 188-byte packets, resynchronised on 0x47.
  size_t i = 0;
  // Completes the packet carried over from the last call; if this call is still too short it stays
  // carried, and a packet that does not start with 0x47 is dropped whole.
  if (!m.carry.empty()) {
    const size_t need = 188 - m.carry.size();
    const size_t take = std::min(need, length);
    m.carry.insert(m.carry.end(), data, data + take);
    i = take;
    if (m.carry.size() < 188) return;
    if (m.carry[0] == 0x47) m.packet(m.carry.data());
    m.carry.clear();
  }
  while (i < length) {
    // Bytes between packets are skipped one at a time until the next sync byte.
    if (data[i] != 0x47) {
      ++i;
      continue;
    }
    // A packet cut off at the end of the buffer waits in carry for the next feed.
    if (length - i < 188) {
      m.carry.assign(data + i, data + length);
      return;
    }
    m.packet(data + i);
    i += 188;
  }
}

// For a jump in the stream: partial packet and PES are dropped and the demux is reset; the last
// emergency state is kept, so an unchanged PMT is not reported again.
void LiveMonitor::reset() {
  impl_->carry.clear();
  impl_->pes.clear();
  impl_->pesStarted = false;
  if (impl_->demux) impl_->demux->reset();
}

}  // namespace zantsim::live
