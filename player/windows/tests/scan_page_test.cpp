// The scan page and its region picker over a real player session and the
// simulated engine's scans, on the headless screen with the default skin;
// and the arithmetic the page shows and stores.
#include "setting_fixture.h"
#include "app/main_window/commands.h"
#include "app/main_window/main_window.h"
#include "controls/owner_list.h"
#include "plat/dialog.h"
#include "windows/setting/confirm_dialog.h"
#include "windows/setting/scan_page.h"

namespace tunora::setting {
namespace {

using namespace settingtest;

// ---- values ------------------------------------------------------------------------------

TEST(ScanValues, FoundRowTexts) {
  // Tests the scan page of the setting window and its region picker over a real player session and
  // the engine's simulated scans, on the headless screen with the default skin, together with the
  // free functions that format found channels and pack the stored region value. The value tests
  // need no window. ScanPageTest builds the setting window with the scan page added as a page,
  // after tuneTo has made a live tuner, then sends taps, engine steps (clock advance, engine pump,
  // message pump) and events straight to the page, checking its labels, its buttons and the
  // setting window's navigation. The last tests open the setting window from the main window's
  // settings button and check the confirmation dialog's answers.
  struct Case {
    const char* name;
    bool isdbT;
    std::optional<ZantTuningInfo> tuning;
    const char16_t* shown;
  };
  // For ISDB-T the text is a channel number counted from 473143 kHz in steps of the bandwidth:
  // (521143 - 473143) / 6000 = 8, and 13 + 8 = 21. A frequency below the first channel or a zero
  // bandwidth gives empty text. Other standards show MHz, adding three decimals only when the kHz
  // are not whole. A missing tuning record shows "0" for both kinds.
  const Case cases[] = {
      {"ISDB-T channel 21", true, ZantTuningInfo{521143, 6000, 21, 0}, u"21"},
      {"ISDB-T channel 13", true, ZantTuningInfo{473143, 6000, 13, 0}, u"13"},
      {"ISDB-T below channel 13", true, ZantTuningInfo{470000, 6000, 0, 0}, u""},
      {"ISDB-T without bandwidth", true, ZantTuningInfo{521143, 0, 0, 0}, u""},
      {"DVB-T whole MHz", false, ZantTuningInfo{474000, 8000, 0, 0}, u"474"},
      {"DVB-T half MHz", false, ZantTuningInfo{474500, 8000, 0, 0}, u"474.500"},
      {"DVB-T kHz", false, ZantTuningInfo{858001, 8000, 0, 0}, u"858.001"},
      {"no tuning record", false, std::nullopt, u"0"},
      {"no tuning record, ISDB-T", true, std::nullopt, u"0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChannelFrequencyText(c.isdbT, c.tuning), c.shown) << c.name;
  struct Number {
    std::optional<uint32_t> service;
    const char16_t* shown;
  };
  // The cases pin the service-to-number mapping; a missing service shows empty text, while service
  // 0 shows "0".
  for (const Number& n : {Number{611, u"1"}, Number{641, u"4"}, Number{399, u"19"}, Number{0, u"0"},
                          Number{std::nullopt, u""}})
    EXPECT_EQ(ChannelNumberText(n.service), n.shown);
}

TEST(ScanValues, RegionValue) {
  // The cases match (area + 1) * 10000 + city * 100 + engine id: area 2, city 2, id 12 gives 30000
  // + 200 + 12 = 30212. Dropping the engine id leaves 30200.
  EXPECT_EQ(EncodeRegion(2, 2, 12), 30212u);
  EXPECT_EQ(WithoutEngineId(30212), 30200u);
  // An engine id of 100 or more would spill into the city part.
  EXPECT_EQ(EncodeRegion(2, 2, 150), 30200u);
  EXPECT_EQ(EncodeRegion(0, 0, 99), 10099u);
  // An area outside 0 to 99 encodes as 0, the value that decodes to area -1, which the tests use
  // as no region.
  EXPECT_EQ(EncodeRegion(-1, 0, 0), 0u);
  EXPECT_EQ(EncodeRegion(100, 0, 0), 0u);
  const RegionValue r = DecodeRegion(30212);
  EXPECT_EQ(r.area, 2);
  EXPECT_EQ(r.city, 2);
  EXPECT_EQ(r.engineId, 12u);
  EXPECT_EQ(DecodeRegion(0).area, -1);
}

TEST(ScanValues, RangeAndRegionTable) {
  struct Case {
    uint32_t type;
    const char* start;
    uint32_t bandwidth;
  };
  // Each engine type gives a start-frequency path and a bandwidth in kHz; two of the types share
  // the DVBT path.
  for (const Case& c : {Case{0x40040001, "/Setting/Scan/StartFreq/ISDBT", 6000},
                        Case{0x40100001, "/Setting/Scan/StartFreq/CMMB", 8000},
                        Case{0x40080001, "/Setting/Scan/StartFreq/DTMB", 8000},
                        Case{0x40010001, "/Setting/Scan/StartFreq/DVBT", 8000},
                        Case{0x40200001, "/Setting/Scan/StartFreq/DVBT", 8000}}) {
    const ScanStandard s = ScanStandardOf(c.type);
    EXPECT_STREQ(s.startPath, c.start);
    EXPECT_EQ(s.bandwidthKHz, c.bandwidth);
  }
  // The emergency-warning areas, then the picker's own.
  EXPECT_EQ(RegionKey(2732), "/Japan/Tokyo");
  EXPECT_EQ(RegionKey(1445), "/Japan/WideAreaKanto");
  EXPECT_EQ(RegionKey(4095), "/RegionAll");
  EXPECT_EQ(RegionKey(4088), "/Japan/ZaHuang");
  EXPECT_EQ(RegionKey(4082), "/Japan/DaiHun");
  EXPECT_EQ(RegionKey(4081), "");
  EXPECT_EQ(RegionKey(0), "");
}

// ---- the page over the engine ------------------------------------------------------------------

class ScanPageTest : public SettingWindowTest {
 protected:
  // The scan page is supplied through ExtraSettingPages, and PrepareScan must run after the window
  // is made for the page to take part.
  void makeScanWindow() {
    ExtraSettingPages extra;
    extra.scan = [this](VexoSettingWindow& w) {
      return std::make_unique<VexoScanSettingWindowPage>(w, mainWindow);
    };
    ASSERT_NO_FATAL_FAILURE(makeWindow(extra));
    scan = pageOf<VexoScanSettingWindowPage>();
    ASSERT_TRUE(scan);
    window->PrepareScan();
  }
  // The engine's timed scan steps, until the scan ends.
  void runScan() {
    // At most 200 steps of 100 ms of simulated clock, stopping early once the page reports the
    // scan has ended. Each step moves the clock, lets the engine run its timers, then delivers the
    // resulting window messages.
    for (int i = 0; i < 200 && scan->scanning(); ++i) {
      clock_.advance(100);
      control_->Pump(nullptr);
      plat::pumpPendingMessages();
    }
  }
  VexoScanSettingWindowPage* scan = nullptr;
};

TEST_F(ScanPageTest, AvailableOnlyOnALiveTuner) {
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  // Before tuneTo there is no live tuner, and the page reports it cannot be used.
  EXPECT_FALSE(scan->IsAvailable());
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  EXPECT_TRUE(scan->IsAvailable());
  open();
  EXPECT_EQ(window->tabPage(0), scan);
  // With the scan page first, the reset button reads Cancel.
  EXPECT_EQ(plat::windowText(window->button(kResetButtonId)), text("/SettingDlg/Cancel"));
}

TEST_F(ScanPageTest, ScanShowsProgressAndTheChannelsFound) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  EXPECT_EQ(scan->foundCount(), 2u);  // the list before the scan
  // The window is rebuilt so the new page reads the region stored here.
  store->SetDWORD("/Setting/Scan/Region", EncodeRegion(2, 2, 12));
  window.reset();
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  control_->ClearCallLog();
  tap(scan->button(kScanButtonId));
  EXPECT_NE(callLog().find("IZantChannelManager::ScanRange"), std::string::npos) << callLog();
  // Navigation is off while scanning; the engine-id part of the region goes.
  EXPECT_FALSE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_FALSE(plat::isWindowEnabled(window->tabButton(1)));
  // The stored 30212 loses its engine id when the scan starts, leaving 30200 pending.
  EXPECT_EQ(scan->pendingRegion(), 30200u);
  EXPECT_TRUE(scan->restartPending());
  EXPECT_TRUE(scan->scanning());  // the begin event came through the sink
  EXPECT_EQ(plat::windowText(scan->button(kScanButtonId)), text("/SettingWindow/ScanPage/Stop"));
  clock_.advance(100);
  control_->Pump(nullptr);
  plat::pumpPendingMessages();
  // The first progress step reports 473143 kHz, which the ISDB-T rule shows as 13.
  EXPECT_EQ(plat::windowText(scan->label(kScanLabelId)), u"13");  // the first UHF channel
  shoot("setting_scan_during.png");
  runScan();
  EXPECT_FALSE(scan->scanning());
  EXPECT_EQ(plat::windowText(scan->label(kScanLabelId)), text("/SettingWindow/ScanPage/Completed"));
  EXPECT_TRUE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_TRUE(plat::isWindowEnabled(window->tabButton(1)));
  ASSERT_EQ(scan->foundCount(), 2u);
  const auto row = scan->rowTexts(0);
  EXPECT_EQ(row.number, u"1");    // service 611
  EXPECT_EQ(row.name, u"One");
  // (557143 - 473143) / 6000 = 14, and 13 + 14 = 27.
  EXPECT_EQ(row.frequency, u"27");  // 557143 kHz
  shoot("setting_scan_after.png");
}

TEST_F(ScanPageTest, EachStepCountsOnceWhicheverWayItCame) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  // The queue's copy and the sink's copy of one begin and one progress step.
  VexoEventScanBegin begin;
  VexoObject::SendEvent(&begin);
  EXPECT_TRUE(scan->scanning());
  ZantScanStatus status{};
  status.size = sizeof status;
  status.percent = 40;
  status.physicalChannel = 27;
  VexoEventScanProgress progress(&status, sizeof status);
  VexoObject::SendEvent(&progress);
  VexoObject::SendEvent(&progress);
  EXPECT_EQ(scan->foundCount(), 2u);
  EXPECT_EQ(plat::windowText(scan->label(kScanLabelId)), u"27");
  // A block too short to be a status record, or none, changes nothing.
  status.physicalChannel = 33;
  // 12 bytes is less than sizeof status, so this block is ignored just like the null one.
  VexoEventScanProgress shortBlock(&status, 12);
  VexoObject::SendEvent(&shortBlock);
  VexoEventScanProgress noBlock(nullptr, 0);
  VexoObject::SendEvent(&noBlock);
  EXPECT_EQ(plat::windowText(scan->label(kScanLabelId)), u"27");
  VexoEventScanEnd end;
  VexoObject::SendEvent(&end);
  EXPECT_FALSE(scan->scanning());
  EXPECT_TRUE(plat::isWindowEnabled(scan->button(kRegionButtonId)));
  // An end while not scanning only reloads the list.
  VexoObject::SendEvent(&end);
  EXPECT_EQ(plat::windowText(scan->button(kScanButtonId)), text("/SettingWindow/ScanPage/Scan"));
  EXPECT_EQ(scan->foundCount(), 2u);
}

TEST_F(ScanPageTest, EngineEventsWhileHiddenAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  // Tab 1 hides the scan page before a scan is started on the session directly, and the hidden
  // page never enters the scanning state.
  tap(window->tabButton(1));  // another page: the scan page is hidden
  ASSERT_EQ(session->ScanRange(473143, 485143, 6000), plat::S_OK);
  plat::pumpPendingMessages();
  EXPECT_FALSE(scan->scanning());
  runScan();
  // Stops the engine's scan and drains its events so nothing is left running.
  session->StopScan(0, 0);
  control_->Pump(nullptr);
  plat::pumpPendingMessages();
}

TEST_F(ScanPageTest, RefusedScanGivesTheControlsBack) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  // Fails only the next ScanRange call, the one the Scan button makes.
  control_->InjectFailure("IZantChannelManager::ScanRange", plat::E_FAIL, 1);
  bool dialogSeen = false;
  // Runs while the error message dialog is up and dismisses it with Return, which lets the tap
  // below return.
  then([&] {
    // The message dialog is up, over the setting window.
    dialogSeen = true;
    plat::injectKey(plat::kKeyReturn);
  });
  tap(scan->button(kScanButtonId));
  EXPECT_TRUE(dialogSeen);
  EXPECT_FALSE(scan->scanning());
  EXPECT_TRUE(plat::isWindowEnabled(scan->button(kScanButtonId)));
  EXPECT_TRUE(plat::isWindowEnabled(scan->button(kRegionButtonId)));
  EXPECT_TRUE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_TRUE(plat::isWindowEnabled(window->tabButton(1)));
  // A refused scan leaves no pending restart.
  EXPECT_FALSE(scan->restartPending());
}

TEST_F(ScanPageTest, ApplyAndCancel) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(1));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  std::vector<std::pair<uint32_t, plat::LParam>> toMain;
  // Records every channel-index request sent to the main window and passes all messages on to the
  // default procedure.
  plat::setWindowProc(mainWindow, [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    if (m == kMsgSelectChannelIndex) toMain.push_back({m, lp});
    return plat::defaultWindowProc(w, m, wp, lp);
  });
  open();
  // The region "All": the restart flag is set; Apply asks the main window
  // for the selected row and saves the list.
  scan->allRegionsChosen();
  // Row 1 of the found list is selected, so Apply sends index 1 to the main window.
  plat::sendMessage(scan->foundList(), controls::LB_SETCURSEL, 1, 1);
  control_->ClearCallLog();
  scan->Apply();
  ASSERT_EQ(toMain.size(), 1u);
  EXPECT_EQ(toMain[0].second, 1);
  EXPECT_FALSE(scan->restartPending());
  EXPECT_NE(callLog().find("IZantChannelManager::Save"), std::string::npos) << callLog();
  // Nothing pending: a second Apply starts nothing.
  scan->Apply();
  EXPECT_EQ(toMain.size(), 1u);
  // Cancel restores the saved list.
  control_->ClearCallLog();
  scan->Cancel();
  const std::string log = callLog();
  const size_t restore = log.find("IZantChannelManager::Restore");
  // Save is searched for after Restore, so the check also proves the order: the list is restored
  // and then saved.
  const size_t save = log.find("IZantChannelManager::Save", restore == std::string::npos ? 0 : restore);
  ASSERT_NE(restore, std::string::npos) << log;
  EXPECT_NE(save, std::string::npos) << log;
  EXPECT_EQ(stored("/Setting/Scan/Region"), 0u);
}

TEST_F(ScanPageTest, DoubleTapOnTheSelectedRowApplies) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  const plat::Rect list = plat::windowRect(scan->foundList());
  // Taps go 100 pixels in from the list's left edge, at the middle of the row, using the skin's
  // row height or 48 if the skin has none.
  const int rowHeight = services.skin->getNumber("ChannelPage", "ChListRowHeight").value_or(48);
  const auto doubleTap = [&](int row) {
    const plat::Point p{list.left + 100, list.top + row * rowHeight + rowHeight / 2};
    plat::injectTap(p);
    plat::injectTap(p);
    plat::pumpPendingMessages();
  };
  int applies = 0;
  // Row 1 is not selected: the double tap selects it only.
  plat::sendMessage(scan->foundList(), controls::LB_SETCURSEL, 0, 1);
  // Counts apply requests and swallows them, passing every other message to the window's original
  // procedure.
  plat::setWindowProc(window->window(), [&, proc = plat::windowProc(window->window())](
                                            plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    if (msg == kMsgSettingApply) {
      ++applies;
      return plat::LResult{0};
    }
    return plat::callWindowProc(proc, w, msg, wp, lp);
  });
  doubleTap(1);
  plat::pumpPendingMessages();
  EXPECT_EQ(plat::sendMessage(scan->foundList(), controls::LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(applies, 0);
  // The clock moves on so the second pair of taps is timed apart from the first.
  clock_.advance(1000);
  doubleTap(1);
  plat::pumpPendingMessages();
  EXPECT_EQ(applies, 1);
}

TEST_F(ScanPageTest, RegionPicker) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeScanWindow());
  open();
  EXPECT_EQ(plat::windowText(scan->label(kRegionLabelId)), text("/SettingWindow/ScanPage/All"));
  tap(scan->button(kRegionButtonId));
  VexoAreaScanWindow* picker = scan->picker();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(plat::isWindowVisible(picker->window()));
  EXPECT_FALSE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_FALSE(plat::isWindowVisible(window->tabButton(0)));
  // Area button 0 is All, so skin area n sits on button n + 1: button 3 is area 2.
  EXPECT_EQ(plat::windowText(picker->areaButton(0)), text("/SettingWindow/ScanPage/All"));
  EXPECT_EQ(plat::windowText(picker->areaButton(3)), text("/Japan/WideAreaKanto"));
  shoot("setting_region_areas.png");
  // Area -> city view -> exit back to the areas -> exit out.
  tap(picker->areaButton(3));
  EXPECT_TRUE(picker->showingCities());
  EXPECT_EQ(plat::windowText(picker->cityButton(5)), text("/Japan/Tokyo"));
  // City button 8 is disabled in this area.
  EXPECT_FALSE(plat::isWindowEnabled(picker->cityButton(8)));
  shoot("setting_region_cities.png");
  // Exit steps back one level: first from the cities to the areas, then out of the picker to the
  // scan page.
  tap(picker->exitButton());
  EXPECT_FALSE(picker->showingCities());
  EXPECT_TRUE(plat::isWindowVisible(picker->areaButton(3)));
  tap(picker->exitButton());
  EXPECT_FALSE(plat::isWindowVisible(picker->window()));
  EXPECT_TRUE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_TRUE(plat::isWindowVisible(scan->window()));
  // Tokyo (area 2 of the skin, city 5): the engine's region 13, found by
  // name in any language of the string table.
  strings->SetLCID(1046);
  tap(scan->button(kRegionButtonId));
  tap(picker->areaButton(3));
  control_->ClearCallLog();
  tap(picker->cityButton(5));
  EXPECT_EQ(scan->pendingRegion(), EncodeRegion(2, 5, 13));
  EXPECT_TRUE(scan->restartPending());
  EXPECT_EQ(plat::windowText(scan->label(kRegionLabelId)), u"Tóquio");
  strings->SetLCID(1033);
  VexoEventLanguageChanged english(1033);
  // The page relabels itself when the language-changed event comes, and no tap is needed.
  VexoObject::SendEvent(&english);
  EXPECT_EQ(plat::windowText(scan->label(kRegionLabelId)), u"Tokyo");
  // A city the engine has no region for: stored without engine id.
  tap(scan->button(kRegionButtonId));
  tap(picker->areaButton(1));  // Hokkaido's broadcast areas
  tap(picker->cityButton(0));
  // This city has no engine region, so the engine id part is 0.
  EXPECT_EQ(scan->pendingRegion(), EncodeRegion(0, 0, 0));
  // "All" clears the property.
  tap(scan->button(kRegionButtonId));
  tap(picker->areaButton(0));
  // All sets the pending value to 0, which Apply stores.
  EXPECT_EQ(scan->pendingRegion(), 0u);
  scan->Apply();
  EXPECT_EQ(stored("/Setting/Scan/Region"), 0u);
}

TEST_F(ScanPageTest, StoredRegionWithoutSkinEntryShowsAll) {
  // Only the last value names a region the skin has an entry for; the other two show All, yet
  // Apply stores each value unchanged.
  for (uint32_t value : {EncodeRegion(12, 0, 0), EncodeRegion(2, 9, 0), EncodeRegion(2, 5, 13)}) {
    store->SetDWORD("/Setting/Scan/Region", value);
    ASSERT_NO_FATAL_FAILURE(makeScanWindow());
    const plat::String16 expected = value == EncodeRegion(2, 5, 13) ? text("/Japan/Tokyo") : text("/SettingWindow/ScanPage/All");
    EXPECT_EQ(scan->regionName(value), expected) << value;
    scan->Apply();
    EXPECT_EQ(stored("/Setting/Scan/Region"), value);
    window.reset();
  }
}

// ---- from the main window --------------------------------------------------------------------

// The user's path: the main window's settings button opens the window (the
// scan page first on a live tuner); tapping the tabs shows each page.
TEST_F(ScanPageTest, OpenedFromTheMainWindowsSettingsButton) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  // The fixture's main window is replaced with a real one whose settings button runs the setting
  // window modally through openSettingDialog.
  plat::destroyWindow(mainWindow);
  mainwnd::MainWindowContext context;
  mainwnd::bindSkinSet(context, skins);
  int runs = 0;
  context.openSettingDialog = [&] {
    ++runs;
    window->SetAllAvailable();
    window->PrepareScan();
    window->Run();
  };
  mainwnd::CMainWnd main(context);
  ASSERT_TRUE(main.Create());
  mainWindow = main.window();
  ExtraSettingPages extra;
  extra.scan = [&](VexoSettingWindow& w) { return std::make_unique<VexoScanSettingWindowPage>(w, main.window()); };
  ASSERT_NO_FATAL_FAILURE(makeWindow(extra));
  plat::pumpPendingMessages();
  const Window settings = main.button(mainwnd::cmd::kSetting);
  ASSERT_TRUE(settings);
  // Runs inside the setting window's loop: checks the first page, switches to tab 1, then taps
  // Exit.
  then([&] {
    EXPECT_TRUE(plat::isWindowVisible(window->window()));
    EXPECT_FALSE(plat::isWindowVisible(main.window()));
    EXPECT_EQ(window->tabCount(), 5u);
    EXPECT_TRUE(dynamic_cast<VexoScanSettingWindowPage*>(window->tabPage(0)));
    EXPECT_TRUE(plat::isWindowEnabled(dynamic_cast<VexoScanSettingWindowPage*>(window->tabPage(0))->button(kScanButtonId)));
    shoot("setting_scan_before.png");
    tap(window->tabButton(1));
    EXPECT_EQ(window->currentTab(), 1);
    shoot("setting_from_main_general.png");
    tap(window->button(kExitButtonId));
  });
  // Runs only if Exit left the loop running: records the failure and posts a quit so the test can
  // go on.
  then([] { ADD_FAILURE() << "Exit did not close the window"; plat::postQuitMessage(98); });
  tap(settings);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(plat::isWindowVisible(main.window()));
  EXPECT_FALSE(plat::isWindowVisible(window->window()));
  window.reset();
  // The handle belonged to main's window, so the fixture stops holding it.
  mainWindow = {};
}

// ---- the confirmation dialog -------------------------------------------------------------

TEST_F(SettingWindowTest, ConfirmDialogAnswers) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    int result;
  };
  // Returns a step that taps the given item in every visible dialog.
  const auto tapItem = [](int32_t id) {
    return [id] {
      for (plat::Window w : plat::topLevelWindows())
        if (plat::isDialog(w) && plat::isWindowVisible(w)) tap(plat::dialogItem(w, id));
    };
  };
  // OK answers 1; Cancel and Escape both answer 0.
  const Case cases[] = {
      {"OK", tapItem(kConfirmOkId), 1},
      {"Cancel", tapItem(kConfirmCancelId), 0},
      {"Escape", [] { plat::injectKey(plat::kKeyEscape); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs inside the dialog's loop: checks the title and the two button texts, saves a
    // screenshot, then gives the case's answer.
    then([&] {
      for (plat::Window w : plat::topLevelWindows())
        if (plat::isDialog(w) && plat::isWindowVisible(w)) {
          EXPECT_EQ(plat::windowText(w), u"Tuner");
          EXPECT_EQ(plat::itemText(w, kConfirmOkId), text("/ConfirmDlg/OK"));
          EXPECT_EQ(plat::itemText(w, kConfirmCancelId), text("/ConfirmDlg/Cancel"));
        }
      shoot("confirm_dialog.png");
      c.answer();
    });
    const int r = ShowConfirmDialog(u"Tuner", u"The tuner is no longer available.\r\nScan for another?", mainWindow,
                                    [this](std::string_view key) { return services.text(key); });
    EXPECT_EQ(r, c.result);
  }
}

}  // namespace
}  // namespace tunora::setting
