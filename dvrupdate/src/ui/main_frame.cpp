/*
 * The tool's main window: it builds the labels and buttons, opens the serial link to the DVR and
 * steps through pages held in state_ (from -1 to 5), driven by buttons, timers, link reports and
 * power messages. The link's callbacks store values in shared members and post window messages;
 * the window-thread handlers then change state and visibility. Each paint rebuilds the page texts
 * from state_, progress_ and the DVR version in preparePage, then draws the controls into an
 * off-screen bitmap and copies it to the screen. A power-offline report overrides the page texts
 * until power returns.
 */
#include "ui/main_frame.h"

#include <cerrno>
#include <cstdio>

#include "log.h"
#include "plat/display.h"
#include "plat/gfx/color.h"
#include "power/power_names.h"
#include "ui/notify.h"
#include "ui/texts.h"

namespace dashlift {
namespace {

constexpr plat::Size kScreen{800, 480};
const LabelFont kLineFont = arial(9, 26, 500);
const LabelFont kButtonFont = arial(10, 24, 500);

// Widens each byte to one UTF-16 unit without decoding, so only ASCII text comes through
// unchanged.
plat::String16 operator+(plat::StringView16 a, const std::string& ascii) {
  plat::String16 s(a);
  for (char c : ascii) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The frame passes itself to the link as its listener, so the link's reports arrive at the on*
// entries below.
CMainFrame::CMainFrame(MainFrameSetup setup)
    : setup_(std::move(setup)), scaler_(setup_.scaler, setup_.env), uart_(this) {
  // Registering the power message by name gives this window and the sender the same message
  // number.
  powerStatusMessage_ = plat::registerMessage(kPowerStatusMessageName);
  mapMessage(plat::kMsgCreate, [this](plat::WParam, plat::LParam) -> plat::LResult {
    onCreate();
    return 0;
  });
  mapMessage(plat::kMsgDestroy, [this](plat::WParam, plat::LParam) -> plat::LResult {
    onDestroy();
    return 0;
  });
  mapMessage(plat::kMsgTimer, [this](plat::WParam wp, plat::LParam) -> plat::LResult {
    onTimer(wp);
    return 0;
  });
  mapMessage(kMsgButtonPressed, [this](plat::WParam wp, plat::LParam) -> plat::LResult {
    onButton(static_cast<int>(wp));
    return 0;
  });
  mapMessage(powerStatusMessage_, [this](plat::WParam wp, plat::LParam lp) -> plat::LResult {
    onPowerStatus(wp, lp);
    return 0;
  });
  mapMessage(plat::registerMessage(kBringToFrontMessageName), [this](plat::WParam, plat::LParam) -> plat::LResult {
    dlog("CMainFrame", "brought to the front by a second start");
    plat::showWindow(window(), true);
    plat::setForegroundWindow(window());
    return 0;
  });
  // These posted messages carry the receive thread's reports over to the window thread.
  mapMessage(kMsgRunningState, [this](plat::WParam wp, plat::LParam) -> plat::LResult {
    handleRunningState(static_cast<uint8_t>(wp));
    return 0;
  });
  mapMessage(kMsgCardStatus, [this](plat::WParam wp, plat::LParam lp) -> plat::LResult {
    handleCardStatus(static_cast<uint8_t>(wp), static_cast<uint8_t>(lp));
    return 0;
  });
  mapMessage(kMsgRepaint, [this](plat::WParam, plat::LParam) -> plat::LResult {
    repaint();
    return 0;
  });
}

// deInit may run twice, here and in onDestroy; the header says it is idempotent.
CMainFrame::~CMainFrame() {
  destroy();
  uart_.deInit();
}

bool CMainFrame::Create() {
  return create(setup_.appName, setup_.appName, plat::Rect{0, 0, kScreen.width, kScreen.height}, plat::kStyleVisible);
}

std::u16string CMainFrame::toolVersionText(const std::array<int, 3>& v) {
  char text[48];
  // The patch number is zero-padded to two digits: {1, 2, 3} gives "1.2.03".
  std::snprintf(text, sizeof text, "%d.%d.%02d", v[0], v[1], v[2]);
  return plat::utf8ToUtf16(text);
}

// ---- creation and destruction ----

void CMainFrame::onCreate() {
  detector_ = std::make_unique<CPowerDetector>(setup_.power);
  // A detector that fails to initialise is dropped and the window runs without it.
  if (!detector_->Init()) {
    dlog("CMainFrame::OnCreate", "g_pCPowerDetector->Init() fail!!!, ErrorCode(%d), %s(%d)", errno, __FILE_NAME__, __LINE__);
    detector_.reset();
  }
  auto label = [&](plat::Rect r, plat::StringView16 text, LabelFont font, plat::ColorRef color, Align align) {
    Label* l = controls_.add<Label>(0, r);
    l->setText(text);
    l->setFont(font);
    l->setColor(color);
    l->setAlign(align);
    return l;
  };
  title_ = label({50, 0, 750, 50}, text::kTitle, arial(10, 26, 500), kWhite, Align::Center);
  warning_ = label({0, 45, 800, 95}, text::kWarning, arial(10, 36, 600), kRed, Align::Center);
  toolVersion_ = label({0, 85, 400, 135}, text::kToolVersionFormat + plat::utf16ToUtf8(toolVersionText(setup_.version)),
                       arial(10, 36, 600), kWhite, Align::Center);
  dvrVersionLabel_ = label({400, 85, 800, 135}, text::kDvrReading, arial(10, 36, 600), kWhite, Align::Center);
  for (int i = 0; i < 4; ++i)
    lines_[i] = label({50, 150 + 60 * i, 750, 200 + 60 * i}, u"", kLineFont, kWhite, Align::Left);
  errorLine_ = label({50, 120, 750, 170}, u"", kLineFont, kBlue, Align::Left);
  auto wide = wideButtonImage();
  // window() is already set here because procedure stores the handle before passing kMsgCreate on.
  next_ = controls_.add<ImageButton>(kIdNext, plat::Rect{415, 405, 415 + 168, 405 + 66}, wide, window());
  update_ = controls_.add<ImageButton>(kIdUpdate, plat::Rect{615, 405, 615 + 168, 405 + 66}, wide, window());
  exit_ = controls_.add<ImageButton>(kIdExit, plat::Rect{720, 8, 720 + 75, 8 + 36}, exitButtonImage(), window());
  for (ImageButton* b : {next_, update_, exit_}) {
    b->setFont(kButtonFont);
    b->setAlign(Align::Center);
  }
  next_->setText(text::kNext);
  update_->setText(text::kUpdate);
  // At the start only Next is visible.
  update_->setVisible(false);
  exit_->setVisible(false);

  // A link that fails to open is only logged; the window still comes up.
  if (!uart_.init(setup_.comPath))
    dlog("CMainFrame::OnCreate", "UART_Init() fail!!!, ErrorCode(%d), %s(%d)", errno, __FILE_NAME__, __LINE__);
  plat::setTimer(window(), kTimerCardWatch, 100);
}

void CMainFrame::onDestroy() {
  // closing_ stops the link callbacks from posting to a window that is going away.
  closing_ = true;
  // The link stops (its thread joined) before anything it reaches goes.
  uart_.deInit();
  restoreDisplay();
  if (detector_) detector_->DeInit();
  detector_.reset();
  if (setup_.quitOnDestroy) plat::postQuitMessage(0);
}

void CMainFrame::restoreDisplay() {
  scaler_.changeDisplayWindow(1);
  scaler_.setAlpha(63);
  scaler_.colorKey(0, 0);
  scaler_.deInit();
}

// ---- the link's entries (receive thread) ----

void CMainFrame::onRunningState(uint8_t state) {
  // Each running-state report asks the DVR again for its firmware version and card status.
  uart_.sendQuery(kCmdFwUpgradeVersion);
  uart_.sendQuery(kCmdStorageCardStatus);
  runningState_ = state;
  if (state == kRunNormal) dlog("CMainFrame::DVR_RunningState", "%d, %d, DVR_RUNNING_STATE_NORMAL", state, state_.load());
  else if (state <= kRunShuttingDown) dlog("CMainFrame::DVR_RunningState", "%d, %s", state, runningStateName(state));
  else dlog("CMainFrame::DVR_RunningState", "%d, default!!!", state);
  if (!closing_) plat::postMessage(window(), kMsgRunningState, state, 0);
}

void CMainFrame::onCardStatus(uint8_t state, uint8_t second) {
  uart_.sendQuery(kCmdFwUpgradeVersion);
  // Card reports are dropped while the last power report said offline (0).
  if (acLine_ == 0) return;
  // dvrAnswered_ is the flag nextPressed waits on after powering the DVR.
  dvrAnswered_ = true;
  if (!closing_) plat::postMessage(window(), kMsgCardStatus, state, second);
}

void CMainFrame::onDvrVersion(std::string_view version) {
  {
    std::lock_guard lock(versionMutex_);
    version_.fill(0);
    // Copies at most seven characters; the rest of the array stays zero after the fill.
    for (size_t i = 0; i < version.size() && i < 7; ++i) version_[i] = version[i];
  }
  if (!closing_) plat::postMessage(window(), kMsgRepaint, 0, 0);
}

void CMainFrame::onProgress(uint8_t percent, std::optional<char> fileVersionMark) {
  progress_ = percent;
  // The file mark is kept only when the report carries one; updatePressed uses it to tell a
  // finished update from a stalled one.
  if (fileVersionMark) fileMark_ = static_cast<uint8_t>(*fileVersionMark);
  if (!closing_) plat::postMessage(window(), kMsgRepaint, 0, 0);
}

// ---- window-thread halves ----

void CMainFrame::handleRunningState(uint8_t state) {
  // Only the normal running state acts. State 0 repaints, state 1 starts the DVR-ready timer, and
  // state 4 moves to 5, hides both buttons and schedules a final repaint after 2 s.
  if (state != kRunNormal) return;
  switch (state_) {
    case 0:
      repaint();
      break;
    case 1:
      plat::setTimer(window(), kTimerDvrReady, 100);
      break;
    case 4:
      state_ = 5;
      show(next_, false);
      show(update_, false);
      plat::setTimer(window(), kTimerFinalRepaint, 2000);
      break;
    default:
      break;
  }
}

void CMainFrame::handleCardStatus(uint8_t card, uint8_t second) {
  // A single snapshot of state_ keeps every branch below working on the same state.
  const int s = state_;
  switch (card) {
    case kCardPlugIn:
      // In state 0 an inserted card hides both buttons and restarts the card-watch timer, which
      // brings Next back once the card is gone; in state 1 it shows Update.
      cardPresent_ = true;
      if (s == 0) {
        show(update_, false);
        show(next_, false);
        repaint();
        plat::setTimer(window(), kTimerCardWatch, 100);
      } else if (s == 1) {
        show(next_, false);
        show(update_, true);
        repaint();
      }
      return;
    case kCardPlugOut:
      cardPresent_ = false;
      // A removed card shows Next in states 0 and 3, hides it in 1, and hides Update in all three.
      if (s == 0 || s == 3) show(next_, true);
      if (s == 1) show(next_, false);
      if (s == 0 || s == 1 || s == 3) {
        show(update_, false);
        repaint();
      }
      return;
    default: {
      static const char* const kNames[] = {"", "", "DVR_STORAGE_CARD_BROKEN", "DVR_STORAGE_CARD_FORMATING",
                                           "DVR_STORAGE_CARD_SPACE_FULL_NORMAL_FILE", "DVR_STORAGE_CARD_SPACE_FULL_EVENT_FILE",
                                           "DVR_STORAGE_CARD_SPACE_FULL_BOTH_FILE"};
      // Other card values are only logged; values below 7 index the name table, and second is
      // logged as the percentage.
      if (card < 7) dlog("CMainFrame::StorageCardStatus", "Percent:%d, %s", second, kNames[card]);
      else dlog("CMainFrame::StorageCardStatus", "Percent:%d, default!!!", second);
      return;
    }
  }
}

void CMainFrame::onPowerStatus(plat::WParam wp, plat::LParam lp) {
  if (closing_) return;
  // The low byte of wp holds the power state: 0 is offline, 1 is online, and other values are only
  // recorded.
  const uint8_t ac = static_cast<uint8_t>(wp & 0xFF);
  acLine_ = ac;
  dlog("CMainFrame", "''MSG_POWER_STATUS''( %08X, %08X ) Received.", static_cast<unsigned>(wp), static_cast<unsigned>(lp));
  if (ac == 0) {
    // wasOffline_ makes the next online report restart from state -1 with no progress and no
    // version.
    wasOffline_ = true;
    dlog("CMainFrame::OnPowerStatus", "AC_LINE_OFFLINE");
    show(next_, false);
    show(update_, false);
    setLines(text::kConnectPowerNow, u"", u"", u"");
    lines_[0]->setFont(arial(13, 40, 600));
    lines_[0]->setColor(kRed);
    errorLine_->setText(u"");
    repaint();
  } else if (ac == 1) {
    dlog("CMainFrame::OnPowerStatus", "AC_LINE_ONLINE");
    if (wasOffline_) {
      wasOffline_ = false;
      state_ = -1;
      progress_ = 0;
      clearVersion();
      show(next_, true);
      show(exit_, false);
      show(update_, false);
    }
    repaint();
  }
}

// ---- buttons ----

template <typename Done>
bool CMainFrame::waitSteps(int steps, Done done) {
  // Polls every 100 ms for at most steps times (40 is about 4 s), blocking the window thread
  // meanwhile, then returns the final check.
  for (int i = 0; i < steps && !done(); ++i) setup_.env.sleep(100);
  return done();
}

void CMainFrame::onButton(int id) {
  switch (id) {
    case kIdNext:
      nextPressed();
      break;
    case kIdUpdate:
      updatePressed();
      break;
    case kIdExit:
      // Exit posts a close request rather than destroying the window inside the button handler.
      plat::postMessage(window(), plat::kMsgClose, 0, 0);
      break;
    default:
      break;
  }
}

void CMainFrame::nextPressed() {
  switch (state_) {
    case -1: {
      CNotify notice(CNotify::Kind::IfCardInSlot);
      // A non-zero notice result or a vanished window means the program is ending, so nothing more
      // is done.
      if (notice.run(window()) != 0 || !window()) return;  // the program is ending
      progress_ = 0;
      show(next_, false);
      show(update_, false);
      dvrAnswered_ = false;
      clearVersion();
      resetDvr();
      plat::setTimer(window(), kTimerOverlay, 100);
      // Waits up to about 4 s for a card report. state_ becomes 0 either way, and preparePage then
      // shows the next step or the cannot-update page according to dvrAnswered_.
      waitSteps(40, [this] { return dvrAnswered_.load(); });
      state_ = 0;
      repaint();
      uart_.sendQuery(kCmdFwUpgradeVersion);
      uart_.sendQuery(kCmdStorageCardStatus);
      return;
    }
    case 0:
      // Next in state 0 moves to state 1, power-cycles the DVR and starts the overlay timer.
      progress_ = 0;
      state_ = 1;
      show(next_, false);
      show(update_, false);
      repaint();
      resetDvr();
      plat::setTimer(window(), kTimerOverlay, 100);
      return;
    case 4:
      // In state 4 the DVR is power-cycled and state_ stays 4 until a normal running-state report
      // moves it to 5.
      progress_ = 0;
      clearVersion();
      show(next_, false);
      show(update_, false);
      resetDvr();
      plat::setTimer(window(), kTimerOverlay, 100);
      repaint();
      return;
    default:
      return;
  }
}

void CMainFrame::updatePressed() {
  switch (state_) {
    case 0:
      // Update in state 0 does nothing while a card is in the slot.
      if (cardPresent_) return;
      state_ = 1;
      show(next_, false);
      show(update_, false);
      repaint();
      resetDvr();
      plat::setTimer(window(), kTimerOverlay, 100);
      return;
    case 1:
      // With progress already reported, only the buttons are hidden; the progress check in
      // preparePage moves the page to state 2.
      if (progress_ != 0) {
        show(next_, false);
        show(update_, false);
        repaint();
        return;
      }
      state_ = 2;
      show(next_, false);
      show(update_, false);
      dlog("CMainFrame::OnBnClickedUpdate", "Reset");
      resetDvr();
      // Waits up to about 2 s for progress. With none but a file mark reported, the page jumps to
      // 5; otherwise state 2 with no progress shows the missing-file text and falls back to 1.
      waitSteps(20, [this] { return progress_.load() != 0; });
      if (progress_ == 0 && fileMark_ != 0) state_ = 5;
      repaint();
      return;
    case -1:
      show(next_, false);
      show(update_, false);
      repaint();
      return;
    default:
      return;
  }
}

// ---- timers ----

void CMainFrame::onTimer(uintptr_t id) {
  const plat::Window w = window();
  // One snapshot of state_ serves every timer case.
  const int s = state_;
  switch (id) {
    case kTimerNotice: {
      plat::killTimer(w, id);
      // The remove-card notice appears only in state 3, and confirming it moves to 4 with Next
      // shown.
      if (s != 3) return;
      CNotify notice(CNotify::Kind::RemoveCard);
      if (notice.run(w) != 0 || !window()) return;
      state_ = 4;
      show(next_, true);
      show(update_, false);
      repaint();
      return;
    }
    case kTimerCardWatch:
      // Outside state 0 the card-watch timer stops at once; in state 0 it keeps ticking while a
      // card is present, then shows Next.
      if (s != 0) {
        plat::killTimer(w, id);
      } else if (!cardPresent_) {
        plat::killTimer(w, id);
        show(next_, true);
        show(update_, false);
        repaint();
      }
      return;
    case kTimerDvrReady:
      // Outside state 0 the first tick stops this timer; in state 0 it ticks until a card is
      // present, then shows Update.
      if (s != 0) {
        plat::killTimer(w, id);
      } else if (cardPresent_) {
        plat::killTimer(w, id);
        show(next_, false);
        show(update_, true);
        repaint();
      }
      return;
    case kTimerOverlay:
      // The overlay timer fires once; in states 2 and 3, and in state 0 with a card present, it
      // stops without starting the overlay.
      if (s == 2 || s == 3 || (s == 0 && cardPresent_)) {
        plat::killTimer(w, id);
        return;
      }
      plat::killTimer(w, id);
      // In state 0 the card reports decide the buttons: hiding "Next" here
      // would lose the card report that may have come in just before.
      if (s != 0) {
        show(next_, false);
        show(update_, false);
      }
      repaint();
      startOverlay();
      return;
    case kTimerFinalRepaint:
      plat::killTimer(w, id);
      repaint();
      return;
    default:
      plat::killTimer(w, id);
      return;
  }
}

void CMainFrame::startOverlay() {
  // A scaler that fails to initialise is logged and the overlay is not started.
  if (!scaler_.init()) {
    dlog("CMainFrame::OnTimer", "Mstar_C4_Scaler_Init() fail!!!, ErroCode(%d), %s(%d)", errno, __FILE_NAME__, __LINE__);
    return;
  }
  scaler_.changeDisplayWindow(0);
  scaler_.showCompositeVideo();
  scaler_.setWindow2(0, 0, kScreen.width, kScreen.height);
  scaler_.setAlpha(63);
  scaler_.colorKey(1, plat::kVideoKeyColor);
}

void CMainFrame::resetDvr() {
  int error = 0;
  if (!setup_.dvr || !setup_.dvr->open(&error)) {
    // With no DVR device configured, ENODEV is logged instead of an open error.
    DL_FAIL("CMainFrame::Reset_DVR", "CreateFile()", setup_.dvr ? error : ENODEV);
    return;
  }
  const uint8_t input = kDvrPowerCycleInput;
  if (setup_.dvr->control(kDvrPowerCycleCode, std::span<const uint8_t>(&input, 1), &error)) {
    setup_.env.sleep(2000);  // the DVR needs the time to go down and come back
  } else {
    DL_FAIL("CMainFrame::Reset_DVR", "DeviceIoControl()", error);
  }
  // The device is closed whether or not the power cycle succeeded.
  setup_.dvr->close();
}

// ---- painting ----

bool CMainFrame::versionKnown() const {
  std::lock_guard lock(versionMutex_);
  // Bytes 1 and 4 alone decide whether a version counts as known.
  return version_[1] != 0 || version_[4] != 0;
}

void CMainFrame::clearVersion() {
  std::lock_guard lock(versionMutex_);
  version_.fill(0);
}

std::string CMainFrame::dvrVersion() const {
  std::lock_guard lock(versionMutex_);
  return std::string(version_.data());
}

void CMainFrame::repaint() {
  // Invalidates the whole window without an erase; the erase message is already answered by the
  // frame.
  if (window()) plat::invalidate(window(), nullptr, false);
}

// From inside painting: an invalidation made while painting would be taken
// back when the paint ends, so the next paint is asked for by message.
void CMainFrame::repaintLater() {
  if (window()) plat::postMessage(window(), kMsgRepaint, 0, 0);
}

void CMainFrame::show(Control* c, bool visible) {
  // Only a real change of visibility asks for a repaint.
  if (c && c->visible() != visible) {
    c->setVisible(visible);
    repaint();
  }
}

void CMainFrame::resetLineLooks() {
  for (Label* l : lines_) {
    l->setFont(kLineFont);
    l->setColor(kWhite);
    l->setAlign(Align::Left);
  }
}

void CMainFrame::setLines(plat::StringView16 l1, plat::StringView16 l2, plat::StringView16 l3, plat::StringView16 l4) {
  // Resetting fonts, colours and alignment stops the red or large lines of an earlier page from
  // carrying over.
  resetLineLooks();
  lines_[0]->setText(l1);
  lines_[1]->setText(l2);
  lines_[2]->setText(l3);
  lines_[3]->setText(l4);
}

const Control* CMainFrame::control(int which) const {
  // Beyond the button ids, 0 is the error line, -1 the DVR version label and 1 to 4 the text
  // lines.
  switch (which) {
    case kIdNext: return next_;
    case kIdUpdate: return update_;
    case kIdExit: return exit_;
    case 0: return errorLine_;
    case -1: return dvrVersionLabel_;
    case 1: case 2: case 3: case 4: return lines_[which - 1];
    default: return nullptr;
  }
}

void CMainFrame::preparePage() {
  int s = state_;
  const uint8_t p = progress_;
  // An update that has started is shown wherever the procedure was.
  if (s != 2 && s != 3 && p != 0) {
    plat::setTimer(window(), kTimerOverlay, 100);
    state_ = s = 2;
    next_->setText(text::kNext);
    next_->setVisible(false);
  }
  const bool known = versionKnown();
  // The version is shown only in states 0, 1 and 5; it reads as pending until it is known.
  if (s == 0 || s == 1 || s == 5) dvrVersionLabel_->setText(known ? text::kDvrPrefix + dvrVersion() : plat::String16(text::kDvrReading));
  else dvrVersionLabel_->setText(text::kDvrNone);
  // States -1, 2 and 3 discard the version, so the DVR must report it again after an update; state
  // 5 uses that to pick finished or failed.
  if (s == -1 || s == 2 || s == 3) clearVersion();

  switch (s) {
    case -1:
      setLines(text::kConnectPower, text::kCheckSlotEmpty, u"", text::kPressPowerOn);
      lines_[1]->setColor(kRed);
      dvrVersionLabel_->setText(text::kDvrReading);
      next_->setText(text::kPowerOn);
      break;
    case 0:
      if (dvrAnswered_) {
        setLines(text::kPressNext, text::kIfCardInSlot, text::kNextNotShown, u"");
        lines_[0]->setFont(arial(12, 40, 500));
        next_->setText(text::kNext);
      } else {
        setLines(u"", text::kCannotUpdate, text::kPressExitTopRight, u"");
        lines_[2]->setColor(kRed);
        next_->setVisible(false);
        update_->setVisible(false);
        exit_->setVisible(true);
      }
      break;
    case 1:
      setLines(text::kPutFileOnCard, text::kInsertCard, u"", text::kPressUpdate);
      break;
    case 2:
      if (p > 0) {
        setLines(text::kDoNotPowerOff, text::kPercentFormat + (std::to_string(p) + "%"), text::kDoNotReset,
                 text::kDoNotRemoveCard);
        errorLine_->setText(u"");
        // At 100 % the page moves to state 3, asked for by message because this runs inside
        // painting.
        if (p >= 100) {
          state_ = 3;
          repaintLater();
        }
      } else {
        // State 2 with no progress means the update never started: the missing-file text is shown
        // and the page falls back to 1.
        errorLine_->setText(text::kFileMissing);
        errorLine_->setAlign(Align::Center);
        state_ = 1;
        repaintLater();
      }
      break;
    case 3:
      setLines(u"", text::kPleaseWait, u"", u"");
      if (p >= 100) {
        plat::setTimer(window(), kTimerNotice, 3000);
        // Zeroing progress keeps the progress check at the top of this method from pulling state 4
        // back to 2.
        progress_ = 0;
      }
      break;
    case 4:
      setLines(u"", text::kRemoveCard, u"", text::kPressNextQuoted);
      lines_[1]->setFont(arial(13, 40, 600));
      lines_[1]->setColor(kRed);
      break;
    case 5:
      setLines(u"", known ? text::kUpdateFinished : text::kUpdateFailed, text::kPressExit, u"");
      lines_[1]->setFont(arial(15, 44, 600));
      exit_->setVisible(true);
      break;
    default:
      break;
  }
}

void CMainFrame::onPaint(plat::DeviceContext& dc) {
  // The back buffer is made on the first paint; if either part fails, both are dropped, that paint
  // is skipped and the next one tries again.
  if (!backBuffer_) {
    backBuffer_ = plat::Bitmap::create(kScreen.width, kScreen.height);
    backDc_ = plat::DeviceContext::createMemory();
    if (!backBuffer_ || !backDc_) {
      DL_FAIL("CMainFrame::OnPaint", "CreateCompatibleBitmap()", ENOMEM);
      backBuffer_.reset();
      backDc_.reset();
      return;
    }
    backDc_->selectBitmap(backBuffer_);
  }
  // With external power off the power handler has set the texts already.
  if (acLine_ != 0) preparePage();
  const plat::Rect all{0, 0, kScreen.width, kScreen.height};
  // Everywhere but the first page the background is the overlay's key colour,
  // so the DVR's picture shows behind the texts.
  backDc_->fillRect(all, state_ == -1 ? plat::makeColorRef(0, 0, 0) : plat::kVideoKeyColor);
  controls_.draw(*backDc_);
  // The finished picture is copied in one step.
  dc.copyFrom(all, *backDc_, plat::Point{0, 0});
}

void CMainFrame::onPenDown(plat::Point p) {
  // Repaints when any control took the press, so a button's pressed look appears.
  if (controls_.penDown(p)) repaint();
}

void CMainFrame::onPenUp(plat::Point p) {
  if (controls_.penUp(p)) repaint();
}

}  // namespace dashlift
