// Reference PAT/PMT dumper built on libdvbpsi: the test oracle that tsinfo's
// whole-process speed is compared with (bench_tsinfo). It is written the way
// such dumpers usually are: the file is read one 188-byte packet at a time
// through stdio, PID 0 goes to a PAT decoder, each PMT PID the PAT names to a
// PMT decoder. It prints the first PAT and the first PMT of each program in
// tsinfo's text layout, so the two outputs can be compared byte for byte.
//
//   tsinfo_reference_dump FILE
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
}

namespace {

struct Dump {
  dvbpsi_t* pat = nullptr;
  std::map<uint16_t, dvbpsi_t*> pmts;  // by PID
  bool patSeen = false;
  std::string patText;
  std::vector<std::string> pmtTexts;
};

void quiet(dvbpsi_t*, const dvbpsi_msg_level_t, const char*) {}

std::string descriptors(const dvbpsi_descriptor_t* d) {
  if (d == nullptr) return "none";
  std::string out;
  for (; d != nullptr; d = d->p_next) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s0x%02X (length %u)", out.empty() ? "" : ", ", d->i_tag, d->i_length);
    out += buf;
  }
  return out;
}

void onPmt(void* context, dvbpsi_pmt_t* pmt) {
  auto* dump = static_cast<Dump*>(context);
  char buf[128];
  std::snprintf(buf, sizeof buf, "PMT program %u PCR PID 0x%04X version %u\n", pmt->i_program_number, pmt->i_pcr_pid,
                pmt->i_version);
  std::string text = buf;
  text += "  program descriptors: " + descriptors(pmt->p_first_descriptor) + "\n";
  for (const dvbpsi_pmt_es_t* es = pmt->p_first_es; es != nullptr; es = es->p_next) {
    std::snprintf(buf, sizeof buf, "  stream type 0x%02X PID 0x%04X descriptors: ", es->i_type, es->i_pid);
    text += buf + descriptors(es->p_first_descriptor) + "\n";
  }
  dump->pmtTexts.push_back(text);
  dvbpsi_pmt_delete(pmt);
}

void onPat(void* context, dvbpsi_pat_t* pat) {
  auto* dump = static_cast<Dump*>(context);
  if (!dump->patSeen) {
    dump->patSeen = true;
    char buf[128];
    std::snprintf(buf, sizeof buf, "PAT transport_stream_id %u version %u\n", pat->i_ts_id, pat->i_version);
    dump->patText = buf;
    for (const dvbpsi_pat_program_t* p = pat->p_first_program; p != nullptr; p = p->p_next) {
      std::snprintf(buf, sizeof buf, "  program %u -> PID 0x%04X\n", p->i_number, p->i_pid);
      dump->patText += buf;
      if (p->i_number == 0 || dump->pmts.count(p->i_pid)) continue;
      dvbpsi_t* decoder = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
      dvbpsi_pmt_attach(decoder, p->i_number, &onPmt, dump);
      dump->pmts[p->i_pid] = decoder;
    }
  }
  dvbpsi_pat_delete(pat);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsinfo_reference_dump FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Dump dump;
  dump.pat = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
  dvbpsi_pat_attach(dump.pat, &onPat, &dump);
  uint8_t packet[188];
  std::map<uint16_t, size_t> printed;  // PMT texts taken per PID (the first only)
  while (std::fread(packet, 1, sizeof packet, file) == sizeof packet) {
    if (packet[0] != 0x47) continue;  // such dumpers assume aligned 188-byte input
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    if (pid == 0) {
      dvbpsi_packet_push(dump.pat, packet);
    } else if (auto it = dump.pmts.find(pid); it != dump.pmts.end() && printed[pid] == 0) {
      const size_t before = dump.pmtTexts.size();
      dvbpsi_packet_push(it->second, packet);
      if (dump.pmtTexts.size() > before) printed[pid] = 1;
    }
  }
  std::fclose(file);
  std::fputs(dump.patText.c_str(), stdout);
  for (const auto& text : dump.pmtTexts) std::fputs(text.c_str(), stdout);
  for (auto& [pid, decoder] : dump.pmts) {
    dvbpsi_pmt_detach(decoder);
    dvbpsi_delete(decoder);
  }
  dvbpsi_pat_detach(dump.pat);
  dvbpsi_delete(dump.pat);
  return dump.patSeen ? 0 : 1;
}
