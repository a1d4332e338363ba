// The separate control panel over a small skin and a player whose figures
// the test sets: its buttons and their states, the progress read-out, the
// update timer on the virtual clock, seeking and placing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../controls/tests/fixture.h"
#include "VexoEvents.h"
#include "app/main_window/playback_flows.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_document.h"
#include "app/skin/skin_set.h"
#include "plat/display.h"
#include "controls/indicators.h"
#include "windows/control_panel/control_panel.h"

namespace tunora::windows {
namespace {

using controls::testing::KitFixture;
using controls::testing::rgb;

// The session's figures as the panel asks for them: a query fails when its
// figure is unset, as the session's does when it has nothing to report.
class Figures final : public mainwnd::PlaybackPlayer {
 public:
  // Each figure query succeeds only when its optional is set, so an unset field models a session
  // query that fails.
  uint32_t sourceType() override { return type; }
  bool duration(uint32_t* ms) override { return get(fileLength, ms); }
  bool position(uint32_t* ms) override { return get(filePosition, ms); }
  bool timeShiftLength(uint32_t* ms) override { return get(shiftLength, ms); }
  bool timeShiftPosition(uint32_t* ms) override { return get(shiftOffset, ms); }
  // Seeks are recorded instead of performed so tests can compare the exact millisecond targets.
  void seek(uint32_t ms) override { seeks.push_back(ms); }
  void seekTimeShift(uint32_t ms) override { shiftSeeks.push_back(ms); }
  plat::Status openFile(plat::StringView16) override { return plat::E_NOTIMPL; }
  void close() override {}
  plat::Status selectChannelByIndex(int32_t) override { return plat::E_NOTIMPL; }
  uint32_t playlistCount() override { return 0; }
  bool playlistIndex(int32_t*) override { return false; }
  plat::Status openPlaylistItem(int32_t) override { return plat::E_NOTIMPL; }
  // Any nonzero type counts as an open source.
  bool hasSource() override { return type != 0; }
  bool sources(uint32_t, std::vector<Source>*) override { return false; }
  plat::Status openSource(plat::StringView16) override { return plat::E_NOTIMPL; }
  bool openSavedPlaylist(plat::StringView16, uint32_t) override { return false; }
  int32_t currentChannelIndex() override { return -1; }
  void play() override {}
  bool state(int32_t*) override { return false; }
  void stop() override {}
  void stopRecord() override {}
  plat::String16 sourceName() override { return {}; }
  uint32_t channelCount() override { return 0; }

  // Only the top four bits differ: kFile is 0x10000000 and kLive is 0x40000000.
  static constexpr uint32_t kFile = 1u << 28, kLive = 4u << 28;
  uint32_t type = kFile;
  std::optional<uint32_t> fileLength, filePosition, shiftLength, shiftOffset;
  std::vector<uint32_t> seeks, shiftSeeks;

 private:
  static bool get(const std::optional<uint32_t>& v, uint32_t* out) {
    if (!v) return false;
    *out = *v;
    return true;
  }
};

class NoVolume final : public VolumeSettings {
 public:
  // Mute reads 0 and every other setting 50; set drops the panel's writes.
  bool get(uint32_t id, uint32_t* v) override {
    *v = id == kSettingMute ? 0 : 50;
    return true;
  }
  void set(uint32_t, uint32_t) override {}
};

class ControlPanelTest : public KitFixture {
 protected:
  // Builds an in-memory skin in which button i gets a yellow PNG of level 40 + 40i, picture id 10
  // + i, a 56 x 56 rectangle at x = 8 + 60i, y = 8, and that picture for all four states. Button 3
  // (play) is therefore (160,160,0), button 1 (stop) (80,80,0), and the pause picture, id 30, is
  // blue 250. Button 2 carries IDC_BUTTON_MAIN_RETURN, the name the tap test calls unknown.
  void SetUp() override {
    KitFixture::SetUp();
    // Five buttons; the play button is the skin's button 3, and button 1
    // (stop) has images of its own colour.
    const char* names[] = {"IDC_BUTTON_OPEN", "IDC_BUTTON_STOP", "IDC_BUTTON_MAIN_RETURN", "IDC_BUTTON_PLAY",
                           "IDC_BUTTON_RECORD"};
    std::string pictures, items;
    for (int i = 0; i < 5; ++i) {
      const auto level = static_cast<uint8_t>(40 + 40 * i);
      png("b" + std::to_string(i) + ".png", level, level, 0);
      pictures += "<Item id=\"" + std::to_string(10 + i) + "\" value=\"img\\b" + std::to_string(i) + ".png\"/>";
      items += "<Item name=\"CPWndButtonID" + std::to_string(i) + "\" value=\"" + names[i] + "\"/>"
               "<Item name=\"CPWndBtRect" + std::to_string(i) + "\" value=\"" + std::to_string(8 + i * 60) +
               ",8,56,56\"/>";
      for (int s = 0; s < 4; ++s)
        items += "<Item name=\"CPWndBtImg" + std::to_string(i) + std::to_string(s) + "\" value=\"" +
                 std::to_string(10 + i) + "\"/>";
    }
    png("pause.png", 0, 0, 250);
    pictures += "<Item id=\"30\" value=\"img\\pause.png\"/>";
    for (int s = 0; s < 4; ++s) items += "<Item name=\"CPWndBtPauseImg" + std::to_string(s) + "\" value=\"30\"/>";
    const std::string xml = "<Skin><Picture>" + pictures + "</Picture><Window name=\"ControlPanelWindow\">"
                            "<Item name=\"CPWndBtNum\" value=\"5\"/>" + items +
                            "<Item name=\"CPWndRect\" value=\"0,0,800,72\"/>"
                            "<Item name=\"ProgBarRect\" value=\"320,8,200,28\"/>"
                            "<Item name=\"ProgTextRect\" value=\"320,40,200,28\"/>"
                            "<Item name=\"VolumeRect\" value=\"600,16,180,40\"/></Window>"
                            "<Window name=\"ProgWnd0\"><Item name=\"ProgWndSlideRgn\" value=\"0,0,200,28\"/>"
                            "<Item name=\"ProgWndRollRect\" value=\"0,0,20,28\"/></Window></Skin>";
    // A skin that fails to parse ends SetUp here.
    ASSERT_TRUE(doc.openMemory(xml, dev.progDevice()));
    ControlPanelContext c;
    c.owner = host;
    c.skin = &doc;
    c.player = &figures;
    c.volume = &volume;
    // Texts come back as their keys, so tests compare against strings such as /ControlPanel/Play.
    c.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
    panel = CControlPanel::Create(c);
    ASSERT_TRUE(panel);
    // Panel top at 400, so button i's screen rectangle starts at y = 408.
    panel->Place(plat::Rect{0, 400, 800, 472});
    panel->Show();
  }
  void TearDown() override {
    panel.reset();
    KitFixture::TearDown();
  }
  // A fresh event per call, so every bit not listed is off; the panel's Event must return false
  // for it.
  void enable(std::initializer_list<unsigned> bits) {
    VexoEventEnableButton e;
    for (unsigned b : bits) e.SetButtonEnabled(b, true);
    EXPECT_FALSE(panel->Event(&e));
  }
  // The centre pixel of the button's screen rectangle.
  uint32_t buttonPixel(int32_t id) {
    const plat::Rect r = plat::windowRect(panel->button(id));
    return pixelAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  int32_t sliderPosition() {
    controls::SliderView v;
    controls::GetSliderView(panel->seekSlider(), &v);
    return v.position;
  }

  skin::SkinDocument doc;
  Figures figures;
  NoVolume volume;
  std::unique_ptr<CControlPanel> panel;
};

TEST_F(ControlPanelTest, OnlyTheSkinsButtonsExistAndTapsBecomeCommands) {
  for (int32_t id : {40007, 40013, 40024, 40010}) EXPECT_TRUE(panel->present(id)) << id;
  for (int32_t id : {40001, 40004, 40012, 40011, 40014, 10018, 10019, 10021, 10022, 40023})
    EXPECT_FALSE(panel->present(id)) << id;
  // Events for absent buttons change nothing and harm nothing.
  enable({3, 4, 5, 6, 9, 10, 11, 12, 13, 14});
  // Cleared so only the commands from the two taps below are counted.
  received.clear();
  const plat::Rect stop = plat::windowRect(panel->button(40013));
  plat::injectTap(plat::Point{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2});
  // The unknown name's button sends nothing.
  const plat::Rect unknown = plat::Rect::fromXYWH(8 + 2 * 60, 408, 56, 56);
  plat::injectTap(plat::Point{(unknown.left + unknown.right) / 2, (unknown.top + unknown.bottom) / 2});
  plat::pumpPendingMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, 40013);
  EXPECT_EQ(received[0].lParam, 0);
}

// Bit 2 alone gives the pause look, bits 1 and 2 together the normal look, bit 8 enables record
// and switches its text to the stop-record key, and no bits leave all four buttons disabled.
TEST_F(ControlPanelTest, EnableButtonBitsAndThePlayLook) {
  struct Case {
    std::initializer_list<unsigned> bits;
    bool open, stop, play, record, pause;
    const char* recordKey;
  } cases[] = {
      {{0, 1, 3, 7}, true, true, true, true, false, "/ControlPanel/StartRecord"},
      {{2}, false, false, true, false, true, "/ControlPanel/StartRecord"},   // pause look
      {{1, 2}, false, false, true, false, false, "/ControlPanel/StartRecord"},  // both: normal look
      {{8}, false, false, false, true, false, "/ControlPanel/StopRecord"},   // recording
      {{}, false, false, false, false, false, "/ControlPanel/StartRecord"},
  };
  for (const Case& c : cases) {
    enable(c.bits);
    plat::pumpPendingMessages();
    SCOPED_TRACE(c.recordKey);
    EXPECT_EQ(plat::isWindowEnabled(panel->button(40007)), c.open);
    EXPECT_EQ(plat::isWindowEnabled(panel->button(40013)), c.stop);
    EXPECT_EQ(plat::isWindowEnabled(panel->button(40024)), c.play);
    EXPECT_EQ(plat::isWindowEnabled(panel->button(40010)), c.record);
    EXPECT_EQ(panel->pauseLook(), c.pause);
    EXPECT_EQ(panel->buttonText(40010), plat::utf8ToUtf16(c.recordKey));
    EXPECT_EQ(panel->buttonText(40024), c.pause ? u"/ControlPanel/Pause" : u"/ControlPanel/Play");
  }
  // The looks: pause images, then the play button's own (skin index 3),
  // not those of the skin's button 1.
  enable({2});
  EXPECT_EQ(buttonPixel(40024), rgb(0, 0, 250));
  enable({1});
  EXPECT_EQ(buttonPixel(40024), rgb(160, 160, 0));
  EXPECT_NE(buttonPixel(40024), rgb(80, 80, 0));
}

// File slider = position / length: 600000 / 3723000 is 16.1 %, so 16. Live slider = 100 − offset /
// length: 15000 / 60000 gives 75, and an offset of 90000 gives 0 rather than a negative value
// while the text still reads 0:01:30/0:01:00. A duration that cannot be read, or a live length of
// 0, disables the slider and empties the text.
TEST_F(ControlPanelTest, ReadOutAndSlider) {
  struct Case {
    const char* what;
    uint32_t type;
    std::optional<uint32_t> length, position;
    bool enabled;
    int32_t slider;
    const char16_t* text;
  } cases[] = {
      {"file at 10 min of 1:02:03", Figures::kFile, 3723000, 600000, true, 16, u"0:10:00/1:02:03"},
      {"a 13-hour file half way", Figures::kFile, 46800000, 23400000, true, 50, u"6:30:00/13:00:00"},
      {"the duration cannot be read", Figures::kFile, std::nullopt, 600000, false, 0, u""},
      {"live, no time-shift", Figures::kLive, 0, 0, false, 0, u""},
      {"live, 15 s back of 60", Figures::kLive, 60000, 15000, true, 75, u"0:00:15/0:01:00"},
      {"live, offset above the length", Figures::kLive, 60000, 90000, true, 0, u"0:01:30/0:01:00"},
  };
  for (const Case& c : cases) {
    figures.type = c.type;
    (c.type == Figures::kFile ? figures.fileLength : figures.shiftLength) = c.length;
    (c.type == Figures::kFile ? figures.filePosition : figures.shiftOffset) = c.position;
    panel->UpdateProgress();
    EXPECT_EQ(plat::isWindowEnabled(panel->seekSlider()), c.enabled) << c.what;
    EXPECT_EQ(sliderPosition(), c.slider) << c.what;
    EXPECT_EQ(plat::windowText(panel->readout()), c.text) << c.what;
  }
}

// A service change with a known duration starts the timer and sets the slider at once (10000 /
// 100000 = 10); after 1000 ms on the virtual clock it reads 20. State 1 stops the timer and state
// 3 restarts it with an immediate refresh (30), and the time-shift events stop and start it too.
TEST_F(ControlPanelTest, TheTimerFollowsTheEventsAndLeavesADraggedSlider) {
  figures.fileLength = 100000;
  figures.filePosition = 10000;
  VexoEventServiceChanged service;
  panel->Event(&service);
  EXPECT_TRUE(panel->timerRunning());
  EXPECT_EQ(sliderPosition(), 10);
  figures.filePosition = 20000;
  advance(1000);
  EXPECT_EQ(sliderPosition(), 20);
  VexoEventStateChanged stopped(1);
  panel->Event(&stopped);
  EXPECT_FALSE(panel->timerRunning());
  figures.filePosition = 30000;
  advance(2000);
  EXPECT_EQ(sliderPosition(), 20);  // no timer: no move
  VexoEventStateChanged running(3);
  panel->Event(&running);
  EXPECT_TRUE(panel->timerRunning());
  EXPECT_EQ(sliderPosition(), 30);
  VexoEventTimeShiftingStopped shiftStopped;
  panel->Event(&shiftStopped);
  EXPECT_FALSE(panel->timerRunning());
  VexoEventTimeShiftingStarted shiftStarted;
  panel->Event(&shiftStarted);
  EXPECT_TRUE(panel->timerRunning());
  // A finger on the slider: the timer leaves it alone.
  const plat::Rect s = plat::windowRect(panel->seekSlider());
  // The press lands 10 px in from the slider's left edge; the held position is read after pumping,
  // and a tick with position 90000 must leave it unchanged.
  plat::injectMouseDown(plat::Point{s.left + 10, (s.top + s.bottom) / 2});
  plat::pumpPendingMessages();
  const int32_t held = sliderPosition();
  figures.filePosition = 90000;
  advance(1000);
  EXPECT_EQ(sliderPosition(), held);
  plat::injectMouseUp(plat::Point{s.left + 10, (s.top + s.bottom) / 2});
  plat::pumpPendingMessages();
  // Without a duration a service change starts no timer.
  panel->Event(&stopped);
  figures.fileLength.reset();
  panel->Event(&service);
  EXPECT_FALSE(panel->timerRunning());
}

// 46800000 × 50 = 2.34e9 overflows a signed 32-bit value, and 4000000000 × 75 = 3e11 overflows 32
// bits entirely, giving 3000000000 only with 64-bit arithmetic. On a live source 60000 × 25 / 100
// = 15000 goes to seekTimeShift and file seeks stay empty.
TEST_F(ControlPanelTest, ReleasingTheSliderSeeksIn64Bits) {
  struct Case {
    uint32_t type, length, percent;
    std::vector<uint32_t> seeks, shiftSeeks;
  } cases[] = {
      {Figures::kFile, 46800000, 50, {23400000}, {}},   // 13 hours: D x s needs 64 bits
      {Figures::kFile, 4000000000u, 75, {3000000000u}, {}},
      {Figures::kLive, 60000, 25, {}, {15000}},
  };
  for (const Case& c : cases) {
    figures.seeks.clear();
    figures.shiftSeeks.clear();
    figures.type = c.type;
    figures.fileLength = c.length;
    figures.shiftLength = c.length;
    // The checks right after this send, with no pump, rely on the panel handling SLN_SEEK within
    // sendMessage.
    plat::sendMessage(panel->window(), controls::SLN_SEEK, 0, static_cast<plat::LParam>(c.percent));
    EXPECT_EQ(figures.seeks, c.seeks) << c.length;
    EXPECT_EQ(figures.shiftSeeks, c.shiftSeeks) << c.length;
  }
}

// The right-hand gap is 800 − (600 + 180) = 20; at width 640 the slider moves to 640 − 20 − 180 =
// 440 with its size and top unchanged.
TEST_F(ControlPanelTest, TheVolumeSliderKeepsItsDistanceToTheRightEdge) {
  ASSERT_TRUE(panel->volumeSlider());
  EXPECT_EQ(plat::windowRectInParent(panel->volumeSlider()->window()), plat::Rect::fromXYWH(600, 16, 180, 40));
  panel->Place(plat::Rect{0, 400, 640, 472});
  EXPECT_EQ(plat::windowRectInParent(panel->volumeSlider()->window()), plat::Rect::fromXYWH(440, 16, 180, 40));
}

}  // namespace
}  // namespace tunora::windows

namespace tunora::windows {
namespace {

// The default skin's panel along the bottom of the screen while a file
// plays, written as control_panel_playing.png.
TEST(ControlPanelDefaultSkin, LooksFinishedWhileAFilePlays) {
  // The path config is saved so it can be restored at the end, and the scoped virtual clock keeps
  // panel timers off real time.
  const plat::PathConfig saved = plat::currentPathConfig();
  plat::PathConfig c = saved;
  c.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(c);
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  skin::imageCache().clear();
  skin::imageCache().setEnabled(true);
  {
    skin::SkinSet skins{plat::programDirectory()};
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    Figures figures;
    figures.fileLength = 3723000;
    figures.filePosition = 600000;
    NoVolume volume;
    ControlPanelContext context;
    // No owner or text callback is set here, unlike the fixture's context.
    context.skin = skins.document(skin::SkinDoc::ControlPanel);
    context.commConfig = skins.document(skin::SkinDoc::CommConfig);
    context.player = &figures;
    context.volume = &volume;
    auto panel = CControlPanel::Create(context);
    ASSERT_TRUE(panel);
    panel->Place(plat::Rect{0, 392, 800, 480});
    panel->Show();
    VexoEventEnableButton e;
    // Bit 2 without bit 1, which gives the pause look the test expects.
    for (unsigned b : {0u, 2u, 3u, 7u, 9u, 15u, 16u}) e.SetButtonEnabled(b, true);
    panel->Event(&e);
    panel->UpdateProgress();
    plat::pumpPendingMessages();
    EXPECT_TRUE(panel->pauseLook());
    EXPECT_EQ(plat::windowText(panel->readout()), u"0:10:00/1:02:03");
    const plat::Surface& frame = screen.compose();
    // Light read-out text over the background.
    const plat::Rect r = plat::windowRect(panel->readout());
    int light = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) light += (frame.pixel(x, y) & 0xFF) > 0xC0;
    EXPECT_GT(light, 20);
    EXPECT_FALSE(plat::failed(plat::writePngFile(
        frame, std::filesystem::path(TUNORA_SHOT_DIR) / "control_panel_playing.png")));
    // The panel goes before the skin documents it uses are closed.
    panel.reset();
    skins.closeAll();
  }
  skin::imageCache().clear();
  skin::imageCache().setEnabled(false);
  plat::configurePaths(saved);
}

}  // namespace
}  // namespace tunora::windows
