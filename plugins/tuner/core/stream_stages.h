// The stages of the file tuner's streaming loop. One cycle of the loop moves
// one chunk through a short chain:
//
//   StreamReader -> ChunkDecryptor -> PacketFilterStage (+ Pacer) -> sink
//
// The sink is an EngineSink (the engine's data callback) in every mode but 1,
// where the IP datacast machinery (IpModeSink, file_tuner.h) takes the raw
// chunks instead. Each stage is a small class, tested alone; FileTuner wires
// them together and owns the thread.
//
// Threads and locks. Every stage here belongs to the streaming thread while
// it streams. The engine's calls change a stage (seek, open, close, reset)
// only after the hand-shake has paused or stopped the thread (FileTuner), so
// the stages themselves need no lock, with two exceptions that the engine
// reads or writes while the thread runs:
//   - PidList has its own mutex (the engine's AddPid/RemovePid and GetParam
//     against the filter's refresh); it is never held while sleeping or
//     calling out.
//   - StreamReader::position() is an atomic (GetParam position).
// The callbacks the sink calls are guarded by FileTuner's callback mutex and
// copied out before the call.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "packet_filter.h"
#include "payload_cipher.h"
#include "plat/file.h"
#include "ts/packet.h"

namespace tapfeed {

// What a stage needs from the loop that runs it.
class LoopControl {
 public:
  virtual ~LoopControl() = default;
  // False once a pause or stop is asked for: the stage gives up its chunk.
  virtual bool keepGoing() const = 0;
  // Waits up to `ms`, less when a pause or stop is asked for.
  virtual void idleWait(uint32_t ms) = 0;
};

// The engine's active PID list: engine order, duplicates allowed (each
// RemovePid removes one), at most kMaxEntries. The filter stage reads it
// through a version number, so a cycle only takes the lock when it changed.
class PidList {
 public:
  static constexpr size_t kMaxEntries = 8192;

  // False when the list is full. PIDs outside 0..8191 are not listed.
  bool add(uint16_t pid);
  void remove(uint16_t pid);
  bool empty() const;
  // Copies at most `capacity` entries in list order; returns how many.
  size_t copyTo(int32_t* out, size_t capacity) const;
  // Rebuilds `set` when the list changed since `seenVersion`.
  void refresh(PidSet& set, uint64_t& seenVersion) const;

 private:
  mutable std::mutex mutex_;  // guards pids_ and counts_
  std::vector<uint16_t> pids_;
  std::array<uint16_t, ts::kPidCount> counts_{};
  std::atomic<uint64_t> version_{1};
};

// Reads the tuned file in chunks. At the end it loops to the start (loop on)
// or reports the end once; a seek or loop asks the next stages to drop what
// they hold of the old position.
class StreamReader {
 public:
  struct Chunk {
    size_t length = 0;     // bytes read into the buffer
    bool restarted = false;  // the read does not continue the last one: drop held bytes
    bool endOfFile = false;  // the end was reached for the first time since the last seek
    uint32_t waitMs = 0;     // nothing to do now: wait this long before the next cycle
  };

  plat::File& file() { return file_; }
  bool isOpen() const { return file_.isOpen(); }
  // Position after the last byte read (0 before the first read).
  uint64_t position() const { return position_.load(std::memory_order_relaxed); }
  void setLoop(const std::atomic<bool>* loop) { loop_ = loop; }

  // The next read starts at `offset`. False when the file cannot seek there.
  bool seekTo(uint64_t offset);
  void close();
  Chunk read(uint8_t* buffer, size_t capacity);

  static constexpr uint32_t kIdleMs = 20;
  static constexpr uint32_t kLoopRetryMs = 100;

 private:
  plat::File file_;
  std::atomic<uint64_t> position_{0};
  const std::atomic<bool>* loop_ = nullptr;
  bool restartPending_ = false;
  bool endReported_ = false;
};

// Decrypts chunks of encrypted recordings in place; clear files pass as they
// are. The decryptor may hold back up to a cipher unit between chunks.
class ChunkDecryptor {
 public:
  // null: clear file.
  void setDecryptor(PayloadDecryptor* decryptor) { decryptor_ = decryptor; }
  bool active() const { return decryptor_ != nullptr; }
  // Bytes read but held back for the rest of their unit.
  size_t held() const { return decryptor_ ? decryptor_->leftoverCount() : 0; }
  // Returns the bytes now in `data` (0 while a unit waits for the rest).
  size_t process(uint8_t* data, size_t length);
  void dropHeldBytes();

 private:
  PayloadDecryptor* decryptor_ = nullptr;
};

// Hands filtered output to the engine's data callback. Without partial
// delivery the engine takes every block whole. With it, the engine reports
// how much it took (clamped to [0, length]); the rest is offered again after
// a short wait until at most a partial packet's worth is left, which comes
// back to the caller as the unconsumed tail.
class EngineSink {
 public:
  using Callback = int32_t (*)(void* context, const uint8_t* data, uint32_t length);
  // Supplies the current callback; false when none is installed.
  class CallbackSource {
   public:
    virtual ~CallbackSource() = default;
    virtual bool dataCallback(Callback& callback, void*& context) = 0;
  };

  EngineSink(CallbackSource& source, LoopControl& loop, const std::atomic<bool>& partialDelivery)
      : source_(source), loop_(loop), partial_(partialDelivery) {}

  // Returns the bytes of the block's tail that the engine did not take.
  size_t deliver(const uint8_t* data, size_t length);

  static constexpr size_t kMaxTail = 204;  // at most a partial packet is carried
  static constexpr uint32_t kNoCallbackWaitMs = 100;
  static constexpr uint32_t kRetryMs = 20;

 private:
  CallbackSource& source_;
  LoopControl& loop_;
  const std::atomic<bool>& partial_;
};

// Time for PCR pacing: the tick and the sleep. Tests install one that records
// the sleeps and moves a virtual clock instead of sleeping.
class PacingClock {
 public:
  virtual ~PacingClock() = default;
  virtual uint64_t nowMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};

// The platform's clock.
PacingClock& systemPacingClock();

// PCR pacing: learns the PCR PIDs until one repeats, locks on the next PCR of
// that PID and then holds each packet back until the wall clock has caught up
// with the stream clock. Output made so far goes to the sink before waiting,
// so delivery follows the stream clock instead of arriving in chunk bursts.
class Pacer final : public PacketHook {
 public:
  Pacer(EngineSink& sink, LoopControl& loop) : sink_(sink), loop_(loop) {}

  void setClock(PacingClock* clock) { clock_ = clock; }
  void reset();
  bool onPacket(const uint8_t* packet, size_t available, const uint8_t* pending, size_t pendingLength) override;

  static constexpr uint32_t kMaxSleepMs = 100;
  static constexpr uint64_t kMaxPcrLeadMs = 5000;

 private:
  PacingClock& clock() { return clock_ ? *clock_ : systemPacingClock(); }
  void rebase(uint64_t pcr, uint64_t now, uint16_t pid);

  EngineSink& sink_;
  LoopControl& loop_;
  PacingClock* clock_ = nullptr;
  bool haveBase_ = false;
  int phase_ = 0;
  uint64_t basePcr_ = 0;
  uint64_t baseTick_ = 0;
  int32_t referencePid_ = -1;
  std::array<uint8_t, ts::kPidCount> seen_{};
};

// Keeps the packets of the listed PIDs (compacted to 188 bytes each), lets
// the pacer see every packet, and delivers the output to the sink. A partial
// packet at the chunk's end is reported back for the next chunk. The file
// offset of the last packet let through is published for GetParam position:
// packet by packet while pacing (the pacer lets a packet through once it is
// due), else at the end of each block.
class PacketFilterStage {
 public:
  PacketFilterStage(const PidList& pids, EngineSink& sink, LoopControl& loop, std::atomic<uint64_t>& position)
      : pids_(pids), sink_(sink), loop_(loop), position_(position) {}

  // The PID set is rebuilt from the list on the next run.
  void invalidate() { seenVersion_ = 0; }
  // Filters block[0, length) in place; block[0] is at file offset
  // `blockOffset`. Returns the offset of the tail to carry into the next block
  // (length when nothing is carried).
  size_t run(uint8_t* block, size_t length, size_t packetSize, PacketHook* pacer, uint64_t blockOffset = 0);

 private:
  class PositionHook;

  const PidList& pids_;
  EngineSink& sink_;
  LoopControl& loop_;
  std::atomic<uint64_t>& position_;
  PidSet set_;
  uint64_t seenVersion_ = 0;
};

}  // namespace tapfeed
