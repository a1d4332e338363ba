// The engine as the program loads it: by module name, on the system clock,
// without ever touching the test interface. Its own thread runs the timed
// work and calls the sinks: a scan reaches its end, a played channel shows
// its first frame and a file reaches its end, with nobody pumping.
//
// This file must stay free of IZantTestControl: one call of it would switch
// the engine to calling-thread mode for the whole process. Files are real
// streams generated at test time; the sound goes to the silent output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/module.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "vexo/mc.h"
#include "zant/engine.h"
#include "media_fixture.h"

namespace {

using namespace zant;
using enginetest::MediaSpec;
using enginetest::makeStream;
using enginetest::writeMedia;

uint32_t msOf(const ZantTime& t) { return ((t.hour * 3600u + t.minute * 60u + t.second) * 1000u) + t.milliseconds; }

// Keeps the codes it receives and the threads they came on.
class WaitingSink final : public McObject<IZantMediaEventSink> {
 public:
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t, uintptr_t) override {
    std::lock_guard lock(mutex_);
    codes_.push_back(code);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
    return plat::S_OK;
  }
  // Generous: the machine may be loaded; nothing here measures time.
  bool waitFor(uint32_t code, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (uint32_t c : codes_)
        if (c == code) return true;
      return false;
    });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    codes_.clear();
    threads_.clear();
  }
  bool allFrom(std::thread::id notThis) {
    std::lock_guard lock(mutex_);
    for (auto id : threads_)
      if (id == notThis) return false;
    return !threads_.empty();
  }
  IZantMediaEventSink* sink() { return exposed(); }

 private:
  ~WaitingSink() override = default;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> codes_;
  std::vector<std::thread::id> threads_;
};

class EngineAsLoaded : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TUNORA_AUDIO", "silent", 1);
    root_ = std::filesystem::temp_directory_path() /
            ("zant-thread-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    plat::PathConfig cfg;
    cfg.deviceRoot = root_;
    cfg.programDir = root_ / "program";
    plat::configurePaths(cfg);
    module_ = plat::loadModule(std::string_view(kEngineModuleName));
    ASSERT_TRUE(module_);
    auto createPlayer = module_->function<ZantCreateMediaPlayerFn>(kFactoryMediaPlayer);
    auto createManager = module_->function<ZantCreateDeviceManagerFn>(kFactoryDeviceManager);
    ASSERT_TRUE(createPlayer && createManager);
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
    ASSERT_EQ(createManager(&IZantSourceDeviceManager::iid, manager_.putVoid(), 0), plat::S_OK);
  }
  void TearDown() override {
    // Sinks are borrowed: nothing may reach them once they are gone.
    if (player_) {
      player_->CloseSource();
      player_->Disconnect(nullptr, events_->sink());
    }
    player_.reset();
    manager_.reset();
    std::filesystem::remove_all(root_);
  }
  // The first device of a class (and of a kind, when given).
  McPtr<IZantSourceDevice> device(uint32_t cls, uint32_t kind = 0) {
    McPtr<IZantEnum> list;
    EXPECT_EQ(manager_->EnumDevices(cls, list.put()), plat::S_OK);
    for (;;) {
      IMcUnknown* item = nullptr;
      if (!list || list->Next(1, &item, nullptr) != plat::S_OK) return nullptr;
      auto dev = McPtr<IZantSourceDevice>::adopt(static_cast<IZantSourceDevice*>(item));
      uint32_t type = 0;
      dev->GetType(&type);
      if (kind == 0 || (type & ~kSourceClassMask) == kind) return dev;
    }
  }

  std::filesystem::path root_;
  plat::ModuleHandle module_;
  McPtr<IZantMediaPlayer> player_;
  McPtr<IZantSourceDeviceManager> manager_;
  McPtr<WaitingSink> events_ = McPtr<WaitingSink>::adopt(new WaitingSink());
  McPtr<WaitingSink> scan_ = McPtr<WaitingSink>::adopt(new WaitingSink());
};

TEST_F(EngineAsLoaded, ScanEndsAndTheChannelShowsItsFirstFrame) {
  auto tuner = device(kSourceClassLive);
  ASSERT_TRUE(tuner);
  auto& events = events_;
  ASSERT_EQ(player_->Open(tuner.get(), 0, nullptr, nullptr, events->sink()), plat::S_OK);
  McPtr<IZantServiceStreams> streams;
  ASSERT_EQ(player_->GetServiceStreams(streams.put()), plat::S_OK);
  auto channels = mcQuery<IZantChannelManager>(streams.get());
  ASSERT_TRUE(channels);

  auto& scan = scan_;
  ASSERT_EQ(channels->ScanRegion(81, 13, nullptr, scan->sink()), plat::S_OK);
  ASSERT_TRUE(scan->waitFor(kEvScanBegin));
  ASSERT_TRUE(scan->waitFor(kEvScanProgress));
  ASSERT_TRUE(scan->waitFor(kEvScanFinished)) << "the scan never ended";
  EXPECT_TRUE(scan->allFrom(std::this_thread::get_id())) << "scan events come from the engine's thread";
  uint32_t count = 0;
  ASSERT_EQ(channels->GetCount(&count), plat::S_OK);
  ASSERT_GT(count, 0u);

  // The first service with pictures (a radio service shows none).
  int32_t picture = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(count) && picture < 0; ++i) {
    ASSERT_EQ(channels->SelectByIndex(i), plat::S_OK);
    int32_t index = -1;
    McPtr<IZantChannel> channel;
    uint32_t type = 0;
    ASSERT_EQ(channels->GetCurrent(&index, channel.put()), plat::S_OK);
    ASSERT_EQ(channel->GetType(&type), plat::S_OK);
    if (type != kServiceDigitalAudio && type != kServiceData) picture = i;
  }
  ASSERT_GE(picture, 0) << "the line-up has no service with pictures";
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(events->waitFor(kEvFirstVideoFrame)) << "no first frame";
  EXPECT_TRUE(events->allFrom(std::this_thread::get_id()));
}

// Whether a library whose file name holds `part` is mapped in this process.
bool mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// FFmpeg and its dependencies are the decoding library's: loading the engine
// and listing its devices maps none of them; the first decoded file loads
// the decoding library, and FFmpeg with it.
TEST_F(EngineAsLoaded, TheDecoderLoadsWithTheFirstDecodedFile) {
  if (mapped("libZantDecode"))
    GTEST_SKIP() << "an earlier test of this process decoded a file already";
  EXPECT_FALSE(mapped("libavcodec")) << "the engine library maps FFmpeg at load";
  auto files = device(kSourceClassFile, kFileKindTransportStream);
  ASSERT_TRUE(files);
  EXPECT_FALSE(mapped("libavcodec"));
  MediaSpec spec;
  spec.seconds = 1.0;
  auto bytes = makeStream(spec, root_ / "work");
  ASSERT_FALSE(bytes.empty());
  const std::u16string path = writeMedia(root_, "first.ts", bytes);
  ASSERT_EQ(player_->Open(files.get(), 0, path.c_str(), nullptr, events_->sink()), plat::S_OK);
  EXPECT_TRUE(mapped("libZantDecode"));
  EXPECT_TRUE(mapped("libavcodec"));
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  EXPECT_TRUE(events_->waitFor(kEvFirstVideoFrame));
}

// A generated one-segment file, decoded: first frame, pause and resume, end
// of file, playing again, seeking, snapshots, closing and reopening.
TEST_F(EngineAsLoaded, ADecodedFilePlaysPausesSeeksAndEnds) {
  MediaSpec spec;
  spec.seconds = 2.0;
  auto bytes = makeStream(spec, root_ / "work");
  ASSERT_FALSE(bytes.empty());
  const std::u16string path = writeMedia(root_, "oneseg.ts", bytes);
  auto files = device(kSourceClassFile, kFileKindTransportStream);
  ASSERT_TRUE(files);
  auto& events = events_;
  ASSERT_EQ(player_->Open(files.get(), 0, path.c_str(), nullptr, events->sink()), plat::S_OK);
  auto seeking = mcQuery<IZantMediaSeeking>(player_.get());
  auto snapshot = mcQuery<IZantSnapshot>(player_.get());
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  ASSERT_TRUE(seeking && snapshot && settings);
  ZantTime t{};
  ASSERT_EQ(seeking->GetDuration(&t), plat::S_OK);
  EXPECT_NEAR(msOf(t), 2000, 250);
  std::filesystem::create_directories(root_ / "snaps");
  ASSERT_EQ(settings->SetString(kSetSnapshotPath, u"\\snaps"), plat::S_OK);
  EXPECT_EQ(snapshot->Take(1), plat::E_FAIL) << "no picture shown yet";

  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(events->waitFor(kEvFirstVideoFrame));
  // Pause holds the position; Pause again resumes.
  ASSERT_EQ(player_->Pause(), plat::S_OK);
  seeking->GetPosition(&t);
  const uint32_t held = msOf(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  seeking->GetPosition(&t);
  EXPECT_NEAR(msOf(t), held, 40);
  // The picture on screen, as a bitmap and as JPEG.
  ASSERT_EQ(snapshot->Take(1), plat::S_OK);
  ASSERT_EQ(snapshot->Take(3), plat::S_OK);
  size_t bmp = 0, jpg = 0;
  for (const auto& f : std::filesystem::directory_iterator(root_ / "snaps")) {
    bmp += f.path().extension() == ".bmp";
    jpg += f.path().extension() == ".jpg";
  }
  EXPECT_EQ(bmp, 1u);
  EXPECT_EQ(jpg, 1u);
  ASSERT_EQ(player_->Pause(), plat::S_OK);
  ASSERT_TRUE(events->waitFor(kEvEndOfFile)) << "the file never ended";
  int32_t state = -1;
  player_->GetState(&state, 0);
  EXPECT_EQ(state, kStateStopped);

  // Seeking: past the end is refused; to the end ends at once when running.
  ZantTime target{};
  target.second = 30;
  EXPECT_EQ(seeking->SetPosition(&target), plat::E_INVALIDARG);
  events->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(events->waitFor(kEvFirstVideoFrame)) << "plays again after its end";
  target = {};
  target.second = 1;
  ASSERT_EQ(seeking->SetPosition(&target), plat::S_OK);
  seeking->GetPosition(&t);
  EXPECT_GE(msOf(t), 950u);
  ASSERT_TRUE(events->waitFor(kEvEndOfFile));

  // Closed and opened again.
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
  events->clear();
  ASSERT_EQ(player_->Open(files.get(), 0, path.c_str(), nullptr, events->sink()), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(events->waitFor(kEvFirstVideoFrame));
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
}

// A decoded file with two audio streams: its channel lists both by language;
// switching one on with ApplyAudio keeps playing from the same position.
TEST_F(EngineAsLoaded, ADecodedFileOffersItsAudioStreams) {
  MediaSpec spec;
  spec.seconds = 3.0;
  spec.audioSource = "sine=frequency=440:sample_rate=48000";
  spec.secondAudioSource = "sine=frequency=1000:sample_rate=48000";
  auto bytes = makeStream(spec, root_ / "work");
  ASSERT_FALSE(bytes.empty());
  const std::u16string path = writeMedia(root_, "two_audio.ts", bytes);
  auto files = device(kSourceClassFile, kFileKindTransportStream);
  ASSERT_TRUE(files);
  ASSERT_EQ(player_->Open(files.get(), 0, path.c_str(), nullptr, events_->sink()), plat::S_OK);
  McPtr<IZantServiceStreams> streams;
  ASSERT_EQ(player_->GetServiceStreams(streams.put()), plat::S_OK);
  auto channels = mcQuery<IZantChannelManager>(streams.get());
  ASSERT_TRUE(channels);
  ASSERT_EQ(channels->SelectByIndex(0), plat::S_OK);
  McPtr<IZantChannel> channel;
  int32_t index = -1;
  ASSERT_EQ(channels->GetCurrent(&index, channel.put()), plat::S_OK);
  McPtr<IZantEnum> list;
  ASSERT_EQ(streams->EnumAudio(channel.get(), list.put()), plat::S_OK);
  std::vector<McPtr<IZantStream>> audio;
  std::vector<std::string> languages;
  for (IMcUnknown* item = nullptr; list->Next(1, &item, nullptr) == plat::S_OK;) {
    auto stream = mcQuery<IZantStream>(item);
    item->Release();
    char code[4] = {};
    stream->GetLanguageCode(code);
    languages.emplace_back(code, strnlen(code, 3));
    audio.push_back(stream);
  }
  EXPECT_EQ(languages, (std::vector<std::string>{"jpn", "eng"}));
  ASSERT_EQ(audio.size(), 2u);

  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(events_->waitFor(kEvFirstVideoFrame));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  auto seeking = mcQuery<IZantMediaSeeking>(player_.get());
  ZantTime t{};
  seeking->GetPosition(&t);
  const uint32_t before = msOf(t);
  audio[0]->SetDisabled(1);
  audio[1]->SetDisabled(0);
  ASSERT_EQ(streams->ApplyAudio(channel.get(), audio[0].get()), plat::S_OK);
  ASSERT_EQ(streams->ApplyAudio(channel.get(), audio[1].get()), plat::S_OK);
  seeking->GetPosition(&t);
  EXPECT_GE(msOf(t) + 100, before) << "the switch does not start the file again";
  int32_t state = -1;
  player_->GetState(&state, 0);
  EXPECT_EQ(state, kStateRunning);
  ASSERT_TRUE(events_->waitFor(kEvEndOfFile));
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
}

TEST_F(EngineAsLoaded, AFileThatIsNoStreamIsRefused) {
  std::filesystem::create_directories(root_ / "media");
  std::ofstream(root_ / "media" / "text.ts", std::ios::binary) << std::string(26000, 'x');
  auto files = device(kSourceClassFile, kFileKindTransportStream);
  ASSERT_TRUE(files);
  EXPECT_TRUE(plat::failed(player_->Open(files.get(), 0, u"\\media\\text.ts", nullptr, events_->sink())));
  ASSERT_TRUE(events_->waitFor(kEvNotSupported));
  int32_t state = -1;
  player_->GetState(&state, 0);
  EXPECT_EQ(state, kStateClosed);
}

}  // namespace
