/*
 * Implements the video child window. It picks one overlay look from a set of flags and the loaded
 * skin pictures, paints that look double-buffered, and places itself either at the skin's video
 * rectangle or over the whole screen. Engine events enter through Event(), which only updates
 * atomic flags and posts a bitmask message. When that message arrives, doWork runs the video
 * show/hide, the timers, the repaints and the modal resolution dialog on the window's thread.
 * Pointer moves and presses drive cursor hiding and the full-screen control-panel strip, and
 * SessionVideoPlayer forwards the window's requests to the engine session.
 */
#include "app/main_window/video_window.h"

#include <algorithm>
#include <string>

#include "VexoEvents.h"
#include "app/main_window/playback_flows.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_document.h"
#include "plat/debug.h"
#include "plat/dialog.h"
#include "plat/display.h"
#include "plat/gfx/color.h"
#include "plat/gfx/dc.h"
#include "plat/input.h"
#include "plat/thread.h"
#include "vexo/player_session.h"

namespace tunora::mainwnd {

std::string_view videoWindowResourceText();  // compiled from video_window.dlg

namespace {

// Section of the main skin document that holds the window-mode video rectangle, the status
// pictures and the poor-signal rectangle.
constexpr char kPanel[] = "ControlPanelWindow";
// The main window's message that switches the video output (engine setting 23).
constexpr uint32_t kMsgVideoOutput = plat::kMsgUser + 215;

// The resources are parsed once, on the first call, and the static initialisation runs only once
// even with several threads. On a parse error the message is printed and the partly filled
// resources are still returned, so find() can come back empty and showResolutionDialog then does
// nothing.
const plat::DialogResources& resources() {
  static const plat::DialogResources parsed = [] {
    plat::DialogResources r;
    std::string error;
    // Checked when the program was built.
    if (plat::failed(plat::parseDialogResources(videoWindowResourceText(), &r, &error)))
      plat::debugPrintf("video window dialogs: %s\n", error.c_str());
    return r;
  }();
  return parsed;
}

// Matches ".png" anywhere in the lower-cased path, not only at its end: "A.PNG" and "a.png.old"
// both pass, while "a.jpg" does not.
bool isPng(const plat::String16& path) {
  std::string p = plat::utf16ToUtf8(path);
  // Each byte goes through unsigned char because std::tolower is undefined for negative values,
  // and bytes of multi-byte UTF-8 characters would be negative as signed char.
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return p.find(".png") != std::string::npos;
}

// Gives nullptr for a null document, a missing or empty path, or (when pngOnly) a path that fails
// isPng; otherwise the shared image cache supplies the picture.
plat::ImagePtr loadPicture(skin::SkinDocument* doc, const char* section, const char* key, bool pngOnly) {
  if (!doc) return nullptr;
  const auto path = doc->getPicturePath(section, key);
  if (!path || path->empty()) return nullptr;
  // These pictures are taken only as PNG files; any other path loads nothing.
  if (pngOnly && !isPng(*path)) return nullptr;
  return skin::imageCache().load(*path);
}

}  // namespace

// --- session adapter ----------------------------------------------------------

void SessionVideoPlayer::setVideoWindow(plat::Window window) {
  // Each adapter call does nothing, or answers false, when there is no session; the session's
  // integer answers count as true when they are nonzero.
  if (session_) session_->SetVideoWindow(static_cast<ZantWindow>(window.id));
}
void SessionVideoPlayer::setBusy(bool busy) {
  if (session_) session_->SetBusy(busy ? 1 : 0);
}
bool SessionVideoPlayer::registeredFileType() { return session_ && session_->IsRegisteredFileType() != 0; }
bool SessionVideoPlayer::useJapaneseFont() { return session_ && session_->GetUseJapaneseFont() != 0; }
void SessionVideoPlayer::stop() {
  if (session_) session_->Stop();
}

// --- the window ------------------------------------------------------------------

CVideoWnd::CVideoWnd(Services services) : s_(std::move(services)) {}

// The cursor timer is killed first so it cannot fire afterwards. The user data is cleared before
// destroying so that messages sent during destruction fall to windowProc's default path instead of
// reaching this object.
CVideoWnd::~CVideoWnd() {
  if (window_) {
    plat::killTimer(window_, kTimerCursor);
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
  background_.reset();
}

// The class is registered once per process. The window starts with an empty rectangle, and
// ApplySkin then places it.
bool CVideoWnd::Create() {
  if (!plat::isClassRegistered(kVideoWindowClass)) {
    plat::WindowClass c;
    c.name = kVideoWindowClass;
    c.style = plat::kClassRedrawOnResize;
    c.proc = &CVideoWnd::windowProc;
    plat::registerClass(c);
  }
  plat::CreateWindowParams p;
  p.className = kVideoWindowClass;
  p.title = kVideoWindowClass;
  p.style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleClipChildren;
  p.parent = s_.parent;
  p.rect = plat::Rect{};
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // The user data is set before ApplySkin so that the size and paint messages that follow from
  // moving the window reach handleMessage.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  ApplySkin();
  return true;
}

// Returns an empty rectangle when there is no document callback, no document or no "VideoRect".
plat::Rect CVideoWnd::windowModeRect() const {
  skin::SkinDocument* doc = s_.mainDocument ? s_.mainDocument() : nullptr;
  return doc ? doc->getRect(kPanel, "VideoRect").value_or(plat::Rect{}) : plat::Rect{};
}

// In full screen the window keeps its screen rectangle and only the pictures are renewed. The
// engine is told the window's place again after any move.
void CVideoWnd::ApplySkin() {
  loadPictures();
  if (!fullScreen_) plat::moveWindow(window_, windowModeRect(), false);
  buildBackground();
  if (s_.player) s_.player->setVideoWindow(window_);
  plat::invalidate(window_);
}

void CVideoWnd::loadPictures() {
  skin::SkinDocument* doc = s_.mainDocument ? s_.mainDocument() : nullptr;
  // The lazily loaded pictures are dropped together with their flag, so the next look that needs
  // them loads them from the new skin.
  lock_.reset();
  lock2x_.reset();
  videoLimit_.reset();
  rarePicturesLoaded_ = false;
  // The audio picture comes from the common configuration in any format; the two status pictures
  // come from the main skin and must be PNG files.
  audio_ = loadPicture(s_.commConfig, "VideoWindow", "AudioImage", false);
  lowSignal_ = loadPicture(doc, kPanel, "CPWndLowSignalImg", true);
  noVideo_ = loadPicture(doc, kPanel, "CPWndNoVideoImg", true);
  lowSignalRect_ = doc ? doc->getRect(kPanel, "CPWndLowSignalImgRect").value_or(plat::Rect{}) : plat::Rect{};
}

// The flag is set before loading, so a picture that fails to load is not retried until the next
// loadPictures; paint then falls back to black.
void CVideoWnd::loadRarePictures() {
  if (rarePicturesLoaded_) return;
  rarePicturesLoaded_ = true;
  skin::SkinDocument* doc = s_.mainDocument ? s_.mainDocument() : nullptr;
  lock_ = loadPicture(s_.commConfig, "VideoWindow", "LockImage", false);
  lock2x_ = loadPicture(s_.commConfig, "VideoWindow", "LockImage2x", false);
  videoLimit_ = loadPicture(doc, kPanel, "CPWndVideoLimitImg", true);
}

// The audio-only background is drawn when that look is first painted at the
// window's present size.
void CVideoWnd::buildBackground() { background_.reset(); }

// The audio-only picture drawn into the window-mode video area, moved to the
// window's origin, on a black ground of the window's size.
void CVideoWnd::buildAudioBackground() {
  // Leaves background_ empty when there is no audio picture, the client area has no size, or the
  // bitmap cannot be made; paint then shows black and tries again on its next AudioOnly pass.
  background_.reset();
  const plat::Rect client = plat::clientRect(window_);
  if (!audio_ || client.width() <= 0 || client.height() <= 0) return;
  if (!background_.create(client.size())) return;
  background_.dc->fillRect(client, 0x000000);
  const plat::Rect area = windowModeRect();
  // The picture is stretched to the window-mode area's size at the top-left corner. In full screen
  // at 1920x1080 with a 640x360 VideoRect, it fills the top-left 640x360 and the rest stays black.
  background_.dc->drawImage(*audio_, plat::Rect{0, 0, area.width(), area.height()});
}

void CVideoWnd::SetFullScreen(bool on) {
  if (on == fullScreen_ || !window_) return;
  fullScreen_ = on;
  if (on) {
    const plat::Size screen = plat::screenSize();
    // The parent covers the screen in full screen: its client origin is the screen's.
    plat::moveWindow(window_, plat::Rect{0, 0, screen.width, screen.height}, false);
    if (s_.player) s_.player->setVideoWindow(window_);
    // Entering full screen starts the five-second countdown that hides the pointer.
    restartCursorTimer();
  } else {
    plat::moveWindow(window_, windowModeRect(), false);
    if (s_.player) s_.player->setVideoWindow(window_);
    // Leaving full screen keeps the pointer visible and only clears the panel flag; no hide event
    // is sent.
    plat::setCursorVisible(true);
    plat::killTimer(window_, kTimerCursor);
    controlPanelShown_ = false;
  }
  // The client size has changed, so the old background no longer fits; it is rebuilt on the next
  // AudioOnly paint.
  buildBackground();
  plat::invalidate(window_);
}

void CVideoWnd::SetDimmed(bool dimmed) {
  // exchange returns the previous value, so a repaint is posted only when the state actually
  // changes.
  if (dimmed_.exchange(dimmed) != dimmed) post(kWorkRepaint);
}

// The skin places the poor-signal picture for the window-mode video area. In
// full screen the same rectangle would sit off to the upper left, so its
// centre keeps the same share of the larger area (its size stays the skin's).
plat::Rect CVideoWnd::lowSignalPlace(const plat::Rect& client) const {
  // If the area is empty (which would divide by zero) or the client is the same size as the area,
  // the skin rectangle is used as it is. Example: area 640x360 and rectangle {270,150,370,210}
  // have centre (320,180); with a 1920x1080 client, the centre becomes (960,540) and the result is
  // {910,510,1010,570}. The 64-bit products keep coordinate times width from overflowing.
  const plat::Rect area = windowModeRect();
  if (area.width() <= 0 || area.height() <= 0 || (client.width() == area.width() && client.height() == area.height()))
    return lowSignalRect_;
  const int64_t cx = (static_cast<int64_t>(lowSignalRect_.left) + lowSignalRect_.right) / 2;
  const int64_t cy = (static_cast<int64_t>(lowSignalRect_.top) + lowSignalRect_.bottom) / 2;
  const int32_t x = static_cast<int32_t>(cx * client.width() / area.width()) - lowSignalRect_.width() / 2;
  const int32_t y = static_cast<int32_t>(cy * client.height() / area.height()) - lowSignalRect_.height() / 2;
  return plat::Rect{x, y, x + lowSignalRect_.width(), y + lowSignalRect_.height()};
}

CVideoWnd::Look CVideoWnd::look() const {
  // The first three match on their state alone: a picture that did not load
  // leaves the window black rather than showing what the next case would.
  if (dimmed_) return Look::Dimmed;
  // PoorSignal also needs a nonzero channel count. AudioOnly needs the audio picture to have
  // loaded, so without it the window falls through to the later cases. NoVideo is returned only
  // when its picture loaded, and paint relies on that.
  if (signalPoor_ && channelCount_ > 0) return Look::PoorSignal;
  if (caLocked_) return Look::Locked;
  if (unsupported_) return Look::Unsupported;
  if (audio_ && s_.player && s_.player->registeredFileType()) return Look::AudioOnly;
  if (firstFrame_) return Look::Video;
  if (noVideo_) return Look::NoVideo;
  return Look::Nothing;
}

void CVideoWnd::paint() {
  // Every case covers the whole client area, so nothing from an earlier look stays visible.
  controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(window_);
    switch (look()) {
      case Look::Dimmed:
        loadRarePictures();
        if (videoLimit_) dc.drawImage(*videoLimit_, client);
        else dc.fillRect(client, 0x000000);
        return;
      case Look::PoorSignal:
        dc.fillRect(client, 0x000000);
        if (lowSignal_) dc.drawImage(*lowSignal_, lowSignalPlace(client));
        return;
      case Look::Locked: {
        loadRarePictures();
        // Example: a client width of 320 uses lock_, and a width of 321 uses lock2x_.
        const plat::ImagePtr& lock = client.width() <= kNarrowLockWidth ? lock_ : lock2x_;
        if (lock) dc.drawImage(*lock, client);
        else dc.fillRect(client, 0x000000);
        return;
      }
      case Look::Unsupported: {
        dc.fillRect(client, 0x000000);
        skin::SkinDocument* fonts = s_.commConfig;
        const bool japanese = s_.player && s_.player->useJapaneseFont();
        // The font section follows the session's Japanese-font flag; without the common
        // configuration the device context keeps its current font.
        if (fonts) dc.selectFont(fonts->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", "UnsupportHintFont"));
        dc.setTextColor(0xFFFFFF);
        dc.setBackgroundMode(plat::BackgroundMode::Transparent);
        plat::Rect r = client;
        // Without a text callback the hint is empty and the window stays black.
        const plat::String16 hint = s_.text ? s_.text("/Mainwindow/FileNotSupport") : plat::String16{};
        dc.drawText(hint, &r, plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine | plat::text_format::kNoPrefix);
        return;
      }
      case Look::AudioOnly:
        // The background is built at the current size the first time this look is painted after
        // any reset.
        if (!background_) buildAudioBackground();
        if (background_)
          dc.copyFrom(client, *background_.dc, plat::Point{0, 0});
        else
          dc.fillRect(client, 0x000000);
        return;
      case Look::Video:
        dc.fillRect(client, plat::kVideoKeyColor);
        return;
      case Look::NoVideo: {
        dc.fillRect(client, 0x000000);
        // Safe to dereference, because look() returns NoVideo only when noVideo_ is loaded. The
        // picture is centred at its own size: in an 800x480 client, a 200x100 picture lands at
        // (300,190); a picture larger than the client gets negative offsets and is clipped on both
        // sides.
        const int32_t w = noVideo_->width(), h = noVideo_->height();
        const int32_t x = (client.width() - w) / 2, y = (client.height() - h) / 2;
        dc.drawImage(*noVideo_, plat::Rect{x, y, x + w, y + h});
        return;
      }
      case Look::Nothing:
        dc.fillRect(client, 0x000000);
        return;
    }
  });
}

// --- input ---------------------------------------------------------------------

void CVideoWnd::restartCursorTimer() {
  // Killing before setting makes the countdown start again from now.
  plat::killTimer(window_, kTimerCursor);
  plat::setTimer(window_, kTimerCursor, kCursorHideMs);
}

void CVideoWnd::pointerAt(plat::Point p) {
  plat::setCursorVisible(true);
  if (!fullScreen_) return;
  restartCursorTimer();
  // Example: with a client height of 1080 the strip starts at y=1010, so y=1010 and lower open the
  // panel. The show event goes out only once per opening, and the cursor timer stops so the
  // pointer stays visible while the panel is up.
  const int32_t stripTop = plat::clientRect(window_).height() - kBottomStripHeight;
  if (p.y >= stripTop) {
    if (!controlPanelShown_) {
      VexoEventShowCP show;
      VexoObject::SendEvent(&show);
      controlPanelShown_ = true;
      // If this call came from a press, the following mouse-up sees the flag and does not toggle
      // full screen.
      pressOpenedPanel_ = true;
      plat::killTimer(window_, kTimerCursor);
    }
  } else if (controlPanelShown_) {
    VexoEventHideCP hide;
    VexoObject::SendEvent(&hide);
    controlPanelShown_ = false;
  }
}

// --- events --------------------------------------------------------------------

void CVideoWnd::post(uint32_t work) {
  // Nothing is posted before the window exists; the work bits travel in wParam.
  if (window_) plat::postMessage(window_, kMsgVideoWork, work, 0);
}

// Always returns false. Each flag is stored before the post, so the work and the paint it triggers
// read the new state.
bool CVideoWnd::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  switch (event->type) {
    case VexoEventPlayerResolutionNotSupported::kType:
      post(kWorkResolutionDialog);
      break;
    case VexoEventTunerInitialized::kType:
      // A tuner failure is ignored while the resolution dialog is open.
      if (static_cast<VexoEventTunerInitialized*>(event)->GetResult() != 0 && !dialogOpen_) {
        unsupported_ = true;
        post(kWorkTunerFailed | kWorkRepaint);
      }
      break;
    case VexoEventServiceChanging::kType:
      // The window drops back to the no-video or black look until the new service delivers a first
      // frame.
      firstFrame_ = false;
      unsupported_ = false;
      post(kWorkRepaint);
      break;
    case VexoEventParentalBlocked::kType:
    case VexoEventPlayerClosed::kType:
    case VexoEventScanBegin::kType:
      post(kWorkRepaint);
      break;
    case VexoEventCAStatusUpdated::kType: {
      const bool locked = static_cast<VexoEventCAStatusUpdated*>(event)->GetStatus() != 0;
      if (caLocked_.exchange(locked) != locked) post(kWorkRepaint);
      break;
    }
    case VexoEventSignalQuality::kType: {
      const auto q = static_cast<VexoEventSignalQuality*>(event)->GetQuality();
      // expected starts as true only for Quality0, so that branch flips the flag only from poor to
      // good and the Quality2 branch only from good to poor. Each change is therefore posted once,
      // and other quality levels change nothing.
      bool expected = q == VexoEventSignalQuality::Quality0;
      if (q == VexoEventSignalQuality::Quality0 && signalPoor_.compare_exchange_strong(expected, false))
        post(kWorkSignalGood | kWorkRepaint);
      else if (q == VexoEventSignalQuality::Quality2 && signalPoor_.compare_exchange_strong(expected, true))
        post(kWorkSignalPoor | kWorkRepaint);
      break;
    }
    case VexoEventFirstVideoFrame::kType:
      firstFrame_ = true;
      post(kWorkRepaint);
      break;
    default:
      break;
  }
  return false;
}

// The dialog comes last because runModalDialog blocks until it closes; by then the other bits in
// the same message have already been acted on.
void CVideoWnd::doWork(uint32_t work) {
  if (work & kWorkSignalGood) {
    if (s_.showVideo) s_.showVideo(true);
    // A good signal turns video output back on only in full screen, whereas a poor signal always
    // turns it off.
    if (fullScreen_) plat::postMessage(s_.parent, kMsgVideoOutput, 0, 1);
  }
  if (work & kWorkSignalPoor) {
    if (s_.showVideo) s_.showVideo(false);
    plat::postMessage(s_.parent, kMsgVideoOutput, 0, 0);
  }
  if (work & kWorkTunerFailed) {
    if (s_.fileStarted) s_.fileStarted();
    restartEndOfFileTimer();
  }
  if (work & kWorkRepaint) plat::invalidate(window_);
  if (work & kWorkResolutionDialog) showResolutionDialog();
}

void CVideoWnd::restartEndOfFileTimer() {
  // The timer runs on the parent window, which handles its firing; restarting it measures from
  // now.
  plat::killTimer(s_.parent, kTimerEndOfFileRetry);
  plat::setTimer(s_.parent, kTimerEndOfFileRetry, kEndOfFileRetryMs);
}

void CVideoWnd::showResolutionDialog() {
  // Does nothing without a dialog template or while a dialog is already open; the session is
  // marked busy for as long as the dialog runs.
  const plat::DialogTemplate* dialog = resources().find(kResolutionDialogId);
  if (!dialog || dialogOpen_) return;
  if (s_.player) s_.player->setBusy(true);
  dialogOpen_ = true;
  plat::DialogParams p;
  p.dialog = dialog;
  p.resources = &resources();
  p.owner = window_;
  // The initialisation message sets the prompt text, OK closes the dialog, and everything else is
  // left to default handling.
  p.proc = [this](plat::Window d, uint32_t message, plat::WParam wParam, plat::LParam) {
    if (message == plat::kMsgInitDialog) {
      plat::setItemText(d, kResolutionTextId, s_.text ? s_.text("/ResolutionErrorDialog") : plat::String16{});
      return true;
    }
    if (message == plat::kMsgCommand && plat::commandId(wParam) == plat::kIdOk) {
      plat::endDialog(d, plat::kIdOk);
      return true;
    }
    return false;
  };
  plat::runModalDialog(p);
  dialogOpen_ = false;
  if (s_.player) s_.player->setBusy(false);
  // A playlist goes on with its next entry after three seconds. A plain
  // file would only be reopened and refused again, so it is stopped.
  if (s_.playlistMode && s_.playlistMode()) {
    restartEndOfFileTimer();
  } else if (s_.player) {
    s_.player->stop();
  }
}

// Until Create stores the object pointer, and after the destructor clears it, messages get default
// handling.
plat::LResult CVideoWnd::windowProc(plat::Window window, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  auto* self = reinterpret_cast<CVideoWnd*>(plat::userData(window));
  if (!self) return plat::defaultWindowProc(window, message, wParam, lParam);
  return self->handleMessage(message, wParam, lParam);
}

plat::LResult CVideoWnd::handleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::kMsgPaint:
      paint();
      return 0;
    case plat::kMsgEraseBackground:
      // Reports the erase as done so the window is not cleared before paint, which fills the whole
      // client area anyway.
      return 1;
    case plat::kMsgSize:
      // The resized window needs a new background; the message then goes on to default handling.
      buildBackground();
      break;
    case plat::kMsgMouseMove:
      pointerAt(plat::unpackPoint(lParam));
      return 0;
    case plat::kMsgMouseDown:
      // A touch arrives at its point when it presses: the strip works by touch.
      pressOpenedPanel_ = false;
      pointerAt(plat::unpackPoint(lParam));
      return 0;
    case plat::kMsgMouseUp: {
      plat::setCursorVisible(true);
      // A press that brought up the control panel was meant for the panel.
      if (std::exchange(pressOpenedPanel_, false)) return 0;
      VexoEventToggleFullScreen toggle;
      VexoObject::SendEvent(&toggle);
      return 0;
    }
    case plat::kMsgTimer:
      // The pointer is hidden once and the timer stopped, so it does not fire again until the next
      // pointer activity restarts it; other timers get default handling.
      if (wParam == kTimerCursor) {
        plat::setCursorVisible(false);
        plat::killTimer(window_, kTimerCursor);
        return 0;
      }
      break;
    case kMsgVideoWork:
      doWork(static_cast<uint32_t>(wParam));
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(window_, message, wParam, lParam);
}

}  // namespace tunora::mainwnd
