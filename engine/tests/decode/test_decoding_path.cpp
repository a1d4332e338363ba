// The decoding path on generated streams, through the real file tuner plug-in
// (loaded by module name), with a silent audio output that keeps real time.
// Waits are generous: nothing here measures speed.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "../media_fixture.h"
#include "decode/queues.h"
#include "media_path.h"
#include "payload_cipher.h"
#include "plat/gfx/compositor.h"
#include "plat/gfx/image.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// What the path put out, as the taps saw it.
struct Captured {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int16_t> samples;  // interleaved stereo
  std::vector<double> samplePlaysAt;  // per block: play time of its first sample
  std::vector<size_t> blockStart;     // per block: index of its first frame in samples/2
  int32_t rate = 0;
  struct Picture {
    double shownAt;
    double mediaTime;
    double meanLuma;
    int32_t width;
    int32_t height;
  };
  std::vector<Picture> pictures;
  int firstFrames = 0;
  int ends = 0;
  void reset() {
    std::lock_guard lock(mutex);
    samples.clear();
    samplePlaysAt.clear();
    blockStart.clear();
    pictures.clear();
    rate = 0;
    firstFrames = 0;
    ends = 0;
  }
};

// The steady clock in seconds, as the frame tap gives the moments pictures are shown.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class DecodingPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeDeviceRoot("zdec");
    zantsim::DecodingOptions options;
    options.silentAudio = true;
    options.audioTap = [this](const int16_t* s, size_t frames, int32_t rate, int32_t channels, double playsAt) {
      std::lock_guard lock(out_.mutex);
      out_.rate = rate;
      out_.blockStart.push_back(out_.samples.size() / 2);
      out_.samplePlaysAt.push_back(playsAt);
      out_.samples.insert(out_.samples.end(), s, s + frames * static_cast<size_t>(channels));
    };
    options.frameTap = [this](int32_t w, int32_t h, const uint8_t* y, int32_t stride, double shownAt, double t) {
      double sum = 0;
      for (int32_t row = 0; row < h; ++row)
        for (int32_t x = 0; x < w; ++x) sum += y[static_cast<size_t>(row) * stride + x];
      std::lock_guard lock(out_.mutex);
      out_.pictures.push_back({shownAt, t, sum / (static_cast<double>(w) * h), w, h});
    };
    path_ = zantsim::createDecodingPath(options);
    path_->setProgressCallbacks(
        [this] {
          std::lock_guard lock(out_.mutex);
          ++out_.firstFrames;
          out_.changed.notify_all();
        },
        [this] {
          std::lock_guard lock(out_.mutex);
          ++out_.ends;
          out_.changed.notify_all();
        });
    path_->setAudioSettings(0, 100, false);
  }
  void TearDown() override {
    path_.reset();
    std::filesystem::remove_all(root_);
  }

  std::u16string media(const MediaSpec& spec, const std::string& name) {
    auto bytes = makeStream(spec, root_ / "work");
    EXPECT_FALSE(bytes.empty());
    return writeMedia(root_, name, bytes);
  }

  bool waitEnd(int ends = 1) {
    std::unique_lock lock(out_.mutex);
    return out_.changed.wait_for(lock, 60s, [&] { return out_.ends >= ends; });
  }
  bool waitFirstFrame() {
    std::unique_lock lock(out_.mutex);
    return out_.changed.wait_for(lock, 60s, [&] { return out_.firstFrames >= 1; });
  }

  // Where a recording's own first picture lies on the media clock (played
  // as a file once; the captured output is reset afterwards).
  bool recordingOrigin(const std::u16string& file, double* origin) {
    uint32_t duration = 0;
    if (path_->openFile(file, &duration) != plat::S_OK) return false;
    path_->start();
    if (!waitFirstFrame()) return false;
    {
      std::lock_guard lock(out_.mutex);
      *origin = out_.pictures.front().mediaTime;
    }
    path_->close();
    out_.reset();
    return true;
  }

  // The recording as a live one-segment service that went on air
  // `onAirSeconds` ago.
  static zantsim::ChannelInfo liveChannel(const std::u16string& file, double onAirSeconds) {
    zantsim::ChannelInfo channel;
    channel.serviceId = 1;
    channel.transportStreamId = 0x7FE0;
    channel.pmtPid = kPmtPid;
    channel.multiplexPath = file;
    channel.oneSegment = true;
    channel.liveEpochUtc = plat::utcNow() - static_cast<plat::FileTime>(onAirSeconds * 1000) * plat::kFileTimePerMs;
    return channel;
  }

  // Frequency of one channel of the captured samples, by zero crossings.
  double frequency(int channel, size_t skipFrames = 4800) {
    std::lock_guard lock(out_.mutex);
    const size_t frames = out_.samples.size() / 2;
    if (frames <= skipFrames + 4800 || out_.rate == 0) return 0;
    size_t crossings = 0;
    int16_t prev = out_.samples[skipFrames * 2 + channel];
    for (size_t i = skipFrames + 1; i < frames; ++i) {
      const int16_t cur = out_.samples[i * 2 + channel];
      if ((prev < 0) != (cur < 0)) ++crossings;
      prev = cur;
    }
    return crossings / 2.0 / (static_cast<double>(frames - skipFrames) / out_.rate);
  }

  std::filesystem::path root_;
  Captured out_;
  std::unique_ptr<zantsim::MediaPath> path_;
};

TEST_F(DecodingPathTest, PlaysAOneSegmentStreamToItsEnd) {
  MediaSpec spec;
  spec.seconds = 2.0;
  const auto file = media(spec, "oneseg.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  EXPECT_NEAR(duration, 2000, 250);
  path_->setVideoWindow(0, 100, 50, 480, 320);
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  ASSERT_TRUE(waitEnd()) << "the stream never ended";
  std::lock_guard lock(out_.mutex);
  // 2 s at 15 fps; on a slow machine (or under a sanitizer) late pictures are dropped.
  EXPECT_GE(out_.pictures.size(), 10u);
  EXPECT_EQ(out_.pictures.front().width, 320);
  EXPECT_EQ(out_.pictures.front().height, 240);
  EXPECT_EQ(out_.firstFrames, 1);
  // Pictures come at their times: two seconds of them take about two seconds.
  const double span = out_.pictures.back().shownAt - out_.pictures.front().shownAt;
  EXPECT_GT(span, 1.5);
  EXPECT_LT(span, 6.0);
  EXPECT_EQ(path_->positionMs(), path_->durationMs());
}

TEST_F(DecodingPathTest, ATwoSecondToneIsHeardAtItsFrequency) {
  MediaSpec spec;
  spec.video = "";
  spec.audioSource = "sine=frequency=1000:sample_rate=48000";
  const auto file = media(spec, "tone.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  path_->start();
  ASSERT_TRUE(waitEnd());
  EXPECT_NEAR(frequency(0), 1000.0, 15.0);
  EXPECT_NEAR(frequency(1), 1000.0, 15.0);
  std::lock_guard lock(out_.mutex);
  EXPECT_EQ(out_.rate, 48000);
  EXPECT_NEAR(static_cast<double>(out_.samples.size() / 2) / 48000.0, 2.0, 0.2);
}

// An encrypted recording plays through the file tuner's decryption when its
// key file lies beside it; without the key, or with another key, the bytes
// are no transport stream and the open fails.
TEST_F(DecodingPathTest, EncryptedRecordingsNeedTheirKeyFile) {
  MediaSpec spec;
  spec.seconds = 1.5;
  auto bytes = makeStream(spec, root_ / "work");
  ASSERT_GT(bytes.size(), tapfeed::kCipherUnit);
  const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  const tapfeed::Aes128 encrypt(key, tapfeed::Aes128::Direction::Encrypt);
  tapfeed::transformUnits(encrypt, bytes.data(), bytes.size());
  const auto file = writeMedia(root_, "secret.ts", bytes);
  struct Case {
    const char* what;
    std::string keyBytes;  // empty: no key file
    bool plays;
  } cases[] = {
      {"the right key", std::string(reinterpret_cast<const char*>(key), 16), true},
      {"no key file", "", false},
      {"another key", std::string(16, '\x5a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(root_ / "media" / "secret.key");
    if (!c.keyBytes.empty()) std::ofstream(root_ / "media" / "secret.key", std::ios::binary) << c.keyBytes;
    out_.reset();
    uint32_t duration = 0;
    const Status opened = path_->openFile(file, &duration);
    if (!c.plays) {
      EXPECT_TRUE(plat::failed(opened));
      continue;
    }
    ASSERT_EQ(opened, plat::S_OK);
    path_->start();
    ASSERT_TRUE(waitFirstFrame());
    ASSERT_TRUE(waitEnd());
    EXPECT_NEAR(frequency(0), 1000.0, 15.0);
    path_->close();
  }
}

// A file with two audio streams lists both; choosing the second plays its
// sound from where playback was, not from the start.
TEST_F(DecodingPathTest, AudioStreamChoiceGoesOnFromThePosition) {
  MediaSpec spec;
  spec.seconds = 4.0;
  spec.audioSource = "sine=frequency=440:sample_rate=48000";
  spec.secondAudioSource = "sine=frequency=1000:sample_rate=48000";
  const auto file = media(spec, "two_audio.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  const auto languages = path_->audioLanguages();
  ASSERT_TRUE(languages.has_value());
  EXPECT_EQ(*languages, (std::vector<std::string>{"jpn", "eng"}));
  EXPECT_EQ(path_->selectAudio(2), plat::E_INVALIDARG);
  EXPECT_EQ(path_->selectAudio(0), plat::S_OK);  // the one that plays: nothing to do

  path_->start();
  std::this_thread::sleep_for(1200ms);
  EXPECT_NEAR(frequency(0), 440.0, 15.0);
  const uint32_t before = path_->positionMs();
  EXPECT_GT(before, 500u);
  out_.reset();
  ASSERT_EQ(path_->selectAudio(1), plat::S_OK);
  EXPECT_GE(path_->positionMs() + 100, before) << "the choice does not start the file again";
  EXPECT_TRUE(path_->playing());
  ASSERT_TRUE(waitEnd());
  EXPECT_NEAR(frequency(0), 1000.0, 15.0);
  EXPECT_NEAR(frequency(1), 1000.0, 15.0);
  std::lock_guard lock(out_.mutex);
  // About what was left of the four seconds, not all four again.
  EXPECT_LT(static_cast<double>(out_.samples.size() / 2) / 48000.0, 3.6);
}

// Dual mono: the left channel carries the main sound, the right the sub sound.
TEST_F(DecodingPathTest, DualMonoChannelChoice) {
  MediaSpec spec;
  spec.video = "";
  spec.audioSource = "aevalsrc=sin(2*PI*1000*t)|sin(2*PI*3000*t):s=48000:c=stereo";
  const auto file = media(spec, "dualmono.ts");
  struct Case {
    uint32_t mode;
    double left;
    double right;
  };
  for (const Case c : {Case{0, 1000, 3000}, Case{1, 1000, 1000}, Case{2, 3000, 3000}}) {
    SCOPED_TRACE(c.mode);
    {
      std::lock_guard lock(out_.mutex);
      out_.samples.clear();
      out_.ends = 0;
    }
    uint32_t duration = 0;
    ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
    path_->setAudioSettings(c.mode, 100, false);
    path_->start();
    ASSERT_TRUE(waitEnd());
    EXPECT_NEAR(frequency(0), c.left, 40);
    EXPECT_NEAR(frequency(1), c.right, 40);
  }
}

TEST_F(DecodingPathTest, VolumeAndMuteScaleTheSamples) {
  MediaSpec spec;
  spec.video = "";
  spec.seconds = 1.0;
  const auto file = media(spec, "volume.ts");
  auto peak = [&] {
    std::lock_guard lock(out_.mutex);
    int p = 0;
    for (int16_t s : out_.samples) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
  };
  std::vector<int> peaks;
  struct Case {
    uint32_t volume;
    bool mute;
  };
  for (const Case c : {Case{100, false}, Case{50, false}, Case{100, true}, Case{0, false}}) {
    {
      std::lock_guard lock(out_.mutex);
      out_.samples.clear();
      out_.ends = 0;
    }
    uint32_t duration = 0;
    ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
    path_->setAudioSettings(0, c.volume, c.mute);
    path_->start();
    ASSERT_TRUE(waitEnd());
    peaks.push_back(peak());
  }
  ASSERT_GT(peaks[0], 1000);
  EXPECT_NEAR(static_cast<double>(peaks[1]) / peaks[0], 0.5, 0.05);
  EXPECT_EQ(peaks[2], 0);
  EXPECT_EQ(peaks[3], 0);
}

// A white frame and a click one second in: they reach the screen and the
// speaker within 40 ms of each other.
TEST_F(DecodingPathTest, FlashAndClickStayInSync) {
  MediaSpec spec;
  spec.seconds = 2.0;
  spec.videoSource =
      "color=c=black:s=320x240:r=15,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1.0,1.05)'";
  spec.audioSource = "aevalsrc='if(between(t,1.0,1.02),0.9*sin(2*PI*1000*t),0)':s=48000:c=stereo";
  const auto file = media(spec, "sync.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  path_->setVideoWindow(0, 0, 0, 320, 240);
  path_->start();
  ASSERT_TRUE(waitEnd());
  std::lock_guard lock(out_.mutex);
  double flashAt = -1;
  for (const auto& p : out_.pictures)
    if (p.meanLuma > 128 && flashAt < 0) flashAt = p.shownAt;
  ASSERT_GT(flashAt, 0) << "the white frame was never shown";
  double clickAt = -1;
  for (size_t b = 0; b < out_.blockStart.size() && clickAt < 0; ++b) {
    const size_t from = out_.blockStart[b];
    const size_t to = b + 1 < out_.blockStart.size() ? out_.blockStart[b + 1] : out_.samples.size() / 2;
    for (size_t i = from; i < to; ++i) {
      if (std::abs(static_cast<int>(out_.samples[i * 2])) > 8000) {
        clickAt = out_.samplePlaysAt[b] + static_cast<double>(i - from) / out_.rate;
        break;
      }
    }
  }
  ASSERT_GT(clickAt, 0) << "the click was never played";
  EXPECT_NEAR(flashAt, clickAt, 0.040);
}

TEST_F(DecodingPathTest, OtherCodecs) {
  struct Case {
    const char* video;
    const char* audio;
  };
  for (const Case c : {Case{"mpeg2", "mp2"}, Case{"h264", "ac3"}}) {
    SCOPED_TRACE(std::string(c.video) + "+" + c.audio);
    out_.reset();
    MediaSpec spec;
    spec.seconds = 1.0;
    spec.video = c.video;
    spec.audio = c.audio;
    spec.videoSource = "testsrc=size=720x480:rate=30";
    const auto file = media(spec, std::string(c.video) + c.audio + ".ts");
    uint32_t duration = 0;
    ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
    path_->start();
    ASSERT_TRUE(waitEnd());
    std::lock_guard lock(out_.mutex);
    EXPECT_GE(out_.pictures.size(), 20u);
    EXPECT_EQ(out_.pictures.front().width, 720);
    EXPECT_GT(out_.samples.size(), 48000u);
  }
}

TEST_F(DecodingPathTest, SeekingMovesThePosition) {
  MediaSpec spec;
  spec.seconds = 4.0;
  const auto file = media(spec, "seek.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  ASSERT_GT(duration, 3500u);
  path_->seek(2000);
  EXPECT_NEAR(path_->positionMs(), 2000, 100);
  path_->start();
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(path_->positionMs(), 2000u);
  EXPECT_LE(path_->positionMs(), 3900u);
  // To the end and past it: clamped, and the end comes.
  path_->seek(duration + 5000);
  ASSERT_TRUE(waitEnd());
  EXPECT_EQ(path_->positionMs(), path_->durationMs());
  // After the end, starting plays again from the beginning.
  {
    std::lock_guard lock(out_.mutex);
    out_.ends = 0;
  }
  path_->start();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(path_->positionMs(), 2000u);
  path_->seek(0);
  EXPECT_LT(path_->positionMs(), 300u);
}

// A live service is joined at the point the broadcast has reached: decoded
// from the key frame before it (two seconds apart here), the first picture
// shown is the one at the live point, and sound starts with it.
TEST_F(DecodingPathTest, LiveServiceJoinsAtTheLivePoint) {
  MediaSpec spec;
  spec.seconds = 12.0;
  spec.gop = 30;
  const auto file = media(spec, "live.ts");
  double origin = 0;
  ASSERT_TRUE(recordingOrigin(file, &origin));

  struct Case {
    double livePoint;  // seconds into the recording
  } cases[] = {{5.3}, {7.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.livePoint);
    out_.reset();
    const zantsim::ChannelInfo channel = liveChannel(file, c.livePoint);
    path_->tune(&channel);
    path_->start();
    ASSERT_TRUE(waitFirstFrame());
    std::this_thread::sleep_for(1500ms);
    path_->halt();  // (the taps take the lock below: the path's threads must not wait on it while it stops)
    {
      std::lock_guard lock(out_.mutex);
      ASSERT_FALSE(out_.pictures.empty());
      const double first = out_.pictures.front().mediaTime - origin;
      // Not before the live point (less the time the start took), and not a key frame later.
      EXPECT_GE(first, c.livePoint - 0.3);
      EXPECT_LE(first, c.livePoint + 0.5);
      // The pictures after it follow at their pace: no wait for sound from before the live point.
      ASSERT_GE(out_.pictures.size(), 5u);
      EXPECT_LT(out_.pictures[4].shownAt - out_.pictures.front().shownAt, 1.0);
      ASSERT_FALSE(out_.samplePlaysAt.empty());
      EXPECT_LT(std::abs(out_.samplePlaysAt.front() - out_.pictures.front().shownAt), 0.5);
    }
    path_->close();
  }
}

// Time-shift of a live service: the pictures after a seek, a pause and a
// catch-up come from the broadcast as it was at the place asked for.
TEST_F(DecodingPathTest, LiveTimeShiftPlaysTheBroadcastAsItWas) {
  MediaSpec spec;
  spec.seconds = 30.0;
  spec.gop = 30;
  const auto file = media(spec, "shift.ts");
  double origin = 0;
  ASSERT_TRUE(recordingOrigin(file, &origin));

  const zantsim::ChannelInfo channel = liveChannel(file, 1.0);
  const double onAirAt = steadySeconds() - 1.0;                          // where the recording's start went on air
  path_->tune(&channel);
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  std::filesystem::create_directories(root_ / "shift");
  ASSERT_EQ(path_->startTimeShift(u"\\shift", 60), plat::S_OK);
  EXPECT_TRUE(std::filesystem::exists(root_ / "shift" / "TimeShift.buf"));
  std::this_thread::sleep_for(4s);
  uint32_t length = 0, behind = 0;
  path_->timeShiftFigures(&length, &behind);
  EXPECT_GE(length, 3500u);
  EXPECT_EQ(behind, 0u);

  // Where the first picture shown since `out_.reset()` lies against the broadcast.
  auto firstShown = [&](double* recordingAt, double* wallAt) {
    std::unique_lock lock(out_.mutex);
    if (!out_.changed.wait_for(lock, 20s, [&] { return !out_.pictures.empty(); })) return false;
    *recordingAt = out_.pictures.front().mediaTime - origin;
    *wallAt = out_.pictures.front().shownAt;
    return true;
  };
  double at = 0, when = 0;
  // 3 s back: the broadcast of three seconds ago.
  out_.reset();
  ASSERT_EQ(path_->seekTimeShift(3000), plat::S_OK);
  ASSERT_TRUE(firstShown(&at, &when));
  EXPECT_NEAR(at, (when - onAirAt) - 3.0, 0.5);
  path_->timeShiftFigures(&length, &behind);
  EXPECT_NEAR(behind, 3000.0, 400.0);
  // Paused for 1.5 s: it goes on from the picture held, 4.5 s behind.
  std::this_thread::sleep_for(500ms);
  path_->halt();
  double held;
  {
    std::lock_guard lock(out_.mutex);
    held = out_.pictures.back().mediaTime - origin;
  }
  std::this_thread::sleep_for(1500ms);
  path_->timeShiftFigures(&length, &behind);
  EXPECT_NEAR(behind, 4500.0, 500.0);
  out_.reset();
  path_->start();
  ASSERT_TRUE(firstShown(&at, &when));
  EXPECT_NEAR(at, held, 0.5);
  // Three times as fast: live again within a few seconds, then the live picture.
  ASSERT_EQ(path_->catchUp(300), plat::S_OK);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(path_->timeShiftTick(), plat::S_OK);
    path_->timeShiftFigures(&length, &behind);
    if (behind == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(behind, 0u);
  out_.reset();
  std::this_thread::sleep_for(1s);
  {
    std::lock_guard lock(out_.mutex);
    ASSERT_FALSE(out_.pictures.empty());
    const auto& last = out_.pictures.back();
    EXPECT_NEAR(last.mediaTime - origin, last.shownAt - onAirAt, 0.5) << "live";
  }
  path_->stopTimeShift();
  EXPECT_FALSE(std::filesystem::exists(root_ / "shift" / "TimeShift.buf"));
  path_->timeShiftFigures(&length, &behind);
  EXPECT_EQ(length, 0u);
  path_->close();
}

// The parental block: no picture on the overlay, silence, no snapshot;
// lifted, the next picture is reported as a first frame.
TEST_F(DecodingPathTest, TheParentalBlockWithholdsPictureAndSound) {
  MediaSpec spec;
  spec.seconds = 6.0;
  const auto file = media(spec, "block.ts");
  uint32_t duration = 0;
  path_->setVideoWindow(0, 0, 0, 320, 240);
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(plat::videoOverlay().rect().empty());
  EXPECT_FALSE(path_->captureFrame().empty());
  path_->setBlocked(true);
  EXPECT_TRUE(plat::videoOverlay().rect().empty());
  EXPECT_TRUE(path_->captureFrame().empty()) << "no snapshot of a blocked programme";
  std::this_thread::sleep_for(500ms);  // what was queued before the block plays out
  {
    std::lock_guard lock(out_.mutex);
    out_.samples.clear();
    out_.firstFrames = 0;
  }
  std::this_thread::sleep_for(800ms);
  {
    std::lock_guard lock(out_.mutex);
    ASSERT_FALSE(out_.samples.empty());
    EXPECT_TRUE(std::all_of(out_.samples.begin(), out_.samples.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(out_.firstFrames, 0);
  }
  EXPECT_TRUE(plat::videoOverlay().rect().empty()) << "pictures while blocked stay off the screen";
  path_->setBlocked(false);
  ASSERT_TRUE(waitFirstFrame());
  EXPECT_FALSE(plat::videoOverlay().rect().empty());
  std::this_thread::sleep_for(500ms);
  std::lock_guard lock(out_.mutex);
  EXPECT_TRUE(std::any_of(out_.samples.end() - 4800, out_.samples.end(), [](int16_t v) { return v != 0; }));
}

// The queues' time bound follows the steps between timestamps, so a looped
// recording starting over (the clock going back) or a jump forward neither
// hides the time queued nor fills the queue at once.
TEST(PacketQueue, TheSpanFollowsTheStepsAcrossClockJumps) {
  struct Case {
    const char* what;
    std::vector<int64_t> dts;
    int64_t span;
  } cases[] = {
      {"steady pictures", {0, 6000, 12000, 18000}, 18000},
      {"the recording starts over", {2700000, 2706000, 2712000, 6000, 12000}, 6000 + 6000 + 6000},
      {"a jump forward counts one second at most", {0, 6000, 9000000, 9006000}, 6000 + 90000 + 6000},
      {"a packet without a timestamp", {0, AV_NOPTS_VALUE, 12000}, 12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zantsim::decode::PacketQueue q(1u << 30, 3 * 90000);
    for (int64_t dts : c.dts) {
      AVPacket* p = av_packet_alloc();
      p->dts = dts;
      ASSERT_TRUE(q.push(p));
    }
    EXPECT_EQ(q.span(), c.span);
    // Taking the first packet takes its step to the next off the span.
    AVPacket* first = nullptr;
    ASSERT_TRUE(q.pop(&first));
    av_packet_free(&first);
    EXPECT_LE(q.span(), c.span);
    while (q.span() > 0) {
      AVPacket* p = nullptr;
      ASSERT_TRUE(q.pop(&p));
      av_packet_free(&p);
    }
  }
  // Full at three seconds of steps however the clock jumped before.
  zantsim::decode::PacketQueue q(1u << 30, 3 * 90000);
  AVPacket* p = av_packet_alloc();
  p->dts = 2700000;
  ASSERT_TRUE(q.push(p));
  for (int i = 1; i <= 45; ++i) {  // back to 0, then three seconds of pictures
    p = av_packet_alloc();
    p->dts = (i - 1) * 6000;
    ASSERT_TRUE(q.push(p));
  }
  EXPECT_EQ(q.span(), 44 * 6000);
  std::thread producer([&] {
    for (int i = 46; i < 50; ++i) {
      AVPacket* more = av_packet_alloc();
      more->dts = (i - 1) * 6000;
      q.push(more);  // waits while the queue is full
    }
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(q.span(), 3 * 90000 + 6000) << "the producer is held back";
  q.abort();
  producer.join();
}

TEST_F(DecodingPathTest, PausingHoldsTheClock) {
  MediaSpec spec;
  spec.seconds = 3.0;
  const auto file = media(spec, "pause.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  std::this_thread::sleep_for(500ms);
  path_->halt();
  const uint32_t held = path_->positionMs();
  std::this_thread::sleep_for(500ms);
  EXPECT_NEAR(path_->positionMs(), held, 30);
  EXPECT_FALSE(path_->playing());
  path_->start();
  ASSERT_TRUE(waitEnd());
}

// Two recordings glued together: the clock jumps back at the seam and the
// whole plays through without a stall.
TEST_F(DecodingPathTest, GluedRecordingsPlayThrough) {
  MediaSpec spec;
  spec.seconds = 1.5;
  auto a = makeStream(spec, root_ / "work");
  auto b = makeStream(spec, root_ / "work");
  ASSERT_FALSE(a.empty() || b.empty());
  a.insert(a.end(), b.begin(), b.end());
  const auto file = writeMedia(root_, "glued.ts", a);
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  const auto startedAt = std::chrono::steady_clock::now();
  path_->start();
  ASSERT_TRUE(waitEnd());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
  std::lock_guard lock(out_.mutex);
  // Both halves shown: pictures of the second half come after the seam.
  ASSERT_GE(out_.pictures.size(), 10u);
  EXPECT_GT(out_.pictures.back().mediaTime - out_.pictures.front().mediaTime, 2.0);
  EXPECT_LT(took, 10.0) << "no stall at the seam";
  // Media time keeps going forward across the seam.
  for (size_t i = 1; i < out_.pictures.size(); ++i) EXPECT_GE(out_.pictures[i].mediaTime, out_.pictures[i - 1].mediaTime - 0.2);
}

TEST_F(DecodingPathTest, SnapshotIsThePictureOnScreen) {
  MediaSpec spec;
  spec.seconds = 1.0;
  spec.videoSource = "color=c=0xC02020:s=320x180:r=15";
  const auto file = media(spec, "red.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  EXPECT_TRUE(path_->captureFrame().empty()) << "nothing shown yet";
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  const std::string bmp = path_->captureFrame();
  plat::Image image;
  ASSERT_FALSE(plat::failed(plat::decodeBmp(bmp, &image)));
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 180);
  const uint32_t px = image.pixels.pixel(160, 90);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0xC0, 12);
  EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 0x20, 12);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x20, 12);
}

// A 16:9 picture in a 4:3 area keeps its shape: black bars above and below.
TEST_F(DecodingPathTest, OverlayKeepsTheAspectRatio) {
  MediaSpec spec;
  spec.seconds = 1.0;
  spec.videoSource = "color=c=white:s=320x180:r=15";
  const auto file = media(spec, "wide.ts");
  uint32_t duration = 0;
  ASSERT_EQ(path_->openFile(file, &duration), plat::S_OK);
  path_->setVideoWindow(0, 0, 0, 400, 300);
  path_->start();
  ASSERT_TRUE(waitFirstFrame());
  plat::Surface frame;
  frame.reset(800, 480, plat::makePixel(0, 16, 0));  // the key colour everywhere
  plat::videoOverlay().composeInto(&frame);
  auto luma = [&](int x, int y) { return static_cast<int>((frame.pixel(x, y) >> 8) & 0xFF); };
  EXPECT_GT(luma(200, 150), 200) << "picture in the middle";
  EXPECT_LT(luma(200, 10), 40) << "bar above";
  EXPECT_LT(luma(200, 290), 40) << "bar below";
  EXPECT_GT(luma(5, 150), 200) << "full width";
}

// Bad input: each gives a failure status or plays what can be played, never
// a crash or a hang.
TEST_F(DecodingPathTest, BadInput) {
  MediaSpec good;
  good.seconds = 1.5;
  const tsgen::Bytes stream = makeStream(good, root_ / "work");
  ASSERT_FALSE(stream.empty());
  MediaSpec audioOnly = good;
  audioOnly.video = "";
  MediaSpec videoOnly = good;
  videoOnly.audio = "";
  MediaSpec unknownCodec = good;
  unknownCodec.video = "";
  unknownCodec.audioStreamType = 0x99;
  struct Case {
    const char* name;
    tsgen::Bytes bytes;
    bool opens;
  };
  tsgen::Bytes corrupt = stream;
  for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 20000 && i < corrupt.size(); ++i)
    corrupt[i] = static_cast<uint8_t>(i * 131);
  tsgen::Bytes noise(300000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  std::vector<Case> cases = {
      {"zero length", {}, false},
      {"not a transport stream", noise, false},
      {"truncated mid-packet", tsgen::Bytes(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2 + 77)), true},
      {"corrupt middle", corrupt, true},
      {"no video", makeStream(audioOnly, root_ / "work"), true},
      {"no audio", makeStream(videoOnly, root_ / "work"), true},
      {"unknown codec only", makeStream(unknownCodec, root_ / "work"), false},
  };
  const char* only = std::getenv("BAD_INPUT_CASE");
  for (const Case& c : cases) {
    if (only && std::string(only) != c.name) continue;
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(out_.mutex);
      out_.ends = 0;
    }
    const auto file = writeMedia(root_, "bad.ts", c.bytes);
    uint32_t duration = 0;
    const Status st = path_->openFile(file, &duration);
    if (!c.opens) {
      EXPECT_TRUE(plat::failed(st));
      continue;
    }
    ASSERT_EQ(st, plat::S_OK);
    path_->start();
    EXPECT_TRUE(waitEnd()) << "plays to an end";
    path_->close();
  }
  uint32_t duration = 0;
  EXPECT_EQ(path_->openFile(u"\\media\\absent.ts", &duration), plat::E_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace enginetest
