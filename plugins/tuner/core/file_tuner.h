// The file tuner object: plays a recorded transport-stream file as if it came
// from a tuner. One streaming thread per object (from Open to Close) runs the
// stages of stream_stages.h once per cycle: the reader reads a 512 KiB chunk,
// the decryptor decrypts it when a key file is present, the packet filter
// keeps the requested PIDs while the pacer holds packets back to the stream's
// PCR, and the engine sink hands the bytes to the engine's data callback (in
// mode 1 the IP datacast sink takes the raw chunks instead). A time index per
// tuned file supplies duration, position and seeking.
//
// Stopping is a hand-shake: Untune, seeking and Close ask the streaming
// thread to pause and wait until it reports that it holds no chunk, so the
// file, the decryptor and the index are never changed under it.
//
// Locks, in the order they may be taken (never the other way round):
//   1. opMutex_ (recursive): serialises the engine's calls; guards the state,
//      mode, device info, tuning values, path_, the key, the index and the
//      IP sink. The streaming thread never takes it.
//   2. flowMutex_ (with flowCv_): the hand-shake flags running_, streaming_,
//      paused_ and threadIdle_. Through the hand-shake it also hands the
//      streaming stages over: the engine's calls touch the reader, the
//      decryptor, the pacer, the chunk and carry_ only while threadIdle_
//      holds (or before the thread starts / after it ends).
//   3. callbackMutex_: the three engine callbacks and their contexts. A
//      callback is copied out under it and called without it.
//   4. PidList's own mutex (stream_stages.h): the active PID list.
// Locks 3 and 4 are leaves: nothing else is taken while holding them, and
// neither is held while sleeping or calling out.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "payload_cipher.h"
#include "plat/file.h"
#include "plat/thread.h"
#include "stream_stages.h"
#include "tapfeed/tuner_abi.h"
#include "time_index.h"

namespace tapfeed {

class FileTuner;

// Mode 1 (IP datacast): the IP machinery receives the raw stream and answers
// the IP operations of the table. It is created when mode 1 is opened and
// released at Close. Every operation it does not implement is not supported.
class IpModeSink {
 public:
  virtual ~IpModeSink() = default;
  virtual void feed(const uint8_t* data, size_t length) = 0;
  virtual int32_t startIpScan(void* request, int32_t flag) { return kTapfeedNotSupported; }
  virtual int32_t getIpPlatforms(void* entries, uint32_t* count) { return kTapfeedNotSupported; }
  virtual int32_t addIpStreamFilter(void* filter, void* callback, void* context) { return kTapfeedNotSupported; }
  virtual int32_t removeIpStreamFilter(void* filter) { return kTapfeedNotSupported; }
  virtual int32_t addIpSectionFilter(void* filter, void* callback, void* context) { return kTapfeedNotSupported; }
  virtual int32_t removeIpSectionFilter(void* filter) { return kTapfeedNotSupported; }
  // GetParam 0x10009 and 0x1000C.
  virtual int32_t getParam(TapfeedParam* param) { return kTapfeedNotSupported; }
  // Called at Close before the sink is released (stops the IP mode).
  virtual void stop() {}
};
using IpModeFactory = std::function<std::unique_ptr<IpModeSink>(FileTuner& tuner)>;

// The operation table every file tuner object starts with.
extern const TapfeedTunerOps kFileTunerOps;

class FileTuner : public TapfeedTuner {
 public:
  static constexpr size_t kReadSize = 524288;  // one read per cycle
  static constexpr size_t kHeadroom = 204;     // carried-over partial packet
  // The data area also takes the decryptor's largest output (a read plus the
  // bytes it held back from the previous one).
  static constexpr size_t kDataArea = kReadSize + kCipherUnit;

  FileTuner();
  ~FileTuner();
  FileTuner(const FileTuner&) = delete;
  FileTuner& operator=(const FileTuner&) = delete;

  // Operations (the table in exports.cpp forwards to these).
  int32_t open(const TapfeedDeviceInfo* info, int32_t mode);
  int32_t close();
  int32_t tune(TapfeedTuneRequest* request);
  int32_t untune();
  int32_t getSourceType(uint32_t* out) const;
  int32_t setParam(TapfeedParam* param);
  int32_t getParam(TapfeedParam* param);
  int32_t isSameTarget(const TapfeedTuneRequest* request);
  int32_t addPid(uint32_t pid);
  int32_t removePid(uint32_t pid);
  intptr_t notify(uint32_t code, uintptr_t a, uintptr_t b);
  // The IP sink of mode 1, or null in other modes.
  IpModeSink* ipMode() { return mode_ == 1 ? ipSink_.get() : nullptr; }
  void setUserValueB(int32_t value) { userValueB_ = value; }
  int32_t userValueB() const { return userValueB_; }

  // Hooks for the host process and tests.
  void setPacingClock(PacingClock* clock);  // null: the platform clock
  void setIpModeFactory(IpModeFactory factory);
  size_t packetSize() const { return packetSize_.load(); }
  TimeIndex* timeIndex() { return index_.get(); }  // valid while tuned
  int32_t state() const { return state_.load(); }

  // For the IP sink of mode 1: the lock that serialises the engine's calls
  // (held for a whole table scan), the scanning state 2 (only from state 1,
  // back to 1), and the file-name callback (false when none is set).
  std::recursive_mutex& operationLock() { return opMutex_; }
  void setScanning(bool scanning);
  bool fileNameCallback(TapfeedFileNameCallback& callback, void*& context);

  static void fillDeviceInfo(TapfeedDeviceInfo* info);
  static int32_t sourceTypeOfMode(int32_t mode);

 private:
  // The streaming thread's side of the stages: pause checks, interruptible
  // waits and the current data callback.
  class Control final : public LoopControl, public EngineSink::CallbackSource {
   public:
    explicit Control(FileTuner& tuner) : tuner_(tuner) {}
    bool keepGoing() const override;
    void idleWait(uint32_t ms) override;
    bool dataCallback(EngineSink::Callback& callback, void*& context) override;

   private:
    FileTuner& tuner_;
  };

  // Streaming thread.
  void streamLoop();
  void runCycle();
  // Passes one block (carry plus chunk) to the mode's sink; returns the bytes
  // of its tail to carry into the next block.
  size_t route(uint8_t* block, size_t length, uint64_t blockOffset);
  bool keepGoing() const;  // the cycle may go on (not paused, still streaming)
  void idleWait(uint32_t ms);

  // Hand-shake with the streaming thread.
  void pauseStreaming();
  void resumeStreaming();
  void stopStreaming();

  int32_t seekTo(uint64_t timeMs);
  bool filteredMode() const { return mode_ == 0 || mode_ == 2 || mode_ == 3 || mode_ == 5; }
  // The packet size of the tuned file, read from its start; nullopt when no
  // size fits. Leaves the file position anywhere.
  std::optional<size_t> detectPacketSize();
  void loadKey();

  // Engine side (opMutex_).
  std::recursive_mutex opMutex_;
  std::atomic<int32_t> state_{0};
  int32_t mode_ = -1;
  TapfeedDeviceInfo info_{};
  uint32_t tuningValue0_ = 0;
  uint32_t tuningValue1_ = 0;
  char16_t* requestPath_ = nullptr;
  uint32_t requestFlags_ = 0;
  plat::String16 path_;
  int32_t userValueA_ = 1;
  std::atomic<int32_t> userValueB_{1};
  uint8_t key_[16] = {};
  bool keyLoaded_ = false;
  std::unique_ptr<PayloadDecryptor> decryptor_;
  std::unique_ptr<TimeIndex> index_;
  IpModeFactory ipFactory_;
  std::unique_ptr<IpModeSink> ipSink_;

  // Callbacks (callbackMutex_).
  std::mutex callbackMutex_;
  TapfeedDataCallback dataCallback_ = nullptr;
  void* dataContext_ = nullptr;
  TapfeedEventCallback eventCallback_ = nullptr;
  void* eventContext_ = nullptr;
  TapfeedFileNameCallback fileNameCallback_ = nullptr;
  void* fileNameContext_ = nullptr;

  // Hand-shake (flowMutex_).
  std::mutex flowMutex_;
  std::condition_variable flowCv_;
  bool running_ = false;    // the thread stays alive
  bool streaming_ = false;  // the thread reads
  bool paused_ = false;     // a seek or stop waits for the thread
  bool threadIdle_ = true;  // the thread holds no chunk
  std::atomic<bool> stopFlag_{true};  // !streaming_ || paused_ || !running_, for the hot loops
  plat::Thread thread_;

  // Flags the engine sets at any time; the stages read them per chunk.
  std::atomic<bool> pacing_{false};
  std::atomic<bool> partialDelivery_{false};
  std::atomic<bool> loop_{false};
  std::atomic<size_t> packetSize_{188};
  // File offset of the packet delivered last (GetParam position).
  std::atomic<uint64_t> deliveredOffset_{0};

  // The stages (streaming thread; see the hand-shake above).
  PidList pids_;
  Control control_{*this};
  StreamReader reader_;
  ChunkDecryptor decrypt_;
  EngineSink sink_{control_, control_, partialDelivery_};
  Pacer pacer_{sink_, control_};
  PacketFilterStage filter_{pids_, sink_, control_, deliveredOffset_};
  std::unique_ptr<uint8_t[]> chunk_;  // kHeadroom + kDataArea
  size_t carry_ = 0;                  // bytes in front of the data area
};

// Key-file path of a played file: the last component's extension replaced
// by ".key"; empty when the last component has no dot.
plat::String16 keyPathFor(plat::StringView16 path);

}  // namespace tapfeed
