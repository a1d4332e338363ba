// Bounded queues between the decoding path's threads. A full queue blocks its
// producer (so a stalled consumer holds the tuner back instead of growing
// memory); abort() wakes every waiter for good.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace zantsim::decode {

// Bytes from the tuner's data callback to the demultiplexer's reads.
class BytePipe {
 public:
  explicit BytePipe(size_t capacity) : ring_(capacity) {}

  // Takes what fits, never waits; returns the bytes taken.
  size_t push(const uint8_t* data, size_t length) {
    std::lock_guard lock(mutex_);
    if (aborted_ || eof_) return aborted_ ? length : 0;
    const size_t n = std::min(length, ring_.size() - size_);
    for (size_t i = 0; i < n; ++i) ring_[(head_ + size_ + i) % ring_.size()] = data[i];
    size_ += n;
    total_ += n;
    if (n > 0) ready_.notify_all();
    return n;
  }
  // Waits for bytes; 0 at the end of the stream, -1 when aborted.
  int64_t read(uint8_t* out, size_t length) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return aborted_ || eof_ || size_ > 0; });
    if (aborted_) return -1;
    const size_t n = std::min(length, size_);
    for (size_t i = 0; i < n; ++i) out[i] = ring_[(head_ + i) % ring_.size()];
    head_ = (head_ + n) % ring_.size();
    size_ -= n;
    return static_cast<int64_t>(n);
  }
  void setEof() {
    std::lock_guard lock(mutex_);
    eof_ = true;
    ready_.notify_all();
  }
  void abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    ready_.notify_all();
  }
  uint64_t total() const {
    std::lock_guard lock(mutex_);
    return total_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<uint8_t> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
  uint64_t total_ = 0;
  bool eof_ = false;
  bool aborted_ = false;
};

// Compressed packets of one elementary stream, bounded by bytes and by the
// time they span: the sum of the steps between queued timestamps, each step
// taken between 0 and 1 s, so a clock that jumps (a looped recording starting
// over, a wrap of the 33-bit clock) neither hides the span nor fills the
// queue at once. A null packet marks the end of the stream.
class PacketQueue {
 public:
  PacketQueue(size_t maxBytes, int64_t maxSpan) : maxBytes_(maxBytes), maxSpan_(maxSpan) {}
  ~PacketQueue() { clear(); }

  // Takes ownership; false when aborted (the packet is freed).
  bool push(AVPacket* packet) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return aborted_ || !fullLocked(); });
    if (aborted_) {
      av_packet_free(&packet);
      return false;
    }
    int64_t step = 0;
    if (packet) {
      bytes_ += static_cast<size_t>(packet->size);
      if (packet->dts != AV_NOPTS_VALUE) {
        if (lastDts_ != AV_NOPTS_VALUE && !items_.empty()) step = std::clamp<int64_t>(packet->dts - lastDts_, 0, kMaxStep);
        lastDts_ = packet->dts;
      }
    }
    span_ += step;
    items_.push_back(packet);
    steps_.push_back(step);
    ready_.notify_all();
    return true;
  }
  // Waits; false when aborted. *packet null: end of stream.
  bool pop(AVPacket** packet) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return aborted_ || !items_.empty(); });
    if (aborted_) return false;
    *packet = items_.front();
    items_.pop_front();
    steps_.pop_front();
    if (*packet) bytes_ -= static_cast<size_t>((*packet)->size);
    // The new front's step led from the packet taken: no longer queued time.
    if (!steps_.empty()) {
      span_ -= steps_.front();
      steps_.front() = 0;
    } else {
      span_ = 0;
    }
    space_.notify_all();
    return true;
  }
  void abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    ready_.notify_all();
    space_.notify_all();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    for (AVPacket* p : items_) av_packet_free(&p);
    items_.clear();
    steps_.clear();
    bytes_ = 0;
    span_ = 0;
  }
  // The time the queued packets span (90 kHz units).
  int64_t span() const {
    std::lock_guard lock(mutex_);
    return span_;
  }

 private:
  static constexpr int64_t kMaxStep = 90000;  // a longer step is a jump of the clock
  bool fullLocked() const {
    if (items_.empty()) return false;
    if (bytes_ >= maxBytes_) return true;
    return span_ > maxSpan_;
  }
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<AVPacket*> items_;
  std::deque<int64_t> steps_;  // per packet: the step from the one before it
  size_t maxBytes_;
  int64_t maxSpan_;  // in the 90 kHz units of the transport stream
  size_t bytes_ = 0;
  int64_t span_ = 0;
  int64_t lastDts_ = AV_NOPTS_VALUE;
  bool aborted_ = false;
};

}  // namespace zantsim::decode
