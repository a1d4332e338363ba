// The scan page of the setting window (class "ScanSettingWindowPage", skin
// section "ChannelPage") and its region picker (VexoAreaScanWindow, section
// "ScanPage"). The page scans the live tuner's band through the session,
// shows the progress and the channels found, and restricts reception to a
// region chosen in the picker (area, then city).
//
// Controls: scan button 12000, scan label 12001, progress bar 12002, region
// button 12003, region label 12004, and the found list (owner list in a
// panel with a line scroll bar 100). A double tap on the selected row applies
// and closes the setting window (0x4CA); Apply then asks the main window to
// start that channel (0x4D6 with the row) when a scan or region change
// happened.
//
// Choices:
// - Engine events reach the page twice: through the program's event queue
//   (VexoEventScanBegin / Progress / End) and through the page's own sink on
//   the session, which runs on the engine's thread. The sink only copies the
//   event and posts it to the page window; every step is handled on the
//   user-interface thread by handlers that give the same result however
//   often a step arrives (a second begin while scanning, a repeated progress
//   block, an end while not scanning only reloads the list).
// - A progress event without a full 40-byte status block is ignored.
// - A refused ScanRange brings the controls and navigation back and shows a
//   message dialog; the page never waits for events that will not come.
// - Engine region ids outside 1..99 are stored as 0 (scan_values.h).
// - The region interface is read for at most 128 entries, each name cut at
//   its 256th character, whatever count the engine reports.
// - A stored region or skin count naming no skin entry shows "All" and the
//   stored value stays until the user chooses.
// - A city is matched with the engine's region names by its text in every
//   language of the string table, so the engine id is found whatever
//   language is shown.
#pragma once
#include <memory>
#include <vector>

#include "controls/owner_list.h"
#include "windows/setting/page_base.h"
#include "windows/setting/scan_values.h"
#include "zant/engine.h"
#include "zant/event_sink.h"

namespace tunora::setting {

class VexoSettingWindow;

inline constexpr char16_t kScanPageClass[] = u"ScanSettingWindowPage";
inline constexpr char16_t kAreaScanWindowClass[] = u"AreaScanWindow";
inline constexpr int32_t kScanButtonId = 12000;
inline constexpr int32_t kScanLabelId = 12001;
inline constexpr int32_t kScanProgressId = 12002;
inline constexpr int32_t kRegionButtonId = 12003;
inline constexpr int32_t kRegionLabelId = 12004;
inline constexpr int32_t kFoundListBarId = 100;
inline constexpr int32_t kAreaButtonFirstId = 16000;
inline constexpr int32_t kCityButtonFirstId = 16101;
inline constexpr int32_t kPickerExitId = 17000;
// Start the channel at index lParam (to the main window).
inline constexpr uint32_t kMsgSelectChannelIndex = 0x4D6;
// Engine events posted from the sink to the page window: wParam the code,
// lParam a heap copy of the status block (or 0).
inline constexpr uint32_t kMsgScanEngineEvent = 0x4D0;
// Entries read from the region interface at most.
inline constexpr uint32_t kMaxRegionEntries = 128;
// Buttons the picker makes at most per view.
inline constexpr int32_t kMaxPickerButtons = 32;

class VexoAreaScanWindow;

class VexoScanSettingWindowPage final : public SkinnedSettingPage {
 public:
  // `window`: the setting window (navigation, 0x4CA); `mainWindow`: where
  // 0x4D6 goes and where the picker is placed.
  VexoScanSettingWindowPage(VexoSettingWindow& window, plat::Window mainWindow);
  ~VexoScanSettingWindowPage() override;

  bool Event(VexoEvent* event) override;
  int32_t Apply() override;
  int32_t Cancel() override;
  int32_t Reset() override { return 1; }
  void Show() override;
  void Hide() override;
  void SetRect(const plat::Rect& rect) override;
  bool IsAvailable() override;
  void OnAdded() override;
  plat::String16 GetTitle() override;
  bool IsScanPage() const override { return true; }
  void PrepareScan() override;

  // State (tests).
  bool scanning() const { return scanning_; }
  bool restartPending() const { return restart_; }
  uint32_t pendingRegion() const { return pendingRegion_; }
  uint32_t savedRegion() const { return savedRegion_; }
  size_t foundCount() const { return found_.size(); }
  plat::Window foundList() const { return list_; }
  plat::Window button(int32_t id) const;
  VexoAreaScanWindow* picker() const { return picker_.get(); }
  // The texts of found row i (number, name, frequency).
  struct RowTexts {
    plat::String16 number, name, frequency;
  };
  RowTexts rowTexts(size_t i) const;
  // The region label's text for a region value.
  plat::String16 regionName(uint32_t value) const;

  // Called by the picker.
  void regionChosen(int32_t area, int32_t city, plat::StringView16 cityKey);
  void allRegionsChosen();
  void pickerClosed();

 private:
  class Sink;
  friend class Sink;
  static plat::LResult pageProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp);
  plat::LResult onPageMessage(uint32_t m, plat::WParam wp, plat::LParam lp);
  void startOrStop();
  void openPicker();
  void scanBegun();
  void scanProgress(const void* block, size_t length);
  void scanEnded();
  void setControlsEnabled(bool on);
  void clearFound();
  void addNewChannels();
  void reloadFound();
  void setScanCaption(const char* key);
  void setRegionLabel();
  void drawHeader();
  void drawRow(const controls::ListDrawRecord& record);
  uint32_t storedRegion() const;
  uint32_t engineRegionIdFor(plat::StringView16 cityKey);

  VexoSettingWindow& settingWindow_;
  plat::Window main_;
  plat::Window scanButton_, regionButton_, progress_, panel_, list_, bar_;
  plat::FontPtr buttonFont_, labelFont_, rowFont_;
  plat::WindowProc panelDefault_;
  McPtr<IZantMediaEventSink> sink_;
  bool advised_ = false;
  std::vector<McPtr<IZantChannel>> found_;
  std::unique_ptr<VexoAreaScanWindow> picker_;
  ScanStandard standard_{};
  uint32_t startKHz_ = 0, endKHz_ = 0;
  bool isdbT_ = false;
  // Whether the last two taps on the found list landed on the row that was
  // selected at that moment (a double tap applies only on a selected row).
  bool lastTapOnSelected_ = false, tapBeforeLast_ = false;
  bool scanning_ = false;
  bool restart_ = false;
  uint32_t savedRegion_ = 0, pendingRegion_ = 0;
  plat::String16 title_;
};

// The full-window region picker: "All" and one button per area, then the
// cities of the chosen area; Exit goes from the cities back to the areas and
// from the areas out.
class VexoAreaScanWindow {
 public:
  VexoAreaScanWindow(VexoScanSettingWindowPage& page, const SettingServices& services, plat::Window owner);
  ~VexoAreaScanWindow();
  void Open(const plat::Rect& screenRect);
  void Close();
  plat::Window window() const { return window_; }
  bool showingCities() const { return area_ >= 0; }
  int32_t areaButtonCount() const { return static_cast<int32_t>(areas_.size()); }
  plat::Window areaButton(int32_t i) const;
  plat::Window cityButton(int32_t i) const;
  plat::Window exitButton() const { return exit_; }

 private:
  static plat::LResult proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp);
  void onCommand(int32_t id);
  void showAreas();
  void showCities(int32_t area);
  plat::String16 codeName(const std::string& key) const;
  std::string cityKey(int32_t area, int32_t city) const;

  VexoScanSettingWindowPage& page_;
  const SettingServices& services_;
  plat::Window window_, exit_;
  std::vector<plat::Window> areas_, cities_;
  controls::MemoryBitmap ground_;
  plat::FontPtr font_;
  int32_t area_ = -1;
};

}  // namespace tunora::setting
