/*
 * Region keeps a list of possibly overlapping rectangles plus bounds_, their union, which
 * contains() checks first as a cheap reject before scanning the list. add() drops empty rectangles
 * and those already inside one stored rectangle, so the list is not unique for a given area.
 * samePixels() therefore compares covered pixels rather than the lists themselves.
 */
#include "plat/gfx/region.h"

#include <algorithm>

namespace plat {

Region::Region(const Rect& rect) { add(rect); }

Region Region::fromRects(std::span<const Rect> rects) {
  Region region;
  for (const Rect& r : rects) region.add(r);
  return region;
}

bool Region::contains(Point p) const {
  if (!bounds_.contains(p)) return false;
  return std::any_of(rects_.begin(), rects_.end(), [p](const Rect& r) { return r.contains(p); });
}

void Region::add(const Rect& rect) {
  if (rect.empty()) return;
  // A rectangle already covered adds nothing; keeps repeated invalidations small.
  for (const Rect& r : rects_) {
    // The intersection equals rect only when rect lies wholly inside r; a rect only partly
    // covered, even by several stored ones together, is still appended.
    if (r.intersect(rect) == rect) return;
  }
  rects_.push_back(rect);
  bounds_ = bounds_.unite(rect);
}

void Region::unite(const Region& other) {
  for (const Rect& r : other.rects_) add(r);
}

void Region::offset(int32_t dx, int32_t dy) {
  for (Rect& r : rects_) r = r.offset(dx, dy);
  // An empty region keeps its default empty bounds rather than a shifted empty rectangle.
  if (!rects_.empty()) bounds_ = bounds_.offset(dx, dy);
}

void Region::intersect(const Rect& clip) {
  std::vector<Rect> kept;
  Rect bounds;
  for (const Rect& r : rects_) {
    Rect part = r.intersect(clip);
    if (part.empty()) continue;
    kept.push_back(part);
    bounds = bounds.unite(part);
  }
  // bounds starts empty and grows only from surviving parts, so a clip that misses everything
  // leaves both members empty, as clear() does.
  rects_ = std::move(kept);
  bounds_ = bounds;
}

void Region::clear() {
  rects_.clear();
  bounds_ = Rect{};
}

bool Region::samePixels(const Region& other) const {
  if (bounds_ != other.bounds_) return false;
  // Every cell of the grid cut by all rectangle edges is either wholly inside
  // or wholly outside each region, so testing one pixel per cell suffices.
  std::vector<int32_t> xs, ys;
  for (const auto* set : {&rects_, &other.rects_}) {
    for (const Rect& r : *set) {
      xs.insert(xs.end(), {r.left, r.right});
      ys.insert(ys.end(), {r.top, r.bottom});
    }
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Edges xs {0,5,10} give two columns of cells; the last value in xs and ys only closes the final
  // cells, hence the i + 1 and j + 1 limits.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    for (size_t j = 0; j + 1 < xs.size(); ++j) {
      // The probe is each cell's top-left corner, xs[j], ys[i].
      Point p{xs[j], ys[i]};
      if (contains(p) != other.contains(p)) return false;
    }
  }
  return true;
}

}  // namespace plat
