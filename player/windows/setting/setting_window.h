// The full-screen, tabbed setting window (class "SettingWindow"): a title,
// one tab per available page, and Exit (10001), Reset/Cancel (10002) and
// Apply (10003). The main window creates it once, adds the pages and runs it
// as a modal loop of its own whenever the user asks for the settings.
//
// Skin section "SettingWindow" of settingskin.xml: "SettingWndBkImg" drawn at
// the size of "WndBgRect", "SubPageBgRect" (page area), "TitleRect",
// "ExitButtonRect"/"ApplyButtonRect"/"ResetButtonRect" with their
// "...Image0".."...Image3", "PageRect%d" (tab i), "TabButtonNormal",
// "TabButtonPressed", "TabButtonActive", and the colours
// "SettingBtnText{Nm,Disable}Color{R,G,B}" and
// "TabBtnText{Nm,Sel,Disable}Color{R,G,B}". Fonts of comm_config.xml:
// "SettingPageBtnFont" (tabs, buttons) and "SettingPageFont" (title).
//
// Behaviour:
// - Run rebuilds the tabs from the pages whose IsAvailable is true, places
//   the window over the main window, hides the main window and runs a nested
//   loop (plat::runModalLoop, keyboard accelerators as its filter) until a
//   button closes the window. It returns the id of the button that closed it
//   (10001 exit, 10002 cancel, 10003 apply), 0 when no page is available (the
//   window is then not shown at all) or when a quit request ended the loop;
//   the quit request is posted again, so the program still exits.
// - Exit applies the scan page and cancels the others; Apply (also message
//   0x4CA) applies every page, closes and saves the settings store; Reset
//   resets every page and stays open, except on the scan page, where the same
//   button cancels every page and closes.
// - Apply and Reset are hidden on pages that say so (about, CA, brightness).
// - Navigation off (during a scan) hides Exit and Apply and disables the tabs;
//   Reset (Cancel) stays usable.
// - A tab index out of range is ignored.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "VexoCore.h"
#include "controls/kit.h"
#include "windows/setting/setting_page.h"

namespace tunora::setting {

inline constexpr char16_t kSettingWindowClass[] = u"SettingWindow";
inline constexpr int32_t kTitleLabelId = 10000;
inline constexpr int32_t kExitButtonId = 10001;
inline constexpr int32_t kResetButtonId = 10002;
inline constexpr int32_t kApplyButtonId = 10003;
inline constexpr int32_t kFirstTabId = 11000;
// Posted by the scan page: apply and close.
inline constexpr uint32_t kMsgSettingApply = 0x4CA;
// Tabs the window makes at most ("PageRect0".."PageRect12").
inline constexpr size_t kMaxTabs = 13;

class VexoSettingWindow : public VexoObject {
 public:
  // Creates the hidden window owned by `mainWindow`.
  VexoSettingWindow(const SettingServices& services, plat::Window mainWindow);
  ~VexoSettingWindow() override;

  // Language change: caption, Apply and Reset texts and every tab's title.
  bool Event(VexoEvent* event) override;

  // Appends the page (the window owns it): hides it, places it at
  // "SubPageBgRect", gives it the window's background and calls OnAdded.
  void AddPage(std::unique_ptr<VexoSettingWindowPage> page);
  // Marks every page available (the main window does so before each run).
  void SetAllAvailable();
  int32_t Run();
  // Hides every page, remakes one tab per available page and selects tab 0.
  void RebuildTabs();
  void SelectTab(int32_t index);
  // The scan pages compute their range and enable their scan button.
  void PrepareScan();
  void EnableNavigation(bool on);
  // Shows or hides the buttons and tabs (the scan page's region picker
  // covers the window meanwhile).
  void ShowNavigation(bool on);
  // Places the window (screen coordinates) and rebuilds its background.
  void Place(const plat::Rect& rect);

  plat::Window window() const { return window_; }
  // The services the pages are made with (they live as long as the window).
  const SettingServices& services() const { return services_; }
  bool running() const { return running_; }
  bool resetMode() const { return resetMode_; }
  int32_t currentTab() const { return current_; }
  size_t pageCount() const { return pages_.size(); }
  VexoSettingWindowPage* page(size_t i) const { return i < pages_.size() ? pages_[i].get() : nullptr; }
  size_t tabCount() const { return shown_.size(); }
  VexoSettingWindowPage* tabPage(size_t i) const { return i < shown_.size() ? shown_[i] : nullptr; }
  plat::Window tabButton(size_t i) const { return i < tabs_.size() ? tabs_[i] : plat::Window{}; }
  plat::Window button(int32_t id) const;

 private:
  static plat::LResult proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult onMessage(uint32_t message, plat::WParam wp, plat::LParam lp);
  void onCommand(int32_t id);
  void exitPressed();
  void applyPressed();
  void resetPressed();
  void close(int32_t result);
  void setTexts();
  void styleTab(size_t index, bool active);
  plat::ColorRef color(const char* prefix, plat::ColorRef fallback) const;
  void buildBackground();

  SettingServices services_;
  plat::Window main_;
  plat::Window window_;
  plat::Window title_;
  plat::Window exit_, reset_, apply_;
  plat::FontPtr buttonFont_, titleFont_;
  plat::ImagePtr backgroundImage_;
  plat::Rect backgroundRect_;
  controls::MemoryBitmap background_;
  std::vector<std::unique_ptr<VexoSettingWindowPage>> pages_;
  // Pages whose drawing set-up (OnAdded: the ground, plates, label
  // backgrounds) waits for their first showing: the window is prepared at
  // start but may never open, and each page's pictures take a megabyte.
  std::vector<VexoSettingWindowPage*> notYetDrawn_;
  std::vector<VexoSettingWindowPage*> shown_;
  std::vector<plat::Window> tabs_;
  int32_t current_ = -1;
  bool resetMode_ = true;
  bool running_ = false;
  int32_t result_ = 0;
};

// Pages that come from elsewhere, made on the window once it exists; an empty
// function leaves that page out.
struct ExtraSettingPages {
  std::function<std::unique_ptr<VexoSettingWindowPage>(VexoSettingWindow&)> scan;
  std::function<std::unique_ptr<VexoSettingWindowPage>(VexoSettingWindow&)> brightness;
};

// The setting window with its pages in the order scan (when "SettingWindow"
// "ChannelPage" is non-zero), general, brightness ("BrightnessPage"
// "Existed"), CA ("CAPage"), audio ("AudioPage"), about. Null when the
// window could not be made.
std::unique_ptr<VexoSettingWindow> CreateSettingWindow(const SettingServices& services, plat::Window mainWindow,
                                                       const ExtraSettingPages& extra = {});

}  // namespace tunora::setting
