// The simulated media path: a file plays for its size divided by the
// one-segment bit rate; a live service delivers null transport-stream
// packets at that rate; the screen shows a test card in the service's colour
// on the overlay plane (in the video area, while video is shown and not
// blocked) from the tuning of a service with pictures, or the opening of a
// file, until the path closes.
// While a live service is tuned (or a file plays) the path tells the status
// monitor of a block of data, a picture and a sound block every quarter of a
// second of the platform clock (a radio service has no pictures).
#include <algorithm>
#include <optional>
#include <vector>

#include "bitmap.h"
#include "media_path.h"
#include "plat/clock.h"
#include "plat/file.h"
#include "plat/gfx/compositor.h"
#include "runtime.h"

namespace zantsim {
namespace {

constexpr uint64_t kArrivalEveryMs = 250;
// The test card's size on the overlay plane (scaled to the video area there)
// and in snapshots.
constexpr uint32_t kCardWidth = 320, kCardHeight = 240;

// The timed reports of one tuning or playing run; the engine's timeline
// holds it, the path stops it.
struct ArrivalFeed {
  std::shared_ptr<const Arrivals> arrivals;
  uint32_t serviceValue = 1;
  bool pictures = true;
  std::atomic<bool> on{true};

  static void next(const std::shared_ptr<ArrivalFeed>& feed) {
    Runtime::get().schedule(kArrivalEveryMs, [feed] {
      if (!feed->on) return;
      feed->report();
      next(feed);
    }, feed.get());
  }
  void report() const {
    arrivals->block(serviceValue);
    if (pictures) arrivals->picture();
    arrivals->sound();
  }
};

class SimulatedPath final : public MediaPath {
 public:
  Status openFile(const std::u16string& devicePath, uint32_t* durationMs) override {
    plat::FindEntry info;
    if (devicePath.empty() || plat::failed(plat::getFileInfo(devicePath, &info)) ||
        (info.attributes & plat::kAttrDirectory))
      return plat::E_FILE_NOT_FOUND;
    stopFeed();
    resetKeepingArrivals();
    duration_ = static_cast<uint32_t>(std::min<uint64_t>(info.size * 1000 / kSimulatedBytesPerSecond, 0xFFFFFFF0u));
    seed_ = static_cast<uint32_t>(info.size);
    *durationMs = duration_;
    fileOpen_ = true;
    pictures_ = true;
    showCard();
    return plat::S_OK;
  }

  void tune(const ChannelInfo* channel) override {
    tunedAt_ = plat::tickCount();
    tuned_ = channel != nullptr;
    seed_ = channel ? channel->serviceId : 0;
    base_ = 0;
    advancing_ = false;
    stopFeed();
    pictures_ = channel && !audioOnlyService(channel->serviceType);
    if (channel) startFeed(channel->serviceId, pictures_);
    showCard();
  }

  void close() override {
    stopFeed();
    resetKeepingArrivals();
    showCard();
  }

  void start() override {
    if (advancing_) return;
    if (base_ >= duration_) base_ = 0;  // play again from the start
    advancing_ = true;
    since_ = plat::tickCount();
    if (!tuned_) startFeed(seed_, true);
  }

  void halt() override {
    base_ = positionMs();
    advancing_ = false;
    if (!tuned_) stopFeed();
  }

  void setArrivals(std::shared_ptr<const Arrivals> arrivals) override { arrivals_ = std::move(arrivals); }

  ~SimulatedPath() override {
    stopFeed();
    takeCardOff();
  }

  void seek(uint32_t ms) override {
    base_ = std::min(ms, duration_);
    since_ = plat::tickCount();
  }

  uint32_t positionMs() const override {
    uint64_t pos = base_;
    if (advancing_) pos += plat::tickCount() - since_;
    return static_cast<uint32_t>(std::min<uint64_t>(pos, duration_));
  }
  uint32_t durationMs() const override { return duration_; }
  bool playing() const override { return advancing_; }

  uint64_t receivedBytes() const override {
    if (!tuned_) return 0;
    uint64_t bytes = (plat::tickCount() - tunedAt_) * kSimulatedBytesPerSecond / 1000;
    return bytes - bytes % kTsPacketSize;
  }

  void streamBytes(uint64_t from, uint64_t to, std::string* out) override {
    for (uint64_t at = from; at + kTsPacketSize <= to; at += kTsPacketSize) {
      char packet[kTsPacketSize];
      std::fill(std::begin(packet), std::end(packet), static_cast<char>(0xFF));
      packet[0] = 0x47;
      packet[1] = 0x1F;  // null packets (PID 0x1FFF) stand in for the service's stream
      packet[2] = static_cast<char>(0xFF);
      packet[3] = static_cast<char>(0x10 | ((at / kTsPacketSize) & 0x0F));
      out->append(packet, kTsPacketSize);
    }
  }

  std::string captureFrame() override { return renderTestCard(kCardWidth, kCardHeight, seed_); }
  void setVideoWindow(ZantWindow, int32_t x, int32_t y, int32_t width, int32_t height) override {
    screen_.rect = width > 0 && height > 0 ? plat::Rect::fromXYWH(x, y, width, height) : plat::Rect{};
    showCard();
  }
  void showVideo(bool shown) override {
    screen_.shown = shown;
    showCard();
  }
  void setBlocked(bool blocked) override {
    screen_.blocked = blocked;
    showCard();
  }

 private:
  void startFeed(uint32_t serviceValue, bool pictures) {
    stopFeed();
    if (!arrivals_) return;
    feed_ = std::make_shared<ArrivalFeed>();
    feed_->arrivals = arrivals_;
    feed_->serviceValue = serviceValue != 0 ? serviceValue : 1;
    feed_->pictures = pictures;
    feed_->report();  // data is there from the moment of tuning
    ArrivalFeed::next(feed_);
  }
  void stopFeed() {
    if (!feed_) return;
    feed_->on = false;
    Runtime::get().cancel(feed_.get());
    feed_.reset();
  }
  // The stream's state starts afresh; where the video goes stays.
  void resetKeepingArrivals() {
    auto arrivals = std::move(arrivals_);
    const Screen screen = screen_;
    *this = SimulatedPath();
    arrivals_ = std::move(arrivals);
    screen_ = screen;
  }

  // Puts the card on the overlay plane, or takes it off. The plane is the
  // process's one: a path that never showed a card leaves it to whichever
  // path does.
  void showCard() {
    plat::VideoOverlay& overlay = plat::videoOverlay();
    const bool playing = (tuned_ || fileOpen_) && pictures_;
    if (!playing || !screen_.shown || screen_.blocked || screen_.rect.empty()) {
      takeCardOff();
      return;
    }
    if (screen_.cardSeed != seed_) {
      const std::vector<uint8_t> rgb = testCardRgb(kCardWidth, kCardHeight, seed_);
      std::vector<uint32_t> pixels(static_cast<size_t>(kCardWidth) * kCardHeight);
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
      overlay.setFrameRgb(kCardWidth, kCardHeight, pixels.data(), kCardWidth * sizeof(uint32_t));
      screen_.cardSeed = seed_;
    }
    overlay.setRect(screen_.rect);
    screen_.onOverlay = true;
  }

  void takeCardOff() {
    if (!screen_.onOverlay) return;
    plat::VideoOverlay& overlay = plat::videoOverlay();
    overlay.setRect(plat::Rect{});
    overlay.clear();
    screen_.onOverlay = false;
    screen_.cardSeed.reset();
  }

  // Where the video goes, as the player last said, and what is on the plane.
  struct Screen {
    plat::Rect rect;
    bool shown = true;
    bool blocked = false;
    bool onOverlay = false;
    std::optional<uint32_t> cardSeed;  // the card on the plane
  };

  std::shared_ptr<const Arrivals> arrivals_;
  std::shared_ptr<ArrivalFeed> feed_;
  uint32_t duration_ = 0;
  uint32_t base_ = 0;
  bool advancing_ = false;
  uint64_t since_ = 0;
  bool tuned_ = false;
  uint64_t tunedAt_ = 0;
  uint32_t seed_ = 0;
  bool fileOpen_ = false;
  bool pictures_ = false;  // the service (or file) has pictures
  Screen screen_;
};

}  // namespace

std::unique_ptr<MediaPath> createSimulatedPath() { return std::make_unique<SimulatedPath>(); }

}  // namespace zantsim
