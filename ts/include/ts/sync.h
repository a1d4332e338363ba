// Packet sync, shared by every reader of transport streams in the tree (the
// section demultiplexer, the tuner's packet filter and time index, tsinfo).
//
// Streams come in three strides: 188-byte packets, 192-byte packets with a
// 4-byte time code in front of each packet (recordings of disc players), and
// 204-byte packets with 16 parity bytes after each. In all three the packet
// proper is the 188 bytes from its sync byte, so readers sync on the 0x47 and
// step by the stride; the extra bytes are never part of a packet.
//
// A lone 0x47 proves nothing (payloads and time codes hold them), so a packet
// start is confirmed only when the bytes one and two strides on are sync
// bytes too. That needs up to 2 * 204 + 1 bytes of look-ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "ts/packet.h"

namespace ts {

// Bytes a confirmation may need to see from the candidate on.
inline constexpr size_t kSyncLookAhead = 2 * kPacket204 + 1;
// A search that cannot decide within this many bytes takes what it has, so a
// caller that keeps undecided bytes for the next block never needs more.
inline constexpr size_t kSyncWindow = 512;

// Confirms the candidate at data[0] (a sync byte): returns the stride (188,
// 192 or 204) whose next two packet starts are sync bytes, 0 when none fits,
// or -1 when more bytes are needed to decide. `preferred` is tried first, then
// 188, 204 and 192.
int confirmStride(const uint8_t* data, size_t available, size_t preferred = kPacket188);

// Index of the first sync byte at or after `from`, or `length` when none.
// No look-ahead: for the candidates of a search.
size_t findSyncByte(const uint8_t* data, size_t length, size_t from = 0);

struct SyncPoint {
  size_t offset = 0;  // first confirmed packet start
  size_t stride = 0;  // its stride; 0 when none was confirmed
};

// The first confirmed packet start at or after `from`. A run of sync bytes
// that all confirm (filler made of 0x47s) resolves to its last position that
// still confirms. When the bytes run out before a candidate can be decided,
// returns that candidate's offset with stride 0, so a caller can keep the
// bytes from there for the next block; with no candidate at all the offset is
// `length`. With `atEnd` (no more bytes will follow) a candidate followed by
// one more start with a whole packet behind it is confirmed by that start.
SyncPoint findPacketStart(const uint8_t* data, size_t length, size_t from = 0, size_t preferred = kPacket188,
                          bool atEnd = false);

// Packet-size detection on a file. `readChunk(buffer, capacity)` returns the
// bytes it read (0 at the end or on failure). `rewind()` goes back to the file
// start and returns false when it cannot. Tries 188, 192, then 204: a candidate is
// accepted after a chunk once 10 or more probes hit a sync byte with at most
// 2 misses, and rejected after more than 5 misses or when the data ends.
// Returns the accepted size, or nullopt when neither is.
using ChunkReader = std::function<size_t(uint8_t* buffer, size_t capacity)>;
std::optional<size_t> detectPacketSize(const ChunkReader& readChunk, const std::function<bool()>& rewind,
                                       uint8_t* buffer, size_t capacity);

}  // namespace ts
