/*
 * Implements the streaming loop's stages. PidList keeps a mutex-guarded list with per-PID counts
 * and a version counter, so the filter rebuilds its byte-per-PID set only after a change.
 * StreamReader reads chunks, rewinds or reports the end once, and flags restarts. EngineSink
 * re-offers bytes the engine did not take. Pacer holds packets back by PCR. PacketFilterStage::run
 * refreshes the set, filters the block through a PositionHook that wraps the pacer and publishes
 * each packet's file offset, then hands the remaining output to the sink.
 */
#include "stream_stages.h"

#include <algorithm>
#include <cstring>

#include "plat/clock.h"
#include "plat/thread.h"

namespace tapfeed {

// ---- PidList ---------------------------------------------------------------------

bool PidList::add(uint16_t pid) {
  // Out-of-range PIDs are ignored but still count as success, so false means only that the list is
  // full.
  if (pid >= ts::kPidCount) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  // The limit counts entries, duplicates included.
  if (pids_.size() >= kMaxEntries) return false;
  pids_.push_back(pid);
  // Counts track duplicates, so a PID stays kept until its last entry goes: add(100) twice and
  // remove(100) once leaves counts_[100] at 1.
  ++counts_[pid];
  // The bump is made under the lock; its release pairs with the acquire load in refresh.
  version_.fetch_add(1, std::memory_order_release);
  return true;
}

void PidList::remove(uint16_t pid) {
  if (pid >= ts::kPidCount) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // Only the first matching entry is removed, matching one RemovePid per AddPid.
  auto it = std::find(pids_.begin(), pids_.end(), pid);
  if (it == pids_.end()) return;
  pids_.erase(it);
  --counts_[pid];
  version_.fetch_add(1, std::memory_order_release);
}

bool PidList::empty() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pids_.empty();
}

size_t PidList::copyTo(int32_t* out, size_t capacity) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const size_t n = std::min(capacity, pids_.size());
  for (size_t i = 0; i < n; ++i) out[i] = pids_[i];
  return n;
}

void PidList::refresh(PidSet& set, uint64_t& seenVersion) const {
  // This is the lock-free fast path. The version starts at 1, so a seenVersion of 0 (invalidate)
  // always forces a rebuild.
  if (version_.load(std::memory_order_acquire) == seenVersion) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // The version is read under the lock, so it matches the counts copied below.
  seenVersion = version_.load(std::memory_order_relaxed);
  for (size_t pid = 0; pid < ts::kPidCount; ++pid) set.keep[pid] = counts_[pid] != 0;
  set.passAll = counts_[kPassAllPid] != 0;
}

// ---- StreamReader ----------------------------------------------------------------

bool StreamReader::seekTo(uint64_t offset) {
  // The position moves only on success, but the restart is flagged either way, so held bytes are
  // dropped on the next read.
  const bool moved = plat::succeeded(file_.seek(static_cast<int64_t>(offset), plat::SeekOrigin::Begin));
  if (moved) position_.store(offset, std::memory_order_relaxed);
  restartPending_ = true;
  endReported_ = false;
  return moved;
}

void StreamReader::close() {
  file_.close();
  position_.store(0, std::memory_order_relaxed);
  restartPending_ = false;
  endReported_ = false;
}

StreamReader::Chunk StreamReader::read(uint8_t* buffer, size_t capacity) {
  Chunk chunk;
  if (!file_.isOpen()) {
    chunk.restarted = true;
    chunk.waitMs = kIdleMs;
    return chunk;
  }
  if (restartPending_) {
    restartPending_ = false;
    chunk.restarted = true;
  }
  size_t got = 0;
  const bool failed = plat::failed(file_.read(buffer, capacity, &got));
  // A failed read counts as zero bytes but stays marked, so an error never triggers the rewind.
  if (failed) got = 0;
  uint64_t position = position_.load(std::memory_order_relaxed);
  if (got == 0) {
    if (loop_ && loop_->load() && !failed) {
      file_.seek(0, plat::SeekOrigin::Begin);
      // The chunk is flagged as restarted so the later stages drop bytes held from the old
      // position.
      position = 0;
      chunk.restarted = true;
      if (plat::failed(file_.read(buffer, capacity, &got))) got = 0;
      // Nothing is readable even from the start, so the loop waits longer before the next try.
      if (got == 0) chunk.waitMs = kLoopRetryMs;
    } else {
      chunk.waitMs = kIdleMs;
      // End of file is reported once; seekTo and close clear endReported_.
      if (!endReported_) {
        endReported_ = true;
        chunk.endOfFile = true;
      }
    }
  }
  // After a rewind that reads 4096 bytes, the position becomes 4096.
  position_.store(position + got, std::memory_order_relaxed);
  chunk.length = got;
  return chunk;
}

// ---- ChunkDecryptor --------------------------------------------------------------

size_t ChunkDecryptor::process(uint8_t* data, size_t length) {
  if (decryptor_ == nullptr || length == 0) return length;
  const uint8_t* plain = nullptr;
  const int64_t n = decryptor_->process(data, length, &plain);
  // n < 0: no memory for the output; the chunk goes on as read.
  if (n < 0) return length;
  // 0 means the bytes wait in the decryptor for the rest of their unit.
  std::memcpy(data, plain, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

void ChunkDecryptor::dropHeldBytes() {
  if (decryptor_ != nullptr) decryptor_->resetLeftover();
}

// ---- EngineSink ------------------------------------------------------------------

size_t EngineSink::deliver(const uint8_t* data, size_t length) {
  // A pause or stop ends the loop and returns 0, so anything not taken is dropped.
  while (length > 0 && loop_.keepGoing()) {
    Callback callback = nullptr;
    void* context = nullptr;
    if (!source_.dataCallback(callback, context)) {
      loop_.idleWait(kNoCallbackWaitMs);
      continue;
    }
    const int32_t result = callback(context, data, static_cast<uint32_t>(length));
    // Without partial delivery the engine took the whole block, and its result is not used.
    if (!partial_.load(std::memory_order_relaxed)) return 0;
    // The engine may report more than it was given, or a negative count.
    const size_t consumed = static_cast<size_t>(std::clamp<int64_t>(result, 0, static_cast<int64_t>(length)));
    data += consumed;
    length -= consumed;
    // If length is 1000 and the engine took 900, the 100 left are returned as a tail. If it took
    // 500, the 500 left are offered again after kRetryMs.
    if (length <= kMaxTail) return length;
    loop_.idleWait(kRetryMs);
  }
  return 0;
}

// ---- Pacer -----------------------------------------------------------------------

namespace {

class SystemPacingClock final : public PacingClock {
 public:
  uint64_t nowMs() override { return plat::tickCount(); }
  void sleepMs(uint32_t ms) override { plat::sleepMs(ms); }
};

}  // namespace

PacingClock& systemPacingClock() {
  // This function-local static is the one instance shared by every pacer without its own clock.
  static SystemPacingClock clock;
  return clock;
}

void Pacer::reset() {
  haveBase_ = false;
  phase_ = 0;
  basePcr_ = 0;
  baseTick_ = 0;
  // -1 matches no PID until learning sets one.
  referencePid_ = -1;
  seen_.fill(0);
}

void Pacer::rebase(uint64_t pcr, uint64_t now, uint16_t pid) {
  haveBase_ = true;
  basePcr_ = pcr;
  baseTick_ = now;
  referencePid_ = pid;
}

bool Pacer::onPacket(const uint8_t* packet, size_t available, const uint8_t* pending, size_t pendingLength) {
  const auto pcr = ts::readPcr(packet, available);
  // Only PCR-carrying packets affect pacing; the others never deliver.
  if (!pcr) return false;
  const uint16_t pid = ts::packetPid(packet);
  if (!haveBase_) {
    // While learning, a PCR on a PID already seen sets phase 2, and the next PCR sets the base.
    // With PCRs on 256, 257, 256, 257, the base is the fourth, on 257.
    if (phase_ < 2) {
      referencePid_ = pid;
      baseTick_ = clock().nowMs();
      if (seen_[pid]) phase_ = 2;
      seen_[pid] = 1;  // a PID is listed once however often it is seen
    } else {
      rebase(pcr->milliseconds, clock().nowMs(), pid);
    }
    return false;
  }
  // Only the reference PID paces.
  if (pid != referencePid_) return false;
  uint64_t now = clock().nowMs();
  // Backwards, marked discontinuous, or so far ahead that waiting would
  // stall playback: take this PCR as the new base instead of sleeping.
  if (pcr->milliseconds <= basePcr_ || pcr->discontinuity ||
      (pcr->milliseconds - basePcr_) > (now - baseTick_) + kMaxPcrLeadMs) {
    rebase(pcr->milliseconds, now, pid);
    return false;
  }
  const uint64_t streamElapsed = pcr->milliseconds - basePcr_;
  // The stream is not ahead of the wall clock, so the packet passes at once.
  if (streamElapsed <= now - baseTick_) return false;
  bool delivered = false;
  // The output so far goes out before the wait. Returning true makes the filter start a fresh
  // output.
  if (pendingLength > 0) {
    sink_.deliver(pending, pendingLength);
    delivered = true;
  }
  // Sleep in short steps so a pause or stop is seen quickly.
  while (loop_.keepGoing()) {
    now = clock().nowMs();
    const uint64_t wallElapsed = now - baseTick_;
    if (streamElapsed <= wallElapsed) break;
    // Each step sleeps at most kMaxSleepMs: 250 ms ahead sleeps 100, 100, then 50.
    clock().sleepMs(static_cast<uint32_t>(std::min<uint64_t>(streamElapsed - wallElapsed, kMaxSleepMs)));
  }
  return delivered;
}

// ---- PacketFilterStage -----------------------------------------------------------

// Passes each packet to the pacer, then records it as the last one let through.
class PacketFilterStage::PositionHook final : public PacketHook {
 public:
  PositionHook(PacketHook& pacer, const uint8_t* block, uint64_t blockOffset, std::atomic<uint64_t>& position)
      : pacer_(pacer), block_(block), blockOffset_(blockOffset), position_(position) {}
  bool onPacket(const uint8_t* packet, size_t available, const uint8_t* pending, size_t pendingLength) override {
    const bool delivered = pacer_.onPacket(packet, available, pending, pendingLength);
    // The offset is stored after the pacer returns, so it names a packet already released.
    position_.store(blockOffset_ + static_cast<uint64_t>(packet - block_), std::memory_order_relaxed);
    return delivered;
  }

 private:
  PacketHook& pacer_;
  const uint8_t* block_;
  uint64_t blockOffset_;
  std::atomic<uint64_t>& position_;
};

size_t PacketFilterStage::run(uint8_t* block, size_t length, size_t packetSize, PacketHook* pacer,
                              uint64_t blockOffset) {
  pids_.refresh(set_, seenVersion_);
  FilterResult r;
  if (pacer != nullptr) {
    PositionHook hook(*pacer, block, blockOffset, position_);
    r = filterPackets(block, length, packetSize, set_, &hook);
  } else {
    r = filterPackets(block, length, packetSize, set_, nullptr);
  }
  // Only output after the last hook delivery remains here. It is skipped on pause or stop.
  if (r.outputLength > 0 && loop_.keepGoing()) sink_.deliver(block + r.outputOffset, r.outputLength);
  const size_t tail = r.keepRemainder ? r.remainderOffset : length;
  // Without pacing the whole block went out at once.
  if (pacer == nullptr) position_.store(blockOffset + tail, std::memory_order_relaxed);
  return tail;
}

}  // namespace tapfeed
