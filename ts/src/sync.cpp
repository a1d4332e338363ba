#include "ts/sync.h"

#include <cstring>

namespace ts {

namespace {
constexpr int kMaxDetectionChunks = 16;
}  // namespace

size_t findSyncByte(const uint8_t* data, size_t length, size_t from) {
  if (from >= length) return length;
  const void* hit = std::memchr(data + from, kSyncByte, length - from);
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) : length;
}

int confirmStride(const uint8_t* data, size_t available, size_t preferred) {
  const size_t order[4] = {preferred, kPacket188, kPacket204, kPacket192};
  for (size_t i = 0; i < 4; ++i) {
    const size_t stride = order[i];
    if (i > 0 && stride == preferred) continue;
    if (available > stride && data[stride] != kSyncByte) continue;
    if (available <= 2 * stride) return -1;
    if (data[2 * stride] == kSyncByte) return static_cast<int>(stride);
  }
  return 0;
}

SyncPoint findPacketStart(const uint8_t* data, size_t length, size_t from, size_t preferred, bool atEnd) {
  size_t pos = findSyncByte(data, length, from);
  while (pos < length) {
    int stride = confirmStride(data + pos, length - pos, preferred);
    if (stride < 0 && atEnd) {
      // No more bytes will come: one further start with a whole packet
      // behind it is all the confirmation there can be.
      for (size_t s : {preferred, kPacket188, kPacket204, kPacket192}) {
        if (length - pos >= s + kPacketSize && data[pos + s] == kSyncByte) {
          stride = static_cast<int>(s);
          break;
        }
      }
      if (stride < 0) stride = 0;
    }
    if (stride < 0) return {pos, 0};
    if (stride > 0) {
      // Filler made of sync bytes (a time code or parity of 0x47s) confirms at
      // every position of its run; the packet starts at the last position of
      // the run that still confirms.
      size_t start = pos;
      while (start + 1 < length && data[start + 1] == kSyncByte) {
        const int next = confirmStride(data + start + 1, length - start - 1, preferred);
        if (next < 0 && !atEnd && length - pos < kSyncWindow) return {pos, 0};  // see where the run ends
        if (next != stride) break;
        ++start;
      }
      return {start, static_cast<size_t>(stride)};
    }
    pos = findSyncByte(data, length, pos + 1);
  }
  return {length, 0};
}

std::optional<size_t> detectPacketSize(const ChunkReader& readChunk, const std::function<bool()>& rewind,
                                       uint8_t* buffer, size_t capacity) {
  for (size_t candidate : {kPacket188, kPacket192, kPacket204}) {
    if (!rewind()) return std::nullopt;
    int hits = 0;
    int misses = 0;
    bool synced = false;
    size_t probe = 0;  // next probe position, relative to the current chunk
    // A file that never decides (garbage) is not read to its end.
    for (int chunk = 0; chunk < kMaxDetectionChunks; ++chunk) {
      const size_t got = readChunk(buffer, capacity);
      if (got == 0) break;  // end of data or read failure: rejected
      if (!synced) {
        if (got >= candidate) {
          const size_t first = findSyncByte(buffer, got);
          if (first < got) {
            synced = true;
            probe = first + candidate;
          }
        }
      }
      if (synced) {
        for (; probe < got; probe += candidate) {
          if (buffer[probe] == kSyncByte)
            ++hits;
          else
            ++misses;
        }
        probe -= got;
      }
      if (hits >= 10 && misses <= 2) return candidate;
      if (misses > 5) break;
    }
  }
  return std::nullopt;
}

}  // namespace ts
