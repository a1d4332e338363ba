// Decoded skin pictures kept between runs: what is kept comes back exactly,
// and anything that does not belong to the picture file as it is now is
// passed over, so the picture is decoded (or reported damaged) afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/skin/decoded_images.h"
#include "app/skin/image_cache.h"
#include "plat/gfx/image.h"
#include "skin_fixture.h"

namespace tunora::skin {
namespace {

namespace fs = std::filesystem;

plat::Image picture(int32_t w, int32_t h, bool alpha) {
  plat::Image image;
  image.pixels.reset(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.pixels.row(y)[x] = plat::makePixel(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
                                               static_cast<uint8_t>(x ^ y), alpha ? static_cast<uint8_t>(x + y) : 255);
  image.hasAlpha = alpha;
  return image;
}

bool samePixels(const plat::Image& a, const plat::Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.hasAlpha != b.hasAlpha) return false;
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      if (a.pixels.row(y)[x] != b.pixels.row(y)[x]) return false;
  return true;
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DecodedImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(png_, "stands for a picture file");
    stamp_ = *pictureStamp(png_);
  }
  testing::TempDevice dev_;
  fs::path png_ = dev_.prog() / "img" / "play.png";
  fs::path folder_ = dev_.prog() / "kept";
  PictureStamp stamp_;
};

TEST_F(DecodedImagesTest, KeptPixelsComeBackExactly) {
  DecodedImageStore store(folder_);
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const plat::Image original = picture(33, 17, alpha);
    store.store(png_, stamp_, std::make_shared<plat::Image>(original));
    store.flush();
    const auto back = store.load(png_, stamp_);
    ASSERT_TRUE(back);
    EXPECT_TRUE(samePixels(*back, original));
  }
  // A store made later (the next run) finds them too.
  EXPECT_TRUE(DecodedImageStore(folder_).load(png_, stamp_));
  // Without a folder nothing is kept or found.
  DecodedImageStore off;
  off.store(png_, stamp_, std::make_shared<plat::Image>(picture(2, 2, false)));
  off.flush();
  EXPECT_FALSE(off.load(png_, stamp_));
}

// Each case spoils the kept entry in one way; the entry must then be passed over.
TEST_F(DecodedImagesTest, WhatDoesNotMatchIsPassedOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& entry, PictureStamp& stamp)> spoil;
  };
  const std::vector<Case> cases = {
      {"picture file of another size", [](const fs::path&, PictureStamp& s) { s.size += 1; }},
      {"picture file changed later", [](const fs::path&, PictureStamp& s) { s.modifiedNs += 1; }},
      {"entry cut short", [](const fs::path& e, PictureStamp&) {
         std::string b = readBytes(e);
         writeBytes(e, b.substr(0, b.size() - 1));
       }},
      {"entry with bytes after the pixels", [](const fs::path& e, PictureStamp&) { writeBytes(e, readBytes(e) + "x"); }},
      {"another format's header", [](const fs::path& e, PictureStamp&) {
         std::string b = readBytes(e);
         b[0] = 'X';
         writeBytes(e, b);
       }},
      {"entry of another picture under this name", [](const fs::path& e, PictureStamp&) {
         std::string b = readBytes(e);
         b[40] ^= 1;  // the first byte of the stored picture path
         writeBytes(e, b);
       }},
      {"dimensions out of bounds", [](const fs::path& e, PictureStamp&) {
         std::string b = readBytes(e);
         const uint32_t huge = 100000;
         std::memcpy(&b[24], &huge, sizeof huge);  // width
         writeBytes(e, b);
       }},
      {"empty entry", [](const fs::path& e, PictureStamp&) { writeBytes(e, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImageStore store(folder_);
    store.store(png_, stamp_, std::make_shared<plat::Image>(picture(8, 6, true)));
    store.flush();
    ASSERT_TRUE(store.load(png_, stamp_));
    PictureStamp stamp = stamp_;
    c.spoil(store.entryPath(png_), stamp);
    EXPECT_FALSE(store.load(png_, stamp));
  }
}

// The entries are written on the store's thread; a store that goes away
// first writes every entry it was given.
TEST_F(DecodedImagesTest, EntriesAskedForAreWrittenBeforeTheStoreGoes) {
  std::vector<fs::path> pictures;
  {
    DecodedImageStore store(folder_);
    for (int i = 0; i < 20; ++i) {
      pictures.push_back(dev_.prog() / "img" / ("p" + std::to_string(i) + ".png"));
      writeBytes(pictures.back(), "picture " + std::to_string(i));
      store.store(pictures.back(), *pictureStamp(pictures.back()), std::make_shared<plat::Image>(picture(16, 16, i % 2)));
    }
  }
  DecodedImageStore next(folder_);
  for (const fs::path& p : pictures) EXPECT_TRUE(next.load(p, *pictureStamp(p))) << p;
}

TEST_F(DecodedImagesTest, TheFolderIsBoundedAndLeftoversRemoved) {
  // A temporary of a run that ended while writing, and entries filling the bound.
  writeBytes(folder_ / "0123456789abcdef.px.tmp99999", "half written");
  writeBytes(folder_ / "filler.px", std::string(kMaxDecodedImageBytes - 1000, '\0'));
  DecodedImageStore store(folder_);
  store.store(png_, stamp_, std::make_shared<plat::Image>(picture(4, 4, false)));  // 40 + path + 64 bytes: fits
  store.flush();
  EXPECT_TRUE(store.load(png_, stamp_));
  EXPECT_FALSE(fs::exists(folder_ / "0123456789abcdef.px.tmp99999"));
  const fs::path other = dev_.prog() / "img" / "big.png";
  writeBytes(other, "another picture");
  store.store(other, *pictureStamp(other), std::make_shared<plat::Image>(picture(64, 64, false)));  // 16 KiB: over
  store.flush();
  EXPECT_FALSE(store.load(other, *pictureStamp(other)));
  EXPECT_FALSE(fs::exists(store.entryPath(other)));
}

// Through the skin image cache: the second run takes the kept pixels; a
// picture file damaged after it was kept is still reported damaged.
TEST_F(DecodedImagesTest, TheImageCacheUsesThemAndStillSeesDamage) {
  plat::Surface red;
  red.reset(5, 3, plat::makePixel(200, 10, 10, 255));
  std::string png;
  ASSERT_FALSE(plat::failed(plat::encodePng(red, false, &png)));
  dev_.write("img/red.png", png);
  const std::u16string device = dev_.progDevice() + u"img\\red.png";
  std::vector<std::u16string> corrupt;
  imageCache().setCorruptHandler([&](plat::StringView16 p) { corrupt.emplace_back(p); });
  imageCache().setDecodedFolder(folder_);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    imageCache().clear();
    imageCache().setEnabled(true);
    auto image = imageCache().load(device);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels.pixel(4, 2), plat::makePixel(200, 10, 10, 255));
    imageCache().waitForKeptPictures();
    EXPECT_TRUE(fs::exists(DecodedImageStore(folder_).entryPath(dev_.prog() / "img" / "red.png")));
  }
  // The picture file replaced by another picture of the same size: its time
  // changed, so it is decoded again.
  const fs::path host = dev_.prog() / "img" / "red.png";
  const auto before = fs::last_write_time(host);
  plat::Surface blue;
  blue.reset(5, 3, plat::makePixel(10, 10, 200, 255));
  std::string bluePng;
  ASSERT_FALSE(plat::failed(plat::encodePng(blue, false, &bluePng)));
  ASSERT_EQ(bluePng.size(), png.size());
  dev_.write("img/red.png", bluePng);
  fs::last_write_time(host, before + std::chrono::seconds(1));  // however coarse the file clock
  imageCache().clear();
  auto replaced = imageCache().load(device);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->pixels.pixel(4, 2), plat::makePixel(10, 10, 200, 255));
  // Damaged after it was kept: reported as damaged, never taken from the kept pixels.
  dev_.write("img/red.png", "\x89PNG\r\n\x1a\n broken");
  imageCache().clear();
  ImageResult result = ImageResult::Loaded;
  EXPECT_FALSE(imageCache().load(device, &result));
  EXPECT_EQ(result, ImageResult::Corrupt);
  EXPECT_EQ(corrupt.size(), 1u);
  imageCache().setCorruptHandler(nullptr);
  imageCache().setDecodedFolder({});
  imageCache().clear();
  imageCache().setEnabled(false);
}

}  // namespace
}  // namespace tunora::skin
