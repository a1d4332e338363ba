// The update procedure end to end and its failure pages, driven by injected
// taps on the headless display with the simulated DVR on a pseudo-terminal.
// Every page is written to the screenshot folder.
#include "main_frame_fixture.h"

namespace dashlift::testing {
namespace {

constexpr plat::Pixel kBlack = 0;
// Masked to the low 24 bits, the same way pixelAt masks, so comparisons ignore the top byte.
const plat::Pixel kKey = plat::pixelFromColorRef(plat::kVideoKeyColor) & 0x00FFFFFF;

// The DVR's picture shows where the window holds the key colour: the first
// colour bar (light grey) at the left edge of the screen.
bool showsDvrPicture(plat::Pixel p) { return p != kKey && p != kBlack && (p & 0xFF) > 150; }

// An empty subclass so these tests run on the shared fixture under their own suite name.
class MainFrameTest : public MainFrameFixture {};

// Walks the whole procedure: state -1, power on, then states 0 to 5, then exit.
TEST_F(MainFrameTest, PowerOnToSuccessByTaps) {
  openFrame();
  settle();
  // State -1 is the first page, shown before the DVR is powered.
  EXPECT_EQ(frame->state(), -1);
  EXPECT_EQ(lineText(1), "1. 本体に外部電源を接続して下さい。");
  EXPECT_EQ(plat::utf16ToUtf8(frame->control(kIdNext)->text()), "Power On");
  EXPECT_EQ(pixelAt(5, 300), kBlack);  // the first page is black: no picture yet
  shot("state-1_start");

  // "Power On": the notice first, then the DVR is power-cycled and answers.
  tapThroughNotice(kIdNext, "notice_if_card");
  // Exactly one power cycle: the DVR driver target set in the fixture calls powerCycle once per
  // reset.
  EXPECT_EQ(dvrSim->powerCycles(), 1);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  settle();
  EXPECT_TRUE(frame->dvrAnswered());
  EXPECT_EQ(lineText(1), "3.“Next” ボタンを押下して下さい。");
  EXPECT_TRUE(scaler.showingVideo());
  // Pixel (5, 300) lies at the left edge. It counts as DVR picture when it is neither key colour
  // nor black and its low byte is above 150.
  EXPECT_TRUE(showsDvrPicture(pixelAt(5, 300))) << std::hex << pixelAt(5, 300);
  shot("state0_next");

  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  settle();
  EXPECT_EQ(lineText(1), "4. \"gp_card_upgrade.bin\" をSDカードに入れて下さい。");
  EXPECT_FALSE(visible(kIdUpdate));
  shot("state1_insert_card");

  // The user puts the card with the firmware file into the DVR.
  dvrSim->insertCard({true, "14.12.01.V0.02.00"});
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  shot("state1_update");

  tapButton(kIdUpdate);
  // Steps of 1 ms virtual time, so the window between 0 % and 100 % is not jumped over by one
  // large clock advance.
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 2 && frame->progress() > 0 && frame->progress() < 100; }, 1));
  plat::pumpPendingMessages();
  EXPECT_EQ(lineText(1), "ファームウェアをアップデートしている間は、本体の電源を切らないで下さい。");
  EXPECT_NE(lineText(2).find("Update Percent : "), std::string::npos);
  shot("state2_progress");

  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 3 && lineText(2) == "6. しばらくお待ち下さい。"; }, 1));
  shot("state3_wait");

  // Three seconds later the notice asks for the card.
  std::atomic<bool> answered{false};
  // The notice runs in its own modal loop, so a helper thread finds it, waits for its paint, has
  // the painting thread take a screenshot, then taps OK. Meanwhile pumpUntil on this thread keeps
  // messages flowing.
  std::thread answer([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    plat::Window notice;
    while (!(notice = plat::findWindow(kNotifyClassName, u"")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    waitPainted(notice, deadline);
    requestShot("notice_remove_card");
    // The same point every test taps to answer the notice with OK.
    display.tap(plat::Point{615 + 84, 405 + 33});
    answered = true;
  });
  // Steps of 100 ms virtual time cover the three-second notice timer in about thirty rounds.
  bool reached = pumpUntil([&] { return answered.load() && frame->state() == 4; }, 100);
  // Joined before the ASSERT: a failing ASSERT returns early, and destroying a still joinable
  // std::thread would terminate the process.
  answer.join();
  ASSERT_TRUE(reached);
  settle();
  EXPECT_EQ(lineText(2), "7. DVR用SDカード挿入口からSDカードを抜いて下さい。");
  EXPECT_TRUE(visible(kIdNext));
  shot("state4_remove_card");

  dvrSim->removeCard();
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 5; }));
  settle(2500);  // timer 261 repaints once more
  EXPECT_EQ(frame->dvrVersion(), "0.02.00");
  EXPECT_EQ(lineText(2), "ファームウェアのアップデート終了です。");
  EXPECT_EQ(plat::utf16ToUtf8(frame->control(-1)->text()), "DVR : V0.02.00");
  EXPECT_TRUE(visible(kIdExit));
  EXPECT_TRUE(showsDvrPicture(pixelAt(5, 300)));
  shot("state5_success");

  tapButton(kIdExit);
  ASSERT_TRUE(pumpUntil([&] { return !frame->window(); }));
  // The normal picture is back and the link is closed.
  EXPECT_FALSE(scaler.showingVideo());
  EXPECT_FALSE(frame->link().isOpen());
  // Two screenshots were taken on request of helper threads: notice_if_card and
  // notice_remove_card.
  EXPECT_EQ(noticeShots.size(), 2u);
}

TEST_F(MainFrameTest, NoAnswerWithinFourSecondsShowsTheErrorPage) {
  // The muted DVR never answers the tool's queries.
  dvrSim->setMute(true);
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdExit); }));
  settle();
  EXPECT_FALSE(frame->dvrAnswered());
  EXPECT_EQ(lineText(2), " 異常が発生した為、アップデート出来ません。");
  EXPECT_EQ(lineText(3), " 画面右上の終了ボタンを押下して下さい。");
  // The last instruction line turns red on the error page.
  EXPECT_EQ(frame->control(3)->color(), kRed);
  EXPECT_FALSE(visible(kIdNext));
  EXPECT_FALSE(visible(kIdUpdate));
  // The DVR power cycle (2 s) and forty steps of 100 ms.
  EXPECT_EQ(sleptMs.load(), 6000u);
  shot("state0_no_answer");
}

TEST_F(MainFrameTest, FailingPowerCycleSkipsTheTwoSecondWait) {
  dvrSim->setMute(true);
  // The reset control fails with EIO, so the driver never reaches the simulated DVR.
  dvr.failControlWith(EIO);
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0; }));
  // There is no 2 s power-cycle wait here. 4000 ms is only the forty steps of 100 ms (6000 −
  // 2000).
  EXPECT_EQ(sleptMs.load(), 4000u);
  // The device is still closed after the failed control call.
  EXPECT_EQ(dvr.calls().entries(), (std::vector<std::string>{"open", "control 0x881 [02]", "close"}));
  // EIO is 5, which the log reports as ErrorCode(5).
  EXPECT_TRUE(log.contains("Reset_DVR, DeviceIoControl() fail!!!, ErrorCode(5)"));
}

TEST_F(MainFrameTest, MissingDvrDriverIsLoggedAndTheProcedureGoesOn) {
  dvr.setMissing(true);
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  // The DVR was on already and answers the queries: state 0 all the same.
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  // The driver cannot be opened, so the simulated DVR is never power-cycled.
  EXPECT_EQ(dvrSim->powerCycles(), 0);
  EXPECT_TRUE(log.contains("Reset_DVR, CreateFile() fail!!!, ErrorCode(19)"));
}

TEST_F(MainFrameTest, CardInTheSlotHidesNextUntilItIsTakenOut) {
  // The card is in the slot, without the firmware file, before the tool starts.
  dvrSim->insertCard({false, ""});
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && frame->dvrAnswered(); }));
  settle();
  EXPECT_FALSE(visible(kIdNext));
  EXPECT_FALSE(visible(kIdUpdate));
  shot("state0_card_in_slot");
  dvrSim->removeCard();
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdNext); }));
  EXPECT_FALSE(visible(kIdUpdate));
}

TEST_F(MainFrameTest, ExternalPowerLostDuringProgressAndBack) {
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  dvrSim->insertCard({true, "14.12.01.V0.02.00"});
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  // The update reports 1 % and then nothing more, so no later report moves
  // the page on after the power comes back.
  dvrSim->setStallAtPercent(2);
  tapButton(kIdUpdate);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 2 && frame->progress() > 0; }));

  // Only the first field, the AC line, changes; the second stays 0x80.
  power.set({0, 0x80});
  ASSERT_TRUE(pumpUntil([&] { return frame->acLine() == 0; }));
  settle();
  // Only the power page: one red line, no buttons.
  EXPECT_EQ(lineText(1), "本体に外部電源を接続して下さい。");
  EXPECT_EQ(frame->control(1)->color(), kRed);
  for (int line : {2, 3, 4, 0}) EXPECT_EQ(lineText(line), "") << line;
  EXPECT_FALSE(visible(kIdNext));
  EXPECT_FALSE(visible(kIdUpdate));
  shot("power_page");

  power.set({1, 0x80});
  ASSERT_TRUE(pumpUntil([&] { return frame->acLine() == 1; }));
  settle();
  // When power returns the procedure restarts at state -1 with progress cleared, wherever it
  // stood.
  EXPECT_EQ(frame->state(), -1);
  EXPECT_EQ(frame->progress(), 0);
  EXPECT_EQ(lineText(1), "1. 本体に外部電源を接続して下さい。");
  EXPECT_TRUE(visible(kIdNext));
  EXPECT_EQ(plat::utf16ToUtf8(frame->control(kIdNext)->text()), "Power On");
}

TEST_F(MainFrameTest, NoProgressAfterUpdateShowsTheMissingFileAndGoesBack) {
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  dvrSim->insertCard({false, ""});  // a card without the firmware file
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  // Sampled here so only the sleeps caused by the Update tap are counted.
  const uint64_t before = sleptMs;
  tapButton(kIdUpdate);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1 && lineText(0) != ""; }));
  settle();
  EXPECT_EQ(sleptMs - before, 4000u);  // the power cycle and twenty steps of 100 ms
  EXPECT_EQ(lineText(0), "DVR用SDカードに “gp_cardvr_upgrade.bin” が入っていません。");
  EXPECT_EQ(frame->control(0)->align(), Align::Center);
  EXPECT_EQ(lineText(1), "4. \"gp_card_upgrade.bin\" をSDカードに入れて下さい。");
  shot("state1_file_missing");
}

TEST_F(MainFrameTest, FileOfTheInstalledVersionEndsAtTheLastPage) {
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  // The file carries the version already installed, so state 5 is reached without progress and
  // progress stays 0.
  dvrSim->insertCard({true, dvrSim->version()});
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  tapButton(kIdUpdate);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 5; }));
  settle();
  EXPECT_EQ(frame->progress(), 0);
  EXPECT_TRUE(visible(kIdExit));
}

TEST_F(MainFrameTest, ProgressReportedInStateOneSwitchesToTheProgressPage) {
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  settle();
  // An indication frame carrying 30 as its first byte arrives while still in state 1. The test
  // expects it to switch to state 2 and show 30 %.
  dvrSim->sendFrame(kFrameInd, kCmdFwUpgradeVersion, {30, '1', '4'});
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 2 && lineText(2) == "Update Percent : 30%"; }));
  EXPECT_FALSE(visible(kIdNext));
}

// The three-second notice timer started in state 3 must not open the notice once the state has
// left 3.
TEST_F(MainFrameTest, NoticeTimerOutOfItsStateDoesNothing) {
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  dvrSim->insertCard({true, "14.12.01.V0.02.00"});
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  tapButton(kIdUpdate);
  // State 3 starts the 3-second notice timer; power goes and comes back first.
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 3 && lineText(2) == "6. しばらくお待ち下さい。"; }, 1));
  power.set({0, 0x80});
  ASSERT_TRUE(pumpUntil([&] { return frame->acLine() == 0; }, 1));
  power.set({1, 0x80});
  // Steps of 1 ms, so power goes and returns long before three seconds of virtual time pass.
  ASSERT_TRUE(pumpUntil([&] { return frame->acLine() == 1 && frame->state() == -1; }, 1));
  // Should the notice come anyway, answer it so the test does not hang.
  std::atomic<bool> stop{false}, noticeSeen{false};
  // This thread taps any notice it sees. Otherwise settle could block forever in the notice's
  // modal loop.
  std::thread guard([&] {
    while (!stop) {
      if (plat::findWindow(kNotifyClassName, u"")) {
        noticeSeen = true;
        display.tap(plat::Point{615 + 84, 405 + 33});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // 4000 ms of virtual time is past the three-second timer.
  settle(4000);
  stop = true;
  guard.join();
  EXPECT_FALSE(noticeSeen.load());
  EXPECT_EQ(frame->state(), -1);
}

// The last page by the version the DVR reports after the update.
class MainFrameVersionTest : public MainFrameFixture, public ::testing::WithParamInterface<sim::VersionReply> {};

// Runs once for each VersionReply value given in INSTANTIATE_TEST_SUITE_P below.
TEST_P(MainFrameVersionTest, LastPageFollowsTheReportedVersion) {
  dvrSim->setVersionReply(GetParam());
  openFrame();
  settle();
  tapThroughNotice(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 0 && visible(kIdNext); }));
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 1; }));
  dvrSim->insertCard({true, "14.12.01.V0.02.00"});
  ASSERT_TRUE(pumpUntil([&] { return visible(kIdUpdate); }));
  tapButton(kIdUpdate);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 3; }, 1));
  std::atomic<bool> answered{false};
  std::thread answer([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    plat::Window notice;
    while (!(notice = plat::findWindow(kNotifyClassName, u"")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    waitPainted(notice, deadline);
    display.tap(plat::Point{615 + 84, 405 + 33});
    answered = true;
  });
  bool reached = pumpUntil([&] { return answered.load() && frame->state() == 4; }, 100);
  answer.join();
  ASSERT_TRUE(reached);
  dvrSim->removeCard();
  tapButton(kIdNext);
  ASSERT_TRUE(pumpUntil([&] { return frame->state() == 5; }));
  settle(2500);
  switch (GetParam()) {
    case sim::VersionReply::Full:
      EXPECT_EQ(lineText(2), "ファームウェアのアップデート終了です。");
      EXPECT_EQ(frame->dvrVersion(), "0.02.00");
      break;
    // The short reply leads to the default version 0.01.00, still on the success page.
    case sim::VersionReply::Short:  // older firmware: the default version
      EXPECT_EQ(lineText(2), "ファームウェアのアップデート終了です。");
      EXPECT_EQ(frame->dvrVersion(), "0.01.00");
      break;
    // With no version reply, the last page reports failure and the DVR label keeps its loading
    // text.
    case sim::VersionReply::None:
      EXPECT_EQ(lineText(2), "ファームウェアのアップデートに失敗しました。");
      EXPECT_EQ(plat::utf16ToUtf8(frame->control(-1)->text()), "DVR : 読み込み中");
      shot("state5_failed");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, MainFrameVersionTest,
                         ::testing::Values(sim::VersionReply::Full, sim::VersionReply::Short, sim::VersionReply::None));

}  // namespace
}  // namespace dashlift::testing
