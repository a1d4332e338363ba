// The IP datacast table scan over an arbitrary file: the section fetch reads
// the bytes in reads of varying size (the first input byte chooses them),
// the scan takes PAT, PMTs and INTs, and a result must then list at most
// eight platforms with terminated names and resolve addresses only to real
// PIDs. The fetch's one-second limit runs on a virtual clock that moves on
// whenever the fetch waits at the end of the input.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "ip_scan.h"
#include "plat/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void checkPlatforms(const tapfeed::IpScanResult& result) {
  TapfeedIpPlatformEntry entries[kTapfeedIpMaxPlatforms + 1];
  for (const int32_t capacity : {-1, 0, 3, 20}) {
    std::memset(entries, 0xEE, sizeof entries);
    const int32_t written = tapfeed::listIpPlatforms(result, entries, capacity);
    const int32_t limit = capacity <= 0 ? 0 : (capacity < kTapfeedIpMaxPlatforms ? capacity : kTapfeedIpMaxPlatforms);
    if (written < 0 || written > limit) std::abort();
    for (int32_t i = 0; i < written; ++i) {
      if (!std::memchr(entries[i].name, 0, sizeof entries[i].name)) std::abort();
      if (!std::memchr(entries[i].provider, 0, sizeof entries[i].provider)) std::abort();
      if (entries[i].platformId > 0xFFFFFF) std::abort();
    }
    // Nothing past what was written.
    if (entries[written].platformId != 0xEEEEEEEEu) std::abort();
  }
}

void checkResolution(const tapfeed::IpScanResult& result, const uint8_t* data, size_t size) {
  auto check = [&](const std::array<uint8_t, 4>& address, int32_t platform) {
    const auto pid = tapfeed::resolveIpAddress(result, address, platform);
    if (pid && (*pid == 0 || *pid >= 8192)) std::abort();
  };
  // Every address the INTs name, on any platform and on their own.
  for (const auto& notification : result.ints) {
    for (const auto& pair : notification.table.pairs) {
      for (const auto& d : pair.target.descriptors) {
        if (const auto* a = d.as<ts::si::TargetIpAddressFields>()) {
          for (const auto& address : a->addresses) {
            check(address, -1);
            check(address, static_cast<int32_t>(notification.table.platformId));
          }
        }
        if (const auto* s = d.as<ts::si::TargetIpSlashFields>())
          for (const auto& address : s->addresses) check(address, -1);
      }
    }
  }
  if (size >= 4) check({data[0], data[1], data[2], data[3]}, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t readSize = 1 + size_t(data[0]) * 97;
  data += 1;
  size -= 1;
  plat::VirtualClock clock;
  plat::ScopedClock useClock(clock);
  size_t position = 0;
  tapfeed::SectionFetcher fetcher(
      [&](uint8_t* buffer, size_t capacity, size_t& got) {
        got = std::min({capacity, readSize, size - position});
        std::memcpy(buffer, data + position, got);
        position += got;
        return true;
      },
      [&] { clock.advance(250); });
  if (!fetcher.ready()) std::abort();
  const auto result = tapfeed::scanIpTables(fetcher);
  if (fetcher.bytesRead() > size) std::abort();
  if (!result) return 0;
  if (result->pmts.size() != result->pat.entries.size()) std::abort();
  if (result->ints.size() > 64 * 8) std::abort();
  checkPlatforms(*result);
  checkResolution(*result, data, size);
  return 0;
}
