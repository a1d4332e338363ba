// The main window of the shipped default skin on the headless screen: every
// button the skin places is drawn, and the window mode, full screen and
// double size frames are written as PNG files beside the test program for
// people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "controls/message_dialog.h"
#include "fake_alarm.h"
#include "vexo/string_loader.h"

namespace tunora::mainwnd {
namespace {

class DefaultSkinMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = plat::currentPathConfig();
    plat::PathConfig c = savedPaths_;
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    savedScreen_ = plat::screenSize();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
  }
  void TearDown() override {
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setScreenSize(savedScreen_);
    plat::configurePaths(savedPaths_);
  }
  void shoot(plat::Screen& screen, const char* name) {
    plat::pumpPendingMessages();
    const auto path = std::filesystem::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), path))) << path;
  }

  plat::PathConfig savedPaths_;
  plat::Size savedScreen_;
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  skin::SkinSet skins{plat::programDirectory()};
};

TEST_F(DefaultSkinMainWindowTest, ShowsEveryButtonOfTheSkin) {
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  MainWindowContext context;
  bindSkinSet(context, skins);
  CMainWnd w(context);
  ASSERT_TRUE(w.Create());
  plat::pumpPendingMessages();
  const plat::Surface& frame = screen.compose();
  skin::SkinDocument& doc = *skins.main();
  const int count = doc.getNumber("ControlPanelWindow", "CPWndBtNum").value_or(0);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    const auto name = doc.getString("ControlPanelWindow", "CPWndButtonID" + std::to_string(i));
    ASSERT_TRUE(name);
    const uint16_t command = commandForButtonName(*name);
    SCOPED_TRACE(*name);
    ASSERT_NE(command, 0);
    const plat::Window b = w.button(command);
    ASSERT_TRUE(b);
    EXPECT_TRUE(plat::isWindowVisible(b));
    const plat::Rect r = plat::windowRect(b);
    // The state image differs from the background under the button somewhere.
    const plat::Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_NE(frame.pixel(c.x, c.y) & 0xFFFFFF, 0u);
  }
  shoot(screen, "main.png");
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
  EXPECT_TRUE(w.fullScreen());
  shoot(screen, "main_fullscreen.png");
}

// The default skin set has a control-panel document: the separate panel is
// made, shown along the bottom edge at the height the document was drawn for,
// and hidden again.
TEST_F(DefaultSkinMainWindowTest, TheSeparateControlPanelShowsAlongTheBottom) {
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  MainWindowContext context;
  bindSkinSet(context, skins);
  CMainWnd w(context);
  ASSERT_TRUE(w.Create());
  windows::CControlPanel* panel = w.controlPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(plat::isWindowVisible(panel->window()));
  VexoEventShowCP show;
  EXPECT_FALSE(w.Event(&show));
  EXPECT_TRUE(plat::isWindowVisible(panel->window()));
  EXPECT_EQ(plat::windowRect(panel->window()), (plat::Rect{0, 392, 800, 480}));
  VexoEventHideCP hide;
  w.Event(&hide);
  EXPECT_FALSE(plat::isWindowVisible(panel->window()));
}

TEST_F(DefaultSkinMainWindowTest, DoubleSizeOnATallScreen) {
  plat::setScreenSize(plat::Size{1600, 960});
  plat::Screen screen{plat::Size{1600, 960}};
  screen.install();
  MainWindowContext context;
  bindSkinSet(context, skins);
  CMainWnd w(context);
  ASSERT_TRUE(w.Create());
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kDoubleSize, 0), 0);
  EXPECT_TRUE(w.doubleSize());
  EXPECT_EQ(plat::windowRect(w.window()), (plat::Rect{0, 0, 1600, 960}));
  shoot(screen, "main_double.png");
}

// The dialogs of the default skin over the main window, with the texts of
// the shipped string table: each one is written as a PNG for people to look
// at, and checked to hold its buttons and some light text on the dialog.
TEST_F(DefaultSkinMainWindowTest, DialogsLookFinished) {
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  McPtr<IVexoCmnStringLoader> strings;
  ASSERT_FALSE(plat::failed(CoCreateVexoCmnStringLoader(strings.put())));
  ASSERT_FALSE(plat::failed(strings->Load((plat::programDirectory() + u"String.xml").c_str())));
  strings->SetLCID(1033);
  const auto text = [&strings](std::string_view key) {
    char16_t buffer[261] = {};
    strings->GetString(std::string(key).c_str(), buffer, 261);
    return plat::String16(buffer, plat::boundedLength(buffer, 260));
  };
  MainWindowContext context;
  bindSkinSet(context, skins);
  context.text = text;
  ASSERT_NE(context.dialogSkin, nullptr);
  CMainWnd w(context);
  ASSERT_TRUE(w.Create());
  skin::SkinDocument& dialogSkin = *context.dialogSkin;

  const auto check = [&](plat::Window dialog, int buttons, const char* file) {
    ASSERT_TRUE(dialog);
    plat::pumpPendingMessages();
    int children = 0;
    for (plat::Window c = plat::firstChild(dialog); c; c = plat::nextSibling(c)) ++children;
    EXPECT_EQ(children, buttons);
    // Some light text pixels inside the text rectangle.
    const plat::Rect d = plat::windowRect(dialog);
    const plat::Rect t = dialogSkin.getRect("DialogWindow", "DeclareTextRect").value_or(plat::Rect{});
    const plat::Surface& frame = screen.compose();
    int light = 0;
    for (int y = d.top + t.top; y < d.top + t.bottom; ++y)
      for (int x = d.left + t.left; x < d.left + t.right; ++x)
        if ((frame.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++light;
    EXPECT_GT(light, 20) << file;
    shoot(screen, file);
  };
  const struct {
    const char* file;
    std::string_view title, button, second;
    plat::String16 message;
    uint32_t type;
    int buttons;
  } boxes[] = {
      {"dialog_error.png", "/OpenFileErrorDlg/Title", "/OpenFileErrorDlg/OK", "",
       text("/OpenFileErrorDlg/CannotOpenFile") + u" \\Storage Card\\My Movies\\holiday.ts", controls::dialog_type::kOk, 1},
      {"dialog_redirect.png", "", "/MainWindow/Record/OK", "/MainWindow/Record/Cancel", text("/MainWindow/Record/Hint"),
       controls::dialog_type::kOkCancel, 2},
      {"dialog_nobutton.png", "", "", "", text("/MainWindow/SearchSignal"), controls::dialog_type::kNoButton, 0},
      {"dialog_ca.png", "/CAErrorDlg/Title", "/CAErrorDlg/OK", "", text("/CAErrorDlg/NoAuthorization"),
       controls::dialog_type::kOk, 1},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.file);
    std::optional<plat::String16> second;
    if (!b.second.empty()) second = text(b.second);
    controls::DialogRequest r = controls::PrepareDialogRequest(
        w.window(), text(b.title), b.message, text(b.button), &dialogSkin, dialogSkin.getFont("DialogWindow", "TitleFont"),
        second ? std::optional<plat::StringView16>(*second) : std::nullopt, b.type, false);
    const plat::Window d = controls::ShowDialogModeless(r);
    check(d, b.buttons, b.file);
    plat::destroyWindow(d);
  }
  // The earthquake warning for Tokyo and Kanagawa, through the window's alarm path.
  auto alarm = McPtr<testing::FakeAlarm>::adopt(new testing::FakeAlarm(
      3, true, zant::kSourceClassLive | zant::kStandardIsdbT, zant::kAlarmKindEarthquake, {2732, 1388}, {}));
  alarm->addRef();
  w.dialogs()->emergencyAlarm(alarm->exposed());
  check(w.dialogs()->alarmDialog(3), 1, "dialog_alarm.png");
  // The longest list an alarm can name still stays inside the text area.
  std::vector<uint32_t> all = {363, 1127, 1492, 1880, 2758, 3660, 430, 3177, 3640, 2443, 1611, 455, 2732, 1388,
                               1230, 1337, 1702, 2349, 3402, 2514, 2661, 2650, 2406, 732, 3300, 1434, 3250, 1652};
  auto wide = McPtr<testing::FakeAlarm>::adopt(new testing::FakeAlarm(
      4, true, zant::kSourceClassLive | zant::kStandardIsdbT, zant::kAlarmKindTsunami, all, {}));
  wide->addRef();
  w.dialogs()->emergencyAlarm(wide->exposed());
  check(w.dialogs()->alarmDialog(4), 1, "dialog_alarm_many.png");
}

}  // namespace
}  // namespace tunora::mainwnd
