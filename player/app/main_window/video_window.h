// CVideoWnd: the main window's child on which the engine shows the video.
//
// It paints the key colour RGB(0, 16, 0) once the first picture is on
// screen, so that the overlay plane shows through, or, instead of the video,
// an overlay picture: the screen-dimmed picture, poor signal, the CA lock,
// the unsupported-file hint, the audio-only background or the no-video
// picture (first match, in that order). A tap toggles full screen; in full
// screen the pointer hides after five seconds and the lowest 70 pixels ask
// for the control panel. It also shows the resolution-not-supported dialog.
//
// Threads: engine events may be delivered on the engine's thread. Event()
// only flips atomic flags and posts a message to the window; showing or
// hiding the video, timers, repaints and the dialog run on the window's
// thread when that message arrives.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "VexoCore.h"
#include "controls/kit.h"
#include "plat/geometry.h"
#include "plat/gfx/image.h"
#include "plat/message.h"
#include "plat/text.h"
#include "plat/window.h"

class IVexoCmnPlayerSession;

namespace tunora::skin {
class SkinDocument;
}

namespace tunora::mainwnd {

inline constexpr char16_t kVideoWindowClass[] = u"VideoWndClass";
inline constexpr uintptr_t kTimerCursor = 9989;
inline constexpr uint32_t kCursorHideMs = 5000;
inline constexpr int32_t kBottomStripHeight = 70;
// Client widths up to this use "LockImage"; wider ones "LockImage2x".
inline constexpr int32_t kNarrowLockWidth = 320;
inline constexpr int32_t kResolutionDialogId = 138;
inline constexpr int32_t kResolutionTextId = 1116;
// What the window's thread does for an event that may come from the engine's
// thread (wParam of kMsgVideoWork, a set of these bits).
inline constexpr uint32_t kMsgVideoWork = plat::kMsgUser + 0x3B0;
inline constexpr uint32_t kWorkRepaint = 1, kWorkSignalGood = 2, kWorkSignalPoor = 4, kWorkTunerFailed = 8,
                          kWorkResolutionDialog = 0x10;

// What the video window asks of the player session.
class VideoWindowPlayer {
 public:
  virtual ~VideoWindowPlayer() = default;
  // Tells the engine where the video goes (the window's screen rectangle).
  virtual void setVideoWindow(plat::Window window) = 0;
  virtual void setBusy(bool busy) = 0;
  // The open file's extension is one of the registered audio-only types.
  virtual bool registeredFileType() = 0;
  virtual bool useJapaneseFont() = 0;
  virtual void stop() = 0;
};

class SessionVideoPlayer final : public VideoWindowPlayer {
 public:
  explicit SessionVideoPlayer(IVexoCmnPlayerSession* session) : session_(session) {}
  void setVideoWindow(plat::Window window) override;
  void setBusy(bool busy) override;
  bool registeredFileType() override;
  bool useJapaneseFont() override;
  void stop() override;

 private:
  IVexoCmnPlayerSession* session_;
};

class CVideoWnd : public VexoObject {
 public:
  struct Services {
    plat::Window parent;  // the main window
    std::function<skin::SkinDocument*()> mainDocument;
    skin::SkinDocument* commConfig = nullptr;
    VideoWindowPlayer* player = nullptr;
    std::function<plat::String16(std::string_view key)> text;
    // ShowVideo through the main window (it keeps what it asked for).
    std::function<void(bool show)> showVideo;
    // Notes "a file started now" (the end-of-file retry measures from it).
    std::function<void()> fileStarted;
    // Whether a playlist plays: after the resolution dialog its next entry
    // follows; a plain file is stopped instead of being reopened forever.
    std::function<bool()> playlistMode;
  };
  explicit CVideoWnd(Services services);
  ~CVideoWnd() override;

  // Builds the window (size 0 until placed), loads the overlay pictures and
  // the audio-only background. False when the window could not be made.
  bool Create();
  // Places the window at the skin's "VideoRect" (window mode) and reloads
  // the pictures; called after a skin or size change.
  void ApplySkin();
  // Full screen over the screen, or back to the window-mode rectangle; the
  // session is told the new place each time. The same state again does nothing.
  void SetFullScreen(bool on);
  void SetChannelCount(uint32_t count) { channelCount_ = count; }
  // The screen is dimmed: the video-limit picture covers the window.
  void SetDimmed(bool dimmed);
  bool Event(VexoEvent* event) override;

  plat::Window window() const { return window_; }
  bool fullScreen() const { return fullScreen_; }
  bool controlPanelShown() const { return controlPanelShown_; }
  bool caLocked() const { return caLocked_.load(); }
  bool signalPoor() const { return signalPoor_.load(); }
  bool unsupported() const { return unsupported_.load(); }
  bool firstFrameSeen() const { return firstFrame_.load(); }
  bool dialogOpen() const { return dialogOpen_.load(); }

  // Which overlay the window paints now.
  enum class Look { Dimmed, PoorSignal, Locked, Unsupported, AudioOnly, Video, NoVideo, Nothing };
  Look look() const;

 private:
  static plat::LResult windowProc(plat::Window window, uint32_t message, plat::WParam wParam, plat::LParam lParam);
  plat::LResult handleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam);
  void post(uint32_t work);
  void doWork(uint32_t work);
  void paint();
  void pointerAt(plat::Point client);
  void restartCursorTimer();
  void loadPictures();
  void buildBackground();
  void showResolutionDialog();
  void restartEndOfFileTimer();
  plat::Rect windowModeRect() const;
  plat::Rect lowSignalPlace(const plat::Rect& client) const;

  Services s_;
  plat::Window window_;
  plat::ImagePtr lock_, lock2x_, audio_, lowSignal_, videoLimit_, noVideo_;
  // The lock and driving-limit pictures (full-window sized) are decoded the
  // first time a look needs them: most runs never show them.
  bool rarePicturesLoaded_ = false;
  void loadRarePictures();
  void buildAudioBackground();
  plat::Rect lowSignalRect_;
  controls::MemoryBitmap background_;  // window size, the audio-only picture in it
  bool fullScreen_ = false;
  bool controlPanelShown_ = false;
  bool pressOpenedPanel_ = false;
  std::atomic<bool> caLocked_{false};
  std::atomic<bool> signalPoor_{false};
  std::atomic<bool> unsupported_{false};
  std::atomic<bool> firstFrame_{false};
  std::atomic<bool> dimmed_{false};
  std::atomic<bool> dialogOpen_{false};
  std::atomic<uint32_t> channelCount_{0};
};

}  // namespace tunora::mainwnd
