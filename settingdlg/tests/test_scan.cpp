// The scan page and its progress dialog against the simulated engine.
#include "settingdlg_fixture.h"

namespace {

using namespace sdtest;

class Scan : public SettingDlgTest {
 protected:
  int32_t doScan(bool autoStart) {
    // The flag reaches the C entry point as 1 or 0.
    return VexoSettingDlgDoScan(strings.get(), store.get(), session.get(), sources.get(), autoStart ? 1 : 0, owner);
  }
  static Window scanPage() { return visiblePage(frameOf()); }
  // Runs the engine's timed work until the progress dialog is gone.
  void pumpScan() {
    then([this] {
      // When the top dialog lacks progress item 1006, there is no progress to run and the step
      // does nothing.
      if (isDialog(topDialog()) && !dialogItem(topDialog(), 1006)) return;  // no progress dialog
      clock_.advance(500);
      control_->Pump(nullptr);
      // push_front keeps pumping in 500 ms steps ahead of the test's later steps until item 1006
      // is gone.
      if (dialogItem(topDialog(), 1006)) steps.push_front([this] { pumpScanStep(); });
    });
  }
  void pumpScanStep() {
    clock_.advance(500);
    control_->Pump(nullptr);
    if (dialogItem(topDialog(), 1006)) steps.push_front([this] { pumpScanStep(); });
  }
};

TEST(ScanFrequencies, WholeMegahertzWithoutAFraction) {
  struct Case {
    uint32_t kHz;
    std::u16string_view text;
  };
  // 473143 kHz gives "473.143 MHz" and 474000 gives "474 MHz", with no fraction on whole
  // megahertz.
  for (const Case& c : {Case{473143, u"473.143 MHz"}, Case{474000, u"474 MHz"}, Case{557005, u"557.005 MHz"}, Case{0, u"0 MHz"}})
    EXPECT_EQ(settingdlg::formatFrequency(c.kHz), c.text);
}

TEST_F(Scan, AutoStartScansOnceAndListsTheChannels) {
  openLive(false);
  store->SetDWORD("/Setting/Scan/Region", 13);  // Tokyo
  std::vector<std::u16string> rows;
  bool sawProgress = false;
  // The progress dialog is already up when the modal loop first idles.
  then([&] { sawProgress = dialogItem(topDialog(), 1006) != Window{}; });
  pumpScan();
  then([&] {
    const Window list = dialogItem(scanPage(), 1029);
    for (int32_t i = 0; i < listview::count(list); ++i)
      rows.push_back(listview::itemText(list, i, 1) + u" " + listview::itemText(list, i, 2));
    injectKey(kKeyEscape);
  });
  doScan(true);
  EXPECT_TRUE(sawProgress);
  // The page lists ten rows and the session holds the same ten channels.
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(session->GetChannelCount(), 10u);
}

TEST_F(Scan, ManualStartZeroShowsTheBoxAndNoProgress) {
  openLive();
  bool sawBox = false, sawProgress = false;
  std::u16string boxText;
  then([&] {
    const Window page = scanPage();
    button::click(dialogItem(page, 1122));  // manual mode
    setItemText(page, 2000, u"0");
    // Manual mode is chosen, 0 is typed into item 2000 and Start (1012) is clicked.
    button::click(dialogItem(page, 1012));
  });
  then([&] {
    // Inside the box now.
    const Window box = topDialog();
    sawBox = box != frameOf();
    sawProgress = dialogItem(box, 1006) != Window{};
    injectKey(kKeyReturn);
  });
  then([] { injectKey(kKeyEscape); });
  doScan(false);
  EXPECT_TRUE(sawBox);
  EXPECT_FALSE(sawProgress);
  // The engine's call log shows that no ScanRange call was made.
  EXPECT_EQ(callLog().find("ScanRange"), std::string::npos);
}

TEST_F(Scan, StopAndClosingTheProgressDialogStopTheScan) {
  // Each way of stopping gets a freshly opened tuner and a cleared call log.
  for (bool close : {false, true}) {
    openLive();
    control_->ClearCallLog();
    then([&] { button::click(dialogItem(scanPage(), 1012)); });
    then([&] {
      // 300 ms into the scan the progress dialog is up, with its item 1006.
      clock_.advance(300);
      control_->Pump(nullptr);
    });
    then([&] {
      const Window progress = topDialog();
      ASSERT_TRUE(dialogItem(progress, 1006));
      if (close) postMessage(progress, kMsgClose);
      else button::click(dialogItem(progress, 1007));
    });
    then([&] {
      // The question about the empty result may follow; keep the old list.
      if (topDialog() != frameOf()) injectKey(kKeyEscape);
    });
    then([] { injectKey(kKeyEscape); });
    doScan(false);
    // Stop and closing both end up calling StopScan on the engine.
    EXPECT_NE(callLog().find("StopScan"), std::string::npos) << (close ? "close" : "Stop");
  }
}

TEST_F(Scan, TunerThatNeverReportsLeavesTheDialogUsable) {
  // The session has no source yet, so the page opens the tuner itself; the
  // tuner's report never reaches the page.
  session->Unadvise(translator->exposed());
  auto tuner = device(zant::kSourceClassLive);
  char16_t name[260] = {};
  uint32_t length = 260;
  tuner->GetName(name, &length);
  store->SetString("/Setting/Scan/LiveInSourceName", name);
  store->SetString("/Setting/Scan/FileSourceName", u"");
  bool disabledWhileWaiting = false, frameEnabled = false, sawMessage = false;
  then([&] {
    disabledWhileWaiting = !isWindowEnabled(frameOf());
    // Moving the clock 1000 ms past kTunerTimeoutMs lets the page's wait run out.
    clock_.advance(settingdlg::ScanPage::kTunerTimeoutMs + 1000);
  });
  then([&] {
    sawMessage = topDialog() != frameOf();
    // Return dismisses the message, after which the frame must be enabled again.
    injectKey(kKeyReturn);
  });
  then([&] {
    frameEnabled = isWindowEnabled(frameOf());
    injectKey(kKeyEscape);
  });
  doScan(false);
  EXPECT_TRUE(disabledWhileWaiting);
  EXPECT_TRUE(sawMessage);
  EXPECT_TRUE(frameEnabled);
}

TEST_F(Scan, JapanTurnsTheJapaneseFontOnManualModeOff) {
  openLive();
  char16_t name[260] = {};
  store->GetString("/Setting/Scan/LiveInSourceName", name, 260);
  const std::string path = "/Setting/" + vexo::xmlSafeSourceName(name) + "/UseJapaneseFont";
  auto flag = [&] {
    // 2 stays when GetBool fails, so a missing flag is told apart from 0 and 1.
    uint8_t value = 2;
    store->GetBool(path.c_str(), &value);
    return static_cast<int32_t>(value);
  };
  std::vector<int32_t> flags;
  then([&] {
    flags.push_back(flag());  // auto mode with 日本 selected
    button::click(dialogItem(scanPage(), 1122));
  });
  then([&] {
    flags.push_back(flag());
    injectKey(kKeyEscape);
  });
  doScan(false);
  // Auto mode with the region already selected sets the flag to 1, and switching to manual mode
  // clears it to 0.
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0}));
}

TEST_F(Scan, BandwidthIsStoredOnlyWhenOffered) {
  openLive();
  store->SetDWORD("/Setting/Scan/BandWidth", 2);  // a DVB-T choice
  // OK is tapped at once, with nothing changed on the page.
  then([&] { tapItem(frameOf(), 1031); });
  doScan(false);
  EXPECT_EQ(storedDword("/Setting/Scan/BandWidth"), 2u);  // ISDB-T offers one entry only
}

}  // namespace
