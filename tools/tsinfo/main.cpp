// tsinfo: prints the PAT, every PMT, the TDT/TOT and every INT found in a
// transport stream (188-, 192- or 204-byte packets), parsed by the
// transport-stream library (ts/include/ts): its section demultiplexer and its
// table reader, which checks every CRC before a table is parsed.
//
//   tsinfo [--json] [--max-bytes N] FILE
//
// Each table is shown in the first version seen of each of its sections, in
// the order the sections arrived. Every descriptor of a PMT (program level and
// per stream) is listed with its tag and length, parsed or not. PMTs are read
// from the PIDs the PAT names, INTs from the streams a PMT announces with a
// data_broadcast_id descriptor for IP/MAC notification (0x000B).
//
// Regular files are read to their end. Pipes are read to their end too unless
// --max-bytes is given; other inputs (devices) stop after --max-bytes, 64 MiB
// unless said otherwise, so `tsinfo /dev/zero` ends. A stream in which no PAT
// is found exits with status 1.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ts/section_demux.h"
#include "ts/table_reader.h"
#include "ts/tables.h"

namespace {

using namespace ts;

// This PID carries both the TDT and the TOT. Collector filters it from the start and keeps time
// tables only from it.
constexpr uint16_t kTimePid = 0x14;

// Holds the tables in arrival order, one entry per first-seen section. Each INT keeps the PID it
// came on.
struct Found {
  std::vector<si::Pat> pats;
  std::vector<si::Pmt> pmts;
  std::vector<si::Tdt> tdts;
  std::vector<si::Tot> tots;
  std::vector<std::pair<uint16_t, si::IntTable>> ints;
};

// Keeps the first version seen of each section of the tables shown. Only the
// PIDs that can carry them are filtered, so the demultiplexer drops every
// other packet before looking into it: PID 0 and the time PID from the start,
// each PMT PID once the PAT names it, and each INT PID once a PMT announces
// it (a stream with a data_broadcast_id descriptor for IP/MAC notification).
class Collector final : public si::TableHandler, public si::InvalidSectionHandler {
 public:
  // Both references must outlive the collector, since listen adds filters to the demux that hand
  // sections to the reader.
  Collector(demux::SectionDemux& demux, si::TableReader& reader) : demux_(demux), reader_(reader) {}

  // Must run before any input is fed. Returns false when a filter could not be added, and
  // outOfMemory is then set.
  bool start() { return listen(0) && listen(kTimePid); }

  Found found;
  // Counts the sections the reader passed to onInvalidSection (bad CRC or malformed); they are
  // otherwise dropped.
  uint64_t refused = 0;
  // Set by any failed listen, including those made inside table callbacks, which have no way to
  // return an error.
  bool outOfMemory = false;

  // Accepts a PAT only from PID 0, and only the first time its transport_stream_id and
  // section_number pair is seen. Program 0 entries are skipped. Every other PID gets a filter
  // once, however many PATs or sections name it.
  void onPat(uint16_t pid, const si::Pat& pat) override {
    if (pid != 0 || !firstOf(pid, si::kTableIdPat, pat.transportStreamId, pat.sectionNumber)) return;
    for (const auto& e : pat.entries) {
      if (e.programNumber != 0 && pmtPids_.insert(e.pid).second) listen(e.pid);
    }
    found.pats.push_back(pat);
  }
  void onPmt(uint16_t pid, const si::Pmt& pmt) override {
    // PMTs on PIDs the PAT did not name are ignored.
    if (!pmtPids_.count(pid) || !firstOf(pid, si::kTableIdPmt, pmt.programNumber, pmt.sectionNumber)) return;
    for (const auto& s : pmt.streams) {
      const si::Descriptor* d = si::findFirstDescriptor(s.descriptors, si::kIdDataBroadcastId);
      const auto* id = d ? d->as<si::DataBroadcastIdFields>() : nullptr;
      // The intPids_ insert is tested first, so a PID that already has a filter (a PMT PID, 0 or
      // the time PID) still counts as an INT PID for onInt, without getting a second filter. Only
      // the first data_broadcast_id descriptor of each stream is checked.
      if (id && id->dataBroadcastId == si::kDataBroadcastIpMacNotification && intPids_.insert(s.elementaryPid).second &&
          !pmtPids_.count(s.elementaryPid) && s.elementaryPid != 0 && s.elementaryPid != kTimePid) {
        listen(s.elementaryPid);
      }
    }
    found.pmts.push_back(pmt);
  }
  void onTdt(uint16_t pid, const si::Tdt& tdt) override {
    // The key uses extension 0 and section 0, so only the first TDT is kept; onTot keeps only the
    // first TOT the same way.
    if (pid == kTimePid && firstOf(pid, si::kTableIdTdt, 0, 0)) found.tdts.push_back(tdt);
  }
  void onTot(uint16_t pid, const si::Tot& tot) override {
    if (pid == kTimePid && firstOf(pid, si::kTableIdTot, 0, 0)) found.tots.push_back(tot);
  }
  void onInt(uint16_t pid, const si::IntTable& t) override {
    if (!intPids_.count(pid)) return;
    // Rebuilds the INT's table_id_extension, with action_type in the high byte and
    // platform_id_hash in the low byte, so each action and hash keeps its own sections.
    const auto extension = static_cast<uint16_t>(t.actionType << 8 | t.platformIdHash);
    if (firstOf(pid, si::kTableIdInt, extension, t.sectionNumber)) found.ints.emplace_back(pid, t);
  }
  // The section is only counted, never shown.
  void onInvalidSection(uint16_t, si::SectionError, const uint8_t*, size_t) override { ++refused; }

 private:
  // One entry per (PID, table_id, table_id_extension, section_number).
  bool firstOf(uint16_t pid, uint8_t tableId, uint16_t extension, uint8_t section) {
    // insert reports false for a key already present. The version is not part of the key, so a
    // later version of a seen section is ignored.
    return seen_.insert({pid, tableId, extension, section}).second;
  }

  // Registers the reader's section handler for the PID; a null return is taken as out of memory
  // and recorded.
  bool listen(uint16_t pid) {
    if (demux_.addSectionFilter(pid, &si::TableReader::sectionHandler, &reader_) != nullptr) return true;
    outOfMemory = true;
    return false;
  }

  demux::SectionDemux& demux_;
  si::TableReader& reader_;
  // PIDs already filtered as PMT or INT PIDs; these sets keep any PID from being filtered twice.
  std::set<uint16_t> pmtPids_;
  std::set<uint16_t> intPids_;
  std::set<std::tuple<uint16_t, uint8_t, uint16_t, uint8_t>> seen_;
};

// Feeds the input to the demultiplexer: a regular file through a read-only
// mapping (no copy), anything else in large reads up to `limit` bytes.
// Returns false on a read error (errno set).
bool feedInput(int fd, const struct stat& info, uint64_t limit, demux::SectionDemux& d, uint64_t& total) {
  // 4 MiB: both the size of each mapped slice fed to the demux and the size of the read buffer.
  constexpr size_t kSlice = 4u << 20;
  total = 0;
  // Only non-empty regular files are mapped; the limit does not apply to them. An empty file or a
  // failed mmap falls through to read().
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<size_t>(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
      const auto* bytes = static_cast<const uint8_t*>(map);
      // A 10 MiB file is fed as 4, 4 and 2 MiB.
      for (size_t pos = 0; pos < size; pos += kSlice) d.feed(bytes + pos, std::min(kSlice, size - pos));
      ::munmap(map, size);
      total = size;
      return true;
    }
  }
  // Allocates with nothrow, so a failure reports ENOMEM through errno the same way as a read
  // error.
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kSlice]);
  if (!chunk) {
    errno = ENOMEM;
    return false;
  }
  while (total < limit) {
    // Never asks for more than remains of the limit: with a limit of 5 MiB, the second read asks
    // for 1 MiB.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kSlice, limit - total));
    const ssize_t n = ::read(fd, chunk.get(), want);
    // Interrupted reads are retried. Any other error returns false with errno from read, and a
    // read of 0 bytes ends the input.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    d.feed(chunk.get(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
  return true;
}

// ---- output ------------------------------------------------------------------

std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);  // bytes as carried, read as Latin-1
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string isoTime(const si::CalendarTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// local_time_offset holds four BCD digits hhmm: 0x0930 gives 60 × 9 + 10 × 3 = 570 minutes,
// negated when the polarity bit is set.
int offsetMinutes(const si::LocalTimeOffsetFields::Entry& e) {
  const int v = e.localTimeOffset;
  const int minutes = 600 * (v >> 12 & 0xF) + 60 * (v >> 8 & 0xF) + 10 * (v >> 4 & 0xF) + (v & 0xF);
  return e.polarityNegative ? -minutes : minutes;
}

std::string address(const std::array<uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Tags in decimal, separated by commas, for example [82,10].
std::string tagList(const si::DescriptorHeaderList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + std::to_string(list[i].tag);
  return out + "]";
}

// Gives one object per descriptor with its tag and length, whether or not its body was parsed.
std::string descriptorsJson(const si::DescriptorHeaderList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    out += (i ? "," : "") + std::string("{\"tag\":") + std::to_string(list[i].tag) +
           ",\"length\":" + std::to_string(list[i].length) + "}";
  }
  return out + "]";
}

// Tags in hex with their lengths, or "none" for an empty list.
std::string descriptorsText(const si::DescriptorHeaderList& list) {
  if (list.empty()) return "none";
  std::string out;
  for (const auto& d : list) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s0x%02X (length %u)", out.empty() ? "" : ", ", d.tag, d.length);
    out += buf;
  }
  return out;
}

// Bytes of trailing partial addresses dropped from the target_IP_address
// descriptors of an INT.
unsigned partialAddressBytes(const si::IntTable& t) {
  // Adds up partialBytes over every target_IP_address descriptor of every target loop; other
  // descriptors add nothing.
  unsigned bytes = 0;
  for (const auto& pair : t.pairs) {
    for (const auto& d : pair.target.descriptors) {
      if (const auto* a = d.as<si::TargetIpAddressFields>()) bytes += a->partialBytes;
    }
  }
  return bytes;
}

std::string platformText(const si::DescriptorList& list, uint32_t id) {
  // The last descriptor with this tag wins. With none, the result is an empty string.
  const si::Descriptor* d = si::findLastDescriptor(list, id);
  return d ? std::string(d->as<si::PlatformNameFields>()->text()) : std::string();
}

// Builds one object per target/operational pair. Addresses come from target_IP_address descriptors
// (plain) and target_IP_slash descriptors (address/prefix), and stream locations from the
// operational loop; any other descriptor is left out.
std::string intTargets(const si::IntTable& t) {
  std::string out = "[";
  for (size_t i = 0; i < t.pairs.size(); ++i) {
    const auto& pair = t.pairs[i];
    std::string addresses;
    for (const auto& d : pair.target.descriptors) {
      if (const auto* a = d.as<si::TargetIpAddressFields>()) {
        for (const auto& x : a->addresses) addresses += (addresses.empty() ? "" : ",") + jsonString(address(x));
      } else if (const auto* s = d.as<si::TargetIpSlashFields>()) {
        for (size_t k = 0; k < s->addresses.size(); ++k) {
          addresses += (addresses.empty() ? "" : ",") +
                       jsonString(address(s->addresses[k]) + "/" + std::to_string(s->slashMasks[k]));
        }
      }
    }
    std::string locations;
    for (const auto& d : pair.operational.descriptors) {
      if (const auto* l = d.as<si::StreamLocationFields>()) {
        locations += (locations.empty() ? "" : ",") + std::string("{\"service_id\":") + std::to_string(l->serviceId) +
                     ",\"component_tag\":" + std::to_string(l->componentTag) + "}";
      }
    }
    out += (i ? "," : "") + std::string("{\"addresses\":[") + addresses + "],\"stream_locations\":[" + locations + "]}";
  }
  return out + "]";
}

// Shows only the first PAT, or null when there is none, while the text output lists every PAT.
// PMTs, TDTs, TOTs and INTs appear in arrival order.
void printJson(const Found& f) {
  std::string out = "{\"pat\":";
  if (f.pats.empty()) {
    out += "null";
  } else {
    const si::Pat& pat = f.pats.front();
    out += "{\"transport_stream_id\":" + std::to_string(pat.transportStreamId) + ",\"programs\":[";
    for (size_t i = 0; i < pat.entries.size(); ++i) {
      out += (i ? "," : "") + std::string("{\"program_number\":") + std::to_string(pat.entries[i].programNumber) +
             ",\"pid\":" + std::to_string(pat.entries[i].pid) + "}";
    }
    out += "]}";
  }
  out += ",\"pmt\":[";
  for (size_t i = 0; i < f.pmts.size(); ++i) {
    const si::Pmt& pmt = f.pmts[i];
    out += (i ? "," : "") + std::string("{\"program_number\":") + std::to_string(pmt.programNumber) +
           ",\"pcr_pid\":" + std::to_string(pmt.pcrPid) +
           ",\"descriptors\":" + descriptorsJson(pmt.programDescriptorHeaders) + ",\"streams\":[";
    for (size_t k = 0; k < pmt.streams.size(); ++k) {
      const auto& s = pmt.streams[k];
      out += (k ? "," : "") + std::string("{\"stream_type\":") + std::to_string(s.streamType) +
             ",\"pid\":" + std::to_string(s.elementaryPid) + ",\"descriptor_tags\":" +
             tagList(s.descriptorHeaders) + ",\"descriptors\":" + descriptorsJson(s.descriptorHeaders) + "}";
    }
    out += "]}";
  }
  out += "],\"tdt\":[";
  for (size_t i = 0; i < f.tdts.size(); ++i) out += (i ? "," : "") + jsonString(isoTime(f.tdts[i].time));
  out += "],\"tot\":[";
  for (size_t i = 0; i < f.tots.size(); ++i) {
    out += (i ? "," : "") + std::string("{\"utc\":") + jsonString(isoTime(f.tots[i].time)) +
           ",\"local_time_offsets\":[";
    bool first = true;
    for (const auto& d : f.tots[i].descriptors) {
      const auto* lto = d.as<si::LocalTimeOffsetFields>();
      // Only local_time_offset descriptors are listed; first keeps the comma placement right
      // across several descriptors.
      if (lto == nullptr) continue;
      for (const auto& e : lto->entries) {
        out += (first ? "" : ",") + std::string("{\"country\":") +
               jsonString(std::string(e.countryCode.data(), 3)) + ",\"offset_minutes\":" +
               std::to_string(offsetMinutes(e)) + "}";
        first = false;
      }
    }
    out += "]}";
  }
  out += "],\"int\":[";
  for (size_t i = 0; i < f.ints.size(); ++i) {
    const auto& [pid, t] = f.ints[i];
    // partial_address_bytes_dropped appears only when it is nonzero.
    out += (i ? "," : "") + std::string("{\"pid\":") + std::to_string(pid) + ",\"platform_id\":" +
           std::to_string(t.platformId) + ",\"action_type\":" + std::to_string(t.actionType) +
           ",\"platform_name\":" + jsonString(platformText(t.platformLoop.descriptors, si::kIdPlatformName)) +
           ",\"provider_name\":" + jsonString(platformText(t.platformLoop.descriptors, si::kIdPlatformProviderName)) +
           ",\"targets\":" + intTargets(t) +
           (partialAddressBytes(t) ? ",\"partial_address_bytes_dropped\":" + std::to_string(partialAddressBytes(t)) : "") +
           "}";
  }
  out += "]}";
  std::printf("%s\n", out.c_str());
}

// Prints every collected table in arrival order within its kind: PATs first, then PMTs, TDTs, TOTs
// and INTs.
void printText(const Found& f) {
  for (const auto& pat : f.pats) {
    std::printf("PAT transport_stream_id %u version %u\n", pat.transportStreamId, pat.versionNumber);
    for (const auto& e : pat.entries) std::printf("  program %u -> PID 0x%04X\n", e.programNumber, e.pid);
  }
  for (const auto& pmt : f.pmts) {
    std::printf("PMT program %u PCR PID 0x%04X version %u\n", pmt.programNumber, pmt.pcrPid, pmt.versionNumber);
    std::printf("  program descriptors: %s\n", descriptorsText(pmt.programDescriptorHeaders).c_str());
    for (const auto& s : pmt.streams) {
      std::printf("  stream type 0x%02X PID 0x%04X descriptors: %s\n", s.streamType, s.elementaryPid,
                  descriptorsText(s.descriptorHeaders).c_str());
    }
  }
  for (const auto& tdt : f.tdts) std::printf("TDT %s\n", isoTime(tdt.time).c_str());
  for (const auto& tot : f.tots) {
    std::printf("TOT %s\n", isoTime(tot.time).c_str());
    for (const auto& d : tot.descriptors) {
      if (const auto* lto = d.as<si::LocalTimeOffsetFields>()) {
        for (const auto& e : lto->entries) {
          // %.3s prints exactly the three country code bytes, which need not end in a null.
          std::printf("  local time offset %.3s %+d min\n", e.countryCode.data(), offsetMinutes(e));
        }
      }
    }
  }
  for (const auto& [pid, t] : f.ints) {
    std::printf("INT PID 0x%04X platform_id 0x%06X action %u name \"%s\" provider \"%s\"\n", pid, t.platformId,
                t.actionType, platformText(t.platformLoop.descriptors, si::kIdPlatformName).c_str(),
                platformText(t.platformLoop.descriptors, si::kIdPlatformProviderName).c_str());
    std::printf("  targets %s\n", intTargets(t).c_str());
    if (const unsigned partial = partialAddressBytes(t)) {
      std::printf("  note: target_IP_address ends in a partial address: %u byte(s) dropped\n", partial);
    }
  }
}


// The read limit for inputs that are neither regular files nor pipes or sockets.
constexpr uint64_t kDeviceDefaultLimit = 64ull << 20;

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: tsinfo [--json] [--max-bytes N] FILE\n"
               "Prints the PAT, the PMTs (every descriptor's tag and length), the TDT/TOT and the INTs\n"
               "of a transport stream of 188-, 192- or 204-byte packets.\n"
               "  --json         one JSON object instead of text\n"
               "  --max-bytes N  stop after N bytes. Regular files are always read to their end;\n"
               "                 pipes too unless N is given (no limit by default); other inputs\n"
               "                 (devices) stop after 64 MiB unless N is given.\n"
               "  --help         this text\n"
               "Exit status: 0 when a PAT was found, 1 when none was (\"no PAT found\") or the\n"
               "input could not be read, 2 for a wrong command line.\n");
}

// A leading digit is required, which rejects the empty string and the signs and leading spaces
// that strtoull would accept. Trailing characters and values out of range (ERANGE) fail too. "0"
// is accepted.
std::optional<uint64_t> parseSize(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != 0) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  const char* path = nullptr;
  std::optional<uint64_t> maxBytes;
  // The first argument not starting with '-' is the file. A second one, or any unknown option, is
  // a usage error with status 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--max-bytes") == 0) {
      // --max-bytes takes the next argument; when none is left, parseSize gets null and fails.
      maxBytes = parseSize(i + 1 < argc ? argv[++i] : nullptr);
      if (!maxBytes) {
        std::fprintf(stderr, "tsinfo: --max-bytes needs a number of bytes\n");
        return 2;
      }
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (path == nullptr) {
    usage(stderr);
    return 2;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tsinfo: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  struct stat info {};
  // When fstat fails, info stays zeroed, so the message comes from errno.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "tsinfo: cannot read %s: %s\n", path, S_ISDIR(info.st_mode) ? "a folder" : std::strerror(errno));
    ::close(fd);
    return 1;
  }
  // Regular files end; a device may not, so it gets a limit of its own.
  uint64_t limit = UINT64_MAX;
  // Regular files keep no limit, whatever --max-bytes says. Pipes and sockets default to no limit,
  // and devices to 64 MiB.
  if (!S_ISREG(info.st_mode)) limit = maxBytes.value_or(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? UINT64_MAX : kDeviceDefaultLimit);

  demux::SectionDemux* d = demux::SectionDemux::create(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "tsinfo: out of memory\n");
    ::close(fd);
    return 1;
  }
  // The reader calls the collector, which adds filters as tables name PIDs.
  struct Handlers {
    // reader is declared first and so is constructed first, taking collector while collector is
    // not yet constructed; collector then receives the finished reader.
    explicit Handlers(demux::SectionDemux& demux) : reader(collector, &collector), collector(demux, reader) {}
    si::TableReader reader;
    Collector collector;
  };
  auto handlers = std::make_unique<Handlers>(*d);
  Collector& collector = handlers->collector;
  uint64_t total = 0;
  // start runs first, so PID 0 and the time PID are filtered before any byte is fed. If it fails,
  // no input is read.
  const bool readOk = collector.start() && feedInput(fd, info, limit, *d, total);
  // errno is saved at once, because the calls below may change it.
  const int readErrno = errno;
  d->finish();
  ::close(fd);
  d->release();
  // Out of memory is reported before a read error, since a failed start also leaves readOk false.
  if (collector.outOfMemory) {
    std::fprintf(stderr, "tsinfo: out of memory\n");
    return 1;
  }
  if (!readOk) {
    std::fprintf(stderr, "tsinfo: read error on %s: %s\n", path, std::strerror(readErrno));
    return 1;
  }
  if (json) {
    printJson(collector.found);
  } else {
    printText(collector.found);
  }
  // Only the read loop can reach the limit. total equals it whether input remained or ended
  // exactly there.
  if (total >= limit && limit != UINT64_MAX) {
    std::fprintf(stderr, "tsinfo: stopped after %llu bytes (--max-bytes)\n", static_cast<unsigned long long>(total));
  }
  if (collector.refused > 0) {
    std::fprintf(stderr, "tsinfo: %llu section(s) refused (bad CRC or malformed)\n",
                 static_cast<unsigned long long>(collector.refused));
  }
  // The tables found are printed even when no PAT is found; the missing PAT only sets the exit
  // status.
  if (collector.found.pats.empty()) {
    std::fprintf(stderr, "tsinfo: no PAT found in %s\n", path);
    return 1;
  }
  return 0;
}
