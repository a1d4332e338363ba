// Reception watched by the status monitor plug-in (loaded by module name, as
// the program does): data that stops arriving becomes weak signal, then no
// signal, a CA device error becomes the CA status the player shows, and data
// that returns brings the service back. The clock is virtual; the monitor
// judges on its own thread, so each verdict is waited for in real time.
#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "zant/castlet.h"
#include "zant/watchpost.h"

namespace enginetest {
namespace {

using namespace zant;

constexpr uint32_t kTuner = 1, kVideo = 2, kAudio = 4, kAll = 7;

// One television and one radio service on one tuner, both received well.
constexpr char kLineUp[] = R"(<scenario>
  <device id="1" name="ISDB-T Tuner" type="0x40040001"/>
  <country id="81" name="Japan" standard="4"><region id="13" name="Tokyo"/></country>
  <channel onid="0x7FE0" tsid="0x7FE0" sid="0x0588" name="TV" type="2" number="611" key="1" freq="557143" signal="78">
    <audio lang="jpn" name="Japanese"/>
  </channel>
  <channel onid="0x7FE1" tsid="0x7FE1" sid="0x0589" name="Radio" type="3" number="612" key="2" freq="563143" signal="78">
    <audio lang="jpn" name="Japanese"/>
  </channel>
  %SCRIPT%
</scenario>)";

class ReceptionTest : public EngineTest {
 protected:
  void TearDown() override {
    if (control_) control_->SetReception(kAll, watchpost::kCasOk);
    EngineTest::TearDown();
  }

  void load(const std::string& script = "") {
    std::string xml = kLineUp;
    xml.replace(xml.find("%SCRIPT%"), 8, script);
    ASSERT_EQ(control_->LoadScenarioText(xml.data(), static_cast<uint32_t>(xml.size())), plat::S_OK);
    seen_ = 0;  // a scenario starts the log afresh
  }

  // Opens the tuner, runs the index-th service and waits for the monitor's first verdict.
  void play(int32_t index) {
    openLive();
    ASSERT_EQ(store_->Set(kPropRegion, 13), plat::S_OK);  // the region's line-up, without a scan
    ASSERT_EQ(channels_->SelectByIndex(index), plat::S_OK);
    ASSERT_EQ(player_->Run(0), plat::S_OK);
    waitFor("normal");
    sink_->clear();
  }

  std::string log() {
    uint32_t needed = 0;
    control_->GetReceptionLog(nullptr, 0, &needed);
    std::string text(needed, '\0');
    control_->GetReceptionLog(text.data(), needed, &needed);
    text.resize(text.empty() ? 0 : text.size() - 1);
    return text;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    const std::string text = log();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  // The monitor runs on its own thread: gives it real time to judge the
  // clock as it stands, handing its verdict over through Pump. Waits for a
  // verdict after those already seen.
  void waitFor(const std::string& state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      control_->Pump(nullptr);
      const auto all = lines();
      for (size_t i = seen_; i < all.size(); ++i)
        if (all[i] == state) {
          seen_ = i + 1;
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "reception never became '" << state << "'; log:\n" << log();
  }
  // Lets the monitor look at the clock a few times: no new verdict, and the last one is `state`.
  void settleExpecting(const std::string& state) {
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      control_->Pump(nullptr);
    }
    const auto all = lines();
    EXPECT_EQ(all.size(), seen_) << log();
    EXPECT_EQ(all.empty() ? std::string() : all.back(), state) << log();
  }

  std::vector<Received> eventsOf(uint32_t code) {
    std::vector<Received> out;
    for (const auto& e : sink_->events())
      if (e.code == code) out.push_back(e);
    return out;
  }
  uint32_t caStatus() {
    McPtr<IZantCAInfo> ca;
    EXPECT_EQ(streams_->GetCAInfo(ca.put()), plat::S_OK);
    uint32_t status = 0xFFFFFFFF;
    if (ca) ca->GetCAStatus(&status, 0, 0);
    return status;
  }

  size_t seen_ = 0;
};

TEST_F(ReceptionTest, DataThatStopsIsWeakAfterFourSecondsThenNoSignalAndComesBack) {
  load();
  play(0);
  ASSERT_EQ(control_->SetReception(0, watchpost::kCasOk), plat::S_OK);

  advance(3600);
  settleExpecting("normal");
  EXPECT_TRUE(eventsOf(kEvSignalChanged).empty());
  EXPECT_TRUE(eventsOf(kEvSignalQuality).empty());

  advance(900);  // 4.5 s: pictures and sound are too old, the tuner is not yet
  waitFor("weak signal");
  auto signal = eventsOf(kEvSignalChanged);
  ASSERT_EQ(signal.size(), 1u);
  EXPECT_EQ(signal[0].p1, 1u);  // one bar
  EXPECT_EQ(signal[0].p2, 20u);
  ASSERT_EQ(eventsOf(kEvSignalQuality).size(), 1u);
  EXPECT_EQ(eventsOf(kEvSignalQuality)[0].p1, 1u);  // weak, still on air
  EXPECT_TRUE(eventsOf(kEvServiceChanged).empty());
  uint32_t level = 99;
  streams_->GetSignalLevel(&level);
  EXPECT_EQ(level, 20u);

  sink_->clear();
  advance(1000);  // 5.5 s: nothing from the tuner either
  waitFor("no signal");
  signal = eventsOf(kEvSignalChanged);
  ASSERT_EQ(signal.size(), 1u);
  EXPECT_EQ(signal[0].p1, 0u);
  EXPECT_EQ(signal[0].p2, 0u);
  ASSERT_EQ(eventsOf(kEvSignalQuality).size(), 1u);
  EXPECT_EQ(eventsOf(kEvSignalQuality)[0].p1, 2u);
  // The tuner searches, and says so every second while there is nothing.
  advance(2100);
  size_t searching = 0;
  for (const auto& e : eventsOf(kEvServiceChanged)) searching += e.p1 != 0;
  EXPECT_GE(searching, 3u);

  sink_->clear();
  ASSERT_EQ(control_->SetReception(kAll, watchpost::kCasOk), plat::S_OK);
  advance(500);
  waitFor("normal");
  signal = eventsOf(kEvSignalChanged);
  ASSERT_FALSE(signal.empty());
  EXPECT_EQ(signal.back().p2, 78u);  // the measured level again
  ASSERT_EQ(eventsOf(kEvSignalQuality).size(), 1u);
  EXPECT_EQ(eventsOf(kEvSignalQuality)[0].p1, 0u);
  ASSERT_FALSE(eventsOf(kEvServiceChanged).empty());
  EXPECT_EQ(eventsOf(kEvServiceChanged).back().p1, 0u);  // service up
  EXPECT_EQ(log(), "normal\nweak signal\nno signal\nnormal\n");
}

// What stops, on which service, and the verdict a little after five seconds.
TEST_F(ReceptionTest, VerdictByWhatStopsAndTheService) {
  struct Case {
    const char* name;
    int32_t service;  // 0 television, 1 radio
    uint32_t flowing;
    int32_t casError;
    const char* state;
    uint32_t caStatus;
  } cases[] = {
      {"pictures stop, sound goes on", 0, kTuner | kAudio, watchpost::kCasOk, "normal", kCAOk},
      {"sound stops, pictures go on", 0, kTuner | kVideo, watchpost::kCasOk, "normal", kCAOk},
      {"CA device fails, nothing decoded", 0, kTuner, watchpost::kCasDevice, "CA device error", kCANoCard},
      {"CA data error, nothing decoded", 0, kTuner, watchpost::kCasData, "weak signal", kCAOk},
      {"radio: its sound stops", 1, kTuner | kVideo, watchpost::kCasOk, "weak signal", kCAOk},
      {"radio: everything flows, never a picture", 1, kAll, watchpost::kCasOk, "normal", kCAOk},
  };
  load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.service);
    ASSERT_EQ(control_->SetReception(c.flowing, c.casError), plat::S_OK);
    advance(5500);
    if (std::string(c.state) != "normal") waitFor(c.state);
    settleExpecting(c.state);
    EXPECT_EQ(caStatus(), c.caStatus);
    const auto ca = eventsOf(kEvCAStatusChanged);
    if (c.caStatus != kCAOk) {
      ASSERT_EQ(ca.size(), 1u);
      EXPECT_EQ(ca[0].p1, c.caStatus);
    } else {
      EXPECT_TRUE(ca.empty());
    }
    // Data back: the CA status clears again.
    sink_->clear();
    control_->SetReception(kAll, watchpost::kCasOk);
    advance(500);
    if (std::string(c.state) != "normal") waitFor("normal");
    EXPECT_EQ(caStatus(), kCAOk);
    EXPECT_EQ(eventsOf(kEvCAStatusChanged).size(), c.caStatus != kCAOk ? 1u : 0u);
    player_->CloseSource();
    player_->Disconnect(nullptr, sink_->sink());
    streams_.reset();
    player_.reset();
  }
}

TEST_F(ReceptionTest, StoppingOrChangingChannelClearsTheVerdict) {
  load();
  play(0);
  control_->SetReception(0, watchpost::kCasOk);
  advance(5500);
  waitFor("no signal");

  // Stopped: nothing is judged; the measured level shows again.
  sink_->clear();
  ASSERT_EQ(player_->Stop(), plat::S_OK);
  auto signal = eventsOf(kEvSignalChanged);
  ASSERT_EQ(signal.size(), 1u);
  EXPECT_EQ(signal[0].p2, 78u);
  advance(6000);
  settleExpecting("no signal");  // no new verdict while stopped
  uint32_t level = 0;
  streams_->GetSignalLevel(&level);
  EXPECT_EQ(level, 78u);

  // Running again with the data still gone: judged afresh from now.
  sink_->clear();
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  waitFor("normal");
  advance(4500);
  waitFor("weak signal");

  // A channel change starts over: the new service reads its own level at once.
  sink_->clear();
  ASSERT_EQ(channels_->SelectByIndex(1), plat::S_OK);
  signal = eventsOf(kEvSignalChanged);
  ASSERT_EQ(signal.size(), 1u);
  EXPECT_EQ(signal[0].p2, 78u);
}

TEST_F(ReceptionTest, ScenarioScriptsTheReception) {
  load(R"(<reception at="1000" video="off" audio="off"/>
          <reception at="1000" cas="device"/>
          <reception at="9000" video="on" audio="on" cas="ok"/>)");
  play(0);
  advance(6000);
  waitFor("CA device error");
  EXPECT_EQ(caStatus(), kCANoCard);
  advance(4000);
  waitFor("normal");
  EXPECT_EQ(caStatus(), kCAOk);
  EXPECT_EQ(log(), "normal\nCA device error\nnormal\n");
}

TEST_F(ReceptionTest, BadReceptionElementsAndArgumentsAreRefused) {
  const char* bad[] = {
      R"(<reception at="10"/>)",                  // sets nothing
      R"(<reception at="10" video="stopped"/>)",  // on or off only
      R"(<reception at="10" cas="broken"/>)",     // ok, data or device only
  };
  for (const char* script : bad) {
    SCOPED_TRACE(script);
    std::string xml = kLineUp;
    xml.replace(xml.find("%SCRIPT%"), 8, script);
    EXPECT_EQ(control_->LoadScenarioText(xml.data(), static_cast<uint32_t>(xml.size())), plat::E_DATA_INVALID);
  }
  EXPECT_EQ(control_->SetReception(8, 0), plat::E_INVALIDARG);
  EXPECT_EQ(control_->SetReception(kAll, 3), plat::E_INVALIDARG);
  EXPECT_EQ(control_->SetReception(kAll, -2), plat::E_INVALIDARG);
  EXPECT_EQ(control_->SetReception(0, watchpost::kCasUnknown), plat::S_OK);
}

// Without the plug-in the service plays as ever: nothing is judged.
TEST_F(ReceptionTest, WithoutThePlugInNothingIsJudged) {
  plat::registerModuleStandIn(kWatchpostModuleName, {});  // loads, but has no factory
  load();
  openLive();
  ASSERT_EQ(store_->Set(kPropRegion, 13), plat::S_OK);
  ASSERT_EQ(channels_->SelectByIndex(0), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  control_->SetReception(0, watchpost::kCasOk);
  sink_->clear();
  advance(6000);
  settleExpecting("");
  EXPECT_TRUE(eventsOf(kEvSignalChanged).empty());
  int32_t state = 0;
  player_->GetState(&state, 0);
  EXPECT_EQ(state, kStateRunning);
  player_->CloseSource();
  player_->Disconnect(nullptr, sink_->sink());
  streams_.reset();
  player_.reset();
  plat::unregisterModuleStandIn(kWatchpostModuleName);
}

// A CMMB tuner: its services' frames travel through the CMMB sample plug-in's
// pooled samples and queue (loaded by module name) before they count as
// pictures and sound.
constexpr char kCmmbLineUp[] = R"(<scenario>
  <device id="5" name="CMMB Tuner" type="0x40100001"/>
  <country id="86" name="China" standard="16"><region id="11" name="Beijing"/></country>
  <channel onid="1" tsid="1" sid="0x0601" name="CCTV-1" type="1" number="1" key="1" freq="530000" bw="8000" signal="72">
    <audio lang="chi" name="Chinese"/>
  </channel>
  <channel onid="1" tsid="1" sid="0x0602" name="CNR-1" type="3" number="2" key="2" freq="530000" bw="8000" signal="72">
    <audio lang="chi" name="Chinese"/>
  </channel>
</scenario>)";

class CmmbTest : public ReceptionTest {
 protected:
  void SetUp() override {
    ReceptionTest::SetUp();
    ASSERT_EQ(control_->LoadScenarioText(kCmmbLineUp, sizeof kCmmbLineUp - 1), plat::S_OK);
  }
  void playCmmb(int32_t index) {
    ASSERT_EQ(createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
    auto tuner = device(kSourceClassLive);
    ASSERT_TRUE(tuner);
    ASSERT_EQ(player_->Open(tuner.get(), 0, nullptr, nullptr, sink_->sink()), plat::S_OK);
    ASSERT_EQ(player_->GetServiceStreams(streams_.put()), plat::S_OK);
    channels_ = mcQuery<IZantChannelManager>(streams_.get());
    store_ = mcQuery<IZantPropertyStore>(streams_.get());
    ASSERT_EQ(store_->Set(kPropRegion, 11), plat::S_OK);
    ASSERT_EQ(channels_->SelectByIndex(index), plat::S_OK);
    ASSERT_EQ(player_->Run(0), plat::S_OK);
    waitFor("normal");
    sink_->clear();
  }
  // The producer and consumer threads look at the clock every few
  // milliseconds of real time: each step gives them a moment to.
  void advanceGently(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 100) {
      clock_.advance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(6));
      control_->Pump(nullptr);
    }
  }
  ZantSampleFlow flow() {
    ZantSampleFlow f;
    EXPECT_EQ(control_->GetSampleFlow(&f), plat::S_OK);
    return f;
  }
};

TEST_F(CmmbTest, FramesTravelThroughPooledSamplesAndTheQueue) {
  playCmmb(0);
  advanceGently(12000);
  const ZantSampleFlow f = flow();
  // About one frame a second, and the guide on the tenth; every sample popped was whole.
  EXPECT_GE(f.pushed, 6u);
  EXPECT_LE(f.pushed, 14u);
  EXPECT_GE(f.popped, 4u);
  EXPECT_LE(f.popped, f.pushed);
  EXPECT_LE(f.pushed - f.popped, 4u);  // the consumer keeps up: about two seconds queued
  EXPECT_EQ(f.corrupt, 0u);
  EXPECT_EQ(f.poolEmpty, 0u);
  EXPECT_LE(f.queued, 4u);
  settleExpecting("normal");

  ZantSampleFlow wrong;
  wrong.size = 8;
  EXPECT_EQ(control_->GetSampleFlow(&wrong), plat::E_INVALIDARG);
  EXPECT_EQ(control_->GetSampleFlow(nullptr), plat::E_POINTER);
}

TEST_F(CmmbTest, ReceptionLostAndBackRunsDryThenMarksTheGap) {
  playCmmb(0);
  advanceGently(3000);
  control_->SetReception(0, watchpost::kCasOk);
  advanceGently(8000);
  waitFor("no signal");
  const ZantSampleFlow lost = flow();
  EXPECT_GE(lost.underruns, 1u);
  EXPECT_EQ(lost.queued, 0u);

  control_->SetReception(kAll, watchpost::kCasOk);
  advanceGently(4000);
  waitFor("normal");
  const ZantSampleFlow back = flow();
  EXPECT_GT(back.popped, lost.popped);
  EXPECT_GE(back.discontinuities, 1u);  // the first frame after the gap says so
  EXPECT_EQ(back.corrupt, 0u);
}

TEST_F(CmmbTest, RadioServiceIsJudgedBySoundAlone) {
  playCmmb(1);
  advanceGently(7000);
  settleExpecting("normal");
  EXPECT_GE(flow().popped, 2u);
}

// Without the sample plug-in no frame can reach the player: the service is lost.
TEST_F(CmmbTest, WithoutTheSamplePlugInNothingArrives) {
  plat::registerModuleStandIn(kCastletModuleName, {});
  ASSERT_EQ(createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()), plat::S_OK);
  auto tuner = device(kSourceClassLive);
  ASSERT_EQ(player_->Open(tuner.get(), 0, nullptr, nullptr, sink_->sink()), plat::S_OK);
  ASSERT_EQ(player_->GetServiceStreams(streams_.put()), plat::S_OK);
  channels_ = mcQuery<IZantChannelManager>(streams_.get());
  store_ = mcQuery<IZantPropertyStore>(streams_.get());
  ASSERT_EQ(store_->Set(kPropRegion, 11), plat::S_OK);
  ASSERT_EQ(channels_->SelectByIndex(0), plat::S_OK);
  ASSERT_EQ(player_->Run(0), plat::S_OK);
  advanceGently(6000);
  waitFor("no signal");
  EXPECT_EQ(flow().pushed, 0u);
  player_->CloseSource();
  player_->Disconnect(nullptr, sink_->sink());
  streams_.reset();
  player_.reset();
  plat::unregisterModuleStandIn(kCastletModuleName);
}

}  // namespace
}  // namespace enginetest
