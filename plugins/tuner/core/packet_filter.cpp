#include "packet_filter.h"

#include <algorithm>
#include <cstring>

#include "ts/sync.h"

namespace tapfeed {

namespace {

// The next packet start at or after `from`: confirmed by look-ahead where the
// block holds enough bytes; a candidate whose look-ahead the block end cuts
// off is taken as it stands (the in-sync check at the next stride still
// applies). `length` when there is none.
size_t nextStart(const uint8_t* block, size_t length, size_t from, size_t stride) {
  return ts::findPacketStart(block, length, from, stride).offset;
}

}  // namespace

FilterResult filterPackets(uint8_t* block, size_t length, size_t packetSize, const PidSet& pids,
                           PacketHook* hook) {
  FilterResult result;
  if (length < packetSize) return result;  // nothing delivered, nothing carried
  // A 192-byte unit is a 4-byte time code and then the packet, so the bytes
  // a packet needs are the 188 of its own; 204-byte units carry 16 parity
  // bytes after the packet, which must be in the block for the next start.
  const size_t lead = packetSize == ts::kPacket192 ? 4 : 0;
  const size_t need = packetSize - lead;
  // Whole units pass unchanged with everything asked for, except time-coded
  // ones: the engine takes 188-byte packets, so those are compacted.
  const bool passWhole = pids.passAll && lead == 0;
  const bool keepAll = pids.passAll;

  // A block starts where the last one's carried packet started, or at an
  // aligned file offset: a sync byte there continues the sync. Anything else
  // is searched for.
  size_t pos = block[lead] == ts::kSyncByte ? lead : nextStart(block, length, 0, packetSize);  // a sync byte
  if (pos >= length) return result;  // no sync byte: the block is dropped

  size_t out = 0;        // compacted output end (filtering)
  size_t passStart = 0;  // first byte not yet delivered (pass-all)
  bool tailHasNoSync = false;
  while (pos <= length && length - pos >= need) {
    size_t next = pos + packetSize;
    bool lastSync = false;
    if (next < length && block[next] != ts::kSyncByte) {
      // Sync lost after this packet. Where does it resume? Starts are
      // confirmed by look-ahead, so a 0x47 inside garbage is not one. When
      // the resumed sync begins inside this packet, this one was a false
      // start (a 0x47 in garbage before the real packet): skip it.
      next = nextStart(block, length, pos + 1, packetSize);
      if (next < pos + ts::kPacketSize) {
        pos = next;
        continue;
      }
      lastSync = next >= length;
    }
    uint8_t* packet = block + pos;
    if (hook) {
      const size_t pendingStart = passWhole ? passStart : 0;
      const size_t pendingLength = passWhole ? pos - passStart : out;
      if (hook->onPacket(packet, length - pos, block + pendingStart, pendingLength)) {
        if (passWhole)
          passStart = pos;
        else
          out = 0;
      }
    }
    if (!passWhole && (keepAll || pids.keep[ts::packetPid(packet)])) {
      if (out != pos) std::memmove(block + out, packet, ts::kPacketSize);
      out += ts::kPacketSize;
    }
    if (lastSync) {
      // No further sync: keep the bytes after this packet only when they
      // could still be the start of a packet cut by the block end.
      tailHasNoSync = true;
      pos += packetSize;
      break;
    }
    pos = next;
  }
  // A packet not processed is carried with its time code.
  const size_t unitStart = pos >= lead ? pos - lead : pos;
  result.remainderOffset = std::min(unitStart, length);
  result.keepRemainder = !tailHasNoSync || length - result.remainderOffset < packetSize;
  if (passWhole) {
    result.outputOffset = passStart;
    result.outputLength = std::min(pos, length) - passStart;
  } else {
    result.outputLength = out;
  }
  return result;
}

}  // namespace tapfeed
