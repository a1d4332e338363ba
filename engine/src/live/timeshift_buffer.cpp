/*
 * Holds the latest capacity bytes of the stream in a host file used as a ring, and records arrival
 * times so a playback position converts to a time and back. total_ counts every byte appended
 * since open(), and a byte's file position is its offset modulo capacity_. marks_ pairs each
 * append's start offset with its time, at least 40 ms apart and increasing in both, which the
 * binary searches in offsetAt and timeAt rely on. A failed seek or write is kept in failure_ and
 * returned by every later append until open() runs again.
 */
#include "live/timeshift_buffer.h"

#include <algorithm>
#include <system_error>

namespace zantsim::live {

namespace {
constexpr uint64_t kPacket = 188;
constexpr uint64_t kMarkEveryMs = 40;  // a place per 40 ms: finer than a picture of a one-segment service
}  // namespace

plat::Status TimeShiftBuffer::open(const std::filesystem::path& hostPath, uint64_t capacity) {
  // close() takes the mutex itself, so it must run before this function locks.
  close();
  // Capacity is rounded down to whole packets: 1000 becomes 940, and anything under 188 is
  // refused.
  capacity -= capacity % kPacket;
  if (capacity == 0) return plat::E_INVALIDARG;
  std::lock_guard lock(mutex_);
  plat::File f;
  if (plat::Status s = f.openHost(hostPath, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways);
      plat::failed(s))
    return s;
  file_ = std::move(f);
  path_ = hostPath;
  capacity_ = capacity;
  total_ = 0;
  marks_.clear();
  failure_ = plat::S_OK;
  return plat::S_OK;
}

void TimeShiftBuffer::close() {
  std::lock_guard lock(mutex_);
  if (!file_.isOpen()) return;
  file_.close();
  std::error_code ec;
  // A device such as /dev/full stands in for a full disk in tests: only files are removed.
  if (std::filesystem::is_regular_file(path_, ec)) std::filesystem::remove(path_, ec);
  path_.clear();
  capacity_ = total_ = 0;
  marks_.clear();
}

bool TimeShiftBuffer::isOpen() const {
  std::lock_guard lock(mutex_);
  return file_.isOpen();
}

plat::Status TimeShiftBuffer::append(const uint8_t* data, size_t length, uint64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (!file_.isOpen()) return plat::E_UNEXPECTED;
  if (plat::failed(failure_)) return failure_;
  if (length == 0) return plat::S_OK;
  if (length > capacity_) {  // only the last capacity bytes can be held
    data += length - capacity_;
    total_ += length - capacity_;
    length = static_cast<size_t>(capacity_);
  }
  const uint64_t start = total_;
  size_t done = 0;
  while (done < length) {
    // Each pass writes up to the file's end, then wraps to position 0.
    const uint64_t at = (start + done) % capacity_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, capacity_ - at));
    plat::Status s = file_.seek(static_cast<int64_t>(at), plat::SeekOrigin::Begin);
    if (plat::succeeded(s)) s = file_.write(data + done, n);
    if (plat::failed(s)) {
      failure_ = s;
      return s;
    }
    done += n;
  }
  total_ += length;
  // The mark records the offset where this append started: appends at 0, 30 and 45 ms leave marks
  // at 0 and 45.
  if (marks_.empty() || nowMs >= marks_.back().ms + kMarkEveryMs) marks_.push_back({start, nowMs});
  dropStaleMarksLocked();
  return plat::S_OK;
}

// Marks before the oldest byte are dropped, all but the last of them: it
// still tells when the oldest byte arrived.
void TimeShiftBuffer::dropStaleMarksLocked() {
  const uint64_t oldest = oldestLocked();
  while (marks_.size() > 1 && marks_[1].offset <= oldest) marks_.pop_front();
}

plat::Status TimeShiftBuffer::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

uint64_t TimeShiftBuffer::oldest() const {
  std::lock_guard lock(mutex_);
  return oldestLocked();
}

uint64_t TimeShiftBuffer::end() const {
  std::lock_guard lock(mutex_);
  return total_;
}

uint64_t TimeShiftBuffer::oldestMs() const {
  std::lock_guard lock(mutex_);
  return marks_.empty() ? 0 : marks_.front().ms;
}

uint64_t TimeShiftBuffer::newestMs() const {
  std::lock_guard lock(mutex_);
  return marks_.empty() ? 0 : marks_.back().ms;
}

uint64_t TimeShiftBuffer::offsetAt(uint64_t ms) const {
  std::lock_guard lock(mutex_);
  const uint64_t oldest = oldestLocked();
  auto it = std::lower_bound(marks_.begin(), marks_.end(), ms, [](const Mark& m, uint64_t t) { return m.ms < t; });
  // A time later than every mark maps to the end, rounded down to a whole packet.
  if (it == marks_.end()) return total_ - total_ % kPacket;
  const uint64_t at = std::max(it->offset, oldest);
  // The mark's offset is raised to the oldest held byte, rounded up to a packet and capped at the
  // end, so offset 400 gives 564.
  return std::min(total_ - total_ % kPacket, (at + kPacket - 1) / kPacket * kPacket);
}

uint64_t TimeShiftBuffer::timeAt(uint64_t offset) const {
  std::lock_guard lock(mutex_);
  if (marks_.empty()) return 0;
  auto it = std::upper_bound(marks_.begin(), marks_.end(), offset, [](uint64_t o, const Mark& m) { return o < m.offset; });
  // The last mark at or before the offset gives the time; offsets before the first mark get the
  // first mark's time.
  return it == marks_.begin() ? marks_.front().ms : std::prev(it)->ms;
}

plat::Status TimeShiftBuffer::read(uint64_t from, uint8_t* out, size_t length, size_t* got) {
  std::lock_guard lock(mutex_);
  *got = 0;
  if (!file_.isOpen()) return plat::E_UNEXPECTED;
  // from must lie between the oldest held byte and the end; reading at the end returns S_OK with
  // nothing read.
  if (from < oldestLocked() || from > total_) return plat::E_INVALIDARG;
  length = static_cast<size_t>(std::min<uint64_t>(length, total_ - from));
  while (*got < length) {
    const uint64_t at = (from + *got) % capacity_;
    // Reads, like writes, stop at the file's end and continue from position 0.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - *got, capacity_ - at));
    size_t n = 0;
    plat::Status s = file_.seek(static_cast<int64_t>(at), plat::SeekOrigin::Begin);
    if (plat::succeeded(s)) s = file_.read(out + *got, want, &n);
    if (plat::failed(s)) return s;
    if (n == 0) return plat::E_FAIL;  // shorter than written: the file was cut
    *got += n;
  }
  return plat::S_OK;
}

}  // namespace zantsim::live
