/*
 * Builds and runs the player's skinned main window. Create makes the platform window, then the
 * dialog, playback-flow and system-message helpers, the skin buttons, status line, channel lists,
 * video child, volume control and control panel, and lays them all out from the main skin
 * document. The session and settings adapters wrap the player session and the settings store, so a
 * missing backend turns each call into a no-op or an empty result. Player events come in through
 * Event and window messages through windowProc and handleMessage; both route to the helpers or to
 * the look, enabling, size and skin methods, which share flags such as fullScreen_, doubleSize_,
 * mute_ and the button tables. A skin change reloads the main document, broadcasts it and calls
 * layout, but while full screen it waits until windowed mode returns.
 */
#include "main_window.h"

#include <algorithm>
#include <array>

#include "VexoEvents.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "controls/indicators.h"
#include "controls/skin_button.h"
#include "plat/common_dialogs.h"
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/message.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

// Section of the main skin document that every main-document lookup in this file reads; the
// communal configuration uses its own sections.
constexpr char kPanel[] = "ControlPanelWindow";
// Passed as both the initial delay and the repeat interval, so a held volume button steps once
// every 75 ms.
constexpr uint32_t kVolumeRepeatMs = 75;
// Also bounds the logo count read in buildBackground.
constexpr int kMaxButtons = 64;  // a skin's button count is bounded before use
// Bounds SupportedAudioNum in registerAudioFileTypes, so a bad count cannot start a long loop of
// key lookups.
constexpr int kMaxAudioTypes = 64;  // so is the audio type count of the configuration
// At or below this height toggleDoubleSize goes full screen instead of loading the double-size
// document: a 600-pixel-high screen goes full screen, a 601-pixel one reloads.
constexpr int32_t kDoubleSizeMinScreenHeight = 600;

// Returns a path string in every case, so callers can hand the result straight to the button image
// setter for each state.
plat::String16 pictureOrEmpty(skin::SkinDocument& doc, const std::string& key) {
  // A missing key leaves the state without an image.
  return doc.getPicturePath(kPanel, key).value_or(plat::String16{});
}

// A missing or unreadable rect yields a default-constructed Rect, so a window placed with it gets
// whatever that default describes rather than a failure.
plat::Rect skinRect(skin::SkinDocument& doc, const char* section, const std::string& key) {
  return doc.getRect(section, key).value_or(plat::Rect{});
}

}  // namespace

// Every lambda captures skins by reference, so the skin set must outlive the context. mainDocument
// and reloadMain stay callables, so the window always reads the current main document after a
// reload, while the other documents are fetched once here.
void bindSkinSet(MainWindowContext& context, skin::SkinSet& skins) {
  context.mainDocument = [&skins] { return skins.main(); };
  context.commConfig = skins.document(skin::SkinDoc::CommConfig);
  context.channelSkin = skins.document(skin::SkinDoc::Channel);
  context.reloadMain = [&skins](plat::StringView16 directory, plat::StringView16 fileName) {
    return skins.reloadMain(directory, fileName);
  };
  context.skinDirectory = [&skins](int32_t index) { return skins.skinDirectory(index); };
  context.skinCount = [&skins] { return skins.skinCount(); };
  context.dialogSkin = skins.document(skin::SkinDoc::Dialog);
  context.controlPanelSkin = skins.document(skin::SkinDoc::ControlPanel);
}

// --- session and settings adapters -------------------------------------------

// The window goes on after a failed session call; the failure is written as a
// debug line so it is not lost.
static void reportFailure(const char* call, plat::Status status) {
  if (plat::failed(status)) plat::debugPrintf("UI: %s failed: %s\n", call, plat::statusName(status));
}

// Returns false both with no session and on a failed call, so callers cannot tell the two apart;
// they must not trust *state after false.
bool SessionPlayer::state(int32_t* state) {
  return session_ && !plat::failed(session_->GetState(state, 0));
}
// A missing session reports source type 0, which callers map through sourceClassOf and
// sourceStandardOf like any other value.
uint32_t SessionPlayer::sourceType() { return session_ ? session_->GetSourceType() : 0; }
void SessionPlayer::showVideo(bool show) {
  if (session_) reportFailure(show ? "ShowVideo(1)" : "ShowVideo(0)", session_->ShowVideo(show ? 1 : 0));
}
// Returns false with no session, leaving *value untouched by this adapter.
bool SessionPlayer::engineSetting(uint32_t id, uint32_t* value) {
  return session_ && !plat::failed(session_->GetSettingDWORD(id, value));
}
void SessionPlayer::setEngineSetting(uint32_t id, uint32_t value) {
  if (session_) reportFailure("SetSettingDWORD", session_->SetSettingDWORD(id, value, 0));
}
// Differs from setEngineSetting only in the last argument passed to SetSettingDWORD and in that a
// failure is not reported.
void SessionPlayer::saveEngineSetting(uint32_t id, uint32_t value) {
  if (session_) session_->SetSettingDWORD(id, value, 1);
}
void SessionPlayer::selectChannelByIndex(int32_t index) {
  if (session_) session_->SelectChannelByIndex(index);
}
void SessionPlayer::registerFileType(plat::StringView16 extension) {
  if (!session_) return;
  // Copies into an owned string because a view need not be null-terminated, and the session takes
  // a C string.
  const plat::String16 text(extension);
  session_->RegisterFileType(text.c_str());
}
void SessionPlayer::stopRecord() {
  if (session_) session_->StopRecord();
}
void SessionPlayer::play(uint32_t arg) {
  if (session_) session_->Play(arg);
}
void SessionPlayer::pause() {
  if (session_) session_->Pause();
}
void SessionPlayer::suspend() {
  if (session_) session_->Suspend();
}
void SessionPlayer::nextChannel() {
  if (session_) reportFailure("NextChannel", session_->NextChannel());
}
void SessionPlayer::previousChannel() {
  if (session_) reportFailure("PreviousChannel", session_->PreviousChannel());
}

// Any nonzero stored byte reads as true. A missing store or a failed read gives nullopt, so
// callers keep their own default.
std::optional<bool> StoreSettings::getBool(const char* path) {
  uint8_t v = 0;
  if (!store_ || plat::failed(store_->GetBool(path, &v))) return std::nullopt;
  return v != 0;
}
void StoreSettings::setBool(const char* path, bool value) {
  if (store_) store_->SetBool(path, value ? 1 : 0);
}
std::optional<uint32_t> StoreSettings::getDword(const char* path) {
  uint32_t v = 0;
  if (!store_ || plat::failed(store_->GetDWORD(path, &v))) return std::nullopt;
  return v;
}
void StoreSettings::setDword(const char* path, uint32_t value) {
  if (store_) store_->SetDWORD(path, value);
}
std::optional<plat::String16> StoreSettings::getString(const char* path) {
  // The buffer is zero-filled, and the length below is capped at 260 units. A store that fills it
  // without a terminator still yields at most 260 characters, with the last slot always zero.
  char16_t buffer[261] = {};
  if (!store_ || plat::failed(store_->GetString(path, buffer, 261))) return std::nullopt;
  return plat::String16(buffer, plat::boundedLength(buffer, 260));
}
void StoreSettings::setString(const char* path, plat::StringView16 value) {
  if (!store_) return;
  // Owned copy for the same terminator reason as registerFileType.
  const plat::String16 v(value);
  store_->SetString(path, v.c_str());
}
void StoreSettings::save() {
  if (store_) store_->Save();
}

// --- the window -------------------------------------------------------------

CMainWnd::CMainWnd(MainWindowContext context) : context_(std::move(context)) {}

// Teardown order matters: each helper goes before anything it calls into. Video posts to this
// window and uses the flows, and the flows hold a raw pointer to dialogs_, so both are reset
// before dialogs_.
CMainWnd::~CMainWnd() {
  // Persists the current topmost flag; Create reads it back on the next start.
  if (context_.settings) context_.settings->setBool("/Setting/AlwaysTop", alwaysOnTop_);
  controlPanel_.destroy();  // owned by this window
  cardWatcher_.stop();  // before the flows its removal report reaches
  recording_.reset();
  video_.reset();  // it posts to this window and uses the flows
  // system_ is told before it is freed, while the window and the other helpers it may touch still
  // exist.
  if (system_) system_->destroying();
  system_.reset();
  // flows_ was given dialogs_.get() at creation, so it must be freed while dialogs_ is still
  // alive.
  flows_.reset();
  dialogs_.reset();  // its alarm dialogs go before the window they belong to
  destroyChannelLists();
  if (window_) {
    if (context_.acceleratorRegistry.unregisterPair) context_.acceleratorRegistry.unregisterPair(window_);
    plat::killTimer(window_, kTimerRefreshChildren);
    plat::killTimer(window_, kTimerSearchSignal);
    plat::killTimer(window_, kTimerEndOfFileRetry);
    plat::killTimer(window_, kTimerProgress);
    // Clearing the user data first makes windowProc send any message raised by destroyWindow to
    // the default procedure instead of this half-destroyed object.
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  // The background bitmap goes last, once nothing can paint with it.
  background_.reset();
}

bool CMainWnd::Create() {
  // Without a main document no rect, button or image can be read, so creation fails before any
  // window exists.
  if (!context_.mainDocument || !context_.mainDocument()) return false;
  // The class is registered once per process; it asks for double-click messages and a full redraw
  // on resize.
  if (!plat::isClassRegistered(kMainWindowClass)) {
    plat::WindowClass c;
    c.name = kMainWindowClass;
    c.style = plat::kClassDoubleClicks | plat::kClassRedrawOnResize;
    c.proc = &CMainWnd::windowProc;
    c.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x000000};
    plat::registerClass(c);
  }
  plat::CreateWindowParams p;
  p.className = kMainWindowClass;
  p.title = kMainWindowTitle;
  p.style = plat::kStyleClipChildren;
  // The window is created with an empty rect; the real position and size come from the skin's
  // CPWndRect just below.
  p.rect = plat::Rect{};
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // Until this runs, messages sent during createWindow find no user data and windowProc passes
  // them to the default procedure.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  // The class may have been registered by another main window of this
  // process (the stand-in one) with its own procedure: this window uses ours.
  plat::setWindowProc(window_, &CMainWnd::windowProc);
  plat::moveWindow(window_, skinRect(main(), kPanel, "CPWndRect"), false);
  // dialogs_ is built first because the flows below receive a raw pointer to it.
  dialogs_ = std::make_unique<MainDialogs>(MainDialogs::Services{
      window_, context_.text, context_.dialogSkin, [this] { return videoShown_; },
      [this](bool show) { showVideo(show); }});
  flows_ = std::make_unique<PlaybackFlows>(PlaybackFlows::Services{
      window_, context_.playback, context_.settings, dialogs_.get(), context_.text,
      [this](plat::StringView16 text) {
        // The context's status callback takes priority; without it, the text goes to the status
        // line's channel field.
        if (context_.showStatus) context_.showStatus(text);
        else status_.setChannelText(text);
      },
      [this] {
        // Full-screen request from the flows; it is skipped when already full screen, which
        // setFullScreen would also ignore.
        if (!fullScreen_) setFullScreen(true);
      },
      context_.closeSplash,
      [this](bool enabled, uint32_t percent) {
        // Does nothing until the status line has a progress slider.
        const plat::Window slider = status_.progress();
        if (!slider) return;
        plat::enableWindow(slider, enabled);
        plat::sendMessage(slider, controls::SLM_ENABLESEEK, 0, enabled ? 1 : 0);
        // A disabled slider is forced to position 0 whatever percent says: (false, 40) puts it at
        // 0, while (true, 40) puts it at 40.
        plat::sendMessage(slider, controls::SLM_SETPOS, enabled ? percent : 0, 0);
      },
      [this] {
        const plat::Window slider = status_.progress();
        // Without a slider this reports no drag, so the flows may move the position freely.
        return slider && plat::sendMessage(slider, controls::SLM_ISDRAGGING, 0, 0) != 0;
      },
      context_.openScanDialog, context_.openChannelScanDialog,
      [this](plat::StringView16 text) { status_.setProgressText(text); }, context_.recordingText,
      context_.scanInSettingWindow});
  bindChannelHooks();
  createRecordingFlows();
  system_ = std::make_unique<SystemMessages>(SystemMessages::Services{
      window_, context_.system, [this](bool show) { showVideo(show); }, [this] { return fullScreen_; },
      [this] { setFullScreen(false); },
      [this](bool dimmed) {
        // Stored so setFullScreen can turn video output off while dimmed.
        dimmed_ = dimmed;
        if (video_) video_->SetDimmed(dimmed);
        plat::invalidate(window_);
      },
      context_.closeSettingWindow, [this] { onStop(cmd::kStop); }, context_.saveState, context_.exit,
      [this](plat::StringView16 text, plat::StringView16 caption) {
        plat::messageBox(window_, text, caption, plat::StandardIcon::Exclamation);
      },
      context_.text, {}});

  createButtons();
  // Japanese font is used only when a video configuration exists and asks for it.
  status_.create(window_, main(), context_.commConfig, context_.video && context_.video->useJapaneseFont());
  createChannelLists();  // laid out with the rest below
  video_ = std::make_unique<CVideoWnd>(CVideoWnd::Services{
      window_, context_.mainDocument, context_.commConfig, context_.video, context_.text,
      [this](bool show) { showVideo(show); }, [this] { flows_->fileStarted(); },
      [this] { return flows_->playlistMode(); }});
  // A video window that fails to create is dropped; later code checks video_ before each use.
  if (!video_->Create()) video_.reset();
  // The volume host becomes the volume control only if it was created.
  if (volumeHost_.create(window_, main(), context_.player)) setVolumeControl(&volumeHost_);
  controlPanel_.create(ControlPanelHost::Services{window_, context_.controlPanelSkin, context_.commConfig,
                                                  context_.video && context_.video->useJapaneseFont(),
                                                  context_.player, context_.playback, context_.text});
  // Runs after every child exists, since layout moves and images all of them and builds the
  // background they draw on.
  layout();
  // The registry receives the address of the member table, so the table must outlive the
  // registration, which the destructor removes.
  accelerators_ = mainAccelerators();
  if (context_.acceleratorRegistry.registerPair) context_.acceleratorRegistry.registerPair(window_, &accelerators_);

  if (context_.settings) {
    // An absent AlwaysTop setting leaves the window's default in place.
    if (auto top = context_.settings->getBool("/Setting/AlwaysTop")) setAlwaysOnTop(*top);
  }
  if (button(cmd::kMuteToggle) && context_.player) {
    uint32_t muted = 0;
    // The mute look comes from the engine's own setting, and only when a mute button exists to
    // show it.
    if (context_.player->engineSetting(kEngineSettingMute, &muted)) setMuteLook(muted != 0);
  }
  if (context_.settings) {
    // setShuffleLook writes the value back to settings only when it differs from the current flag.
    if (auto s = context_.settings->getBool("/Setting/Shuffle")) setShuffleLook(*s);
  }
  registerAudioFileTypes();
  // The system helper learns of creation after all children exist and before the window is first
  // shown.
  system_->created();
  plat::showWindow(window_, true);
  plat::updateWindow(window_);
  return true;
}

// Returns a null window both for an unknown command and for unnamed buttons, which live only in
// unnamed_.
plat::Window CMainWnd::button(uint16_t command) const {
  auto it = buttons_.find(command);
  return it == buttons_.end() ? plat::Window{} : it->second.window;
}

// Each button keeps its skin index i, so later lookups read CPWndBtRect<i> and CPWndBtImg<i>. If
// index 1 has no name and the count is 3, the buttons at 0 and 2 still read keys 0 and 2.
void CMainWnd::createButtons() {
  skin::SkinDocument& doc = main();
  // A missing or negative count gives no buttons; 100 is cut to kMaxButtons.
  const int count = std::clamp(doc.getNumber(kPanel, "CPWndBtNum").value_or(0), 0, kMaxButtons);
  for (int i = 0; i < count; ++i) {
    const auto name = doc.getString(kPanel, "CPWndButtonID" + std::to_string(i));
    if (!name) continue;
    const uint16_t command = commandForButtonName(*name);
    const plat::Rect rect = skinRect(doc, kPanel, "CPWndBtRect" + std::to_string(i));
    const plat::Window b = controls::CreateSkinButton(window_, command, rect);
    if (!b) continue;
    // Only the two unmuting volume buttons repeat while held; the keep-mute variants have no skin
    // button here.
    if (command == cmd::kVolumeUp || command == cmd::kVolumeDown)
      controls::SetSkinButtonAutoRepeat(b, command, kVolumeRepeatMs, kVolumeRepeatMs);
    if (command == 0) {
      // An unknown name still shows its button; it issues no command. It is
      // kept out of the command table so it never shadows a real button.
      unnamed_.push_back(Button{b, i});
      continue;
    }
    // A second button with the same command replaces the first in the table. The first stays on
    // screen but is no longer moved, re-imaged or enabled through it.
    buttons_[command] = Button{b, i};
  }
}

// Keys are the prefix followed by the state number: prefix CPWndBtImg1 reads CPWndBtImg10,
// CPWndBtImg11 and so on, one per button state. A missing key passes an empty path for that state.
void CMainWnd::loadButtonImages(uint16_t command, const std::string& prefix) {
  const plat::Window b = button(command);
  if (!b) return;
  for (int s = 0; s < controls::kSkinButtonStates; ++s)
    controls::SetSkinButtonImage(b, s, pictureOrEmpty(main(), prefix + std::to_string(s)));
  plat::invalidate(b);
}

// Renders into an offscreen bitmap the size of CPWndRect. The background image is stretched over
// it, then the communal configuration's logos are drawn side by side from the logo rect's
// top-left. paint copies this bitmap instead of redrawing the images.
void CMainWnd::buildBackground() {
  skin::SkinDocument& doc = main();
  const plat::Rect rect = skinRect(doc, kPanel, "CPWndRect");
  background_.reset();
  // If the bitmap cannot be created, background_ stays empty and paint fills the client area
  // instead.
  if (!background_.create(rect.size())) return;
  background_.dc->fillRect(plat::Rect{0, 0, rect.width(), rect.height()}, 0x000000);
  if (auto path = doc.getPicturePath(kPanel, "CPWndBgImg")) {
    if (plat::ImagePtr img = skin::imageCache().load(*path))
      background_.dc->drawImage(*img, plat::Rect{0, 0, rect.width(), rect.height()});
  }
  if (!context_.commConfig) return;
  const plat::Rect logoRect = skinRect(doc, kPanel, "CPWndLogoRect");
  const int logos = std::clamp(context_.commConfig->getNumber("WindowLog", "CPWndLogoNum").value_or(0), 0,
                               kMaxButtons);
  int32_t offset = 0;
  // Logos sit edge to edge: widths 40 and 30 with the logo rect starting at x 10 land at 10–50 and
  // 50–80. A missing or unloadable logo takes no space.
  for (int i = 0; i < logos; ++i) {
    const auto path = context_.commConfig->getPicturePath("WindowLog", "CPWndLogoImg" + std::to_string(i));
    if (!path) continue;
    plat::ImagePtr img = skin::imageCache().load(*path);
    if (!img) continue;
    const plat::Rect at{logoRect.left + offset, logoRect.top, logoRect.left + offset + img->width(),
                        logoRect.top + img->height()};
    background_.dc->drawImage(*img, at);
    offset += img->width();
  }
}

void CMainWnd::layout() {
  skin::SkinDocument& doc = main();
  // doubleSize_ follows the skin only when the document has CPWndIs2X; otherwise it keeps its
  // value.
  if (auto is2x = doc.getNumber(kPanel, "CPWndIs2X")) doubleSize_ = *is2x != 0;
  // The background must exist before the status line and volume host lay out, since they receive
  // its device context.
  buildBackground();
  status_.layout(doc, background_ ? background_.dc.get() : nullptr);
  volumeHost_.layout(doc, background_ ? background_.dc.get() : nullptr);
  // The volume host stays hidden while full screen, matching setFullScreen.
  volumeHost_.show(!fullScreen_);
  if (video_) video_->ApplySkin();
  for (const auto& [command, b] : buttons_) {
    plat::moveWindow(b.window, skinRect(doc, kPanel, "CPWndBtRect" + std::to_string(b.index)), false);
    loadButtonImages(command, "CPWndBtImg" + std::to_string(b.index));
  }
  for (const Button& b : unnamed_) {
    plat::moveWindow(b.window, skinRect(doc, kPanel, "CPWndBtRect" + std::to_string(b.index)), false);
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b.window, s,
                                   pictureOrEmpty(doc, "CPWndBtImg" + std::to_string(b.index) + std::to_string(s)));
  }
  // The normal images were loaded above; these lines re-apply the alternate looks, so a relayout
  // keeps the current play, preview, mute and shuffle state.
  if (playShowsPause_) loadButtonImages(cmd::kPlay, "CPWndBtPauseImg");
  if (context_.player && sourceStandardOf(context_.player->sourceType()) == kStandardIsdbT)
    loadButtonImages(cmd::kPreview, "CPWndBtBMLImg");
  if (mute_) loadButtonImages(cmd::kMuteToggle, "CPWndBtUnMuteImg");
  // Shuffle on shows the button's normal images; off uses the ordinary-order set.
  if (!shuffle_) loadButtonImages(cmd::kShuffle, "CPWndBtOrdinaryImg");
  layoutChannelLists();
  plat::invalidate(window_);
}

void CMainWnd::paint() {
  // In full screen the video covers the window. The begin/end pair still runs so the invalid
  // region is cleared without drawing anything.
  if (fullScreen_) {
    plat::PaintInfo info;
    if (plat::beginPaint(window_, &info)) plat::endPaint(window_, &info);
    return;
  }
  controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(window_);
    // The bitmap is copied from its origin into the client rect; without one the client is filled
    // with a flat colour.
    if (background_)
      dc.copyFrom(client, *background_.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, 0x000000);
  });
}

// --- looks ------------------------------------------------------------------

void CMainWnd::setPlayLook(bool showsPause) {
  // Returning on an unchanged look means repeated enable events do not reload images.
  if (showsPause == playShowsPause_) return;
  playShowsPause_ = showsPause;
  // The normal look reads keys CPWndBtImg1<state>, the same keys layout uses for a button at skin
  // index 1.
  loadButtonImages(cmd::kPlay, showsPause ? std::string("CPWndBtPauseImg") : std::string("CPWndBtImg1"));
  if (movie_) movie_->Refresh();
}

void CMainWnd::setMuteLook(bool muted) {
  // No early return here: the images reload on every call, including after each handled volume
  // command.
  mute_ = muted;
  loadButtonImages(cmd::kMuteToggle, muted ? std::string("CPWndBtUnMuteImg") : std::string("CPWndBtImg8"));
}

void CMainWnd::setShuffleLook(bool on) {
  if (on == shuffle_) return;
  shuffle_ = on;
  loadButtonImages(cmd::kShuffle, on ? std::string("CPWndBtImg13") : std::string("CPWndBtOrdinaryImg"));
  // Every change is written to settings, so the shuffle state survives a restart.
  if (context_.settings) context_.settings->setBool("/Setting/Shuffle", on);
}

// --- enabling ---------------------------------------------------------------

void CMainWnd::EnableButton(uint16_t command, bool enable) {
  // Commands with no button, including unnamed ones, are ignored.
  if (const plat::Window b = button(command)) plat::enableWindow(b, enable);
}

bool CMainWnd::buttonEnabled(uint16_t command) const {
  const plat::Window b = button(command);
  return b && plat::isWindowEnabled(b);
}

// Table-driven flags from the event are applied first; the state and source class then override
// some buttons. Example: a paused file source takes Play from the event, turns Snapshot off and
// keeps the channel list off.
void CMainWnd::enableButtons(const VexoEventEnableButton& e) {
  using B = VexoEventEnableButton;
  for (const CommandRow& row : commandTable())
    if (row.enabling.eventIndex >= 0)
      EnableButton(row.id, e.GetButtonEnabled(static_cast<unsigned>(row.enabling.eventIndex)));

  int32_t state = -1;
  const bool stateKnown = context_.player && context_.player->state(&state);
  // State is reset to -1 when unknown, so nothing a failed call wrote into it is used.
  if (!stateKnown) state = -1;
  const uint32_t sourceClass = context_.player ? sourceClassOf(context_.player->sourceType()) : 0;

  if (state == 0 || state == -1) {
    EnableButton(cmd::kPlay, false);
    EnableButton(cmd::kStop, false);
  } else {
    const bool play = e.GetButtonEnabled(B::Play);
    const bool pauseLook = e.GetButtonEnabled(B::PlayShowsPause);
    // Pause look without Play keeps the play button clickable with its pause images; onPlay then
    // suspends.
    if (pauseLook && !play) {
      EnableButton(cmd::kPlay, true);
      setPlayLook(true);
    } else {
      EnableButton(cmd::kPlay, play);
      // Otherwise the pause look is shown only for source class 2 and above while known to be
      // running.
      setPlayLook(sourceClass >= 2 && stateKnown && state == kStateRunning);
    }
  }
  // Live sources lose Stop and Play whatever was decided above.
  if (sourceClass == kSourceClassLive) {
    EnableButton(cmd::kStop, false);
    EnableButton(cmd::kPlay, false);
  }
  const bool fileSource = sourceClass == kSourceClassFile;
  // The recording state leaves the channel list as the table set it. Unknown states, including -1,
  // disable both Snapshot and the channel list.
  switch (state) {
    case kStateStopped:
    case kStatePaused:
      EnableButton(cmd::kSnapshot, false);
      EnableButton(cmd::kChannelList, !fileSource);
      break;
    case kStateRunning:
      EnableButton(cmd::kSnapshot, true);
      EnableButton(cmd::kChannelList, !fileSource);
      break;
    case kStateRecording:
      EnableButton(cmd::kSnapshot, true);
      break;
    default:
      EnableButton(cmd::kSnapshot, false);
      EnableButton(cmd::kChannelList, false);
      break;
  }
  // When the recording lock drops while the stop look is on, the record look is turned off once,
  // because the flag is cleared first.
  if (!e.GetButtonEnabled(B::RecordingLock) && recordShowsStop_ && recording_) {
    // The record look goes off: the recording has ended.
    recordShowsStop_ = false;
    recording_->recordLookOff();
  }
  if (e.GetButtonEnabled(B::RecordingLock)) {
    recordShowsStop_ = true;
    // During recording only Stop stays usable among these buttons.
    for (uint16_t c : {cmd::kRecord, cmd::kChannelList, cmd::kOpen, cmd::kNavigation}) EnableButton(c, false);
    EnableButton(cmd::kStop, true);
  } else {
    recordShowsStop_ = false;
    EnableButton(cmd::kNavigation, true);
    // Record needs both the event's permission and a running state.
    EnableButton(cmd::kRecord, e.GetButtonEnabled(B::Record) && state == kStateRunning);
  }
  // While time shift is active the button stays enabled so it can end it.
  if (e.GetButtonEnabled(B::TimeShiftActive)) {
    timeShiftShowsStop_ = true;
    EnableButton(cmd::kTimeShift, true);
  } else {
    timeShiftShowsStop_ = false;
    EnableButton(cmd::kTimeShift, e.GetButtonEnabled(B::TimeShift));
  }
}

// --- sizes ------------------------------------------------------------------

void CMainWnd::showVideo(bool show) {
  // The flag is kept even with no player, so dialogs and the system helper see the intended state.
  videoShown_ = show;
  if (context_.player) context_.player->showVideo(show);
}

void CMainWnd::setFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (on) {
    // The windowed rect is saved so leaving full screen can put the window back.
    windowModeRect_ = plat::windowRect(window_);
    const plat::Size screen = plat::screenSize();
    showVideo(true);
    if (context_.player)
      context_.player->setEngineSetting(kEngineSettingVideoOutput, (signalWarning_ || dimmed_) ? 0 : 1);
    for (auto& [command, b] : buttons_) plat::showWindow(b.window, false);
    status_.show(false);
    volumeHost_.show(false);
    for (const Button& b : unnamed_) plat::showWindow(b.window, false);
    showChannelLists(false);
    // The flag is set before the move so any paint the move triggers takes the empty full-screen
    // path.
    fullScreen_ = true;
    // The window covers the screen from its origin: an 800×480 screen gives the rect 0,0,800,480.
    plat::moveWindow(window_, plat::Rect{0, 0, screen.width, screen.height});
    if (video_) video_->SetFullScreen(true);
    plat::showWindow(window_, true);
    plat::updateWindow(window_);
    // The video now covers the screen; a splash still up would sit on it.
    if (context_.closeSplash) context_.closeSplash();
  } else {
    // Cleared before applySkin, because applySkin resizes the window only outside full screen.
    // applySkin also resets windowModeRect_ to the new skin's rect, which the move below then
    // uses.
    fullScreen_ = false;
    if (pendingSkin_) {
      const int32_t index = *pendingSkin_;
      pendingSkin_.reset();
      applySkin(index);
    }
    // A saved rect of zero width (never saved) falls back to the skin's own rect.
    plat::moveWindow(window_, windowModeRect_.width() > 0 ? windowModeRect_
                                                          : skinRect(main(), kPanel, "CPWndRect"));
    if (video_) video_->SetFullScreen(false);
    for (auto& [command, b] : buttons_) plat::showWindow(b.window, true);
    status_.show(true);
    volumeHost_.show(true);
    for (const Button& b : unnamed_) plat::showWindow(b.window, true);
    showChannelLists(true);
    // Windowed mode hides the video and turns engine video output off.
    showVideo(false);
    if (context_.player) context_.player->setEngineSetting(kEngineSettingVideoOutput, 0);
  }
  plat::showWindow(window_, true);
  plat::invalidate(window_);
  plat::updateWindow(window_);
}

void CMainWnd::toggleDoubleSize() {
  // Ignored while full screen. On a small screen the call below therefore always turns full screen
  // on.
  if (fullScreen_) return;
  if (plat::screenSize().height <= kDoubleSizeMinScreenHeight) {
    setFullScreen(!fullScreen_);
    return;
  }
  const bool toDouble = !doubleSize_;
  const plat::String16 directory = main().directory();
  if (!context_.reloadMain ||
      !context_.reloadMain(directory, toDouble ? skin::kMainDocumentDouble : skin::kMainDocumentNormal))
    return;  // the old document stays; nothing changes
  const plat::Point topLeft = plat::windowRect(window_).topLeft();
  const plat::Size size = skinRect(main(), kPanel, "CPWndRect").size();
  // The top-left corner stays where it was; only the size follows the new document.
  plat::moveWindow(window_, plat::Rect{topLeft.x, topLeft.y, topLeft.x + size.width, topLeft.y + size.height});
  controls::BroadcastSkinChanged(window_, &main());
  // layout may overwrite this from CPWndIs2X when the new document has that key.
  doubleSize_ = toDouble;
  layout();
}

void CMainWnd::setAlwaysOnTop(bool on) {
  // The flag is saved by the destructor.
  alwaysOnTop_ = on;
  plat::setTopmost(window_, on);
}

// --- skins ------------------------------------------------------------------

void CMainWnd::changeSkin(int32_t index) {
  // In full screen only the index is recorded and saved, so a restart also uses it. A later
  // request overwrites pendingSkin_, so only the last one is applied on leaving full screen.
  if (fullScreen_) {
    if (context_.settings) {
      context_.settings->setDword("/Setting/LastSkin", static_cast<uint32_t>(index));
      context_.settings->save();
    }
    pendingSkin_ = index;
    return;
  }
  applySkin(index);
}

// Keeps the current size variant: the double document is loaded when doubleSize_ is set. An empty
// directory or a failed reload leaves everything unchanged, and LastSkin is written only after
// success.
void CMainWnd::applySkin(int32_t index) {
  if (!context_.skinDirectory || !context_.reloadMain) return;
  const plat::String16 directory = context_.skinDirectory(index);
  if (directory.empty()) return;
  if (!context_.reloadMain(directory, doubleSize_ ? skin::kMainDocumentDouble : skin::kMainDocumentNormal)) return;
  if (context_.settings) {
    context_.settings->setDword("/Setting/LastSkin", static_cast<uint32_t>(index));
    context_.settings->save();
  }
  if (!fullScreen_) plat::moveWindow(window_, skinRect(main(), kPanel, "CPWndRect"));
  // Leaving full screen later restores this new skin's rect, not the one saved before the change.
  windowModeRect_ = skinRect(main(), kPanel, "CPWndRect");
  controls::BroadcastSkinChanged(window_, &main());
  layout();
}

// --- commands and events ----------------------------------------------------

void CMainWnd::onCommand(uint16_t command) {
  // Unknown commands are logged and dropped before any side effect.
  const CommandRow* row = findCommand(command);
  if (!row) {
    plat::debugPrintf("main window: command %u is unknown; ignored\n", static_cast<unsigned>(command));
    return;
  }
  // Any command but the movie toggle closes the movie dialog.
  if (command != cmd::kMovie) hideMovieDialog();
  // A command whose row requires an enabled button is rejected when it has no button at all, since
  // buttonEnabled is then false.
  if (row->enabling.onlyWhenEnabled && !buttonEnabled(command)) return;
  if (!row->handler) {
    plat::debugPrintf("main window: command %u (%s) has no window to run it yet\n", static_cast<unsigned>(command),
                      row->button.empty() ? "no button" : std::string(row->button).c_str());
    return;
  }
  (this->*row->handler)(command);
}

// Hides the window rather than minimising it.
void CMainWnd::onMinimize(uint16_t) { plat::showWindow(window_, false); }

void CMainWnd::onExit(uint16_t) {
  // The system helper's exit path takes priority; the context's exit is used only when that helper
  // does not exist.
  if (system_)
    system_->exit();
  else if (context_.exit)
    context_.exit();
}

void CMainWnd::onNavigation(uint16_t) {
  if (system_) system_->navigation();
}

void CMainWnd::onHelp(uint16_t) {
  if (system_) system_->help();
}

void CMainWnd::onDoubleSize(uint16_t) { toggleDoubleSize(); }

void CMainWnd::onChannelStep(uint16_t command) {
  // A playlist in progress takes the step first; the session changes channel only when the flows
  // do not consume it.
  if (flows_ && flows_->stepPlaylist(command == cmd::kNextChannel)) return;
  if (!context_.player) return;
  if (command == cmd::kNextChannel)
    context_.player->nextChannel();
  else
    context_.player->previousChannel();
}

// The play button pauses when it shows its pause look; otherwise it starts
// playback, or, in the paused state, calls Pause, which resumes.
void CMainWnd::onPlay(uint16_t) {
  if (!context_.player) return;
  if (playShowsPause_) {
    context_.player->suspend();
    return;
  }
  int32_t state = -1;
  // A failed state read counts as not paused, so playback starts.
  if (!context_.player->state(&state) || state != kStatePaused) context_.player->play(0);
  else context_.player->pause();
}

void CMainWnd::onVolume(uint16_t command) {
  switch (command) {
    case cmd::kMuteToggle:
      // Every handled command dereferences volume_, which setVolumeControl supplies during Create.
      volume_->setMute(!volume_->isMute());
      break;
    case cmd::kMute:
      volume_->setMute(true);
      break;
    case cmd::kVolumeUp:
    case cmd::kVolumeDown:
      // The volume buttons unmute first, so a louder press is heard.
      volume_->setMute(false);
      [[fallthrough]];
    case cmd::kVolumeUpKeepMute:
    case cmd::kVolumeDownKeepMute:
      // kVolumeUp while muted unmutes and then raises the volume; kVolumeUpKeepMute raises it and
      // leaves mute as it was.
      if (command == cmd::kVolumeUp || command == cmd::kVolumeUpKeepMute)
        volume_->volumeUp();
      else
        volume_->volumeDown();
      break;
    default:
      return;
  }
  // The button look follows the control's real mute state after each handled command.
  setMuteLook(volume_->isMute());
}

void CMainWnd::onShuffle(uint16_t) { setShuffleLook(!shuffle_); }

void CMainWnd::onNextSkin(uint16_t) {
  const int32_t count = context_.skinCount ? context_.skinCount() : 0;
  if (count <= 0) return;
  // Wraps around: last 4 with 5 skins gives index 0. A missing setting counts as 0, giving index
  // 1.
  const uint32_t last = context_.settings ? context_.settings->getDword("/Setting/LastSkin").value_or(0) : 0;
  changeSkin(static_cast<int32_t>((last + 1) % static_cast<uint32_t>(count)));
}

void CMainWnd::onFullScreen(uint16_t command) {
  switch (command) {
    case cmd::kFullScreenToggle:
      setFullScreen(!fullScreen_);
      break;
    case cmd::kFullScreenOn:
      setFullScreen(true);
      break;
    default:
      // Every other command routed here closes the channel list window and leaves full screen.
      hideChannelListWindow();
      setFullScreen(false);
      break;
  }
}

void CMainWnd::onAlwaysTop(uint16_t) { setAlwaysOnTop(!alwaysOnTop_); }

// The preview button only shows whether the data broadcast view is
// available; the dispatch has already checked that it is enabled.
void CMainWnd::onPreview(uint16_t) {}

void CMainWnd::onStop(uint16_t) {
  // While recording only the recording stops (and a redirect returns).
  if (recording_ && recording_->stopIfRecording()) return;
  // With no recording to stop, the flows handle the normal stop.
  if (flows_) flows_->stopCommand();
}

void CMainWnd::onFastSeek(uint16_t command) {
  // Fast forward goes forward; any other command routed here seeks back.
  if (flows_) flows_->fastSeek(command == cmd::kFastForward);
}

// --- search signal and channel selection -------------------------------------

void CMainWnd::startSearchSignal() {
  {
    // The flag is guarded because this may run off the window's thread.
    std::lock_guard lock(searchSignalMutex_);
    searchSignalRunning_ = true;
  }
  // The timer is set directly on the window's thread. Other threads post kMsgStartSearchSignal,
  // and its handler sets the timer only if the flag is still set then.
  if (plat::windowThreadId(window_) == plat::currentThreadId())
    plat::setTimer(window_, kTimerSearchSignal, kSearchSignalIntervalMs);
  else
    plat::postMessage(window_, kMsgStartSearchSignal, 0, 0);
}

bool CMainWnd::searchSignalRunning() const {
  std::lock_guard lock(searchSignalMutex_);
  return searchSignalRunning_;
}

void CMainWnd::selectChannelIndex(int32_t index) {
  // Goes through Event so every listener sees quality reset and signalWarning_ is cleared before
  // the switch.
  VexoEventSignalQuality clear(VexoEventSignalQuality::Quality0);
  Event(&clear);
  if (context_.player) context_.player->selectChannelByIndex(index);
  // The main channel list highlights the same row the session was asked for.
  if (mainChannels_) mainChannels_->SelectRow(index);
}

void CMainWnd::registerAudioFileTypes() {
  if (!context_.commConfig || !context_.player) return;
  const int count =
      std::clamp(context_.commConfig->getNumber("FilterListAudio", "SupportedAudioNum").value_or(0), 0, kMaxAudioTypes);
  for (int i = 0; i < count; ++i) {
    const auto type = context_.commConfig->getString("FilterListAudio", "AudioType" + std::to_string(i));
    // Empty and missing entries are skipped.
    if (!type || type->empty()) continue;
    // Each type gets a leading dot: an entry mp3 registers .mp3.
    context_.player->registerFileType(u"." + plat::utf8ToUtf16(*type));
  }
}

// Returns true only for skin-change and signal-changed events. The control panel sees every event
// first, and an event taken by the recording flows goes no further.
bool CMainWnd::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  controlPanel_.handle(event);  // it shows, hides and updates itself; never consumes
  if (recordingEvent(event)) return false;
  switch (event->type) {
    case VexoEventToggleFullScreen::kType:
      setFullScreen(!fullScreen_);
      return false;
    case VexoEventToggleAlwaysTop::kType:
      setAlwaysOnTop(!alwaysOnTop_);
      return false;
    case VexoEventRefreshUI::kType:
      plat::updateWindow(window_);
      return false;
    case VexoEventEnableButton::kType:
      enableButtons(*static_cast<VexoEventEnableButton*>(event));
      return false;
    case VexoEventChangeSkin::kType:
      changeSkin(static_cast<VexoEventChangeSkin*>(event)->GetSkinIndex());
      return true;
    case VexoEventTimeChanged::kType:
    case VexoEventBatteryStatus::kType:
      status_.handle(event);
      return false;
    case VexoEventSignalChanged::kType: {
      status_.handle(event);
      const unsigned icon = static_cast<VexoEventSignalChanged*>(event)->DisplaySignalIcon();
      // Value 0 sets the flag and 2 clears it; any other value leaves it as it was.
      if (icon == 0) signalIconShown_ = true;
      if (icon == 2) signalIconShown_ = false;
      return true;
    }
    case VexoEventSignalQuality::kType: {
      const auto q = static_cast<VexoEventSignalQuality*>(event)->GetQuality();
      // Quality2 raises the warning and Quality0 clears it; setFullScreen reads the flag to pick
      // video output.
      if (q == VexoEventSignalQuality::Quality2) signalWarning_ = true;
      if (q == VexoEventSignalQuality::Quality0) signalWarning_ = false;
      return false;
    }
    case VexoEventApplicationHide::kType:
      system_->hide();
      return false;
    case VexoEventApplicationShow::kType:
      system_->show();
      return false;
    case VexoEventApplicationExit::kType:
      plat::postQuitMessage(0);
      return false;
    case VexoEventRecordLimitExceed::kType: {
      // Without the recording flows' session the limit still stops the recorder.
      const bool disk = static_cast<VexoEventRecordLimitExceed*>(event)->GetType() ==
                        VexoEventRecordLimitExceed::DiskSizeLimit;
      // The recorder is stopped before the dialog appears.
      if (context_.player) context_.player->stopRecord();
      dialogs_->messageBoxKeys("/RecordLimitExceedDialog/Info",
                               disk ? "/RecordLimitExceedDialog/DiskSizeLimit" : "/RecordLimitExceedDialog/FileSizeLimit",
                               "/RecordLimitExceedDialog/OK");
      return false;
    }
    case VexoEventEmergencyAlarm::kType:
      dialogs_->emergencyAlarm(static_cast<IZantEmergencyAlarm*>(static_cast<VexoEventEmergencyAlarm*>(event)->GetEvent()));
      return false;
    case VexoEventParentalBlocked::kType:
      dialogs_->parentalBlock();
      return false;
    case VexoEventCAStatusUpdated::kType:
      dialogs_->caStatus(static_cast<VexoEventCAStatusUpdated*>(event)->GetStatus());
      return false;
    case VexoEventServiceChanged::kType:
      // Recording is told before and after the service change, around the output reapply and the
      // flows' own handling.
      recording_->beforeServiceChange();
      system_->reapplyOutput();
      flows_->serviceChanged();
      recording_->afterServiceChange();
      return false;
    case VexoEventStateChanged::kType:
      flows_->stateChanged(static_cast<VexoEventStateChanged*>(event)->GetState());
      return false;
    case VexoEventSourceArrival::kType:
      flows_->sourceArrival();
      return false;
    case VexoEventPlayerClosed::kType:
      flows_->playerClosed();
      return false;
    case VexoEventScanEnd::kType:
      flows_->scanEnded();
      // Both the main list and any list the context holds are rebuilt from the new scan.
      refillMainChannelList();
      if (context_.refillChannelList) context_.refillChannelList();
      return false;
    case VexoEventProgramUpdate::kType:
      // While recording or time-shifting their text stays on the line.
      if (recording_)
        recording_->refreshStatusLine();
      else
        flows_->refreshStatusLine();
      return false;
    case VexoEventServiceUpdate::kType:
      // The video window's channel count is updated before the lists refill.
      if (video_ && context_.playback) video_->SetChannelCount(context_.playback->channelCount());
      refillMainChannelList();
      if (context_.refillChannelList) context_.refillChannelList();
      return false;
    case VexoEventTunerInitialized::kType:
      flows_->tunerInitialized(static_cast<VexoEventTunerInitialized*>(event)->GetResult());
      return false;
    case VexoEventEndOfFile::kType:
      flows_->endOfFile(static_cast<VexoEventEndOfFile*>(event)->GetState());
      return false;
    case VexoEventChangeFile::kType:
      flows_->changeFile(static_cast<VexoEventChangeFile*>(event)->GetDirection());
      return false;
    case VexoEventServiceChanging::kType:
    case VexoEventScanBegin::kType:
      // Both a service change in progress and a scan start begin the searching-signal timer.
      startSearchSignal();
      return false;
    default:
      return false;
  }
}

plat::LResult CMainWnd::windowProc(plat::Window window, uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam) {
  // The object is found through the window's user data; before Create sets it or after the
  // destructor clears it, messages go to the default procedure.
  auto* self = reinterpret_cast<CMainWnd*>(plat::userData(window));
  if (!self) return plat::defaultWindowProc(window, message, wParam, lParam);
  return self->handleMessage(message, wParam, lParam);
}

plat::LResult CMainWnd::handleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // The shell's and the power manager's messages come before any other.
  if (system_ && system_->handle(message, wParam, lParam)) return 0;
  switch (message) {
    case plat::kMsgPaint:
      paint();
      return 0;
    case plat::kMsgActivate:
      // Accelerators are activated only on activation, not deactivation; the message still falls
      // through to the default procedure.
      if (wParam != 0 && context_.acceleratorRegistry.activate) context_.acceleratorRegistry.activate(window_);
      break;
    case plat::kMsgClose:
      onExit(cmd::kExit);
      return 0;
    case plat::kMsgDrawItem:
      // Returns 1 only when a skin button drew the item.
      return controls::HandleSkinButtonDrawItem(window_, lParam) ? 1 : 0;
    case plat::kMsgCommand:
      onCommand(plat::commandId(wParam));
      return 0;
    case controls::kMsgDialogNotify:
      if (dialogs_) dialogs_->dialogNotify(wParam, lParam);
      return 0;
    case kMsgSeekPercent:
      if (flows_) flows_->seekPercent(static_cast<uint32_t>(lParam));
      return 0;
    case kMsgShowPercent:
      if (flows_) flows_->showPercentText(static_cast<uint32_t>(lParam));
      return 0;
    case windows::kMsgMovieCommand:
      // The command id is read as a signed 16-bit value for the movie handler.
      onMovieCommand(static_cast<int16_t>(plat::commandId(wParam)));
      return 0;
    case kMsgSelectChannelIndex:
      selectChannelIndex(static_cast<int32_t>(lParam));
      return 0;
    case kMsgStartSearchSignal:
      // A request that arrives after the search has stopped sets no timer.
      if (searchSignalRunning()) plat::setTimer(window_, kTimerSearchSignal, kSearchSignalIntervalMs);
      return 0;
    case kMsgStorageCardRemoved:
      if (recording_) recording_->storageCardRemoved(wParam);
      return 0;
    case kMsgSetVideoOutput:
      if (context_.player) context_.player->setEngineSetting(kEngineSettingVideoOutput, static_cast<uint32_t>(lParam));
      return 0;
    case plat::kMsgTimer:
      // One-shot: it repaints all children and the window, then kills itself.
      if (wParam == kTimerRefreshChildren) {
        for (plat::Window c = plat::firstChild(window_); c; c = plat::nextSibling(c)) plat::invalidate(c);
        plat::invalidate(window_);
        plat::killTimer(window_, kTimerRefreshChildren);
        return 0;
      }
      if (wParam == kTimerSearchSignal) {
        // The dot count cycles 0, 1, 2, 3, 0 on each tick and is passed to the flows.
        searchSignalDots_ = (searchSignalDots_ + 1) % 4;
        if (flows_) flows_->searchSignalStep(searchSignalDots_);
        return 0;
      }
      if (wParam == kTimerProgress) {
        if (flows_) flows_->progressTick();
        return 0;
      }
      if (wParam == kTimerRecordingText) {
        if (recording_) recording_->textTick();
        return 0;
      }
      if (wParam == kTimerEndOfFileRetry) {
        if (flows_) flows_->endOfFileRetry();
        return 0;
      }
      // Timer ids not handled here go to the default procedure.
      break;
    default:
      break;
  }
  return plat::defaultWindowProc(window_, message, wParam, lParam);
}

}  // namespace tunora::mainwnd
