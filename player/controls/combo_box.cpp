/*
 * Implements a skinned combo box as two windows that share one heap-allocated ComboState, stored
 * in the user data of both the combo and its pop-up list. CreateSkinCombo registers both classes,
 * creates the combo, attaches the state, loads the skin and then creates the drop-down. comboProc
 * routes the CB_* and window messages through a table of handlers. A click on the combo's button
 * opens or closes the drop-down, and a click on a drop-down row calls choose, which updates the
 * selection and notifies the parent. Selected text too wide for the face is drawn once into a
 * bitmap and scrolled by a timer on the combo; onDestroy destroys the drop-down and deletes the
 * shared state.
 */
#include "controls/combo_box.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/skin/image_cache.h"
#include "controls/kit.h"
#include "controls/skin_button.h"
#include "plat/clock.h"
#include "plat/display.h"

namespace tunora::controls {
namespace {

// Fills the marquee bitmap's background, and paintFace passes the same colour as the key to
// copyKeyed.
constexpr plat::ColorRef kMarqueeKey = plat::makeColorRef(0x22, 0x22, 0x22);
constexpr int32_t kTextInset = 7;
// The marquee runs only when the client width is below text width + 50, and it wraps once offset +
// client width passes text width + 50.
constexpr int32_t kMarqueeSlack = 50;

// value is the CB_SETITEMDATA word, and it is 0 for a freshly added item.
struct ComboItem {
  plat::String16 text;
  uintptr_t value = 0;
};

// One per combo, reached from both windows through user data; only onDestroy frees it.
struct ComboState {
  std::vector<ComboItem> items;
  // -1 means no selection: paintFace draws no text and the marquee stays off.
  int32_t current = -1;
  // Defaults used when the skin lacks a key; loadSkin clamps the skin's values.
  int32_t rowHeight = 40, listWidth = 0, pageRows = 5;
  // Index of the item shown in the drop-down's first row.
  int32_t top = 0;
  skin::SkinDocument* skin = nullptr;
  std::string section;
  plat::Window dropDown, combo, button;
  int32_t controlId = 0;
  plat::FontPtr font;
  plat::ColorRef textColor = 0xFFFFFF;
  plat::ImagePtr face, row, upNormal, upDisabled, downNormal, downDisabled;
  plat::Rect buttonRect, arrowRect;
  bool open = false;
  // closedOnce and closeTick drive the reopen guard in openDropDown.
  bool closedOnce = false;
  uint64_t closeTick = 0;
  bool marquee = false;
  int32_t marqueeOffset = 0, marqueeWidth = 0;
  // background is a snapshot of the parent taken by SetComboBackground; when it is empty, a grey
  // fill is used.
  MemoryBitmap marqueeBitmap;
  MemoryBitmap background;
};

// Null before CreateSkinCombo attaches the state and after onDestroy clears it, so both procs test
// for it.
ComboState* state(plat::Window w) { return reinterpret_cast<ComboState*>(plat::userData(w)); }

// An empty skin path gives no image; otherwise every "%s" is replaced by word before the cache
// loads the file.
plat::ImagePtr patternImage(ComboState& s, const char* key, plat::StringView16 word) {
  const plat::String16 pattern = SkinPicturePath(s.skin, s.section, key);
  if (pattern.empty()) return nullptr;
  return skin::imageCache().load(ReplacePercentS(pattern, word));
}

// ---- marquee ----

void stopMarquee(ComboState& s) {
  // The timer exists only while the marquee runs, so it is killed only then.
  if (s.marquee) plat::killTimer(s.combo, kMarqueeTimer);
  s.marquee = false;
  s.marqueeOffset = 0;
  s.marqueeBitmap.reset();
}

// Always stops first, so a new text or font restarts at offset 0. It returns with the marquee off
// when nothing is selected, the text fits with the slack, or the bitmap can't be made; paintFace
// then draws ellipsised text instead.
void startMarquee(ComboState& s) {
  stopMarquee(s);
  if (s.current < 0) return;
  const plat::String16& text = s.items[static_cast<size_t>(s.current)].text;
  // Measured with the same font the face draws with, so the width matches what is painted.
  auto measure = plat::DeviceContext::createMemory();
  if (s.font) measure->selectFont(s.font);
  const plat::Size size = measure->textExtent(text);
  const int32_t width = plat::clientRect(s.combo).width();
  if (width >= size.width + kMarqueeSlack) return;
  // At least 1 pixel each way, so an empty text still yields a valid bitmap.
  const int32_t height = std::max(size.height, 1);
  if (!s.marqueeBitmap.create(plat::Size{std::max(size.width, 1), height})) return;
  plat::DeviceContext& dc = *s.marqueeBitmap.dc;
  dc.fillRect(plat::Rect{0, 0, size.width, height}, kMarqueeKey);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.setTextColor(s.textColor);
  if (s.font) dc.selectFont(s.font);
  dc.textOut(0, 0, text);
  s.marqueeWidth = size.width;
  s.marquee = true;
  // Ticks arrive at the combo's onTimer.
  plat::setTimer(s.combo, kMarqueeTimer, kMarqueeIntervalMs);
}

// ---- drop-down ----

int32_t shownRows(const ComboState& s) {
  // For example, 12 items with pageRows 5 give 5 rows, and 3 items give 3.
  return std::min<int32_t>(static_cast<int32_t>(s.items.size()), s.pageRows);
}

void resizeDropDown(ComboState& s) {
  const plat::Rect r = plat::windowRect(s.dropDown);
  // At least one row high, even with no items.
  const int32_t height = std::max(shownRows(s), 1) * s.rowHeight;
  plat::moveWindow(s.dropDown, plat::Rect{r.left, r.top, r.left + s.listWidth, r.top + height}, false);
}

// Stamps the close time; openDropDown refuses to reopen within kReopenGuardMs of it.
void closeDropDown(ComboState& s) {
  if (!s.open) return;
  s.open = false;
  s.closedOnce = true;
  s.closeTick = plat::tickCount();
  // Capture is released only if the drop-down still holds it.
  if (plat::captureWindow() == s.dropDown) plat::releaseCapture();
  plat::showWindow(s.dropDown, false);
}

void openDropDown(ComboState& s) {
  if (s.items.empty()) return;
  if (s.closedOnce && plat::tickCount() - s.closeTick <= kReopenGuardMs) return;
  // Placed from where the combo is now: it may have moved since creation.
  const plat::Rect combo = plat::windowRect(s.combo);
  const int32_t height = shownRows(s) * s.rowHeight;
  const int32_t screenHeight = plat::screenSize().height;
  // Opens below the combo when it fits with a pixel to spare, else above. Example: bottom 600,
  // height 200, screen 768: 801 is not below 768, so top becomes combo.top - 200.
  const int32_t top = (combo.bottom + height + 1 < screenHeight) ? combo.bottom : combo.top - height;
  plat::moveWindow(s.dropDown, plat::Rect{combo.left, top, combo.left + s.listWidth, top + height}, false);
  plat::setTopmost(s.dropDown, true);
  plat::showWindow(s.dropDown, true);
  plat::bringToTop(s.dropDown);
  s.open = true;
  // Focus lets kMsgKillFocus close the list; capture routes outside clicks here, where they fall
  // outside the client rect.
  plat::setFocus(s.dropDown);
  plat::setCapture(s.dropDown);
  plat::invalidate(s.dropDown, nullptr, false);
}

bool upArrowShown(const ComboState& s) { return s.top > 0; }
// Example: top 0, pageRows 5, 7 items: 5 < 7, so the down arrow shows.
bool downArrowShown(const ComboState& s) {
  return s.top + s.pageRows < static_cast<int32_t>(s.items.size());
}

void paintDropDown(plat::Window w, ComboState& s) {
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    dc.fillRect(client, 0x000000);
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.setTextColor(s.textColor);
    if (s.font) dc.selectFont(s.font);
    const int32_t rows = shownRows(s);
    for (int32_t r = 0; r < rows; ++r) {
      const plat::Rect rowRect{0, r * s.rowHeight, client.right, (r + 1) * s.rowHeight};
      if (s.row) dc.drawImage(*s.row, rowRect);
      // The up arrow takes the place of item top + 0, which is then not drawn.
      if (r == 0 && upArrowShown(s)) {
        const plat::Rect a = s.arrowRect;
        if (s.upNormal) dc.drawImage(*s.upNormal, a);
        continue;
      }
      // Reachable only when the list fills a whole page; the arrow rect is shifted down to the
      // last row.
      if (r == s.pageRows - 1 && downArrowShown(s)) {
        plat::Rect a = s.arrowRect;
        a.top += r * s.rowHeight;
        a.bottom += r * s.rowHeight;
        if (s.downNormal) dc.drawImage(*s.downNormal, a);
        continue;
      }
      const int32_t index = s.top + r;
      if (index >= static_cast<int32_t>(s.items.size())) continue;
      plat::Rect text{kTextInset, rowRect.top, client.right - kTextInset, rowRect.bottom};
      dc.drawText(s.items[static_cast<size_t>(index)].text, &text,
                  plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis |
                      plat::text_format::kNoPrefix);
    }
  });
}

// State is updated before the synchronous notification, so a CB_GETCURSEL sent from the parent's
// handler already sees the new index.
void choose(ComboState& s, int32_t index) {
  s.current = index;
  startMarquee(s);
  plat::invalidate(s.combo, nullptr, false);
  closeDropDown(s);
  plat::sendMessage(plat::parentOf(s.combo), plat::kMsgCommand,
                    plat::packCommand(static_cast<uint16_t>(s.controlId), CBN_SELCHANGE),
                    static_cast<plat::LParam>(s.combo.id));
}

plat::LResult dropDownProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  ComboState* s = state(w);
  // After onDestroy clears the user data, messages get default handling.
  if (!s) return plat::defaultWindowProc(w, m, wp, lp);
  switch (m) {
    case plat::kMsgPaint:
      paintDropDown(w, *s);
      return 0;
    case plat::kMsgEraseBackground:
      // Nonzero marks the background as erased; the double-buffered paint covers it all.
      return 1;
    case plat::kMsgKillFocus:
      closeDropDown(*s);
      return 0;
    case plat::kMsgMouseDown: {
      const plat::Point p = plat::unpackPoint(lp);
      const plat::Rect client = plat::clientRect(w);
      // With capture held, a click anywhere outside arrives here and only closes the list.
      if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) {
        closeDropDown(*s);
        return 0;
      }
      // The max guards against a zero row height.
      const int32_t r = p.y / std::max(s->rowHeight, 1);
      const int32_t count = static_cast<int32_t>(s->items.size());
      // Scrolls by two rows fewer than a page, at least 1; pageRows 5 gives 3.
      const int32_t step = std::max(s->pageRows - 2, 1);
      if (r == 0 && s->top >= 1) {
        s->top = std::max(s->top - step, 0);
        plat::invalidate(w, nullptr, false);
      } else if (r == s->pageRows - 1 && s->top + r + 1 < count) {
        s->top = step < count - s->top - r ? s->top + step : count - s->pageRows;
        plat::invalidate(w, nullptr, false);
      } else if (s->top + r < count) {
        choose(*s, s->top + r);
      }
      return 0;
    }
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

// ---- the combo ----

void paintFace(plat::Window w, ComboState& s) {
  paintDoubleBuffered(w, [&](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    if (s.background)
      dc.copyFrom(client, *s.background.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, plat::makeColorRef(0x80, 0x80, 0x80));
    // The face image stops at the button's left edge when there is a button.
    const int32_t faceRight = s.button ? std::min(s.buttonRect.left, client.right) : client.right;
    const plat::Rect face{0, 0, std::max(faceRight, 0), client.bottom};
    if (s.face) dc.drawImage(*s.face, face);
    if (s.current < 0) return;
    const plat::Rect text{kTextInset, 0, face.right, client.bottom};
    if (s.marquee && s.marqueeBitmap) {
      const plat::Size size{s.marqueeBitmap.bitmap->width(), s.marqueeBitmap.bitmap->height()};
      // Copies what is left of the bitmap past the offset, up to the text area. Example: bitmap
      // 300, offset 155, area 190 gives 145.
      const int32_t width = std::min(text.width(), size.width - s.marqueeOffset);
      if (width <= 0) return;
      // Centres the rendered line vertically in the face.
      const int32_t y = (client.height() - size.height) / 2;
      dc.copyKeyed(plat::Rect{text.left, y, text.left + width, y + size.height}, *s.marqueeBitmap.dc,
                   plat::Rect{s.marqueeOffset, 0, s.marqueeOffset + width, size.height}, kMarqueeKey);
      return;
    }
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.setTextColor(s.textColor);
    if (s.font) dc.selectFont(s.font);
    plat::Rect r = text;
    dc.drawText(s.items[static_cast<size_t>(s.current)].text, &r,
                plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis |
                    plat::text_format::kNoPrefix);
  });
}

// The button is enabled only while the combo is enabled and holds items.
void updateButton(ComboState& s) {
  if (s.button) plat::enableWindow(s.button, plat::isWindowEnabled(s.combo) && !s.items.empty());
}

// The state is attached only after createWindow returns, so nothing is done here.
plat::LResult onCreate(plat::Window, plat::WParam, plat::LParam) { return 0; }

// Clearing the drop-down's user data before destroying it makes its proc ignore late messages; the
// state is deleted last.
plat::LResult onDestroy(plat::Window w, plat::WParam, plat::LParam) {
  ComboState* s = state(w);
  if (!s) return 0;
  stopMarquee(*s);
  if (plat::captureWindow() == s->dropDown) plat::releaseCapture();
  plat::setUserData(s->dropDown, 0);
  plat::destroyWindow(s->dropDown);
  plat::setUserData(w, 0);
  delete s;
  return 0;
}

plat::LResult onPaint(plat::Window w, plat::WParam, plat::LParam) {
  paintFace(w, *state(w));
  return 0;
}

plat::LResult onErase(plat::Window, plat::WParam, plat::LParam) { return 1; }

plat::LResult onAddString(plat::Window w, plat::WParam, plat::LParam lp) {
  ComboState& s = *state(w);
  const auto* text = reinterpret_cast<const char16_t*>(lp);
  // The cap is checked before the push; an allocation failure returns the same CB_ERRSPACE.
  if (static_cast<int32_t>(s.items.size()) >= kComboMaxItems) return CB_ERRSPACE;
  try {
    s.items.push_back(ComboItem{plat::String16(text ? text : u""), 0});
  } catch (const std::bad_alloc&) {
    return CB_ERRSPACE;
  }
  // The first item added becomes the selection and enables the button.
  if (s.items.size() == 1) {
    s.current = 0;
    updateButton(s);
    startMarquee(s);
    plat::invalidate(w, nullptr, false);
  }
  resizeDropDown(s);
  if (s.open) plat::invalidate(s.dropDown, nullptr, false);
  // Returns the new item's index.
  return static_cast<plat::LResult>(s.items.size() - 1);
}

plat::LResult onSetCurSel(plat::Window w, plat::WParam wp, plat::LParam) {
  ComboState& s = *state(w);
  // wParam is read as signed, so -1 or any out-of-range index clears the selection. The parent is
  // not notified, unlike a drop-down choice.
  const auto index = static_cast<int64_t>(static_cast<intptr_t>(wp));
  s.current = (index >= 0 && index < static_cast<int64_t>(s.items.size())) ? static_cast<int32_t>(index) : -1;
  startMarquee(s);
  plat::invalidate(w, nullptr, false);
  return s.current;
}

plat::LResult onGetCurSel(plat::Window w, plat::WParam, plat::LParam) { return state(w)->current; }
plat::LResult onGetCount(plat::Window w, plat::WParam, plat::LParam) {
  return static_cast<plat::LResult>(state(w)->items.size());
}

ComboItem* itemAt(ComboState& s, plat::WParam wp) {
  const auto index = static_cast<int64_t>(static_cast<intptr_t>(wp));
  if (index < 0 || index >= static_cast<int64_t>(s.items.size())) return nullptr;
  return &s.items[static_cast<size_t>(index)];
}

plat::LResult onGetItemData(plat::Window w, plat::WParam wp, plat::LParam) {
  const ComboItem* item = itemAt(*state(w), wp);
  return item ? static_cast<plat::LResult>(item->value) : CB_ERR;
}

plat::LResult onSetItemData(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ComboItem* item = itemAt(*state(w), wp);
  if (!item) return CB_ERR;
  // Returns the previous item data.
  return static_cast<plat::LResult>(std::exchange(item->value, static_cast<uintptr_t>(lp)));
}

// lParam must point to a String16 that receives a copy; the result is its length in char16_t
// units.
plat::LResult onGetText(plat::Window w, plat::WParam wp, plat::LParam lp) {
  const ComboItem* item = itemAt(*state(w), wp);
  auto* out = reinterpret_cast<plat::String16*>(lp);
  if (!item || !out) return CB_ERR;
  *out = item->text;
  return static_cast<plat::LResult>(out->size());
}

plat::LResult onReset(plat::Window w, plat::WParam, plat::LParam) {
  ComboState& s = *state(w);
  closeDropDown(s);
  stopMarquee(s);
  s.items.clear();
  // Frees the item storage, not just the count.
  s.items.shrink_to_fit();
  s.current = -1;
  s.top = 0;
  updateButton(s);
  resizeDropDown(s);
  plat::invalidate(w, nullptr, false);
  return 0;
}

// wParam points to a FontPtr; null is ignored. The marquee is rebuilt because the text width
// changes, and a nonzero lParam repaints.
plat::LResult onSetFont(plat::Window w, plat::WParam wp, plat::LParam lp) {
  ComboState& s = *state(w);
  const auto* font = reinterpret_cast<const plat::FontPtr*>(wp);
  if (font && *font) {
    s.font = *font;
    startMarquee(s);
    if (lp) plat::invalidate(w, nullptr, false);
  }
  return 0;
}

plat::LResult onEnable(plat::Window w, plat::WParam, plat::LParam) {
  ComboState& s = *state(w);
  updateButton(s);
  // Disabling the combo also closes an open drop-down.
  if (!plat::isWindowEnabled(w)) closeDropDown(s);
  return 0;
}

plat::LResult onCommand(plat::Window w, plat::WParam wp, plat::LParam) {
  ComboState& s = *state(w);
  // Only the combo's own button toggles the list; this is the only path that opens it.
  if (plat::commandId(wp) != kComboButtonId) return 0;
  if (s.open)
    closeDropDown(s);
  else
    openDropDown(s);
  return 0;
}

plat::LResult onTimer(plat::Window w, plat::WParam wp, plat::LParam) {
  ComboState& s = *state(w);
  if (wp != kMarqueeTimer || !s.marquee) return 0;
  s.marqueeOffset += kMarqueeStep;
  // Example: text 300, client 200: at offset 155, 350 < 355, so the offset wraps to 0.
  if (s.marqueeWidth + kMarqueeSlack < s.marqueeOffset + plat::clientRect(w).width()) s.marqueeOffset = 0;
  plat::invalidate(w, nullptr, false);
  return 0;
}

plat::LResult onDrawItem(plat::Window w, plat::WParam, plat::LParam lp) {
  // Owner-draw requests come from the skin button child.
  return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
}

constexpr MessageHandler kTable[] = {
    {plat::kMsgCreate, onCreate},       {plat::kMsgDestroy, onDestroy},   {plat::kMsgPaint, onPaint},
    {plat::kMsgEraseBackground, onErase}, {CB_ADDSTRING, onAddString},    {CB_SETCURSEL, onSetCurSel},
    {CB_GETCURSEL, onGetCurSel},        {CB_GETCOUNT, onGetCount},        {CB_GETITEMDATA, onGetItemData},
    {CB_SETITEMDATA, onSetItemData},    {CB_GETLBTEXT, onGetText},        {CB_RESETCONTENT, onReset},
    {plat::kMsgSetFont, onSetFont},     {plat::kMsgEnable, onEnable},     {plat::kMsgCommand, onCommand},
    {plat::kMsgTimer, onTimer},         {plat::kMsgDrawItem, onDrawItem},
};

plat::LResult comboProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  // Before the state exists, only kMsgCreate reaches the table.
  if (!state(w) && m != plat::kMsgCreate) return plat::defaultWindowProc(w, m, wp, lp);
  return dispatchByTable(kTable, w, m, wp, lp);
}

void loadSkin(ComboState& s) {
  skin::SkinDocument* doc = s.skin;
  if (doc) {
    if (auto c = doc->getColor(s.section, "Color")) s.textColor = skinColor(c->red, c->green, c->blue);
    if (plat::FontPtr f = doc->getFont(s.section, "Font")) s.font = f;
    // Missing keys keep the current value, and every value is clamped to its range.
    s.rowHeight = std::clamp(doc->getNumber(s.section, "ListItemHeight").value_or(s.rowHeight), 1, 480);
    s.pageRows = std::clamp(doc->getNumber(s.section, "ListPageCount").value_or(s.pageRows), 1, 64);
    s.listWidth = std::clamp(doc->getNumber(s.section, "ListItemWidth").value_or(s.listWidth), 0, 4096);
    s.arrowRect = doc->getRect(s.section, "ListArrowBtnRect").value_or(plat::Rect{0, 0, s.listWidth, s.rowHeight});
  }
  // A width of 0 falls back to the combo's own width.
  if (s.listWidth <= 0) s.listWidth = plat::clientRect(s.combo).width();
  s.face = LoadSkinImage(doc, s.section, "Background");
  s.row = LoadSkinImage(doc, s.section, "ListItemBackground");
  s.upNormal = patternImage(s, "ListUpBtnImage", u"Normal");
  s.upDisabled = patternImage(s, "ListUpBtnImage", u"Disable");
  s.downNormal = patternImage(s, "ListDnBtnImage", u"Normal");
  s.downDisabled = patternImage(s, "ListDnBtnImage", u"Disable");

  const auto buttonRect = doc ? doc->getRect(s.section, "BtnRect") : std::nullopt;
  // With no "BtnRect" no button is created.
  if (!buttonRect) return;
  s.buttonRect = *buttonRect;
  // Only a "BtnRgn" value of exactly 1 selects region mode.
  const bool regionMode = doc->getNumber(s.section, "BtnRgn").value_or(0) == 1;
  s.button = CreateSkinButton(s.combo, kComboButtonId, s.buttonRect, std::nullopt, nullptr, regionMode);
  const plat::String16 pattern = SkinPicturePath(doc, s.section, "BtnImage");
  static constexpr const char16_t* kStates[] = {u"Normal", u"Highlight", u"Press", u"Disable"};
  for (int st = 0; st < kSkinButtonStates && s.button && !pattern.empty(); ++st)
    SetSkinButtonImage(s.button, st, ReplacePercentS(pattern, kStates[st]));
  // Starts disabled; the first CB_ADDSTRING enables it through updateButton.
  if (s.button) plat::enableWindow(s.button, false);
}

}  // namespace

// Returns an empty window if class registration or combo creation fails; the drop-down may still
// be empty if its creation fails.
plat::Window CreateSkinCombo(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                             skin::SkinDocument* skin) {
  if (!registerClassOnce(kComboClass, comboProc) || !registerClassOnce(kComboListClass, dropDownProc)) return {};
  plat::CreateWindowParams p;
  p.className = kComboClass;
  p.style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = rect;
  p.parent = parent;
  p.controlId = controlId;
  const plat::Window w = plat::createWindow(p);
  if (!w) return {};
  auto* s = new ComboState;
  s->combo = w;
  s->controlId = controlId;
  s->skin = skin;
  // Control id 12 reads the skin section "ComboBox12".
  s->section = "ComboBox" + std::to_string(controlId);
  // Attached before loadSkin, which creates the button child under this window.
  plat::setUserData(w, reinterpret_cast<uintptr_t>(s));
  loadSkin(*s);

  plat::CreateWindowParams d;
  d.className = kComboListClass;
  d.style = plat::kStyleTopmost | plat::kStyleNoActivate;
  const plat::Rect screen = plat::windowRect(w);
  // Starting rect below the combo; openDropDown moves it again each time it opens.
  d.rect = plat::Rect{screen.left, screen.bottom, screen.left + s->listWidth, screen.bottom + s->pageRows * s->rowHeight};
  d.owner = w;
  s->dropDown = plat::createWindow(d);
  if (s->dropDown) plat::setUserData(s->dropDown, reinterpret_cast<uintptr_t>(s));
  plat::invalidate(w, nullptr, false);
  return w;
}

bool SetComboBackground(plat::Window combo, const plat::DeviceContext& parentDc) {
  // The class check keeps another window's user data from being taken as a ComboState.
  ComboState* s = plat::className(combo) == kComboClass ? state(combo) : nullptr;
  if (!s) return false;
  const plat::Rect client = plat::clientRect(combo);
  if (!s->background.create(client.size())) return false;
  const plat::Rect at = plat::windowRectInParent(combo);
  // Copies the parent pixels under the combo, so the face looks drawn over its parent.
  s->background.dc->copyFrom(client, parentDc, plat::Point{at.left, at.top});
  plat::invalidate(combo, nullptr, false);
  return true;
}

// Fills view with a copy of the current state; returns false for a non-combo window or a null
// view.
bool GetComboView(plat::Window combo, ComboView* view) {
  ComboState* s = plat::className(combo) == kComboClass ? state(combo) : nullptr;
  if (!s || !view) return false;
  view->count = static_cast<int32_t>(s->items.size());
  view->current = s->current;
  view->top = s->top;
  view->open = s->open;
  view->marquee = s->marquee;
  view->marqueeOffset = s->marqueeOffset;
  view->dropDown = s->dropDown;
  view->button = s->button;
  return true;
}

}  // namespace tunora::controls
