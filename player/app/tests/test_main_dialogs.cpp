// The main window's dialogs over a test dialog skin on the headless screen:
// alarm texts and the table of open alarm dialogs, the CA and parental
// boxes, and the video rule of nested boxes. Modal boxes are answered from
// the parent's side when they report that they are shown, as a user's tap
// would answer them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/main_dialogs.h"
#include "app/skin/image_cache.h"
#include "controls/message_dialog.h"
#include "plat/clock.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/message.h"
#include "plat/window.h"
#include "fake_alarm.h"
#include "skin_fixture.h"
#include "vexo/mc.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

using testing::FakeAlarm;

constexpr uint32_t kIsdbT = zant::kSourceClassLive | zant::kStandardIsdbT;
constexpr uint32_t kCmmb = zant::kSourceClassLive | zant::kStandardCmmb;

McPtr<FakeAlarm> alarm(uint32_t id, bool active, uint32_t type = kIsdbT, uint32_t kind = zant::kAlarmKindEarthquake,
                       std::vector<uint32_t> areas = {2732}, std::vector<std::u16string> texts = {}) {
  return McPtr<FakeAlarm>::adopt(new FakeAlarm(id, active, type, kind, std::move(areas), std::move(texts)));
}


constexpr char kDialogXml[] =
    "<Skin><Window name=\"DialogWindow\"><Item name=\"ChListBkImgRect\" value=\"0,0,400,200\"/>"
    "<Item name=\"DeclareTextRect\" value=\"20,20,360,100\"/><Item name=\"OKBtNumt\" value=\"1\"/>"
    "<Item name=\"OKBtRect0\" value=\"120,140,160,50\"/></Window></Skin>";

class MainDialogsTest : public ::testing::Test {
 protected:
  static inline MainDialogsTest* self = nullptr;

  void SetUp() override {
    self = this;
    screen.install();
    ASSERT_TRUE(skin.openMemory(kDialogXml, dev.progDevice()));
    if (!plat::isClassRegistered(u"MainDialogsTestWindow")) {
      plat::WindowClass c;
      c.name = u"MainDialogsTestWindow";
      c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        if (m == controls::kMsgDialogNotify && self) {
          if (self->dialogs) self->dialogs->dialogNotify(wp, lp);
          if (lp == 1) self->shown();
        }
        return plat::defaultWindowProc(w, m, wp, lp);
      };
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"MainDialogsTestWindow";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 0, 800, 480};
    window = plat::createWindow(p);
    MainDialogs::Services s;
    s.window = window;
    s.text = [](std::string_view key) { return u"[" + plat::utf8ToUtf16(key) + u"]"; };
    s.skin = &skin;
    s.videoShown = [this] { return video; };
    s.showVideo = [this](bool on) {
      video = on;
      videoCalls.push_back(on);
    };
    dialogs = std::make_unique<MainDialogs>(s);
  }
  void TearDown() override {
    dialogs.reset();
    plat::destroyWindow(window);
    plat::pumpPendingMessages();
    self = nullptr;
  }
  // A dialog of ours reported itself shown: note it (modal ones only carry
  // the message we read here) and run what the test asked for.
  void shown() {
    for (plat::Window w = plat::findWindow(controls::kMessageDialogClass, controls::kMessageDialogTitle); w;
         w = plat::Window{}) {
      if (controls::DialogRequest* r = controls::MessageDialogRequest(w)) {
        if (r->modal) {
          shownMessages.push_back(plat::utf16ToUtf8(r->message));
          if (answer) answer(w);
          controls::EndMessageDialog(w, 1);
        }
      }
    }
  }
  void post(const McPtr<FakeAlarm>& a) {
    a->addRef();  // the event's reference, which the dialogs release
    dialogs->emergencyAlarm(a->exposed());
    plat::pumpPendingMessages();
  }

  skin::testing::TempDevice dev;
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinDocument skin;
  plat::Window window;
  std::unique_ptr<MainDialogs> dialogs;
  bool video = true;
  std::vector<bool> videoCalls;
  std::vector<std::string> shownMessages;
  std::function<void(plat::Window)> answer;
};

TEST_F(MainDialogsTest, AlarmTexts) {
  std::vector<uint32_t> many(300, 2732);
  std::u16string longText(400, u'x');
  const struct {
    const char* what;
    McPtr<FakeAlarm> alarm;
    std::string title, message;
  } cases[] = {
      {"earthquake in Tokyo and Kanagawa", alarm(1, true, kIsdbT, zant::kAlarmKindEarthquake, {2732, 1388}),
       "[/EmergencyAlarmDlg/EarthQuake]",
       "[/EmergencyAlarmDlg/EarthQuake] [/EmergencyAlarmDlg/AffectedArea]:[/Japan/Tokyo] [/Japan/Kanagawa] "},
      {"tsunami", alarm(1, true, kIsdbT, zant::kAlarmKindTsunami, {882}), "[/EmergencyAlarmDlg/Tsunami]",
       "[/EmergencyAlarmDlg/Tsunami] [/EmergencyAlarmDlg/AffectedArea]:[/Japan/Okinawa] "},
      {"other kind: no title", alarm(1, true, kIsdbT, 0x10009, {845}), "",
       " [/EmergencyAlarmDlg/AffectedArea]:[/EmergencyAlarmDlg/LocalArea] "},
      {"unknown area: empty name", alarm(1, true, kIsdbT, zant::kAlarmKindEarthquake, {4095}),
       "[/EmergencyAlarmDlg/EarthQuake]", "[/EmergencyAlarmDlg/EarthQuake] [/EmergencyAlarmDlg/AffectedArea]: "},
      {"CMMB with a text", alarm(1, true, kCmmb, 0, {}, {u"Flood warning", u"second"}), "", "Flood warning"},
      {"CMMB without a text", alarm(1, true, kCmmb, 0, {}, {}), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MainDialogs::AlarmText t = dialogs->alarmText(*c.alarm->exposed());
    EXPECT_EQ(plat::utf16ToUtf8(t.title), c.title);
    EXPECT_EQ(plat::utf16ToUtf8(t.message), c.message);
  }
  // Bounds: 64 area names at most; a CMMB text longer than the buffer is cut.
  const auto areas = dialogs->alarmText(*alarm(1, true, kIsdbT, zant::kAlarmKindEarthquake, many)->exposed());
  size_t names = 0;
  for (size_t at = 0; (at = areas.message.find(u"[/Japan/Tokyo]", at)) != std::u16string::npos; ++at) ++names;
  EXPECT_EQ(names, kMaxAlarmAreas);
  const auto cmmb = dialogs->alarmText(*alarm(1, true, kCmmb, 0, {}, {longText})->exposed());
  EXPECT_EQ(cmmb.message, longText.substr(0, kMaxAlarmText));
}

TEST_F(MainDialogsTest, OneDialogPerAlarmIdUntilItsEnd) {
  const auto first = alarm(11, true);
  post(first);
  post(alarm(12, true, kIsdbT, zant::kAlarmKindTsunami, {1388}));
  EXPECT_EQ(dialogs->openAlarms(), 2u);
  const plat::Window w11 = dialogs->alarmDialog(11), w12 = dialogs->alarmDialog(12);
  ASSERT_TRUE(w11);
  ASSERT_TRUE(w12);
  EXPECT_EQ(first->refCount(), 1);  // the event's reference was released
  EXPECT_TRUE(videoCalls.empty());   // alarms leave the video on

  // The same id again updates its dialog instead of adding one.
  post(alarm(11, true, kIsdbT, zant::kAlarmKindEarthquake, {1388}));
  EXPECT_EQ(dialogs->openAlarms(), 2u);
  EXPECT_EQ(dialogs->alarmDialog(11), w11);
  EXPECT_NE(controls::MessageDialogRequest(w11)->message.find(u"[/Japan/Kanagawa]"), std::u16string::npos);

  // The end of one alarm closes only its own; an unknown id changes nothing.
  post(alarm(11, false));
  EXPECT_FALSE(plat::windowExists(w11));
  EXPECT_TRUE(plat::windowExists(w12));
  post(alarm(99, false));
  EXPECT_EQ(dialogs->openAlarms(), 1u);

  // A dialog that closes itself leaves the table; its later end is harmless.
  for (int s = 0; s < 6; ++s) {
    clock.advance(1000);
    plat::pumpPendingMessages();
  }
  EXPECT_FALSE(plat::windowExists(w12));
  EXPECT_EQ(dialogs->openAlarms(), 0u);
  post(alarm(12, false));
  EXPECT_EQ(dialogs->openAlarms(), 0u);
}

TEST_F(MainDialogsTest, CaStatusAndParentalBlock) {
  const struct {
    uint32_t status;
    std::vector<std::string> shown;
  } cases[] = {
      {0, {}},
      {0x80000000u, {"[/CAErrorDlg/UnknownError]"}},
      {zant::kCANoCard, {"[/CAErrorDlg/HardwareError]"}},
      {zant::kCANoAuthorization, {"[/CAErrorDlg/NoAuthorization]"}},
      {zant::kCADeviceNotMatched, {"[/CAErrorDlg/CADeviceNotMatched]"}},
      {zant::kCAForbidden, {"[/CAErrorDlg/Forbidded]"}},
      {0x80000005u, {""}},
      {7, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    shownMessages.clear();
    dialogs->caStatus(c.status);
    EXPECT_EQ(shownMessages, c.shown);
  }
  // A block that arrives while the block box is up adds no second box.
  shownMessages.clear();
  int inner = 0;
  answer = [&](plat::Window) {
    if (inner++ == 0) dialogs->parentalBlock();
  };
  dialogs->parentalBlock();
  EXPECT_EQ(shownMessages, (std::vector<std::string>{"[/ContentBlockDlg/Blocked]"}));
  answer = nullptr;
  dialogs->parentalBlock();  // and once it is closed, the next block shows again
  EXPECT_EQ(shownMessages.size(), 2u);
}

TEST_F(MainDialogsTest, NestedBoxesHideTheVideoOnceAndRestoreWhatWasThere) {
  const struct {
    const char* what;
    bool videoBefore;
    bool hide;
    std::vector<bool> calls;
  } cases[] = {
      {"video on", true, true, {false, true}},
      {"video off stays off", false, true, {}},
      {"a box that keeps the video", true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    video = c.videoBefore;
    videoCalls.clear();
    shownMessages.clear();
    int depth = 0;
    answer = [&](plat::Window) {
      if (depth++ == 0) {
        EXPECT_EQ(video, c.videoBefore && !c.hide);
        dialogs->messageBoxKeys("/T", "/Inner", "/OK", c.hide);  // a box inside the box
      }
    };
    dialogs->messageBoxKeys("/T", "/Outer", "/OK", c.hide);
    EXPECT_EQ(shownMessages, (std::vector<std::string>{"[/Outer]", "[/Inner]"}));
    EXPECT_EQ(videoCalls, c.calls);
    EXPECT_EQ(video, c.videoBefore);
    EXPECT_EQ(dialogs->modalDepth(), 0);
  }
  answer = nullptr;
}

}  // namespace
}  // namespace tunora::mainwnd
