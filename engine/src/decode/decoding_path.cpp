// The decoding media path.
//
// Open: the file tuner plug-in tunes the file with no PIDs; the path adds PID
// 0, reads the PAT, adds the PMT PID and reads the PMT (rewinding the tuner
// between the steps, so nothing of the stream is skipped), then adds the
// PIDs of the chosen video and audio streams and the PCR, and opens the
// decoders straight from the PMT's stream types: nothing waits for a probe.
//
// Threads of one pipeline (made at open and at every seek):
//   tuner thread  -> BytePipe (bytes, bounded)      the tuner's data callback
//   demux thread  -> PacketQueue per stream (bounded by bytes and by time)
//   video thread  -> overlay plane, at each frame's time on the clock
//   audio thread  -> platform audio output (its own bounded queue)
// A full queue blocks its producer; the data callback then takes fewer bytes
// and the tuner offers them again, so a stalled consumer holds the reader.
//
// Clock: the audio output's played samples, mapped to media time through
// marks written with each block; without audio (or before it starts) the
// steady clock from the first picture. Timestamps run through a per-stream
// timeline that turns jumps (a recording glued to another, a wrap of the
// 33-bit clock) into continuous time, so the clock never stalls on them.
// Late pictures are dropped.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "bitmap.h"
#include "decode/program_map.h"
#include "decode/queues.h"
#include "decode/timeshift_capture.h"
#include "decode/tuner_feed.h"
#include "live/captions.h"
#include "live/live_monitor.h"
#include "live/stream_record.h"
#include "live/timeshift_buffer.h"
#include "media_path.h"
#include "plat/debug.h"
#include "reception.h"
#include "plat/gfx/compositor.h"
#include "plat/gfx/sdl_display.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace zantsim {
namespace {

using namespace decode;
using SteadyClock = std::chrono::steady_clock;

constexpr size_t kPipeBytes = 1u << 20;              // tuner -> demux
constexpr size_t kVideoQueueBytes = 4u << 20;
constexpr size_t kAudioQueueBytes = 1u << 20;
constexpr int64_t kQueueSpan = 3 * 90000;           // 3 s of timestamps per queue
constexpr double kAudioAhead = 0.25;                 // seconds queued at the output
constexpr double kLateLimit = 0.08;                  // a picture this late is dropped
// A timestamp this far behind the one expected, or this far ahead, is a
// discontinuity (a seam, a wrap) and re-bases the stream's timeline.
constexpr double kBackwardJump = 0.1;
constexpr double kForwardJump = 1.0;
constexpr int kDiscoveryTimeoutMs = 3000;
constexpr int kDurationWaitMs = 1500;
constexpr int kAvioBufferBytes = 32768;

double seconds() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }

void debugLine(const std::string& text) { plat::debugPrintf("engine: %s\n", text.c_str()); }

// Turns a stream's timestamps into continuous media time.
class Timeline {
 public:
  // t: seconds from the stream; duration: of this unit (0 unknown).
  double map(double t, double duration) {
    if (!started_) {
      started_ = true;
      offset_ = 0;
    } else if (const double delta = t + offset_ - expected_; delta < -kBackwardJump || delta > kForwardJump) {
      offset_ = expected_ - t;  // a discontinuity: continue where the stream left off
    }
    const double mapped = t + offset_;
    expected_ = mapped + (duration > 0 ? duration : 0);
    return mapped;
  }
  // A unit without a timestamp follows the one before.
  double next(double duration) {
    const double t = expected_;
    expected_ += duration > 0 ? duration : 0;
    return t;
  }

 private:
  bool started_ = false;
  double offset_ = 0;
  double expected_ = 0;
};

// Media time now: the audio output's played samples when audio plays, else
// the steady clock from an anchor.
class MediaClock {
 public:
  void setAudio(plat::AudioOutput* out) {
    std::lock_guard lock(mutex_);
    out_ = out;
  }
  void addAudioMark(uint64_t frameIndex, double mediaTime) {
    std::lock_guard lock(mutex_);
    marks_.push_back({frameIndex, mediaTime});
    if (marks_.size() > 512) marks_.pop_front();
  }
  void anchor(double mediaTime) {
    std::lock_guard lock(mutex_);
    if (anchored_) return;
    anchored_ = true;
    anchorTime_ = mediaTime;
    anchorAt_ = seconds();
  }
  void setRunning(bool running) {
    std::lock_guard lock(mutex_);
    if (running == running_) return;
    if (anchored_) {
      if (running) anchorAt_ = seconds();
      else anchorTime_ = systemLocked();
    }
    running_ = running;
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Media seconds per second of the steady clock (faster than live while
  // catching up; the sound is off then, so the steady clock leads).
  void setSpeed(double speed) {
    std::lock_guard lock(mutex_);
    if (anchored_) {
      anchorTime_ = systemLocked();
      anchorAt_ = seconds();
    }
    speed_ = speed;
  }
  // NaN before anything gave the clock a time.
  double now() {
    std::lock_guard lock(mutex_);
    // The output leads while it has sound queued; once it runs dry (the audio
    // ended first, or a gap) the steady clock goes on from where it stood.
    if (out_ != nullptr && !marks_.empty() && out_->queuedFrames() > 0) {
      const uint64_t played = out_->framesPlayed();
      while (marks_.size() > 1 && marks_[1].frame <= played) marks_.pop_front();
      const Mark& m = marks_.front();
      if (m.frame <= played) {
        const double t = m.time + static_cast<double>(played - m.frame) / out_->sampleRate();
        // Keeps the steady clock in step, for a stream whose audio ends first.
        anchorTime_ = t;
        anchorAt_ = seconds();
        anchored_ = true;
        return t;
      }
    }
    return systemLocked();
  }

 private:
  struct Mark {
    uint64_t frame;
    double time;
  };
  double systemLocked() const {
    if (!anchored_) return NAN;
    return running_ ? anchorTime_ + (seconds() - anchorAt_) * speed_ : anchorTime_;
  }
  mutable std::mutex mutex_;
  plat::AudioOutput* out_ = nullptr;
  std::deque<Mark> marks_;
  bool anchored_ = false;
  bool running_ = false;
  double speed_ = 1.0;
  double anchorTime_ = 0;
  double anchorAt_ = 0;
};

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

CodecPtr openDecoder(int codecId, int threads, std::string* why) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  if (!codec) {
    *why = "no decoder for codec " + std::to_string(codecId);
    return nullptr;
  }
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) {
    *why = "out of memory";
    return nullptr;
  }
  ctx->pkt_timebase = AVRational{1, 90000};
  ctx->thread_count = threads;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    *why = std::string("the ") + codec->name + " decoder does not open";
    return nullptr;
  }
  return ctx;
}

// Where and how pictures are shown; shared by the path and its pipelines.
struct Screen {
  std::mutex mutex;
  std::shared_ptr<live::CaptionTrack> captions = std::make_shared<live::CaptionTrack>();
  plat::Rect rect;  // screen coordinates; empty: no video area
  bool shown = true;
  bool blocked = false;  // the parental block: nothing on the overlay
  // The last picture shown, at its own size (for snapshots).
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> y, u, v;
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> canvas;
  ~Screen() { sws_freeContext(scaler); }
};

struct AudioSettings {
  std::atomic<uint32_t> channelMode{0};
  std::atomic<uint32_t> volume{50};
  std::atomic<bool> mute{false};
  std::atomic<bool> blocked{false};  // the parental block: silence
};

// One run of the stream from a start position: the threads and everything
// they use. Made at open and at each seek; destroyed (threads joined) before
// the next.
class Pipeline {
 public:
  Pipeline(const ServiceLayout& layout, const ElementaryStreamInfo* video, const ElementaryStreamInfo* audio,
           Screen& screen, AudioSettings& audioSettings, const DecodingOptions& options,
           std::function<void()> firstFrame, std::function<void()> end, double joinAfterSeconds = 0)
      : joinAfter_(joinAfterSeconds),
        layout_(layout),
        video_(video ? std::optional<ElementaryStreamInfo>(*video) : std::nullopt),
        audio_(audio ? std::optional<ElementaryStreamInfo>(*audio) : std::nullopt),
        screen_(screen),
        audioSettings_(audioSettings),
        options_(options),
        firstFrame_(std::move(firstFrame)),
        end_(std::move(end)),
        pipe_(kPipeBytes),
        videoQueue_(kVideoQueueBytes, kQueueSpan),
        audioQueue_(kAudioQueueBytes, kQueueSpan) {}

  ~Pipeline() {
    stop();
    swr_free(&resampler_);
  }

  bool start(std::string* why) {
    std::string error;
    if (video_) {
      // Real-time playback decodes on the video thread alone (one-segment and
      // MPEG-2 pictures are cheap); as fast as possible uses every core.
      const int threads = options_.unclocked ? 0 : 1;
      videoCodec_ = openDecoder(video_->codecId, threads, &error);
      if (!videoCodec_) {
        debugLine("video stream " + std::to_string(video_->pid) + ": " + error + "; playing without picture");
        video_.reset();
      }
    }
    if (audio_) {
      audioCodec_ = openDecoder(audio_->codecId, 1, &error);
      if (!audioCodec_) {
        debugLine("audio stream " + std::to_string(audio_->pid) + ": " + error + "; playing without sound");
        audio_.reset();
      }
    }
    if (!video_ && !audio_) {
      *why = "no stream of the service can be decoded";
      return false;
    }
    videoDone_ = !video_;
    audioDone_ = !audio_;
    demux_ = std::thread([this] { demuxLoop(); });
    if (video_) videoThread_ = std::thread([this] { videoLoop(); });
    if (audio_) audioThread_ = std::thread([this] { audioLoop(); });
    return true;
  }

  void stop() {
    aborted_ = true;
    pipe_.abort();
    videoQueue_.abort();
    audioQueue_.abort();
    {
      std::lock_guard lock(runMutex_);
      runCv_.notify_all();
    }
    if (demux_.joinable()) demux_.join();
    if (videoThread_.joinable()) videoThread_.join();
    if (audioThread_.joinable()) audioThread_.join();
    if (fmt_) avformat_close_input(&fmt_);
    if (avio_) {
      av_freep(&avio_->buffer);
      avio_context_free(&avio_);
    }
    output_.reset();
  }

  size_t push(const uint8_t* data, size_t length) { return pipe_.push(data, length); }
  void endOfInput() { pipe_.setEof(); }

  void setRunning(bool running) {
    clock_.setRunning(running);
    std::lock_guard lock(runMutex_);
    if (output_) output_->pause(!running);
    running_ = running;
    if (running) firstFramePending_ = true;
    runCv_.notify_all();
  }

  // Media time since the pipeline's first unit (0 before it).
  double elapsed() {
    const double start = startTime_.load();
    if (std::isnan(start)) return 0;
    const double now = clock_.now();
    return std::isnan(now) ? 0 : std::max(0.0, now - start);
  }

  // Faster than normal (catching up with live): pictures only, by the steady clock.
  void setSpeed(double speed) {
    speed_ = speed;
    clock_.setSpeed(speed);
  }
  double speed() const { return speed_.load(); }
  // The next picture shown is reported as a first frame (the block lifted).
  void announceNextPicture() {
    std::lock_guard lock(runMutex_);
    firstFramePending_ = true;
  }

  uint64_t framesShown() const { return shown_.load(); }
  uint64_t framesDropped() const { return dropped_.load(); }

 private:
  static int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<Pipeline*>(opaque);
    const int64_t n = self->pipe_.read(buffer, static_cast<size_t>(size));
    if (n < 0) return AVERROR_EXIT;
    if (n == 0) return AVERROR_EOF;
    return static_cast<int>(n);
  }
  static int interrupted(void* opaque) { return static_cast<Pipeline*>(opaque)->aborted_.load() ? 1 : 0; }

  void finishStream(bool video) {
    bool both;
    {
      std::lock_guard lock(runMutex_);
      (video ? videoDone_ : audioDone_) = true;
      both = videoDone_ && audioDone_ && !endReported_;
      if (both) endReported_ = true;
    }
    if (both && !aborted_ && end_) end_();
  }

  void demuxLoop() {
    bool opened = false;
    do {
      auto* buffer = static_cast<uint8_t*>(av_malloc(kAvioBufferBytes));
      if (!buffer) break;
      avio_ = avio_alloc_context(buffer, kAvioBufferBytes, 0, this, &Pipeline::readPacket, nullptr, nullptr);
      if (!avio_) {
        av_free(buffer);
        break;
      }
      fmt_ = avformat_alloc_context();
      if (!fmt_) break;
      fmt_->pb = avio_;
      fmt_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOBUFFER;
      fmt_->interrupt_callback = {&Pipeline::interrupted, this};
      // The PMT is read already: the demultiplexer needs only a little to find it again.
      AVDictionary* opts = nullptr;
      av_dict_set(&opts, "probesize", "65536", 0);
      const AVInputFormat* ts = av_find_input_format("mpegts");
      int r = avformat_open_input(&fmt_, nullptr, ts, &opts);
      av_dict_free(&opts);
      if (r < 0) {
        fmt_ = nullptr;  // freed by avformat_open_input
        if (!aborted_) debugLine("the stream does not open as a transport stream");
        break;
      }
      opened = true;
    } while (false);
    AVPacket* packet = opened ? av_packet_alloc() : nullptr;
    while (packet && !aborted_) {
      const int r = av_read_frame(fmt_, packet);
      if (r < 0) {
        if (r != AVERROR_EOF && r != AVERROR_EXIT && !aborted_) debugLine("the stream ends with a read error");
        break;
      }
      const AVStream* st = fmt_->streams[packet->stream_index];
      const int pid = st->id;
      if (packet->flags & AV_PKT_FLAG_CORRUPT) {
        // Damaged packets still go on: the decoders conceal what they can.
      }
      PacketQueue* queue = nullptr;
      if (video_ && pid == video_->pid) queue = &videoQueue_;
      else if (audio_ && pid == audio_->pid) queue = &audioQueue_;
      if (!queue) {
        av_packet_unref(packet);
        continue;
      }
      // Timestamps in 90 kHz units whatever the stream's time base.
      av_packet_rescale_ts(packet, st->time_base, AVRational{1, 90000});
      // Joining: the join point counts from the first timestamp read (the
      // seek point), whatever the decoder makes of the pictures before the
      // first key frame.
      if (joinAfter_ > 0 && std::isnan(firstRead_.load())) {
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) firstRead_ = static_cast<double>(ts) / 90000.0;
      }
      AVPacket* copy = av_packet_alloc();
      if (!copy) break;
      av_packet_move_ref(copy, packet);
      if (!queue->push(copy)) break;
    }
    av_packet_free(&packet);
    if (!aborted_) {
      if (video_) videoQueue_.push(nullptr);
      if (audio_) audioQueue_.push(nullptr);
    }
  }

  // Waits while paused; false when the pipeline ends.
  bool waitRunning() {
    std::unique_lock lock(runMutex_);
    runCv_.wait(lock, [&] { return aborted_ || running_; });
    return !aborted_;
  }

  void videoLoop() {
    FramePtr frame(av_frame_alloc());
    AVPacket* packet = nullptr;
    bool ended = false;
    while (!aborted_ && frame) {
      if (!videoQueue_.pop(&packet)) break;
      const int sent = avcodec_send_packet(videoCodec_.get(), packet);  // null: drain
      const bool last = packet == nullptr;
      av_packet_free(&packet);
      if (sent < 0 && sent != AVERROR(EAGAIN) && !last) continue;  // a damaged unit: go on
      for (;;) {
        const int r = avcodec_receive_frame(videoCodec_.get(), frame.get());
        if (r < 0) break;
        present(frame.get());
        av_frame_unref(frame.get());
        if (aborted_) break;
      }
      if (last) {
        ended = true;
        break;
      }
    }
    if (ended && !aborted_) finishStream(true);
  }

  void present(AVFrame* frame) {
    const int64_t ts = frame->best_effort_timestamp;
    const double duration = frame->pkt_duration > 0 ? frame->pkt_duration / 90000.0 : 0;
    const double t = timeline(videoTimeline_, ts, duration);
    bool first;
    {
      std::lock_guard lock(runMutex_);
      first = shown_ == 0;
    }
    if (first && joinAfter_ > 0) {
      // Joining a live stream: decoded from a key frame before the join
      // point, nothing shown until the first whole picture at or after it.
      if (std::isnan(firstDecoded_)) firstDecoded_ = std::isnan(firstRead_.load()) ? t : std::min(t, firstRead_.load());
      if (frame->key_frame) keySeen_ = true;
      if (!keySeen_ || t < firstDecoded_ + joinAfter_) return;
      joinedAt_ = t;
      runCv_.notify_all();
    }
    if (!options_.unclocked && !first) {
      for (;;) {
        if (!waitRunning()) return;
        const double now = clock_.now();
        if (std::isnan(now)) break;
        const double ahead = t - now;
        if (ahead < -kLateLimit) {
          ++dropped_;
          return;
        }
        if (ahead <= 0.002) break;
        std::unique_lock lock(runMutex_);
        runCv_.wait_for(lock, std::chrono::duration<double>(std::min(ahead, 0.02)), [&] { return aborted_.load(); });
        if (aborted_) return;
      }
    } else if (!options_.unclocked && !waitRunning()) {
      return;
    }
    if (std::isnan(startTime_.load())) startTime_ = t;
    clock_.anchor(t);
    if (ts != AV_NOPTS_VALUE) screen_.captions->advanceTo(ts);
    if (!options_.unclocked) show(frame, t);
    ++shown_;
    bool blocked;
    {
      std::lock_guard lock(screen_.mutex);
      blocked = screen_.blocked;
    }
    bool notify = false;
    if (!blocked) {  // a blocked picture is not on screen: the first one counts after the block
      std::lock_guard lock(runMutex_);
      notify = firstFramePending_;
      firstFramePending_ = false;
    }
    if (notify && firstFrame_) firstFrame_();
  }

  // Keeps the picture for snapshots and puts it, scaled into the video area
  // with its aspect ratio kept, on the overlay plane.
  void show(AVFrame* frame, double mediaTime) {
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    std::lock_guard lock(screen_.mutex);
    // The picture itself as planar 4:2:0.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    screen_.y.resize(static_cast<size_t>(w) * h);
    screen_.u.resize(static_cast<size_t>(cw) * ch);
    screen_.v.resize(static_cast<size_t>(cw) * ch);
    screen_.width = w;
    screen_.height = h;
    uint8_t* dst[4] = {screen_.y.data(), screen_.u.data(), screen_.v.data(), nullptr};
    int dstStride[4] = {w, cw, cw, 0};
    if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
      av_image_copy(dst, dstStride, const_cast<const uint8_t**>(frame->data), frame->linesize, AV_PIX_FMT_YUV420P, w, h);
    } else {
      SwsContext* c = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!c) return;
      sws_scale(c, frame->data, frame->linesize, 0, h, dst, dstStride);
      sws_freeContext(c);
    }
    if (options_.arrivals) options_.arrivals->picture();
    if (options_.frameTap) options_.frameTap(w, h, screen_.y.data(), w, seconds(), mediaTime);
    plat::VideoOverlay& overlay = plat::videoOverlay();
    const plat::Rect area = screen_.shown && !screen_.blocked ? screen_.rect : plat::Rect{};
    overlay.setRect(area);
    if (area.empty()) return;
    // The area as a canvas with black bars; the picture fitted inside.
    const int aw = area.width() & ~1;
    const int ah = area.height() & ~1;
    if (aw < 2 || ah < 2) return;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    const double aspect = static_cast<double>(w) * sar.num / (static_cast<double>(h) * sar.den);
    int fw = aw;
    int fh = static_cast<int>(std::lround(aw / aspect));
    if (fh > ah) {
      fh = ah;
      fw = static_cast<int>(std::lround(ah * aspect));
    }
    fw = std::max(2, fw & ~1);
    fh = std::max(2, fh & ~1);
    const int x0 = ((aw - fw) / 2) & ~1;
    const int y0 = ((ah - fh) / 2) & ~1;
    const size_t lumaBytes = static_cast<size_t>(aw) * ah;
    const size_t chromaBytes = static_cast<size_t>(aw / 2) * (ah / 2);
    screen_.canvas.assign(lumaBytes + 2 * chromaBytes, 0);
    uint8_t* cy = screen_.canvas.data();
    uint8_t* cu = cy + lumaBytes;
    uint8_t* cv = cu + chromaBytes;
    std::memset(cy, 16, lumaBytes);
    std::memset(cu, 128, chromaBytes);
    std::memset(cv, 128, chromaBytes);
    screen_.scaler = sws_getCachedContext(screen_.scaler, w, h, AV_PIX_FMT_YUV420P, fw, fh, AV_PIX_FMT_YUV420P,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!screen_.scaler) return;
    const uint8_t* src[4] = {screen_.y.data(), screen_.u.data(), screen_.v.data(), nullptr};
    uint8_t* out[4] = {cy + static_cast<size_t>(y0) * aw + x0, cu + static_cast<size_t>(y0 / 2) * (aw / 2) + x0 / 2,
                       cv + static_cast<size_t>(y0 / 2) * (aw / 2) + x0 / 2, nullptr};
    int outStride[4] = {aw, aw / 2, aw / 2, 0};
    sws_scale(screen_.scaler, src, dstStride, 0, h, out, outStride);
    screen_.captions->paint(cy, cu, cv, aw, ah, x0, y0, fw, fh);
    overlay.setFrameYuv420(aw, ah, cy, static_cast<size_t>(aw), cu, static_cast<size_t>(aw / 2), cv,
                           static_cast<size_t>(aw / 2));
  }

  static double timeline(Timeline& line, int64_t ts, double duration) {
    return ts == AV_NOPTS_VALUE ? line.next(duration) : line.map(ts / 90000.0, duration);
  }

  void audioLoop() {
    FramePtr frame(av_frame_alloc());
    AVPacket* packet = nullptr;
    bool ended = false;
    while (!aborted_ && frame) {
      if (!audioQueue_.pop(&packet)) break;
      const int sent = avcodec_send_packet(audioCodec_.get(), packet);
      const bool last = packet == nullptr;
      av_packet_free(&packet);
      if (sent < 0 && sent != AVERROR(EAGAIN) && !last) continue;
      for (;;) {
        const int r = avcodec_receive_frame(audioCodec_.get(), frame.get());
        if (r < 0) break;
        play(frame.get());
        av_frame_unref(frame.get());
        if (aborted_) break;
      }
      if (last) {
        ended = true;
        break;
      }
    }
    // The end counts once what was written has played.
    while (ended && output_ && !aborted_ && output_->queuedFrames() > 0) {
      std::unique_lock lock(runMutex_);
      runCv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return aborted_.load(); });
    }
    if (ended && !aborted_) finishStream(false);
  }

  void play(AVFrame* frame) {
    const int rate = frame->sample_rate;
    const int channels = frame->ch_layout.nb_channels;
    if (rate < 8000 || rate > 192000 || channels < 1 || channels > 8 || frame->nb_samples <= 0) return;
    // (Re)configures the resampler for the decoder's output: 16-bit stereo.
    if (!resampler_ || rate != inRate_ || channels != inChannels_ || frame->format != inFormat_) {
      swr_free(&resampler_);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr) < 0 ||
          swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        debugLine("the audio format cannot be converted; playing without sound");
        return;
      }
      inRate_ = rate;
      inChannels_ = channels;
      inFormat_ = frame->format;
    }
    if (!options_.unclocked && (!output_ || output_->sampleRate() != rate)) {
      // Made (and replaced) under the run lock: setRunning pauses it from another thread.
      clock_.setAudio(nullptr);
      std::lock_guard lock(runMutex_);
      output_ = plat::AudioOutput::open(rate, 2, nullptr, options_.silentAudio);
      if (!output_) return;
      output_->pause(!running_);
      clock_.setAudio(output_.get());
    }
    const int maxOut = swr_get_out_samples(resampler_, frame->nb_samples);
    if (maxOut <= 0) return;
    pcm_.resize(static_cast<size_t>(maxOut) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm_.data())};
    const int got = swr_convert(resampler_, out, maxOut, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return;
    // Channel choice, volume and mute.
    const uint32_t mode = audioSettings_.channelMode.load();
    const int gain = audioSettings_.mute.load() || audioSettings_.blocked.load()
                         ? 0
                         : static_cast<int>(std::min<uint32_t>(audioSettings_.volume.load(), 100));
    for (int i = 0; i < got; ++i) {
      int16_t& l = pcm_[static_cast<size_t>(i) * 2];
      int16_t& r = pcm_[static_cast<size_t>(i) * 2 + 1];
      if (mode == 1) r = l;
      else if (mode == 2) l = r;
      l = static_cast<int16_t>(l * gain / 100);
      r = static_cast<int16_t>(r * gain / 100);
    }
    const int64_t ts = frame->best_effort_timestamp;
    const double t = timeline(audioTimeline_, ts, static_cast<double>(got) / rate);
    if (joinAfter_ > 0 && !joinSound(t)) return;
    if (std::isnan(startTime_.load())) startTime_ = t;
    if (options_.unclocked || speed_.load() != 1.0) return;  // no sound while faster than normal
    // Keeps a quarter of a second queued at the output; waits while paused.
    for (;;) {
      if (aborted_) return;
      if (output_->queuedFrames() < static_cast<size_t>(kAudioAhead * rate)) break;
      std::unique_lock lock(runMutex_);
      runCv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return aborted_.load(); });
    }
    const double playsAt = seconds() + static_cast<double>(output_->queuedFrames()) / rate;
    clock_.addAudioMark(output_->framesWritten(), t);
    output_->write(pcm_.data(), static_cast<size_t>(got));
    if (options_.arrivals) options_.arrivals->sound();
    if (options_.audioTap) options_.audioTap(pcm_.data(), static_cast<size_t>(got), rate, 2, playsAt);
  }

  // Joining a live stream: sound before the first picture shown is dropped;
  // sound after the join point waits for it (a second at most, so a picture
  // that never comes cannot hold the sound back for good).
  bool joinSound(double t) {
    if (!video_ || !videoCodec_) {
      if (std::isnan(firstSound_)) firstSound_ = std::isnan(firstRead_.load()) ? t : std::min(t, firstRead_.load());
      return t >= firstSound_ + joinAfter_;
    }
    const auto until = SteadyClock::now() + std::chrono::seconds(1);
    std::unique_lock lock(runMutex_);
    while (std::isnan(joinedAt_.load()) && !aborted_ && SteadyClock::now() < until) {
      const double decoded = firstDecoded_.load();
      if (!std::isnan(decoded) && t < decoded + joinAfter_ - 0.05) return false;  // before the join point
      runCv_.wait_for(lock, std::chrono::milliseconds(5));
    }
    const double joined = joinedAt_.load();
    return std::isnan(joined) || t >= joined - 0.02;
  }

  const double joinAfter_;
  std::atomic<double> firstRead_{NAN};     // the first timestamp the demultiplexer read
  std::atomic<double> firstDecoded_{NAN};  // where the join point counts from
  std::atomic<double> joinedAt_{NAN};
  double firstSound_ = NAN;
  bool keySeen_ = false;
  const ServiceLayout layout_;
  std::optional<ElementaryStreamInfo> video_;
  std::optional<ElementaryStreamInfo> audio_;
  Screen& screen_;
  AudioSettings& audioSettings_;
  const DecodingOptions& options_;
  std::function<void()> firstFrame_;
  std::function<void()> end_;

  BytePipe pipe_;
  PacketQueue videoQueue_;
  PacketQueue audioQueue_;
  AVIOContext* avio_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  CodecPtr videoCodec_;
  CodecPtr audioCodec_;
  std::thread demux_;
  std::thread videoThread_;
  std::thread audioThread_;
  std::atomic<bool> aborted_{false};
  std::atomic<double> speed_{1.0};

  std::mutex runMutex_;
  std::condition_variable runCv_;
  bool running_ = false;
  bool firstFramePending_ = false;
  bool videoDone_ = false;
  bool audioDone_ = false;
  bool endReported_ = false;

  MediaClock clock_;
  std::atomic<double> startTime_{NAN};
  Timeline videoTimeline_;
  Timeline audioTimeline_;
  std::atomic<uint64_t> shown_{0};
  std::atomic<uint64_t> dropped_{0};

  std::unique_ptr<plat::AudioOutput> output_;
  SwrContext* resampler_ = nullptr;
  int inRate_ = 0;
  int inChannels_ = 0;
  int inFormat_ = -1;
  std::vector<int16_t> pcm_;
};

// Live services are joined this far before the live point: one-segment
// services send a key frame every two seconds.
constexpr uint64_t kJoinBackMs = 2500;

// Time-shift.
constexpr char16_t kTimeShiftFileName[] = u"TimeShift.buf";
constexpr uint64_t kTimeShiftMinBytes = 2u << 20;
constexpr uint64_t kTimeShiftMaxBytes = 2ull << 30;
constexpr uint64_t kTimeShiftDiskReserve = 10u << 20;  // left free on the disk, as the recorder leaves
constexpr uint32_t kCatchUpDoneMs = 400;               // this close to live, a catch-up goes live
constexpr size_t kBufferReadBytes = 64 * 1024;

uint64_t steadyMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

class DecodingPath final : public MediaPath {
 public:
  explicit DecodingPath(DecodingOptions options) : options_(std::move(options)) {}
  ~DecodingPath() override { close(); }

  Status openFile(const std::u16string& devicePath, uint32_t* durationMs) override {
    close();
    const std::string name = plat::utf16ToUtf8(devicePath);
    std::string why;
    Status st = openLocked(devicePath, 0, &why);
    if (plat::failed(st)) {
      debugLine(name + ": " + why);
      close();
      return st;
    }
    *durationMs = this->durationMs();
    return plat::S_OK;
  }

  // A service of a broadcast folder: its multiplex's recording, looped, with
  // the service's own PMT; pictures start at the live point on start().
  void tune(const ChannelInfo* channel) override {
    close();
    if (channel == nullptr || channel->multiplexPath.empty()) return;
    if (channel->scrambled) {
      // No descrambler: the service is reported scrambled and shows nothing.
      debugLine(plat::utf16ToUtf8(channel->name) + ": scrambled; no picture without a descrambler");
      scrambled_ = true;
      return;
    }
    std::string why;
    live_ = true;
    liveEpoch_ = channel->liveEpochUtc;
    serviceValue_ = channel->serviceId != 0 ? channel->serviceId : 1;
    if (plat::failed(openLocked(channel->multiplexPath, static_cast<uint16_t>(channel->serviceId), &why))) {
      debugLine(plat::utf16ToUtf8(channel->name) + ": " + why);
      close();
      return;
    }
    // Captions, the emergency information of the PMT and the time table.
    live::LiveMonitor::Callbacks callbacks;
    std::weak_ptr<live::CaptionTrack> track = screen_.captions;
    callbacks.caption = [track](live::CaptionStatement st) {
      if (auto t = track.lock()) t->push(std::move(st));
    };
    screen_.captions->setOnShown([this](const std::u16string& text) {
      std::lock_guard lock(callbackMutex_);
      if (news_.caption) news_.caption(text);
    });
    callbacks.emergency = [this](std::vector<live::EmergencyService> list) {
      std::lock_guard lock(callbackMutex_);
      if (news_.emergency) news_.emergency(std::move(list));
    };
    callbacks.time = [this](plat::FileTime utc) {
      std::lock_guard lock(callbackMutex_);
      if (news_.time) news_.time(utc);
    };
    {
      std::lock_guard lock(feedMutex_);
      monitor_ = std::make_unique<live::LiveMonitor>(static_cast<uint16_t>(channel->serviceId), channel->pmtPid,
                                                     channel->captionPid, channel->oneSegment, std::move(callbacks));
    }
    if (channel->captionPid) tuner_->addPid(channel->captionPid);
    tuner_->addPid(live::kPidTot);
    // The guide travels with a recording.
    tuner_->addPid(channel->oneSegment ? live::kPidOneSegEit : live::kPidEit);
    record_.start(static_cast<uint16_t>(channel->transportStreamId), static_cast<uint16_t>(channel->serviceId),
                  channel->pmtPid);
    // What a time-shift buffer takes of the multiplex: the same service's PIDs.
    liveService_ = TimeShiftCapture::Service{};
    liveService_.multiplexPath = channel->multiplexPath;
    liveService_.transportStreamId = static_cast<uint16_t>(channel->transportStreamId);
    liveService_.programNumber = static_cast<uint16_t>(channel->serviceId);
    liveService_.pmtPid = channel->pmtPid;
    if (video_) liveService_.pids.push_back(video_->pid);
    if (audio_) liveService_.pids.push_back(audio_->pid);
    if (layout_.pcrPid != 0x1FFF) liveService_.pids.push_back(layout_.pcrPid);
    if (channel->captionPid) liveService_.pids.push_back(channel->captionPid);
    liveService_.pids.push_back(live::kPidTot);
    liveService_.pids.push_back(channel->oneSegment ? live::kPidOneSegEit : live::kPidEit);
    // The broadcast as it goes on air, for the recorder and the time-shift
    // buffer (the pictures' own tuner reads ahead of it).
    capture_ = TimeShiftCapture::start(
        liveService_, livePointMs(),
        [this](const uint8_t* d, size_t n, uint64_t airMs) {
          record_.append(d, n);
          if (shift_.filling) shift_.buffer.append(d, n, airMs);
        },
        steadyMs, &why);
    if (!capture_) debugLine(plat::utf16ToUtf8(channel->name) + ": no recording or time-shift: " + why);
  }

  void setLiveNews(LiveNews news) override {
    std::lock_guard lock(callbackMutex_);
    news_ = std::move(news);
  }
  void showCaptions(bool shown) override { screen_.captions->setShown(shown); }
  // Set while nothing plays (the session sets it with the path), read by the pipeline's threads.
  void setArrivals(std::shared_ptr<const Arrivals> arrivals) override { options_.arrivals = std::move(arrivals); }
  bool watchable() const override { return !scrambled_; }

  void setBlocked(bool blocked) override {
    audioSettings_.blocked = blocked;
    {
      std::lock_guard lock(screen_.mutex);
      if (screen_.blocked == blocked) return;
      screen_.blocked = blocked;
      if (blocked) {
        plat::videoOverlay().setRect(plat::Rect{});
        plat::videoOverlay().clear();
      } else plat::videoOverlay().setRect(screen_.shown ? screen_.rect : plat::Rect{});
    }
    if (!blocked && pipeline_) pipeline_->announceNextPicture();
  }

  void close() override {
    scrambled_ = false;
    endTimeShift();
    capture_.reset();  // no more packets for the recorder or the buffer
    liveService_ = TimeShiftCapture::Service{};
    stopPipeline();
    if (tuner_) tuner_->deliver(false);
    tuner_.reset();
    discovery_.reset();
    running_ = false;
    duration_ = 0;
    ended_ = false;
    live_ = false;
    {
      std::lock_guard lock(feedMutex_);
      monitor_.reset();
    }
    screen_.captions->clear();
    std::lock_guard lock(screen_.mutex);
    screen_.width = screen_.height = 0;
    plat::videoOverlay().clear();
  }

  void start() override {
    if (live_ && tuner_ && shift_.active) {
      // Time-shifting: on from the picture held, read from the buffer.
      running_ = true;
      if (shift_.buffered && pipeline_) pipeline_->setRunning(true);
      else if (shift_.frozen || shift_.buffered) playBufferFrom(shownMsLocked());
      else if (!pipeline_) joinLive();
      if (pipeline_) pipeline_->setRunning(true);
      return;
    }
    if (live_ && tuner_) {
      // Live: from the point the broadcast has reached now.
      if (!running_ || !pipeline_) joinLive();
      running_ = true;
      if (pipeline_) pipeline_->setRunning(true);
      return;
    }
    if (!pipeline_) return;
    if (ended_) {
      // Played to its end: start again from the beginning.
      restartAt(0);
    }
    running_ = true;
    pipeline_->setRunning(true);
  }

  void halt() override {
    if (live_ && shift_.active) {
      // The picture holds while the buffer goes on filling.
      if (running_ && !shift_.buffered) {
        shift_.frozen = true;
        shift_.frozenAtMs = steadyMs();
      }
      running_ = false;
      if (pipeline_) pipeline_->setRunning(false);
      return;
    }
    if (live_) {
      // Live pictures cannot wait: the next start() joins the broadcast where it is then.
      running_ = false;
      stopPipeline();
      return;
    }
    if (!pipeline_) return;
    running_ = false;
    pipeline_->setRunning(false);
  }

  void seek(uint32_t ms) override {
    if (!tuner_) return;
    restartAt(std::min<uint64_t>(ms, durationMs()));
    if (running_) pipeline_->setRunning(true);
  }

  uint32_t positionMs() const override {
    if (!pipeline_) return 0;
    if (ended_) return durationMs();
    const uint64_t p = pipelineBase_ + static_cast<uint64_t>(pipeline_->elapsed() * 1000.0);
    return static_cast<uint32_t>(std::min<uint64_t>(p, durationMs()));
  }

  uint32_t durationMs() const override {
    if (tuner_) {
      const uint64_t d = tuner_->durationMs();
      if (d > duration_) duration_ = d;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(duration_, 0xFFFFFFF0u));
  }

  bool playing() const override { return running_ && !ended_; }

  // Live: what the tuner delivered, for the recorder (files have no live stream).
  uint64_t receivedBytes() const override { return record_.received(); }
  void streamBytes(uint64_t from, uint64_t to, std::string* out) override { record_.copy(from, to, out); }

  std::string captureFrame() override {
    std::lock_guard lock(screen_.mutex);
    if (screen_.blocked) return {};
    const int w = screen_.width;
    const int h = screen_.height;
    if (w <= 0 || h <= 0) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    SwsContext* c = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!c) return {};
    const uint8_t* src[4] = {screen_.y.data(), screen_.u.data(), screen_.v.data(), nullptr};
    const int srcStride[4] = {w, (w + 1) / 2, (w + 1) / 2, 0};
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 3, 0, 0, 0};
    sws_scale(c, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(c);
    return encodeBmp24(static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgb.data(), static_cast<size_t>(w) * 3);
  }

  void setVideoWindow(ZantWindow, int32_t x, int32_t y, int32_t width, int32_t height) override {
    std::lock_guard lock(screen_.mutex);
    screen_.rect = width > 0 && height > 0 ? plat::Rect::fromXYWH(x, y, width, height) : plat::Rect{};
    plat::videoOverlay().setRect(screen_.shown && !screen_.blocked ? screen_.rect : plat::Rect{});
  }

  void showVideo(bool shown) override {
    std::lock_guard lock(screen_.mutex);
    screen_.shown = shown;
    plat::videoOverlay().setRect(shown && !screen_.blocked ? screen_.rect : plat::Rect{});
  }

  std::optional<std::vector<std::string>> audioLanguages() const override {
    std::vector<std::string> out;
    for (const auto& es : layout_.streams)
      if (es.kind == EsKind::Audio && es.codecId != 0) out.push_back(es.language);
    return out;
  }

  // Another audio stream: the pipeline starts again where it was, with the
  // new stream's PID in the tuner's filter instead of the old one.
  Status selectAudio(size_t index) override {
    if (!tuner_) return plat::E_FAIL;
    const ElementaryStreamInfo* chosen = nullptr;
    size_t n = 0;
    for (const auto& es : layout_.streams) {
      if (es.kind != EsKind::Audio || es.codecId == 0) continue;
      if (n++ == index) {
        chosen = &es;
        break;
      }
    }
    if (!chosen) return plat::E_INVALIDARG;
    if (audio_ && audio_->pid == chosen->pid) return plat::S_OK;
    const uint32_t at = positionMs();
    const bool wasEnded = ended_;
    stopPipeline();
    if (audio_ && audio_->pid != layout_.pcrPid && (!video_ || audio_->pid != video_->pid))
      tuner_->removePid(audio_->pid);
    audio_ = *chosen;
    tuner_->addPid(audio_->pid);
    debugLine("audio stream " + std::to_string(audio_->pid) + " from " + std::to_string(at) + " ms");
    if (!restartAt(wasEnded ? durationMs() : at)) return plat::E_FAIL;
    if (running_ && pipeline_) pipeline_->setRunning(true);
    return plat::S_OK;
  }

  // ---- time-shift ----

  Status startTimeShift(const std::u16string& folder, uint32_t seconds) override {
    if (!live_ || !tuner_ || liveService_.multiplexPath.empty()) return plat::E_FAIL;
    if (shift_.active) return plat::S_FALSE;
    const std::u16string name = plat::joinDevicePath(folder, kTimeShiftFileName);
    const auto host = plat::toHostPath(name);
    if (!host) return plat::E_INVALIDARG;
    if (Status st = plat::checkFolderWritable(folder); plat::failed(st)) {
      debugLine("time-shift: the folder " + plat::utf16ToUtf8(folder) + " cannot be written");
      return st;
    }
    // Sized by the multiplex's byte rate (the service takes part of it), so
    // the configured seconds always fit.
    uint64_t fileBytes = 0;
    plat::FindEntry entry;
    if (plat::succeeded(plat::getFileInfo(liveService_.multiplexPath, &entry))) fileBytes = entry.size;
    const uint64_t length = std::max<uint64_t>(durationMs(), 1000);
    const uint64_t capacity = std::clamp<uint64_t>(fileBytes * seconds * 1000 / length * 5 / 4 + (1u << 20),
                                                   kTimeShiftMinBytes, kTimeShiftMaxBytes);
    plat::DiskSpace space;
    if (plat::succeeded(plat::diskFreeSpace(folder, &space)) && space.freeToCaller < capacity + kTimeShiftDiskReserve) {
      debugLine("time-shift: " + std::to_string((capacity + kTimeShiftDiskReserve) >> 20) + " MB needed in " +
                plat::utf16ToUtf8(folder) + ", " + std::to_string(space.freeToCaller >> 20) + " MB free");
      return plat::E_DISK_FULL;
    }
    if (Status st = shift_.buffer.open(*host, capacity); plat::failed(st)) {
      debugLine("time-shift: " + host->string() + " cannot be created");
      return st;
    }
    if (!capture_) {
      debugLine("time-shift: the broadcast cannot be followed");
      shift_.buffer.close();
      return plat::E_FAIL;
    }
    shift_.filling = true;
    shift_.active = true;
    shift_.limitMs = static_cast<uint64_t>(seconds) * 1000;
    shift_.startedMs = steadyMs();
    shift_.buffered = false;
    shift_.frozen = !running_;
    shift_.frozenAtMs = shift_.startedMs;
    return plat::S_OK;
  }

  void stopTimeShift() override {
    if (!shift_.active) return;
    const bool behind = shift_.buffered || shift_.frozen;
    endTimeShift();
    if (behind) {
      stopPipeline();
      if (running_) joinLive();
      if (running_ && pipeline_) pipeline_->setRunning(true);
    }
  }

  void timeShiftFigures(uint32_t* lengthMs, uint32_t* behindMs) override {
    uint64_t length = 0, behind = 0;
    if (shift_.active) {
      const uint64_t now = steadyMs();
      // Since it started, or since the oldest part the ring still holds.
      const uint64_t since = std::max(shift_.startedMs, shift_.buffer.oldestMs());
      length = std::min(shift_.limitMs, now - std::min(now, since));
      const uint64_t shown = shownMsLocked();
      behind = std::min(length, now > shown ? now - shown : 0);
    }
    if (lengthMs) *lengthMs = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
    if (behindMs) *behindMs = static_cast<uint32_t>(std::min<uint64_t>(behind, UINT32_MAX));
  }

  Status seekTimeShift(uint32_t behindMs) override {
    if (!shift_.active) return plat::E_FAIL;
    uint32_t length = 0;
    timeShiftFigures(&length, nullptr);
    const uint64_t behind = std::min(behindMs, length);
    const uint64_t now = steadyMs();
    if (behind == 0) {
      // Live again: straight from the tuner, the buffer goes on filling.
      stopPipeline();
      shift_.buffered = false;
      shift_.frozen = !running_;
      shift_.frozenAtMs = now;
      if (running_) joinLive();
    } else {
      playBufferFrom(now - behind);
    }
    if (running_ && pipeline_) pipeline_->setRunning(true);
    return plat::S_OK;
  }

  Status catchUp(uint32_t percent) override {
    if (!shift_.active) return plat::E_FAIL;
    if (percent <= 100 || percent > 400) return plat::E_INVALIDARG;
    if (!shift_.buffered || !pipeline_) return plat::S_FALSE;  // live already
    pipeline_->setSpeed(percent / 100.0);
    return plat::S_OK;
  }

  Status timeShiftTick() override {
    if (!shift_.active) return plat::S_OK;
    if (Status st = shift_.buffer.failure(); plat::failed(st)) {
      debugLine(st == plat::E_DISK_FULL ? "time-shift: the disk is full; time-shift ends"
                                        : "time-shift: the buffer cannot be written; time-shift ends");
      return st;
    }
    if (shift_.buffered && pipeline_ && pipeline_->speed() > 1.0) {
      uint32_t behind = 0;
      timeShiftFigures(nullptr, &behind);
      if (behind <= kCatchUpDoneMs) {
        // Caught up: live from the tuner at normal speed.
        stopPipeline();
        shift_.buffered = false;
        shift_.frozen = false;
        if (running_) joinLive();
        if (running_ && pipeline_) pipeline_->setRunning(true);
      }
    }
    return plat::S_OK;
  }

  bool reportsProgress() const override { return true; }
  void setProgressCallbacks(std::function<void()> firstFrame, std::function<void()> endOfStream) override {
    std::lock_guard lock(callbackMutex_);
    firstFrame_ = std::move(firstFrame);
    endOfStream_ = std::move(endOfStream);
  }
  void setAudioSettings(uint32_t channelMode, uint32_t volume, bool mute) override {
    audioSettings_.channelMode = channelMode;
    audioSettings_.volume = volume;
    audioSettings_.mute = mute;
  }

 private:
  // Bytes from the tuner: to the PAT/PMT reader while the service is looked
  // for, then to the current pipeline.
  size_t onData(const uint8_t* data, size_t length) {
    std::lock_guard lock(feedMutex_);
    if (discovery_) {
      discovery_->feed(data, length);
      discoveryCv_.notify_all();
      return length;
    }
    if (!pipeline_) return 0;  // offered again later
    const size_t taken = pipeline_->push(data, length);
    if (taken > 0 && options_.arrivals) options_.arrivals->block(serviceValue_);
    if (monitor_ && taken > 0) monitor_->feed(data, taken);
    return taken;
  }

  // From before the live point, so the key frame before it is decoded and
  // the first picture shown is the live one (no wait for the next key frame).
  void joinLive() {
    const uint64_t live = livePointMs();
    const uint64_t from = live > kJoinBackMs ? live - kJoinBackMs : 0;
    restartAt(from, nullptr, static_cast<double>(live - from) / 1000.0);
  }

  // Where (steady ms of the broadcast going on air) the picture on screen is.
  uint64_t shownMsLocked() {
    if (shift_.buffered) {
      const double elapsed = pipeline_ ? pipeline_->elapsed() : 0.0;
      return shift_.baseMs + static_cast<uint64_t>(elapsed * 1000.0);
    }
    return shift_.frozen ? shift_.frozenAtMs : steadyMs();
  }

  // Plays from the buffer, from the broadcast as it was at `atMs`: from a
  // little before it (the key frame before), showing pictures from it on.
  void playBufferFrom(uint64_t atMs) {
    stopPipeline();
    const uint64_t oldestMs = shift_.buffer.oldestMs();
    atMs = std::max(atMs, oldestMs);
    const uint64_t from = shift_.buffer.offsetAt(atMs > kJoinBackMs ? atMs - kJoinBackMs : 0);
    const uint64_t fromMs = shift_.buffer.end() == 0 ? atMs : std::min(atMs, shift_.buffer.timeAt(from));
    const double join = std::max(0.001, (static_cast<double>(atMs) - static_cast<double>(fromMs)) / 1000.0);
    shift_.buffered = true;
    shift_.frozen = false;
    shift_.baseMs = atMs;
    if (!makePipeline(join)) return;
    shift_.readerStop = false;
    shift_.reader = std::thread([this, from] { readBuffer(from); });
  }

  // Feeds the pipeline from the buffer: waits at its end for the broadcast
  // to go on, and skips ahead when the ring overwrote what it had not read.
  void readBuffer(uint64_t at) {
    std::vector<uint8_t> chunk(kBufferReadBytes);
    bool lostLogged = false;
    while (!shift_.readerStop) {
      if (const uint64_t oldest = shift_.buffer.oldest(); at < oldest) {
        if (!lostLogged) debugLine("time-shift: the buffer wrapped past the picture; going on from its oldest part");
        lostLogged = true;
        at = oldest;
      }
      size_t got = 0;
      if (plat::failed(shift_.buffer.read(at, chunk.data(), chunk.size(), &got)) || got == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      size_t done = 0;
      while (done < got && !shift_.readerStop) {
        size_t taken = 0;
        {
          std::lock_guard lock(feedMutex_);
          if (!pipeline_) break;
          taken = pipeline_->push(chunk.data() + done, got - done);
          // The buffer's bytes are what the tuner received: reception goes on.
          if (taken > 0 && options_.arrivals) options_.arrivals->block(serviceValue_);
          if (taken > 0 && monitor_) monitor_->feed(chunk.data() + done, taken);
        }
        done += taken;
        if (taken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      at += done;
    }
  }

  void endTimeShift() {
    if (!shift_.active) return;
    shift_.filling = false;  // (an append under way finishes before close() takes the buffer's lock)
    stopReader();
    shift_.buffer.close();
    shift_.active = false;
    shift_.buffered = false;
    shift_.frozen = false;
  }

  void stopReader() {
    shift_.readerStop = true;
    if (shift_.reader.joinable()) shift_.reader.join();
  }

  void onEnd() {
    std::lock_guard lock(feedMutex_);
    inputEnded_ = true;
    discoveryCv_.notify_all();
    if (pipeline_) pipeline_->endOfInput();
  }

  // Feeds the tuner's bytes to the reader until done() or the input ends.
  bool discover(const std::function<bool()>& done) {
    std::unique_lock lock(feedMutex_);
    inputEnded_ = false;
    lock.unlock();
    tuner_->deliver(true);
    lock.lock();
    const bool found = discoveryCv_.wait_for(lock, std::chrono::milliseconds(kDiscoveryTimeoutMs),
                                             [&] { return done() || inputEnded_; }) && done();
    lock.unlock();
    tuner_->deliver(false);
    return found;
  }

  // The recording's position the broadcast has reached now: it started at the
  // live epoch and repeats.
  uint64_t livePointMs() {
    const uint64_t length = durationMs();
    if (length == 0) return 0;
    const plat::FileTime now = plat::utcNow();
    const uint64_t since = now > liveEpoch_ ? (now - liveEpoch_) / plat::kFileTimePerMs : 0;
    return since % length;
  }

  Status openLocked(const std::u16string& devicePath, uint16_t program, std::string* why) {
    tuner_ = TunerFeed::open([this](const uint8_t* d, size_t n) { return onData(d, n); }, [this] { onEnd(); }, why);
    if (!tuner_) return plat::E_FAIL;
    {
      std::lock_guard lock(feedMutex_);
      discovery_ = std::make_unique<ProgramMapReader>(program);
    }
    if (Status st = tuner_->tune(devicePath); plat::failed(st)) {
      *why = st == plat::E_FILE_NOT_FOUND ? "the file does not exist" : "the file tuner cannot play the file";
      return st;
    }
    // PAT, then the PMT, each from the start of the file.
    tuner_->addPid(0);
    if (!discover([this] { return discovery_->pmtPid() != 0; })) {
      *why = "no program association table: not a transport stream, or an empty one";
      return plat::E_DATA_INVALID;
    }
    const uint16_t pmtPid = discovery_->pmtPid();
    tuner_->addPid(pmtPid);
    tuner_->seek(0);
    if (!discover([this] { return discovery_->complete(); })) {
      *why = "no program map table for program " + std::to_string(discovery_->layout().programNumber);
      return plat::E_DATA_INVALID;
    }
    {
      std::lock_guard lock(feedMutex_);
      layout_ = discovery_->layout();
      discovery_.reset();
    }
    const ElementaryStreamInfo* video = layout_.first(EsKind::Video);
    const ElementaryStreamInfo* audio = layout_.first(EsKind::Audio);
    for (const auto& es : layout_.streams)
      if ((es.kind == EsKind::Video || es.kind == EsKind::Audio) && es.codecId == 0)
        debugLine("stream " + std::to_string(es.pid) + " of type " + std::to_string(es.streamType) +
                  " has no decoder; left out");
    if (!video && !audio) {
      *why = "the service has no video or audio stream that can be decoded";
      return plat::E_DATA_INVALID;
    }
    if (!video) debugLine("the service has no video stream; sound only");
    if (!audio) debugLine("the service has no audio stream; picture only");
    video_ = video ? std::optional<ElementaryStreamInfo>(*video) : std::nullopt;
    audio_ = audio ? std::optional<ElementaryStreamInfo>(*audio) : std::nullopt;
    if (video_) tuner_->addPid(video_->pid);
    if (audio_) tuner_->addPid(audio_->pid);
    if (layout_.pcrPid != 0x1FFF && (!video_ || layout_.pcrPid != video_->pid) && (!audio_ || layout_.pcrPid != audio_->pid))
      tuner_->addPid(layout_.pcrPid);
    // The index gives the length; a file's index is built in the background.
    const auto until = SteadyClock::now() + std::chrono::milliseconds(kDurationWaitMs);
    while (durationMs() == 0 && SteadyClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (durationMs() == 0) debugLine("the file's length is not known");
    if (live_) {
      tuner_->setLoop(true);
      return plat::S_OK;  // the pipeline starts at the live point on start()
    }
    if (!restartAt(0, why)) return plat::E_DATA_INVALID;
    return plat::S_OK;
  }

  bool restartAt(uint64_t ms, std::string* why = nullptr, double joinAfterSeconds = 0) {
    stopPipeline();
    tuner_->seek(ms);
    if (!makePipeline(joinAfterSeconds, why)) return false;
    pipelineBase_ = ms;
    tuner_->deliver(true);
    return true;
  }

  // A new pipeline (the old one stopped) that the tuner or the buffer feeds.
  bool makePipeline(double joinAfterSeconds, std::string* why = nullptr) {
    stopPipeline();
    std::function<void()> first = [this] {
      std::lock_guard lock(callbackMutex_);
      if (firstFrame_) firstFrame_();
    };
    std::function<void()> end = [this] {
      ended_ = true;
      std::lock_guard lock(callbackMutex_);
      if (endOfStream_) endOfStream_();
    };
    auto next = std::make_unique<Pipeline>(layout_, video_ ? &*video_ : nullptr, audio_ ? &*audio_ : nullptr, screen_,
                                           audioSettings_, options_, std::move(first), std::move(end), joinAfterSeconds);
    std::string error;
    if (!next->start(&error)) {
      if (why) *why = error;
      debugLine(error);
      return false;
    }
    ended_ = false;
    screen_.captions->clear();
    {
      std::lock_guard lock(feedMutex_);
      pipeline_ = std::move(next);
      inputEnded_ = false;
      if (monitor_) monitor_->reset();
    }
    return true;
  }


  void stopPipeline() {
    stopReader();
    if (tuner_) tuner_->deliver(false);
    std::unique_ptr<Pipeline> old;
    {
      std::lock_guard lock(feedMutex_);
      old = std::move(pipeline_);
    }
    old.reset();  // joins its threads
  }

  DecodingOptions options_;
  std::unique_ptr<TunerFeed> tuner_;
  ServiceLayout layout_;
  std::optional<ElementaryStreamInfo> video_;
  std::optional<ElementaryStreamInfo> audio_;

  std::mutex feedMutex_;  // guards discovery_, pipeline_ (the pointer) and inputEnded_
  std::condition_variable discoveryCv_;
  std::unique_ptr<ProgramMapReader> discovery_;
  std::unique_ptr<Pipeline> pipeline_;
  std::unique_ptr<live::LiveMonitor> monitor_;  // live services only
  mutable live::StreamRecord record_;
  bool inputEnded_ = false;

  Screen screen_;
  AudioSettings audioSettings_;
  std::mutex callbackMutex_;
  std::function<void()> firstFrame_;
  std::function<void()> endOfStream_;
  LiveNews news_;
  bool running_ = false;
  bool live_ = false;
  plat::FileTime liveEpoch_ = 0;
  std::atomic<bool> ended_{false};
  uint64_t pipelineBase_ = 0;
  mutable uint64_t duration_ = 0;

  TimeShiftCapture::Service liveService_;
  std::unique_ptr<TimeShiftCapture> capture_;  // live: the broadcast as it goes on air
  struct TimeShift {
    bool active = false;
    live::TimeShiftBuffer buffer;
    std::atomic<bool> filling{false};  // the capture writes into the buffer
    uint64_t limitMs = 0;
    uint64_t startedMs = 0;
    bool buffered = false;   // the picture comes from the buffer
    uint64_t baseMs = 0;     // buffered: where the pipeline started
    bool frozen = false;     // live picture held (paused) at frozenAtMs
    uint64_t frozenAtMs = 0;
    std::thread reader;
    std::atomic<bool> readerStop{false};
  } shift_;
  uint32_t serviceValue_ = 1;  // the tuner value reported to the status monitor
  bool scrambled_ = false;     // the tuned service cannot be descrambled: nothing to watch
};

}  // namespace

std::unique_ptr<MediaPath> createDecodingPathInModule(DecodingOptions options) {
  // FFmpeg's own messages stay off the console; the path writes what matters
  // to the debug output itself.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (const char* audio = std::getenv("TUNORA_AUDIO"); audio && std::string_view(audio) == "silent")
    options.silentAudio = true;
  return std::make_unique<DecodingPath>(std::move(options));
}

}  // namespace zantsim
