/*
 * Plays a transport-stream file through the tuner interface. open starts a streaming thread that
 * stays idle; tune opens the file, detects its packet size, loads an optional 16-byte key from a
 * sibling .key file, builds a time index and then lets the thread run. Each cycle reads a chunk,
 * decrypts it and routes it by mode to the packet filter, the IP datacast sink or the engine sink,
 * keeping an unconsumed tail in the headroom before the data area. API calls serialize on the
 * recursive opMutex_. The thread and its callers hand off through flags under flowMutex_: pause
 * and stop set stopFlag_ and wait for threadIdle_, so buffers, file and decryptor change only
 * while no cycle runs. state_ is 0 closed, 1 open, 2 scanning and 3 tuned.
 */
#include "file_tuner.h"

#include "ip_datacast.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "plat/clock.h"
#include "plat/text.h"
#include "ts/packet.h"
#include "ts/sync.h"

namespace tapfeed {

namespace {

constexpr char kDeviceName[] = "Norvale File Tuner";
constexpr uint32_t kIdleMs = 20;
constexpr int32_t kSignalLevel = 5;

// Copies the pointer's bits into a function pointer. The static_assert refuses a build where the
// two sizes differ, and memcpy avoids a direct cast from object pointer to function pointer.
template <typename Fn>
Fn functionFrom(void* p) {
  Fn fn;
  static_assert(sizeof fn == sizeof p);
  std::memcpy(&fn, &p, sizeof fn);
  return fn;
}

bool modeAllowed(const TapfeedDeviceInfo& info, int32_t mode) {
  // Modes outside 0..10 and mode 4 are refused before the shift. Bit mode of capabilityMask then
  // decides; for example, mode 3 needs the bit of value 8.
  if (mode < 0 || mode > 10 || mode == 4) return false;
  return (info.capabilityMask >> mode) & 1u;
}

}  // namespace

// Replaces the file name's extension with .key. For example, u"dir.x/show.ts" gives
// u"dir.x/show.key". u"dir.x/show" gives an empty string, because its only dot (index 3) lies
// before the name start (6), and loadKey then looks for no key.
plat::String16 keyPathFor(plat::StringView16 path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t nameStart = slash == plat::StringView16::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(u'.');
  if (dot == plat::StringView16::npos || dot < nameStart) return {};
  return plat::String16(path.substr(0, dot)) + u".key";
}

FileTuner::FileTuner() {
  // The ops table is set first, so code holding only the TapfeedTuner pointer, such as
  // DeleteTuner's ops->destroy, reaches this object.
  ops = &kFileTunerOps;
  // kHeadroom bytes precede the data area, so runCycle can place an unconsumed tail directly
  // before the next read.
  chunk_.reset(new uint8_t[kHeadroom + kDataArea]);
  // The reader keeps a pointer to loop_, so the loop parameter takes effect without touching the
  // reader.
  reader_.setLoop(&loop_);
}

// close joins the streaming thread before the members go, and returns at once if the tuner is
// already closed.
FileTuner::~FileTuner() { close(); }

void FileTuner::fillDeviceInfo(TapfeedDeviceInfo* info) {
  // Zeroed first, so unset fields and the rest of both name buffers read as 0.
  std::memset(info, 0, sizeof *info);
  plat::copyBounded(info->name, sizeof info->name, kDeviceName);
  plat::copyBounded(info->secondName, sizeof info->secondName, kDeviceName);
  info->capabilityMask = kTapfeedCapabilityMask;
  info->deviceFlag = 1;
}

// Modes without a case, including -1 before open, give 0.
int32_t FileTuner::sourceTypeOfMode(int32_t mode) {
  switch (mode) {
    case 0: return 0x40000029;
    case 1: return 57;
    case 2: return 0x4000000D;
    case 3: return 0x4000000B;
    case 5: return 0x4000000D;
    case 10: return 0x40000007;
    default: return 0;
  }
}

void FileTuner::setPacingClock(PacingClock* clock) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // The thread is paused around the swap, so no cycle uses the pacer while its clock changes.
  pauseStreaming();
  pacer_.setClock(clock);
  resumeStreaming();
}

void FileTuner::setIpModeFactory(IpModeFactory factory) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  ipFactory_ = std::move(factory);
}

void FileTuner::setScanning(bool scanning) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // Only moves between 1 and 2; a closed or tuned tuner keeps its state.
  if (scanning && state_ == 1) state_ = 2;
  if (!scanning && state_ == 2) state_ = 1;
}

bool FileTuner::fileNameCallback(TapfeedFileNameCallback& callback, void*& context) {
  // Copies the pair under callbackMutex_ and returns whether a callback is set.
  std::lock_guard<std::mutex> guard(callbackMutex_);
  callback = fileNameCallback_;
  context = fileNameContext_;
  return callback != nullptr;
}

// ---- lifecycle ---------------------------------------------------------------

int32_t FileTuner::open(const TapfeedDeviceInfo* info, int32_t mode) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // A second Open would start a second streaming thread over the same buffers.
  if (state_ != 0) return kTapfeedWrongState;
  TapfeedDeviceInfo own;
  fillDeviceInfo(&own);
  // A null info means the tuner's own description, whose mask is kTapfeedCapabilityMask.
  const TapfeedDeviceInfo& use = info ? *info : own;
  if (!modeAllowed(use, mode)) return kTapfeedNotSupported;
  if (mode == 1) {
    // An injected factory wins over the built-in sink. A null sink fails open before any thread
    // starts.
    ipSink_ = ipFactory_ ? ipFactory_(*this) : makeIpDatacastSink(*this);
    if (!ipSink_) return kTapfeedFailed;
  }
  mode_ = mode;
  {
    // The thread starts idle: streaming_ is false and stopFlag_ is set, so it only waits until
    // tune.
    std::lock_guard<std::mutex> flow(flowMutex_);
    running_ = true;
    streaming_ = false;
    paused_ = false;
    threadIdle_ = true;
    stopFlag_ = true;
  }
  try {
    thread_ = plat::Thread("tapfeed-stream", [this] { streamLoop(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> flow(flowMutex_);
      running_ = false;
    }
    ipSink_.reset();
    mode_ = -1;
    return kTapfeedFailed;
  }
  // info_ and state_ change only once the thread exists.
  info_ = use;
  state_ = 1;
  return kTapfeedOk;
}

int32_t FileTuner::close() {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // Closing a closed tuner succeeds, so opDestroy followed by the destructor closes only once.
  if (state_ == 0) return kTapfeedOk;
  // The IP sink is stopped before untune halts the stream and closes the file.
  if (ipSink_) ipSink_->stop();
  untune();
  state_ = 0;
  mode_ = -1;
  std::memset(&info_, 0, sizeof info_);
  {
    std::lock_guard<std::mutex> flow(flowMutex_);
    // running_ false makes streamLoop break at its next check; the notify ends any idle wait
    // early.
    running_ = false;
    stopFlag_ = true;
  }
  flowCv_.notify_all();
  thread_.join();
  // The sink and the index go only after the join, since the thread may use them until it ends.
  ipSink_.reset();
  index_.reset();
  return kTapfeedOk;
}

int32_t FileTuner::isSameTarget(const TapfeedTuneRequest* request) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // A null or empty path gives 0, as does one not terminated within kTapfeedPathCapacity.
  // Otherwise the path is compared with path_ ignoring case.
  if (!request || !request->path || request->path[0] == 0) return 0;
  const size_t length = plat::boundedLength(request->path, kTapfeedPathCapacity);
  if (length >= kTapfeedPathCapacity) return 0;
  return plat::equalsNoCase(plat::StringView16(request->path, length), path_) ? 1 : 0;
}

int32_t FileTuner::tune(TapfeedTuneRequest* request) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  if (!request) return kTapfeedBadArgument;
  if (state_ == 0) return kTapfeedWrongState;  // no streaming thread before Open
  if (state_ == 2) return kTapfeedBusy;        // an IP table scan runs
  // Tuning the tuned file again does nothing; any other target untunes first. An empty request
  // path never matches, so a name taken from the callback always re-tunes.
  if (state_ == 3) {
    if (isSameTarget(request) == 1) return kTapfeedOk;
    untune();
  }

  plat::String16 path;
  // A path in the request wins. Otherwise the file-name callback supplies one; the callback is
  // copied under callbackMutex_ and called outside it.
  if (request->path && request->path[0] != 0) {
    const size_t length = plat::boundedLength(request->path, kTapfeedPathCapacity);
    if (length >= kTapfeedPathCapacity) return kTapfeedBadArgument;
    path.assign(request->path, length);
  } else {
    TapfeedFileNameCallback callback;
    void* context;
    {
      std::lock_guard<std::mutex> guard(callbackMutex_);
      callback = fileNameCallback_;
      context = fileNameContext_;
    }
    if (!callback) return kTapfeedBadArgument;
    char16_t buffer[kTapfeedPathCapacity] = {};
    // A zero return, or an empty or unterminated name, is refused.
    if (callback(context, buffer, kTapfeedPathCapacity) == 0) return kTapfeedBadArgument;
    const size_t length = plat::boundedLength(buffer, kTapfeedPathCapacity);
    if (length == 0 || length >= kTapfeedPathCapacity) return kTapfeedBadArgument;
    path.assign(buffer, length);
    // With kTapfeedTuneWriteBackName, the chosen name is copied back into the request's path
    // buffer.
    if (request->path && request->flags == kTapfeedTuneWriteBackName)
      plat::copyBounded(request->path, kTapfeedPathCapacity, path);
  }

  uint32_t attributes = 0;
  // A missing file and a directory both give kTapfeedNoFile before the reader is touched.
  if (plat::failed(plat::getAttributes(path, &attributes)) || (attributes & plat::kAttrDirectory))
    return kTapfeedNoFile;

  // The streaming thread is stopped (state 1): the stages are ours to set up.
  reader_.close();
  // A failed open leaves path_ empty, so isSameTarget matches nothing.
  if (plat::failed(reader_.file().open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))) {
    path_.clear();
    return kTapfeedOpenFailed;
  }
  path_ = path;
  // Pacer and filter state left over from the previous file are dropped.
  pacer_.reset();
  filter_.invalidate();
  // Every file is detected afresh: a size found in the previous file says
  // nothing about this one. Modes that deliver the file as it is need no
  // size for streaming, but the time index needs one all the same.
  const size_t detected = detectPacketSize().value_or(ts::kPacket188);
  // Only filtered modes stream with the detected size; the others stream with 188.
  packetSize_ = filteredMode() ? detected : ts::kPacket188;
  loadKey();

  index_ = std::make_unique<TimeIndex>();
  // The index gets the detected size and, when one was loaded, the key.
  index_->start(path, detected, keyLoaded_ ? key_ : nullptr);
  deliveredOffset_ = 0;

  // Streaming starts at the first byte, so cipher units line up with the file.
  reader_.seekTo(0);
  tuningValue0_ = request->tuningValue0;
  tuningValue1_ = request->tuningValue1;
  requestPath_ = request->path;
  requestFlags_ = request->flags;
  state_ = 3;
  {
    std::lock_guard<std::mutex> flow(flowMutex_);
    streaming_ = true;
    // While closed or paused, the flag stays set, so the thread starts only when resumeStreaming
    // clears it.
    stopFlag_ = !running_ || paused_;
  }
  flowCv_.notify_all();
  return kTapfeedOk;
}

int32_t FileTuner::untune() {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  // Only a tuned tuner untunes; any other state gives kTapfeedWrongState.
  if (state_ != 3) return kTapfeedWrongState;
  tuningValue0_ = 0;
  state_ = 1;
  // The streaming thread must let go of the chunk, the decryptor and the
  // file before they are torn down.
  stopStreaming();
  // Once stopStreaming returns the thread is idle, so decryptor, key, index and file can go in
  // this order; the key bytes are wiped.
  decrypt_.setDecryptor(nullptr);
  decryptor_.reset();
  keyLoaded_ = false;
  std::memset(key_, 0, sizeof key_);
  if (index_) index_->stop();
  index_.reset();
  reader_.close();
  path_.clear();
  return kTapfeedOk;
}

// Uses the chunk's data area as scratch, which tune calls only while the thread is stopped. read
// reports 0 bytes on an error, and rewind reports whether the seek to 0 worked. A nullopt leaves
// tune to fall back on 188.
std::optional<size_t> FileTuner::detectPacketSize() {
  plat::File& file = reader_.file();
  uint8_t* buffer = chunk_.get() + kHeadroom;
  auto rewind = [&file] { return plat::succeeded(file.seek(0, plat::SeekOrigin::Begin)); };
  auto read = [&file](uint8_t* out, size_t capacity) -> size_t {
    size_t got = 0;
    if (plat::failed(file.read(out, capacity, &got))) return 0;
    return got;
  };
  return ts::detectPacketSize(read, rewind, buffer, kReadSize);
}

void FileTuner::loadKey() {
  // Any earlier decryptor is dropped first, so a file without a key plays undecrypted.
  decrypt_.setDecryptor(nullptr);
  decryptor_.reset();
  keyLoaded_ = false;
  const plat::String16 keyPath = keyPathFor(path_);
  if (keyPath.empty()) return;
  plat::File keyFile;
  if (plat::failed(keyFile.open(keyPath, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))) return;
  uint8_t bytes[17];
  size_t total = 0;
  // Reads up to 17 bytes, so an over-long key file shows as 17 and is refused. A read error or end
  // of file ends the loop early.
  while (total < sizeof bytes) {
    size_t got = 0;
    if (plat::failed(keyFile.read(bytes + total, sizeof bytes - total, &got)) || got == 0) break;
    total += got;
  }
  if (total != 16) return;  // only a key of exactly 16 bytes counts
  std::memcpy(key_, bytes, 16);
  // A failed allocation leaves keyLoaded_ false and the decrypt stage with a null decryptor.
  decryptor_ = std::unique_ptr<PayloadDecryptor>(new (std::nothrow) PayloadDecryptor(key_));
  keyLoaded_ = decryptor_ != nullptr;
  decrypt_.setDecryptor(decryptor_.get());
}

// ---- hand-shake ----------------------------------------------------------------

void FileTuner::pauseStreaming() {
  // Waits until the thread is idle or has ended. resumeStreaming must follow, as it does in
  // setPacingClock and seekTo.
  std::unique_lock<std::mutex> flow(flowMutex_);
  paused_ = true;
  stopFlag_ = true;
  flowCv_.notify_all();
  flowCv_.wait(flow, [this] { return threadIdle_ || !running_; });
}

void FileTuner::resumeStreaming() {
  {
    std::lock_guard<std::mutex> flow(flowMutex_);
    paused_ = false;
    // For example, when resumed while untuned (streaming_ false), the flag stays set and the
    // thread stays idle.
    stopFlag_ = !running_ || !streaming_;
  }
  flowCv_.notify_all();
}

void FileTuner::stopStreaming() {
  // Like pauseStreaming, but clears streaming_, so only a later tune restarts streaming.
  std::unique_lock<std::mutex> flow(flowMutex_);
  streaming_ = false;
  stopFlag_ = true;
  flowCv_.notify_all();
  flowCv_.wait(flow, [this] { return threadIdle_ || !running_; });
}

// A relaxed load that the stages poll inside a cycle; the hand-shake itself runs under flowMutex_.
bool FileTuner::keepGoing() const { return !stopFlag_.load(std::memory_order_relaxed); }

void FileTuner::idleWait(uint32_t ms) {
  std::unique_lock<std::mutex> flow(flowMutex_);
  // Returns early once stopFlag_ is set, so a pause or stop need not wait out the whole interval.
  flowCv_.wait_for(flow, std::chrono::milliseconds(ms), [this] { return stopFlag_.load(); });
}

bool FileTuner::Control::keepGoing() const { return tuner_.keepGoing(); }

void FileTuner::Control::idleWait(uint32_t ms) { tuner_.idleWait(ms); }

// Copied under callbackMutex_, so a concurrent setParam cannot tear the pair.
bool FileTuner::Control::dataCallback(EngineSink::Callback& callback, void*& context) {
  std::lock_guard<std::mutex> guard(tuner_.callbackMutex_);
  callback = tuner_.dataCallback_;
  context = tuner_.dataContext_;
  return callback != nullptr;
}

// ---- streaming thread ------------------------------------------------------------

void FileTuner::streamLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> flow(flowMutex_);
      // The flags are read under flowMutex_, the lock pause and stop also take. Once a waiter sees
      // threadIdle_, no new cycle starts until the flags change.
      if (!running_) break;
      if (!streaming_ || paused_) {
        threadIdle_ = true;
        // The carried tail is dropped, because after a pause, seek or retune it no longer joins
        // the next read.
        carry_ = 0;
        flowCv_.notify_all();
        // Signals idle, then waits at most kIdleMs before looking again.
        flowCv_.wait_for(flow, std::chrono::milliseconds(kIdleMs));
        continue;
      }
      threadIdle_ = false;
    }
    runCycle();
  }
  // On exit threadIdle_ is set and waiters are woken, so no pause or stop is left waiting.
  std::lock_guard<std::mutex> flow(flowMutex_);
  threadIdle_ = true;
  flowCv_.notify_all();
}

void FileTuner::runCycle() {
  // With partial delivery the engine asks for PIDs before it takes data: wait
  // for the first. The list's lock is released before waiting, so AddPid
  // never waits for this sleep.
  if (partialDelivery_ && filteredMode() && pids_.empty()) {
    idleWait(kIdleMs);
    return;
  }
  uint8_t* data = chunk_.get() + kHeadroom;
  // The data area starts kHeadroom bytes in; carry_ bytes from the last cycle sit just before it.
  const StreamReader::Chunk chunk = reader_.read(data, kReadSize);
  // After the reader restarts, the carried and held bytes belong to the old position and are
  // dropped.
  if (chunk.restarted) {
    carry_ = 0;
    decrypt_.dropHeldBytes();
  }
  // A wait the reader asks for goes through idleWait, so a stop ends it early.
  if (chunk.waitMs) idleWait(chunk.waitMs);
  // Returns how many decrypted bytes are ready; the decryptor may hold some back.
  const size_t got = decrypt_.process(data, chunk.length);
  if (got > 0) {
    uint8_t* block = data - carry_;
    const size_t length = carry_ + got;
    // File offset of block[0]: the carry and the chunk end where the reader
    // stands, less what the decryptor holds back.
    const uint64_t blockEnd = reader_.position() - decrypt_.held();
    // Example: reader at 5000, decryptor holding 8, block of 1100 bytes gives blockEnd 4992 and a
    // block offset of 3892. A block longer than blockEnd is placed at 0.
    const size_t tail = route(block, length, blockEnd >= length ? blockEnd - length : 0);
    // route returns how many bytes it used; the rest becomes the next carry. For example, 1050
    // used of 1100 moves 50 bytes to just before the data area.
    size_t newCarry = length - tail;
    // A carry larger than the headroom cannot fit before the data area and is dropped, as is any
    // carry while streaming stops.
    if (newCarry > kHeadroom || !keepGoing()) newCarry = 0;
    if (newCarry) std::memmove(data - newCarry, block + tail, newCarry);
    carry_ = newCarry;
  }
  // End of file is reported through notify for each chunk that reaches it.
  if (chunk.endOfFile) notify(kTapfeedEventEndOfFile, 0, 0);
}

size_t FileTuner::route(uint8_t* block, size_t length, uint64_t blockOffset) {
  // Filtered modes hand the block to the filter, with the pacer only when pacing is on; the
  // filter's return value is the used count.
  if (filteredMode()) return filter_.run(block, length, packetSize_, pacing_ ? &pacer_ : nullptr, blockOffset);
  if (mode_ == 1) {
    // Mode 1 feeds the whole block to the IP sink, so nothing is carried.
    if (ipSink_) ipSink_->feed(block, length);
    deliveredOffset_ = blockOffset + length;
    return length;
  }
  const size_t unconsumed = sink_.deliver(block, length);
  // Only mode 10 keeps what the engine left of a block.
  const size_t tail = mode_ == 10 ? length - unconsumed : length;
  // deliveredOffset_ is the file offset up to which data went out; getParam turns it into a
  // position.
  deliveredOffset_ = blockOffset + tail;
  return tail;
}

// ---- parameters ------------------------------------------------------------------

int32_t FileTuner::getSourceType(uint32_t* out) const {
  // A null out is accepted and nothing is written; otherwise two words are written.
  if (!out) return kTapfeedOk;
  out[0] = static_cast<uint32_t>(sourceTypeOfMode(mode_));
  out[1] = 0;
  return kTapfeedOk;
}

int32_t FileTuner::seekTo(uint64_t timeMs) {
  // Takes no opMutex_ of its own; setParam's position case calls it while holding that lock.
  if (state_ != 3) return kTapfeedWrongState;
  if (!reader_.isOpen()) return kTapfeedWrongState;
  // Without an index, the seek succeeds without moving.
  if (!index_) return kTapfeedOk;
  // A time the index cannot map falls back to the file start.
  uint64_t offset = index_->offsetForTime(timeMs).value_or(0);
  // Whole cipher units from the file start (and whole packets of 188-byte
  // files); the packet filter finds the sync of other sizes by itself.
  const uint64_t align = keyLoaded_ ? kCipherUnit : packetSize_.load();
  // Rounded down: with 188-byte packets and no key, offset 1000 becomes 940.
  offset -= offset % align;
  // Pausing lets the thread drop its carry and leave the reader before it moves.
  pauseStreaming();
  // deliveredOffset_ follows only a successful seek.
  if (reader_.seekTo(offset)) deliveredOffset_ = offset;
  pacer_.reset();
  resumeStreaming();
  return kTapfeedOk;
}

int32_t FileTuner::setParam(TapfeedParam* param) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  if (!param) return kTapfeedBadArgument;
  // Boolean parameters take an int32 at value, nonzero meaning on; a null value is refused.
  auto flagFrom = [&](std::atomic<bool>& flag) {
    if (!param->value) return kTapfeedBadArgument;
    flag = *static_cast<const int32_t*>(param->value) != 0;
    return kTapfeedOk;
  };
  switch (param->id) {
    case kTapfeedParamFileNameCallback: {
      if (!param->value) return kTapfeedBadArgument;
      std::lock_guard<std::mutex> guard(callbackMutex_);
      // A null value is refused here, unlike the data and event callbacks below, which accept null
      // and so clear the callback.
      fileNameCallback_ = functionFrom<TapfeedFileNameCallback>(param->value);
      fileNameContext_ = reinterpret_cast<void*>(param->extra);
      return kTapfeedOk;
    }
    case kTapfeedParamPacing: return flagFrom(pacing_);
    case kTapfeedParamPartialDelivery: return flagFrom(partialDelivery_);
    case kTapfeedParamLoop: return flagFrom(loop_);
    case kTapfeedParamPosition: {
      // The position is an 8-byte millisecond time, copied out of value byte-wise.
      if (!param->value || param->extra != 8) return kTapfeedBadArgument;
      uint64_t target;
      std::memcpy(&target, param->value, sizeof target);
      return seekTo(target);
    }
    case kTapfeedParamDataCallback: {
      std::lock_guard<std::mutex> guard(callbackMutex_);
      dataCallback_ = functionFrom<TapfeedDataCallback>(param->value);
      dataContext_ = reinterpret_cast<void*>(param->extra);
      return kTapfeedOk;
    }
    case kTapfeedParamEventCallback: {
      std::lock_guard<std::mutex> guard(callbackMutex_);
      eventCallback_ = functionFrom<TapfeedEventCallback>(param->value);
      eventContext_ = reinterpret_cast<void*>(param->extra);
      return kTapfeedOk;
    }
    case kTapfeedParamUserValueA:
      // extra carries the value's size, which must be 4.
      if (!param->value || param->extra != 4) return kTapfeedBadArgument;
      userValueA_ = *static_cast<const int32_t*>(param->value);
      return kTapfeedOk;
    default:
      return kTapfeedNotSupported;
  }
}

int32_t FileTuner::getParam(TapfeedParam* param) {
  std::lock_guard<std::recursive_mutex> op(opMutex_);
  if (!param) return kTapfeedBadArgument;
  // Every query needs a tuned tuner, even one that reads no file state.
  if (state_ != 3) return kTapfeedWrongState;
  void* out = param->value;
  const uintptr_t size = param->extra;
  auto writeInt = [&](int32_t v, bool checkSize) {
    if (!out || (checkSize && size != 4)) return kTapfeedBadArgument;
    std::memcpy(out, &v, sizeof v);
    return kTapfeedOk;
  };
  switch (param->id) {
    // The signal level is a constant and skips the size check.
    case kTapfeedParamSignalLevel: return writeInt(kSignalLevel, false);
    case kTapfeedParamPacing: return writeInt(pacing_ ? 1 : 0, true);
    case kTapfeedParamPartialDelivery: return writeInt(partialDelivery_ ? 1 : 0, true);
    case kTapfeedParamFilePath: {
      if (!out) return kTapfeedBadArgument;
      // The layout is int32 1, then path_ as UTF-16 with its terminator. For example, a
      // 10-character path needs 4 + 11 × 2 = 26 bytes.
      const size_t needed = 4 + (path_.size() + 1) * sizeof(char16_t);
      if (size < needed) return kTapfeedBadArgument;
      const int32_t one = 1;
      auto* bytes = static_cast<uint8_t*>(out);
      std::memcpy(bytes, &one, 4);
      std::memcpy(bytes + 4, path_.c_str(), (path_.size() + 1) * sizeof(char16_t));
      return kTapfeedOk;
    }
    case kTapfeedParamDuration: {
      if (!out || size != 8) return kTapfeedBadArgument;
      // Duration needs an index, while a position query without one succeeds without writing.
      if (!index_) return kTapfeedNotSupported;
      const uint64_t duration = index_->durationMs();
      std::memcpy(out, &duration, 8);
      return kTapfeedOk;
    }
    case kTapfeedParamPosition: {
      if (!out || size != 8) return kTapfeedBadArgument;
      if (!index_) return kTapfeedOk;
      const uint64_t ms = index_->positionMs(deliveredOffset_.load());
      std::memcpy(out, &ms, 8);
      return kTapfeedOk;
    }
    case kTapfeedParamNoOp: return kTapfeedOk;
    case kTapfeedParamIpPlatforms:
    case kTapfeedParamBroadcastTime:
      // A null ipMode() gives kTapfeedNotSupported.
      return ipMode() ? ipMode()->getParam(param) : kTapfeedNotSupported;
    case kTapfeedParamStatus: {
      // 44 bytes hold 11 int32 fields. Fields 1 to 4 and 6 to 8 are written; the rest keep
      // whatever the caller put there.
      if (!out || size != 44) return kTapfeedBadArgument;
      int32_t level = 0;
      TapfeedParam inner{kTapfeedParamSignalLevel, 0, &level, sizeof level};
      // The recursive opMutex_ lets this nested getParam take the lock again.
      if (getParam(&inner) != kTapfeedOk) return kTapfeedFailed;
      int32_t* record = static_cast<int32_t*>(out);
      record[1] = 1;
      record[2] = static_cast<int32_t>(tuningValue0_);
      record[3] = static_cast<int32_t>(tuningValue1_);
      record[4] = level;
      record[6] = record[7] = record[8] = -1;
      return kTapfeedOk;
    }
    case kTapfeedParamUserValueA: return writeInt(userValueA_, true);
    case kTapfeedParamRequestedPids: {
      // extra points to the count, which is the capacity going in and the number copied coming
      // out; a negative capacity counts as 0.
      auto* countPtr = reinterpret_cast<int32_t*>(param->extra);
      if (!out || !countPtr) return kTapfeedBadArgument;
      const size_t capacity = static_cast<size_t>(std::max<int32_t>(*countPtr, 0));
      *countPtr = static_cast<int32_t>(pids_.copyTo(static_cast<int32_t*>(out), capacity));
      return kTapfeedOk;
    }
    case kTapfeedParamReserved10008:
      // The arguments are still checked before the query is refused.
      if (!out || !param->extra) return kTapfeedBadArgument;
      return kTapfeedNotSupported;
    // User value B skips the size check.
    case kTapfeedParamUserValueB: return writeInt(userValueB_, false);
    default:
      return kTapfeedNotSupported;
  }
}

// ---- PIDs and events -------------------------------------------------------------

int32_t FileTuner::addPid(uint32_t pid) {
  // A PID outside the table is accepted without effect; a full list gives kTapfeedNoFreeSlot.
  if (pid >= ts::kPidCount) return kTapfeedOk;
  return pids_.add(static_cast<uint16_t>(pid)) ? kTapfeedOk : kTapfeedNoFreeSlot;
}

int32_t FileTuner::removePid(uint32_t pid) {
  if (pid >= ts::kPidCount) return kTapfeedOk;
  pids_.remove(static_cast<uint16_t>(pid));
  return kTapfeedOk;
}

// The pair is copied under callbackMutex_ and the callback runs outside it, so it may call
// setParam. Without a callback, the tuner's own address is returned.
intptr_t FileTuner::notify(uint32_t code, uintptr_t a, uintptr_t b) {
  TapfeedEventCallback callback;
  void* context;
  {
    std::lock_guard<std::mutex> guard(callbackMutex_);
    callback = eventCallback_;
    context = eventContext_;
  }
  if (!callback) return reinterpret_cast<intptr_t>(this);
  return callback(context, code, a, b);
}

}  // namespace tapfeed
