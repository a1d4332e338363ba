// Static texts (left, centred, right, wrapped), pictures and standard icons.
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/gfx/image.h"

namespace plat {
namespace {

using namespace controls_impl;

// Private messages: one sets a picture from a file path, the other sets a standard icon.
enum : uint32_t { kMsgStaticSetImage = 0x03A0, kMsgStaticSetIcon = 0x03A1 };

// image is used only by bitmap-style controls and icon only by icon-style ones. Text statics use
// neither.
struct StaticState {
  ImagePtr image;
  StandardIcon icon = StandardIcon::None;
};

void paintStatic(Window w, const StaticState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    dc.fillRect(r, theme::kDialogBack);
    const uint32_t style = windowStyle(w);
    if (style & kStaticIcon) {
      // The icon is drawn square, with the smaller client dimension as its side, and centred along
      // the other.
      const int32_t side = std::min(r.width(), r.height());
      theme::icon(dc, Rect::fromXYWH((r.width() - side) / 2, (r.height() - side) / 2, side, side), st.icon);
      return;
    }
    if (style & kStaticBitmap) {
      if (!st.image || st.image->width() <= 0 || st.image->height() <= 0) return;
      // Fitted inside, aspect kept, centred.
      const int64_t iw = st.image->width(), ih = st.image->height();
      // A 200x100 image in a 100x100 area becomes 100 by 50 at y 25. A 100x200 image would be 200
      // high, so it is fitted by height instead and becomes 50 by 100.
      int32_t w2 = r.width(), h2 = static_cast<int32_t>(ih * r.width() / iw);
      if (h2 > r.height()) {
        h2 = r.height();
        w2 = static_cast<int32_t>(iw * r.height() / ih);
      }
      dc.drawImage(*st.image, Rect::fromXYWH((r.width() - w2) / 2, (r.height() - h2) / 2, w2, h2));
      return;
    }
    // Wrapped text breaks at words. Otherwise the text is one line, vertically centred, with an
    // ellipsis when too long. Centre wins over right when both styles are set.
    uint32_t format = (style & kStaticWrap) ? text_format::kWordBreak : (text_format::kSingleLine | text_format::kVCenter | text_format::kEndEllipsis);
    if (style & kStaticCenter) format |= text_format::kCenter;
    else if (style & kStaticRight) format |= text_format::kRight;
    theme::text(dc, r, windowText(w), isWindowEnabled(w) ? theme::kText : theme::kTextDisabled, format);
  });
}

LResult staticProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<StaticState>(w, message, wp, lp, [&](StaticState& st) -> LResult {
    switch (message) {
      case kMsgPaint:
        paintStatic(w, st);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgSetText:
      case kMsgEnable: {
        // The default procedure stores the text or the enabled state first, and then the control
        // redraws. Only set-text returns the default result.
        const LResult r = defaultWindowProc(w, message, wp, lp);
        redraw(w);
        return message == kMsgSetText ? r : 0;
      }
      case kMsgStaticSetImage: {
        const auto* path = reinterpret_cast<const char16_t*>(lp);
        // lp is a UTF-16 path or null, and null clears the picture. The result is 1 only if an
        // image was loaded.
        st.image = path ? cachedDeviceImage(path) : nullptr;
        redraw(w);
        return st.image ? 1 : 0;
      }
      case kMsgStaticSetIcon:
        st.icon = static_cast<StandardIcon>(wp);
        redraw(w);
        return 0;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerStaticClass() { return registerControlClass(kStaticClassName, staticProc); }
}  // namespace controls_impl

namespace static_control {
bool setImageFile(Window control, StringView16 devicePath) {
  const String16 path(devicePath);
  // The copy gives c_str a terminated buffer that lives until sendMessage returns. The result is
  // true only when the control reports a loaded image.
  return sendMessage(control, kMsgStaticSetImage, 0, reinterpret_cast<LParam>(path.c_str())) != 0;
}
void setIcon(Window control, StandardIcon icon) { sendMessage(control, kMsgStaticSetIcon, static_cast<WParam>(icon)); }
}  // namespace static_control

}  // namespace plat
