// The volume bar and the volume slider over small skins: levels, steps,
// touches, mute and what they draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../controls/tests/fixture.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_document.h"
#include "app/skin/skin_set.h"
#include "plat/gfx/image.h"
#include "plat/paths.h"
#include "windows/volume/volume_panel.h"

namespace tunora::windows {
namespace {

using controls::testing::KitFixture;
using controls::testing::rgb;

// The session's settings as the panel sees them: values kept as written,
// every write recorded (the session writes them through to the engine).
class SessionSettings final : public VolumeSettings {
 public:
  // An id that was never set reports false and leaves *value untouched, so storedVolume falls back
  // to its own zero.
  bool get(uint32_t id, uint32_t* value) override {
    auto it = values.find(id);
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }
  void set(uint32_t id, uint32_t value) override {
    values[id] = value;
    // Writes are recorded in order, so a test can clear them before an action and check that the
    // action wrote exactly one setting.
    writes.push_back({id, value});
  }
  // Starts at volume 50 with mute off; 50 is not a table volume, so a bar rounds it down when it
  // is made.
  std::map<uint32_t, uint32_t> values{{kSettingVolume, 50}, {kSettingMute, 0}};
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

// Ten level pictures v0..v9 (ids 10..19) have red 0, 20, ..., 180, so one sampled pixel tells
// which level is shown; ids 1 to 4 are the muted, unmuted, track and slide pictures.
class VolumePanelTest : public KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    std::string pictures;
    for (int i = 0; i < 10; ++i) {
      png("v" + std::to_string(i) + ".png", static_cast<uint8_t>(20 * i), 0, 0);
      pictures += "<Item id=\"" + std::to_string(10 + i) + "\" value=\"img\\v" + std::to_string(i) + ".png\"/>";
    }
    png("muted.png", 255, 0, 0);
    png("unmuted.png", 0, 255, 0);
    png("track.png", 40, 40, 40);
    png("slide.png", 0, 0, 255);
    pictures += "<Item id=\"1\" value=\"img\\muted.png\"/><Item id=\"2\" value=\"img\\unmuted.png\"/>"
                "<Item id=\"3\" value=\"img\\track.png\"/><Item id=\"4\" value=\"img\\slide.png\"/>";
    pictures_ = pictures;
  }
  // A main document with the given bar maximum, panel style and slider flag.
  void openSkin(int barLevel, const char* style, int vertical) {
    std::string levels;
    for (int i = 0; i < 10; ++i)
      levels += "<Item name=\"VolumeBarImg" + std::to_string(i) + "\" value=\"" + std::to_string(10 + i) + "\"/>";
    // Skin rectangles are written as left,top,width,height: VolumeRect puts the panel at screen
    // 100,100 with size 120x40, the slide region 10,0,100,40 covers panel x 10..110, and the roll
    // 10,25,10,15 becomes {10,25,20,35}.
    const std::string xml =
        "<Skin><Picture>" + pictures_ + "</Picture>"
        "<Window name=\"ControlPanelWindow\"><Item name=\"VolumeRect\" value=\"100,100,120,40\"/>"
        "<Item name=\"VolumePanelStyle\" value=\"" + style + "\"/>"
        "<Item name=\"VolumeVFlag\" value=\"" + std::to_string(vertical) + "\"/></Window>"
        "<Window name=\"VolumeBar\"><Item name=\"VolumeBarLevel\" value=\"" + std::to_string(barLevel) + "\"/>" +
        levels + "</Window>"
        "<Window name=\"SliderWnd\"><Item name=\"ProgWndBtRect\" value=\"0,0,8,40\"/>"
        "<Item name=\"ProgWndBtImg0\" value=\"1\"/><Item name=\"ProgWndBtImg1\" value=\"2\"/>"
        "<Item name=\"CPWndProgBarImg\" value=\"3\"/><Item name=\"ProgWndBarRect\" value=\"10,10,100,20\"/>"
        "<Item name=\"CPWndSildeImg\" value=\"4\"/><Item name=\"ProgWndSlideRgn\" value=\"10,0,100,40\"/>"
        "<Item name=\"ProgWndRollRect\" value=\"10,25,10,15\"/></Window></Skin>";
    ASSERT_TRUE(doc.openMemory(xml, dev.progDevice()));
  }
  // CreateVolumePanel picks the kind from the style; SetSkin then places it from VolumeRect, and
  // Show makes it visible so pixelAt can see it. Returns null if window creation failed.
  std::unique_ptr<VexoVolumePanel> make(int barLevel, const char* style, int vertical = 0) {
    openSkin(barLevel, style, vertical);
    auto panel = CreateVolumePanel(host, &settings, &doc);
    if (panel) {
      panel->SetSkin(&doc);
      panel->Show();
    }
    return panel;
  }
  uint32_t volume() { return settings.values[kSettingVolume]; }

  std::string pictures_;
  skin::SkinDocument doc;
  SessionSettings settings;
};

// Worked cases: 150 matches no table volume, so the default level 5 is returned. For 50 with
// maximum 3, the between test at level 4 needs 4 < 3, which fails, so the default 5 is cut down to
// 3.
TEST(VolumeBarLevels, StoredVolumeToLevel) {
  struct Case {
    uint32_t volume;
    int32_t maximum, level;
  } cases[] = {
      {50, 9, 4},    // between 44 and 55: the lower level
      {44, 9, 4},    {100, 9, 9}, {0, 9, 0},
      {150, 9, 5},   // matches no level
      {50, 3, 3},    // level 5 would have no picture: the maximum
      {100, 3, 3},   // a level above the maximum
      {50, 12, 4},   // a maximum above 9 counts as 9
      {50, -2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeBarLevelFor(c.volume, c.maximum), c.level) << c.volume << "/" << c.maximum;
}

TEST_F(VolumePanelTest, BarStoresTheTableVolumeAndSteps) {
  auto bar = make(9, "VolumeBar");
  ASSERT_TRUE(bar);
  // VolumeBarLevelFor(50, 9) is 4, and writeLevel stores that level's table volume.
  EXPECT_EQ(volume(), 44u);  // 50 is stored as its level's 44
  bar->VolumeUp();
  bar->VolumeUp();
  EXPECT_EQ(volume(), 66u);
  // The point lies inside the panel (x 100..220, y 100..140); v6 was drawn with red 20 * 6 = 120.
  EXPECT_EQ(pixelAt(150, 120), rgb(120, 0, 0));  // level 6's picture
  for (int i = 0; i < 5; ++i) bar->VolumeUp();
  // Five more steps from level 6 would pass 9; VolumeUp writes nothing once level_ reaches the
  // maximum.
  EXPECT_EQ(volume(), 100u);  // stops at the maximum
  settings.writes.clear();
  bar->SetMute(true);
  EXPECT_TRUE(bar->IsMute());
  ASSERT_EQ(settings.writes.size(), 1u);
  // SetMute writes only the mute id; the volume setting is not touched.
  EXPECT_EQ(settings.writes[0], (std::pair<uint32_t, uint32_t>{kSettingMute, 1}));  // mute leaves the volume
}

TEST_F(VolumePanelTest, BarWithAFewLevelsClampsTheStoredVolume) {
  // 150 matches no level, so it gives 5, cut to maximum 3, which stores 33; VolumeUp at the
  // maximum then writes nothing.
  settings.values[kSettingVolume] = 150;
  auto bar = make(3, "VolumeBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(volume(), 33u);
  bar->VolumeUp();
  EXPECT_EQ(volume(), 33u);
  EXPECT_EQ(pixelAt(150, 120), rgb(60, 0, 0));  // level 3 has a picture to show
}

TEST_F(VolumePanelTest, SliderStepsAndWritesBackOutOfRangeVolumes) {
  settings.values[kSettingVolume] = 150;
  auto slider = make(9, "VolumeSlider");
  ASSERT_TRUE(slider);
  // The constructor passes the stored 150 through writeVolume, which turns anything above 100 into
  // 0.
  EXPECT_EQ(volume(), 0u);  // above 100 is written back as 0
  settings.values[kSettingVolume] = 95;
  // min(95, 90) + 10 = 100.
  slider->VolumeUp();
  EXPECT_EQ(volume(), 100u);
  settings.values[kSettingVolume] = 5;
  // 5 is below 10, so the step gives 0 rather than wrapping.
  slider->VolumeDown();
  EXPECT_EQ(volume(), 0u);
  settings.values[kSettingVolume] = 150;  // out of range after the slider was made: counts as full
  slider->VolumeDown();
  // min(150, 100) - 10 = 90.
  EXPECT_EQ(volume(), 90u);
}

TEST_F(VolumePanelTest, SliderTouchesSetTheVolumeAndTheButtonMutes) {
  auto slider = make(9, "VolumeSlider");
  ASSERT_TRUE(slider);
  // Panel at (100,100); slide region x 10..110 of it.
  struct Tap {
    int x;
    uint32_t volume;
  } taps[] = {{110, 0}, {160, 50}, {210, 100}};
  for (const Tap& t : taps) {
    plat::injectTap(plat::Point{t.x, 120});
    plat::pumpPendingMessages();
    EXPECT_EQ(volume(), t.volume) << t.x;
  }
  // A drag follows the finger; leaving the region stops changing it.
  plat::injectDrag(plat::Point{120, 120}, plat::Point{150, 120}, 4);
  plat::pumpPendingMessages();
  EXPECT_EQ(volume(), 40u);
  const uint32_t before = volume();
  settings.writes.clear();
  // Panel x 4 lies in ProgWndBtRect (x 0..8); the button is tested before the slide region, so
  // only mute is written.
  plat::injectTap(plat::Point{104, 120});  // the mute button
  plat::pumpPendingMessages();
  EXPECT_TRUE(slider->IsMute());
  EXPECT_EQ(volume(), before);
  ASSERT_EQ(settings.writes.size(), 1u);
  EXPECT_EQ(settings.writes[0].first, kSettingMute);
  EXPECT_EQ(pixelAt(104, 120), rgb(255, 0, 0));  // the muted picture
  plat::injectTap(plat::Point{104, 120});
  plat::pumpPendingMessages();
  EXPECT_FALSE(slider->IsMute());
  EXPECT_EQ(pixelAt(104, 120), rgb(0, 255, 0));
}

TEST_F(VolumePanelTest, SlideRectangleAndTouchArithmetic) {
  // Both rectangles are left,top,right,bottom: the region is 100 wide and 40 tall.
  const plat::Rect roll{10, 25, 20, 35}, region{10, 0, 110, 40};
  struct Case {
    bool vertical;
    uint32_t volume;
    plat::Rect slide;
  } cases[] = {
      {false, 0, {10, 25, 20, 35}}, {false, 50, {60, 25, 70, 35}}, {false, 100, {110, 25, 120, 35}},
      {true, 0, {10, 25, 20, 35}},  {true, 50, {10, 5, 20, 15}},   {true, 100, {10, -15, 20, -5}},
  };
  // Horizontal cases move right by volume * 100 / 100; vertical cases move up by volume * 40 /
  // 100, so 50 gives 20 (top 25 - 20 = 5) and 100 gives 40 (top -15).
  for (const Case& c : cases) EXPECT_EQ(VolumeSlideRect(roll, region, c.vertical, c.volume), c.slide) << c.volume;
  EXPECT_EQ(VolumeSliderValueAt({60, 20}, region, false), 50u);
  EXPECT_EQ(VolumeSliderValueAt({10, 20}, region, false), 0u);
  EXPECT_EQ(VolumeSliderValueAt({110, 20}, region, false), 100u);
  // Vertical values count up from the bottom: (40 - 30) * 100 / 40 = 25.
  EXPECT_EQ(VolumeSliderValueAt({60, 30}, region, true), 25u);
  // The right edge at 110 is still inside, so 111 is the first x that is outside.
  EXPECT_FALSE(VolumeSliderValueAt({111, 20}, region, false));
  EXPECT_FALSE(VolumeSliderValueAt({10, 0}, plat::Rect{10, 0, 10, 40}, false));  // no width: ignored
  // A region with zero height gives no value, in the same way as zero width.
  EXPECT_FALSE(VolumeSliderValueAt({10, 0}, plat::Rect{10, 0, 110, 0}, true));
}

// The default skin's slider kind, drawn unmuted and muted for people to look
// at (volume_slider_*.png beside the other screenshots).
TEST(VolumeSliderDefaultSkin, DrawsTheSkinsSlider) {
  // configurePaths changes process-wide state, so the old config is saved here and restored on the
  // last line.
  const plat::PathConfig saved = plat::currentPathConfig();
  plat::PathConfig c = saved;
  c.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(c);
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  skin::imageCache().setEnabled(true);
  {
    skin::SkinSet skins{plat::programDirectory()};
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    plat::WindowClass wc;
    wc.name = u"VolumeShotHost";
    wc.proc = plat::defaultWindowProc;
    wc.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x101826};
    plat::registerClass(wc);
    plat::CreateWindowParams p;
    p.className = wc.name;
    p.style = plat::kStyleVisible | plat::kStyleClipChildren;
    p.rect = plat::Rect{0, 0, 800, 480};
    const plat::Window host = plat::createWindow(p);
    SessionSettings settings;
    settings.values[kSettingVolume] = 60;
    // Built directly rather than through CreateVolumePanel, so a slider is drawn whatever style
    // the shipped skin names.
    VexoVolumeSlider slider(host, &settings, skins.main());
    slider.SetSkin(skins.main());
    slider.Show();
    plat::pumpPendingMessages();
    const plat::Rect r = slider.GetRect();
    EXPECT_EQ(r.width(), 248);
    const auto dir = std::filesystem::path(TUNORA_SHOT_DIR);
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), dir / "volume_slider.png")));
    // A tap at the start of the travel sets volume 0; the mute button mutes.
    plat::injectTap(plat::Point{r.left + 44, r.top + 20});
    plat::pumpPendingMessages();
    EXPECT_EQ(settings.values[kSettingVolume], 0u);
    plat::injectTap(plat::Point{r.left + 20, r.top + 20});
    plat::pumpPendingMessages();
    EXPECT_TRUE(slider.IsMute());
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), dir / "volume_slider_muted.png")));
    plat::destroyWindow(host);
    plat::pumpPendingMessages();
    skins.closeAll();
  }
  // The cache is cleared after the skins go, so their images don't reach later tests, and it is
  // left disabled again.
  skin::imageCache().clear();
  skin::imageCache().setEnabled(false);
  plat::configurePaths(saved);
}

}  // namespace
}  // namespace tunora::windows
