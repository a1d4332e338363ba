/*
 * Runs the main window's side of the system's registered messages: hide and show, suspend and
 * resume, power off, low power, application switch and dimming, plus the exit, navigation and help
 * commands. The constructor registers every message number once; handle() compares an incoming
 * number against them and dispatches to a flow. Flows share state: suspend remembers channel_ and
 * state_ for resume, powerOff sets powerOff_ for exit, and created() sets dimmingSupported_, which
 * gates applyDimming. Each flow skips a missing player or an empty service callback.
 */
#include "system_messages.h"

#include "app/main_window/main_window.h"
#include "plat/debug.h"
#include "plat/paths.h"
#include "plat/shell.h"
#include "plat/window.h"
#include "vexo/player_session.h"
#include "zant/engine.h"

namespace tunora::mainwnd {

// Registers all thirteen names in one pass, so every field of the result is filled from the
// system.
SystemMessageNumbers SystemMessageNumbers::registerAll() {
  SystemMessageNumbers n;
  n.playerHide = plat::registerMessage(kNamePlayerHide);
  n.playerShow = plat::registerMessage(kNamePlayerShow);
  n.appHide = plat::registerMessage(kNameAppHide);
  n.appShow = plat::registerMessage(kNameAppShow);
  n.lowPower = plat::registerMessage(kNameLowPower);
  n.suspendRequest = plat::registerMessage(kNameSuspendRequest);
  n.suspendAck = plat::registerMessage(kNameSuspendAck);
  n.resumeRequest = plat::registerMessage(kNameResumeRequest);
  n.resumeAck = plat::registerMessage(kNameResumeAck);
  n.powerOffRequest = plat::registerMessage(kNamePowerOffRequest);
  n.powerOffAck = plat::registerMessage(kNamePowerOffAck);
  n.switchApp = plat::registerMessage(kNameSwitchApp);
  n.dimControl = plat::registerMessage(kNameDimControl);
  return n;
}

// --- the session adapter ------------------------------------------------------

int32_t SessionSystemPlayer::currentChannelIndex() { return session_ ? session_->GetCurrentChannelIndex() : -1; }
// True only with a session whose GetState call does not fail; `state` may be untouched otherwise.
bool SessionSystemPlayer::state(int32_t* state) { return session_ && !plat::failed(session_->GetState(state, 0)); }
uint32_t SessionSystemPlayer::channelCount() { return session_ ? session_->GetChannelCount() : 0; }
void SessionSystemPlayer::stop() {
  if (session_) session_->Stop();
}
void SessionSystemPlayer::stopRecord() {
  if (session_) session_->StopRecord();
}
void SessionSystemPlayer::closeQuiet() {
  if (session_) session_->CloseQuiet();
}
void SessionSystemPlayer::setEngineSetting(uint32_t id, uint32_t value) {
  if (session_) session_->SetSettingDWORD(id, value, 0);
}
// Reaches the output property through the engine player's property set; no player or no property
// interface returns silently.
void SessionSystemPlayer::setOutput(bool shown) {
  IZantMediaPlayer* player = session_ ? session_->GetMediaPlayer() : nullptr;
  if (!player) return;
  IZantPropertySet* properties = nullptr;
  if (plat::failed(player->QueryInterface(IZantPropertySet::iid, reinterpret_cast<void**>(&properties))) ||
      !properties)
    return;
  const uint8_t value = shown ? 1 : 0;
  // A failure is only logged; callers get no result.
  const plat::Status st = properties->Set(zant::kPropSetOutput, 1, &value, 1);
  if (plat::failed(st)) plat::debugPrintf("UI: output property not set: %s\n", plat::statusName(st));
  // The property set obtained by QueryInterface is released on every path that obtained it.
  properties->Release();
}

// --- the flows -----------------------------------------------------------------

SystemMessages::SystemMessages(Services services) : s_(std::move(services)), n_(SystemMessageNumbers::registerAll()) {}

SystemMessages::~SystemMessages() = default;

// Looked up by title alone on each call, so a shell started later is still found.
plat::Window SystemMessages::shell() const { return plat::findWindow(u"", kShellWindowTitle); }

bool SystemMessages::handle(uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // Registered numbers lie at or above this bound, and unset fields are 0, so low messages never
  // match them.
  if (message < plat::kMsgRegisteredFirst) return false;
  if (message == n_.playerHide || message == n_.appHide) {
    hide();
  } else if (message == n_.playerShow || message == n_.appShow) {
    show();
  } else if (message == n_.switchApp) {
    // Only the shell's "back to the player" request; any other pair is not ours.
    if ((static_cast<uint64_t>(lParam) & 0xFFFFFFFFu) == static_cast<uint64_t>(kSwitchToPlayer)) {
      plat::showWindow(s_.window, true);
      plat::setForegroundWindow(s_.window);
      // The play command is posted, so it runs after this message has been answered.
      plat::postMessage(s_.window, plat::kMsgCommand, plat::packCommand(cmd::kPlay, 0), 0);
    }
  } else if (message == n_.dimControl) {
    // Only the "changed" command in wParam's low word carries a state; register, unregister and
    // query replies arrive elsewhere.
    if ((wParam & 0xFFFF) == kDimChanged) applyDimming(static_cast<uint32_t>(lParam));
  } else if (message == n_.suspendRequest) {
    prepareForSuspend();
  } else if (message == n_.resumeRequest) {
    resume();
  } else if (message == n_.powerOffRequest) {
    powerOff();
  } else if (message == n_.lowPower) {
    // Posted close, which leads on to exit(); nothing is stopped here.
    plat::postMessage(s_.window, plat::kMsgClose, 0, 0);
  } else {
    return false;
  }
  return true;
}

void SystemMessages::setOutput(bool shown) {
  // Remembered even without a player, so reapplyOutput can restore it later.
  output_ = shown;
  if (s_.player) s_.player->setOutput(shown);
}

void SystemMessages::reapplyOutput() {
  if (s_.player) s_.player->setOutput(output_);
}

void SystemMessages::hide() {
  // Video goes first, then the output, then the window; show() runs the reverse order.
  if (s_.showVideo) s_.showVideo(false);
  setOutput(false);
  plat::showWindow(s_.window, false);
}

void SystemMessages::show() {
  plat::showWindow(s_.window, true);
  plat::setForegroundWindow(s_.window);
  setOutput(true);
  if (s_.showVideo) s_.showVideo(true);
}

void SystemMessages::prepareForSuspend() {
  if (s_.player) {
    // Remembered before stopping so resume can reselect; an unreadable state sets -1, which
    // cancels that reselection.
    channel_ = s_.player->currentChannelIndex();
    if (!s_.player->state(&state_)) state_ = -1;
  }
  if (s_.closeSettingWindow) s_.closeSettingWindow();
  if (s_.player) {
    int32_t state = -1;
    // A recording is ended with stopRecord; any other state, or an unreadable one, uses stop.
    if (s_.player->state(&state) && state == kStateRecording)
      s_.player->stopRecord();
    else
      s_.player->stop();
  }
  // Index -1 deselects the channel, sent so it is done before the acknowledgement below.
  plat::sendMessage(s_.window, kMsgSelectChannelIndex, 0, -1);
  plat::broadcastMessage(n_.suspendAck, 0, 0);
}

void SystemMessages::resume() {
  // Example: remembered channel 3 reselects 3, an unknown channel (-1) selects 0; no channels at
  // all selects nothing.
  if (state_ != -1 && s_.player && s_.player->channelCount() != 0)
    plat::postMessage(s_.window, kMsgSelectChannelIndex, 0, channel_ == -1 ? 0 : channel_);
  if (s_.fullScreenOff) s_.fullScreenOff();
  plat::broadcastMessage(n_.resumeAck, 0, 0);
}

void SystemMessages::powerOff() {
  plat::showWindow(s_.window, false);
  // Set before the close is sent so that exit(), reached from the close, sees the power-off.
  powerOff_ = true;
  plat::sendMessage(s_.window, plat::kMsgClose, 0, 0);
}

void SystemMessages::exit() {
  if (s_.player) {
    s_.player->closeQuiet();
    // Muted for the way out only: the stored mute setting stays as the user left it.
    s_.player->setEngineSetting(kEngineSettingMute, 1);
  }
  // Only a power-off request writes the state and answers; a plain exit does neither.
  if (powerOff_) {
    // The device may cut the power once it hears the answer: everything the
    // user would lose is written first.
    if (s_.saveState) s_.saveState();
    plat::broadcastMessage(n_.powerOffAck, 0, 0);
  }
  // Quitting comes last, after the session is closed and any acknowledgement sent.
  if (s_.quit) s_.quit();
}

void SystemMessages::navigation() {
  const plat::Window shellWindow = shell();
  if (!shellWindow) return;
  // With no shell the command does nothing: the window stays and playback continues.
  plat::postMessage(shellWindow, n_.switchApp, kSwitchToShellW, kSwitchToShellL);
  plat::showWindow(s_.window, false);
  if (s_.stopCommand) s_.stopCommand();
}

void SystemMessages::help() {
  // Without a text service the file name is empty and the path is the help directory alone.
  const plat::String16 name = s_.text ? s_.text("/Help/FileName") : plat::String16{};
  const plat::String16 path = plat::programDirectory() + u"help\\" + name;
  // An injected opener is used in place of the platform's.
  const int32_t result = s_.shellOpen ? s_.shellOpen(path) : plat::shellOpen(path);
  const char* key = nullptr;
  // Only these three results show a warning; success and any other error stay silent.
  if (result == plat::kShellErrorFileNotFound) key = "/MainWindow/HelpFileNotFound";
  if (result == plat::kShellErrorGeneralFailure || result == plat::kShellErrorNoAssociation)
    key = "/MainWindow/BrowserNotFound";
  // Without a text service the key itself is shown as the message.
  if (key && s_.messageBox) s_.messageBox(s_.text ? s_.text(key) : plat::utf8ToUtf16(key), u"Warning!");
}

void SystemMessages::applyDimming(uint32_t state) {
  if (!dimmingSupported_) return;
  // The top bit marks dimmed: 0x80000000 is dimmed, 0 or 1 is not.
  const bool dimmed = static_cast<int32_t>(state) < 0;
  // The look is changed only on a change of state, so repeated reports do not redraw it.
  if (dimmed != dimmed_) {
    dimmed_ = dimmed;
    if (s_.setDimmed) s_.setDimmed(dimmed);
  }
  if (!s_.player) return;
  // Dimming always turns video output off; undimming turns it on only in full screen, otherwise it
  // is left as it is.
  if (dimmed)
    s_.player->setEngineSetting(kEngineSettingVideoOutput, 0);
  else if (s_.fullScreen && s_.fullScreen())
    s_.player->setEngineSetting(kEngineSettingVideoOutput, 1);
}

void SystemMessages::created() {
  const plat::Window shellWindow = shell();
  if (!shellWindow) return;
  plat::LResult reply = 0;
  // The bounded send gives up after kShellAnswerMs; no answer leaves dimming unsupported.
  if (plat::sendMessageTimeout(shellWindow, n_.dimControl, kDimRegister, static_cast<plat::LParam>(s_.window.id),
                               kShellAnswerMs, &reply) != plat::SendResult::Answered)
    return;
  // Bit 0 of the reply says the shell supports dimming.
  if ((reply & 1) == 0) return;
  dimmingSupported_ = true;
  plat::LResult current = 0;
  // The current state is applied at once so the window starts with the right look.
  if (plat::sendMessageTimeout(shellWindow, n_.dimControl, kDimQuery, 0, kShellAnswerMs, &current) ==
      plat::SendResult::Answered)
    applyDimming(static_cast<uint32_t>(current));
}

void SystemMessages::destroying() {
  const plat::Window shellWindow = shell();
  if (!shellWindow) return;
  plat::LResult ignored = 0;
  // The reply is not used; the bounded send only keeps a hung shell from stalling destruction.
  plat::sendMessageTimeout(shellWindow, n_.dimControl, kDimUnregister, static_cast<plat::LParam>(s_.window.id),
                           kShellAnswerMs, &ignored);
}

}  // namespace tunora::mainwnd
