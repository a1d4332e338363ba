// The brightness page in the skinned setting window, on the headless screen
// with the shipped default skin and string table, over the device shell
// stand-in and the real Glowset library: its tab, taps on the four buttons,
// holding a button on the virtual clock, and touching the sliders. Writes
// brightness.png and brightness_after.png beside the other screenshots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <filesystem>
#include <memory>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "controls/indicators.h"
#include "device_shell.h"
#include "plat/clock.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "shell/shell_backlight.h"
#include "vexo/cmn_factories.h"
#include "vexo/setting.h"
#include "windows/brightness/brightness_page.h"
#include "windows/setting/setting_window.h"

// The process environment, handed to posix_spawn in ShellInAnotherProcess so that devshell
// inherits every variable set before the spawn, TUNORA_WINDOW_PEER_DIR among them.
extern char** environ;

namespace tunora::windows {
namespace {

namespace fs = std::filesystem;
using plat::Window;

// Each test gets a fresh temporary root, a path configuration pointing into it, an 800x480
// headless screen, the shipped skins and a setting store seeded from the program's Setting.xml.
// startShell is optional, so a test that skips it sees the page with no in-process shell.
class BrightnessPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name both go into the folder name, so two runs of the suite and two
    // tests in one run never share a root.
    root_ = fs::temp_directory_path() / ("brightness-page-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run of the same test left behind if it stopped before TearDown.
    fs::remove_all(root_);
    // The path configuration is global. Keeping the previous one lets TearDown put it back, so
    // later tests do not inherit this fixture's root.
    saved_ = plat::currentPathConfig();
    plat::PathConfig cfg = plat::oneRootPathConfig(root_);
    cfg.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(cfg);
    ::setenv("TUNORA_BACKLIGHT_SYSFS", (root_ / "no-sysfs").c_str(), 1);
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    skins = std::make_unique<skin::SkinSet>(plat::programDirectory());
    // The two callbacks are a getter that always yields 0 and a setter that ignores its argument.
    // The assertion requires configure to report 1.
    ASSERT_EQ(skins->configure({[] { return 0u; }, [](uint32_t) {}}), 1);

    // The copy goes to a folder named after the same two names passed to CoCreateVexoCmnSetting
    // below. The store therefore opens over a fresh copy of the shipped Setting.xml in every test.
    const plat::String16 flash = vexo::residentFlashPath();
    ASSERT_TRUE(plat::createDirectories(flash + u"Norvale\\Ondavue") >= 0);
    ASSERT_EQ(plat::copyFile(plat::programDirectory() + u"Setting.xml", flash + u"Norvale\\Ondavue\\Setting.xml", false),
              plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnSetting(0, 0, "Norvale", "Ondavue", store.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnStringLoader(strings.put()), plat::S_OK);
    ASSERT_EQ(strings->Load((plat::programDirectory() + u"String.xml").c_str()), plat::S_OK);
    strings->SetLCID(1033);
    // services keeps raw pointers into store, strings and skins. TearDown resets window before any
    // of those, so the page never outlives what it points at.
    services.store = store.get();
    services.strings = strings.get();
    services.skin = skins->document(skin::SkinDoc::Setting);
    services.commConfig = skins->document(skin::SkinDoc::CommConfig);
    ASSERT_TRUE(services.skin);

    // A function-local static registers the class once per process, although SetUp runs for every
    // test. The class then stays registered across tests.
    static bool registered =
        plat::registerClass(plat::WindowClass{u"BrightnessTestMain", 0, plat::defaultWindowProc, {}});
    (void)registered;
    plat::CreateWindowParams p;
    p.className = u"BrightnessTestMain";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 0, 800, 480};
    // This plain window is the parent passed to CreateSettingWindow.
    mainWindow = plat::createWindow(p);
  }
  // Teardown order follows the raw pointers between the members. The window goes first (it uses
  // services). Then shell, which holds model.get(), then model, which holds device.get(), then
  // device. The skin documents close only after the pending messages are pumped.
  void TearDown() override {
    window.reset();
    shell.reset();
    model.reset();
    device.reset();
    if (mainWindow) plat::destroyWindow(mainWindow);
    store.reset();
    strings.reset();
    // Messages queued by the destruction above are handled here, while the skin documents are
    // still open.
    plat::pumpPendingMessages();
    if (skins) skins->closeAll();
    skins.reset();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    ::unsetenv("TUNORA_BACKLIGHT_SYSFS");
    plat::configurePaths(saved_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing inside TearDown.
    fs::remove_all(root_, ec);
  }
  // The tests pass five numbers. The assertions show the last four to be the maximum (the slider
  // range), the step per tap, the day level and the night level. For {0,100,10,70,30}, one tap on
  // day-up takes 70 to 80.
  void startShell(glowset::BacklightLevels levels) {
    device = glowset::BacklightDevice::open({}, root_ / "backlight");
    model = std::make_unique<glowset::ShellBacklight>(device.get(), levels, [] { return false; });
    devshell::DeviceShell::Options o;
    o.backlight = model.get();
    o.namedEvents = false;
    shell = std::make_unique<devshell::DeviceShell>(o);
  }
  // The setting window with its pages, on screen, on the brightness tab.
  VexoBrightnessWindowPage* openOnBrightness() {
    setting::ExtraSettingPages extra;
    // The factory is how the brightness page gets into the setting window here. It builds the page
    // from the window's own services and window handle.
    extra.brightness = [](setting::VexoSettingWindow& w) {
      return std::make_unique<VexoBrightnessWindowPage>(w.services(), w.window());
    };
    window = setting::CreateSettingWindow(services, mainWindow, extra);
    // Callers ASSERT on the null that a failed creation returns.
    if (!window) return nullptr;
    window->Place(plat::Rect{0, 0, 800, 480});
    window->RebuildTabs();
    plat::showWindow(window->window(), true);
    plat::bringToTop(window->window());
    // Messages from showing and raising the window are handled before the loop below reads tab
    // windows and taps on them.
    plat::pumpPendingMessages();
    VexoBrightnessWindowPage* page = nullptr;
    // If there is no brightness page, the result is nullptr and no tab is tapped. If there are
    // several, each is tapped and the last one is returned.
    for (size_t i = 0; i < window->tabCount(); ++i)
      if (auto* p = dynamic_cast<VexoBrightnessWindowPage*>(window->tabPage(i))) {
        page = p;
        // The user's way there: a tap on its tab.
        tap(window->tabButton(i));
      }
    return page;
  }
  // Integer halves. For a rect {10, 20, 51, 41} the centre is {30, 30}.
  static plat::Point centre(Window w) {
    const plat::Rect r = plat::windowRect(w);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Pumping after the injection means the button's handlers have run by the time tap returns, so
  // the next assertion sees their effect.
  static void tap(Window w) {
    plat::injectTap(centre(w));
    plat::pumpPendingMessages();
  }
  // -1 stands for a slider that cannot be read. No assertion expects -1, so a missing slider fails
  // the comparison rather than passing by chance.
  static int32_t sliderPos(Window s) {
    controls::SliderView v;
    return controls::GetSliderView(s, &v) ? v.position : -1;
  }
  static int32_t sliderRange(Window s) {
    controls::SliderView v;
    return controls::GetSliderView(s, &v) ? v.range : -1;
  }
  // The preset 0xDEAD survives if GetDWORD leaves the value untouched. A missing setting then
  // fails against expected levels instead of reading as 0. The call's result is ignored.
  uint32_t stored(const char* path) {
    uint32_t v = 0xDEAD;
    store->GetDWORD(path, &v);
    return v;
  }
  // Pumping first lets pending repaints reach the composed frame. A failed write is an EXPECT, so
  // the rest of the test still runs.
  void shot(const char* name) {
    plat::pumpPendingMessages();
    const auto path = fs::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), path))) << path;
  }

  fs::path root_;
  plat::PathConfig saved_;
  plat::VirtualClock clock;
  // scoped is built from clock, so clock must be declared above it. Members are destroyed in
  // reverse order, so scoped also ends before clock does.
  plat::ScopedClock scoped{clock};
  // The same 800x480 size as setScreenSize in SetUp and the window rects used below.
  plat::Screen screen{plat::Size{800, 480}};
  std::unique_ptr<skin::SkinSet> skins;
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnStringLoader> strings;
  setting::SettingServices services;
  Window mainWindow;
  std::unique_ptr<glowset::BacklightDevice> device;
  std::unique_ptr<glowset::ShellBacklight> model;
  std::unique_ptr<devshell::DeviceShell> shell;
  std::unique_ptr<setting::VexoSettingWindow> window;
};

// Step 10: day-up takes day from 70 to 80 and night-down takes night from 30 to 20. The slider,
// the setting and the shell's model must all agree after each tap.
TEST_F(BrightnessPageTest, TapsOnTheButtonsMoveTheShellsLevels) {
  startShell({0, 100, 10, 70, 30});
  VexoBrightnessWindowPage* page = openOnBrightness();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(plat::isWindowVisible(page->window()));
  // The hidden Apply button is the check that the page applies changes as they happen.
  EXPECT_FALSE(plat::isWindowVisible(window->button(setting::kApplyButtonId))) << "changes take effect at once";
  EXPECT_EQ(sliderPos(page->slider(0)), 70);
  EXPECT_EQ(sliderPos(page->slider(1)), 30);
  EXPECT_EQ(stored(kDayBrightnessSetting), 70u);
  EXPECT_EQ(plat::windowText(page->label(kDayCaptionId)), services.text("/SettingWindow/BrightnessPage/DayCaption"));
  shot("brightness.png");

  tap(page->button(kDayUpId));
  tap(page->button(kNightDownId));
  EXPECT_EQ(model->levels().day, 80);
  EXPECT_EQ(model->levels().night, 20);
  EXPECT_EQ(sliderPos(page->slider(0)), 80);
  EXPECT_EQ(sliderPos(page->slider(1)), 20);
  EXPECT_EQ(stored(kDayBrightnessSetting), 80u);
  EXPECT_EQ(stored(kNightBrightnessSetting), 20u);
  // The device carries the day level. With the shell's level set above, that is 80.
  EXPECT_EQ(device->rawValue(), 80) << "the day level shows by day";
  shot("brightness_after.png");

  // A refusal keeps the level, the slider and the setting.
  shell->setBacklightMode(devshell::DeviceShell::BacklightMode::Refuse);
  // Under Refuse the page, the slider and the stored setting all keep 80 rather than showing 90.
  tap(page->button(kDayUpId));
  EXPECT_EQ(page->levels().day(), 80);
  EXPECT_EQ(sliderPos(page->slider(0)), 80);
  EXPECT_EQ(stored(kDayBrightnessSetting), 80u);
}

// Step 1 from a day level of 100. The press itself gives 101.
TEST_F(BrightnessPageTest, HoldingAButtonRepeatsAfterADelay) {
  startShell({0, 255, 1, 100, 30});
  VexoBrightnessWindowPage* page = openOnBrightness();
  ASSERT_NE(page, nullptr);
  const plat::Point at = centre(page->button(kDayUpId));
  plat::injectMouseDown(at);
  plat::pumpPendingMessages();
  EXPECT_EQ(page->levels().day(), 101) << "the first step comes with the press";
  // Nothing more before 750 ms; then a step every 125 ms (the first repeat
  // one interval after the wait).
  struct Step {
    uint32_t advanceMs;
    int32_t expected;
  } steps[] = {{700, 101}, {150, 101}, {25, 102}, {125, 103}, {125, 104}, {250, 106}};
  uint32_t at_ms = 0;
  for (const Step& s : steps) {
    at_ms += s.advanceMs;
    SCOPED_TRACE(at_ms);
    // The clock moves in slices of at most 25 ms with a pump after each, so every timer fires at
    // its own slice rather than once after a single large jump.
    for (uint32_t t = 0; t < s.advanceMs; t += 25) {
      clock.advance(std::min<uint32_t>(25, s.advanceMs - t));
      plat::pumpPendingMessages();
    }
    EXPECT_EQ(page->levels().day(), s.expected);
  }
  plat::injectMouseUp(at);
  plat::pumpPendingMessages();
  // A full second after release, with pumping, proves that no repeat timer is left running.
  clock.advance(1000);
  plat::pumpPendingMessages();
  EXPECT_EQ(page->levels().day(), 106) << "release stops the steps and is no step itself";
  EXPECT_EQ(model->levels().day, 106);
  EXPECT_EQ(sliderPos(page->slider(0)), 106);
  // A plain tap is one step.
  tap(page->button(kDayDownId));
  // From 106 a single tap on day-down gives exactly one step.
  EXPECT_EQ(page->levels().day(), 105);
}

// The levels are maximum 15, day 12 and night 3. Taps near both ends of each slider must leave
// both positions, the model and the settings unchanged.
TEST_F(BrightnessPageTest, SlidersOnlyShow) {
  startShell({0, 15, 1, 12, 3});
  VexoBrightnessWindowPage* page = openOnBrightness();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sliderRange(page->slider(0)), 15) << "the shell's maximum is the range";
  EXPECT_EQ(sliderRange(page->slider(1)), 15);
  for (int which : {0, 1}) {
    const plat::Rect r = plat::windowRect(page->slider(which));
    // Three pixels inside the left edge, then three inside the right, at the slider's vertical
    // middle.
    plat::injectTap(plat::Point{r.left + 3, (r.top + r.bottom) / 2});
    plat::injectTap(plat::Point{r.right - 3, (r.top + r.bottom) / 2});
    plat::pumpPendingMessages();
  }
  EXPECT_EQ(sliderPos(page->slider(0)), 12);
  EXPECT_EQ(sliderPos(page->slider(1)), 3);
  EXPECT_EQ(model->levels().day, 12);
  EXPECT_EQ(stored(kDayBrightnessSetting), 12u);
  EXPECT_EQ(stored(kNightBrightnessSetting), 3u);
}

// No startShell here, so the page has no shell. It shows the stored 40 and 20, and a tap changes
// neither the page's level nor the setting.
TEST_F(BrightnessPageTest, WithoutTheShellThePageShowsTheStoredLevels) {
  store->SetDWORD(kDayBrightnessSetting, 40);
  store->SetDWORD(kNightBrightnessSetting, 20);
  VexoBrightnessWindowPage* page = openOnBrightness();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sliderPos(page->slider(0)), 40);
  EXPECT_EQ(sliderPos(page->slider(1)), 20);
  tap(page->button(kDayUpId));
  EXPECT_EQ(page->levels().day(), 40);
  EXPECT_EQ(stored(kDayBrightnessSetting), 40u);
}

// The shell as on the device: the devshell program in its own process, the
// page reaching it through Glowset across the process boundary. Writes
// brightness_shell.png and brightness_shell_after.png.
TEST_F(BrightnessPageTest, ShellInAnotherProcess) {
  // The peer folder is set in the environment before publishWindows and before the spawn, so this
  // process and devshell both see it.
  const fs::path peers = root_ / "peers";
  fs::create_directories(peers);
  ::setenv("TUNORA_WINDOW_PEER_DIR", peers.c_str(), 1);
  ASSERT_TRUE(plat::publishWindows());
  int in[2], out[2];
  // O_CLOEXEC keeps the original pipe ends out of the child. The child gets only the copies dup2'd
  // onto its stdin and stdout.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string program = (fs::path(TUNORA_PROGRAM_DIR) / "devshell").string();
  // Levels 0,100,10,60,40 give day 60 and night 40 with step 10, so one tap each way gives 70 and
  // 30.
  std::vector<std::string> args{program, "--no-logind", "--day", "--levels", "0,100,10,60,40",
                                "--device-root", (root_ / "shell").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  std::string output;
  // Everything read is appended to output across calls, so text that arrived during an earlier
  // wait still matches later. Each poll waits 5 ms. The lambda gives up with false after 20
  // seconds.
  auto waitOutput = [&](const char* text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) {
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<size_t>(n));
      }
      if (output.find(text) != std::string::npos) return true;
    }
    return false;
  };
  // The page is opened only after devshell reports ready, so it reaches a running shell.
  ASSERT_TRUE(waitOutput("devshell: ready")) << output;

  VexoBrightnessWindowPage* page = openOnBrightness();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sliderPos(page->slider(0)), 60);
  EXPECT_EQ(sliderPos(page->slider(1)), 40);
  shot("brightness_shell.png");
  tap(page->button(kDayUpId));
  tap(page->button(kNightDownId));
  EXPECT_EQ(sliderPos(page->slider(0)), 70);
  EXPECT_EQ(sliderPos(page->slider(1)), 30);
  EXPECT_EQ(stored(kDayBrightnessSetting), 70u);
  EXPECT_EQ(stored(kNightBrightnessSetting), 30u);
  shot("brightness_shell_after.png");
  // The shell's own account of its levels.
  ASSERT_EQ(::write(in[1], "levels\n", 7), 7);
  EXPECT_TRUE(waitOutput("day 70 night 30")) << output;

  ASSERT_EQ(::write(in[1], "quit\n", 5), 5);
  ::close(in[1]);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t done = 0;
  // The process is polled every 5 ms for up to 20 seconds. On timeout it is killed and then reaped
  // with a blocking waitpid, so no zombie remains, and the test fails.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    ::usleep(5000);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "devshell did not end on quit";
  }
  ::close(out[0]);
  window.reset();
  plat::unpublishWindows();
  ::unsetenv("TUNORA_WINDOW_PEER_DIR");
}

}  // namespace
}  // namespace tunora::windows
