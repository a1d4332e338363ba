/*
 * Builds and runs the modal, tabbed settings screen that sits over the main window. The
 * constructor creates the hidden window, its title label and the Exit, Reset and Apply skin
 * buttons. CreateSettingWindow then adds the pages, and Run rebuilds one tab per available page,
 * selects the first and spins a nested loop until close clears running_. proc routes each message
 * through the user-data pointer to onMessage, which turns button commands into Apply, Cancel or
 * Reset passes over every page. pages_ owns the pages, while shown_, tabs_ and notYetDrawn_ hold
 * non-owning views that RebuildTabs and SelectTab keep in step.
 */
#include "windows/setting/setting_window.h"

#include <algorithm>
#include <string>

#include "VexoEvents.h"
#include "controls/info_bar.h"
#include "controls/skin_button.h"
#include "plat/debug.h"
#include "windows/setting/general_page.h"
#include "windows/setting/info_pages.h"

namespace tunora::setting {
namespace {

// Every skin key read in this file comes from this section, except the page flags that
// CreateSettingWindow checks.
constexpr const char* kSection = "SettingWindow";
constexpr uint32_t kTitleFormat = plat::text_format::kSingleLine | plat::text_format::kVCenter |
                                  plat::text_format::kEndEllipsis | plat::text_format::kNoPrefix;
// Fill colour shown wherever no background picture covers the client area, and over the whole
// window before the background bitmap exists.
const plat::ColorRef kGround = plat::makeColorRef(9, 14, 26);

// Null before the constructor calls setUserData and after the destructor clears it; proc checks
// for that.
VexoSettingWindow* windowOf(plat::Window w) { return reinterpret_cast<VexoSettingWindow*>(plat::userData(w)); }

// The drawn caption and the window text stay the same.
void setCaption(plat::Window button, plat::StringView16 text) {
  controls::SetSkinButtonText(button, text);
  plat::setWindowText(button, text);
  plat::invalidate(button, nullptr, false);
}

}  // namespace

VexoSettingWindow::VexoSettingWindow(const SettingServices& services, plat::Window mainWindow)
    : services_(services), main_(mainWindow) {
  // CreateSettingWindow treats an empty window() as failure and returns null, so no controls or
  // pages are made for a window that does not exist.
  if (!controls::registerClassOnce(kSettingWindowClass, proc, plat::kClassRedrawOnResize)) return;
  plat::CreateWindowParams p;
  p.className = kSettingWindowClass;
  p.style = 0;  // shown by Run
  // Zero size at first: Run places the window over the main window's rect before showing it.
  p.rect = plat::Rect{0, 0, 0, 0};
  p.owner = mainWindow;
  window_ = plat::createWindow(p);
  if (!window_) return;
  // proc finds the object through this pointer, so messages that arrive before it is set fall
  // through to the default procedure.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));

  skin::SkinDocument* skin = services_.skin;
  buttonFont_ = services_.font("SettingPageBtnFont");
  titleFont_ = services_.font("SettingPageFont");
  backgroundImage_ = controls::LoadSkinImage(skin, kSection, "SettingWndBkImg");
  // A missing skin or key gives an empty rect, which buildBackground reads as drawing the picture
  // into the whole client area.
  backgroundRect_ = skin ? skin->getRect(kSection, "WndBgRect").value_or(plat::Rect{}) : plat::Rect{};
  const auto rect = [skin](const char* key) {
    return skin ? skin->getRect(kSection, key).value_or(plat::Rect{}) : plat::Rect{};
  };

  title_ = controls::CreateInformationBar(window_, rect("TitleRect"), kTitleLabelId, skin);
  // Normal and pressed text share one colour and disabled text has its own; each comes from a skin
  // R/G/B triple, with a built-in colour as fallback.
  const plat::ColorRef text = color("SettingBtnTextNmColor", controls::skinColor(245, 247, 255));
  const plat::ColorRef disabled = color("SettingBtnTextDisableColor", controls::kDefaultDisabledTextColor);
  if (title_) {
    plat::sendMessage(title_, controls::kMsgLabelSetColor, 0, static_cast<plat::LParam>(text));
    plat::sendMessage(title_, controls::kMsgLabelSetFormat, 0, kTitleFormat);
    if (titleFont_) plat::sendMessage(title_, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(&titleFont_));
  }
  // Each button takes one image per state, named by the prefix plus the state index, e.g.
  // "ExitButtonImage0", "ExitButtonImage1" and so on. A failed creation returns the empty handle,
  // and every later use of the member checks for it.
  const auto makeButton = [&](int32_t id, const char* rectKey, const std::string& images) {
    // Region mode: the faces' rounded corners show the window's ground.
    const plat::Window b = controls::CreateSkinButton(window_, id, rect(rectKey), std::nullopt, nullptr, true);
    if (!b) return b;
    for (int state = 0; state < controls::kSkinButtonStates; ++state)
      controls::SetSkinButtonImage(b, state, controls::SkinPicturePath(skin, kSection, images + std::to_string(state)));
    if (buttonFont_) controls::SetSkinButtonFont(b, buttonFont_);
    controls::SetSkinButtonTextColors(b, text, text, disabled);
    return b;
  };
  exit_ = makeButton(kExitButtonId, "ExitButtonRect", "ExitButtonImage");
  reset_ = makeButton(kResetButtonId, "ResetButtonRect", "ResetButtonImage");
  apply_ = makeButton(kApplyButtonId, "ApplyButtonRect", "ApplyButtonImage");
  // Sets the texts once; Event repeats this on a language change.
  setTexts();
}

VexoSettingWindow::~VexoSettingWindow() {
  // Pages first: their windows are children of this one.
  shown_.clear();
  pages_.clear();
  if (window_) {
    // With the pointer detached first, messages sent while the window is being destroyed reach the
    // default procedure through proc instead of this half-destroyed object.
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

// Reads prefix+"R", prefix+"G" and prefix+"B". Without a skin, or when any of the three is
// missing, the whole fallback is used rather than a mix of channels, so a skin with only the R and
// G keys still gets the built-in colour.
plat::ColorRef VexoSettingWindow::color(const char* prefix, plat::ColorRef fallback) const {
  if (!services_.skin) return fallback;
  const std::string p(prefix);
  const auto r = services_.skin->getNumber(kSection, p + "R");
  const auto g = services_.skin->getNumber(kSection, p + "G");
  const auto b = services_.skin->getNumber(kSection, p + "B");
  if (!r || !g || !b) return fallback;
  return controls::skinColor(static_cast<uint8_t>(*r), static_cast<uint8_t>(*g), static_cast<uint8_t>(*b));
}

// Any id other than the three button ids gives an empty handle.
plat::Window VexoSettingWindow::button(int32_t id) const {
  switch (id) {
    case kExitButtonId: return exit_;
    case kResetButtonId: return reset_;
    case kApplyButtonId: return apply_;
    default: return {};
  }
}

void VexoSettingWindow::setTexts() {
  if (title_) plat::setWindowText(title_, services_.text("/SettingDlg/Caption"));
  if (apply_) setCaption(apply_, services_.text("/SettingDlg/Apply"));
  // The second button reads "Reset" while resetMode_ is set and "Cancel" on the scan page, where
  // SelectTab clears resetMode_.
  if (reset_) setCaption(reset_, services_.text(resetMode_ ? "/SettingDlg/Reset" : "/SettingDlg/Cancel"));
}

bool VexoSettingWindow::Event(VexoEvent* event) {
  // Only language changes are handled, and the result is false on every path.
  if (!event || event->Type() != VexoEventLanguageChanged::kType || !window_) return false;
  setTexts();
  // RebuildTabs fills tabs_ and shown_ in step, so tab i takes the title of shown page i; bounding
  // by both sizes keeps the loop within each vector.
  for (size_t i = 0; i < tabs_.size() && i < shown_.size(); ++i) setCaption(tabs_[i], shown_[i]->GetTitle());
  return false;
}

void VexoSettingWindow::buildBackground() {
  const plat::Rect client = plat::clientRect(window_);
  // Returns without drawing when the client area is empty or the bitmap cannot be made; painting
  // then falls back to kGround if no bitmap exists.
  if (client.empty() || !background_.create(client.size())) return;
  background_.dc->fillRect(client, kGround);
  if (backgroundImage_) {
    // An empty backgroundRect_ sends the picture to the whole client area.
    const plat::Rect at = backgroundRect_.empty() ? client : backgroundRect_;
    background_.dc->drawImage(*backgroundImage_, at);
  }
  // Hands the composed bitmap to the title label, so the label's background matches the pixels
  // beneath it.
  if (title_) plat::sendMessage(title_, controls::kMsgLabelCopyBackground, 0, reinterpret_cast<plat::LParam>(background_.dc.get()));
}

void VexoSettingWindow::Place(const plat::Rect& rect) {
  if (!window_) return;
  // Moves only when the rect changed. The rebuild below happens only when there is no bitmap yet
  // or its size differs from the client area, so placing the window at an unchanged rect does no
  // extra drawing.
  if (plat::windowRect(window_) != rect) plat::moveWindow(window_, rect, true);
  const plat::Rect client = plat::clientRect(window_);
  if (!background_ || background_.bitmap->width() != client.width() || background_.bitmap->height() != client.height())
    buildBackground();
}

void VexoSettingWindow::AddPage(std::unique_ptr<VexoSettingWindowPage> page) {
  if (!page) return;
  // New pages start hidden; only SelectTab shows one.
  page->Hide();
  if (services_.skin)
    if (auto r = services_.skin->getRect(kSection, "SubPageBgRect")) page->SetRect(*r);
  page->SetBackgroundImage(backgroundImage_, backgroundRect_);
  // The page's OnAdded is held back until SelectTab first shows it.
  notYetDrawn_.push_back(page.get());
  pages_.push_back(std::move(page));
}

void VexoSettingWindow::SetAllAvailable() {
  for (auto& p : pages_) p->SetAvailable(true);
}

void VexoSettingWindow::styleTab(size_t index, bool active) {
  // An index beyond tabs_ is ignored.
  if (index >= tabs_.size()) return;
  const plat::Window tab = tabs_[index];
  skin::SkinDocument* skin = services_.skin;
  const plat::String16 normal = controls::SkinPicturePath(skin, kSection, "TabButtonNormal");
  const plat::String16 pressed = controls::SkinPicturePath(skin, kSection, "TabButtonPressed");
  const plat::String16 current = controls::SkinPicturePath(skin, kSection, "TabButtonActive");
  // An active tab shows its active picture in every state. An inactive one shows the pressed
  // picture only in the pressed state and the normal picture otherwise.
  for (int state = 0; state < controls::kSkinButtonStates; ++state)
    controls::SetSkinButtonImage(tab, state, active ? current : (state == controls::kStatePressed ? pressed : normal));
  const plat::ColorRef text = active ? color("TabBtnTextSelColor", controls::skinColor(0, 178, 255))
                                     : color("TabBtnTextNmColor", controls::skinColor(200, 208, 224));
  controls::SetSkinButtonTextColors(tab, text, text, color("TabBtnTextDisableColor", controls::kDefaultDisabledTextColor));
  plat::invalidate(tab, nullptr, false);
}

void VexoSettingWindow::RebuildTabs() {
  // Hides every page, including those that get no tab this time.
  for (auto& p : pages_) p->Hide();
  for (plat::Window t : tabs_) plat::destroyWindow(t);
  tabs_.clear();
  shown_.clear();
  // Reset so that SelectTab does not restyle a tab that was just destroyed.
  current_ = -1;
  for (auto& p : pages_) {
    if (!p->IsAvailable()) continue;
    // Once 13 tabs exist, the remaining available pages are skipped and a debug message is
    // printed.
    if (shown_.size() == kMaxTabs) {
      plat::debugPrintf("UI: the setting window shows at most %zu pages\n", kMaxTabs);
      break;
    }
    const size_t i = shown_.size();
    // Tab i sits at "PageRect"+i and has command id kFirstTabId+i, e.g. the third shown page uses
    // "PageRect2" and id 11002; a missing key gives an empty rect.
    const plat::Rect r = services_.skin ? services_.skin->getRect(kSection, "PageRect" + std::to_string(i)).value_or(plat::Rect{})
                                        : plat::Rect{};
    const plat::Window tab =
        controls::CreateSkinButton(window_, kFirstTabId + static_cast<int32_t>(i), r, p->GetTitle());
    if (buttonFont_) controls::SetSkinButtonFont(tab, buttonFont_);
    tabs_.push_back(tab);
    shown_.push_back(p.get());
    styleTab(i, false);
  }
  // Does nothing when no page is available; Run checks shown_ for that case.
  SelectTab(0);
}

void VexoSettingWindow::SelectTab(int32_t index) {
  // Negative or too-large indexes are ignored, so a tab id beyond the rebuilt list has no effect.
  if (index < 0 || static_cast<size_t>(index) >= shown_.size()) return;
  if (current_ >= 0 && current_ != index) styleTab(static_cast<size_t>(current_), false);
  styleTab(static_cast<size_t>(index), true);
  current_ = index;
  VexoSettingWindowPage* page = shown_[static_cast<size_t>(index)];
  // The scan page turns the second button into Cancel and every other page makes it Reset;
  // setTexts relabels it at once.
  resetMode_ = !page->IsScanPage();
  setTexts();
  const bool hide = page->HidesApplyAndReset();
  if (apply_) plat::showWindow(apply_, !hide);
  if (reset_) plat::showWindow(reset_, !hide);
  for (VexoSettingWindowPage* other : shown_)
    if (other != page) other->Hide();
  // OnAdded runs only on a page's first selection. Removing the page from notYetDrawn_ keeps it
  // from running again after a later RebuildTabs.
  if (auto it = std::find(notYetDrawn_.begin(), notYetDrawn_.end(), page); it != notYetDrawn_.end()) {
    notYetDrawn_.erase(it);
    page->OnAdded();
  }
  page->Show();
}

void VexoSettingWindow::PrepareScan() {
  for (auto& p : pages_)
    if (p->IsScanPage()) p->PrepareScan();
}

// Exit and Apply are shown and enabled together. Reset is enabled whatever on is and its
// visibility is left alone, so it stays usable while navigation is off; tabs are only enabled or
// disabled.
void VexoSettingWindow::EnableNavigation(bool on) {
  if (exit_) {
    plat::showWindow(exit_, on);
    plat::enableWindow(exit_, on);
  }
  if (apply_) {
    plat::showWindow(apply_, on);
    plat::enableWindow(apply_, on);
  }
  if (reset_) plat::enableWindow(reset_, true);
  for (plat::Window t : tabs_) plat::enableWindow(t, on);
}

void VexoSettingWindow::ShowNavigation(bool on) {
  for (plat::Window b : {exit_, reset_, apply_})
    if (b) plat::showWindow(b, on);
  for (plat::Window t : tabs_) plat::showWindow(t, on);
  // Apply and Reset stay hidden on pages that hide them.
  if (on && current_ >= 0 && shown_[static_cast<size_t>(current_)]->HidesApplyAndReset()) {
    if (apply_) plat::showWindow(apply_, false);
    if (reset_) plat::showWindow(reset_, false);
  }
}

int32_t VexoSettingWindow::Run() {
  // Without a window there is nothing to run, and the result is 0, the same as a quit.
  if (!window_) return 0;
  // Covers the main window's rect; Place also rebuilds the background if the size changed.
  if (main_) Place(plat::windowRect(main_));
  RebuildTabs();
  // With no page to show the loop could never be closed: nothing to run.
  if (shown_.empty()) return 0;
  // Cleared before the loop so that a Quit ending reports 0; close stores the button id here.
  result_ = 0;
  running_ = true;
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  plat::setActiveWindow(window_);
  // The main window is hidden only after the settings window is shown and active; close and the
  // Quit path show it again.
  if (main_) plat::showWindow(main_, false);
  plat::ModalLoopOptions loop;
  // The loop runs while running_ is set; close clears it from a command handled inside the loop.
  loop.keepRunning = [this] { return running_; };
  if (services_.translateAccelerator) loop.filter = services_.translateAccelerator;
  const plat::ModalEnd end = plat::runModalLoop(loop);
  // A Quit while running_ is still set means no button closed the window, so the hand-back to the
  // main window is done here and no page is applied or cancelled.
  if (end == plat::ModalEnd::Quit && running_) {
    // The program is ending: leave the pages as they are, give the screen
    // back to the main window.
    running_ = false;
    result_ = 0;
    plat::showWindow(window_, false);
    if (main_) plat::showWindow(main_, true);
  }
  return result_;
}

void VexoSettingWindow::close(int32_t result) {
  // The main window is repainted, shown and activated before this window is hidden.
  if (main_) {
    plat::invalidate(main_, nullptr, true);
    plat::showWindow(main_, true);
    plat::bringToTop(main_);
    plat::setActiveWindow(main_);
  }
  plat::showWindow(window_, false);
  if (!pages_.empty()) {
    running_ = false;
    result_ = result;
  }
}

void VexoSettingWindow::exitPressed() {
  // Exit keeps the scan page's changes and drops every other page's, and Run then returns 10001.
  for (auto& p : pages_) {
    if (p->IsScanPage()) p->Apply();
    else p->Cancel();
  }
  close(kExitButtonId);
}

void VexoSettingWindow::applyPressed() {
  for (auto& p : pages_) p->Apply();
  close(kApplyButtonId);
  // Saving happens after close, so the window is already hidden. A missing store skips the save, a
  // failed save is only logged, and Run still returns 10003.
  if (services_.store && plat::failed(services_.store->Save())) plat::debugPrintf("UI: the settings could not be saved\n");
}

void VexoSettingWindow::resetPressed() {
  // On ordinary pages the button resets every page and the window stays open. On the scan page it
  // cancels every page and closes, so Run returns 10002.
  if (resetMode_) {
    for (auto& p : pages_) p->Reset();
    return;
  }
  for (auto& p : pages_) p->Cancel();
  close(kResetButtonId);
}

void VexoSettingWindow::onCommand(int32_t id) {
  switch (id) {
    case kExitButtonId: exitPressed(); return;
    case kApplyButtonId: applyPressed(); return;
    case kResetButtonId: resetPressed(); return;
    default:
      // A tab id maps to an index by subtraction, e.g. 11004 selects tab 4, and SelectTab drops an
      // index with no tab. Other ids do nothing.
      if (id >= kFirstTabId && id < kFirstTabId + static_cast<int32_t>(kMaxTabs)) SelectTab(id - kFirstTabId);
  }
}

plat::LResult VexoSettingWindow::onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    // Returns 1 without erasing, because the paint handler covers the whole client area itself.
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgPaint:
      // Paint copies the prepared bitmap from its origin, or fills the client area with kGround
      // when no bitmap has been built yet.
      controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(window_);
        if (background_) dc.copyFrom(client, *background_.dc, plat::Point{0, 0});
        else dc.fillRect(client, kGround);
      });
      return 0;
    case plat::kMsgDrawItem:
      controls::HandleSkinButtonDrawItem(window_, lp);
      return 1;
    case plat::kMsgCommand:
      onCommand(plat::commandId(wp));
      return 0;
    case kMsgSettingApply:
      applyPressed();
      return 0;
    // Rebuilds the background and then breaks, so the default procedure still receives the size
    // message.
    case plat::kMsgSize:
      buildBackground();
      break;
    case plat::kMsgClose:
      // Closing the window is Exit.
      if (running_) exitPressed();
      // The default procedure never sees this message, so a close request while the loop is not
      // running does nothing.
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(window_, message, wp, lp);
}

plat::LResult VexoSettingWindow::proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  VexoSettingWindow* self = windowOf(w);
  // Messages that arrive while no object is bound get default handling.
  if (!self) return plat::defaultWindowProc(w, message, wp, lp);
  return self->onMessage(message, wp, lp);
}

std::unique_ptr<VexoSettingWindow> CreateSettingWindow(const SettingServices& services, plat::Window mainWindow,
                                                       const ExtraSettingPages& extra) {
  auto w = std::make_unique<VexoSettingWindow>(services, mainWindow);
  // The constructor returns even when window creation fails, so the handle is checked before any
  // page is added.
  if (!w->window()) return nullptr;
  skin::SkinDocument* skin = services.skin;
  // A key counts as set only when there is a skin and its number is non-zero, so without a skin
  // only the general and about pages are added.
  const auto flag = [skin](const char* section, const char* key) {
    return skin && skin->getNumber(section, key).value_or(0) != 0;
  };
  // Pages get the window's own copy of the services, which lives as long as the window.
  const SettingServices& shared = w->services();
  // A factory runs only when it is set and its flag is on; a factory that returns null just leaves
  // that page out.
  if (extra.scan && flag(kSection, "ChannelPage"))
    if (auto p = extra.scan(*w)) w->AddPage(std::move(p));
  w->AddPage(std::make_unique<VexoGeneralSettingWindowPage>(shared, w->window()));
  if (extra.brightness && flag("BrightnessPage", "Existed"))
    if (auto p = extra.brightness(*w)) w->AddPage(std::move(p));
  if (flag("CAPage", "Existed")) w->AddPage(std::make_unique<VexoCASettingWindowPage>(shared, w->window()));
  if (flag("AudioPage", "Existed")) w->AddPage(std::make_unique<VexoAudioSettingWindowPage>(shared, w->window()));
  w->AddPage(std::make_unique<VexoAboutSettingWindowPage>(shared, w->window()));
  return w;
}

}  // namespace tunora::setting
