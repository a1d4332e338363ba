// The playback flows over a session stand-in that answers as the session
// does (file and live sources, positions, the open playlist): the reason
// stack and the tuner report, fast seeks, seek by position on long
// recordings, the end of a file with its retry on the virtual clock, the
// next playlist entry, and the search-signal text.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/main_dialogs.h"
#include "app/main_window/main_window.h"
#include "app/main_window/playback_flows.h"
#include "controls/message_dialog.h"
#include "plat/clock.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/window.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

// Source types are built by ORing a class flag with a kind or standard flag; FakePlayback::sources
// matches a filter only when all of the filter's bits are present.
constexpr uint32_t kTsFile = zant::kSourceClassFile | zant::kFileKindTransportStream;
constexpr uint32_t kMediaFile = zant::kSourceClassFile | zant::kFileKindOtherMedia;
constexpr uint32_t kTuner = zant::kSourceClassLive | zant::kStandardIsdbT | 1;

// Stands in for the session. Every command is recorded as a string in calls, and each query
// answers from the public fields below, which the tests set per case.
class FakePlayback final : public PlaybackPlayer {
 public:
  uint32_t sourceType() override { return type; }
  // Duration and time-shift length both read length, and the two positions both read pos, so
  // setting length to nullopt makes both length queries fail.
  bool duration(uint32_t* ms) override { return get(length, ms); }
  bool position(uint32_t* ms) override { return get(pos, ms); }
  bool timeShiftLength(uint32_t* ms) override { return get(length, ms); }
  bool timeShiftPosition(uint32_t* ms) override { return get(pos, ms); }
  void seek(uint32_t ms) override { calls.push_back("Seek " + std::to_string(ms)); }
  void seekTimeShift(uint32_t ms) override { calls.push_back("SeekTimeShift " + std::to_string(ms)); }
  // Records the path whether or not the open succeeds, and returns openResult.
  plat::Status openFile(plat::StringView16 path) override {
    calls.push_back("OpenFile " + plat::utf16ToUtf8(path));
    return openResult;
  }
  void close() override { calls.push_back("Close"); }
  plat::Status selectChannelByIndex(int32_t index) override {
    calls.push_back("Select " + std::to_string(index));
    return plat::S_OK;
  }
  uint32_t playlistCount() override { return entries; }
  // An empty playlist reports no index.
  bool playlistIndex(int32_t* index) override {
    if (entries == 0) return false;
    *index = current;
    return true;
  }
  // An index outside 0..entries-1 returns E_INVALIDARG and records nothing, so only accepted opens
  // show in calls.
  plat::Status openPlaylistItem(int32_t index) override {
    if (index < 0 || static_cast<uint32_t>(index) >= entries) return plat::E_INVALIDARG;
    current = index;
    calls.push_back("OpenItem " + std::to_string(index));
    return plat::S_OK;
  }
  bool hasSource() override { return open; }
  // Fails outright when listable is false. Otherwise filter 0 passes every source, and any other
  // filter keeps only the sources whose type has all of its bits.
  bool sources(uint32_t filter, std::vector<Source>* out) override {
    if (!listable) return false;
    out->clear();
    for (const Source& s : all)
      if (filter == 0 || (s.type & filter) == filter) out->push_back(s);
    return true;
  }
  // Every attempt is recorded. Only a name found in all marks a source open; anything else returns
  // E_FILE_NOT_FOUND.
  plat::Status openSource(plat::StringView16 name) override {
    calls.push_back("OpenSource " + plat::utf16ToUtf8(name));
    for (const Source& s : all)
      if (s.name == name) {
        open = true;
        return plat::S_OK;
      }
    return plat::E_FILE_NOT_FOUND;
  }
  // Opens only a saved name whose entry count exceeds index. With Trip saved at 5 entries, index 3
  // opens; with 2 entries it is refused and nothing is recorded.
  bool openSavedPlaylist(plat::StringView16 name, uint32_t index) override {
    auto it = saved.find(plat::String16(name));
    if (it == saved.end() || index >= it->second) return false;
    calls.push_back("OpenPlaylist " + plat::utf16ToUtf8(name) + " " + std::to_string(index));
    open = true;
    return true;
  }
  int32_t currentChannelIndex() override { return channel; }
  void play() override { calls.push_back("Play"); }
  bool state(int32_t* s) override {
    *s = playerState;
    return true;
  }
  void stop() override { calls.push_back("Stop"); }
  void stopRecord() override { calls.push_back("StopRecord"); }
  plat::String16 sourceName() override { return name; }
  uint32_t channelCount() override { return channels; }
  plat::String16 channelDisplayName() override { return displayName; }
  plat::String16 presentProgrammeTitle() override { return programme; }
  plat::String16 playlistEntryName() override { return entryName; }
  // Both this and restoreChannelList record the call and return the configured outcome, lineUp or
  // savedList.
  bool setRegionLineUp(uint32_t region) override {
    calls.push_back("Region " + std::to_string(region));
    return lineUp;
  }
  bool restoreChannelList() override {
    calls.push_back("RestoreChannelList");
    return savedList;
  }
  // Copies the value out when present; nullopt makes the query fail and leaves *out alone.
  static bool get(std::optional<uint32_t> v, uint32_t* out) {
    if (!v) return false;
    *out = *v;
    return true;
  }

  // Defaults: a transport-stream file 60 s long at position 0, nothing open, no playlist, channel
  // 0 and state 3.
  uint32_t type = kTsFile;
  std::optional<uint32_t> length = 60000, pos = 0;
  plat::Status openResult = plat::S_OK;
  uint32_t entries = 0;
  int32_t current = 0;
  bool open = false;
  bool listable = true;
  std::vector<Source> all;
  std::map<plat::String16, uint32_t> saved;  // saved playlists and their entry counts
  int32_t channel = 0;
  // The stop test treats 4 as recording and 3 as plain playing.
  int32_t playerState = 3;
  uint32_t channels = 0;
  plat::String16 name;
  plat::String16 displayName, programme, entryName;
  bool lineUp = true, savedList = true;
  std::vector<std::string> calls;
};

// Keeps settings in three maps keyed by path. A path never written reads as nullopt, and save does
// nothing.
class FakeSettings final : public MainWindowSettings {
 public:
  std::optional<bool> getBool(const char* p) override {
    auto it = bools.find(p);
    return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  void setBool(const char* p, bool v) override { bools[p] = v; }
  std::optional<uint32_t> getDword(const char* p) override {
    auto it = dwords.find(p);
    return it == dwords.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  void setDword(const char* p, uint32_t v) override { dwords[p] = v; }
  std::optional<plat::String16> getString(const char* p) override {
    auto it = strings.find(p);
    return it == strings.end() ? std::nullopt : std::optional<plat::String16>(it->second);
  }
  void setString(const char* p, plat::StringView16 v) override { strings[p] = plat::String16(v); }
  void save() override {}
  std::map<std::string, bool> bools;
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, plat::String16> strings;
};

// A fast seek moves 5 s. For a file, the position counts from the start: 20000 back gives 15000,
// 3000 back gives 0, and 58000 forward stops at 60000. At the start, at the end or with no length
// there is no target. For live sources, the position counts back from the live end and the target
// is absolute: 10000 back is 60000 - 10000 - 5000 = 45000, and 58000 forward is 2000 + 5000 =
// 7000.
TEST(PlaybackRules, FastSeekTargets) {
  const struct {
    bool live, forward;
    uint32_t length, position;
    std::optional<uint32_t> target;
  } cases[] = {
      {false, false, 60000, 0, std::nullopt},     // at the start
      {false, false, 60000, 3000, 0u},            // under 5 s back: the start
      {false, false, 60000, 20000, 15000u},
      {false, false, 0, 20000, std::nullopt},     // no length
      {false, true, 60000, 60000, std::nullopt},  // at the end
      {false, true, 60000, 58000, 60000u},        // not past the end
      {false, true, 60000, 1000, 6000u},
      {false, true, 4000000000u, 3999999000u, 4000000000u},  // no wrap near the top
      {true, false, 60000, 60000, std::nullopt},
      {true, false, 60000, 57000, 0u},
      {true, false, 60000, 10000, 45000u},
      {true, true, 60000, 0, std::nullopt},
      {true, true, 60000, 10000, 55000u},
      {true, true, 60000, 58000, 7000u},
  };
  for (const auto& c : cases) {
    // The trace prints the live and forward flags and the two numbers of the failing case.
    SCOPED_TRACE(::testing::Message() << c.live << c.forward << " " << c.length << " " << c.position);
    EXPECT_EQ(fastSeekTarget(c.live, c.forward, c.length, c.position), c.target);
  }
}

// 13 h is 46,800,000 ms, and 100 times that is 4,680,000,000, above the 32-bit limit of
// 4,294,967,295. Half must still come out as 23,400,000, and a percentage over 100 gives the whole
// length.
TEST(PlaybackRules, PercentOfALongRecordingDoesNotWrap) {
  const uint32_t thirteenHours = 13u * 3600u * 1000u;  // 100 x this is beyond 32 bits
  EXPECT_EQ(percentOf(50, thirteenHours), thirteenHours / 2);
  EXPECT_EQ(percentOf(100, thirteenHours), thirteenHours);
  EXPECT_EQ(percentOf(0, thirteenHours), 0u);
  EXPECT_EQ(percentOf(250, 1000), 1000u);  // a slider never asks past the end
}

// Repeat 0 steps forward and wraps at the end, 1 stays on the current entry, and 2 stops after the
// last. An empty list has no next entry, even with shuffle. With shuffle, indices come from the
// random hook: the first draw 7 is not taken and the second, 4, is.
TEST(PlaybackRules, NextPlaylistEntry) {
  std::vector<uint32_t> draws;
  size_t next = 0;
  // Cycles through the case's draws by taking next modulo their count.
  const auto random = [&] { return draws[next++ % draws.size()]; };
  const struct {
    const char* what;
    uint32_t current, count;
    bool shuffle;
    uint32_t repeat;
    std::vector<uint32_t> draws;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"empty list", 0, 0, false, 0, {}, std::nullopt},
      {"empty list, shuffle", 0, 0, true, 0, {1}, std::nullopt},
      {"next", 1, 5, false, 0, {}, 2u},
      {"wraps", 4, 5, false, 0, {}, 0u},
      {"repeat one", 3, 5, false, 1, {}, 3u},
      {"no wrap at the end", 4, 5, false, 2, {}, std::nullopt},
      {"no wrap before the end", 2, 5, false, 2, {}, 3u},
      {"shuffle draws again on the current entry", 2, 5, true, 0, {7, 4}, 4u},
      {"shuffle, repeat one", 2, 5, true, 1, {4}, 2u},
      {"shuffle with one entry plays it again", 0, 1, true, 0, {0}, 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case without draws still gets one, so the modulo above never divides by zero.
    draws = c.draws.empty() ? std::vector<uint32_t>{0} : c.draws;
    next = 0;
    EXPECT_EQ(nextPlaylistIndex(c.current, c.count, c.shuffle, c.repeat, random), c.expected);
  }
}

class PlaybackFlowsTest : public ::testing::Test {
 protected:
  // The window procedure is a captureless lambda, so it reaches the running fixture through this
  // static. TearDown sets it back to null, so messages arriving later are dropped.
  static inline PlaybackFlowsTest* self = nullptr;
  void SetUp() override {
    self = this;
    screen.install();
    // The class outlives each test, so it is registered once, and every later fixture reaches its
    // own state through self.
    if (!plat::isClassRegistered(u"PlaybackFlowsTestWindow")) {
      plat::WindowClass c;
      c.name = u"PlaybackFlowsTestWindow";
      c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        // A box that comes up is read and answered, as the user would.
        if (m == controls::kMsgDialogNotify && lp == 1 && self) {
          const plat::Window d = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
          if (controls::DialogRequest* r = controls::MessageDialogRequest(d)) {
            self->boxes.push_back(plat::utf16ToUtf8(r->message));
            controls::EndMessageDialog(d, self->answer);
          }
        }
        // Both timers are passed straight to the flows, so the end-of-file retry and the progress
        // tick fire only when advance moves the clock and pumps messages.
        if (m == plat::kMsgTimer && wp == kTimerEndOfFileRetry && self) self->flows->endOfFileRetry();
        if (m == plat::kMsgTimer && wp == kTimerProgress && self) self->flows->progressTick();
        return plat::defaultWindowProc(w, m, wp, lp);
      };
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"PlaybackFlowsTestWindow";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 0, 800, 480};
    window = plat::createWindow(p);
    // The dialogs and the flows share the one test window. Both text hooks return the key itself,
    // so the expected texts are keys.
    MainDialogs::Services d;
    d.window = window;
    d.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    dialogs = std::make_unique<MainDialogs>(d);
    PlaybackFlows::Services s;
    s.window = window;
    s.player = &player;
    s.settings = &settings;
    s.dialogs = dialogs.get();
    s.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    s.showStatus = [this](plat::StringView16 t) { status.push_back(plat::utf16ToUtf8(t)); };
    // Going full screen is recorded in player.calls so its order relative to the player's calls
    // can be checked.
    s.fullScreenOn = [this] { player.calls.push_back("FullScreen"); };
    flows = std::make_unique<PlaybackFlows>(s);
    // The last file, last file channel 2 and last channel 5 are what the tests expect to be
    // reopened, as OpenFile \Storage Card\a.ts, Select 2 and Select 5.
    settings.strings["/Setting/LastFile"] = u"\\Storage Card\\a.ts";
    settings.dwords["/Setting/LastFileChannel"] = 2;
    settings.dwords["/Setting/LastChannel"] = 5;
  }
  // The flows and dialogs go before the window they use. Pumping then lets the window's last
  // messages run while self is still set.
  void TearDown() override {
    flows.reset();
    dialogs.reset();
    plat::destroyWindow(window);
    plat::pumpPendingMessages();
    self = nullptr;
  }
  // Moves the virtual clock, then pumps so any timer now due is delivered through the window
  // procedure.
  void advance(uint64_t ms) {
    clock.advance(ms);
    plat::pumpPendingMessages();
  }

  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  plat::Window window;
  FakePlayback player;
  FakeSettings settings;
  std::unique_ptr<MainDialogs> dialogs;
  std::unique_ptr<PlaybackFlows> flows;
  std::vector<std::string> boxes, status;
  int answer = 1;  // how boxes are answered: 1 OK, 2 Cancel
};

// Each case opens with a reason and then reports a tuner result. Result 0 with File selects the
// saved channel 2, and 0 with Request selects 0. Result 0 with Live restores the channel list,
// selects channel 5 and goes full screen. Any non-zero result closes the source and shows the open
// error.
TEST_F(PlaybackFlowsTest, TheTunerReportFollowsTheReasonOfItsOpen) {
  const std::string error = "/OpenFileErrorDlg/CannotOpenFile \\Storage Card\\a.ts";
  const struct {
    const char* what;
    OpenReason reason;
    uint32_t result;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
  } cases[] = {
      {"last file opened", OpenReason::File, 0, {"OpenFile x", "Select 2"}, {}},
      {"file on request opened", OpenReason::Request, 0, {"OpenFile x", "Select 0"}, {}},
      {"not opened (1)", OpenReason::File, 1, {"OpenFile x", "Close"}, {error}},
      {"E_FAIL", OpenReason::Request, 0x80004005u, {"OpenFile x", "Close"}, {error}},
      {"access denied", OpenReason::File, 0x80070005u, {"OpenFile x", "Close"}, {error}},
      {"any other failure", OpenReason::File, 0x80070002u, {"OpenFile x", "Close"}, {error}},
      {"live source", OpenReason::Live, 0, {"OpenFile x", "RestoreChannelList", "Select 5", "FullScreen"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player.calls.clear();
    boxes.clear();
    // Restored each case because a failed open clears it.
    settings.strings["/Setting/LastFile"] = u"\\Storage Card\\a.ts";
    EXPECT_EQ(flows->openFile(u"x", c.reason), plat::S_OK);
    flows->tunerInitialized(c.result);
    EXPECT_EQ(player.calls, c.calls);
    EXPECT_EQ(boxes, c.boxes);
    // Each report takes the reason its open pushed, so none remain afterwards.
    EXPECT_TRUE(flows->reasons().empty());
    if (!c.boxes.empty()) {
      // No tuner to fall back on: the status line says so.
      EXPECT_EQ(status.back(), "/MainWindow/NoSource");
      EXPECT_EQ(settings.strings["/Setting/LastFile"], u"");
      EXPECT_EQ(settings.dwords["/Setting/LastFileChannel"], 0u);
      // A failure zeroes the last file channel, so it is put back for the next case.
      settings.dwords["/Setting/LastFileChannel"] = 2;
    }
  }
  // An open refused on the spot leaves no reason behind for the next report.
  player.calls.clear();
  // Refused at openFile: the error comes back at once and no reason is pushed, so the tuner report
  // after it changes nothing.
  player.openResult = plat::E_INVALIDARG;
  EXPECT_EQ(flows->openFile(u"y", OpenReason::Request), plat::E_INVALIDARG);
  EXPECT_TRUE(flows->reasons().empty());
  flows->tunerInitialized(0);  // a report with no open of ours: nothing
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenFile y"}));
}

// The expected calls, in order: the file at 20000 of 60000 goes back to 15000 and forward to
// 25000. The tuner at 10000 goes back on the time-shift buffer to 45000. With no buffer length,
// the forward seek does nothing. Finally, 50 per cent of 13 h seeks to 23,400,000.
TEST_F(PlaybackFlowsTest, FastSeeksAndSeekByPosition) {
  player.type = kTsFile;
  player.length = 60000;
  player.pos = 20000;
  flows->fastSeek(false);
  flows->fastSeek(true);
  player.type = kTuner;
  player.pos = 10000;
  flows->fastSeek(false);
  player.length = std::nullopt;  // no time-shift buffer: nothing
  flows->fastSeek(true);
  player.type = kTsFile;
  player.length = 13u * 3600u * 1000u;
  flows->seekPercent(50);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"Seek 15000", "Seek 25000", "SeekTimeShift 45000",
                                                    "Seek 23400000"}));
}

TEST_F(PlaybackFlowsTest, EndOfFileWaitsThreeSecondsAfterAQuickStart) {
  player.type = kTsFile;
  // fileStarted marks the start time on the virtual clock, from which the end below is measured.
  flows->fileStarted();
  advance(1000);
  // The file ended 1 s after its start, so the reopen is held for a full 3 s: nothing at 2999 ms,
  // and the open at 3000.
  flows->endOfFile(0);
  EXPECT_TRUE(player.calls.empty());  // ended 1 s after its start: wait 3 s from now
  advance(2999);
  EXPECT_TRUE(player.calls.empty());
  advance(1);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenFile \\Storage Card\\a.ts"}));
  // The reopen pushes File as its reason, and the report below takes it before calls is cleared.
  EXPECT_EQ(flows->reasons(), (std::vector<OpenReason>{OpenReason::File}));
  flows->tunerInitialized(0);

  // Long after the start the next one follows at once; state 1 reopens.
  player.calls.clear();
  // Five seconds on, each end below reopens at once. The report between them selects channel 2,
  // and the second end, with no report after it, leaves only its open.
  advance(5000);
  flows->endOfFile(0);
  flows->tunerInitialized(0);
  advance(5000);
  flows->endOfFile(1);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenFile \\Storage Card\\a.ts", "Select 2",
                                                    "OpenFile \\Storage Card\\a.ts"}));
}

// With a media file and a playlist, the end of a file follows the next-entry rules: from entry 2
// of 3, repeat 0 wraps to 0 and repeat 2 stays at 2.
TEST_F(PlaybackFlowsTest, EndOfFileInAPlaylistAndChangeFile) {
  player.type = kMediaFile;
  player.entries = 3;
  player.current = 2;
  settings.dwords["/Setting/General/Repeat"] = 0;
  // The clock is moved on 5 s before each end, and the step is checked without any further wait.
  advance(5000);
  flows->endOfFile(0);  // next with wrap
  EXPECT_EQ(player.current, 0);
  settings.dwords["/Setting/General/Repeat"] = 2;
  player.current = 2;
  advance(5000);
  flows->endOfFile(0);  // no wrap: nothing after the last
  EXPECT_EQ(player.current, 2);
  player.calls.clear();
  // From entry 2, direction 0 opens entry 1 and direction 1 then opens entry 2; any other
  // direction does nothing.
  flows->changeFile(0);
  flows->changeFile(1);
  flows->changeFile(7);  // no such direction
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenItem 1", "OpenItem 2"}));
  player.entries = 0;  // no playlist: nothing to change to; the file itself comes again
  player.calls.clear();
  // Without a playlist, changeFile records nothing, and the end of the file reopens the last file.
  flows->changeFile(1);
  advance(5000);
  flows->endOfFile(0);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenFile \\Storage Card\\a.ts"}));
}

TEST_F(PlaybackFlowsTest, SearchSignalText) {
  // The status key gets as many dots as the step number, from 0 to 3.
  for (int dots : {0, 1, 2, 3}) flows->searchSignalStep(dots);
  EXPECT_EQ(status, (std::vector<std::string>{"/MainWindow/SearchSignal", "/MainWindow/SearchSignal.",
                                              "/MainWindow/SearchSignal..", "/MainWindow/SearchSignal..."}));
}

// Each case starts from a fresh fake and its own settings. It checks what firstSource opens, which
// box is asked, which reasons are pushed and the last status line.
TEST_F(PlaybackFlowsTest, FirstSourceAndLiveSourceChoice) {
  constexpr uint32_t kDvbT = zant::kSourceClassLive | zant::kStandardDvbT | 1;
  const PlaybackPlayer::Source fileSource{u"File Source", kTsFile};
  const PlaybackPlayer::Source dvbt{u"DVB-T Stick", kDvbT};
  const PlaybackPlayer::Source isdbt{u"One-Seg Tuner", kTuner};
  const struct {
    const char* what;
    std::vector<PlaybackPlayer::Source> sources;
    bool listable;
    std::map<std::string, plat::String16> strings;
    std::map<plat::String16, uint32_t> saved;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
    std::vector<OpenReason> reasons;
    std::string status;
  } cases[] = {
      {"last playlist entry", {isdbt}, true, {{"/Setting/LastPlayList/Name", u"Trip"}}, {{u"Trip", 5}},
       {"OpenPlaylist Trip 3"}, {}, {}, ""},
      {"a shorter playlist is passed over", {isdbt}, true,
       {{"/Setting/LastPlayList/Name", u"Trip"}, {"/Setting/Scan/LiveInSourceName", u"One-Seg Tuner"}}, {{u"Trip", 2}},
       {"OpenSource One-Seg Tuner"}, {}, {OpenReason::Live}, ""},
      {"PMP starts with nothing", {isdbt}, true, {{"/Setting/Scan/FileSourceName", u"PMP"}}, {}, {}, {}, {}, ""},
      {"the file source plays the last file", {fileSource, isdbt}, true,
       {{"/Setting/Scan/FileSourceName", u"File Source"}, {"/Setting/LastFile", u"\\Storage Card\\a.ts"}}, {},
       {"OpenFile \\Storage Card\\a.ts"}, {}, {OpenReason::File}, ""},
      {"first start takes the first ISDB-T tuner", {dvbt, isdbt}, true, {{"/Setting/LiveinSourceType", u"ISDBT"}}, {},
       {"OpenSource One-Seg Tuner"}, {}, {OpenReason::Live}, ""},
      {"first start, any standard", {dvbt, isdbt}, true, {}, {}, {"OpenSource DVB-T Stick"}, {}, {OpenReason::Live}, ""},
      {"the saved tuner", {dvbt, isdbt}, true, {{"/Setting/Scan/LiveInSourceName", u"One-Seg Tuner"}}, {},
       {"OpenSource One-Seg Tuner"}, {}, {OpenReason::Live}, ""},
      {"the saved tuner is gone: asked", {dvbt}, true, {{"/Setting/Scan/LiveInSourceName", u"One-Seg Tuner"}}, {}, {},
       {"One-Seg Tuner /SourceRemovedDlg/SourceRemoved\r\n/SourceRemovedDlg/OkToSelectSource\r\n"
        "/SourceRemovedDlg/CancelToExit\r\n"},
       {}, "/MainWindow/NoChannel"},
      {"no tuner", {fileSource}, true, {}, {}, {}, {}, {}, "/MainWindow/NoSource"},
      {"tuners cannot be listed", {}, false, {}, {}, {}, {}, {}, "/MainWindow/NoSource"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlayback fresh;
    // Copying a fresh fake clears calls, open and every other field left over from the previous
    // case.
    player = fresh;
    player.all = c.sources;
    player.listable = c.listable;
    player.saved = c.saved;
    settings.strings.clear();
    for (const auto& [k, v] : c.strings) settings.strings[k] = v;
    // Every case sets the last playlist index to 3, so Trip with 5 entries opens at 3, while Trip
    // with 2 is passed over for the saved tuner.
    settings.dwords["/Setting/LastPlayList/Index"] = 3;
    boxes.clear();
    status.clear();
    // Only window, player, settings, dialogs, text and status are given; every other hook is left
    // null.
    flows = std::make_unique<PlaybackFlows>(PlaybackFlows::Services{
        window, &player, &settings, dialogs.get(), [](std::string_view k) { return plat::utf8ToUtf16(k); },
        [this](plat::StringView16 t) { status.push_back(plat::utf16ToUtf8(t)); }, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr});
    flows->firstSource();
    EXPECT_EQ(player.calls, c.calls);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(flows->reasons(), c.reasons);
    EXPECT_EQ(status.empty() ? "" : status.back(), c.status);
  }
  // With a source open nothing is chosen.
  player.calls.clear();
  // Once a source is open, firstSource makes no call at all.
  player.open = true;
  flows->firstSource();
  EXPECT_TRUE(player.calls.empty());
}

// A tuner on channel 0 goes full screen and plays, and the status bits become playing alone.
TEST_F(PlaybackFlowsTest, ServiceChangedPlaysAndGoesFullScreen) {
  player.type = kTuner;
  player.channel = 0;
  flows->serviceChanged();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"FullScreen", "Play"}));
  EXPECT_EQ(flows->statusBits(), kStatusPlaying);
  // A file after the first start stays in window mode; no channel: nothing.
  player.calls.clear();
  // A file plays without going full screen, and a channel of -1 makes serviceChanged do nothing.
  player.type = kTsFile;
  flows->serviceChanged();
  player.channel = -1;
  flows->serviceChanged();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"Play"}));
  // Closing the player clears every status bit.
  flows->playerClosed();
  EXPECT_EQ(flows->statusBits(), 0u);
  // A scan that found channels leaves the line; one that found none says so.
  status.clear();
  // A scan that found 12 channels shows nothing; one that found 0 shows the no-channel key.
  player.channels = 12;
  flows->scanEnded();
  EXPECT_TRUE(status.empty());
  player.channels = 0;
  flows->scanEnded();
  EXPECT_EQ(status, (std::vector<std::string>{"/MainWindow/NoChannel"}));
}

TEST_F(PlaybackFlowsTest, StopAndPlaylistSteps) {
  const struct {
    const char* what;
    int32_t state;
    plat::String16 source;
    std::vector<std::string> calls;
  } cases[] = {
      {"recording: only the recording stops", 4, u"File Source", {"StopRecord"}},
      {"a tuner stops", 3, u"One-Seg Tuner", {"Stop"}},
      {"a file source stops and a tuner is chosen", 3, u"File Source", {"Stop", "OpenSource One-Seg Tuner"}},
  };
  // The names let stopCommand tell the file source from the tuner, and find the tuner to open
  // after a file source stops.
  settings.strings["/Setting/Scan/FileSourceName"] = u"File Source";
  settings.strings["/Setting/Scan/LiveInSourceName"] = u"One-Seg Tuner";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player.calls.clear();
    // The tuner list is set every case so that OpenSource can find One-Seg Tuner.
    player.all = {{u"One-Seg Tuner", kTuner}};
    player.playerState = c.state;
    player.name = c.source;
    flows->stopCommand();
    EXPECT_EQ(player.calls, c.calls);
  }
  // Playlist steps wrap at both ends; outside playlist mode the session steps channels.
  player.calls.clear();
  player.type = kMediaFile;
  player.entries = 5;
  player.current = 4;
  // Forward from the last of 5 entries wraps to 0, and back from 0 wraps to 4. With no entries, or
  // with a tuner as the source, stepPlaylist returns false.
  EXPECT_TRUE(flows->stepPlaylist(true));
  player.current = 0;
  EXPECT_TRUE(flows->stepPlaylist(false));
  EXPECT_EQ(player.calls, (std::vector<std::string>{"OpenItem 0", "OpenItem 4"}));
  player.entries = 0;
  EXPECT_FALSE(flows->stepPlaylist(true));
  player.type = kTuner;
  player.entries = 5;
  EXPECT_FALSE(flows->stepPlaylist(true));
}

TEST(PlaybackRules, ProgressPercentAndText) {
  const struct {
    bool live;
    uint32_t length, position;
    std::optional<uint32_t> percent;
  } cases[] = {
      {false, 0, 0, std::nullopt},          // no length: slider off
      {false, 60000, 30000, 50u},
      {false, 60000, 90000, 100u},          // a position past the end reads full
      {false, 4000000000u, 3000000000u, 75u},  // no wrap in 32 bits
      {true, 60000, 15000, 75u},            // live: back from the live end
      {true, 60000, 90000, 0u},             // not below 0
  };
  // 30000 of 60000 is 50, and a position past the end reads 100. 3,000,000,000 of 4,000,000,000 is
  // 75, even though 3e9 times 100 overflows 32 bits. Live counts from the live end, so 15000 back
  // of 60000 is (60000 - 15000) / 60000 = 75, floored at 0.
  for (const auto& c : cases) EXPECT_EQ(progressPercent(c.live, c.length, c.position), c.percent);
  // The text is h:mm:ss/h:mm:ss. 3,723,000 ms is 1 h 2 min 3 s, and 59,999 ms shows as 0:00:59
  // because partial seconds are dropped.
  EXPECT_EQ(progressText(3723000, 36000000), u"1:02:03/10:00:00");
  EXPECT_EQ(progressText(0, 59999), u"0:00:00/0:00:59");
}

TEST_F(PlaybackFlowsTest, ProgressFollowsTheStateAndItsTimer) {
  std::vector<std::string> shown;
  // The progress hook records each shown value, or off when the slider is turned off; the drag
  // hook reads this flag.
  bool dragging = false;
  // Services are given by position: window, player, settings and dialogs, then four null hooks,
  // the progress and drag hooks, and nulls.
  PlaybackFlows::Services s{window, &player, &settings, dialogs.get(), nullptr, nullptr, nullptr, nullptr,
                            [&](bool on, uint32_t p) { shown.push_back(on ? std::to_string(p) : "off"); },
                            [&] { return dragging; }, nullptr, nullptr, nullptr, nullptr, nullptr};
  flows = std::make_unique<PlaybackFlows>(s);
  player.type = kTsFile;
  player.length = 60000;
  player.pos = 6000;
  // State 3 starts the progress timer and shows 6000 of 60000 as 10.
  flows->stateChanged(3);
  EXPECT_TRUE(flows->progressRunning());
  player.pos = 12000;
  // One interval later, the tick shows 12000 of 60000 as 20.
  advance(kProgressIntervalMs);
  dragging = true;  // the user holds the slider: left alone
  player.pos = 18000;
  advance(kProgressIntervalMs);
  dragging = false;
  // State 1 stops the timer. The 30 in the expected list is 18000 of 60000, and nothing is added
  // during the four intervals that follow.
  flows->stateChanged(1);
  EXPECT_FALSE(flows->progressRunning());
  advance(kProgressIntervalMs * 4);
  player.length = 0;  // a source without a length turns the slider off
  flows->stateChanged(3);
  EXPECT_EQ(shown, (std::vector<std::string>{"10", "20", "30", "off"}));
}

// A live tuner gets its channel list from the region's line-up or the saved
// list; without one the user is asked to scan, and the last channel plays.
TEST_F(PlaybackFlowsTest, LiveTunerChannelList) {
  // The question the box must carry when neither the line-up nor the saved list gives channels.
  const std::string question = "/NoChannelDlg/NoChannels\r\n/NoChannelDlg/OKToStartScan\r\n/NoChannelDlg/CancelToExit\r\n";
  // 8113 and 13 both reach setRegionLineUp as 13, while 8100 skips the line-up and falls back to
  // the saved list.
  const struct {
    const char* what;
    uint32_t region;
    bool savedList;
    int answer;
    bool scanOk;
    uint32_t channelsAfterScan;
    std::vector<std::string> calls;
    bool asked;
    std::string status;
    bool settingWindow = false;  // the skinned setting window runs the scan instead of the question
  } cases[] = {
      {"a region's line-up", 8113, false, 1, false, 0, {"Region 13", "Select 5", "FullScreen"}, false, ""},
      {"a region without its country", 13, false, 1, false, 0, {"Region 13", "Select 5", "FullScreen"}, false, ""},
      {"no region: the saved list", 8100, true, 1, false, 0, {"RestoreChannelList", "Select 5", "FullScreen"}, false, ""},
      {"no list: scanned", 0, false, 1, true, 7, {"RestoreChannelList", "Scan", "Select 5", "FullScreen"}, true, ""},
      {"no list: the scan found nothing", 0, false, 1, true, 0, {"RestoreChannelList", "Scan"}, true,
       "/MainWindow/NoChannel"},
      {"no list: the scan was cancelled", 0, false, 1, false, 7, {"RestoreChannelList", "Scan"}, true,
       "/MainWindow/NoChannel"},
      {"no list: no scan wanted", 0, false, 2, true, 7, {"RestoreChannelList"}, true, ""},
      {"no list: scanned in the setting window", 0, false, 1, false, 7,
       {"RestoreChannelList", "SettingWindowScan", "Select 5", "FullScreen"}, false, "", true},
      {"no list: the setting window found nothing", 0, false, 1, false, 0,
       {"RestoreChannelList", "SettingWindowScan"}, false, "/MainWindow/NoChannel", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaybackFlows::Services s;
    s.window = window;
    s.player = &player;
    s.settings = &settings;
    s.dialogs = dialogs.get();
    s.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    s.showStatus = [this](plat::StringView16 t) { status.push_back(plat::utf16ToUtf8(t)); };
    s.fullScreenOn = [this] { player.calls.push_back("FullScreen"); };
    // The scan hook records itself and leaves channelsAfterScan channels behind; its return value
    // says whether the scan completed.
    s.channelScanDialog = [&] {
      player.calls.push_back("Scan");
      player.channels = c.channelsAfterScan;
      return c.scanOk;
    };
    // When a setting-window scan hook is present, it runs in place of the question, so no box is
    // asked.
    if (c.settingWindow) {
      s.settingWindowScan = [&] {
        player.calls.push_back("SettingWindowScan");
        player.channels = c.channelsAfterScan;
        return true;
      };
    }
    flows = std::make_unique<PlaybackFlows>(s);
    player.type = kTuner;
    player.channels = 0;
    player.savedList = c.savedList;
    // lineUp stays true throughout; the region and the saved list decide which path is taken.
    player.lineUp = true;
    settings.dwords["/Setting/Scan/Region"] = c.region;
    // Answer 1 accepts the question and 2 declines it.
    answer = c.answer;
    player.calls.clear();
    boxes.clear();
    status.clear();
    // The Live reason is pushed by hand so that the report which follows is treated as a live
    // open.
    flows->pushReason(OpenReason::Live);
    flows->tunerInitialized(0);
    EXPECT_EQ(player.calls, c.calls);
    EXPECT_EQ(boxes, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    EXPECT_EQ(status.empty() ? std::string() : status.back(), c.status);
  }
}

// The status line: the first set bit of no source, no channel, recording,
// time-shifting and playing decides the text.
TEST_F(PlaybackFlowsTest, StatusLineByBits) {
  std::string recording = "REC 00:01 NHK";
  PlaybackFlows::Services s;
  s.window = window;
  s.player = &player;
  s.settings = &settings;
  s.dialogs = dialogs.get();
  s.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
  s.showStatus = [this](plat::StringView16 t) { status.push_back(plat::utf16ToUtf8(t)); };
  // The recording text hook returns this string unchanged, and it shows whenever recording is the
  // first set bit.
  s.recordingText = [&] { return plat::utf8ToUtf16(recording); };
  flows = std::make_unique<PlaybackFlows>(s);
  player.displayName = u"NHK総合・東京";
  player.entryName = u"clip.mp4";
  const struct {
    const char* what;
    uint32_t bits;
    bool playlist;
    const char16_t* programme;
    std::string expected;
  } cases[] = {
      {"no source first", kStatusNoSource | kStatusNoChannel | kStatusPlaying, false, u"News", "/MainWindow/NoSource"},
      {"no channel", kStatusNoChannel | kStatusPlaying | kStatusRecording, false, u"News", "/MainWindow/NoChannel"},
      {"recording before time-shifting", kStatusRecording | kStatusTimeShifting | kStatusPlaying, false, u"News",
       "REC 00:01 NHK"},
      {"time-shifting", kStatusTimeShifting | kStatusPlaying, false, u"News", "NHK総合・東京 : /MainWindow/TimeShifting"},
      {"playing: channel and programme", kStatusPlaying, false, u"News", "NHK総合・東京 : News"},
      {"playing without a present programme", kStatusPlaying, false, u"", "NHK総合・東京 : "},
      {"playing a playlist: the entry's file", kStatusPlaying, true, u"News", "clip.mp4"},
      {"nothing", 0, false, u"News", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A media file with entries counts as playlist mode; a tuner with none does not.
    player.type = c.playlist ? kMediaFile : kTuner;
    player.entries = c.playlist ? 3 : 0;
    player.programme = c.programme;
    status.clear();
    // Clearing ~bits leaves exactly the case's bits set, which statusBits must then return.
    flows->changeStatusBits(c.bits, ~c.bits);
    EXPECT_EQ(flows->statusBits(), c.bits);
    ASSERT_FALSE(status.empty());
    // Time-shifting shows the display name, " : " and the time-shift key. Playing shows the name
    // and the present programme, empty or not, or the entry's file name in a playlist.
    EXPECT_EQ(status.back(), c.expected);
  }
}

// The progress text line: the position of the slider's per cent while it is
// dragged, and the played position with the timer.
TEST_F(PlaybackFlowsTest, ProgressText) {
  std::vector<std::string> texts;
  PlaybackFlows::Services s;
  s.window = window;
  s.player = &player;
  s.settings = &settings;
  // showProgress is a no-op here; only the text hook is recorded.
  s.showProgress = [](bool, uint32_t) {};
  s.showProgressText = [&](plat::StringView16 t) { texts.push_back(plat::utf16ToUtf8(t)); };
  flows = std::make_unique<PlaybackFlows>(s);
  const struct {
    uint32_t type;
    std::optional<uint32_t> length;
    uint32_t percent;
    std::vector<std::string> expected;
  } cases[] = {
      {kTsFile, 60000, 50, {"0:00:30/0:01:00"}},
      {kTsFile, 13u * 3600 * 1000, 100, {"13:00:00/13:00:00"}},  // no 32-bit wrap
      {kTsFile, 60000, 250, {"0:01:00/0:01:00"}},                // at most the length
      {kTuner, 20000, 25, {"0:00:05/0:00:20"}},              // the time-shift length
      {kTsFile, std::nullopt, 50, {}},                            // no length: no text
  };
  for (const auto& c : cases) {
    // The percentage is taken of the length and capped at it: 50 of 60000 gives 0:00:30, and 250
    // gives the full 0:01:00. A tuner uses the time-shift length, and no length shows nothing.
    player.type = c.type;
    player.length = c.length;
    texts.clear();
    flows->showPercentText(c.percent);
    EXPECT_EQ(texts, c.expected);
  }
  player.type = kTsFile;
  player.length = 3723000;
  player.pos = 61000;
  texts.clear();
  // A tick shows position over duration, so 61000 and 3,723,000 ms read 0:01:01/1:02:03.
  flows->progressTick();
  EXPECT_EQ(texts, (std::vector<std::string>{"0:01:01/1:02:03"}));
}

}  // namespace
}  // namespace tunora::mainwnd
