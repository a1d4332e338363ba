/*
 * Holds decoded caption statements in a bounded queue, makes one current as picture timestamps
 * reach theirs, and paints it onto a planar 4:2:0 frame. push comes from the tuner's thread and
 * advanceTo and paint from the display side, all under one mutex; onShown runs after that lock is
 * released. paint renders the current statement once with the platform's text drawing into an RGB
 * surface, converts the covered pixels to Y, U and V in a cache, and reuses the cache until the
 * statement or the geometry changes.
 */
#include "live/captions.h"

#include <algorithm>
#include <cmath>

#include "plat/gfx/color.h"
#include "plat/gfx/dc.h"
#include "plat/gfx/font.h"
#include "plat/gfx/surface.h"

namespace zantsim::live {
namespace {

constexpr int64_t kPtsMask = (int64_t{1} << 33) - 1;

// a is at or after b on the 33-bit clock.
bool dueBy(int64_t frame, uint64_t caption) {
  // Compares 33-bit PTS values across wraparound: a difference mod 2^33 below 2^32 counts as due.
  // E.g. frame 5 against caption 2^33 - 5 gives 10, due; frame 2^33 - 5 against caption 5 gives
  // 2^33 - 10, not due.
  const int64_t diff = (frame - static_cast<int64_t>(caption)) & kPtsMask;
  return diff < (int64_t{1} << 32);
}

uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

void CaptionTrack::push(CaptionStatement statement) {
  std::lock_guard lock(mutex_);
  // A full queue drops its oldest statement, so a display that stops advancing cannot make it grow
  // without bound.
  if (pending_.size() >= kMaxPending) pending_.pop_front();
  pending_.push_back(std::move(statement));
}

void CaptionTrack::setOnShown(std::function<void(const std::u16string&)> onShown) {
  std::lock_guard lock(mutex_);
  onShown_ = std::move(onShown);
}

void CaptionTrack::advanceTo(int64_t pts) {
  std::vector<std::u16string> shown;
  std::function<void(const std::u16string&)> onShown;
  {
    std::lock_guard lock(mutex_);
    while (!pending_.empty()) {
      const CaptionStatement& next = pending_.front();
      // A statement without a PTS is due at once; the first one not yet due stops the loop, so
      // queue order is kept.
      if (next.pts && !dueBy(pts, *next.pts)) break;
      // A statement with no regions clears the screen; the shared copy stays alive for holders of
      // current() after the next change.
      current_ = next.regions.empty() ? nullptr : std::make_shared<const CaptionStatement>(next);
      // Every statement passed is reported, not only the last one; one without regions reports an
      // empty string.
      shown.push_back(next.text());
      pending_.pop_front();
    }
    // The callback is copied under the lock and called outside it, so a callback that calls back
    // into the track does not block on the mutex.
    onShown = onShown_;
  }
  if (onShown)
    for (const auto& text : shown) onShown(text);
}

void CaptionTrack::clear() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  current_.reset();
  // The rendered pixels go with the statements, so nothing drawn for the old channel is reused.
  cache_ = {};
}

void CaptionTrack::setShown(bool shown) {
  std::lock_guard lock(mutex_);
  shown_ = shown;
}

bool CaptionTrack::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::shared_ptr<const CaptionStatement> CaptionTrack::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

// Runs from paint with the mutex held. The cache key is stored first, so when the surface or
// context cannot be made, paint finds an empty cache and skips drawing until the key changes.
void CaptionTrack::rebuild(const CaptionStatement& st, int aw, int ah, int x0, int y0, int fw, int fh) {
  cache_ = {};
  cache_.statement = &st;
  cache_.aw = aw;
  cache_.ah = ah;
  cache_.x0 = x0;
  cache_.y0 = y0;
  cache_.fw = fw;
  cache_.fh = fh;
  plat::Surface surface;
  if (plat::failed(surface.reset(aw, ah, 0))) return;
  auto dc = plat::DeviceContext::createForSurface(&surface, {0, 0}, plat::RectList{surface.bounds()});
  if (!dc) return;
  // Maps the decoder's caption plane onto the picture rectangle; e.g. a 960-wide plane on a
  // 1440-wide picture gives sx = 1.5, so a region at left 100 starts 150 pixels right of x0.
  const double sx = st.planeWidth > 0 ? static_cast<double>(fw) / st.planeWidth : 1.0;
  const double sy = st.planeHeight > 0 ? static_cast<double>(fh) / st.planeHeight : 1.0;
  dc->setBackgroundMode(plat::BackgroundMode::Transparent);
  for (const CaptionRegion& r : st.regions) {
    // The font height follows the plane's scale but is at least 8 before scaling and at least 10
    // pixels after it.
    const int height = std::max(10, static_cast<int>(std::lround(std::max(r.fontHeight, 8) * sy)));
    plat::FontSpec spec;
    spec.height = height;
    spec.weight = plat::kWeightBold;
    spec.charset = plat::kCharsetJapanese;
    dc->selectFont(plat::createFont(spec));
    const int left = x0 + static_cast<int>(std::lround(r.left * sx));
    const int bottom = y0 + static_cast<int>(std::lround(r.bottom * sy));
    // The box ends on the region's bottom line and is one font height tall; its width comes from
    // measuring the text.
    plat::Rect box{left, bottom - height, left, bottom};
    const plat::Size size = dc->font() ? dc->font()->measure(r.text) : plat::Size{0, 0};
    box.right = left + size.width;
    // A dark box behind the text keeps it legible on any picture.
    const uint32_t bg = r.background;
    // Filled 2 pixels wider and 1 taller on each side in the region's background colour, read as
    // 0xRRGGBB.
    dc->fillRect(plat::Rect{box.left - 2, box.top - 1, box.right + 2, box.bottom + 1},
                 plat::makeColorRef(static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)));
    const uint32_t fg = r.foreground;
    dc->setTextColor(plat::makeColorRef(static_cast<uint8_t>(fg >> 16), static_cast<uint8_t>(fg >> 8), static_cast<uint8_t>(fg)));
    plat::Rect text = box;
    dc->drawText(r.text, &text, plat::text_format::kLeft | plat::text_format::kSingleLine | plat::text_format::kNoClip |
                                    plat::text_format::kNoPrefix);
  }
  // The drawing context is released before the surface's pixels are read back.
  dc.reset();
  const size_t n = static_cast<size_t>(aw) * ah;
  cache_.alpha.assign(n, 0);
  // Uncovered pixels are left at black luma and neutral chroma, but their alpha of 0 keeps paint
  // from writing them.
  cache_.y.assign(n, 16);
  cache_.u.assign(n / 4, 128);
  cache_.v.assign(n / 4, 128);
  for (int yy = 0; yy < ah; ++yy) {
    const plat::Pixel* row = surface.row(yy);
    for (int xx = 0; xx < aw; ++xx) {
      const plat::Pixel p = row[xx];
      if ((p >> 24) == 0) continue;  // untouched
      const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const size_t i = static_cast<size_t>(yy) * aw + xx;
      cache_.alpha[i] = 1;
      // Studio-range BT.601 conversion; e.g. white (255, 255, 255) gives Y 235 and U, V 128.
      cache_.y[i] = clamp8(16 + 0.257 * r + 0.504 * g + 0.098 * b);
      // Chroma is taken from the top-left pixel of each 2x2 block only.
      if ((yy & 1) == 0 && (xx & 1) == 0) {
        const size_t c = static_cast<size_t>(yy / 2) * (aw / 2) + xx / 2;
        cache_.u[c] = clamp8(128 - 0.148 * r - 0.291 * g + 0.439 * b);
        cache_.v[c] = clamp8(128 + 0.439 * r - 0.368 * g - 0.071 * b);
      }
    }
  }
}

void CaptionTrack::paint(uint8_t* y, uint8_t* u, uint8_t* v, int aw, int ah, int x0, int y0, int fw, int fh) {
  std::lock_guard lock(mutex_);
  // A canvas smaller than 2x2 has no whole chroma sample, so nothing is drawn.
  if (!shown_ || !current_ || aw < 2 || ah < 2) return;
  // The cache is keyed on the statement's address and all six geometry values; any change renders
  // it again.
  if (cache_.statement != current_.get() || cache_.aw != aw || cache_.ah != ah || cache_.x0 != x0 || cache_.y0 != y0 ||
      cache_.fw != fw || cache_.fh != fh)
    rebuild(*current_, aw, ah, x0, y0, fw, fh);
  // Covers the case where rebuild stopped before filling the planes.
  if (cache_.alpha.size() != static_cast<size_t>(aw) * ah) return;
  for (int yy = 0; yy < ah; ++yy)
    for (int xx = 0; xx < aw; ++xx) {
      const size_t i = static_cast<size_t>(yy) * aw + xx;
      if (!cache_.alpha[i]) continue;
      y[i] = cache_.y[i];
      // Chroma is written only where the block's top-left pixel is covered, the same pixel rebuild
      // sampled.
      if ((yy & 1) == 0 && (xx & 1) == 0) {
        const size_t c = static_cast<size_t>(yy / 2) * (aw / 2) + xx / 2;
        u[c] = cache_.u[c];
        v[c] = cache_.v[c];
      }
    }
}

}  // namespace zantsim::live
