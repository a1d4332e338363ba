/*
 * Builds the brightness settings page on a skinned setting page: four auto-repeating skin buttons,
 * two captions and two seek sliders, with a BrightnessLevels object doing the level arithmetic.
 * The page subclasses its window, so draw-item messages and button commands are handled here and
 * everything else goes to the previous procedure. Levels reach the sliders and the settings store
 * through the Services lambdas built in the constructor. A press callback steps at finger down and
 * sets a per-button flag, which a later click command consults; timer repeats always step. A
 * language change re-reads levels and captions.
 */
#include "windows/brightness/brightness_page.h"

#include "VexoEvents.h"
#include "controls/indicators.h"
#include "controls/skin_button.h"
#include "plat/gfx/dc.h"

namespace tunora::windows {

namespace {

// Skin section of every rectangle, colour and picture looked up here.
constexpr char kSection[] = "BrightnessPage";

struct ButtonSkin {
  int32_t id;
  const char* rect;
  const char* image;  // + "0" (normal, highlight, disabled) and "1" (pressed)
};
// Kept in id order, 15007..15010, so onMessage can index by id - kDayDownId.
constexpr ButtonSkin kButtons[4] = {
    {kDayDownId, "ButtonDayDecRect", "ButtonDayDecImage"},
    {kDayUpId, "ButtonDayPlusRect", "ButtonDayPlusImage"},
    {kNightDownId, "ButtonNightDecRect", "ButtonNightDecImage"},
    {kNightUpId, "ButtonNightPlusRect", "ButtonNightPlusImage"},
};

constexpr uint32_t kCaptionFormat = plat::text_format::kCenter | plat::text_format::kVCenter |
                                    plat::text_format::kSingleLine | plat::text_format::kEndEllipsis;

}  // namespace

VexoBrightnessWindowPage::VexoBrightnessWindowPage(const setting::SettingServices& services,
                                                   plat::Window settingWindow, BacklightFunctions functions)
    : SkinnedSettingPage(services, settingWindow, kBrightnessPageClass, kSection) {
  font_ = services_.font("AreaPageBtnFont");
  // Without a window nothing is built and levels_ stays null.
  if (!window_) return;
  // The page's own messages (button commands and drawing) come first; the
  // shared page procedure keeps painting the background.
  previousProc_ = plat::setWindowProc(window_, [this](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    return onMessage(w, m, wp, lp);
  });
  for (int i = 0; i < 4; ++i) {
    // A missing rectangle gives an empty one; loadSkin moves the button again when the skin has
    // it.
    const plat::Rect r = sectionRect(kButtons[i].rect).value_or(plat::Rect{});
    // Shaped by their pictures' regions, so the rounded faces sit on the
    // page's ground instead of black corners.
    buttons_[i] = controls::CreateSkinButton(window_, kButtons[i].id, r, std::nullopt, nullptr, true);
    controls::SetSkinButtonAutoRepeat(buttons_[i], kButtons[i].id, kBrightnessRepeatFirstMs, kBrightnessRepeatMs);
    // The first step comes with the finger down; the click that the
    // release brings is then not another step.
    controls::SetSkinButtonCallbacks(
        buttons_[i],
        [this, i](int32_t id) {
          // Set before stepping, so the flag is up before any command that follows.
          steppedAtPress_[i] = true;
          if (levels_) levels_->press(id);
        },
        [this, i](int32_t) { steppedAtPress_[i] = false; });
  }
  addLabel(kDayCaptionId, "BrightnessDayLabelRect");
  addLabel(kNightCaptionId, "BrightnessNightLabelRect");
  sliders_[0] = controls::CreateSeekSlider(window_, kDaySliderId, sectionRect("BrightnessDay").value_or(plat::Rect{}),
                                           services_.skin);
  sliders_[1] = controls::CreateSeekSlider(window_, kNightSliderId,
                                           sectionRect("BrightnessNight").value_or(plat::Rect{}), services_.skin);
  for (plat::Window s : sliders_) plat::sendMessage(s, controls::SLM_ENABLESEEK, 0, 0);
  loadSkin();

  BrightnessLevels::Services ls;
  ls.getDword = [this](const char* path) { return services_.storedDword(path); };
  ls.setDword = [this](const char* path, uint32_t value) {
    // Writes are dropped when there is no store.
    if (services_.store) services_.store->SetDWORD(path, value);
  };
  ls.setRange = [this](int32_t range) {
    // Both sliders share one range.
    for (plat::Window s : sliders_) plat::sendMessage(s, controls::SLM_SETRANGE, static_cast<plat::WParam>(range), 0);
  };
  ls.setSlider = [this](int selector, int32_t level) {
    const plat::Window s = slider(selector);
    plat::sendMessage(s, controls::SLM_SETPOS, static_cast<plat::WParam>(level), 0);
    plat::invalidate(s);
  };
  // The shell is found by its title alone; when no such window exists the levels fall back to the
  // settings.
  levels_ = std::make_unique<BrightnessLevels>(std::move(ls), plat::findWindow(u"", u"MainMenu"),
                                               std::move(functions));
  levels_->refresh();
}

VexoBrightnessWindowPage::~VexoBrightnessWindowPage() {
  levels_.reset();
  for (plat::Window& b : buttons_) {
    if (b) plat::destroyWindow(b);
    b = {};
  }
  for (plat::Window& s : sliders_) {
    if (s) plat::destroyWindow(s);
    s = {};
  }
  // Restores the procedure saved at construction, after the children are gone.
  if (window_) plat::setWindowProc(window_, previousProc_);
}

void VexoBrightnessWindowPage::loadSkin() {
  const plat::ColorRef text = sectionColor("BrightnessBtnTextColor");
  for (int i = 0; i < 4; ++i) {
    const plat::Window b = buttons_[i];
    if (!b) continue;
    if (auto r = sectionRect(kButtons[i].rect)) plat::moveWindow(b, *r, false);
    const std::string key(kButtons[i].image);
    const plat::String16 normal =
        services_.skin ? services_.skin->getPicturePath(kSection, key + "0").value_or(plat::String16{}) : plat::String16{};
    const plat::String16 pressed =
        services_.skin ? services_.skin->getPicturePath(kSection, key + "1").value_or(plat::String16{}) : plat::String16{};
    // States 0, 1 and 3 share the ...0 picture and state 2 takes ...1; a missing picture or skin
    // gives an empty path, leaving that state without an image.
    for (int state : {0, 1, 3}) controls::SetSkinButtonImage(b, state, normal);
    controls::SetSkinButtonImage(b, 2, pressed);
    if (font_) controls::SetSkinButtonFont(b, font_);
    controls::SetSkinButtonTextColors(b, text, text, controls::kDefaultDisabledTextColor);
  }
  setCaptions();
}

void VexoBrightnessWindowPage::setCaptions() {
  const plat::ColorRef text = sectionColor("BrightnessBtnTextColor");
  layOutLabel(kDayCaptionId, "BrightnessDayLabelRect", text, kCaptionFormat,
              services_.text("/SettingWindow/BrightnessPage/DayCaption"));
  layOutLabel(kNightCaptionId, "BrightnessNightLabelRect", text, kCaptionFormat,
              services_.text("/SettingWindow/BrightnessPage/NightCaption"));
}

plat::Window VexoBrightnessWindowPage::button(int32_t id) const {
  for (int i = 0; i < 4; ++i)
    if (kButtons[i].id == id) return buttons_[i];
  // Null for an id that is not one of the four.
  return {};
}

bool VexoBrightnessWindowPage::Event(VexoEvent* event) {
  if (event && event->type == VexoEventLanguageChanged::kType) {
    levels_->refresh();
    setCaptions();
    for (int32_t id : {kDayCaptionId, kNightCaptionId})
      if (const plat::Window l = label(id)) plat::invalidate(l);
  }
  // Always false, the language change included.
  return false;
}

void VexoBrightnessWindowPage::OnAdded() {
  SkinnedSettingPage::OnAdded();
  // Skipped when the base set no ground.
  if (!ground_) return;
  for (plat::Window s : sliders_)
    if (s) controls::SetControlBackground(s, *ground_.dc);
}

plat::String16 VexoBrightnessWindowPage::GetTitle() {
  title_ = services_.text("/SettingWindow/BrightnessPage/Title");
  // Capped at 260 UTF-16 units; title_ keeps the text.
  if (title_.size() > 260) title_.resize(260);
  return title_;
}

plat::LResult VexoBrightnessWindowPage::onMessage(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    case plat::kMsgCommand: {
      const int32_t id = plat::commandId(wp);
      if (levels_ && id >= kDayDownId && id <= kNightUpId) {
        // kNightDownId (15009) gives index 2, that button's flag.
        const int index = id - kDayDownId;
        // A repeat comes from the button's timer (no sender); a click from a
        // touch that already stepped at the press is not a step again.
        const bool repeat = lp == 0;
        // A click that finds the flag set clears it without stepping; a click that finds it clear
        // steps, and so does every repeat.
        if (!repeat && steppedAtPress_[index])
          steppedAtPress_[index] = false;
        else
          levels_->press(id);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  // Everything else goes to the previous procedure, including commands from other ids and every
  // command before levels_ exists.
  return plat::callWindowProc(previousProc_, w, message, wp, lp);
}

}  // namespace tunora::windows
