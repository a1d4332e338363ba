/*
 * Shared plumbing for the skinned controls: message dispatch by table, class registration on first
 * use, a window shape taken from image alpha, off-screen bitmaps for painting and background
 * slicing, skin lookups and broadcast, literal "%s" substitution and a shell thread id for the
 * whole process. MemoryBitmap is the common piece. paintDoubleBuffered and StretchBackgroundPart
 * each build one that lasts only for the call.
 */
#include "controls/kit.h"

#include "app/skin/image_cache.h"

#include <atomic>
#include <utility>
#include <vector>

namespace tunora::controls {

// The table is scanned in order and the first entry with the message wins, so a later duplicate is
// never reached.
plat::LResult dispatchByTable(std::span<const MessageHandler> table, plat::Window window, uint32_t message,
                              plat::WParam wParam, plat::LParam lParam, const plat::WindowProc& fallback) {
  for (const MessageHandler& entry : table)
    if (entry.message == message) return entry.handler(window, wParam, lParam);
  if (fallback) return plat::callWindowProc(fallback, window, message, wParam, lParam);
  return plat::defaultWindowProc(window, message, wParam, lParam);
}

bool registerClassOnce(const char16_t* name, plat::WindowProc proc, uint32_t style) {
  if (plat::isClassRegistered(name)) return true;
  plat::WindowClass c;
  c.name = name;
  c.style = style;
  c.proc = std::move(proc);
  // A failed registration still reports success if the class exists afterwards, so a class
  // registered between the check and this call counts as registered.
  return plat::registerClass(c) || plat::isClassRegistered(name);
}

// Worked case: a 100x40 image whose first and last rows are opaque only over x 2..97. The hull is
// 96 + 38*100 + 96 = 3992 of an area of 4000, so the image is not solid. 3992*4 is at least 3*4000
// and there are no holes, so the region is three rectangles: {2,0,98,1}, {0,1,100,39} and
// {2,39,98,40}. An 80x80 face with a 10-pixel margin in 100x100 has a hull of 6400, under three
// quarters, and gets no shape.
std::optional<plat::Region> FaceShape(const plat::Surface& pixels) {
  const int32_t w = pixels.width(), h = pixels.height();
  if (w <= 0 || h <= 0) return std::nullopt;
  // Per row, the span from the first to the last pixel at least half opaque.
  std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(h), {0, 0});
  int64_t hull = 0, holes = 0;
  for (int32_t y = 0; y < h; ++y) {
    const plat::Pixel* row = pixels.row(y);
    int32_t left = -1, right = -1;
    for (int32_t x = 0; x < w; ++x)
      if (plat::alphaOf(row[x]) >= 128) {
        if (left < 0) left = x;
        right = x + 1;
      }
    if (left < 0) continue;
    spans[static_cast<size_t>(y)] = {left, right};
    hull += right - left;
    for (int32_t x = left; x < right; ++x) holes += plat::alphaOf(row[x]) < 128;
  }
  // The products are taken in 64 bits, so width*height and the *4 and *50 tests cannot overflow.
  const int64_t area = int64_t{w} * h;
  if (hull == area) return std::nullopt;                      // solid: the whole rectangle
  if (hull * 4 < area * 3 || holes * 50 > hull) return std::nullopt;  // not a face
  // Rows with the same span become one rectangle.
  std::vector<plat::Rect> rects;
  for (int32_t y = 0; y < h;) {
    const auto span = spans[static_cast<size_t>(y)];
    int32_t end = y + 1;
    while (end < h && spans[static_cast<size_t>(end)] == span) ++end;
    if (span.second > span.first) rects.push_back(plat::Rect{span.first, y, span.second, end});
    y = end;
  }
  return plat::Region::fromRects(rects);
}

bool MemoryBitmap::create(plat::Size size) {
  reset();
  if (size.width <= 0 || size.height <= 0) return false;
  bitmap = plat::Bitmap::create(size.width, size.height);
  if (!bitmap) return false;
  dc = plat::DeviceContext::createMemory();
  dc->selectBitmap(bitmap);
  return true;
}

void MemoryBitmap::reset() {
  if (dc) dc->selectBitmap(nullptr);
  dc.reset();
  bitmap.reset();
}

void paintDoubleBuffered(plat::Window window, const std::function<void(plat::DeviceContext&)>& compose) {
  plat::PaintInfo info;
  // endPaint runs whenever beginPaint succeeded, even if the off-screen bitmap could not be made;
  // in that case nothing is drawn this time.
  if (!plat::beginPaint(window, &info)) return;
  const plat::Rect client = plat::clientRect(window);
  MemoryBitmap off;
  if (info.dc && off.create(client.size())) {
    compose(*off.dc);
    info.dc->copyFrom(client, *off.dc, plat::Point{0, 0});
  }
  plat::endPaint(window, &info);
}

void StretchBackgroundPart(const plat::Image& image, plat::DeviceContext& dc, const plat::Rect& source,
                           const plat::Rect& target) {
  // The whole image is rendered at its own size on every call before the source piece is cut out,
  // so the cost grows with the image, not with the target.
  MemoryBitmap whole;
  if (!whole.create(plat::Size{image.width(), image.height()})) return;
  whole.dc->drawImage(image, plat::Rect{0, 0, image.width(), image.height()});
  dc.stretchFrom(target, *whole.dc, source);
}

void BroadcastSkinChanged(plat::Window window, const skin::SkinDocument* skin) {
  if (!skin) return;
  skin::broadcastSkinChanged(window, skin);
}

namespace {
std::atomic<uint32_t>& shellThread() {
  static std::atomic<uint32_t> id{0};
  return id;
}
}  // namespace

void SetShellPressThread(uint32_t threadId) { shellThread().store(threadId); }
uint32_t ShellPressThread() { return shellThread().load(); }

plat::String16 SkinPicturePath(skin::SkinDocument* skin, std::string_view section, std::string_view key) {
  if (!skin) return {};
  return skin->getPicturePath(section, key).value_or(plat::String16{});
}

plat::ImagePtr LoadSkinImage(skin::SkinDocument* skin, std::string_view section, std::string_view key) {
  const plat::String16 path = SkinPicturePath(skin, section, key);
  if (path.empty()) return nullptr;
  return skin::imageCache().load(path);
}

// Scans left to right and skips the 's' after a match. So "%%s" with value "x" gives "%x", and a
// lone '%' at the end is copied as it is.
plat::String16 ReplacePercentS(plat::StringView16 pattern, plat::StringView16 value) {
  plat::String16 out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
      out.append(value);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace tunora::controls
