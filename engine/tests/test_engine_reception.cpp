// Reception watched by the status monitor plug-in (loaded by module name, as
// the program does): data that stops arriving becomes weak signal, then no
// signal, a CA device error becomes the CA status the player shows, and data
// that returns brings the service back. The clock is virtual; the monitor
// judges on its own thread, so each verdict is waited for in real time.
#include <chrono>
#include <thread>

#include "engine_fixture.h"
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

}  // namespace
}  // namespace enginetest
