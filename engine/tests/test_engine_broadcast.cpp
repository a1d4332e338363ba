// The broadcast tuner through the engine's interfaces: a folder of
// recordings scanned into the channel list, re-scanned after a change, the
// guide from the EIT with its present and following programmes, the parental
// block, scrambled services and live pictures.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "engine_fixture.h"
#include "live/broadcast_fixture.h"
#include "plat/file.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

class BroadcastTunerTest : public EngineTest {
 protected:
  void SetUp() override {
    ::setenv("TUNORA_AUDIO", "silent", 1);  // the sound runs on the silent output's clock
    EngineTest::SetUp();
    folder_ = root_ / "broadcast";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (control_) control_->SetBroadcastFolder(nullptr);
  }

  // Two multiplexes: three television services, a radio service, a scrambled one.
  void writeLineUp() {
    auto a = multiplex(0x7FE0, "Net A", 1, 27);
    a.tot = tsgen::UtcTime{2026, 3, 1, 20, 50, 0};
    auto news = oneSegService(0x0588, "A News", 0);
    news.events = {{0x1001, {2026, 3, 1, 20, 0, 0}, 3600, "Evening News", "", "", 0x00, 0},
                   {0x1002, {2026, 3, 1, 21, 0, 0}, 3600, "Late Film", "", "", 0x60, 15}};
    auto radio = oneSegService(0x0589, "A Radio", 1);
    radio.videoPid = 0;
    radio.sdtType = 0x02;
    a.services = {news, radio};
    auto b = multiplex(0x7FE1, "Net B", 4, 22);
    b.tot = a.tot;
    auto film = oneSegService(0x05A8, "B Films", 0);
    film.events = {{0x2001, {2026, 3, 1, 20, 30, 0}, 3600, "Thriller", "", "", 0x60, 15},
                   {0x2002, {2026, 3, 1, 21, 30, 0}, 1800, "Cartoons", "", "", 0x50, 0}};
    auto pay = oneSegService(0x05A9, "B Pay", 1);
    pay.scrambled = true;
    b.services = {film, pay, oneSegService(0x05AA, "B Two", 2)};
    writeMultiplex(folder_ / "a.ts", a);
    writeMultiplex(folder_ / "b.ts", b);
  }

  void useFolder() { ASSERT_EQ(control_->SetBroadcastFolder(folder_.string().c_str()), plat::S_OK); }

  // Gives a service `seconds` of decodable media: the test card with its name
  // and a tone.
  void addMedia(broadcastgen::Service& svc, double seconds, int toneHz = 440) {
    std::string error;
    ASSERT_TRUE(broadcastgen::makeServiceMedia(seconds, svc.name, toneHz, true, 30, (root_ / "work").string(),
                                               svc.media, error))
        << error;
  }

  // The broadcast folder's services decoded (not modelled), the live tuner
  // open and scanned.
  void openDecoded() {
    control_->SetSimulatedMedia(0);
    ASSERT_NO_FATAL_FAILURE(useFolder());
    ASSERT_NO_FATAL_FAILURE(openLive());
    ASSERT_NO_FATAL_FAILURE(scan());
  }

  void scan() {
    sink_->clear();
    ASSERT_EQ(channels_->ScanRegion(81, 13, nullptr, sink_->sink()), plat::S_OK);
    advance(6000);
    ASSERT_EQ(sink_->count(zant::kEvScanFinished), 1u);
  }

  struct Listed {
    std::u16string name;
    uint32_t number;
    uint32_t type;
  };
  std::vector<Listed> list() {
    std::vector<Listed> out;
    McPtr<IZantEnum> items;
    EXPECT_EQ(channels_->GetList(items.put()), plat::S_OK);
    for (;;) {
      IMcUnknown* item = nullptr;
      if (!items || items->Next(1, &item, nullptr) != plat::S_OK) break;
      auto ch = McPtr<IZantChannel>::adopt(static_cast<IZantChannel*>(item));
      char16_t name[64];
      uint32_t len = 64, type = 0, number = 0;
      ch->GetDisplayName(name, &len);
      ch->GetType(&type);
      if (auto info = mcQuery<IZantServiceInfo>(ch.get())) info->GetServiceNumber(&number);
      out.push_back({std::u16string(name), number, type});
    }
    return out;
  }

  int32_t indexOf(const std::u16string& name) {
    const auto l = list();
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].name == name) return static_cast<int32_t>(i);
    return -1;
  }

  std::u16string title(IZantProgramme* p) {
    char16_t t[260] = u"";
    if (p) p->GetTitle(t, 260);
    return t;
  }

  fs::path folder_;
};

TEST_F(BroadcastTunerTest, ScanListsTheServicesTheRecordingsCarry) {
  writeLineUp();
  useFolder();
  openLive();
  char16_t name[64];
  uint32_t len = 64;
  McPtr<IZantSourceDevice> tuner;
  ASSERT_EQ(player_->GetSource(tuner.put()), plat::S_OK);
  tuner->GetName(name, &len);
  EXPECT_EQ(std::u16string(name), u"Broadcast Tuner");
  scan();
  const auto l = list();
  struct Expect {
    std::u16string name;
    uint32_t number;
    uint32_t type;
  } expected[] = {{u"A News", 611, zant::kServicePartialTv},  {u"A Radio", 612, zant::kServiceDigitalAudio},
                  {u"B Films", 641, zant::kServicePartialTv}, {u"B Pay", 642, zant::kServicePartialTv},
                  {u"B Two", 643, zant::kServicePartialTv}};
  ASSERT_EQ(l.size(), std::size(expected));
  for (size_t i = 0; i < l.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l[i].name, expected[i].name);
    EXPECT_EQ(l[i].number, expected[i].number);
    EXPECT_EQ(l[i].type, expected[i].type);
  }
}

TEST_F(BroadcastTunerTest, TheSimulatedTunerKeepsItsOwnLineUp) {
  writeLineUp();
  useFolder();
  ASSERT_EQ(createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
  // The second live tuner is the simulated one.
  McPtr<IZantEnum> devices;
  ASSERT_EQ(manager()->EnumDevices(zant::kSourceClassLive, devices.put()), plat::S_OK);
  std::vector<McPtr<IZantSourceDevice>> live;
  for (;;) {
    IMcUnknown* item = nullptr;
    if (devices->Next(1, &item, nullptr) != plat::S_OK) break;
    live.push_back(McPtr<IZantSourceDevice>::adopt(static_cast<IZantSourceDevice*>(item)));
  }
  ASSERT_EQ(live.size(), 2u);
  ASSERT_EQ(player_->Open(live[1].get(), 0, nullptr, nullptr, sink_->sink()), plat::S_OK);
  ASSERT_EQ(player_->GetServiceStreams(streams_.put()), plat::S_OK);
  channels_ = mcQuery<IZantChannelManager>(streams_.get());
  scan();
  for (const auto& c : list()) EXPECT_NE(c.name.substr(0, 2), u"A ") << plat::utf16ToUtf8(c.name);
  EXPECT_GT(list().size(), 5u);
}

TEST_F(BroadcastTunerTest, ARescanSeesRecordingsRemovedAndAdded) {
  writeLineUp();
  useFolder();
  openLive();
  scan();
  ASSERT_EQ(list().size(), 5u);
  fs::remove(folder_ / "b.ts");
  scan();
  ASSERT_EQ(list().size(), 2u);
  auto c = multiplex(0x7FE2, "Net C", 8, 0);
  c.services = {oneSegService(0x05C8, "C One", 0)};
  writeMultiplex(folder_ / "ch40-c.ts", c);
  scan();
  const auto l = list();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_GE(indexOf(u"C One"), 0);
  McPtr<IZantEnum> items;
  channels_->GetList(items.put());
  IMcUnknown* item = nullptr;
  for (int i = 0; i <= indexOf(u"C One"); ++i) {
    if (item) item->Release();
    ASSERT_EQ(items->Next(1, &item, nullptr), plat::S_OK);
  }
  auto ch = McPtr<IZantChannel>::adopt(static_cast<IZantChannel*>(item));
  ZantTuningInfo t{};
  ch->GetTuningInfo(&t);
  EXPECT_EQ(t.physicalChannel, 40u);
}

TEST_F(BroadcastTunerTest, PresentAndFollowingSwitchAtTheEventsEnd) {
  writeLineUp();
  useFolder();
  openLive();
  scan();
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"A News")), plat::S_OK);
  McPtr<IZantChannel> current;
  ASSERT_EQ(channels_->GetCurrent(nullptr, current.put()), plat::S_OK);
  {
    McPtr<IZantProgramme> present, following;
    ASSERT_EQ(current->GetPresentFollowing(present.put(), following.put()), plat::S_OK);
    EXPECT_EQ(title(present.get()), u"Evening News");
    EXPECT_EQ(title(following.get()), u"Late Film");
  }
  // The recording said 20:50 when the folder was set (the scan took 6 s
  // since); the news ends ten minutes after that: the guide changes, and the
  // film (rated 15) is blocked under a limit of 12.
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  ASSERT_EQ(settings->SetDWORD(zant::kSetParentalAge, 12), plat::S_OK);
  sink_->clear();
  advance(10 * 60 * 1000 - 6000 - 2000, 1000);
  EXPECT_EQ(sink_->count(zant::kEvProgramUpdated), 0u);
  advance(3000, 1000);
  EXPECT_EQ(sink_->count(zant::kEvProgramUpdated), 1u);
  EXPECT_EQ(sink_->count(zant::kEvParentalBlocked), 1u);
  {
    McPtr<IZantProgramme> present, following;
    current->GetPresentFollowing(present.put(), following.put());
    EXPECT_EQ(title(present.get()), u"Late Film");
    EXPECT_EQ(title(following.get()), u"");
  }
}

TEST_F(BroadcastTunerTest, ParentalBlockAndScrambledService) {
  writeLineUp();
  useFolder();
  openLive();
  scan();
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  ASSERT_TRUE(settings);
  struct Case {
    std::u16string service;
    uint32_t age;  // setting 19
    bool blocked;
    bool scrambled;
  } cases[] = {
      {u"B Films", 12, true, false},   // rated 15 on air
      {u"B Films", 18, false, false},  // allowed
      {u"B Films", 0, false, false},   // no limit set
      {u"A News", 12, false, false},   // not rated
      {u"B Pay", 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::utf16ToUtf8(c.service) + " age " + std::to_string(c.age));
    ASSERT_EQ(settings->SetDWORD(zant::kSetParentalAge, c.age), plat::S_OK);
    sink_->clear();
    ASSERT_EQ(channels_->SelectByIndex(indexOf(c.service)), plat::S_OK);
    EXPECT_EQ(sink_->count(zant::kEvParentalBlocked), c.blocked ? 1u : 0u);
    EXPECT_EQ(sink_->count(zant::kEvCAStatusChanged), c.scrambled ? 1u : 0u);
  }
}

// The block is raised by a rated programme and lifted when the programme on
// air comes back within the limit: the next programme, or a higher limit.
// The lifting shows as the picture coming back (0x20009), no new block.
TEST_F(BroadcastTunerTest, ParentalBlockRaisedAndLowered) {
  writeLineUp();
  useFolder();
  openLive();
  scan();
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  ASSERT_EQ(settings->SetDWORD(zant::kSetParentalAge, 12), plat::S_OK);
  sink_->clear();
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"B Films")), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  advance(1000);
  EXPECT_EQ(sink_->count(zant::kEvParentalBlocked), 1u);
  EXPECT_EQ(sink_->count(zant::kEvFirstVideoFrame), 0u) << "no picture while blocked";
  struct Case {
    uint32_t age;
    size_t blocks;   // 0x3000E sent
    size_t frames;   // 0x20009 sent: the picture came back
  } cases[] = {
      {18, 0, 1},  // the limit raised above the rating: lifted
      {15, 0, 0},  // still within
      {12, 1, 0},  // raised again
      {10, 1, 0},  // still blocked, said again for the new limit
      {0, 0, 1},   // no limit: lifted
      {12, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    sink_->clear();
    ASSERT_EQ(settings->SetDWORD(zant::kSetParentalAge, c.age), plat::S_OK);
    advance(1000);
    EXPECT_EQ(sink_->count(zant::kEvParentalBlocked), c.blocks);
    EXPECT_EQ(sink_->count(zant::kEvFirstVideoFrame), c.frames);
  }
  // The film ends at 21:30 (the recording said 20:50 when indexed): the
  // cartoons that follow are not rated and the block is lifted.
  sink_->clear();
  advance(40 * 60 * 1000, 1000);
  EXPECT_EQ(sink_->count(zant::kEvProgramUpdated), 1u);
  EXPECT_EQ(sink_->count(zant::kEvParentalBlocked), 0u);
  EXPECT_EQ(sink_->count(zant::kEvFirstVideoFrame), 1u);
  player_->Stop();
}

// A broadcast service with captions starts with them on and says so
// (0x3000D), so the player applies its caption setting to them; one without
// sends nothing. The region's line-up on the broadcast tuner is its own
// services, as a scan finds them.
TEST_F(BroadcastTunerTest, CaptionStreamsAndTheRegionLineUp) {
  auto m = multiplex(0x7FE0, "Net A", 1, 27);
  auto captioned = oneSegService(0x0588, "With Captions", 0);
  captioned.captionPid = 0x0130;
  captioned.captions = {{0.5, "one"}};
  m.services = {captioned, oneSegService(0x0589, "Without", 1)};
  writeMultiplex(folder_ / "subs.ts", m);
  useFolder();
  openLive();
  ASSERT_EQ(store_->Set(zant::kPropRegion, 13), plat::S_OK);
  const auto lineUp = list();
  ASSERT_EQ(lineUp.size(), 2u) << "the simulated tuner's Tokyo services are not this tuner's";
  struct Case {
    std::u16string service;
    size_t subtitleEvents;
    int32_t enabledSubtitles;
  } cases[] = {{u"With Captions", 1, 1}, {u"Without", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::utf16ToUtf8(c.service));
    sink_->clear();
    ASSERT_EQ(channels_->SelectByIndex(indexOf(c.service)), plat::S_OK);
    EXPECT_EQ(sink_->count(zant::kEvSubtitleChanged), c.subtitleEvents);
    McPtr<IZantChannel> current;
    ASSERT_EQ(channels_->GetCurrent(nullptr, current.put()), plat::S_OK);
    McPtr<IZantEnum> subtitles;
    ASSERT_EQ(streams_->EnumSubtitles(current.get(), subtitles.put()), plat::S_OK);
    int32_t enabled = 0;
    for (;;) {
      IMcUnknown* item = nullptr;
      if (subtitles->Next(1, &item, nullptr) != plat::S_OK) break;
      auto stream = McPtr<IZantStream>::adopt(static_cast<IZantStream*>(item));
      uint32_t disabled = 1;
      stream->GetDisabled(&disabled);
      enabled += disabled == 0;
    }
    EXPECT_EQ(enabled, c.enabledSubtitles);
  }
}

TEST_F(BroadcastTunerTest, LivePicturesFromTheRecording) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  auto m = multiplex(0x7FE0, "Net A", 1, 27);
  auto svc = oneSegService(0x0588, "Live One", 0);
  ASSERT_NO_FATAL_FAILURE(addMedia(svc, 4));
  auto pay = oneSegService(0x058A, "Pay", 2);
  pay.scrambled = true;
  pay.media = svc.media;
  m.services = {svc, oneSegService(0x0589, "Tables Only", 1), pay};
  writeMultiplex(folder_ / "live.ts", m);
  ASSERT_NO_FATAL_FAILURE(openDecoded());
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"Live One")), plat::S_OK);
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sink_->count(zant::kEvFirstVideoFrame) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control_->Pump(nullptr);
  }
  EXPECT_EQ(sink_->count(zant::kEvFirstVideoFrame), 1u);
  // Live recordings repeat: the stream never ends.
  EXPECT_EQ(sink_->count(zant::kEvEndOfFile), 0u);
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  // A scrambled service is reported and shows no picture.
  sink_->clear();
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"Pay")), plat::S_OK);
  EXPECT_EQ(sink_->count(zant::kEvCAStatusChanged), 1u);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  for (int i = 0; i < 75; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control_->Pump(nullptr);
  }
  EXPECT_EQ(sink_->count(zant::kEvFirstVideoFrame), 0u);
  // Nothing can be received from it, but that is its CA status, not a lost signal.
  sink_->clear();
  advance(6000);
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    control_->Pump(nullptr);
  }
  EXPECT_EQ(sink_->count(zant::kEvSignalQuality), 0u);
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  control_->SetSimulatedMedia(1);
}


// The decoding path tells the status monitor of its tuner data, pictures and
// sound: while it plays the verdict stays normal however far the (virtual)
// clock goes; when the reception lets nothing through it is lost.
TEST_F(BroadcastTunerTest, TheDecodedServiceIsWatchedByWhatArrives) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  auto m = multiplex(0x7FE0, "Net A", 1, 27);
  auto svc = oneSegService(0x0588, "Live One", 0);
  ASSERT_NO_FATAL_FAILURE(addMedia(svc, 4));
  m.services = {svc};
  writeMultiplex(folder_ / "live.ts", m);
  ASSERT_NO_FATAL_FAILURE(openDecoded());
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"Live One")), plat::S_OK);
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  const auto lastVerdict = [this] {
    char text[4096] = "";
    uint32_t needed = 0;
    control_->GetReceptionLog(text, sizeof text, &needed);
    std::string log(text);
    if (!log.empty()) log.pop_back();
    const size_t cut = log.rfind('\n');
    return cut == std::string::npos ? log : log.substr(cut + 1);
  };
  // Real time for the pictures and sound, a fifth of a second of clock at each look.
  const auto play = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      clock_.advance(200);
      control_->Pump(nullptr);
    }
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sink_->count(zant::kEvFirstVideoFrame) == 0 && std::chrono::steady_clock::now() < until) play(1);
  ASSERT_EQ(sink_->count(zant::kEvFirstVideoFrame), 1u);
  play(35);  // 7 s of clock
  EXPECT_EQ(lastVerdict(), "normal");
  EXPECT_EQ(sink_->count(zant::kEvSignalQuality), 0u);

  ASSERT_EQ(control_->SetReception(0, 0), plat::S_OK);
  for (int i = 0; i < 150 && lastVerdict() != "no signal"; ++i) play(1);
  EXPECT_EQ(lastVerdict(), "no signal");
  ASSERT_EQ(control_->SetReception(7, 0), plat::S_OK);
  for (int i = 0; i < 150 && lastVerdict() != "normal"; ++i) play(1);
  EXPECT_EQ(lastVerdict(), "normal");
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  control_->SetSimulatedMedia(1);
}

TEST_F(BroadcastTunerTest, CaptionsAndTheEmergencyAlarmOfTheServiceOnAir) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  auto m = multiplex(0x7FE0, "Net A", 1, 27);
  m.seconds = 6;
  auto svc = oneSegService(0x0588, "Alarm One", 0);
  svc.captionPid = 0x0130;
  svc.captions = {{0.5, "一行目 one"}, {2.0, ""}, {2.5, "二行目 two"}};
  ASSERT_NO_FATAL_FAILURE(addMedia(svc, 6));
  m.services = {svc};
  m.alarms = {{0x0588, 1.5, 3.5, 0, {2732, 1388}}};
  writeMultiplex(folder_ / "alarm.ts", m);
  ASSERT_NO_FATAL_FAILURE(openDecoded());
  struct Seen {
    uint32_t active;
    std::vector<uint32_t> areas;
  };
  std::mutex mutex;
  std::vector<Seen> alarms;
  sink_->hook = [&](uint32_t code, uintptr_t p1, uintptr_t) {
    if (code != zant::kEvEmergencyAlarm) return;
    auto* alarm = reinterpret_cast<IZantEmergencyAlarm*>(p1);
    Seen s{};
    alarm->IsActive(&s.active);
    uint32_t n = 0;
    alarm->GetAreaCodes(nullptr, &n);
    s.areas.resize(n);
    alarm->GetAreaCodes(s.areas.data(), &n);
    std::lock_guard lock(mutex);
    alarms.push_back(s);
  };
  ASSERT_EQ(channels_->SelectByIndex(0), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  auto captionLog = [&] {
    uint32_t needed = 0;
    control_->GetCaptionLog(nullptr, 0, &needed);
    std::string log(needed, '\0');
    control_->GetCaptionLog(log.data(), needed, &needed);
    log.resize(log.empty() ? 0 : log.size() - 1);
    return log;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control_->Pump(nullptr);
    std::lock_guard lock(mutex);
    if ((alarms.size() >= 2 && captionLog().find("two") != std::string::npos) || std::chrono::steady_clock::now() > until)
      break;
  }
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  sink_->hook = nullptr;
  control_->SetSimulatedMedia(1);
  const std::string log = captionLog();
  EXPECT_NE(log.find("一行目 one\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\n"), std::string::npos) << "the clearing statement: " << log;
  EXPECT_NE(log.find("二行目 two\n"), std::string::npos) << log;
  std::lock_guard lock(mutex);
  ASSERT_GE(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].active, 1u);
  EXPECT_EQ(alarms[0].areas, (std::vector<uint32_t>{2732, 1388}));
  EXPECT_EQ(alarms[1].active, 0u);
  EXPECT_EQ(alarms[1].areas, (std::vector<uint32_t>{2732, 1388}));
}


TEST_F(BroadcastTunerTest, ARecordingOfTheLiveServiceIsASingleServiceStream) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  auto m = multiplex(0x7FE0, "Net A", 1, 27);
  m.seconds = 8;
  m.tot = tsgen::UtcTime{2026, 3, 1, 20, 50, 0};
  for (int i = 0; i < 2; ++i) {
    auto svc = oneSegService(static_cast<uint16_t>(0x0588 + i), "Rec " + std::to_string(i), i);
    ASSERT_NO_FATAL_FAILURE(addMedia(svc, 8, 440 + 200 * i));
    m.services.push_back(std::move(svc));
  }
  writeMultiplex(folder_ / "rec.ts", m);
  ASSERT_NO_FATAL_FAILURE(openDecoded());
  auto settings = mcQuery<IZantPlayerSettings>(player_.get());
  auto recorder = mcQuery<IZantRecorder>(player_.get());
  ASSERT_TRUE(settings && recorder);
  ASSERT_EQ(settings->SetString(zant::kSetRecordPath, folder("Recorder").c_str()), plat::S_OK);
  ASSERT_EQ(channels_->SelectByIndex(indexOf(u"Rec 1")), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_EQ(recorder->Start(), plat::S_OK);
  for (int i = 0; i < 150; ++i) {  // three seconds of real time
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    advance(20, 20);
  }
  ASSERT_EQ(recorder->Stop(), plat::S_OK);
  char16_t name[260] = u"";
  ASSERT_EQ(recorder->GetFileName(name, 260), plat::S_OK);
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  control_->SetSimulatedMedia(1);
  const auto host = plat::toHostPath(std::u16string(name));
  ASSERT_TRUE(host);
  std::ifstream in(*host, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 20u * 188);
  ASSERT_EQ(bytes.size() % 188, 0u);
  // Every PAT lists the recorded service alone; no packet of the other service's PIDs.
  size_t pats = 0;
  for (size_t pos = 0; pos + 188 <= bytes.size(); pos += 188) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    ASSERT_EQ(p[0], 0x47);
    const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    EXPECT_NE(pid, 0x0181) << "the other service's video";
    EXPECT_NE(pid, 0x1FC8) << "the other service's PMT";
    if (pid != 0) continue;
    ++pats;
    const uint8_t* s = p + 5 + p[4];
    const size_t programs = (static_cast<size_t>((s[1] & 0x0F) << 8 | s[2]) - 9) / 4;
    ASSERT_EQ(programs, 1u);
    EXPECT_EQ((s[8] << 8 | s[9]), 0x0589);
    EXPECT_EQ(((s[10] & 0x1F) << 8 | s[11]), 0x1FC9);
  }
  EXPECT_GT(pats, 5u);
  // ffprobe reads one program with H.264 and AAC.
  const std::string cmd = "ffprobe -v error -show_entries stream=codec_name -show_entries program=program_num -of csv=p=0 '" +
                          host->string() + "' 2>/dev/null";
  std::string probe;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) probe += line;
    ::pclose(f);
  }
  EXPECT_NE(probe.find("1417"), std::string::npos) << probe;
  EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
}


// Time-shift of a broadcast service: the buffer file fills while the picture
// is paused, playback goes on from the buffer behind live, a seek moves
// within it, playing faster reaches live again, and the file goes at the end.
class BroadcastTimeShiftTest : public BroadcastTunerTest {
 protected:
  void startService(bool run = true) {
    auto m = multiplex(0x7FE0, "Net A", 1, 27);
    m.seconds = 12;
    m.tot = tsgen::UtcTime{2026, 3, 1, 20, 50, 0};
    auto svc = oneSegService(0x0588, "Shift One", 0);
    ASSERT_NO_FATAL_FAILURE(addMedia(svc, 12));
    m.services = {svc};
    writeMultiplex(folder_ / "shift.ts", m);
    ASSERT_NO_FATAL_FAILURE(openDecoded());
    settings_ = mcQuery<IZantPlayerSettings>(player_.get());
    shift_ = mcQuery<IZantTimeShift>(player_.get());
    ASSERT_TRUE(settings_ && shift_);
    ASSERT_EQ(settings_->SetString(zant::kSetTimeShiftPath, folder("Shift").c_str()), plat::S_OK);
    ASSERT_EQ(settings_->SetDWORD(zant::kSetTimeShiftSeconds, 60), plat::S_OK);
    ASSERT_EQ(channels_->SelectByIndex(0), plat::S_OK);
    sink_->clear();
    if (!run) return;
    ASSERT_EQ(player_->Run(0), plat::S_OK);
    ASSERT_TRUE(waitFor([&] { return sink_->count(zant::kEvFirstVideoFrame) >= 1; }, 30000));
  }
  void TearDown() override {
    if (player_) player_->Stop();
    if (control_) control_->SetSimulatedMedia(1);
    BroadcastTunerTest::TearDown();
  }

  // Real time passes (the broadcast and the pictures run on it); the engine's
  // timed work runs beside it.
  bool waitFor(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      advance(20, 20);
    }
    return done();
  }
  void pass(int ms) { waitFor([] { return false; }, ms); }

  uint32_t behind() {
    uint32_t ms = 0;
    EXPECT_EQ(shift_->GetPosition(nullptr, &ms), plat::S_OK);
    return ms;
  }
  uint32_t length() {
    uint32_t ms = 0;
    EXPECT_EQ(shift_->GetLength(nullptr, &ms), plat::S_OK);
    return ms;
  }
  fs::path bufferFile() { return root_ / "Shift" / "TimeShift.buf"; }

  McPtr<IZantPlayerSettings> settings_;
  McPtr<IZantTimeShift> shift_;
};

TEST_F(BroadcastTimeShiftTest, PauseSeekCatchUpAndEnd) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_EQ(shift_->Start(0), plat::S_OK);
  EXPECT_TRUE(fs::exists(bufferFile()));
  EXPECT_EQ(shift_->Start(150), plat::S_FALSE) << "at live there is nothing to catch up";
  // Paused: the picture holds, the broadcast goes on into the buffer.
  ASSERT_EQ(player_->Suspend(), plat::S_OK);
  pass(2500);
  const uint32_t paused = behind();
  EXPECT_GE(paused, 2000u);
  EXPECT_GE(length(), paused);
  EXPECT_GT(fs::file_size(bufferFile()), 0u);
  // Resumed: from the buffer, as far behind live as the pause was long.
  sink_->clear();
  ASSERT_EQ(player_->Pause(), plat::S_OK);
  ASSERT_TRUE(waitFor([&] { return sink_->count(zant::kEvFirstVideoFrame) >= 1; }, 10000));
  pass(1000);
  EXPECT_GE(behind(), 1500u) << "still behind live after playing on";
  // A seek further back within the buffer.
  sink_->clear();
  ASSERT_EQ(shift_->Seek(0, 3000), plat::S_OK);
  ASSERT_TRUE(waitFor([&] { return sink_->count(zant::kEvFirstVideoFrame) >= 1; }, 10000));
  EXPECT_GE(behind(), 2000u);
  EXPECT_LE(behind(), length());
  // Faster than live: the picture reaches live and goes on live.
  sink_->clear();
  ASSERT_EQ(shift_->Start(300), plat::S_OK);
  ASSERT_TRUE(waitFor([&] { return behind() == 0; }, 20000)) << behind();
  ASSERT_TRUE(waitFor([&] { return sink_->count(zant::kEvFirstVideoFrame) >= 1; }, 10000)) << "the live picture";
  pass(1000);
  EXPECT_EQ(behind(), 0u);
  // The end: the file goes, the figures with it.
  ASSERT_EQ(shift_->Stop(), plat::S_OK);
  EXPECT_FALSE(fs::exists(bufferFile()));
  uint32_t ms = 0;
  EXPECT_EQ(shift_->GetLength(nullptr, &ms), plat::E_FAIL);
}

// The broadcast's time comes from its time tables once one was read.
TEST_F(BroadcastTimeShiftTest, TheBroadcastTimeFromTheTimeTables) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  ASSERT_NO_FATAL_FAILURE(startService(false));
  plat::FileTime t = 0;
  EXPECT_EQ(streams_->GetBroadcastTime(&t), plat::S_FALSE) << "no table read yet";
  EXPECT_EQ(t, plat::utcNow());
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  ASSERT_TRUE(waitFor([&] { return sink_->count(zant::kEvTimeUpdated) >= 1; }, 30000));
  pass(2000);  // the reading reaches the live point
  EXPECT_EQ(streams_->GetBroadcastTime(&t), plat::S_OK);
  // The tables say 20:50 JST plus the playing time when the folder was indexed
  // (the replay's shift puts that on the clock's time then): within the
  // demultiplexer's read-ahead of the clock.
  const double off = (static_cast<double>(t) - static_cast<double>(plat::utcNow())) / plat::kFileTimePerSecond;
  EXPECT_LT(std::abs(off), 2.5);
  EXPECT_EQ(streams_->GetBroadcastTime(nullptr), plat::E_POINTER);
}

TEST_F(BroadcastTimeShiftTest, AFolderThatCannotTakeTheBufferFailsClearly) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed";
  ASSERT_NO_FATAL_FAILURE(startService());
  // Too little room on the disk: refused at the start.
  plat::setDiskSpaceProvider([](const fs::path&, plat::DiskSpace* space) {
    space->freeToCaller = space->totalFree = 3u << 20;
    space->total = 1u << 30;
    return plat::S_OK;
  });
  EXPECT_EQ(shift_->Start(0), plat::E_DISK_FULL);
  plat::setDiskSpaceProvider(nullptr);
  EXPECT_FALSE(fs::exists(bufferFile()));
  // The disk fills while buffering: time-shifting ends and the capability
  // word says so (no time-shifting bit); nothing crashes, live goes on.
  fs::create_symlink("/dev/full", bufferFile());
  sink_->clear();
  ASSERT_EQ(shift_->Start(0), plat::S_OK);
  uint32_t caps = 0;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : sink_->events())
      if (e.code == zant::kEvCapabilities) caps = static_cast<uint32_t>(e.p2);
    return sink_->count(zant::kEvCapabilities) >= 2 && !(caps & zant::kCapTimeShiftActive);
  }, 10000));
  EXPECT_TRUE(caps & zant::kCapTimeShift) << "time-shift can be started again";
  uint32_t ms = 0;
  EXPECT_EQ(shift_->GetLength(nullptr, &ms), plat::E_FAIL);
  int32_t state = 0;
  player_->GetState(&state, 0);
  EXPECT_EQ(state, zant::kStateRunning);
  fs::remove(bufferFile());
}

}  // namespace
}  // namespace enginetest
