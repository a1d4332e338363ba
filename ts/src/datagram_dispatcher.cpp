/*
 * Pulls UDP datagrams out of MPE datagram sections and hands their payloads to callbacks
 * registered for a destination address and port. A reference-counted dispatcher holds a fixed
 * table of registrations under a mutex. Its sectionHandler adapter takes each delivered section,
 * parses it with extractUdpDatagram and calls every matching callback. Registration handles are
 * table indexes, so unregister only needs the handle.
 */
#include "ts/datagram_dispatcher.h"

#include <new>

namespace ts::demux {
namespace {

constexpr size_t kMpeHeaderSize = 12;  // datagram_section bytes before the datagram
constexpr size_t kMpeTrailerSize = 4;  // CRC_32 or checksum
constexpr size_t kUdpHeaderSize = 8;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool extractUdpDatagram(const uint8_t* section, size_t length, UdpDatagram& out) {
  if (section == nullptr || length < kMpeHeaderSize + kMpeTrailerSize) return false;
  if (section[0] != kTableIdMpe) return false;
  // section_length is the low 12 bits of bytes 1 and 2 and counts the bytes after byte 2.
  const size_t sectionLength = static_cast<size_t>((section[1] & 0x0F) << 8 | section[2]);
  // The header after section_length (9 bytes) and the trailer must fit in it,
  // and the section must fit in what was delivered.
  if (sectionLength < kMpeHeaderSize - 3 + kMpeTrailerSize || sectionLength + 3 > length) return false;
  const bool llcSnap = (section[5] & 0x02) != 0;
  // Sections flagged as LLC/SNAP encapsulated are not parsed.
  if (llcSnap) return false;
  const uint8_t* ip = section + kMpeHeaderSize;
  // Subtracts the 9 header bytes after section_length and the 4-byte trailer. For example,
  // section_length 60 leaves 47 datagram bytes.
  const size_t datagramLength = sectionLength - 13;

  if (datagramLength < 20) return false;
  const unsigned version = ip[0] >> 4;
  // IHL counts 32-bit words. The minimum IHL of 5 gives a 20-byte header.
  const size_t headerLength = static_cast<size_t>(ip[0] & 0x0F) * 4;
  const size_t totalLength = be16(ip + 2);
  if (version != 4 || headerLength < 20) return false;
  // The IP total_length must fit both the global limit and the bytes the section actually carries.
  if (totalLength > kMaxDatagramLength || totalLength > datagramLength) return false;
  if (headerLength > totalLength) return false;
  const size_t ipPayloadLength = totalLength - headerLength;
  if (ipPayloadLength < kUdpHeaderSize) return false;

  const uint8_t* udp = ip + headerLength;
  const size_t udpLength = be16(udp + 4);
  // The UDP length covers its own 8-byte header and must fit the IP payload.
  if (udpLength < kUdpHeaderSize || udpLength > ipPayloadLength) return false;
  out.sourceAddress = be32(ip + 12);
  out.destinationAddress = be32(ip + 16);
  out.sourcePort = be16(udp);
  out.destinationPort = be16(udp + 2);
  // The payload points into the caller's section buffer, so it is valid only as long as that
  // buffer is.
  out.payload = udp + kUdpHeaderSize;
  out.payloadLength = udpLength - kUdpHeaderSize;
  return true;
}

// Returns nullptr when allocation fails instead of throwing.
DatagramDispatcher* DatagramDispatcher::create() { return new (std::nothrow) DatagramDispatcher(); }

void DatagramDispatcher::addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void DatagramDispatcher::release() {
  // The caller dropping the last reference deletes the object, so it must not be touched
  // afterwards.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int DatagramDispatcher::registerUdp(const UdpRegistration& registration) {
  // Address 0 marks a free slot, so a registration with address 0 cannot be stored.
  if (registration.address == 0 || registration.callback == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < kMaxRegistrations; ++i) {
    // Takes the first free slot, and its index becomes the handle. Returns -1 when all
    // kMaxRegistrations slots are taken.
    if (entries_[i].address == 0) {
      entries_[i] = registration;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool DatagramDispatcher::unregister(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= kMaxRegistrations) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_[handle].address == 0) return false;
  // Resetting to a default registration frees the slot for reuse by registerUdp.
  entries_[handle] = UdpRegistration{};
  return true;
}

void DatagramDispatcher::processSection(const uint8_t* section, size_t length) {
  UdpDatagram datagram;
  if (!extractUdpDatagram(section, length, datagram)) return;
  // Matching entries are copied under the lock and called after it is released. A callback can
  // therefore register or unregister without blocking on the non-recursive mutex.
  UdpRegistration matches[kMaxRegistrations];
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const UdpRegistration& entry : entries_) {
      if (entry.address != 0 && entry.address == datagram.destinationAddress &&
          entry.port == datagram.destinationPort) {
        matches[count++] = entry;
      }
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // Each callback gets a copy of its own registration along with the payload and the destination
    // port.
    matches[i].callback(matches[i].context, matches[i], datagram.payload, datagram.payloadLength,
                        datagram.destinationPort);
  }
}

void DatagramDispatcher::sectionHandler(void* context, uint16_t, uint32_t, const uint8_t* section,
                                        size_t length) {
  // Plain-function adapter for a section handler. The context must be the DatagramDispatcher this
  // call is meant for.
  static_cast<DatagramDispatcher*>(context)->processSection(section, length);
}

}  // namespace ts::demux
