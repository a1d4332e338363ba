// The time-shift buffer of a live service: a file of fixed capacity used as a
// ring. Bytes are addressed by their absolute offset in the stream written
// since open(); the file holds the last `capacity` of them, at offset modulo
// capacity. Beside the bytes it keeps when each part arrived (milliseconds on
// the caller's clock), so a time behind live maps to a place in the stream.
//
// One writer (the capture tuner's thread) and any number of readers; every
// call takes the buffer's lock. A failed write (disk full, the file gone
// bad) leaves the buffer in its failed state: what it held stays readable,
// nothing more is taken, failure() says why.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>

#include "plat/file.h"
#include "plat/status.h"

namespace zantsim::live {

class TimeShiftBuffer {
 public:
  ~TimeShiftBuffer() { close(); }

  // Creates (replaces) the file. capacity: bytes, at least one packet.
  plat::Status open(const std::filesystem::path& hostPath, uint64_t capacity);
  // Closes the file and removes it.
  void close();
  bool isOpen() const;

  // Appends the bytes that arrived at `nowMs`. Returns the write's failure
  // (the first one stays in failure()).
  plat::Status append(const uint8_t* data, size_t length, uint64_t nowMs);
  plat::Status failure() const;

  // The absolute offsets held: [oldest(), end()).
  uint64_t oldest() const;
  uint64_t end() const;
  // When the oldest byte held arrived, and the newest; 0 when empty.
  uint64_t oldestMs() const;
  uint64_t newestMs() const;
  // The offset of the first part that arrived at or after `ms` (clamped to
  // what is held; a multiple of 188).
  uint64_t offsetAt(uint64_t ms) const;
  // When the part holding `offset` arrived (clamped to what is held).
  uint64_t timeAt(uint64_t offset) const;

  // Copies up to `length` bytes from absolute offset `from` (which must be
  // held: E_INVALIDARG otherwise); *got = 0 at end().
  plat::Status read(uint64_t from, uint8_t* out, size_t length, size_t* got);

 private:
  struct Mark {
    uint64_t offset;
    uint64_t ms;
  };
  uint64_t oldestLocked() const { return total_ > capacity_ ? total_ - capacity_ : 0; }
  void dropStaleMarksLocked();

  mutable std::mutex mutex_;
  plat::File file_;
  std::filesystem::path path_;
  uint64_t capacity_ = 0;
  uint64_t total_ = 0;
  std::deque<Mark> marks_;  // ascending; at most one per kMarkEveryMs
  plat::Status failure_ = plat::S_OK;
};

}  // namespace zantsim::live
