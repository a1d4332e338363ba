// Writes a picture of every tab, the scan dialog mid-scan, both password
// dialogs and the empty-result question, in English and Japanese, into
// build/<preset>/screenshots/settingdlg/ (and checks each was drawn).
#include "settingdlg_fixture.h"

namespace {

using namespace sdtest;
namespace fs = std::filesystem;

class Screenshots : public SettingDlgTest {
 protected:
  void snap(const std::string& name) {
    pumpPendingMessages();
    const Surface& frame = screen.compose();
    // Something was drawn: the middle of the screen is not the owner's black.
    EXPECT_NE(frame.pixel(400, 240) & 0xFFFFFF, 0u) << name;
    const fs::path dir = executableDir().parent_path() / "screenshots" / "settingdlg";
    fs::create_directories(dir);
    EXPECT_EQ(screen.writeScreenshot(dir / name), S_OK) << name;
  }
};

TEST_F(Screenshots, EveryTabAndDialogInEnglishAndJapanese) {
  openLive();
  store->SetDWORD("/Setting/Scan/Region", 13);
  for (const auto& [lcid, lang] : {std::pair{1033, "en"}, std::pair{1041, "ja"}}) {
    strings->SetLCID(lcid);
    store->SetString("/Setting/ParentControl/Password", u"");
    const std::string l = lang;
    for (int tabIndex = 0; tabIndex < 8; ++tabIndex) {
      then([&, tabIndex] { tapTab(frameOf(), tabIndex); });
      if (tabIndex == 6) {
        // The first visit asks for a new password.
        then([&, l] {
          setItemText(topDialog(), 171, u"1234");
          snap("new-password-" + l + ".png");
          setItemText(topDialog(), 181, u"1234");
          injectKey(kKeyReturn);
        });
      }
      then([&, l, tabIndex] { snap("setting-" + l + "-tab" + std::to_string(tabIndex) + ".png"); });
    }
    then([] { injectKey(kKeyEscape); });
    doSetting();

    // The password exists now: the next visit asks for it.
    then([&] { tapTab(frameOf(), 6); });
    then([&, l] {
      setItemText(topDialog(), 171, u"12");
      snap("enter-password-" + l + ".png");
      injectKey(kKeyEscape);
    });
    then([] { injectKey(kKeyEscape); });
    doSetting();

    // The scan-only dialog mid-scan (stopped: the channels found so far stay).
    then([&] { button::click(dialogItem(visiblePage(frameOf()), 1012)); });
    then([&] {
      clock_.advance(1500);
      control_->Pump(nullptr);
    });
    then([&, l] {
      snap("scan-progress-" + l + ".png");
      button::click(dialogItem(topDialog(), 1007));
    });
    // A manual scan of an empty range ends with the question.
    then([&] {
      const Window page = visiblePage(frameOf());
      button::click(dialogItem(page, 1122));
      setItemText(page, 2000, u"90000");
      setItemText(page, 2001, u"96000");
      button::click(dialogItem(page, 1012));
    });
    std::function<void()> runScan = [&, l] {
      if (dialogItem(topDialog(), 1006)) {
        clock_.advance(500);
        control_->Pump(nullptr);
        steps.push_front(runScan);
        return;
      }
      snap("scan-empty-question-" + l + ".png");
      injectKey(kKeyEscape);  // No: the previous list comes back
    };
    then(runScan);
    then([&, l] {
      EXPECT_EQ(topDialog(), frameOf());
      snap("scan-" + l + ".png");
      injectKey(kKeyEscape);
    });
    VexoSettingDlgDoScan(strings.get(), store.get(), session.get(), sources.get(), 0, owner);
  }
}

}  // namespace
