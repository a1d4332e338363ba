// Player states, file playback, recording, time-shift, snapshots and the
// engine thread.
#include <atomic>
#include <cstring>
#include <fstream>

#include "engine_fixture.h"
#include "plat/gfx/compositor.h"
#include "plat/sync.h"

namespace enginetest {
namespace {

using namespace zant;

// Reads the player's state through GetState; if GetState does not write its output, the -1 it was
// set to is returned.
int32_t stateOf(IZantMediaPlayer* p) {
  int32_t s = -1;
  p->GetState(&s, 0);
  return s;
}

// Flattens a ZantTime into milliseconds so the tests can compare times as one number; for example,
// 0:01:02 plus 500 ms gives (62 × 1000) + 500 = 62500.
uint32_t ms(const ZantTime& t) { return ((t.hour * 3600u + t.minute * 60u + t.second) * 1000u) + t.milliseconds; }

// Walks a live player through its states: stopped after open, running, paused, running again,
// stopped, then closed. Run is accepted only while a channel is selected and the source is open.
TEST_F(EngineTest, LiveStatesFollowOneTable) {
  openLive();
  EXPECT_EQ(stateOf(player_.get()), kStateStopped);
  EXPECT_EQ(player_->Run(0), plat::E_FAIL);  // no channel yet
  tokyoLineUp();
  channels_->SelectByIndex(1);
  // Clears the events from the channel selection, so the first recorded event is the one Run
  // sends.
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  EXPECT_EQ(stateOf(player_.get()), kStateRunning);
  ASSERT_EQ(sink_->events().front().code, kEvStateChanged);
  EXPECT_EQ(sink_->events().front().p1, static_cast<uintptr_t>(kStateRunning));
  // Simulated time moves on by 300 ms, which is enough for the first picture to be reported
  // exactly once.
  advance(300);
  EXPECT_EQ(sink_->count(kEvFirstVideoFrame), 1u);
  ASSERT_EQ(player_->Pause(), plat::S_OK);
  EXPECT_EQ(stateOf(player_.get()), kStatePaused);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  EXPECT_EQ(stateOf(player_.get()), kStateStopped);
  uint32_t caps = 0;
  player_->GetCapabilities(&caps);
  EXPECT_TRUE(caps & kCapPlayLive);
  // A live source offers live play but no seeking.
  EXPECT_FALSE(caps & kCapSeek);
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
  EXPECT_EQ(stateOf(player_.get()), kStateClosed);
  // Once the source is closed, Run fails again, as it did before any channel was selected.
  EXPECT_EQ(player_->Run(0), plat::E_FAIL);
}

// The simulated live picture is a test card on the overlay plane, in the
// video area, while a service with pictures is tuned and video is shown;
// hiding the video, a radio service and closing the source take it off (the
// plane is the process's: nothing of it may stay behind). A radio service
// reports no first picture, so the video window does not key a picture that
// never comes.
TEST_F(EngineTest, SimulatedLivePictureIsATestCardOnTheOverlay) {
  // The overlay plane belongs to the process, so its rectangle and picture are emptied first; a
  // leftover from another test would otherwise show up in the checks.
  plat::VideoOverlay& overlay = plat::videoOverlay();
  overlay.setRect(plat::Rect{});
  overlay.clear();
  openLive();
  ASSERT_EQ(player_->SetVideoWindow(0, 10, 20, 400, 300), plat::S_OK);
  tokyoLineUp();
  // Fills an 800×480 surface with the key colour and lets the overlay draw over it. Pixels outside
  // the overlay rectangle therefore keep the key colour (0,16,0), which reads back as 0x001000.
  auto composed = [&] {
    plat::Surface frame;
    frame.reset(800, 480, plat::makePixel(0, 16, 0));  // the key colour everywhere
    overlay.composeInto(&frame);
    return frame;
  };
  // Keeps the low 24 bits of a pixel, so comparisons ignore the top byte.
  auto rgb = [](plat::Pixel p) { return p & 0xFFFFFFu; };

  ASSERT_EQ(channels_->SelectByIndex(1), plat::S_OK);
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  advance(300);
  EXPECT_EQ(sink_->count(kEvFirstVideoFrame), 1u);
  ASSERT_TRUE(overlay.hasFrame());
  EXPECT_EQ(overlay.rect(), plat::Rect::fromXYWH(10, 20, 400, 300));
  {
    const plat::Surface frame = composed();
    // The video area spans x 10 to 410 and y 20 to 320. Pixel (15,30) lies 5 px inside its left
    // edge, (405,30) lies 5 px inside its right edge, and (5,30) lies left of the area.
    EXPECT_EQ(rgb(frame.pixel(15, 30)), 0xC0C0C0u) << "the grey bar at the left";
    EXPECT_EQ(rgb(frame.pixel(405, 30)), 0x0000C0u) << "the blue bar at the right";
    EXPECT_EQ(rgb(frame.pixel(5, 30)), 0x001000u) << "outside the video area the key colour stays";
  }

  auto propertySet = mcQuery<IZantPropertySet>(player_.get());
  ASSERT_TRUE(propertySet);
  uint32_t hidden = 0, shown = 1;
  // A value of 0 for kPropSetVideo hides the video and empties the overlay rectangle; a value of 1
  // restores the window set earlier.
  ASSERT_EQ(propertySet->Set(kPropSetVideo, 1, &hidden, sizeof(hidden)), plat::S_OK);
  EXPECT_TRUE(overlay.rect().empty());
  ASSERT_EQ(propertySet->Set(kPropSetVideo, 1, &shown, sizeof(shown)), plat::S_OK);
  EXPECT_EQ(overlay.rect(), plat::Rect::fromXYWH(10, 20, 400, 300));

  // Index 0 of the Tokyo line-up is a radio service.
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  // The player is stopped before the radio service is selected, so the following Run starts a
  // fresh service.
  ASSERT_EQ(channels_->SelectByIndex(0), plat::S_OK);
  uint32_t type = 0;
  int32_t index = -1;
  McPtr<IZantChannel> radio;
  ASSERT_EQ(channels_->GetCurrent(&index, radio.put()), plat::S_OK);
  ASSERT_EQ(radio->GetType(&type), plat::S_OK);
  ASSERT_EQ(type, kServiceDigitalAudio);
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  advance(300);
  // With no picture to show, no first-frame event arrives, and the overlay has neither an area nor
  // a frame.
  EXPECT_EQ(sink_->count(kEvFirstVideoFrame), 0u);
  EXPECT_TRUE(overlay.rect().empty());
  EXPECT_FALSE(overlay.hasFrame());

  // The player is still running on the radio service, so choosing the picture service again puts a
  // frame on the overlay at once, without advancing time.
  ASSERT_EQ(channels_->SelectByIndex(1), plat::S_OK);
  EXPECT_TRUE(overlay.hasFrame());
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
  EXPECT_TRUE(overlay.rect().empty());
  EXPECT_FALSE(overlay.hasFrame());
}

// Writes a file of 0x47 bytes under the test root and opens it through the file source. The data
// rate is 52000 bytes per second, so 520000 bytes play for 10 s.
class FilePlayback : public EngineTest {
 protected:
  // A 520,000-byte file plays for 10 s at the simulated one-segment rate.
  std::u16string makeFile(const char* name, size_t bytes) {
    std::filesystem::create_directories(root_ / "media");
    std::ofstream(root_ / "media" / name, std::ios::binary) << std::string(bytes, '\x47');
    // Returns the engine's own path form, with backslashes and the media folder as its root.
    return u"\\media\\" + plat::utf8ToUtf16(name);
  }
  void openFile(const std::u16string& path) {
    // Each call creates a fresh player. Open's result is stored rather than asserted, so tests can
    // check failure codes such as the missing-file case.
    ASSERT_EQ(createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
    auto src = device(kSourceClassFile, kFileKindTransportStream);
    ASSERT_TRUE(src);
    openResult_ = player_->Open(src.get(), 0, path.c_str(), nullptr, sink_->sink());
    seeking_ = mcQuery<IZantMediaSeeking>(player_.get());
  }
  // Starts as a failure, so a test that never reaches Open cannot read success.
  Status openResult_ = plat::E_FAIL;
  McPtr<IZantMediaSeeking> seeking_;
};

TEST_F(FilePlayback, DurationPositionSeekAndEndOfFile) {
  openFile(makeFile("rec.ts", 520000));
  ASSERT_EQ(openResult_, plat::S_OK);
  ASSERT_TRUE(seeking_);
  ZantTime t{};
  ASSERT_EQ(seeking_->GetDuration(&t), plat::S_OK);
  // 520000 bytes / 52000 bytes per second = 10 s = 10000 ms.
  EXPECT_EQ(ms(t), 10000u);
  // The file carries one service, named after the file.
  ASSERT_EQ(player_->GetServiceStreams(streams_.put()), plat::S_OK);
  // The channel manager is reached through the stream object the player returned.
  channels_ = mcQuery<IZantChannelManager>(streams_.get());
  uint32_t n = 0;
  channels_->GetCount(&n);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  advance(4000);
  seeking_->GetPosition(&t);
  EXPECT_EQ(ms(t), 4000u);
  ZantTime target{};
  target.second = 8;
  // A seek to 8 s lies within the 10 s duration; 11 s is beyond it and is refused. The failed seek
  // leaves the position at 8 s, so 1900 ms later (9.9 s) the file has not ended, but 200 ms after
  // that it has.
  ASSERT_EQ(seeking_->SetPosition(&target), plat::S_OK);
  target.second = 11;
  EXPECT_EQ(seeking_->SetPosition(&target), plat::E_INVALIDARG);
  sink_->clear();
  advance(1900);
  EXPECT_EQ(sink_->count(kEvEndOfFile), 0u);
  advance(200);
  ASSERT_EQ(sink_->count(kEvEndOfFile), 1u);
  // The end of the file stops the player and leaves the position at the full duration.
  EXPECT_EQ(stateOf(player_.get()), kStateStopped);
  seeking_->GetPosition(&t);
  EXPECT_EQ(ms(t), 10000u);
  // Pause freezes the position.
  target.second = 1;
  // Seeks to 1 s while stopped and then runs for 1 s, reaching 2 s. The 5 s spent paused adds
  // nothing.
  seeking_->SetPosition(&target);
  player_->Run(0);
  advance(1000);
  player_->Pause();
  advance(5000);
  seeking_->GetPosition(&t);
  EXPECT_EQ(ms(t), 2000u);
}

// Pause toggles, Suspend only pauses, and the capability word offers play
// while nothing plays and pause while it plays, re-sent with each change.
TEST_F(FilePlayback, PlayPauseAndSuspendByState) {
  openFile(makeFile("rec.ts", 520000));
  ASSERT_EQ(openResult_, plat::S_OK);
  enum class Op { Run, Pause, Suspend, Stop };
  struct Step {
    const char* what;
    Op op;
    Status result;
    int32_t state;
  };
  // Each row gives an operation, the code it must return and the state that must follow it. Pause
  // from running pauses and Pause from paused resumes; Suspend from paused returns S_FALSE and
  // changes nothing.
  const Step steps[] = {
      {"pause while stopped", Op::Pause, plat::E_FAIL, kStateStopped},
      {"suspend while stopped", Op::Suspend, plat::E_FAIL, kStateStopped},
      {"run", Op::Run, plat::S_OK, kStateRunning},
      {"pause", Op::Pause, plat::S_OK, kStatePaused},
      {"pause again resumes", Op::Pause, plat::S_OK, kStateRunning},
      {"suspend", Op::Suspend, plat::S_OK, kStatePaused},
      {"suspend again stays paused", Op::Suspend, plat::S_FALSE, kStatePaused},
      {"run resumes", Op::Run, plat::S_OK, kStateRunning},
      {"stop", Op::Stop, plat::S_OK, kStateStopped},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The state before the step decides whether events are expected at all.
    const int32_t before = stateOf(player_.get());
    sink_->clear();
    // Starts as a code no row expects, so an operation the switch does not handle fails the
    // comparison.
    Status r = plat::E_UNEXPECTED;
    switch (s.op) {
      case Op::Run: r = player_->Run(0); break;
      case Op::Pause: r = player_->Pause(); break;
      case Op::Suspend: r = player_->Suspend(); break;
      case Op::Stop: r = player_->Stop(); break;
    }
    EXPECT_EQ(r, s.result);
    ASSERT_EQ(stateOf(player_.get()), s.state);
    uint32_t caps = 0;
    ASSERT_EQ(player_->GetCapabilities(&caps), plat::S_OK);
    const bool running = s.state == kStateRunning;
    // The file source offers play exactly while the player is not running, and pause exactly while
    // it is running.
    EXPECT_EQ((caps & kCapPlayFile) != 0, !running);
    EXPECT_EQ((caps & kCapPause) != 0, running);
    if (s.state != before) {
      // The new state, then the word that goes with it.
      auto events = sink_->events();
      ASSERT_GE(events.size(), 2u);
      EXPECT_EQ(events[0].code, kEvStateChanged);
      EXPECT_EQ(events[0].p1, static_cast<uintptr_t>(s.state));
      EXPECT_EQ(events[1].code, kEvCapabilities);
      // The word sent with the event must match the one GetCapabilities returns afterwards.
      EXPECT_EQ(events[1].p2, caps);
    } else {
      // Failed calls and the S_FALSE suspend leave the state as it was, and must send no state
      // event.
      EXPECT_EQ(sink_->count(kEvStateChanged), 0u);
    }
  }
  // Paused time does not count: the position moves only while running.
  player_->Run(0);
  advance(1000);
  player_->Suspend();
  advance(3000);
  player_->Pause();
  advance(500);
  ZantTime t{};
  seeking_->GetPosition(&t);
  // 1000 ms running, plus 3000 ms suspended that do not count, plus 500 ms after Pause resumes,
  // gives 1500 ms.
  EXPECT_EQ(ms(t), 1500u);
}

TEST_F(FilePlayback, MissingFileIsReportedThroughEvents) {
  openFile(u"\\media\\absent.ts");
  // The missing file fails Open with its own code, raises one kEvNotSupported event and leaves the
  // player closed.
  EXPECT_EQ(openResult_, plat::E_FILE_NOT_FOUND);
  EXPECT_EQ(sink_->count(kEvNotSupported), 1u);
  EXPECT_EQ(stateOf(player_.get()), kStateClosed);
}

// Each test starts with a live player tuned to index 1 but not running, and holds the settings and
// recorder interfaces taken from that player.
class Recording : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    openLive();
    tokyoLineUp();
    channels_->SelectByIndex(1);
    settings_ = mcQuery<IZantPlayerSettings>(player_.get());
    recorder_ = mcQuery<IZantRecorder>(player_.get());
    ASSERT_TRUE(settings_ && recorder_);
  }
  McPtr<IZantPlayerSettings> settings_;
  McPtr<IZantRecorder> recorder_;
};

TEST_F(Recording, MissingFolderIsRefusedWithItsCode) {
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  settings_->SetString(kSetRecordPath, u"\\nowhere");
  // The refusal leaves the player running rather than recording.
  EXPECT_EQ(recorder_->Start(), plat::E_FOLDER_MISSING);
  EXPECT_EQ(stateOf(player_.get()), kStateRunning);
}

TEST_F(Recording, WritesAGrowingFileUntilStopped) {
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  std::u16string dir = folder("Recorder");
  settings_->SetString(kSetRecordPath, dir.c_str());
  std::u16string created;
  // The path of the created file arrives in p1 as a UTF-16 string; assigning it to created copies
  // the text.
  sink_->hook = [&](uint32_t code, uintptr_t p1, uintptr_t) {
    if (code == kEvRecordFileCreated) created = reinterpret_cast<const char16_t*>(p1);
  };
  ASSERT_EQ(recorder_->Start(), plat::S_OK);
  EXPECT_EQ(stateOf(player_.get()), kStateRecording);
  ASSERT_FALSE(created.empty());
  // Turns the engine path into a path on the host file system so its size can be read.
  auto host = plat::toHostPath(created);
  ASSERT_TRUE(host);
  advance(2000);
  uint64_t early = std::filesystem::file_size(*host);
  advance(3200);  // ends between two writer ticks
  uint64_t later = std::filesystem::file_size(*host);
  EXPECT_GT(early, 0u);
  EXPECT_GT(later, early);
  // Channel changes are refused while recording.
  EXPECT_EQ(channels_->SelectByIndex(2), plat::E_FAIL);
  sink_->clear();
  ASSERT_EQ(recorder_->Stop(), plat::S_OK);
  EXPECT_EQ(sink_->count(kEvRecordStopped), 1u);
  EXPECT_EQ(stateOf(player_.get()), kStateRunning);
  uint64_t size = std::filesystem::file_size(*host);
  EXPECT_EQ(size % 188, 0u);
  // 5200 ms × 52000 bytes per second / 1000 = 270400 bytes. Whole 188-byte packets of that are
  // 1438 × 188 = 270344 bytes.
  EXPECT_EQ(size, 5200u * 52000u / 1000u / 188u * 188u);  // a requested stop keeps everything up to now
  std::ifstream in(*host, std::ios::binary);
  EXPECT_EQ(in.get(), 0x47);  // transport-stream sync byte
  // With nothing recording, Stop returns S_FALSE.
  EXPECT_EQ(recorder_->Stop(), plat::S_FALSE);
}

TEST_F(Recording, FileSizeLimitStopsWithItsCode) {
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  std::u16string dir = folder("Recorder");
  settings_->SetString(kSetRecordPath, dir.c_str());
  // A 1 MB limit is 1048576 bytes, which takes about 20.2 s at 52000 bytes per second, so it falls
  // inside the 25 s advanced below.
  ASSERT_EQ(settings_->SetDWORD(kSetFileLimitMb, 1), plat::S_OK);
  ASSERT_EQ(recorder_->Start(), plat::S_OK);
  sink_->clear();
  advance(25000, 500);
  std::vector<uint32_t> codes = sink_->codes();
  auto limit = std::find(codes.begin(), codes.end(), kEvRecordFileLimit);
  ASSERT_NE(limit, codes.end());
  // The limit event must come directly before the stop event. Afterwards the player is back to
  // running.
  EXPECT_EQ(*(limit + 1), kEvRecordStopped);
  EXPECT_EQ(stateOf(player_.get()), kStateRunning);
  uint64_t bytes = 0;
  recorder_->GetBytesWritten(&bytes);
  EXPECT_GE(bytes, 1024u * 1024u);
  // The file may overshoot the limit, but by less than one second of data (52000 bytes).
  EXPECT_LT(bytes, 1024u * 1024u + 52000u);
}

TEST_F(Recording, DiskLimitCountsEveryRecording) {
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  std::u16string dir = folder("Recorder");
  // An earlier recording already takes 10 MB: the 10 MB disk limit is reached at once.
  std::ofstream(root_ / "Recorder" / "old.ts", std::ios::binary) << std::string(10 * 1024 * 1024, '\0');
  settings_->SetString(kSetRecordPath, dir.c_str());
  ASSERT_EQ(settings_->SetDWORD(kSetDiskLimitMb, 10), plat::S_OK);
  // Start still succeeds; reaching the limit is reported only afterwards, through events.
  ASSERT_EQ(recorder_->Start(), plat::S_OK);
  sink_->clear();
  advance(600);
  EXPECT_EQ(sink_->count(kEvRecordDiskLimit), 1u);
  EXPECT_EQ(sink_->count(kEvRecordStopped), 1u);
}

TEST_F(EngineTest, TimeShiftLengthPositionAndSeek) {
  openLive();
  tokyoLineUp();
  channels_->SelectByIndex(1);
  auto ts = mcQuery<IZantTimeShift>(player_.get());
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  ASSERT_TRUE(ts && settings);
  settings->SetString(kSetTimeShiftPath, u"\\nowhere");
  // Time-shift refuses a missing folder before anything is running.
  EXPECT_EQ(ts->Start(0), plat::E_FOLDER_MISSING);
  settings->SetString(kSetTimeShiftPath, folder("ts").c_str());
  settings->SetDWORD(kSetTimeShiftSeconds, 20);
  player_->Run(0);
  ASSERT_EQ(ts->Start(0), plat::S_OK);
  advance(10000, 1000);
  uint32_t length = 0, pos = 99;
  ZantTime rec{};
  ASSERT_EQ(ts->GetLength(&rec, &length), plat::S_OK);
  // After 10 s the buffer holds 10000 ms, reported both as milliseconds and as a ZantTime.
  EXPECT_EQ(length, 10000u);
  EXPECT_EQ(ms(rec), 10000u);
  // Only the millisecond distance behind live is wanted, so the ZantTime output is passed as
  // nullptr.
  ts->GetPosition(nullptr, &pos);
  EXPECT_EQ(pos, 0u);  // live
  player_->Pause();
  advance(3000, 1000);
  ts->GetPosition(nullptr, &pos);
  // Three seconds of pause leave playback 3000 ms behind live.
  EXPECT_EQ(pos, 3000u);
  ASSERT_EQ(ts->Seek(0, 1000), plat::S_OK);
  player_->Run(0);
  advance(2000, 1000);
  ts->GetPosition(nullptr, &pos);
  EXPECT_EQ(pos, 1000u);  // running keeps the distance behind live
  // A first argument of 1 with a distance of 0 is refused.
  EXPECT_EQ(ts->Seek(1, 0), plat::E_INVALIDARG);
  advance(20000, 1000);
  ts->GetLength(nullptr, &length);
  EXPECT_EQ(length, 20000u);  // the buffer holds setting 22's seconds
  ASSERT_EQ(ts->Stop(), plat::S_OK);
  // After Stop there is no buffer, so asking for its length fails.
  EXPECT_EQ(ts->GetLength(nullptr, &length), plat::E_FAIL);
}

TEST_F(EngineTest, SnapshotWritesABitmapFile) {
  openLive();
  tokyoLineUp();
  channels_->SelectByIndex(1);
  auto snap = mcQuery<IZantSnapshot>(player_.get());
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  settings->SetString(kSetSnapshotPath, u"\\nowhere");
  player_->Run(0);
  // A snapshot into a missing folder is refused with the folder code.
  EXPECT_EQ(snap->Take(1), plat::E_FOLDER_MISSING);
  settings->SetString(kSetSnapshotPath, folder("Snap").c_str());
  ASSERT_EQ(snap->Take(1), plat::S_OK);
  ASSERT_EQ(snap->Take(1), plat::S_OK);  // a second one gets its own name
  char16_t name[260];
  ASSERT_EQ(snap->GetLastFile(name, 260), plat::S_OK);
  auto host = plat::toHostPath(std::u16string(name));
  ASSERT_TRUE(host);
  std::ifstream in(*host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  uint32_t fileSize = 0, width = 0, height = 0;
  // These are the bitmap header's little-endian fields: the file size at byte 2, the width at byte
  // 18 and the height at byte 22, read by copying into host integers.
  std::memcpy(&fileSize, bytes.data() + 2, 4);
  std::memcpy(&width, bytes.data() + 18, 4);
  std::memcpy(&height, bytes.data() + 22, 4);
  EXPECT_EQ(fileSize, bytes.size());
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 240u);
  // The file is a 54-byte header plus 320 × 240 pixels of 3 bytes each: 54 + 230400 = 230454
  // bytes. Each 960-byte row is already a multiple of 4, so no padding is added.
  EXPECT_EQ(bytes.size(), 54u + 320u * 3u * 240u);
  size_t files = 0;
  // Counts the .bmp files; two snapshots must have made two files, so the second did not overwrite
  // the first.
  for (auto& e : std::filesystem::directory_iterator(root_ / "Snap")) files += e.path().extension() == ".bmp";
  EXPECT_EQ(files, 2u);
  // The other formats: PNG (2) and JPEG (3) files of the same picture; others refused.
  struct Format {
    uint32_t format;
    Status result;
    const char* extension;
  };
  // Formats 2 and 3 write PNG and JPEG files, while 0 and 4 are refused. For each accepted format,
  // the last four characters of the newest file name give its extension.
  for (const Format f : {Format{2, plat::S_OK, ".png"}, Format{3, plat::S_OK, ".jpg"}, Format{0, plat::E_INVALIDARG, ""},
                         Format{4, plat::E_INVALIDARG, ""}}) {
    SCOPED_TRACE(f.format);
    EXPECT_EQ(snap->Take(f.format), f.result);
    if (f.result != plat::S_OK) continue;
    char16_t last[260] = {};
    ASSERT_EQ(snap->GetLastFile(last, 260), plat::S_OK);
    const std::string name = plat::utf16ToUtf8(last);
    EXPECT_EQ(name.substr(name.size() - 4), f.extension);
  }
}

// On the engine thread, events arrive on another thread, and once Disconnect
// has returned the sink hears nothing more, however busy the engine is.
TEST_F(EngineTest, EngineThreadStopsCallingAtDisconnect) {
  // The flag is cleared only once Disconnect has returned; a sink call that later finds it cleared
  // counts as late.
  std::atomic<bool> connected{true};
  std::atomic<int> late{0};
  std::atomic<int> calls{0};
  std::atomic<bool> otherThread{false};
  const std::thread::id self = std::this_thread::get_id();
  // A manual-reset event is set by the first sink call, so the test waits until the engine thread
  // is really delivering before it disconnects.
  plat::Event first(plat::Event::Reset::Manual);
  // The hook is in place before the engine thread may call the sink.
  sink_->hook = [&](uint32_t, uintptr_t, uintptr_t) {
    calls++;
    first.set();
    if (std::this_thread::get_id() != self) otherThread = true;
    if (!connected.load()) late++;
  };
  ASSERT_EQ(control_->SetEventThreading(1), plat::S_OK);
  openLive();
  tokyoLineUp();
  channels_->SelectByIndex(1);
  // Queues 200 scripted signal events and 50 level changes, keeping the engine busy while
  // Disconnect runs.
  for (int i = 0; i < 200; ++i) control_->ScriptEvent(0, kEvSignalChanged, 3, 60);
  for (int i = 0; i < 50; ++i) control_->SetSignalLevel(i % 2 ? 80 : 60);
  ASSERT_TRUE(first.wait(10000));
  ASSERT_EQ(player_->Disconnect(nullptr, sink_->sink()), plat::S_OK);
  connected = false;
  // Further level changes after the disconnect must not reach the first sink.
  for (int i = 0; i < 50; ++i) control_->SetSignalLevel(i % 2 ? 80 : 60);
  // Let the engine run everything it has.
  plat::Event done(plat::Event::Reset::Manual);
  // A second sink watches for a scripted kEvApplicationShow; the test treats its arrival as the
  // point where the earlier work has been run.
  auto marker = McPtr<RecordingSink>::adopt(new RecordingSink());
  marker->hook = [&](uint32_t code, uintptr_t, uintptr_t) {
    if (code == kEvApplicationShow) done.set();
  };
  player_->Connect(nullptr, marker->sink());
  control_->ScriptEvent(0, kEvApplicationShow, 0, 0);
  ASSERT_TRUE(done.wait(10000));
  player_->Disconnect(nullptr, marker->sink());
  EXPECT_EQ(late, 0);
  EXPECT_GT(calls, 0);
  // At least one call must have come from a thread other than the test's own.
  EXPECT_TRUE(otherThread);
  ASSERT_EQ(control_->SetEventThreading(0), plat::S_OK);
}

// With delivery on the engine thread, one hundred channel selections queue events. When
// CloseSource returns, the last event recorded must already be the change to the closed state.
TEST_F(EngineTest, CloseSourceDeliversEverythingBeforeReturning) {
  ASSERT_EQ(control_->SetEventThreading(1), plat::S_OK);
  openLive();
  tokyoLineUp();
  for (int i = 0; i < 100; ++i) channels_->SelectByIndex(i % 10);
  ASSERT_EQ(player_->CloseSource(), plat::S_OK);
  auto codes = sink_->codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), kEvStateChanged);
  EXPECT_EQ(sink_->events().back().p1, static_cast<uintptr_t>(kStateClosed));
  size_t seen = codes.size();
  control_->ScriptEvent(0, kEvApplicationShow, 0, 0);  // nobody has a source: goes nowhere
  // The count is compared after delivery is switched back off, so the event scripted after the
  // close has had its chance to arrive.
  ASSERT_EQ(control_->SetEventThreading(0), plat::S_OK);
  EXPECT_EQ(sink_->codes().size(), seen);
}

TEST_F(EngineTest, PlayerReleasedWithASourceOpenClosesCleanly) {
  openLive();
  tokyoLineUp();
  channels_->SelectByIndex(1);
  player_->Run(0);
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  settings->SetString(kSetRecordPath, folder("Recorder").c_str());
  ASSERT_EQ(mcQuery<IZantRecorder>(player_.get())->Start(), plat::S_OK);
  settings.reset();
  // Dropping the player while a recording runs leaves the channel manager usable; it reports no
  // channels, and simulated time can move on afterwards.
  player_.reset();  // the streams object still holds the core
  uint32_t n = 0;
  EXPECT_EQ(channels_->GetCount(&n), plat::S_OK);
  EXPECT_EQ(n, 0u);  // no source any more
  advance(2000);
}

}  // namespace
}  // namespace enginetest
