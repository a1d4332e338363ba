// The table scan of the IP datacast mode: reads a recorded stream forward,
// takes its PAT, the PMTs of its programs and the IP/MAC notification tables
// (INT) that the PMTs announce, and answers the two questions the mode asks
// of them afterwards: which IP platforms exist, and which PID carries the
// datagrams sent to an IPv4 address.
//
// Reading. The scan never seeks: tables repeat in a broadcast, so each one is
// taken from the stream as it passes (SectionFetcher). A fetch reads the file
// in 512 KiB chunks but feeds them to its demultiplexer in small pieces and
// stops at the piece that completed the wanted section, keeping the rest of
// the chunk for the next fetch; a table that follows the one just taken in
// the same cycle is therefore not skipped (pieces of one packet: only a
// section that starts in the packet completing the wanted one is missed). Each fetch gives up after one
// second of the platform clock (tests use the virtual clock); at the end of
// the file it keeps waiting for the file to grow until that second is over.
//
// Only sections whose CRC_32 checks are taken. PMTs are matched by
// program_number, INTs by platform_id: the scan fetches the INT of each
// platform a data_broadcast_id descriptor (id 0x000B) announces, at most 8
// notification streams with 8 platforms each. A platform's INT that spans
// several sections is taken section by section (up to 8, same version, as
// far as they arrive in time); each section is kept once (platform_id,
// section_number, version), and the platform list names each platform once.
//
// Every PMT is fetched during the scan. Address resolution later works on
// what the scan found and never reads the file, so it cannot disturb the
// streaming thread, which reads the same file once the mode is tuned. A
// program whose PMT did not arrive during the scan resolves nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tapfeed/tuner_abi.h"
#include "ts/section_demux.h"
#include "ts/tables.h"

namespace tapfeed {

// An INT section the scan kept, with the PID it came on.
struct IpNotification {
  uint16_t pid = 0;
  ts::si::IntTable table;
};

struct IpScanResult {
  ts::si::Pat pat;
  std::vector<std::optional<ts::si::Pmt>> pmts;  // one per PAT entry, empty when not fetched
  std::vector<IpNotification> ints;             // in fetch order
};

class SectionFetcher {
 public:
  // Reads up to `capacity` bytes; false when the read fails (0 bytes read is
  // the end of the file, not a failure).
  using Read = std::function<bool(uint8_t* buffer, size_t capacity, size_t& got)>;
  // Called between reads at the end of the file (default: a 5 ms real sleep).
  using Idle = std::function<void()>;
  // Decides whether a complete section (CRC already checked) is the one asked for.
  using Wanted = std::function<bool(const uint8_t* section, size_t length)>;

  static constexpr size_t kChunkSize = 524288;
  static constexpr size_t kPieceSize = 188;  // stop within a packet of the wanted section
  static constexpr uint64_t kLimitMs = 999;  // a fetch fails once more than this has passed

  explicit SectionFetcher(Read read, Idle idle = {});
  ~SectionFetcher();
  SectionFetcher(const SectionFetcher&) = delete;
  SectionFetcher& operator=(const SectionFetcher&) = delete;

  // False when the demultiplexer or the chunk buffer could not be made.
  bool ready() const { return demux_ != nullptr && chunk_ != nullptr; }
  // The next section of the PID that `wanted` accepts, or nothing when none
  // came within the time limit or the file could not be read.
  std::optional<std::vector<uint8_t>> fetch(uint16_t pid, const Wanted& wanted);
  uint64_t bytesRead() const { return bytesRead_; }

 private:
  struct Target;
  static void onSection(void* context, uint16_t pid, uint32_t flags, const uint8_t* section, size_t length);

  Read read_;
  Idle idle_;
  ts::demux::SectionDemux* demux_ = nullptr;
  std::unique_ptr<uint8_t[]> chunk_;
  size_t pendingOffset_ = 0;
  size_t pendingLength_ = 0;
  bool finished_ = false;  // the demultiplexer was told that the input ended
  uint64_t bytesRead_ = 0;
  Target* target_ = nullptr;
};

// Runs the scan; nothing when there is no PAT, no IP/MAC notification stream,
// or an announced platform's INT did not arrive in time.
std::optional<IpScanResult> scanIpTables(SectionFetcher& fetcher);

// Fills at most min(capacity, 8) entries, the INT fetched last first, one per
// platform (names from its section fetched last); a capacity of 0 or less
// writes nothing. Returns the count written.
int32_t listIpPlatforms(const IpScanResult& result, TapfeedIpPlatformEntry* entries, int32_t capacity);

// The PID that carries datagrams for the address (network byte order) on the
// platform (-1: any), or nothing when no INT of the scan announces it.
std::optional<uint16_t> resolveIpAddress(const IpScanResult& result, const std::array<uint8_t, 4>& address,
                                         int32_t platformId);

}  // namespace tapfeed
