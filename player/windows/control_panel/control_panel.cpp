/*
 * Builds the skinned control-panel pop-up and keeps it in step with the player. Create runs build,
 * which registers the window class, stores the object in the window's user data so windowProc can
 * find it, and makes the buttons, volume slider, seek slider and read-out from the skin's entries.
 * Event turns player events into button enabling, text-key changes and progress updates, and
 * starts or stops a timer whose ticks call UpdateProgress. Button commands are passed on to the
 * owner window, and seek notifications from the slider go back to the player as an offset worked
 * out from a percentage.
 */
#include "windows/control_panel/control_panel.h"

#include <algorithm>

#include "VexoEvents.h"
#include "app/main_window/playback_flows.h"
#include "controls/indicators.h"
#include "controls/info_bar.h"
#include "controls/skin_button.h"

namespace tunora::windows {
namespace {

constexpr const char* kSection = "ControlPanelWindow";
namespace tf = plat::text_format;
using B = VexoEventEnableButton::Button;

// Searched by FindControlPanelButton: it maps a skin button name to its command id and the text
// key for its label, and the first entry with a matching name wins.
constexpr ControlPanelButton kButtons[] = {
    {"IDC_BUTTON_OPEN", 40007, "/ControlPanel/OpenFile"},
    {"IDC_BUTTON_PLAY", 40024, "/ControlPanel/Play"},
    {"IDC_BUTTON_STOP", 40013, "/ControlPanel/Stop"},
    {"IDC_BUTTON_CHDOWN", 40001, "/ControlPanel/ChannelDown"},
    {"IDC_BUTTON_CHUP", 40004, "/ControlPanel/ChannelUp"},
    {"IDC_BUTTON_CHLIST", 40012, "/ControlPanel/ProgramGuide"},
    {"IDC_BUTTON_SNAP", 40011, "/ControlPanel/SnapShot"},
    {"IDC_BUTTON_RECORD", 40010, "/ControlPanel/StartRecord"},
    {"IDC_BUTTON_TIMESHIFT", 40014, "/ControlPanel/TimeShift"},
    {"IDC_BUTTON_RW", 10018, "/ControlPanel/FastBackward"},
    {"IDC_BUTTON_FF", 10019, "/ControlPanel/FastForward"},
    {"IDC_BUTTON_PREVIEW", 10021, "/ControlPanel/PIP"},
    {"IDC_BUTTON_HELP", 10022, "/ControlPanel/Help"},
    {"IDC_BUTTON_SETTING", 40023, "/ControlPanel/Setting"},
};
// The three buttons whose text key or images follow player state; each id matches its entry in
// kButtons.
constexpr int32_t kPlayId = 40024, kRecordId = 40010, kTimeShiftId = 40014;
// Bits 28-31 of a source type: its class; 4 is a live broadcast.
constexpr uint32_t kLiveSourceClass = 4;

// Enable-button numbers that switch one button each.
constexpr std::pair<unsigned, int32_t> kSimpleButtons[] = {
    {B::Open, 40007}, {B::Stop, 40013}, {B::ChannelUp, 40004}, {B::ChannelDown, 40001}, {6, 40012},
    {9, 40011},       {B::Preview, 10021}, {B::Help, 10022},   {B::Setting, 40023},
};

// Returns the panel that build stored with setUserData. It is null before that and after the
// destructor clears it, and windowProc then falls back to default handling.
CControlPanel* panelOf(plat::Window w) { return reinterpret_cast<CControlPanel*>(plat::userData(w)); }

}  // namespace

// Linear scan over kButtons. Null for an unknown name, which build turns into id 0.
const ControlPanelButton* FindControlPanelButton(std::string_view name) {
  for (const ControlPanelButton& b : kButtons)
    if (b.name == name) return &b;
  return nullptr;
}

// Null when build fails; the partly built object is then destroyed, and its destructor removes any
// window already made.
std::unique_ptr<CControlPanel> CControlPanel::Create(ControlPanelContext context) {
  std::unique_ptr<CControlPanel> p(new CControlPanel(std::move(context)));
  if (!p->build()) return nullptr;
  return p;
}

// The volume slider is released before its parent window goes. User data is cleared before
// destroyWindow, so messages sent while the window is being destroyed reach the default procedure
// and not this object.
CControlPanel::~CControlPanel() {
  volume_.reset();
  if (window_ && plat::windowExists(window_)) {
    plat::killTimer(window_, kControlPanelTimer);
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

bool CControlPanel::build() {
  if (!controls::registerClassOnce(kControlPanelClass, windowProc, plat::kClassRedrawOnResize)) return false;
  skin::SkinDocument* skin = c_.skin;
  const auto rectOf = [skin](const std::string& key) {
    return skin ? skin->getRect(kSection, key).value_or(plat::Rect{}) : plat::Rect{};
  };
  plat::CreateWindowParams p;
  p.className = kControlPanelClass;
  p.style = plat::kStyleClipChildren;
  p.owner = c_.owner;
  // Made with zero size; Place gives it its real rectangle and rebuilds the background.
  p.rect = plat::Rect{0, 0, 0, 0};
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // Set right after creation so that windowProc can reach this object for every later message.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  backgroundImage_ = controls::LoadSkinImage(skin, kSection, "CPWndBgImg");
  designRect_ = rectOf("CPWndRect");

  // Button count from the skin, clamped to 0..kMaxControlPanelButtons. With no skin it is 0, so
  // the loop below, which uses skin directly, never runs on a null skin.
  const int32_t count = std::clamp(skin ? skin->getNumber(kSection, "CPWndBtNum").value_or(0) : 0, 0,
                                   kMaxControlPanelButtons);
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const auto name = skin->getString(kSection, "CPWndButtonID" + n);
    const ControlPanelButton* known = name ? FindControlPanelButton(*name) : nullptr;
    const int32_t id = known ? known->id : 0;
    const plat::Window b = controls::CreateSkinButton(window_, id, rectOf("CPWndBtRect" + n), std::nullopt);
    if (!b) continue;
    // Only the first button with a given id is recorded. For example, if the skin lists
    // IDC_BUTTON_PLAY at indexes 2 and 5, only index 2 goes into windows_, skinIndex_ and texts_,
    // and EnableButton and the pause look touch only that one. Buttons with id 0 still get a
    // window and images but no entries.
    if (id != 0 && !windows_.count(id)) {
      windows_[id] = b;
      // Kept so that setPauseLook can reload this button's own "CPWndBtImg<index>" images.
      skinIndex_[id] = i;
      setKey(id, known->key);
    }
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(skin, kSection, "CPWndBtImg" + n + std::to_string(s)));
  }

  volumeRect_ = rectOf("VolumeRect");
  volume_ = std::make_unique<VexoVolumeSlider>(window_, c_.volume, skin);
  if (volume_->window()) {
    volume_->SetSkin(skin);
    volume_->SetRect(volumeRect_);
    volume_->Show();
  }
  slider_ = controls::CreateSeekSlider(window_, 0, rectOf("ProgBarRect"), skin);
  if (slider_) plat::sendMessage(slider_, controls::SLM_ENABLESEEK, 0, 1);  // a finger seeks
  readout_ = controls::CreateInformationBar(window_, rectOf("ProgTextRect"), kControlPanelReadoutId, skin);
  if (readout_) {
    plat::FontPtr font;
    if (c_.commConfig)
      font = c_.commConfig->getFont(c_.useJapaneseFont ? "JapaneseFontConfig" : "FontConfig", "DateDisplayFont");
    // The read-out text is black only when the skin sets ProgTextIsBlack to exactly 1; any other
    // value, or no skin, gives white.
    const bool black = skin && skin->getNumber(kSection, "ProgTextIsBlack").value_or(0) == 1;
    plat::sendMessage(readout_, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(&font));
    plat::sendMessage(readout_, controls::kMsgLabelSetColor, 0, static_cast<plat::LParam>(black ? 0x000000 : 0xFFFFFF));
    plat::sendMessage(readout_, controls::kMsgLabelSetFormat, 0,
                      static_cast<plat::LParam>(tf::kRight | tf::kBottom | tf::kSingleLine | tf::kNoPrefix |
                                                tf::kEndEllipsis));
    plat::setWindowText(readout_, u"");
  }
  return true;
}

// Renders the client area into an off-screen bitmap: a black fill, then the skin image drawn over
// the client rectangle. The read-out, seek slider and volume slider each get this bitmap to draw
// their own part of the background. If the bitmap cannot be made it is reset, and the next paint
// tries again.
void CControlPanel::buildBackground() {
  const plat::Rect client = plat::clientRect(window_);
  if (!background_.create(client.size())) {
    background_.reset();
    return;
  }
  background_.dc->fillRect(client, 0x000000);
  if (backgroundImage_) background_.dc->drawImage(*backgroundImage_, client);
  const plat::DeviceContext& dc = *background_.dc;
  if (readout_)
    plat::sendMessage(readout_, controls::kMsgLabelCopyBackground, 0,
                      reinterpret_cast<plat::LParam>(const_cast<plat::DeviceContext*>(&dc)));
  if (slider_) controls::SetControlBackground(slider_, dc);
  if (volume_ && volume_->window()) volume_->SetBackground(dc);
}

// An empty window for an id the skin did not provide.
plat::Window CControlPanel::button(int32_t id) const {
  const auto it = windows_.find(id);
  return it == windows_.end() ? plat::Window{} : it->second;
}

plat::String16 CControlPanel::buttonText(int32_t id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? plat::String16() : it->second;
}

// Without a text callback the stored text is empty, but the id still gains an entry in texts_.
void CControlPanel::setKey(int32_t id, std::string_view key) {
  texts_[id] = c_.text ? c_.text(key) : plat::String16();
}

// Loads one image per button state from "<prefix><state>"; the prefix "CPWndBtImg2" gives
// CPWndBtImg20, CPWndBtImg21 and so on.
void CControlPanel::loadImages(int32_t id, const std::string& prefix) {
  const plat::Window b = button(id);
  for (int s = 0; s < controls::kSkinButtonStates; ++s)
    controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(c_.skin, kSection, prefix + std::to_string(s)));
  plat::invalidate(b, nullptr, false);
}

void CControlPanel::Place(const plat::Rect& rect) {
  if (!window_) return;
  plat::moveWindow(window_, rect, true);
  buildBackground();
  if (volume_ && volume_->window()) {
    // dx is how far the placed width goes past the design rectangle's right edge. For example, a
    // design right of 600 and a placed width of 800 give dx 200, so the volume slider moves 200 to
    // the right.
    const int32_t dx = rect.width() - designRect_.right;
    volume_->SetRect(volumeRect_.offset(dx, 0));
    // Handed over again because Place has just rebuilt the bitmap for the new size.
    if (background_) volume_->SetBackground(*background_.dc);
  }
}

void CControlPanel::Show() {
  if (!window_) return;
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
}

void CControlPanel::Hide() {
  if (window_) plat::showWindow(window_, false);
}

void CControlPanel::EnableButton(int32_t id, bool on) {
  if (const plat::Window b = button(id)) plat::enableWindow(b, on);
}

void CControlPanel::setPauseLook(bool pause) {
  if (pause == pauseLook_) return;  // images reload only on a change
  pauseLook_ = pause;
  setKey(kPlayId, pause ? "/ControlPanel/Pause" : "/ControlPanel/Play");
  const auto index = skinIndex_.find(kPlayId);
  if (index == skinIndex_.end()) return;
  // The pause look uses one shared image set, "CPWndBtPauseImg<state>".
  loadImages(kPlayId, pause ? std::string("CPWndBtPauseImg") : "CPWndBtImg" + std::to_string(index->second));
}

void CControlPanel::enableButtons(const VexoEventEnableButton& e) {
  for (const auto& [bit, id] : kSimpleButtons) EnableButton(id, e.GetButtonEnabled(bit));
  // Play is enabled when either the play bit or the pause bit is set, and it shows the pause look
  // only when pause is set without play.
  const bool play = e.GetButtonEnabled(B::Play), pause = e.GetButtonEnabled(B::PlayShowsPause);
  EnableButton(kPlayId, play || pause);
  setPauseLook(pause && !play);
  const bool recording = e.GetButtonEnabled(B::RecordingLock);
  EnableButton(kRecordId, e.GetButtonEnabled(B::Record) || recording);
  // The record label switches between its start and stop keys only when the lock bit changes, and
  // only for a record button the skin provided.
  if (recording != recording_ || !texts_.count(kRecordId)) {
    recording_ = recording;
    if (present(kRecordId)) setKey(kRecordId, recording ? "/ControlPanel/StopRecord" : "/ControlPanel/StartRecord");
  }
  const bool shifting = e.GetButtonEnabled(B::TimeShiftActive);
  EnableButton(kTimeShiftId, e.GetButtonEnabled(B::TimeShift) || shifting);
  // Time shift follows the same pattern, keyed on the active bit.
  if (shifting != timeShifting_) {
    timeShifting_ = shifting;
    if (present(kTimeShiftId))
      setKey(kTimeShiftId, shifting ? "/ControlPanel/StopTimeShift" : "/ControlPanel/TimeShift");
  }
}

bool CControlPanel::live() {
  // False without a player. Otherwise the top four bits of the source type are compared with the
  // live class.
  return c_.player && (c_.player->sourceType() >> 28) == kLiveSourceClass;
}

// Live sources report the time-shift window and other sources their duration and position.
// progressPercent decides whether a percentage can be shown at all.
void CControlPanel::UpdateProgress() {
  if (!c_.player) return;
  const bool isLive = live();
  uint32_t length = 0, position = 0;
  // A figure the session cannot give counts as 0.
  if (isLive) {
    if (!c_.player->timeShiftLength(&length)) length = 0;
    if (!c_.player->timeShiftPosition(&position)) position = 0;
  } else {
    if (!c_.player->duration(&length)) length = 0;
    if (!c_.player->position(&position)) position = 0;
  }
  const std::optional<uint32_t> percent = mainwnd::progressPercent(isLive, length, position);
  if (slider_) {
    // With no percentage the slider is reset to 0 and disabled.
    if (!percent) {
      plat::sendMessage(slider_, controls::SLM_SETPOS, 0);
      plat::enableWindow(slider_, false);
    } else {
      plat::enableWindow(slider_, true);
      // The position is left alone while the user drags, so a timer tick does not pull the thumb
      // away mid-drag.
      if (!plat::sendMessage(slider_, controls::SLM_ISDRAGGING)) plat::sendMessage(slider_, controls::SLM_SETPOS, *percent);
    }
  }
  if (readout_) {
    // The read-out is blank when the length is 0.
    plat::setWindowText(readout_, length == 0 ? plat::String16() : mainwnd::progressText(position, length));
    plat::invalidate(readout_, nullptr, false);
  }
}

// Does nothing when the length query fails. percentOf turns the slider's 0..100 into an offset
// within the time-shift window for live sources, or within the duration otherwise.
void CControlPanel::seek(uint32_t percent) {
  if (!c_.player) return;
  uint32_t length = 0;
  if (live()) {
    if (c_.player->timeShiftLength(&length)) c_.player->seekTimeShift(mainwnd::percentOf(percent, length));
  } else if (c_.player->duration(&length)) {
    c_.player->seek(mainwnd::percentOf(percent, length));
  }
}

void CControlPanel::startTimer(bool restart) {
  // Without restart, a running timer is kept. With restart, setTimer is called again on the same
  // id, and timerRunning_ records whether that call succeeded.
  if (!window_ || (timerRunning_ && !restart)) return;
  timerRunning_ = plat::setTimer(window_, kControlPanelTimer, kControlPanelIntervalMs);
}

void CControlPanel::stopTimer() {
  if (window_) plat::killTimer(window_, kControlPanelTimer);
  timerRunning_ = false;
}

bool CControlPanel::Event(VexoEvent* event) {
  if (!event) return false;
  switch (event->Type()) {
    case VexoEventEnableButton::kType:
      enableButtons(*static_cast<VexoEventEnableButton*>(event));
      break;
    case VexoEventServiceChanged::kType: {
      UpdateProgress();
      uint32_t duration = 0;
      // After a service change the timer restarts only if the player reports a duration.
      if (c_.player && c_.player->duration(&duration)) startTimer(true);
      break;
    }
    case VexoEventStateChanged::kType: {
      const unsigned state = static_cast<VexoEventStateChanged*>(event)->GetState();
      // State 1 stops the timer and state 3 refreshes and starts it if it is not running; other
      // states change nothing.
      if (state == 1) stopTimer();
      if (state == 3) {
        UpdateProgress();
        startTimer(false);
      }
      break;
    }
    case VexoEventTimeShiftingStarted::kType:
      UpdateProgress();
      startTimer(false);
      break;
    case VexoEventTimeShiftingStopped::kType:
      UpdateProgress();
      stopTimer();
      break;
    default:
      break;
  }
  return false;  // other objects see the event too
}

plat::LResult CControlPanel::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  CControlPanel* self = panelOf(w);
  if (!self) return plat::defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (plat::beginPaint(w, &info)) {
        if (info.dc) {
          // Built on the first paint when Place has not yet built it or the earlier attempt
          // failed.
          if (!self->background_) self->buildBackground();
          if (self->background_) info.dc->copyFrom(plat::clientRect(w), *self->background_.dc, plat::Point{0, 0});
        }
        plat::endPaint(w, &info);
      }
      return 0;
    }
    case plat::kMsgEraseBackground:
      // Claims the erase, so the background comes only from the bitmap copied in the paint
      // handler.
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    case plat::kMsgCommand: {
      const uint16_t id = plat::commandId(wp);
      // Sent on as a command with notification code 0. Id 0, from unknown skin names, is dropped
      // here.
      if (id != 0 && self->c_.owner) plat::sendMessage(self->c_.owner, plat::kMsgCommand, plat::packCommand(id, 0), 0);
      return 0;
    }
    case plat::kMsgTimer:
      if (wp == kControlPanelTimer) self->UpdateProgress();
      return 0;
    case controls::SLN_SEEK:
      // The slider's value is clamped to 0..100 before seeking.
      self->seek(static_cast<uint32_t>(std::clamp<plat::LParam>(lp, 0, 100)));
      return 0;
    default:
      return plat::defaultWindowProc(w, message, wp, lp);
  }
}

}  // namespace tunora::windows
