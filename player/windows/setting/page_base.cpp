/*
 * Supplies what every skinned setting page shares: strings, fonts and stored numbers read through
 * the services, and a child page window whose procedure paints a cached ground bitmap and turns
 * combo selection changes into a touch record followed by an onComboChosen call. The constructor
 * registers the class, creates the window and stores this pointer as its user data, which proc
 * reads back and the destructor clears before destroying the window. OnAdded needs the page's
 * rectangle already set: it cuts the matching part of the window's picture into ground_ and hands
 * that bitmap to the labels and combos made so far. Controls live in controls_ by id and kind, and
 * every combo helper finds its window there.
 */
#include "windows/setting/page_base.h"

#include <algorithm>

#include "controls/combo_box.h"
#include "controls/info_bar.h"
#include "controls/kit_messages.h"
#include "vexo/cmn_factories.h"

namespace tunora::setting {

// ---- services ----------------------------------------------------------------

plat::String16 SettingServices::text(std::string_view key) const {
  // The buffer takes 260 characters plus a terminator; when there is no string table or the lookup
  // fails, the key itself, converted from UTF-8, becomes the text.
  char16_t buffer[261] = {};
  const std::string k(key);
  if (!strings || plat::failed(strings->GetString(k.c_str(), buffer, 261))) return plat::utf8ToUtf16(key);
  // The length is bounded by 260, so the string never reaches past the buffer's last character.
  return plat::String16(buffer, plat::boundedLength(buffer, 260));
}

plat::FontPtr SettingServices::font(std::string_view key) const {
  if (!commConfig) return nullptr;
  // A session asking for the Japanese font switches every font lookup to the "JapaneseFontConfig"
  // section; without a session "FontConfig" is used.
  const bool japanese = session && session->GetUseJapaneseFont() != 0;
  return commConfig->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", key);
}

std::optional<uint32_t> SettingServices::storedDword(const char* path) const {
  uint32_t value = 0;
  // A missing store and a failed read both give nullopt, so each caller picks its own default with
  // value_or.
  if (!store || plat::failed(store->GetDWORD(path, &value))) return std::nullopt;
  return value;
}

McPtr<IVexoCmnSetting> SettingServices::factoryStore() const {
  // An opener supplied in the services takes precedence over creating the default setting object;
  // a failed creation gives null.
  if (openFactoryStore) return openFactoryStore();
  McPtr<IVexoCmnSetting> factory;
  if (plat::failed(CoCreateVexoCmnSetting(0, 0, "Norvale", "Default", factory.put()))) return nullptr;
  return factory;
}

// ---- page window -------------------------------------------------------------

SkinnedSettingPage::SkinnedSettingPage(const SettingServices& services, plat::Window parent,
                                       const char16_t* className, const char* section)
    : services_(services), parent_(parent), section_(section) {
  font_ = services_.font("SettingPageFont");
  // If the class cannot be registered the constructor returns without creating a window, and the
  // methods that test window_ then skip their work.
  if (!controls::registerClassOnce(className, proc, plat::kClassRedrawOnResize | plat::kClassDoubleClicks)) return;
  plat::CreateWindowParams p;
  p.className = className;
  p.style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleClipChildren;
  // The window starts with an empty rectangle, so SetRect must give it a size before OnAdded,
  // which returns early on an empty rectangle.
  p.rect = plat::Rect{0, 0, 0, 0};
  p.parent = parent;
  window_ = plat::createWindow(p);
  // proc recovers the page from this user data; the destructor clears it first, so messages during
  // destruction find null and get the plain fill and default handling.
  if (window_) plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
}

SkinnedSettingPage::~SkinnedSettingPage() {
  if (window_) {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

plat::LResult SkinnedSettingPage::proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* page = reinterpret_cast<SkinnedSettingPage*>(plat::userData(w));
  switch (message) {
    case plat::kMsgEraseBackground:
      // Erasing is skipped because each paint fills the whole client area, either from the ground
      // bitmap or with a plain colour.
      return 1;
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(w, [page, w](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(w);
        // Before OnAdded builds ground_, or when it could not, the page is filled with the same
        // fixed colour OnAdded lays under the picture.
        if (page && page->ground_) dc.copyFrom(client, *page->ground_.dc, plat::Point{0, 0});
        else dc.fillRect(client, plat::makeColorRef(9, 14, 26));
      });
      return 0;
    case plat::kMsgCommand:
      // Only combo selection changes are handled here; the id is marked touched before
      // onComboChosen runs, so an override already sees it, and every other command goes to the
      // default procedure.
      if (page && plat::commandCode(wp) == controls::CBN_SELCHANGE) {
        const int32_t id = plat::commandId(wp);
        page->setTouched(id, true);
        page->onComboChosen(id);
        return 0;
      }
      break;
    default:
      break;
  }
  return plat::defaultWindowProc(w, message, wp, lp);
}

void SkinnedSettingPage::Show() {
  if (window_) plat::showWindow(window_, true);
}
void SkinnedSettingPage::Hide() {
  if (window_) plat::showWindow(window_, false);
}
void SkinnedSettingPage::SetRect(const plat::Rect& rect) {
  if (window_) plat::moveWindow(window_, rect, true);
}
plat::Rect SkinnedSettingPage::GetRect() { return window_ ? plat::windowRectInParent(window_) : plat::Rect{}; }

void SkinnedSettingPage::OnAdded() {
  // The page's part of the setting window's picture, drawn at the size the
  // window draws it ("WndBgRect"), so the page continues the window's ground.
  const plat::Rect page = GetRect();
  // Without a window, a size or a bitmap of that size there is no ground, so painting keeps the
  // plain fill and the controls keep their own backgrounds.
  if (!window_ || page.empty() || !ground_.create(page.size())) return;
  // The fill shows wherever the stretched picture does not reach.
  ground_.dc->fillRect(plat::Rect{0, 0, page.width(), page.height()}, plat::makeColorRef(9, 14, 26));
  if (background_ && background_->width() > 0 && background_->height() > 0) {
    // backgroundRect_ is where the window draws its picture; an empty one means the picture is
    // drawn at its own size from the origin.
    const plat::Rect drawn = backgroundRect_.empty() ? plat::Rect{0, 0, background_->width(), background_->height()}
                                                     : backgroundRect_;
    // The page rectangle in the picture's own pixels.
    const auto scaleX = [&](int32_t x) {
      // Maps a window x into picture pixels: a picture 800 wide drawn over left 0, width 400,
      // turns page left 100 into 100*800/400 = 200; the 64-bit product keeps large values from
      // overflowing and max(1, ...) keeps a zero width from dividing by zero.
      return static_cast<int32_t>(int64_t{x - drawn.left} * background_->width() / std::max(1, drawn.width()));
    };
    const auto scaleY = [&](int32_t y) {
      return static_cast<int32_t>(int64_t{y - drawn.top} * background_->height() / std::max(1, drawn.height()));
    };
    const plat::Rect source{scaleX(page.left), scaleY(page.top), scaleX(page.right), scaleY(page.bottom)};
    // The source part is stretched over the whole page bitmap, so the page's ground matches the
    // scaled picture around it.
    controls::StretchBackgroundPart(*background_, *ground_.dc, source,
                                    plat::Rect{0, 0, page.width(), page.height()});
  }
  // Only controls already added receive the ground; controls added later need another
  // spreadBackground call.
  spreadBackground();
  plat::invalidate(window_, nullptr, true);
}

void SkinnedSettingPage::spreadBackground() {
  if (!ground_) return;
  for (const Control& c : controls_) {
    // Combos take the bitmap through their own setter, while labels are sent the ground's device
    // context in a message.
    if (c.isCombo) controls::SetComboBackground(c.window, *ground_.dc);
    else plat::sendMessage(c.window, controls::kMsgLabelCopyBackground, 0, reinterpret_cast<plat::LParam>(ground_.dc.get()));
  }
}

std::optional<plat::Rect> SkinnedSettingPage::sectionRect(const char* key) const {
  if (!services_.skin) return std::nullopt;
  return services_.skin->getRect(section_, key);
}

plat::ColorRef SkinnedSettingPage::sectionColor(const char* key) const {
  // A colour missing from the skin, or a missing skin, falls through to white.
  if (services_.skin)
    if (auto c = services_.skin->getColor(section_, key)) return controls::skinColor(c->red, c->green, c->blue);
  return controls::skinColor(255, 255, 255);
}

plat::Window SkinnedSettingPage::addLabel(int32_t id, const char* rectKey) {
  // A missing rectangle key gives an empty rectangle, so the label exists but has no size until
  // layOutLabel finds a rectangle for it.
  const plat::Window w = controls::CreateInformationBar(window_, sectionRect(rectKey).value_or(plat::Rect{}), id,
                                                        services_.skin);
  // Only controls that were created are recorded, so label() and combo() return null for the ones
  // that failed.
  if (w) controls_.push_back({id, w, false});
  return w;
}

void SkinnedSettingPage::layOutLabel(int32_t id, const char* rectKey, plat::ColorRef color, uint32_t format,
                                     plat::StringView16 text) {
  const plat::Window w = label(id);
  if (!w) return;
  // A missing rectangle leaves the label where addLabel put it.
  if (auto r = sectionRect(rectKey)) plat::moveWindow(w, *r, false);
  plat::sendMessage(w, controls::kMsgLabelSetColor, 0, static_cast<plat::LParam>(color));
  plat::sendMessage(w, controls::kMsgLabelSetFormat, 0, static_cast<plat::LParam>(format));
  // The label is sent the address of font_, the page's font holder, and not a copy of the font.
  if (font_) plat::sendMessage(w, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(&font_));
  plat::setWindowText(w, text);
}

plat::Window SkinnedSettingPage::addCombo(int32_t id, const char* rectKey) {
  const plat::Window w =
      controls::CreateSkinCombo(window_, sectionRect(rectKey).value_or(plat::Rect{}), id, services_.skin);
  if (w) controls_.push_back({id, w, true});
  return w;
}

plat::Window SkinnedSettingPage::combo(int32_t id) const {
  // Labels and combos share one list; the kind flag keeps a label and a combo with the same id
  // apart.
  for (const Control& c : controls_)
    if (c.id == id && c.isCombo) return c.window;
  return {};
}

plat::Window SkinnedSettingPage::label(int32_t id) const {
  for (const Control& c : controls_)
    if (c.id == id && !c.isCombo) return c.window;
  return {};
}

void SkinnedSettingPage::setComboFont(int32_t id) {
  // Without the page font the combo keeps the "Font" of its own section.
  if (const plat::Window w = combo(id); w && font_)
    plat::sendMessage(w, plat::kMsgSetFont, reinterpret_cast<plat::WParam>(&font_), 1);
}

void SkinnedSettingPage::resetCombo(int32_t id) {
  if (const plat::Window w = combo(id)) plat::sendMessage(w, controls::CB_RESETCONTENT, 0, 0);
}

void SkinnedSettingPage::addComboEntry(int32_t id, plat::StringView16 text) {
  // The text is copied into an owned string so CB_ADDSTRING receives a terminated string, which a
  // string view need not be.
  const plat::String16 copy(text);
  if (const plat::Window w = combo(id))
    plat::sendMessage(w, controls::CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(copy.c_str()));
}

void SkinnedSettingPage::selectComboEntry(int32_t id, int64_t index) {
  const plat::Window w = combo(id);
  if (!w) return;
  // Any index outside 0..count-1 becomes -1, which clears the selection: with 3 entries, both 3
  // and -5 select nothing.
  if (index < 0 || index >= comboCount(id)) index = -1;
  // The cast through intptr_t keeps -1 negative on its way into the WParam.
  plat::sendMessage(w, controls::CB_SETCURSEL, static_cast<plat::WParam>(static_cast<intptr_t>(index)), 0);
}

int32_t SkinnedSettingPage::comboSelection(int32_t id) const {
  const plat::Window w = combo(id);
  // A combo that was not made gives -1, the same value a combo with no selection gives.
  return w ? static_cast<int32_t>(plat::sendMessage(w, controls::CB_GETCURSEL, 0, 0)) : -1;
}

int32_t SkinnedSettingPage::comboCount(int32_t id) const {
  const plat::Window w = combo(id);
  return w ? static_cast<int32_t>(plat::sendMessage(w, controls::CB_GETCOUNT, 0, 0)) : 0;
}

bool SkinnedSettingPage::touched(int32_t id) const {
  // touched_ holds each id at most once, since setTouched never adds one that is already present.
  return std::find(touched_.begin(), touched_.end(), id) != touched_.end();
}

void SkinnedSettingPage::setTouched(int32_t id, bool on) {
  const auto it = std::find(touched_.begin(), touched_.end(), id);
  // Adding an id that is present, or removing one that is absent, changes nothing.
  if (on && it == touched_.end()) touched_.push_back(id);
  if (!on && it != touched_.end()) touched_.erase(it);
}

}  // namespace tunora::setting
