/*
 * Creates and manages each page's child dialog. Create builds the hidden dialog from the page's
 * resource, and its dialog procedure records the window on the init message, then runs setTexts
 * before fill; every later message goes to onMessage. Show, Hide and Move do nothing until a
 * window exists.
 */
#include "page.h"

#include "plat/window.h"

namespace settingdlg {

SettingPage::~SettingPage() {
  if (window_ && plat::windowExists(window_)) plat::destroyWindow(window_);
}

bool SettingPage::Create(plat::Window parent) {
  const plat::DialogTemplate* t = resources().find(resourceId_);
  if (!t) return false;
  plat::DialogParams p;
  p.dialog = t;
  p.show = false;
  p.resources = &resources();
  p.parent = parent;
  p.proc = [this](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::kMsgInitDialog) {
      window_ = w;
      setTexts();
      fill();
      return true;
    }
    return onMessage(m, wp, lp);
  };
  return static_cast<bool>(plat::createDialog(p));
}

void SettingPage::Destroy() { window_ = plat::Window{}; }

void SettingPage::Show() {
  if (window_) plat::showWindow(window_, true);
}
void SettingPage::Hide() {
  if (window_) plat::showWindow(window_, false);
}
void SettingPage::Move(const plat::Rect& rect) {
  if (window_) plat::moveWindow(window_, rect);
}

}  // namespace settingdlg
