// The IP datacast machinery of mode 1, as the IpModeSink of the file tuner.
//
// StartIpScan reads the file's tables (ip_scan.h), keeps what it found and
// tunes the file, so that the streaming thread feeds the whole stream into
// this sink's section demultiplexer. GetIpPlatforms lists the platforms of
// the INTs; AddIpStreamFilter resolves an address to the PID that carries it,
// filters that PID's MPE sections into the datagram dispatcher and hands
// every UDP payload sent to the address and port to the engine's callback.
// Beside that the sink keeps the broadcast time from the TDT and TOT.
//
// Design decisions:
// - The engine's calls are serialised by the tuner's operation lock, which a
//   table scan holds from start to end; the progress callbacks run under it
//   (as the file-name callback of Tune does). A second StartIpScan and the
//   platform query answer 14 during a scan instead of waiting; filter
//   operations answer 13 (not tuned).
// - StartIpScan names and opens the file before it stops anything, so a bad
//   path (9) leaves a running session alone. Then it stops the IP mode of an
//   earlier scan and untunes a file tuned with Tune alone: the scan never runs
//   beside the streaming thread.
// - One MPE section filter per PID, shared by every request resolved to that
//   PID and counted: two addresses on one PID deliver each datagram once, and
//   a removal takes away only its own share (RemoveIpSectionFilter cannot
//   take the share of a stream filter: 20). The table has 64 PIDs.
// - A stream filter that duplicates one for the same address and port (on
//   any platform) is refused with 6 before anything is taken. Each stream
//   filter remembers the requested-address entry it holds, so its removal
//   drops exactly that reference.
// - The stream-filter lock is held while the engine's callback runs and while
//   a filter leaves its slot: once RemoveIpStreamFilter has returned, its
//   callback is not running and will not be called again. The callback must
//   not call the tuner; the IP operations answer 14 from inside it.
// - Ports above 65535 are refused (9); a UDP port has 16 bits.
// - The time-table filter lives as long as the sink (from Open in mode 1 to
//   Close), so a stream tuned with Tune alone also yields the broadcast time;
//   mode 1 delivers the whole stream unfiltered. PID 0x14 is listed among the
//   requested PIDs while a scanned file is tuned, the MPE PIDs while they are
//   filtered. Before any TDT or TOT arrived, the broadcast time is all zeros.
// - Request addresses are read by one strict parser: the text must end within
//   its 64 bytes and be four decimal fields 0..255; anything else is refused
//   with kTapfeedBadArgument (a lenient reading that maps bad text to
//   255.255.255.255 would match the broadcast address).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "file_tuner.h"
#include "ip_scan.h"
#include "ts/datagram_dispatcher.h"
#include "ts/section_demux.h"

namespace tapfeed {

using IpFilterRequest = TapfeedIpFilterRequest;
using BroadcastTime = TapfeedBroadcastTime;

// The four bytes (network order) of a dotted-decimal IPv4 text held in a
// buffer of `capacity` bytes; nothing when the text does not end within the
// buffer or is not exactly four decimal fields 0..255 (no signs, spaces,
// empty fields or more than three digits).
std::optional<std::array<uint8_t, 4>> parseIpv4Text(const char* text, size_t capacity);

class IpDatacastSink final : public IpModeSink {
 public:
  static constexpr size_t kMpeSlots = 64;
  static constexpr size_t kStreamFilters = 32;
  static constexpr size_t kRequestedAddresses = 64;

  explicit IpDatacastSink(FileTuner& tuner);
  ~IpDatacastSink() override;
  IpDatacastSink(const IpDatacastSink&) = delete;
  IpDatacastSink& operator=(const IpDatacastSink&) = delete;

  // False when the demultiplexer, the dispatcher or the time-table filter
  // could not be made.
  bool ready() const { return demux_ && dispatcher_ && timeFilter_; }

  void feed(const uint8_t* data, size_t length) override;
  int32_t startIpScan(void* request, int32_t flag) override;
  int32_t getIpPlatforms(void* entries, uint32_t* count) override;
  int32_t addIpStreamFilter(void* filter, void* callback, void* context) override;
  int32_t removeIpStreamFilter(void* filter) override;
  int32_t addIpSectionFilter(void* filter, void* callback, void* context) override;
  int32_t removeIpSectionFilter(void* filter) override;
  int32_t getParam(TapfeedParam* param) override;
  void stop() override;

  // What the table scan does while it waits at the end of the file (tests
  // move a virtual clock there); by default a short sleep.
  void setScanIdle(SectionFetcher::Idle idle) { scanIdle_ = std::move(idle); }

  // The time-table handler (sections of PID 0x14, on the streaming thread).
  void onTimeTable(const uint8_t* section, size_t length);

 private:
  struct Address {
    uint32_t kind = 0;
    std::array<uint8_t, 4> bytes{};
    int32_t platformId = -1;
    bool operator==(const Address&) const = default;
  };
  // One distinct request of the stream filters, with the PID it resolved to.
  struct RequestedAddress {
    Address address;
    uint16_t pid = 0;
    int references = 0;
  };
  // One section filter per PID, used by the engine's own section filters
  // and by the requested addresses of stream filters, counted apart so that
  // neither can take away the other's.
  struct MpeSlot {
    uint16_t pid = 0;
    ts::demux::SectionFilter* filter = nullptr;  // null: free
    int engineUsers = 0;
    int streamUsers = 0;
  };
  struct StreamFilter {
    TapfeedIpFilterRequest request;  // the engine's request as given
    uint32_t address = 0;            // first octet in the top byte
    Address held;                    // the requested-address entry it references
    TapfeedIpStreamCallback callback = nullptr;
    void* context = nullptr;
    int registration = -1;
  };

  // The checks every filter operation starts with; kTapfeedOk when the
  // request may go on, its address then in `address`.
  int32_t checkFilterRequest(const void* filter, Address& address) const;
  std::optional<uint16_t> resolve(const Address& address) const;
  int32_t addMpeUse(uint16_t pid, bool engine);
  int32_t dropMpeUse(uint16_t pid, bool engine);
  void dropAddressReference(const Address& address);
  // Removes every filter, untunes and forgets the scan result.
  void stopIpMode();
  int32_t writeBroadcastTime(BroadcastTime& out);
  bool insideStreamCallback() const;

  static void onDatagram(void* context, const ts::demux::UdpRegistration& registration, const uint8_t* payload,
                         size_t length, uint16_t port);

  FileTuner& tuner_;
  ts::demux::SectionDemux* demux_ = nullptr;
  ts::demux::DatagramDispatcher* dispatcher_ = nullptr;
  ts::demux::SectionFilter* timeFilter_ = nullptr;

  // Engine side (the tuner's operation lock).
  std::atomic<bool> scanning_{false};
  std::unique_ptr<IpScanResult> result_;
  std::vector<RequestedAddress> requested_;
  bool timePidListed_ = false;
  SectionFetcher::Idle scanIdle_;

  std::mutex mpeMutex_;
  std::array<MpeSlot, kMpeSlots> mpe_{};

  // Held while a callback runs and while a filter enters or leaves its slot.
  std::mutex streamMutex_;
  std::array<std::unique_ptr<StreamFilter>, kStreamFilters> streams_;

  // Broadcast time (timeMutex_).
  std::mutex timeMutex_;
  bool haveTime_ = false;
  plat::FileTime utc_ = 0;       // UTC of the last TDT or TOT
  uint64_t utcTick_ = 0;         // tick count when it arrived
  int32_t offsetMinutes_ = 0;    // from the last TOT
  char country_[4] = {};         // from the last TOT
};

// The factory FileTuner uses for mode 1 unless a test installs another.
std::unique_ptr<IpModeSink> makeIpDatacastSink(FileTuner& tuner);

}  // namespace tapfeed
