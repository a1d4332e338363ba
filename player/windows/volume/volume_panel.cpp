/*
 * Implements two volume panels over one base: a stepped bar that shows one pre-rendered picture
 * per level and stores that level's table volume, and a slider that stores any volume from 0 to
 * 100, set by steps, taps and drags. Volume and mute live in VolumeSettings, and every change is
 * written there at once. CreateVolumePanel picks the kind from the skin's VolumePanelStyle, and
 * the constructor makes a child window whose user data points back at the panel so the static
 * window procedures can find it. SetSkin must follow to size and place that window from
 * VolumeRect, and SetBackground supplies the parent's pixels that fillGround paints under the
 * pictures.
 */
#include "windows/volume/volume_panel.h"

#include <algorithm>
#include <string>

#include "app/skin/image_cache.h"

namespace tunora::windows {
namespace {

constexpr const char* kPanel = "ControlPanelWindow";
constexpr const char* kSlider = "SliderWnd";

bool inside(const plat::Rect& r, plat::Point p) {
  // Inclusive on all four edges, so a point on the right or bottom edge (x 110 in a region whose
  // right is 110) counts as inside.
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

plat::Rect skinRect(skin::SkinDocument* doc, const char* section, const char* key) {
  // A missing document or key gives an empty rectangle, which draws and hit-tests as nothing.
  return doc ? doc->getRect(section, key).value_or(plat::Rect{}) : plat::Rect{};
}

void drawPicture(plat::DeviceContext& dc, skin::SkinDocument* doc, const char* section, const char* key,
                 const plat::Rect& at) {
  if (plat::ImagePtr img = controls::LoadSkinImage(doc, section, key)) dc.drawImage(*img, at);
}

VexoVolumePanel* panelOf(plat::Window w) { return reinterpret_cast<VexoVolumePanel*>(plat::userData(w)); }

}  // namespace

// ---- the shared part ----

VexoVolumePanel::~VexoVolumePanel() {
  if (window_) {
    // User data is cleared first, so messages sent while the window is destroyed find no panel and
    // go to the default procedure.
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

bool VexoVolumePanel::createWindow(const char16_t* cls, plat::WindowProc proc, plat::Window parent) {
  if (!controls::registerClassOnce(cls, std::move(proc), plat::kClassRedrawOnResize)) return false;
  plat::CreateWindowParams p;
  p.className = cls;
  p.style = plat::kStyleChild | plat::kStyleClipChildren;
  // The window has zero size until SetRect places it from the skin.
  p.rect = plat::Rect{0, 0, 0, 0};
  p.parent = parent;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  return true;
}

uint32_t VexoVolumePanel::storedVolume() {
  uint32_t v = 0;
  // An unreadable volume counts as 0.
  if (settings_) settings_->get(kSettingVolume, &v);
  return v;
}

void VexoVolumePanel::SetMute(bool mute) {
  if (settings_) settings_->set(kSettingMute, mute ? 1 : 0);
  if (window_) plat::invalidate(window_, nullptr, true);
}

bool VexoVolumePanel::IsMute() {
  uint32_t m = 0;
  return settings_ && settings_->get(kSettingMute, &m) && m != 0;
}

void VexoVolumePanel::SetRect(const plat::Rect& rect) {
  if (window_) plat::moveWindow(window_, rect, true);
}

plat::Rect VexoVolumePanel::GetRect() const { return window_ ? plat::windowRect(window_) : plat::Rect{}; }

void VexoVolumePanel::Show() {
  if (window_) plat::showWindow(window_, true);
}

void VexoVolumePanel::Hide() {
  if (window_) plat::showWindow(window_, false);
}

void VexoVolumePanel::SetBackground(const plat::DeviceContext& parentDc) {
  if (!window_) return;
  const plat::Rect client = plat::clientRect(window_);
  // If the bitmap can't be made, nothing is copied and backgroundChanged is not called.
  if (!ground_.create(client.size())) return;
  const plat::Rect at = plat::windowRectInParent(window_);
  // Copies the parent's pixels that lie under this window, using the window's offset in the
  // parent.
  ground_.dc->copyFrom(client, parentDc, plat::Point{at.left, at.top});
  backgroundChanged();
  plat::invalidate(window_, nullptr, false);
}

void VexoVolumePanel::fillGround(plat::DeviceContext& dc, const plat::Rect& client) const {
  // A ground whose size no longer matches the client (after a resize with no new SetBackground) is
  // skipped, and black is painted instead.
  if (ground_ && ground_.bitmap->width() == client.width() && ground_.bitmap->height() == client.height())
    dc.copyFrom(client, *ground_.dc, plat::Point{0, 0});
  else
    dc.fillRect(client, 0x000000);
}

// ---- the bar ----

int32_t VolumeBarLevelFor(uint32_t volume, int32_t maximum) {
  // An exact table match wins at any level, even one above the maximum; a volume strictly between
  // two table values takes the lower level, but only below the maximum; with no match the level is
  // 5. The result is then capped by min below.
  maximum = std::clamp(maximum, 0, kVolumeBarMaxLevel);
  int32_t level = 5;
  for (int32_t i = 0; i <= kVolumeBarMaxLevel; ++i) {
    const bool exact = kVolumeTable[static_cast<size_t>(i)] == volume;
    const bool between = i < maximum && i < kVolumeBarMaxLevel && kVolumeTable[static_cast<size_t>(i)] < volume &&
                         volume < kVolumeTable[static_cast<size_t>(i + 1)];
    if (exact || between) {
      level = i;
      break;
    }
  }
  return std::min(level, maximum);  // a level above the maximum has no picture
}

VexoVolumeBar::VexoVolumeBar(plat::Window parent, VolumeSettings* settings, skin::SkinDocument* doc)
    : VexoVolumePanel(settings, doc) {
  // A missing VolumeBarLevel allows all levels.
  if (doc_) maximum_ = std::clamp(doc_->getNumber("VolumeBar", "VolumeBarLevel").value_or(kVolumeBarMaxLevel), 0,
                                  kVolumeBarMaxLevel);
  if (!createWindow(kVolumeBarClass, &VexoVolumeBar::proc, parent)) return;
  // Rounds the stored volume onto the table and writes it back, so a stored 50 becomes 44.
  writeLevel(VolumeBarLevelFor(storedVolume(), maximum_));
  // Writes the mute setting back as read and schedules a repaint.
  SetMute(IsMute());
}

void VexoVolumeBar::writeLevel(int32_t level) {
  // The clamp keeps level_ a valid index into kVolumeTable and into bitmaps_.
  level_ = std::clamp(level, 0, maximum_);
  if (settings_) settings_->set(kSettingVolume, kVolumeTable[static_cast<size_t>(level_)]);
  if (window_) plat::invalidate(window_, nullptr, false);
}

void VexoVolumeBar::VolumeUp() {
  if (level_ < maximum_) writeLevel(level_ + 1);
}

void VexoVolumeBar::VolumeDown() {
  if (level_ > 0) writeLevel(level_ - 1);
}

void VexoVolumeBar::buildBitmaps() {
  bitmaps_.clear();
  if (!window_) return;
  const plat::Rect client = plat::clientRect(window_);
  // One bitmap per level from 0 to maximum_, indexed by level, each holding the ground with that
  // level's picture on top.
  bitmaps_.resize(static_cast<size_t>(maximum_) + 1);
  for (int32_t i = 0; i <= maximum_; ++i) {
    controls::MemoryBitmap& b = bitmaps_[static_cast<size_t>(i)];
    // A bitmap that fails to build stays empty, and paint falls back to the plain ground for that
    // level.
    if (!b.create(client.size())) continue;
    fillGround(*b.dc, client);
    drawPicture(*b.dc, doc_, "VolumeBar", ("VolumeBarImg" + std::to_string(i)).c_str(), client);
  }
}

void VexoVolumeBar::SetRect(const plat::Rect& rect) {
  VexoVolumePanel::SetRect(rect);
  // The client size may have changed, so the level pictures are rendered again.
  buildBitmaps();
}

void VexoVolumeBar::backgroundChanged() { buildBitmaps(); }

void VexoVolumeBar::SetSkin(skin::SkinDocument* doc) {
  doc_ = doc;
  if (doc_) maximum_ = std::clamp(doc_->getNumber("VolumeBar", "VolumeBarLevel").value_or(kVolumeBarMaxLevel), 0,
                                  kVolumeBarMaxLevel);
  // When a new skin lowers the maximum below the current level, the new maximum's volume is
  // written.
  if (level_ > maximum_) writeLevel(maximum_);
  SetRect(skinRect(doc_, kPanel, "VolumeRect"));
}

plat::LResult VexoVolumeBar::proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  auto* self = static_cast<VexoVolumeBar*>(panelOf(w));
  if (!self) return plat::defaultWindowProc(w, m, wp, lp);
  switch (m) {
    case plat::kMsgEraseBackground:
      // Nonzero skips erasing, because paint covers the whole client itself.
      return 1;
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(w);
        const size_t level = static_cast<size_t>(self->level_);
        if (level < self->bitmaps_.size() && self->bitmaps_[level])
          dc.copyFrom(client, *self->bitmaps_[level].dc, plat::Point{0, 0});
        else
          self->fillGround(dc, client);
      });
      return 0;
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

// ---- the slider ----

std::optional<uint32_t> VolumeSliderValueAt(plat::Point p, const plat::Rect& region, bool vertical) {
  if (!inside(region, p)) return std::nullopt;
  // The width or height is worked out in 64 bits so large coordinates cannot overflow.
  const int64_t extent = vertical ? static_cast<int64_t>(region.bottom) - region.top
                                  : static_cast<int64_t>(region.right) - region.left;
  if (extent <= 0) return std::nullopt;
  // Horizontal values grow from the left edge; vertical values grow from the bottom, so y = bottom
  // gives 0 and y = top gives 100.
  const int64_t v = vertical ? (static_cast<int64_t>(region.bottom) - p.y) * 100 / extent
                             : 100 * (static_cast<int64_t>(p.x) - region.left) / extent;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 100));
}

plat::Rect VolumeSlideRect(const plat::Rect& roll, const plat::Rect& region, bool vertical, uint32_t volume) {
  // Volumes above 100 are drawn at the full position.
  const int64_t v = std::min<uint32_t>(volume, 100);
  if (vertical) {
    const auto d = static_cast<int32_t>(v * std::max(region.bottom - region.top, 0) / 100);
    // The knob moves up as the volume grows: region height 40 at volume 50 gives d = 20.
    return plat::Rect{roll.left, roll.top - d, roll.right, roll.bottom - d};
  }
  const auto d = static_cast<int32_t>(v * std::max(region.right - region.left, 0) / 100);
  return plat::Rect{roll.left + d, roll.top, roll.right + d, roll.bottom};
}

VexoVolumeSlider::VexoVolumeSlider(plat::Window parent, VolumeSettings* settings, skin::SkinDocument* doc)
    : VexoVolumePanel(settings, doc) {
  if (!createWindow(kVolumeSliderClass, &VexoVolumeSlider::proc, parent)) return;
  if (doc_) vertical_ = doc_->getNumber(kPanel, "VolumeVFlag").value_or(0) != 0;
  // Writes the stored volume back through writeVolume, so anything above 100 becomes 0 at
  // creation.
  writeVolume(storedVolume());
  SetMute(IsMute());
}

void VexoVolumeSlider::writeVolume(uint32_t volume) {
  if (volume > 100) volume = 0;
  if (settings_) settings_->set(kSettingVolume, volume);
  if (window_) plat::invalidate(window_, nullptr, true);
}

// A stored volume above the range counts as full when stepping.
void VexoVolumeSlider::VolumeUp() { writeVolume(std::min<uint32_t>(storedVolume(), 90) + 10); }

void VexoVolumeSlider::VolumeDown() {
  // A stored volume above 100 counts as 100 here, so one step down gives 90.
  const uint32_t v = std::min<uint32_t>(storedVolume(), 100);
  writeVolume(v < 10 ? 0 : v - 10);
}

void VexoVolumeSlider::SetSkin(skin::SkinDocument* doc) {
  doc_ = doc;
  if (doc_) vertical_ = doc_->getNumber(kPanel, "VolumeVFlag").value_or(0) != 0;
  SetRect(skinRect(doc_, kPanel, "VolumeRect"));
}

void VexoVolumeSlider::paint() {
  controls::paintDoubleBuffered(window_, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(window_);
    fillGround(dc, client);
    // Img0 is drawn while muted and Img1 otherwise, both in the button rectangle.
    drawPicture(dc, doc_, kSlider, IsMute() ? "ProgWndBtImg0" : "ProgWndBtImg1", skinRect(doc_, kSlider, "ProgWndBtRect"));
    drawPicture(dc, doc_, kSlider, "CPWndProgBarImg", skinRect(doc_, kSlider, "ProgWndBarRect"));
    drawPicture(dc, doc_, kSlider, "CPWndSildeImg",
                VolumeSlideRect(skinRect(doc_, kSlider, "ProgWndRollRect"), skinRect(doc_, kSlider, "ProgWndSlideRgn"),
                                vertical_, storedVolume()));
  });
}

void VexoVolumeSlider::touch(uint32_t message, plat::WParam wp, plat::LParam lp) {
  const plat::Point p = plat::unpackPoint(lp);
  const plat::Rect region = skinRect(doc_, kSlider, "ProgWndSlideRgn");
  if (message == plat::kMsgMouseDown) {
    // Capture is taken on every press, so the matching release reaches touch even off the window,
    // and the last branch releases it.
    plat::setCapture(window_);
    // The button is tested before the slide region, so a press on it toggles mute and never starts
    // a drag.
    if (inside(skinRect(doc_, kSlider, "ProgWndBtRect"), p)) {
      SetMute(!IsMute());
      return;
    }
    // A press outside both leaves dragging_ false, so later moves are ignored.
    if (auto v = VolumeSliderValueAt(p, region, vertical_)) {
      dragging_ = true;
      writeVolume(*v);
    }
  } else if (message == plat::kMsgMouseMove) {
    // Moves count only during a drag begun inside the region with the button still down; a point
    // outside the region gives no value and leaves the volume as it was.
    if (!dragging_ || !(wp & plat::kMouseButtonDown)) return;
    if (auto v = VolumeSliderValueAt(p, region, vertical_)) writeVolume(*v);
  } else {
    if (plat::captureWindow() == window_) plat::releaseCapture();
    dragging_ = false;
  }
}

plat::LResult VexoVolumeSlider::proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  auto* self = static_cast<VexoVolumeSlider*>(panelOf(w));
  if (!self) return plat::defaultWindowProc(w, m, wp, lp);
  switch (m) {
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgPaint:
      self->paint();
      return 0;
    case plat::kMsgMouseDown:
    case plat::kMsgMouseMove:
    case plat::kMsgMouseUp:
      self->touch(m, wp, lp);
      return 0;
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

std::unique_ptr<VexoVolumePanel> CreateVolumePanel(plat::Window parent, VolumeSettings* settings,
                                                   skin::SkinDocument* doc) {
  // With no document or no style key, the style is empty, and a slider is made.
  const std::string style = doc ? doc->getString(kPanel, "VolumePanelStyle").value_or("") : std::string();
  std::unique_ptr<VexoVolumePanel> panel;
  if (style == "VolumeBar")
    panel = std::make_unique<VexoVolumeBar>(parent, settings, doc);
  else
    panel = std::make_unique<VexoVolumeSlider>(parent, settings, doc);
  // A panel whose window could not be created is dropped, so callers get either null or a panel
  // with a window.
  if (!panel->window()) return nullptr;
  return panel;
}

}  // namespace tunora::windows
