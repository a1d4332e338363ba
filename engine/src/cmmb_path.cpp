// The simulated CMMB media path. A CMMB service arrives as one multiplex
// frame per second; the tuner side (the producer thread) puts each frame into
// a sample lent from the CMMB sample plug-in's pool ("Castlet.dll", loaded by
// module name) and pushes it into the plug-in's bounded queue; the player side
// (the consumer thread) starts once two seconds are queued and then takes one
// frame per second of the platform clock, checks it and hands its pictures and
// sound on. Every tenth second an electronic service guide sample travels the
// same way. The picture on screen, the recorder's stream and the clock of the
// position are the simulated path's.
//
// Each received frame is a tuner arrival for the status monitor; each frame
// played is a picture (not for radio services) and a sound block. When the
// reception stops delivering (the scenario's <reception tuner="off">) the
// producer receives nothing: the queue drains, the consumer runs dry, and the
// first frame after the gap carries the discontinuity flag.
//
// Threads: both threads look at the platform clock every few milliseconds of
// real time (so a virtual clock drives them in tests). A frame the consumer
// has not taken holds its pooled buffer; with every buffer lent the producer
// loses the frame (counted) rather than waiting. A full queue blocks the
// producer (queue mode 1); stopping flushes the queue, which wakes it.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "media_path.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/module.h"
#include "runtime.h"
#include "zant/castlet.h"

namespace zantsim {
namespace {

constexpr uint64_t kFrameMs = 1000;         // one CMMB multiplex frame per second
constexpr uint32_t kFrameBytes = 32768;     // about 260 kbit/s of service data
constexpr uint32_t kGuideEvery = 10;        // an ESG sample every tenth frame
constexpr uint32_t kGuideBytes = 4096;
constexpr uint32_t kPrerollMs = 2000;       // queued before the consumer starts
constexpr uint64_t kMaxCatchUpFrames = 4;   // frames missed beyond this are skipped
constexpr uint32_t kFrameMagic = 0x424D4D43; // "CMMB"

struct FrameHeader {
  uint32_t magic;
  uint32_t serviceId;
  uint32_t frame;
  uint32_t type;
};

void fillFrame(uint8_t* bytes, uint32_t length, uint32_t serviceId, uint32_t frame, uint32_t type) {
  const FrameHeader h{kFrameMagic, serviceId, frame, type};
  std::memcpy(bytes, &h, sizeof h);
  for (uint32_t i = sizeof h; i < length; ++i) bytes[i] = static_cast<uint8_t>(frame + i);
}

// The sample flow of one tuned service.
class SampleFlow {
 public:
  struct Setup {
    uint32_t serviceId = 1;
    bool scrambled = false;
    bool pictures = true;
  };

  static std::unique_ptr<SampleFlow> start(const Setup& setup, std::shared_ptr<const Arrivals> arrivals) {
    std::unique_ptr<SampleFlow> flow(new SampleFlow(setup, std::move(arrivals)));
    Status st = plat::E_FAIL;
    flow->module_ = plat::loadModule(std::string_view(kCastletModuleName), &st);
    auto createSample = flow->module_ ? flow->module_->function<CastletCreateFn>(kCastletCreateExport) : nullptr;
    auto createControl = flow->module_ ? flow->module_->function<CastletCreateFn>(kCastletControlCreateExport) : nullptr;
    if (!createSample || !createControl) {
      plat::debugPrintf("engine: the CMMB sample plug-in does not load; the service receives nothing\n");
      return nullptr;
    }
    if (plat::failed(createControl(ICastletSamplePool::iid, flow->pool_.putVoid())) || !flow->pool_ ||
        plat::failed(flow->pool_->SetBufferSize(kFrameBytes)) || plat::failed(flow->pool_->SetMode(castlet::kModeBlock)) ||
        plat::failed(flow->pool_->Commit())) {
      plat::debugPrintf("engine: the CMMB sample queue cannot be made; the service receives nothing\n");
      return nullptr;
    }
    Runtime::get().sampleFlow.reset();
    flow->producer_ = std::thread([f = flow.get()] { f->produce(); });
    flow->consumer_ = std::thread([f = flow.get()] { f->consume(); });
    return flow;
  }

  ~SampleFlow() {
    stop_ = true;
    if (pool_) pool_->Flush();  // a producer blocked on the full queue wakes up
    wake_.notify_all();
    if (producer_.joinable()) producer_.join();
    if (consumer_.joinable()) consumer_.join();
    if (pool_) pool_->Flush();
    pool_.reset();  // before the module that holds its code
  }

 private:
  SampleFlow(const Setup& setup, std::shared_ptr<const Arrivals> arrivals)
      : setup_(setup), arrivals_(std::move(arrivals)) {}

  // Waits a few milliseconds of real time; false once stopping.
  bool nap() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_.load(); });
    return !stop_;
  }

  void produce() {
    uint64_t due = plat::tickCount();
    uint32_t frame = 0;
    bool gap = false;
    while (nap()) {
      const uint64_t now = plat::tickCount();
      if (now < due) continue;
      if (now - due >= kMaxCatchUpFrames * kFrameMs) {
        // Not looked at for a long while: those frames went by.
        frame += static_cast<uint32_t>((now - due) / kFrameMs);
        due = now;
        gap = true;
      }
      due += kFrameMs;
      ++frame;
      if (!(Runtime::get().reception.flowing.load() & ReceptionFlow::kTuner)) {
        gap = true;  // nothing received this second
        continue;
      }
      arrivals_->block(setup_.serviceId);
      if (!send(frame, castlet::kTypeService, kFrameBytes, gap)) {
        gap = true;
        continue;
      }
      gap = false;
      if (frame % kGuideEvery == 0) send(frame, castlet::kTypeEsg, kGuideBytes, false);
    }
  }

  bool send(uint32_t frame, uint32_t type, uint32_t length, bool discontinuity) {
    SampleFlowStats& stats = Runtime::get().sampleFlow;
    McPtr<ICastletSample> sample;
    if (plat::failed(pool_->GetSample(sample.put())) || !sample) {
      ++stats.poolEmpty;  // every buffer is lent: the frame is lost
      return false;
    }
    scratch_.resize(length);
    fillFrame(scratch_.data(), length, setup_.serviceId, frame, type);
    if (plat::failed(sample->SetData(scratch_.data(), length))) return false;
    sample->SetType(type);
    sample->SetCA(setup_.scrambled ? castlet::kCaScramble : castlet::kCaFree);
    sample->SetDiscontinuity(discontinuity ? 1 : 0);
    const Status pushed = pool_->Push(sample.get());
    if (pushed != plat::S_OK) return false;  // flushed while stopping
    ++stats.pushed;
    if (type == castlet::kTypeEsg) ++stats.guide;
    wake_.notify_all();
    return true;
  }

  void consume() {
    SampleFlowStats& stats = Runtime::get().sampleFlow;
    bool playing = false;
    uint64_t due = 0;
    while (nap()) {
      uint32_t queuedMs = 0, count = 0;
      pool_->GetQueuedDuration(&queuedMs);
      pool_->GetCount(&count);
      stats.queued = count;
      stats.queuedMs = queuedMs;
      const uint64_t now = plat::tickCount();
      if (!playing) {
        if (queuedMs < kPrerollMs) continue;
        playing = true;
        due = now;
      }
      if (now < due) continue;
      McPtr<ICastletSample> sample;
      if (pool_->Pop(sample.put()) != plat::S_OK || !sample) {
        ++stats.underruns;  // ran dry: wait for the queue to fill again
        playing = false;
        continue;
      }
      uint32_t type = 0, length = 0, discontinuity = 0;
      uint8_t* bytes = nullptr;
      sample->GetType(&type);
      sample->GetLength(&length);
      sample->GetPointer(&bytes);
      sample->GetDiscontinuity(&discontinuity);
      FrameHeader h{};
      if (bytes == nullptr || length < sizeof h) {
        ++stats.corrupt;
        continue;
      }
      std::memcpy(&h, bytes, sizeof h);
      if (h.magic != kFrameMagic || h.serviceId != setup_.serviceId || h.type != type) {
        ++stats.corrupt;
        continue;
      }
      ++stats.popped;
      if (discontinuity) ++stats.discontinuities;
      if (type != castlet::kTypeService) continue;  // the guide takes no play time
      if (setup_.pictures) arrivals_->picture();
      arrivals_->sound();
      due += kFrameMs;
      if (now >= due + kMaxCatchUpFrames * kFrameMs) due = now;  // far behind: play on from now
    }
  }

  const Setup setup_;
  std::shared_ptr<const Arrivals> arrivals_;
  plat::ModuleHandle module_;
  McPtr<ICastletSamplePool> pool_;
  std::vector<uint8_t> scratch_;  // the producer's frame before it is copied into a pooled buffer
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::thread producer_;
  std::thread consumer_;
};

class CmmbPath final : public MediaPath {
 public:
  ~CmmbPath() override { flow_.reset(); }

  Status openFile(const std::u16string& devicePath, uint32_t* durationMs) override {
    flow_.reset();
    return base_->openFile(devicePath, durationMs);
  }
  void tune(const ChannelInfo* channel) override {
    flow_.reset();
    base_->tune(channel);
    if (channel == nullptr || !arrivals_) return;
    SampleFlow::Setup setup;
    setup.serviceId = channel->serviceId != 0 ? channel->serviceId : 1;
    setup.scrambled = channel->scrambled;
    setup.pictures = !audioOnlyService(channel->serviceType);
    flow_ = SampleFlow::start(setup, arrivals_);
  }
  void close() override {
    flow_.reset();
    base_->close();
  }
  void start() override { base_->start(); }
  void halt() override { base_->halt(); }
  void seek(uint32_t ms) override { base_->seek(ms); }
  uint32_t positionMs() const override { return base_->positionMs(); }
  uint32_t durationMs() const override { return base_->durationMs(); }
  bool playing() const override { return base_->playing(); }
  uint64_t receivedBytes() const override { return base_->receivedBytes(); }
  void streamBytes(uint64_t from, uint64_t to, std::string* out) override { base_->streamBytes(from, to, out); }
  std::string captureFrame() override { return base_->captureFrame(); }
  void setVideoWindow(ZantWindow window, int32_t x, int32_t y, int32_t width, int32_t height) override {
    base_->setVideoWindow(window, x, y, width, height);
  }
  void showVideo(bool shown) override { base_->showVideo(shown); }
  void setBlocked(bool blocked) override { base_->setBlocked(blocked); }
  // The frames report their own arrivals; the simulated path under them does not.
  void setArrivals(std::shared_ptr<const Arrivals> arrivals) override { arrivals_ = std::move(arrivals); }

 private:
  std::unique_ptr<MediaPath> base_ = createSimulatedPath();
  std::shared_ptr<const Arrivals> arrivals_;
  std::unique_ptr<SampleFlow> flow_;
};

}  // namespace

std::unique_ptr<MediaPath> createCmmbPath() { return std::make_unique<CmmbPath>(); }

}  // namespace zantsim
