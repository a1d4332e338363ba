// The programme guide, its information window and its video window over the
// real session on the simulated engine; the main window's path to the guide
// when channelskin.xml asks for "ESG". Pictures: guide*.png.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "chlist_fixture.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "windows/chlist/esg_window.h"
#include "windows/chlist/event_list.h"
#include "windows/chlist/julian_day.h"

namespace tunora::windows {
namespace {

// A programme without broadcast times.
class TimelessProgramme final : public McObject<IZantProgramme> {
 public:
  Status GetId(uint32_t* id) override {
    *id = 7;
    return plat::S_OK;
  }
  Status GetChannel(IZantChannel**) override { return plat::E_NOTIMPL; }
  Status GetTitle(char16_t* b, uint32_t c) override { return zant::copyTextCapacity(u"特集", b, c); }
  Status GetDescription(char16_t* b, uint32_t c) override { return zant::copyTextCapacity(u"", b, c); }
  Status GetTimes(IZantEnum**) override { return plat::E_FAIL; }
  Status GetRating(uint32_t*, uint32_t*) override { return plat::E_NOTIMPL; }
};

// Fixture that builds a VexoESGWindow over the live session. `mode` and `shown` are read and
// written by the lambdas that context() installs, so a test can change `mode` after building a
// context and still see every showVideo call in order.
class GuideTest : public testing::LiveSessionTest {
 protected:
  // The guide is destroyed before the base fixture's TearDown runs, so the channel and events it
  // holds are released first.
  void TearDown() override {
    guide_.reset();
    testing::LiveSessionTest::TearDown();
  }
  // `mainDoc` lets a test put in its own main skin document, as the video test does with a BMP
  // picture. The other documents, the session and the text always come from the fixture.
  GuideContext context(skin::SkinDocument* mainDoc = nullptr) {
    GuideContext g;
    g.mainDocument = mainDoc ? mainDoc : ui.doc(skin::SkinDoc::Main);
    g.commConfig = ui.doc(skin::SkinDoc::CommConfig);
    g.session = channels_.get();
    g.text = testing::englishText;
    // Both lambdas capture `this`, so a context must not outlive the fixture. sessionMode reads
    // `mode` on each call, not when the context is built.
    g.sessionMode = [this] { return mode; };
    g.showVideo = [this](bool show) { shown.push_back(show); };
    return g;
  }
  // ASSERT_TRUE inside a void helper only returns from make(), so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void make() {
    guide_ = std::make_unique<VexoESGWindow>(context());
    ASSERT_TRUE(guide_->Create());
    guide_->SetRect(plat::Rect{0, 0, 800, 480});
  }

  uint32_t mode = 0;
  std::vector<bool> shown;
  std::unique_ptr<VexoESGWindow> guide_;
};

// The second channel is selected before the guide is made, so the guide starts on it.
TEST_F(GuideTest, ShowsTodaysEventsOfTheCurrentChannelAndTheirInformation) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  ASSERT_NO_FATAL_FAILURE(make());
  guide_->Show();
  plat::pumpPendingMessages();
  // More than three rows guarantees that the row at top + 2, tapped below, exists.
  ASSERT_GT(guide_->rowCount(), 3);
  EXPECT_EQ(ChannelId(guide_->channel()), idAt(1));
  // LocalNow(0) is local time with no offset. Each row's start day of the month must match it, so
  // no row comes from another day.
  const plat::SystemTime now = LocalNow(0);
  for (int32_t i = 0; i < guide_->rowCount(); ++i) {
    const auto start = EventStart(guide_->rowEvent(i)).value();
    EXPECT_EQ(start.day, now.day) << i;
  }
  ui.shoot("guide.png");
  // It opens at the programme on air.
  const int32_t top = static_cast<int32_t>(plat::sendMessage(guide_->list(), controls::LB_GETTOPINDEX));
  const int32_t onAir = static_cast<int32_t>(plat::sendMessage(guide_->list(), controls::LB_GETCURSEL));
  ASSERT_GE(onAir, 0);
  // The selected row is the one on air, so its end must lie after now.
  const auto end = plat::systemTimeToFileTime(EventEnd(guide_->rowEvent(onAir)).value()).value();
  EXPECT_GT(end, plat::systemTimeToFileTime(now).value());
  // A touch on the third row button shows its information.
  const plat::Rect row = plat::windowRect(controls::ButtonListRow(guide_->list(), 2));
  // The tap goes to the centre of the row button's window rectangle, which is in screen
  // coordinates.
  plat::injectTap(plat::Point{(row.left + row.right) / 2, (row.top + row.bottom) / 2});
  plat::pumpPendingMessages();
  EXPECT_TRUE(plat::isWindowVisible(guide_->info().window()));
  const int32_t chosen = top + 2;
  IZantProgramme* event = guide_->rowEvent(chosen);
  const auto start = EventStart(event).value();
  char16_t title[261] = {};
  ASSERT_EQ(event->GetTitle(title, 261), plat::S_OK);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d ", start.hour, start.minute);
  // The label is the zero-padded start time, a space, then the title. For example, a 9:05 start
  // with title T gives "09:05 T".
  EXPECT_EQ(guide_->info().eventLabel(), plat::utf8ToUtf16(time) + title);
  EXPECT_FALSE(guide_->info().infoLabel().empty());
  EXPECT_EQ(plat::windowText(guide_->info().window()), u"Program guide");
  ui.shoot("guide_info.png");
  // A refill keeps the chosen row.
  VexoEventServiceChanged changed;
  // A service change refills the list, and the selection must stay on the row chosen by the tap.
  guide_->Event(&changed);
  EXPECT_EQ(plat::sendMessage(guide_->list(), controls::LB_GETCURSEL), chosen);
  // Exit on the information window, then on the guide.
  plat::sendMessage(guide_->info().window(), plat::kMsgCommand, plat::packCommand(kInfoExitId, 0), 0);
  EXPECT_FALSE(plat::isWindowVisible(guide_->info().window()));
  plat::sendMessage(guide_->window(), plat::kMsgCommand, plat::packCommand(kGuideExitId, 0), 0);
  EXPECT_FALSE(plat::isWindowVisible(guide_->window()));
}

TEST_F(GuideTest, EventLabelHasTheStartTimeWhenThereIsOne) {
  // adopt takes over the reference the new object was created with.
  auto timeless = McPtr<IZantProgramme>::adopt((new TimelessProgramme)->exposed());
  // GetTimes fails here, so the label is the title alone. A null programme gives an empty string.
  EXPECT_EQ(VexoESGWindow::EventLabel(timeless.get()), u"特集");
  EXPECT_EQ(VexoESGWindow::EventLabel(nullptr), u"");
}

TEST_F(GuideTest, ScanEndWhileHiddenReleasesTheChannelAndEvents) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(2), plat::S_OK);
  ASSERT_NO_FATAL_FAILURE(make());
  guide_->Show();
  auto current = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
  // The reference count is taken while the shown guide holds the current channel.
  const uint32_t held = testing::refs(current.get());
  // The guide is hidden first, so the scan end arrives while it is not visible.
  guide_->Hide();
  VexoEventScanEnd scanEnd;
  guide_->Event(&scanEnd);
  EXPECT_EQ(guide_->rowCount(), 0);
  EXPECT_EQ(guide_->channel(), nullptr);
  const uint32_t after = testing::refs(current.get());
  // The scan end must drop the guide's references. Destroying the guide afterwards must then
  // change nothing, which shows it held none.
  EXPECT_LT(after, held);
  guide_.reset();
  EXPECT_EQ(testing::refs(current.get()), after);
}

TEST_F(GuideTest, VideoWindowFollowsTheSignalOnItsOwnThread) {
  // Mode 2 at creation: low signal at once, video hidden.
  mode = 2;
  GuideContext g = context();
  plat::WindowClass host;
  host.name = u"GuideVideoHost";
  host.proc = plat::defaultWindowProc;
  // The class is registered only once per process, because another run in the same process may
  // reach this line again.
  if (!plat::isClassRegistered(host.name)) plat::registerClass(host);
  plat::CreateWindowParams p;
  p.className = host.name;
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = plat::Rect{0, 0, 800, 480};
  // Top-level host window. Both video windows below are created as its children.
  const plat::Window top = plat::createWindow(p);
  {
    // The block scope destroys this video window before the second one is built.
    VexoESGVideoWindow video(g);
    ASSERT_TRUE(video.Create(top, plat::Rect{200, 100, 600, 340}));
    EXPECT_TRUE(video.hasImage());
    EXPECT_TRUE(video.lowSignal());
    // Create in mode 2 calls showVideo(false) exactly once.
    EXPECT_EQ(shown, std::vector<bool>{false});
    ui.shoot("guide_video_low.png");
    struct Step {
      VexoEventSignalQuality::Quality quality;
      bool low;
      std::vector<bool> calls;
    };
    // Quality2 means low and Quality0 means not low. Quality1 keeps the current state. showVideo
    // is called only when the low state flips, so `calls` grows only on the second and fourth
    // steps.
    const Step steps[] = {
        {VexoEventSignalQuality::Quality2, true, {false}},          // already low: nothing
        {VexoEventSignalQuality::Quality0, false, {false, true}},   // back: video shown
        {VexoEventSignalQuality::Quality1, false, {false, true}},   // 1 changes nothing
        {VexoEventSignalQuality::Quality2, true, {false, true, false}},
    };
    for (const Step& s : steps) {
      // The engine's thread sends it; the window applies it on its own.
      const bool before = video.lowSignal();
      // Event runs on a separate thread. The new state must appear only after the window's own
      // thread pumps its messages.
      std::thread engine([&] {
        VexoEventSignalQuality e(s.quality);
        video.Event(&e);
      });
      engine.join();
      EXPECT_EQ(video.lowSignal(), before);  // nothing changed on the engine's thread
      plat::pumpPendingMessages();
      EXPECT_EQ(video.lowSignal(), s.low);
      EXPECT_EQ(shown, s.calls);
    }
  }
  // A picture that is not a PNG is not taken.
  const std::string xml =
      "<Skin><Picture><Item id=\"1\" value=\"img\\\\low.bmp\"/></Picture>"
      "<Window name=\"ControlPanelWindow\"><Item name=\"CPWndLowSignalImg\" value=\"1\"/></Window></Skin>";
  // The skin names only a BMP file for the low-signal picture. With it the video window must
  // report no image.
  skin::SkinDocument bmp;
  ASSERT_TRUE(bmp.openMemory(xml, ui.doc(skin::SkinDoc::Main)->directory()));
  GuideContext other = context(&bmp);
  // With mode 0 the second window starts out of low signal.
  mode = 0;
  VexoESGVideoWindow video(other);
  ASSERT_TRUE(video.Create(top, plat::Rect{0, 0, 100, 100}));
  EXPECT_FALSE(video.hasImage());
  EXPECT_FALSE(video.lowSignal());
  plat::destroyWindow(top);
}

TEST_F(GuideTest, MainWindowShowsTheGuideForTheEsgStyle) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  // channelskin.xml with the guide style.
  skin::SkinDocument* shipped = ui.doc(skin::SkinDoc::Channel);
  const auto host = plat::toHostPath(shipped->directory() + shipped->fileName());
  ASSERT_TRUE(host);
  std::ifstream in(*host, std::ios::binary);
  // Reads the shipped channel skin byte for byte, so the in-memory copy matches the file except
  // for the replaced attribute.
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  const std::string from = "name=\"ChannelListStyle\" value=\"ChannelList\"";
  // The shipped file must contain the ChannelList style. Only its first occurrence is changed to
  // ESG.
  ASSERT_NE(xml.find(from), std::string::npos);
  xml.replace(xml.find(from), from.size(), "name=\"ChannelListStyle\" value=\"ESG\"");
  skin::SkinDocument esg;
  // The copy is opened against the shipped directory, so paths inside it resolve as they do for
  // the file.
  ASSERT_TRUE(esg.openMemory(xml, shipped->directory()));

  mainwnd::SessionPlayer player(session_.get());
  mainwnd::MainWindowContext c;
  mainwnd::bindSkinSet(c, *ui.skins);
  c.channelSkin = &esg;
  c.player = &player;
  c.text = testing::englishText;
  auto wnd = std::make_unique<mainwnd::CMainWnd>(c);
  ASSERT_TRUE(wnd->Create());
  ASSERT_EQ(session_->Play(0), plat::S_OK);
  control_->Pump(nullptr);
  VexoEventEnableButton enable;
  // The channel-list command is sent only after the main window has had VexoEventEnableButton.
  wnd->Event(&enable);
  plat::sendMessage(wnd->window(), plat::kMsgCommand, plat::packCommand(mainwnd::cmd::kChannelList, 0), 0);
  plat::pumpPendingMessages();
  // For the ESG style, the main window's channel list must be the guide class, not the plain
  // channel list.
  auto* guide = dynamic_cast<VexoESGWindow*>(wnd->channelList());
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(plat::isWindowVisible(guide->window()));
  EXPECT_GT(guide->rowCount(), 0);
  ui.shoot("guide_from_main.png");
  // The main window goes before the player and session it was given, which live longer in this
  // scope and the fixture.
  wnd.reset();
}

}  // namespace
}  // namespace tunora::windows
