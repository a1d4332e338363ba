// Fuzz target: the broadcast's tables and text as the live tuner reads them.
// The first byte picks the reader (low 3 bits: ARIB text, PAT, PMT, SDT, NIT,
// EIT, TOT/TDT, caption PES); with bit 7 set the section's CRC_32 is made
// right first (for a caption PES, the data group's CRC-16), so the fuzzer
// reaches past the check. Every input must be read or refused without
// reading outside it, and what is read is bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "live/arib_text.h"
#include "live/caption_group.h"
#include "live/live_monitor.h"
#include "live/si_tables.h"
#include "ts/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantsim::live;
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> s(data + 1, data + size);
  if ((selector & 0x80) && (selector & 0x07) == 7 && s.size() >= 9) {
    // Caption PES: make the data group's CRC-16 right instead.
    const size_t payload = 9 + static_cast<size_t>(s[8]);
    const size_t group = payload + 3 + (payload + 2 < s.size() ? (s[payload + 2] & 0x0F) : 0);
    if (group + 5 <= s.size()) {
      const size_t end = group + 5 + (static_cast<size_t>(s[group + 3]) << 8 | s[group + 4]);
      if (end + 2 <= s.size()) {
        const uint16_t crc = captionCrc16(s.data() + group, end - group);
        s[end] = static_cast<uint8_t>(crc >> 8);
        s[end + 1] = static_cast<uint8_t>(crc);
      }
    }
  } else if ((selector & 0x80) && s.size() >= 7) {
    const size_t total = std::min<size_t>(s.size(), ((static_cast<size_t>(s[1]) & 0x0F) << 8 | s[2]) + 3);
    if (total >= 7) {
      const uint32_t crc = ts::crc32Update(0xFFFFFFFFu, s.data(), total - 4);
      s[total - 4] = static_cast<uint8_t>(crc >> 24);
      s[total - 3] = static_cast<uint8_t>(crc >> 16);
      s[total - 2] = static_cast<uint8_t>(crc >> 8);
      s[total - 1] = static_cast<uint8_t>(crc);
    }
  }
  switch (selector & 0x07) {
    case 0: {
      const std::u16string text = decodeAribText(s.data(), s.size());
      if (text.size() > kMaxAribTextBytes * 8) std::abort();
      break;
    }
    case 1: {
      PatInfo pat;
      if (parsePat(s.data(), s.size(), pat) && pat.programs.size() > s.size() / 4) std::abort();
      break;
    }
    case 2: {
      PmtInfo pmt;
      if (parsePmt(s.data(), s.size(), pmt) && pmt.streams.size() > s.size() / 5) std::abort();
      break;
    }
    case 3: {
      Sdt sdt;
      if (parseSdt(s.data(), s.size(), sdt) && sdt.services.size() > s.size() / 5) std::abort();
      break;
    }
    case 4: {
      Nit nit;
      if (parseNit(s.data(), s.size(), nit) && nit.streams.size() > s.size() / 6) std::abort();
      break;
    }
    case 5: {
      Eit eit;
      if (parseEit(s.data(), s.size(), eit) && eit.events.size() > s.size() / 12) std::abort();
      break;
    }
    case 6: {
      plat::FileTime utc = 0;
      (void)parseTimeTable(s.data(), s.size(), utc);
      break;
    }
    case 7: {
      const auto st = decodeCaptionPes(s.data(), s.size(), (selector & 0x08) != 0);
      if (st && st->regions.size() > 64) std::abort();
      break;
    }
  }
  return 0;
}
