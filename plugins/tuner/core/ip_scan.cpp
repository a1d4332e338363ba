/*
 * Reads a recorded transport stream forward to collect the PAT, the PMT of each program and the
 * INT sections of the announced IP/MAC platforms, then answers platform listing and address-to-PID
 * queries from that result alone. Each SectionFetcher::fetch installs one section filter and a
 * Target on its stack and feeds the chunk buffer in packet-sized pieces until onSection marks the
 * target arrived; the unfed rest of the chunk stays pending for the next fetch. scanIpTables
 * chains fetches in a fixed order: PAT, PMTs, then INTs per platform. listIpPlatforms and
 * resolveIpAddress walk the kept INTs from the back, so the section fetched last takes precedence.
 */
#include "ip_scan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plat/clock.h"
#include "plat/thread.h"
#include "ts/crc32.h"
#include "ts/descriptors.h"

namespace tapfeed {

namespace {

// Caps on what the scan collects: notification streams across all PMTs, platforms per stream,
// sections per platform (section numbers 0..7) and INT sections kept in total.
constexpr size_t kMaxNotificationStreams = 8;
constexpr size_t kMaxPlatformsPerStream = 8;
constexpr uint8_t kMaxSectionsPerPlatform = 8;
constexpr size_t kMaxInts = 256;
constexpr size_t kNameBytes = 64;
constexpr uint32_t kIdleSleepMs = 5;

// Big-endian 16-bit read, as every field of a section is stored.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// platform_id of an INT section header (bytes 8 to 10).
uint32_t intPlatformId(const uint8_t* section) {
  return static_cast<uint32_t>(section[8]) << 16 | static_cast<uint32_t>(section[9]) << 8 | section[10];
}

struct NotificationStream {
  uint16_t pid;
  std::vector<uint32_t> platforms;
};

// `out` accumulates across every PMT, so the cap of 8 counts all programs together; once it is
// full, later announcing streams are ignored, and each entry keeps at most 8 platform ids.
void collectNotificationStreams(const ts::si::Pmt& pmt, std::vector<NotificationStream>& out) {
  for (const auto& stream : pmt.streams) {
    for (const auto& d : stream.descriptors) {
      if (d.id != ts::si::kIdDataBroadcastId) continue;
      const auto* fields = d.as<ts::si::DataBroadcastIdFields>();
      if (!fields || fields->dataBroadcastId != ts::si::kDataBroadcastIpMacNotification) continue;
      if (out.size() >= kMaxNotificationStreams) return;
      NotificationStream entry{stream.elementaryPid, {}};
      for (const auto& platform : fields->platforms) {
        if (entry.platforms.size() >= kMaxPlatformsPerStream) break;
        entry.platforms.push_back(platform.platformId);
      }
      out.push_back(std::move(entry));
    }
  }
}

// The text of the last descriptor with the id in the platform loop, or null.
const ts::si::PlatformNameFields* lastName(const ts::si::IntTable& table, uint32_t id) {
  const ts::si::PlatformNameFields* found = nullptr;
  for (const auto& d : table.platformLoop.descriptors) {
    if (d.id != id) continue;
    // A matching descriptor that does not decode is skipped, so an earlier decoded match stays the
    // result.
    if (const auto* fields = d.as<ts::si::PlatformNameFields>()) found = fields;
  }
  return found;
}

void copyName(char (&out)[kNameBytes + 1], const ts::si::PlatformNameFields* fields) {
  const std::string_view text = fields ? fields->text() : std::string_view{};
  // Texts longer than 64 bytes are cut: a 70-byte name copies 64 bytes, and the terminator goes
  // into out[64], which the 65-byte array always has room for.
  const size_t n = std::min(text.size(), kNameBytes);
  if (n > 0) std::memcpy(out, text.data(), n);  // an empty text may have no storage
  out[n] = 0;
}

// True when the target loop names the address: the first address of a
// target_IP_address_descriptor, or any address of a target_IP_slash_descriptor.
bool targetsAddress(const ts::si::IntLoop& target, const std::array<uint8_t, 4>& address) {
  for (const auto& d : target.descriptors) {
    if (d.id == ts::si::kIdTargetIpAddress) {
      const auto* fields = d.as<ts::si::TargetIpAddressFields>();
      if (fields && fields->firstAddress() == address) return true;
    } else if (d.id == ts::si::kIdTargetIpSlash) {
      const auto* fields = d.as<ts::si::TargetIpSlashFields>();
      if (fields && std::find(fields->addresses.begin(), fields->addresses.end(), address) != fields->addresses.end())
        return true;
    }
  }
  return false;
}

}  // namespace

// ---- section fetch -------------------------------------------------------------------

struct SectionFetcher::Target {
  uint16_t pid;
  const Wanted* wanted;
  std::vector<uint8_t> section;
  bool arrived = false;
};

SectionFetcher::SectionFetcher(Read read, Idle idle) : read_(std::move(read)), idle_(std::move(idle)) {
  // Tests pass their own idle so the end-of-file wait follows a virtual clock.
  if (!idle_) idle_ = [] { plat::sleepMs(kIdleSleepMs); };
  demux_ = ts::demux::SectionDemux::create(this);
  // Allocated without throwing so that a failed allocation shows up in ready() and makes every
  // fetch return nothing.
  chunk_.reset(new (std::nothrow) uint8_t[kChunkSize]);
}

SectionFetcher::~SectionFetcher() {
  if (demux_) demux_->release();
}

void SectionFetcher::onSection(void* context, uint16_t pid, uint32_t, const uint8_t* section, size_t length) {
  auto* self = static_cast<SectionFetcher*>(context);
  // target_ is set only while a fetch runs; sections completed at any other time are dropped, and
  // once arrived is set, later sections of the same fetch cannot overwrite the one taken.
  Target* target = self->target_;
  if (!target || target->arrived || pid != target->pid) return;
  // At least 3 bytes so the Wanted predicates can read the table id.
  if (length < 3 || !ts::sectionCrcOk(section, length)) return;
  if (!(*target->wanted)(section, length)) return;
  target->section.assign(section, section + length);
  target->arrived = true;
}

std::optional<std::vector<uint8_t>> SectionFetcher::fetch(uint16_t pid, const Wanted& wanted) {
  if (!ready()) return std::nullopt;
  Target target{pid, &wanted, {}, false};
  ts::demux::SectionFilter* filter = demux_->addSectionFilter(pid, &SectionFetcher::onSection, this);
  if (!filter) return std::nullopt;
  target_ = &target;
  const uint64_t start = plat::tickCount();
  bool failed = false;
  while (!target.arrived) {
    // The limit counts from the fetch's start: started at tick 1000, the fetch gives up at tick
    // 2000, where 1000 > 999.
    if (plat::tickCount() - start > kLimitMs) break;
    // A new read happens only when the pending chunk is used up; otherwise the fetch resumes where
    // the previous one stopped.
    if (pendingOffset_ == pendingLength_) {
      size_t got = 0;
      if (!read_(chunk_.get(), kChunkSize, got)) {
        failed = true;
        break;
      }
      // Clamped so a reader that reports more than it was given cannot push the offsets past the
      // buffer.
      got = std::min(got, kChunkSize);
      bytesRead_ += got;
      pendingOffset_ = 0;
      pendingLength_ = got;
      if (got == 0) {
        // The end of the file: the last packet has no successor to confirm
        // it, so let the demultiplexer take it; then wait for more.
        if (!finished_) {
          demux_->finish();
          finished_ = true;
        } else {
          idle_();
        }
        continue;
      }
      // Fresh data clears finished_, so the next end of file finishes the demultiplexer again
      // before idling.
      finished_ = false;
    }
    // One packet per round lets the loop test arrived after each piece and stop right after the
    // wanted section completes.
    const size_t piece = std::min(kPieceSize, pendingLength_ - pendingOffset_);
    demux_->feed(chunk_.get() + pendingOffset_, piece);
    pendingOffset_ += piece;
  }
  // Cleared before the filter goes so no pointer to the stack Target outlives this call.
  target_ = nullptr;
  demux_->removeFilter(filter);
  if (failed || !target.arrived) return std::nullopt;
  return std::move(target.section);
}

// ---- scan ----------------------------------------------------------------------------

std::optional<IpScanResult> scanIpTables(SectionFetcher& fetcher) {
  IpScanResult result;
  const auto pat = fetcher.fetch(0, [](const uint8_t* s, size_t) { return s[0] == ts::si::kTableIdPat; });
  if (!pat || ts::si::parsePat(pat->data(), pat->size(), result.pat) < 0) return std::nullopt;
  // Sized to the PAT so pmts[i] belongs to PAT entry i; entries whose PMT is missing or unparsable
  // stay empty.
  result.pmts.resize(result.pat.entries.size());

  std::vector<NotificationStream> streams;
  for (size_t i = 0; i < result.pat.entries.size(); ++i) {
    const ts::si::PatEntry entry = result.pat.entries[i];
    if (entry.programNumber == 0) continue;  // the network PID, not a program
    const auto section = fetcher.fetch(entry.pid, [&](const uint8_t* s, size_t n) {
      // Bytes 3 and 4 hold the program_number; n >= 5 guarantees they exist.
      return s[0] == ts::si::kTableIdPmt && n >= 5 && be16(s + 3) == entry.programNumber;
    });
    // A missing PMT only leaves that program out, unlike a missing INT below, which ends the whole
    // scan.
    if (!section) continue;
    ts::si::Pmt pmt;
    if (ts::si::parsePmt(section->data(), section->size(), ts::si::kSpaceDvb, pmt) < 0) continue;
    collectNotificationStreams(pmt, streams);
    result.pmts[i] = std::move(pmt);
  }
  if (streams.empty()) return std::nullopt;

  auto held = [&](uint32_t platformId) {
    return std::any_of(result.ints.begin(), result.ints.end(),
                       [&](const IpNotification& n) { return n.table.platformId == platformId; });
  };
  auto heldSection = [&](uint32_t platformId, uint8_t version, uint8_t number) {
    return std::any_of(result.ints.begin(), result.ints.end(), [&](const IpNotification& n) {
      return n.table.platformId == platformId && n.table.versionNumber == version && n.table.sectionNumber == number;
    });
  };
  auto fetchInt = [&](uint16_t pid, const SectionFetcher::Wanted& wanted) -> std::optional<IpNotification> {
    const auto section = fetcher.fetch(pid, [&](const uint8_t* s, size_t n) {
      // n >= 12 makes the header bytes the platform predicates read (5, 6 and 8 to 10) present.
      return s[0] == ts::si::kTableIdInt && n >= 12 && wanted(s, n);
    });
    if (!section) return std::nullopt;
    IpNotification notification;
    notification.pid = pid;
    // A section that fails to parse comes back with PID 0 as a marker of an unusable INT.
    if (ts::si::parseInt(section->data(), section->size(), notification.table) < 0) notification.pid = 0;
    return notification;
  };
  for (const auto& stream : streams) {
    for (const uint32_t platformId : stream.platforms) {
      if (held(platformId)) continue;  // announced twice: one INT is enough
      auto first = fetchInt(stream.pid, [&](const uint8_t* s, size_t) { return intPlatformId(s) == platformId; });
      if (!first) return std::nullopt;
      if (first->pid == 0) continue;  // not a usable INT: dropped
      const uint8_t version = first->table.versionNumber;
      // Clamped to 7: a last_section_number of 12 yields 7. The first section need not be number
      // 0; with last 3 and section 2 taken first, the loop asks up to three times for any
      // not-yet-held number of 0..3.
      const uint8_t last = std::min<uint8_t>(first->table.lastSectionNumber, kMaxSectionsPerPlatform - 1);
      result.ints.push_back(std::move(*first));
      // The platform's other sections of the same version, as far as they
      // come in time; the platform is listed with what arrived.
      for (unsigned more = 0; more < last && result.ints.size() < kMaxInts; ++more) {
        auto next = fetchInt(stream.pid, [&](const uint8_t* s, size_t) {
          // Byte 6 is section_number; bits 1 to 5 of byte 5 are version_number.
          const uint8_t number = s[6];
          return intPlatformId(s) == platformId && ((s[5] >> 1) & 0x1F) == version && number <= last &&
                 !heldSection(platformId, version, number);
        });
        // A timeout here only ends this platform's extra sections; what arrived stays.
        if (!next) break;
        // An unparsable section still uses up one of the platform's rounds.
        if (next->pid != 0) result.ints.push_back(std::move(*next));
      }
    }
  }
  return result;
}

// ---- platforms -----------------------------------------------------------------------

int32_t listIpPlatforms(const IpScanResult& result, TapfeedIpPlatformEntry* entries, int32_t capacity) {
  // Nothing is written for a null array or a capacity of zero or less.
  if (capacity <= 0 || !entries) return 0;
  const int32_t limit = std::min(capacity, kTapfeedIpMaxPlatforms);
  int32_t written = 0;
  for (auto it = result.ints.rbegin(); it != result.ints.rend() && written < limit; ++it) {
    const ts::si::IntTable& table = it->table;
    // A platform whose INT came in several sections is listed once.
    if (std::any_of(entries, entries + written, [&](const auto& e) { return e.platformId == table.platformId; }))
      continue;
    TapfeedIpPlatformEntry& out = entries[written++];
    out.platformId = table.platformId;
    const auto* name = lastName(table, ts::si::kIdPlatformName);
    const auto* provider = lastName(table, ts::si::kIdPlatformProviderName);
    if (provider) {
      // The language follows the platform name when there is one, else the provider name; with no
      // provider descriptor the language is empty even if a name exists.
      const auto& language = name ? name->language : provider->language;
      std::memcpy(out.language, language.data(), 3);
      out.language[3] = 0;
    } else {
      out.language[0] = 0;
    }
    copyName(out.name, name);
    copyName(out.provider, provider);
  }
  return written;
}

// ---- address resolution --------------------------------------------------------------

std::optional<uint16_t> resolveIpAddress(const IpScanResult& result, const std::array<uint8_t, 4>& address,
                                         int32_t platformId) {
  for (auto it = result.ints.rbegin(); it != result.ints.rend(); ++it) {
    const ts::si::IntTable& table = it->table;
    // A platformId of -1 accepts every INT.
    if (platformId != -1 && static_cast<uint32_t>(platformId) != table.platformId) continue;
    // The last pair of the section whose target loop names the address.
    const ts::si::IntLoopPair* match = nullptr;
    for (const auto& pair : table.pairs)
      if (targetsAddress(pair.target, address)) match = &pair;
    if (!match) continue;
    const ts::si::StreamLocationFields* location = nullptr;
    for (const auto& d : match->operational.descriptors) {
      if (d.id != ts::si::kIdStreamLocation) continue;
      // The last decodable stream_location descriptor of the pair wins.
      if (const auto* fields = d.as<ts::si::StreamLocationFields>()) location = fields;
    }
    if (!location) continue;
    for (size_t i = 0; i < result.pat.entries.size(); ++i) {
      const ts::si::PatEntry& entry = result.pat.entries[i];
      // program_number 0 is the network PID and never names a service.
      if (entry.programNumber == 0 || entry.programNumber != location->serviceId) continue;
      const auto& pmt = result.pmts[i];
      if (!pmt || pmt->streams.empty()) break;  // the program's streams are unknown: try the next INT
      // The first stream is the default when no stream carries the located component_tag.
      uint16_t pid = pmt->streams.front().elementaryPid;
      for (const auto& stream : pmt->streams) {
        const bool tagged = std::any_of(stream.descriptors.begin(), stream.descriptors.end(), [&](const auto& d) {
          const auto* fields = d.template as<ts::si::StreamIdentifierFields>();
          return d.id == ts::si::kIdStreamIdentifier && fields && fields->componentTag == location->componentTag;
        });
        if (tagged) {
          pid = stream.elementaryPid;
          break;
        }
      }
      // A PID of 0 counts as not found and the search moves on to the next INT.
      if (pid == 0) break;
      return pid;
    }
  }
  // No kept INT names the address with a usable location.
  return std::nullopt;
}

}  // namespace tapfeed
