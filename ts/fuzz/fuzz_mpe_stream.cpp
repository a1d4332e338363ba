// The IP datacast receive path built from the input's instructions: UDP
// registrations come and go, datagrams are made (some with a damaged length
// or flag), carried in MPE sections over packets of one PID and fed to the
// section demultiplexer in pieces of any size, which hands the sections to
// the datagram dispatcher. Raw bytes rarely form a section whose four nested
// lengths agree; building them lets the fuzzer reach the dispatcher's
// delivery and its registrations. When no datagram was damaged, every
// registration for a datagram's address and port must get its payload
// exactly, in order, and nothing else arrives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ts/datagram_dispatcher.h"
#include "ts/section_demux.h"
#include "tsgen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kMpePid = 0x0113;

// Reads the input front to back; zeros once it runs out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
  Bytes bytes(size_t n) {
    Bytes out;
    while (n-- > 0 && !empty()) out.push_back(byte());
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

const std::array<uint8_t, 4> kAddresses[] = {{239, 1, 2, 3}, {239, 1, 2, 4}, {224, 0, 0, 1}, {10, 0, 0, 7}};
const uint16_t kPorts[] = {5000, 5001, 0};

uint32_t addressValue(const std::array<uint8_t, 4>& a) {
  return static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 | static_cast<uint32_t>(a[2]) << 8 |
         a[3];
}

struct Delivery {
  int handle;
  uint16_t port;
  Bytes payload;
  bool operator==(const Delivery&) const = default;
};

// A registration's context: where its deliveries go and under which handle.
struct Slot {
  std::vector<Delivery>* deliveries;
  int handle;
};

void onDatagram(void* context, const ts::demux::UdpRegistration&, const uint8_t* payload, size_t length,
                uint16_t port) {
  auto* slot = static_cast<Slot*>(context);
  slot->deliveries->push_back({slot->handle, port, Bytes(payload, payload + length)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ts::demux;
  Input in(data, size);
  DatagramDispatcher* dispatcher = DatagramDispatcher::create();
  SectionDemux* demux = SectionDemux::create(nullptr);
  if (dispatcher == nullptr || demux == nullptr) std::abort();
  demux->addSectionFilter(kMpePid, &DatagramDispatcher::sectionHandler, dispatcher);

  std::vector<Delivery> received;
  Slot slots[kMaxRegistrations];
  for (int i = 0; i < static_cast<int>(kMaxRegistrations); ++i) slots[i] = {&received, i};
  // The registrations as the dispatcher should hold them, by handle.
  UdpRegistration model[kMaxRegistrations] = {};
  std::vector<Delivery> expected;
  bool damaged = false;
  tsgen::TsWriter writer;
  size_t fed = 0;
  auto feedWritten = [&](size_t piece) {
    const Bytes& bytes = writer.bytes();
    while (fed < bytes.size()) {
      const size_t n = std::min(piece, bytes.size() - fed);
      demux->feed(bytes.data() + fed, n);
      fed += n;
    }
  };

  // Sections written so far reach the dispatcher before a registration
  // changes: two packets after the last one let the demultiplexer take it.
  bool unflushed = false;  // sections written since the last flush
  auto flush = [&] {
    if (!unflushed) return;
    writer.writeNullPackets(2);
    feedWritten(188 * 7);
    unflushed = false;
  };

  for (int steps = 0; !in.empty() && steps < 64; ++steps) {
    const uint8_t op = in.byte();
    if (op % 4 < 2) flush();
    switch (op % 4) {
      case 0: {  // register
        const auto& address = kAddresses[in.byte() % 4];
        const uint16_t port = kPorts[in.byte() % 3];
        int free = -1;
        for (int i = 0; i < static_cast<int>(kMaxRegistrations) && free < 0; ++i)
          if (model[i].address == 0) free = i;
        UdpRegistration r{addressValue(address), port, &onDatagram, &slots[free < 0 ? 0 : free]};
        const int handle = dispatcher->registerUdp(r);
        if (handle != free) std::abort();  // the first free entry, or -1 when full
        if (handle >= 0) model[handle] = r;
        break;
      }
      case 1: {  // unregister
        const int handle = in.byte() % (kMaxRegistrations + 2) - 1;
        const bool live = handle >= 0 && handle < static_cast<int>(kMaxRegistrations) && model[handle].address != 0;
        if (dispatcher->unregister(handle) != live) std::abort();
        if (live) model[handle] = UdpRegistration{};
        break;
      }
      case 2: {  // a datagram, perhaps damaged
        const auto& address = kAddresses[in.byte() % 4];
        const uint16_t port = kPorts[in.byte() % 3];
        const size_t length = in.u16() % 1700;
        const Bytes payload = in.bytes(length);
        const uint8_t damage = (op >> 2) & 0x3F;
        Bytes datagram = tsgen::makeIpv4Udp({10, 0, 0, 1}, address, 1000, port, payload);
        Bytes section;
        if (datagram.size() <= 4000) section = tsgen::makeMpeSection(tsgen::multicastMac(address), datagram);
        if (section.empty()) break;
        const size_t ip = 12;
        if (damage & 0x01) section[ip] = static_cast<uint8_t>(0x40 | (in.byte() & 0x0F));   // IHL
        if (damage & 0x02) { section[ip + 2] = in.byte(); section[ip + 3] = in.byte(); }   // total_length
        if (damage & 0x04) { section[ip + 24] = in.byte(); section[ip + 25] = in.byte(); }  // UDP length
        if (damage & 0x08) { section[1] = static_cast<uint8_t>(0xB0 | (in.byte() & 0x0F)); section[2] = in.byte(); }
        if (damage & 0x10) section[5] |= 0x02;  // LLC/SNAP
        if (damage & 0x20) section[ip] = static_cast<uint8_t>(in.byte());  // version and IHL
        if (damage != 0) {
          damaged = true;
        } else if (datagram.size() <= kMaxDatagramLength) {
          for (int i = 0; i < static_cast<int>(kMaxRegistrations); ++i) {
            if (model[i].address == addressValue(address) && model[i].port == port) expected.push_back({i, port, payload});
          }
        }
        writer.writeSection(kMpePid, section);
        unflushed = true;
        break;
      }
      case 3:  // feed what was written, in pieces
        feedWritten(1 + in.byte() * 3);
        break;
    }
  }
  flush();
  demux->finish();
  demux->release();
  dispatcher->release();
  if (!damaged && received != expected) std::abort();
  return 0;
}
