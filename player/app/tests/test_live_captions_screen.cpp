// Live television with captions, end to end: the player program started on a
// broadcast folder (one recorded multiplex, one one-segment service whose
// caption statement stays on screen) plays the service full screen; with the
// user's caption setting on, the caption is drawn over the picture (white text
// on its black box in the top band), with it off the band shows the picture
// alone. The screen is the program's own screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/tests/program_runner.h"
#include "broadcast_fixture.h"
#include "plat/gfx/image.h"

namespace tunora {
namespace {

namespace fs = std::filesystem;

// Where the caption's first row lies on the 800 x 480 screen (the 4:3
// picture fills its height in full-screen mode, x 80..720), right of the test
// card's time code box. The card's colour bars there are saturated: neither
// near black nor near white.
constexpr plat::Rect kBand{300, 30, 700, 80};

struct BandCount {
  int dark = 0;   // every channel below 40: the caption's box
  int white = 0;  // every channel above 200: its text
};

BandCount countBand(const plat::Image& shot) {
  BandCount c;
  for (int y = kBand.top; y < kBand.bottom; ++y)
    for (int x = kBand.left; x < kBand.right; ++x) {
      const plat::Pixel p = shot.pixels.pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      c.dark += std::max({r, g, b}) < 40;
      c.white += std::min({r, g, b}) > 200;
    }
  return c;
}

class LiveCaptionsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tunora-live-captions-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The broadcast folder: one multiplex on UHF 27 whose one service carries a
  // caption from 0.2 s that is never cleared, so every picture after it has it.
  void makeBroadcast() {
    auto m = enginetest::multiplex(0x7FE0, "Caption Net", 1, 27);
    auto svc = enginetest::oneSegService(0x0588, "Caption One", 0);
    std::string error;
    ASSERT_TRUE(broadcastgen::makeServiceMedia(6, "Caption One", 440, true, 15, (root_ / "work").string(), svc.media,
                                               error))
        << error;
    svc.captionPid = 0x0130;
    svc.captions = {{0.2, "字幕 CAPTION 字幕 CAPTION"}};
    m.services = {svc};
    enginetest::writeMultiplex(root_ / "broadcast" / "ch27-caption.ts", m);
  }

  // The user's settings: the region's line-up (Tokyo), the first channel, and
  // the caption choice; the rest as shipped.
  void seedSettings(const fs::path& device, bool captions) {
    std::string xml = runner::readWholeFile(fs::path(TUNORA_PROGRAM_DIR) / "Setting.xml");
    ASSERT_FALSE(xml.empty());
    const std::pair<const char*, const char*> values[] = {
        {"Region", "13"}, {"LastChannel", "0"}, {"Subtitle", captions ? "1" : "0"}};
    for (const auto& [key, value] : values) {
      const std::regex element(std::string("<") + key + " Type=\"DWORD\">[0-9]+</" + key + ">");
      ASSERT_TRUE(std::regex_search(xml, element)) << key << " is not in the shipped settings";
      xml = std::regex_replace(xml, element, std::string("<") + key + " Type=\"DWORD\">" + value + "</" + key + ">");
    }
    const fs::path store = device / "NAND" / "ISDBT" / "Norvale" / "Ondavue" / "Setting.xml";
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary) << xml;
  }

  // Runs the program on the broadcast and returns its screen 3 s after the
  // start settled.
  plat::Image screenWith(bool captions) {
    const fs::path device = root_ / (captions ? "device-on" : "device-off");
    seedSettings(device, captions);
    const fs::path shot = root_ / (captions ? "on.png" : "off.png");
    std::string errors;
    const int status = runner::runProgram(
        root_, fs::path(TUNORA_PROGRAM_DIR) / "Tunora",
        "--headless --device-root '" + device.string() + "' --broadcast '" + (root_ / "broadcast").string() +
            "' --screenshot '" + shot.string() + "' --screenshot-after 3",
        &errors);
    EXPECT_EQ(status, 0) << errors;
    plat::Image image;
    EXPECT_EQ(plat::loadImageFile(shot, &image), plat::S_OK) << errors;
    return image;
  }

  fs::path root_;
};

TEST_F(LiveCaptionsScreen, TheCaptionIsDrawnOverTheLivePictureOnlyWhenChosen) {
  if (!tsgen::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is needed to make the broadcast";
  ASSERT_NO_FATAL_FAILURE(makeBroadcast());

  const plat::Image on = screenWith(true);
  ASSERT_EQ(on.width(), 800);
  ASSERT_EQ(on.height(), 480);
  const BandCount withCaption = countBand(on);
  // Written where a failure can be looked at.
  plat::writePngFile(on.pixels, fs::path(TUNORA_SHOT_DIR) / "live_caption_on.png");

  const plat::Image off = screenWith(false);
  ASSERT_EQ(off.width(), 800);
  const BandCount without = countBand(off);
  plat::writePngFile(off.pixels, fs::path(TUNORA_SHOT_DIR) / "live_caption_off.png");

  // The caption: a box of thousands of dark pixels with its text in white.
  EXPECT_GT(withCaption.dark, 3000) << "white " << withCaption.white;
  EXPECT_GT(withCaption.white, 300) << "dark " << withCaption.dark;
  // The picture alone has neither there.
  EXPECT_LT(without.dark, 100) << "white " << without.white;
  EXPECT_LT(without.white, 100) << "dark " << without.dark;
}

}  // namespace
}  // namespace tunora
