// The main window over a small test skin on a headless screen and the
// virtual clock: layout, command and accelerator tables, button enabling,
// taps, full screen, double size and skin changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/text.h"
#include "fake_alarm.h"
#include "skin_fixture.h"
#include "vexo/player_session.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

// Packs three 8-bit channels into 0xRRGGBB with no alpha byte. For example, rgb(20, 40, 60) gives
// 0x14283C, which is the form pixelAt returns after it masks off the top byte.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }

// Source types as the engine's devices report them: class in bits 28-31,
// broadcast standard in bits 16-27, kind in the low bits.
constexpr uint32_t kIsdbTTuner = zant::kSourceClassLive | zant::kStandardIsdbT | 1;
constexpr uint32_t kDtmbTuner = zant::kSourceClassLive | zant::kStandardDtmb | 1;
constexpr uint32_t kDvbTTuner = zant::kSourceClassLive | zant::kStandardDvbT | 1;
constexpr uint32_t kTsFile = zant::kSourceClassFile | zant::kFileKindTransportStream;
constexpr uint32_t kCmmbFile = zant::kSourceClassFile | zant::kFileKindCmmbMultiplex;
constexpr uint32_t kMediaFile = zant::kSourceClassFile | zant::kFileKindOtherMedia;
// A type of zero means no source: the enabling cases expect every source-dependent button off for
// it, and the preview case expects the button's own image.
constexpr uint32_t kNoSource = 0;

// Records each call as a readable string in calls, in order, so tests can compare whole sequences.
// Engine values live in one map that both setEngineSetting and saveEngineSetting write, and that
// engineSetting reads back.
class FakePlayer final : public MainWindowPlayer {
 public:
  // The state is written even when stateKnown is false, so the window always receives a value and
  // must go by the return; the "state unknown" enabling case relies on that.
  bool state(int32_t* s) override {
    *s = currentState;
    return stateKnown;
  }
  uint32_t sourceType() override { return currentType; }
  void showVideo(bool show) override { calls.push_back(show ? "ShowVideo 1" : "ShowVideo 0"); }
  // An id that was never written returns false and leaves *value untouched.
  bool engineSetting(uint32_t id, uint32_t* value) override {
    auto it = engine.find(id);
    if (it == engine.end()) return false;
    *value = it->second;
    return true;
  }
  void setEngineSetting(uint32_t id, uint32_t value) override {
    engine[id] = value;
    calls.push_back("Set " + std::to_string(id) + "=" + std::to_string(value));
  }
  // The session keeps a saved value in the store as well; here it is the
  // same map, as the session reads it back through GetSettingDWORD.
  void saveEngineSetting(uint32_t id, uint32_t value) override {
    engine[id] = value;
    calls.push_back("Save " + std::to_string(id) + "=" + std::to_string(value));
  }
  void nextChannel() override { calls.push_back("NextChannel"); }
  void previousChannel() override { calls.push_back("PreviousChannel"); }
  void selectChannelByIndex(int32_t index) override { calls.push_back("SelectChannelByIndex " + std::to_string(index)); }
  void registerFileType(plat::StringView16 extension) override {
    calls.push_back("RegisterFileType " + plat::utf16ToUtf8(extension));
  }
  void stopRecord() override { calls.push_back("StopRecord"); }
  void play(uint32_t arg) override { calls.push_back("Play " + std::to_string(arg)); }
  void pause() override { calls.push_back("Pause"); }
  void suspend() override { calls.push_back("Suspend"); }

  // The defaults are a running ISDB-T tuner with a known state, so a test that sets none of these
  // sees a live source.
  int32_t currentState = kStateRunning;
  bool stateKnown = true;
  uint32_t currentType = kIsdbTTuner;
  std::map<uint32_t, uint32_t> engine;
  std::vector<std::string> calls;
};

// Each getter returns nullopt for a path that was never set, which lets the window use its own
// default. save only counts calls, so a test can check that a change was flushed.
class FakeSettings final : public MainWindowSettings {
 public:
  std::optional<bool> getBool(const char* path) override {
    auto it = bools.find(path);
    return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  void setBool(const char* path, bool value) override { bools[path] = value; }
  std::optional<uint32_t> getDword(const char* path) override {
    auto it = dwords.find(path);
    return it == dwords.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  void setDword(const char* path, uint32_t value) override { dwords[path] = value; }
  std::optional<plat::String16> getString(const char* path) override {
    auto it = strings.find(path);
    return it == strings.end() ? std::nullopt : std::optional<plat::String16>(it->second);
  }
  void setString(const char* path, plat::StringView16 value) override { strings[path] = plat::String16(value); }
  void save() override { ++saves; }
  std::map<std::string, plat::String16> strings;
  std::map<std::string, bool> bools;
  std::map<std::string, uint32_t> dwords;
  int saves = 0;
};

// One button as mainDocXml writes it into the control panel window.
struct SkinButtonEntry {
  std::string name;
  plat::Rect rect;  // x, y, width, height as the skin writes it
  int colour;       // picture id of its normal image
};

// A main document: background picture `bg`, window size, buttons.
std::string mainDocXml(int bg, int width, int height, bool doubleSize, const std::vector<SkinButtonEntry>& buttons,
                       bool pressedImages = true) {
  // Pictures 1 to 9 always map to img\c1.png through img\c9.png, which SetUp writes into both skin
  // directories in the matching kColours entries.
  std::string x = "<Skin><Picture>";
  for (int id = 1; id <= 9; ++id) x += "<Item id=\"" + std::to_string(id) + "\" value=\"img\\c" + std::to_string(id) + ".png\"/>";
  x += "</Picture><Window name=\"ControlPanelWindow\">";
  x += "<Item name=\"CPWndRect\" value=\"0,0," + std::to_string(width) + "," + std::to_string(height) + "\"/>";
  x += "<Item name=\"CPWndIs2X\" value=\"" + std::string(doubleSize ? "1" : "0") + "\"/>";
  x += "<Item name=\"CPWndBgImg\" value=\"" + std::to_string(bg) + "\"/>";
  x += "<Item name=\"CPWndBtNum\" value=\"" + std::to_string(buttons.size()) + "\"/>";
  // For button n, each image key ends in n followed by a state digit. State 0 takes the entry's
  // colour, state 2 takes picture 7 only when pressedImages is set, and state 3 always takes
  // picture 8. For example, n=1 gives CPWndBtImg10, CPWndBtImg12 and CPWndBtImg13.
  for (size_t i = 0; i < buttons.size(); ++i) {
    const std::string n = std::to_string(i);
    const auto& b = buttons[i];
    x += "<Item name=\"CPWndButtonID" + n + "\" value=\"" + b.name + "\"/>";
    // right and bottom carry the width and height and are written unchanged, so the skin receives
    // x,y,width,height.
    x += "<Item name=\"CPWndBtRect" + n + "\" value=\"" + std::to_string(b.rect.left) + "," +
         std::to_string(b.rect.top) + "," + std::to_string(b.rect.right) + "," + std::to_string(b.rect.bottom) +
         "\"/>";
    x += "<Item name=\"CPWndBtImg" + n + "0\" value=\"" + std::to_string(b.colour) + "\"/>";
    if (pressedImages) x += "<Item name=\"CPWndBtImg" + n + "2\" value=\"7\"/>";
    x += "<Item name=\"CPWndBtImg" + n + "3\" value=\"8\"/>";
  }
  // The play button's pause image is picture 9 and the preview button's data-broadcast image is
  // picture 5; the enabling and preview tests look for exactly those colours.
  x += "<Item name=\"CPWndBtPauseImg0\" value=\"9\"/>";
  x += "<Item name=\"CPWndBtBMLImg0\" value=\"5\"/>";
  x += "</Window></Skin>";
  return x;
}

// Picture colours c1..c9.
constexpr uint8_t kColours[10][3] = {{0, 0, 0},     {20, 40, 60},  {200, 0, 0},   {0, 200, 0},  {0, 0, 200},
                                     {200, 200, 0}, {90, 90, 140}, {250, 250, 250}, {60, 60, 60}, {0, 200, 200}};
// Index 0 is black, which is also what pixelAt reads where nothing was drawn.
uint32_t colour(int id) { return rgb(kColours[id][0], kColours[id][1], kColours[id][2]); }

// Eleven buttons sit in one row at y 400. IDC_BUTTON_NO_SUCH maps to no command, and the preview
// button is last, which the preview test asserts. Seven entries share colour 2, so only CHDOWN,
// PLAY, CHUP and NO_SUCH can be told apart by colour alone.
const std::vector<SkinButtonEntry> kButtons = {
    {"IDC_BUTTON_CHDOWN", {10, 400, 60, 60}, 2},
    {"IDC_BUTTON_PLAY", {80, 400, 60, 60}, 3},
    {"IDC_BUTTON_CHUP", {150, 400, 60, 60}, 4},
    {"IDC_BUTTON_NO_SUCH", {220, 400, 60, 60}, 5},
    {"IDC_BUTTON_STOP", {290, 400, 60, 60}, 2},
    {"IDC_BUTTON_SNAP", {360, 400, 60, 60}, 2},
    {"IDC_BUTTON_CHLIST", {430, 400, 60, 60}, 2},
    {"IDC_BUTTON_RECORD", {500, 400, 60, 60}, 2},
    {"IDC_BUTTON_TIMESHIFT", {570, 400, 60, 60}, 2},
    {"IDC_BUTTON_SHUFFLE", {640, 400, 60, 60}, 2},
    {"IDC_BUTTON_PREVIEW", {710, 400, 60, 60}, 2},
};

// Builds a headless 800x480 screen, PNG files for two skins and in-memory skin documents, and lets
// each test create one CMainWnd wired to the fake player and settings through context().
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScreen_ = plat::screenSize();
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    // The image cache outlives a single document, so it is emptied here; otherwise a picture
    // loaded by an earlier test could answer for this test's files.
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    for (const char* dir : {"skinA", "skinB"})
      for (int id = 1; id <= 9; ++id) writePng(std::string(dir) + "/img/c" + std::to_string(id) + ".png", id);
    // Skin B paints its background with colour 6.
    docs[u"skinA\\" + plat::String16(skin::kMainDocumentNormal)] = mainDocXml(1, 800, 480, false, kButtons);
    docs[u"skinA\\" + plat::String16(skin::kMainDocumentDouble)] = mainDocXml(1, 1000, 640, true, kButtons);
    docs[u"skinB\\" + plat::String16(skin::kMainDocumentNormal)] = mainDocXml(6, 800, 480, false, kButtons);
    // The normal skin A document is loaded before any window exists. reloads is then cleared so
    // each test sees only the reloads it causes.
    ASSERT_TRUE(reload(dir(0), skin::kMainDocumentNormal));
    reloads.clear();
  }
  void TearDown() override {
    // The window goes first, and its pending messages are drained while the document and image
    // cache it draws from still exist. Only then is the cache disabled and the screen size
    // restored for later tests.
    wnd.reset();
    plat::pumpPendingMessages();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setScreenSize(savedScreen_);
  }
  // A flat 8x8 picture is enough, because tests only sample button centres and one background
  // point.
  void writePng(const std::string& relative, int id) {
    plat::Surface s;
    s.reset(8, 8, plat::makePixel(kColours[id][0], kColours[id][1], kColours[id][2]));
    std::string bytes;
    ASSERT_FALSE(plat::failed(plat::encodePng(s, false, &bytes)));
    dev.write(relative, bytes);
  }
  // Any index other than 0 gives skin B's directory; context() limits the range itself before
  // calling this.
  plat::String16 dir(int index) const { return dev.progDevice() + (index == 0 ? u"skinA\\" : u"skinB\\"); }
  // Logs every requested key, even one that fails, and then parses the matching text. mainDoc is
  // replaced only after a successful parse, so a failed reload leaves the window's current
  // document in place.
  bool reload(plat::StringView16 directory, plat::StringView16 file) {
    const plat::String16 d(directory);
    const plat::String16 key = d.substr(dev.progDevice().size()) + plat::String16(file);
    reloads.push_back(key);
    auto it = docs.find(key);
    if (it == docs.end()) return false;
    auto doc = std::make_unique<skin::SkinDocument>();
    if (!doc->openMemory(it->second, d)) return false;
    mainDoc = std::move(doc);
    return true;
  }
  // mainDocument reads mainDoc at each call, so the window sees a reloaded document through the
  // same function. skinDirectory returns an empty string outside 0 and 1, in line with skinCount's
  // 2.
  MainWindowContext context() {
    MainWindowContext c;
    c.mainDocument = [this] { return mainDoc.get(); };
    c.reloadMain = [this](plat::StringView16 d, plat::StringView16 f) { return reload(d, f); };
    c.skinDirectory = [this](int32_t i) { return i == 0 || i == 1 ? dir(i) : plat::String16{}; };
    c.skinCount = [] { return 2; };
    c.settings = &settings;
    c.player = &player;
    c.exit = [this] { ++exits; };
    return c;
  }
  // Create is checked with EXPECT because the function must return the reference. The pump runs
  // the posted layout and paint, so each test starts from a drawn window.
  CMainWnd& create() {
    wnd = std::make_unique<CMainWnd>(context());
    EXPECT_TRUE(wnd->Create());
    plat::pumpPendingMessages();
    return *wnd;
  }
  // Pumps first so paints posted by the last action reach the composed screen. The mask drops the
  // alpha byte, so the result compares directly with colour().
  uint32_t pixelAt(int x, int y) {
    plat::pumpPendingMessages();
    return screen.compose().pixel(x, y) & 0xFFFFFF;
  }
  // right and bottom hold width and height here, so the centre of {10,400,60,60} is (10+30,
  // 400+30) = (40, 430).
  static plat::Point centre(const SkinButtonEntry& b) {
    return {b.rect.left + b.rect.right / 2, b.rect.top + b.rect.bottom / 2};
  }
  // Sets every flag, then clears the three that only change a button's look (record showing stop,
  // time-shift showing stop, play showing pause). This leaves plain enabled buttons drawn with
  // their normal images.
  void enableAll() {
    VexoEventEnableButton e;
    for (unsigned i = 0; i < VexoEventEnableButton::kButtonCount; ++i) e.SetButtonEnabled(i, true);
    e.SetButtonEnabled(VexoEventEnableButton::RecordingLock, false);
    e.SetButtonEnabled(VexoEventEnableButton::TimeShiftActive, false);
    e.SetButtonEnabled(VexoEventEnableButton::PlayShowsPause, false);
    wnd->Event(&e);
  }

  skin::testing::TempDevice dev;
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  plat::Size savedScreen_;
  std::map<plat::String16, std::string> docs;
  std::unique_ptr<skin::SkinDocument> mainDoc;
  std::vector<plat::String16> reloads;
  FakePlayer player;
  FakeSettings settings;
  int exits = 0;
  std::unique_ptr<CMainWnd> wnd;
};

TEST_F(MainWindowTest, LaysOutTheSkinsButtonsOverItsBackground) {
  player.currentType = kDvbTTuner;  // the preview button keeps its own images
  CMainWnd& w = create();
  const plat::Window win = w.window();
  EXPECT_EQ(plat::className(win), kMainWindowClass);
  EXPECT_EQ(plat::windowText(win), kMainWindowTitle);
  EXPECT_EQ(plat::windowRect(win), (plat::Rect{0, 0, 800, 480}));
  EXPECT_FALSE(w.doubleSize());
  // A button whose name maps to a command is checked for its rectangle and control id. Every
  // button, named or not, is checked by the colour at its centre.
  for (const SkinButtonEntry& b : kButtons) {
    SCOPED_TRACE(b.name);
    const uint16_t command = commandForButtonName(b.name);
    const plat::Rect expected = plat::Rect::fromXYWH(b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
    if (command == 0) {
      EXPECT_FALSE(w.button(0));  // an unknown name issues no command
    } else {
      ASSERT_TRUE(w.button(command));
      EXPECT_EQ(plat::windowRectInParent(w.button(command)), expected);
      EXPECT_EQ(plat::controlId(w.button(command)), command);
    }
    EXPECT_EQ(pixelAt(centre(b).x, centre(b).y), colour(b.colour));
  }
  // The button whose name has no command still exists as a child with control id 0, so it is found
  // by that id.
  const plat::Window unknown = plat::childById(win, 0);
  ASSERT_TRUE(unknown);  // the button of the unknown name is still shown
  EXPECT_TRUE(plat::isWindowVisible(unknown));
  // (400,100) lies above the button row, where only the background picture shows.
  EXPECT_EQ(pixelAt(400, 100), colour(1));  // background picture
}

TEST_F(MainWindowTest, AStateWithoutAnImageKeyDrawsNothing) {
  // Rewrites the normal document without state-2 images and reloads it before create, so the
  // window is built from that version.
  docs[u"skinA\\" + plat::String16(skin::kMainDocumentNormal)] = mainDocXml(1, 800, 480, false, kButtons, false);
  ASSERT_TRUE(reload(dir(0), skin::kMainDocumentNormal));
  create();
  enableAll();
  const SkinButtonEntry& chdown = kButtons[0];
  // While the press is held the button stays in its pressed state. On release it returns to its
  // normal image.
  plat::injectMouseDown(centre(chdown));
  EXPECT_EQ(pixelAt(centre(chdown).x, centre(chdown).y), 0u);  // pressed: no image, nothing drawn
  plat::injectMouseUp(centre(chdown));
  EXPECT_EQ(pixelAt(centre(chdown).x, centre(chdown).y), colour(chdown.colour));
}

TEST_F(MainWindowTest, ButtonNamesAndAcceleratorsMapToTheirCommands) {
  const struct {
    const char* name;
    uint16_t command;
  } names[] = {{"IDC_BUTTON_MIN", 10016},   {"IDC_BUTTON_1X2X", 40028},   {"IDC_BUTTON_CHDOWN", 40001},
               {"IDC_BUTTON_CHUP", 40004},  {"IDC_BUTTON_MOVIE", 40048},  {"IDC_BUTTON_MAIN_RETURN", 40047},
               {"IDC_BUTTON_PREVIEW", 10021}, {"idc_button_min", 0},      {"", 0}};
  // Lookup is exact: the lower-case spelling and the empty name both map to 0.
  for (const auto& n : names) EXPECT_EQ(commandForButtonName(n.name), n.command) << n.name;

  const plat::AcceleratorTable table = mainAccelerators();
  // The CommandTableGivesEachIdButtonAndKeyOnce test ties this count to the number of rows that
  // carry a key.
  EXPECT_EQ(table.entries().size(), 20u);
  const struct {
    uint32_t key, modifiers;
    uint16_t command;
  } keys[] = {{plat::keyF(6), 0, 40028},           {'O', plat::kModControl, 40007},
              {plat::kKeySpace, 0, 40024},         {plat::kKeyPageUp, 0, 40001},
              {plat::kKeyPageDown, 0, 40004},      {plat::kKeyReturn, plat::kModControl, 40011},
              {plat::kKeyLeft, 0, 10018},          {plat::kKeyLeft, plat::kModControl, 40021},
              {plat::kKeyRight, plat::kModControl, 40020}, {plat::kKeyEscape, 0, 40026},
              {'F', plat::kModControl, 40005},     {'F', 0, 0},
              {plat::keyF(2), plat::kModShift, 0}};
  // 'F' alone and Shift+F2 find 0, so keys are matched together with their modifiers, not by the
  // key alone.
  for (const auto& k : keys) EXPECT_EQ(table.find(k.key, k.modifiers), k.command) << k.key;

  // The table is registered and activated with the application's registry,
  // and an accelerator key reaches the window as its command.
  const plat::AcceleratorTable* registered = nullptr;
  // These are filled in by the registry callbacks below, which the window calls on creation,
  // activation and destruction.
  plat::Window active, unregistered;
  MainWindowContext c = context();
  c.acceleratorRegistry.registerPair = [&](plat::Window, const plat::AcceleratorTable* t) { registered = t; };
  c.acceleratorRegistry.activate = [&](plat::Window w) { active = w; };
  c.acceleratorRegistry.unregisterPair = [&](plat::Window w) { unregistered = w; };
  wnd = std::make_unique<CMainWnd>(c);
  ASSERT_TRUE(wnd->Create());
  CMainWnd& w = *wnd;
  ASSERT_EQ(registered, &w.accelerators());
  // Activation with wParam 1 must make the registry's activate callback receive this window.
  plat::sendMessage(w.window(), plat::kMsgActivate, 1, 0);
  EXPECT_EQ(active, w.window());
  // Builds a Ctrl+F key-down message, with the character and modifiers packed into lParam by
  // packKey.
  plat::Message m{w.window(), plat::kMsgKeyDown, 'F', plat::packKey(u'f', plat::kModControl)};
  // The local table is only a fallback for a null registered pointer. After the ASSERT above, the
  // registered table is the one used.
  EXPECT_TRUE(plat::translateAccelerator(w.window(), registered ? *registered : table, m));
  // The translated command is posted, so the pump must run it before full screen is checked.
  plat::pumpPendingMessages();
  EXPECT_TRUE(w.fullScreen());
  // The handle is kept because the registry reports it only after the window object is gone.
  const plat::Window window = w.window();
  wnd.reset();
  EXPECT_EQ(unregistered, window);
}

TEST_F(MainWindowTest, ATapOnAButtonRunsItsCommand) {
  CMainWnd& w = create();
  enableAll();
  player.calls.clear();  // the volume panel wrote back the stored volume and mute
  plat::injectTap(centre(kButtons[0]));  // IDC_BUTTON_CHDOWN, command 40001
  plat::injectTap(centre(kButtons[2]));  // IDC_BUTTON_CHUP, command 40004
  plat::pumpPendingMessages();
  // The calls arrive in tap order, one per tap.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"NextChannel", "PreviousChannel"}));

  w.EnableButton(cmd::kNextChannel, false);  // a disabled button runs nothing
  plat::injectTap(centre(kButtons[0]));
  plat::injectTap(centre(kButtons[3]));  // the unknown name: no command
  plat::pumpPendingMessages();
  // Neither tap added a call: the CHDOWN button is disabled through its command, and the nameless
  // button has no command.
  EXPECT_EQ(player.calls.size(), 2u);

  plat::injectTap(centre(kButtons[9]));  // shuffle: look off, written back
  plat::pumpPendingMessages();
  // The tap leaves shuffle off and writes false under /Setting/Shuffle at once.
  EXPECT_FALSE(w.shuffle());
  EXPECT_EQ(settings.bools["/Setting/Shuffle"], false);
}

TEST_F(MainWindowTest, ButtonEnablingFollowsStateSourceClassAndFlags) {
  using B = VexoEventEnableButton;
  // state and stateKnown feed FakePlayer::state, sourceType its source type, and flags the event.
  // The seven booleans are the expected enabled state of six buttons plus the play button's pause
  // look.
  struct Case {
    const char* what;
    int32_t state;
    bool stateKnown;
    uint32_t sourceType;
    std::vector<unsigned> flags;
    bool play, stop, snapshot, channelList, record, timeShift, pauseLook;
  };
  // Take "running TS file": state 3 with a file source and the Record flag. Play, stop, snapshot
  // and record are on, while channel list, time shift and the pause look stay off. Channel list
  // comes on only in tuner rows, and not in all of them.
  const Case cases[] = {
      {"no source", 0, true, kNoSource, {B::Play, B::Stop}, false, false, false, false, false, false, false},
      {"state unknown", 3, false, kTsFile, {B::Play, B::Stop}, false, false, false, false, false, false, false},
      {"running TS file", 3, true, kTsFile, {B::Play, B::Stop, B::Record}, true, true, true, false, true, false, false},
      {"running CMMB file", 3, true, kCmmbFile, {B::Play, B::Stop, B::Record}, true, true, true, false, true, false, false},
      {"running media file", 3, true, kMediaFile, {B::Play, B::Stop}, true, true, true, false, false, false, false},
      {"paused TS file", 2, true, kTsFile, {B::Play, B::Stop}, true, true, false, false, false, false, false},
      {"pause flag without play", 2, true, kTsFile, {B::PlayShowsPause}, true, false, false, false, false, false, true},
      {"running ISDB-T tuner", 3, true, kIsdbTTuner, {B::Play, B::Stop, B::Record}, false, false, true, true, true, false, true},
      {"running DTMB tuner", 3, true, kDtmbTuner, {B::Play, B::Stop, B::Record}, false, false, true, true, true, false, true},
      {"stopped DVB-T tuner", 1, true, kDvbTTuner, {B::Play, B::Stop}, false, false, false, true, false, false, false},
      {"recording locks", 4, true, kDvbTTuner, {B::Play, B::RecordingLock}, false, true, true, false, false, false, false},
      {"record needs running", 1, true, kTsFile, {B::Play, B::Record}, true, false, false, false, false, false, false},
      {"time-shift active", 3, true, kIsdbTTuner, {B::TimeShiftActive}, false, false, true, true, false, true, true},
      {"time-shift follows its flag", 3, true, kIsdbTTuner, {B::TimeShift}, false, false, true, true, false, true, true},
      {"unknown state", 7, true, kTsFile, {B::Play}, true, false, false, false, false, false, false},
  };
  CMainWnd& w = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.currentState = c.state;
    player.stateKnown = c.stateKnown;
    player.currentType = c.sourceType;
    // The channel list is disabled before each event, so its expected value comes from this event
    // and not from whatever the previous case left.
    w.EnableButton(cmd::kChannelList, false);
    VexoEventEnableButton e;
    for (unsigned f : c.flags) e.SetButtonEnabled(f, true);
    // The window returns false for this event in every case.
    EXPECT_FALSE(w.Event(&e));
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kPlay)), c.play);
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kStop)), c.stop);
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kSnapshot)), c.snapshot);
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kChannelList)), c.channelList);
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kRecord)), c.record);
    EXPECT_EQ(plat::isWindowEnabled(w.button(cmd::kTimeShift)), c.timeShift);
    // The pause look is checked only when the state is known and non-zero.
    if (c.state != 0 && c.stateKnown) {
      EXPECT_EQ(w.playShowsPause(), c.pauseLook);
    }
    // The record and time-shift stop looks follow their flags directly, whatever the state or
    // source.
    EXPECT_EQ(w.recordShowsStop(), e.GetButtonEnabled(B::RecordingLock));
    EXPECT_EQ(w.timeShiftShowsStop(), e.GetButtonEnabled(B::TimeShiftActive));
  }
  // The pause look shows the pause images on the play button.
  player.currentState = 2;
  player.stateKnown = true;
  player.currentType = kTsFile;
  VexoEventEnableButton e;
  e.SetButtonEnabled(B::PlayShowsPause, true);
  w.Event(&e);
  ASSERT_TRUE(w.playShowsPause());
  EXPECT_EQ(pixelAt(centre(kButtons[1]).x, centre(kButtons[1]).y), colour(9));
}

TEST_F(MainWindowTest, FullScreenOnAndOff) {
  CMainWnd& w = create();
  // Runs once without and once with a signal warning: Quality2 raises the warning and Quality0
  // clears it.
  for (const bool warning : {false, true}) {
    SCOPED_TRACE(warning);
    player.calls.clear();
    VexoEventSignalQuality q(warning ? VexoEventSignalQuality::Quality2 : VexoEventSignalQuality::Quality0);
    w.Event(&q);
    // A null event must be tolerated between the others.
    w.Event(nullptr);
    plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
    EXPECT_TRUE(w.fullScreen());
    // Entering full screen shows the video first, then writes engine setting 23: 1 without a
    // warning and 0 with one.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"ShowVideo 1", warning ? "Set 23=0" : "Set 23=1"}));
    EXPECT_FALSE(plat::isWindowVisible(w.button(cmd::kPlay)));
    // The window covers the whole 800x480 screen, and the buttons are hidden.
    EXPECT_EQ(plat::windowRect(w.window()), (plat::Rect{0, 0, 800, 480}));
    EXPECT_EQ(pixelAt(100, 100), 0u);  // nothing painted over the video

    player.calls.clear();
    plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOff, 0), 0);
    EXPECT_FALSE(w.fullScreen());
    // Leaving full screen always hides the video and writes 0, whatever the warning.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"ShowVideo 0", "Set 23=0"}));
    EXPECT_TRUE(plat::isWindowVisible(w.button(cmd::kPlay)));
    EXPECT_EQ(pixelAt(100, 100), colour(1));
  }
  // After the loop the window is in window mode, so the toggle event enters full screen; the event
  // still returns false.
  VexoEventToggleFullScreen t;
  EXPECT_FALSE(w.Event(&t));
  EXPECT_TRUE(w.fullScreen());
  // The shell switches the video output directly.
  player.calls.clear();
  // The lParam value is written straight into setting 23, with no ShowVideo call.
  plat::sendMessage(w.window(), kMsgSetVideoOutput, 0, 1);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"Set 23=1"}));
}

TEST_F(MainWindowTest, DoubleSizeAboveSixHundredLinesFullScreenOtherwise) {
  const struct {
    int height;
    bool reloads, fullScreen;
  } cases[] = {{600, false, true}, {601, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    // Both cases use a width of 1024, so only the height decides the outcome.
    plat::setScreenSize(plat::Size{1024, c.height});
    // Reloading restores the normal document, because the 601 case or an earlier test may have
    // left another one loaded.
    ASSERT_TRUE(reload(dir(0), skin::kMainDocumentNormal));
    reloads.clear();
    CMainWnd& w = create();
    // Moves the window off the origin so the test can check that resizing keeps the top-left
    // corner.
    plat::moveWindow(w.window(), plat::Rect{5, 7, 805, 487});
    plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kDoubleSize, 0), 0);
    EXPECT_EQ(w.fullScreen(), c.fullScreen);
    EXPECT_EQ(w.doubleSize(), c.reloads);
    if (c.reloads) {
      EXPECT_EQ(reloads, (std::vector<plat::String16>{u"skinA\\" + plat::String16(skin::kMainDocumentDouble)}));
      EXPECT_EQ(plat::windowRect(w.window()), (plat::Rect{5, 7, 1005, 647}));  // corner kept, new size
      // And back to normal size.
      plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kDoubleSize, 0), 0);
      EXPECT_FALSE(w.doubleSize());
      // Toggling back reloads the normal document and shrinks the window to 800x480 from the same
      // corner.
      EXPECT_EQ(plat::windowRect(w.window()), (plat::Rect{5, 7, 805, 487}));
    } else {
      EXPECT_TRUE(reloads.empty());
    }
    // Each case builds and destroys its own window.
    wnd.reset();
  }
}

TEST_F(MainWindowTest, SkinChangeWaitsForTheEndOfFullScreen) {
  CMainWnd& w = create();
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
  VexoEventChangeSkin change(1);
  // In full screen the event is consumed but the reload is held back. The choice is still stored
  // as LastSkin, and the settings are flushed at least once.
  EXPECT_TRUE(w.Event(&change));
  EXPECT_TRUE(reloads.empty());
  EXPECT_TRUE(w.skinChangePending());
  EXPECT_EQ(settings.dwords["/Setting/LastSkin"], 1u);
  EXPECT_GE(settings.saves, 1);

  // Leaving full screen applies the pending change: skin B's normal document is reloaded and its
  // background painted.
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOff, 0), 0);
  EXPECT_FALSE(w.skinChangePending());
  EXPECT_EQ(reloads, (std::vector<plat::String16>{u"skinB\\" + plat::String16(skin::kMainDocumentNormal)}));
  EXPECT_EQ(pixelAt(400, 100), colour(6));  // skin B's background

  // In window mode the change is immediate; a skin without a document keeps the old one.
  reloads.clear();
  VexoEventChangeSkin back(0);
  EXPECT_TRUE(w.Event(&back));
  EXPECT_EQ(pixelAt(400, 100), colour(1));
  // Index 5 is beyond the two skins, so the skin A background stays.
  VexoEventChangeSkin bad(5);
  EXPECT_TRUE(w.Event(&bad));
  EXPECT_EQ(pixelAt(400, 100), colour(1));
}

TEST_F(MainWindowTest, SkinBroadcastCarriesTheNewDocumentToGrandchildren) {
  // The class procedure is a captureless lambda, so it reaches this test's vector through a static
  // pointer. The pointer is reset at the end so later messages to this class record nothing.
  static std::vector<plat::LParam>* seen = nullptr;
  std::vector<plat::LParam> received;
  seen = &received;
  // Window classes stay registered across tests, so only the first run registers this one.
  if (!plat::isClassRegistered(u"MainWndTestChild")) {
    plat::WindowClass c;
    c.name = u"MainWndTestChild";
    c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
      // A battery message on the same number carries no document.
      if (m == controls::WM_SKINCHANGED && seen) seen->push_back(controls::IsSkinBroadcast(m, lp) ? lp : -1);
      return plat::defaultWindowProc(w, m, wp, lp);
    };
    plat::registerClass(c);
  }
  CMainWnd& w = create();
  plat::CreateWindowParams p;
  p.className = u"MainWndTestChild";
  p.style = plat::kStyleChild;
  p.parent = w.window();
  // A child of the main window, and below it a grandchild of the same class.
  const plat::Window child = plat::createWindow(p);
  p.parent = child;
  ASSERT_TRUE(plat::createWindow(p));
  plat::sendMessage(child, controls::WM_SKINCHANGED, 0, 0);  // the charging message
  VexoEventChangeSkin change(1);
  w.Event(&change);
  // The pointer is read after the change, because the reload replaced mainDoc with skin B's
  // document.
  const auto doc = reinterpret_cast<plat::LParam>(mainDoc.get());
  // -1 comes from the direct send to the child alone. The new document's pointer then arrives once
  // at the child and once at the grandchild.
  EXPECT_EQ(received, (std::vector<plat::LParam>{-1, doc, doc}));
  seen = nullptr;
}

TEST_F(MainWindowTest, SettingsAppliedAtStartAndWrittenBack) {
  // Stored settings are read at creation: always on top on, shuffle off.
  settings.bools["/Setting/AlwaysTop"] = true;
  settings.bools["/Setting/Shuffle"] = false;
  CMainWnd& w = create();
  EXPECT_TRUE(w.alwaysOnTop());
  EXPECT_FALSE(w.shuffle());
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kAlwaysTop, 0), 0);
  // Destroying the window writes the toggled always-on-top value back to the settings.
  wnd.reset();
  EXPECT_EQ(settings.bools["/Setting/AlwaysTop"], false);
  plat::sendMessage(plat::Window{}, plat::kMsgClose);
}

TEST_F(MainWindowTest, CommandTableGivesEachIdButtonAndKeyOnce) {
  std::set<uint16_t> ids;
  std::set<std::string_view> names;
  std::set<std::pair<uint32_t, uint32_t>> keys;
  // Each row is checked once. set::insert returns false in second on a repeat, which catches a
  // duplicate id, button name or key with modifiers.
  for (const CommandRow& row : commandTable()) {
    SCOPED_TRACE(row.id);
    EXPECT_TRUE(ids.insert(row.id).second) << "id twice";
    if (!row.button.empty()) {
      EXPECT_TRUE(names.insert(row.button).second) << "button twice";
      EXPECT_EQ(commandForButtonName(row.button), row.id);
    }
    if (row.accelerator.key != 0) {
      EXPECT_TRUE(keys.insert({row.accelerator.key, row.accelerator.modifiers}).second) << "key twice";
    }
    // findCommand must return the row's own address in the table, not a copy.
    EXPECT_EQ(findCommand(row.id), &row);
  }
  // Neither 0 nor 40099 has a row.
  EXPECT_EQ(findCommand(0), nullptr);
  EXPECT_EQ(findCommand(40099), nullptr);
  // Every key of the table reaches its command through the accelerator table.
  const plat::AcceleratorTable table = mainAccelerators();
  // keys holds each row's key once, so the counts match only if the accelerator table keeps every
  // row's key and adds none of its own.
  EXPECT_EQ(table.entries().size(), keys.size());
  for (const CommandRow& row : commandTable())
    if (row.accelerator.key != 0) {
      EXPECT_EQ(table.find(row.accelerator.key, row.accelerator.modifiers), row.id);
    }
}

TEST_F(MainWindowTest, UnknownAndUnhandledCommandsSayWhy) {
  CMainWnd& w = create();
  // Collects the debug lines written while it lives.
  plat::DebugCapture debug;
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(40099, 0), 0);
  EXPECT_TRUE(debug.contains("command 40099 is unknown"));
  debug.clear();
  // A command whose window is not built reaches no flow and says so.
  const CommandRow* unhandled = nullptr;
  // Keeps the last row that has no handler and is not gated on its button. If the table has no
  // such row, this part is skipped.
  for (const CommandRow& row : commandTable())
    if (!row.handler && !row.enabling.onlyWhenEnabled) unhandled = &row;
  if (unhandled) {
    plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(unhandled->id, 0), 0);
    // Only the prefix "command <id> " is checked, so the reason that follows can be worded freely.
    EXPECT_TRUE(debug.contains("command " + std::to_string(unhandled->id) + " ")) << unhandled->id;
  }
  // A gated command with a disabled button runs nothing and stays quiet.
  debug.clear();
  player.calls.clear();
  // kNextChannel is gated on its button. With the button disabled the command is dropped without a
  // debug line, unlike the unknown id above.
  w.EnableButton(cmd::kNextChannel, false);
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kNextChannel, 0), 0);
  EXPECT_TRUE(player.calls.empty());
  EXPECT_TRUE(debug.lines().empty());
}

TEST_F(MainWindowTest, VolumeCommandsGoThroughTheVolumePath) {
  struct Case {
    const char* what;
    uint16_t command;
    uint32_t volume, mute;  // before
    uint32_t volumeAfter, muteAfter;
  };
  // Volume steps by 10 within 0 to 100: up from 95 stops at 100, and down from 5 stops at 0. A
  // stored 150 counts as 100, so Ctrl+Left gives 90. The buttons unmute, the Ctrl variants keep
  // the mute state, and kMute only sets it.
  const Case cases[] = {
      {"mute button mutes", cmd::kMuteToggle, 50, 0, 50, 1},
      {"mute button unmutes", cmd::kMuteToggle, 50, 1, 50, 0},
      {"Ctrl+M mutes", cmd::kMute, 40, 0, 40, 1},
      {"Ctrl+M keeps muted", cmd::kMute, 40, 1, 40, 1},
      {"volume up button unmutes", cmd::kVolumeUp, 50, 1, 60, 0},
      {"volume up stops at 100", cmd::kVolumeUp, 95, 0, 100, 0},
      {"volume down button unmutes", cmd::kVolumeDown, 5, 1, 0, 0},
      {"Ctrl+Right keeps mute", cmd::kVolumeUpKeepMute, 30, 1, 40, 1},
      {"Ctrl+Left keeps mute", cmd::kVolumeDownKeepMute, 30, 0, 20, 0},
      {"a stored volume above range counts as full", cmd::kVolumeDownKeepMute, 150, 0, 90, 0},
  };
  CMainWnd& w = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Volume and mute are seeded in the engine map for each case, and each command reads them from
    // there.
    player.engine[kEngineSettingVolume] = c.volume;
    player.engine[kEngineSettingMute] = c.mute;
    player.calls.clear();
    plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(c.command, 0), 0);
    EXPECT_EQ(player.engine[kEngineSettingVolume], c.volumeAfter);
    EXPECT_EQ(player.engine[kEngineSettingMute], c.muteAfter);
    EXPECT_EQ(w.muted(), c.muteAfter != 0);
    // The session keeps what the user chose (save flag set).
    for (const std::string& call : player.calls) EXPECT_EQ(call.rfind("Save ", 0), 0u) << call;
  }

  // A volume panel takes the path over; the session is no longer written.
  struct Panel final : VolumeControl {
    void volumeUp() override { volume = std::min(volume + 10, 100); }
    void volumeDown() override { volume = std::max(volume - 10, 0); }
    void setMute(bool m) override { muted = m; }
    bool isMute() override { return muted; }
    int volume = 50;
    bool muted = false;
  } panel;
  w.setVolumeControl(&panel);
  player.calls.clear();
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kMuteToggle, 0), 0);
  plat::sendMessage(w.window(), plat::kMsgCommand, plat::packCommand(cmd::kVolumeUpKeepMute, 0), 0);
  // The toggle mutes the panel, and the keep-mute volume up raises 50 to 60 while it stays muted;
  // muted() now reads the panel.
  EXPECT_TRUE(panel.muted);
  EXPECT_EQ(panel.volume, 60);
  EXPECT_TRUE(w.muted());
  EXPECT_TRUE(player.calls.empty());
  // The panel lives on this function's stack while the window lives until TearDown, so it is
  // detached before it goes out of scope.
  w.setVolumeControl(nullptr);
}

TEST_F(MainWindowTest, SelectChannelIndexClearsTheWarningAndSelects) {
  CMainWnd& w = create();
  VexoEventSignalQuality warn(VexoEventSignalQuality::Quality2);
  w.Event(&warn);
  ASSERT_TRUE(w.signalWarning());
  player.calls.clear();
  // lParam carries the channel index; the signal warning is cleared as part of the selection.
  plat::sendMessage(w.window(), kMsgSelectChannelIndex, 0, 3);
  EXPECT_FALSE(w.signalWarning());
  EXPECT_EQ(player.calls, (std::vector<std::string>{"SelectChannelByIndex 3"}));
}

TEST_F(MainWindowTest, ServiceChangingAndScanBeginStartTheSearchSignal) {
  const struct {
    const char* what;
    bool fromEngineThread;
    bool scan;
  } cases[] = {{"service changing", false, false}, {"scan begin", false, true}, {"service changing on the engine thread", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMainWnd& w = create();
    EXPECT_FALSE(w.searchSignalRunning());
    // Sends the chosen event, which returns false, either on the test thread or on a separate
    // thread.
    auto send = [&w, scan = c.scan] {
      if (scan) {
        VexoEventScanBegin e;
        EXPECT_FALSE(w.Event(&e));
      } else {
        VexoEventServiceChanging e;
        EXPECT_FALSE(w.Event(&e));
      }
    };
    if (c.fromEngineThread) {
      // The thread is joined before the check, so the event has finished by then.
      std::thread engine(send);
      engine.join();
    } else {
      send();
    }
    EXPECT_TRUE(w.searchSignalRunning());
    // Runs whatever the event posted to the window's own thread.
    plat::pumpPendingMessages();
    // Each interval advances the step once, so the steps run 1, 2, 3 and then wrap to 0 after four
    // intervals.
    for (int step = 1; step <= 4; ++step) {
      clock.advance(kSearchSignalIntervalMs);
      plat::pumpPendingMessages();
      EXPECT_EQ(w.searchSignalStep(), step % 4);
    }
    wnd.reset();
  }
}

TEST_F(MainWindowTest, PreviewButtonShowsDataBroadcastImagesForIsdbT) {
  const struct {
    const char* what;
    uint32_t type;
    bool bml;
  } cases[] = {{"ISDB-T tuner", kIsdbTTuner, true},
               {"ISDB-T recording", zant::kSourceClassFile | zant::kStandardIsdbT | 1, true},
               {"DTMB tuner", kDtmbTuner, false},
               {"DVB-T tuner", kDvbTTuner, false},
               {"TS file", kTsFile, false},
               {"no source", kNoSource, false}};
  const SkinButtonEntry& preview = kButtons.back();
  ASSERT_EQ(preview.name, "IDC_BUTTON_PREVIEW");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player.currentType = c.type;
    // Each case gets a new window, built with the source type already set.
    create();
    EXPECT_EQ(pixelAt(centre(preview).x, centre(preview).y), colour(c.bml ? 5 : preview.colour));
    wnd.reset();
  }
}

TEST_F(MainWindowTest, CreationRegistersTheConfiguredAudioFileTypes) {
  const struct {
    const char* what;
    std::string items;
    std::vector<std::string> registered;
  } cases[] = {
      {"three types", R"(<Item name="SupportedAudioNum" value="3"/><Item name="AudioType0" value="mp3"/>
                          <Item name="AudioType1" value="aac"/><Item name="AudioType2" value="wma"/>)",
       {".mp3", ".aac", ".wma"}},
      {"a count beyond the items", R"(<Item name="SupportedAudioNum" value="2000000000"/><Item name="AudioType1" value="m4a"/>)",
       {".m4a"}},
      {"no list", "", {}},
  };
  // comm holds only a FilterListAudio window with this case's items.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    skin::SkinDocument comm;
    ASSERT_TRUE(comm.openMemory("<Skin><Window name=\"FilterListAudio\">" + c.items + "</Window></Skin>", dir(0)));
    player.calls.clear();
    MainWindowContext ctx = context();
    ctx.commConfig = &comm;
    wnd = std::make_unique<CMainWnd>(ctx);
    ASSERT_TRUE(wnd->Create());
    std::vector<std::string> registered;
    for (const std::string& call : player.calls)
      if (call.rfind("RegisterFileType ", 0) == 0) registered.push_back(call.substr(17));
    EXPECT_EQ(registered, c.registered);
    wnd.reset();
  }
}

TEST_F(MainWindowTest, FullScreenClosesTheSplash) {
  int closed = 0;
  MainWindowContext ctx = context();
  ctx.closeSplash = [&closed] { ++closed; };
  wnd = std::make_unique<CMainWnd>(ctx);
  ASSERT_TRUE(wnd->Create());
  EXPECT_EQ(closed, 0);
  plat::sendMessage(wnd->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOn, 0), 0);
  // Entering full screen closes the splash once, and leaving it does not call the hook again.
  EXPECT_EQ(closed, 1);
  plat::sendMessage(wnd->window(), plat::kMsgCommand, plat::packCommand(cmd::kFullScreenOff, 0), 0);
  EXPECT_EQ(closed, 1);
}

TEST_F(MainWindowTest, DialogEventsReachTheWindowsDialogs) {
  // The replacement procedure is captureless, so both the output vector and the previous procedure
  // must be static.
  static std::vector<std::string>* shown = nullptr;
  static plat::WindowProc previous;
  std::vector<std::string> messages;
  shown = &messages;
  MainWindowContext ctx = context();
  // Texts are returned unchanged, so the recorded messages are the text keys themselves.
  ctx.text = [](std::string_view key) { return plat::utf8ToUtf16(key); };
  wnd = std::make_unique<CMainWnd>(ctx);
  ASSERT_TRUE(wnd->Create());
  CMainWnd& w = *wnd;
  // Answer every modal box as soon as it is up, noting its text.
  previous = plat::setWindowProc(w.window(), [](plat::Window win, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == controls::kMsgDialogNotify && lp == 1 && shown) {
      const plat::Window d = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle);
      if (controls::DialogRequest* r = controls::MessageDialogRequest(d); r && r->modal) {
        shown->push_back(plat::utf16ToUtf8(r->message));
        controls::EndMessageDialog(d, 1);
      }
    }
    return plat::callWindowProc(previous, win, m, wp, lp);
  });
  VexoEventCAStatusUpdated ca(zant::kCANoAuthorization);
  EXPECT_FALSE(w.Event(&ca));
  VexoEventParentalBlocked block;
  EXPECT_FALSE(w.Event(&block));
  player.calls.clear();
  // The disk-size limit stops the recording, and StopRecord is the first player call, as well as
  // showing its box.
  VexoEventRecordLimitExceed limit(VexoEventRecordLimitExceed::DiskSizeLimit);
  EXPECT_FALSE(w.Event(&limit));
  EXPECT_EQ(messages, (std::vector<std::string>{"/CAErrorDlg/NoAuthorization", "/ContentBlockDlg/Blocked",
                                                "/RecordLimitExceedDialog/DiskSizeLimit"}));
  EXPECT_EQ(player.calls.front(), "StopRecord");

  auto alarm = McPtr<testing::FakeAlarm>::adopt(
      new testing::FakeAlarm(5, true, zant::kSourceClassLive | zant::kStandardIsdbT, zant::kAlarmKindEarthquake, {2732}, {}));
  // The extra reference is the event's, which the dialogs release, so the count returns to 1, the
  // McPtr's own.
  alarm->addRef();
  // The pointer is cast to the interface before void*, so the event carries the interface's
  // address for the window to cast back.
  VexoEventEmergencyAlarm event(static_cast<void*>(static_cast<IZantEmergencyAlarm*>(alarm->exposed())));
  EXPECT_FALSE(w.Event(&event));
  // The alarm box is not modal, so it is not recorded; it stays open in the alarm table.
  EXPECT_EQ(w.dialogs()->openAlarms(), 1u);
  EXPECT_EQ(alarm->refCount(), 1);
  // The procedure is restored before destruction, so no later message reaches the vector after it
  // goes out of scope.
  shown = nullptr;
  plat::setWindowProc(w.window(), previous);
  wnd.reset();  // the alarm dialog goes with the window
  EXPECT_FALSE(plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle));
}

}  // namespace
}  // namespace tunora::mainwnd

// The session adapter over a real session that has no engine: every call
// fails, and each failure is written as a debug line instead of being dropped.
namespace tunora::mainwnd {
namespace {

TEST(SessionPlayerAdapter, FailedSessionCallsAreReported) {
  IVexoCmnPlayerSession* raw = nullptr;
  // Creation succeeds even with no engine. adopt takes over the reference returned through raw.
  ASSERT_EQ(CoCreateVexoCmnPlayerSession(&raw), plat::S_OK);
  ASSERT_NE(raw, nullptr);
  auto session = McPtr<IVexoCmnPlayerSession>::adopt(raw);
  SessionPlayer player(session.get());
  const struct {
    const char* call;
    std::function<void()> run;
  } cases[] = {
      {"NextChannel failed", [&] { player.nextChannel(); }},
      {"PreviousChannel failed", [&] { player.previousChannel(); }},
      {"ShowVideo(0) failed", [&] { player.showVideo(false); }},
      {"SetSettingDWORD failed", [&] { player.setEngineSetting(zant::kSetMute, 1); }},
  };
  // A fresh capture for each case, so a line from an earlier call cannot satisfy a later case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    plat::DebugCapture capture;
    c.run();
    EXPECT_TRUE(capture.contains(c.call));
  }
}

}  // namespace
}  // namespace tunora::mainwnd
