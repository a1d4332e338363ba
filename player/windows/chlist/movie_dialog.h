// The movie dialog: an optional pop-up row of playback buttons (play/pause,
// stop, record, snapshot, open) that a skin enables with
// "ControlPanelWindow"/"MovieDlgIsEnable". It only reports presses: message
// 0x6400 to its owner (the main window) with the action in wParam, which the
// owner carries out.
//
// Skin: section "MovieDialog" of the main document ("MovieDlgBtNum",
// "MovieDlgBtRect%d", "MovieDlgRect", "MovieDlgBgImg", "MovieDlgBtnColor",
// "MovieDlgBtImg%d0..3", "MovieDlgBtPauseImg0..3"); button font
// "EventListEventNameFont" of the common configuration.
//
// Choices: the button count is bounded (16); buttons past the fifth post -1.
// Window text requests keep their default handling so the title reads back.
#pragma once
#include <cstdint>
#include <vector>

#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "plat/window.h"
#include "windows/chlist/channel_session.h"

namespace tunora::windows {

inline constexpr char16_t kMovieDialogClass[] = u"MainMovieDialogClass";
inline constexpr uint32_t kMsgMovieCommand = 0x6400;
inline constexpr int32_t kMovieFirstButtonId = 18000;
inline constexpr int32_t kMaxMovieButtons = 16;
// Button ids and the actions they post.
namespace movie {
inline constexpr int32_t kPlayButton = 18000, kStopButton = 18001, kRecordButton = 18002,
                         kSnapshotButton = 18003, kOpenButton = 18004;
inline constexpr int32_t kPlayPause = 0, kPlayFile = 1, kStop = 2, kRecord = 3, kSnapshot = 4, kOpen = 5,
                         kNone = -1;
}  // namespace movie

class MovieDialog {
 public:
  // session: source type and state for Refresh (may be null: nothing enabled
  // changes but the open button).
  MovieDialog(skin::SkinDocument* mainDocument, skin::SkinDocument* commConfig, ChannelListSession* session)
      : doc_(mainDocument), commConfig_(commConfig), session_(session) {}
  ~MovieDialog() { Destroy(); }
  MovieDialog(const MovieDialog&) = delete;
  MovieDialog& operator=(const MovieDialog&) = delete;

  // Builds the hidden dialog owned by `owner`; false when it could not be made.
  bool Create(plat::Window owner);
  void Destroy();
  // Enables the buttons and sets the play button's look from the session.
  void Refresh();
  // Moves the dialog to "MovieDialog"/"MovieDlgRect" (owner client
  // coordinates made screen coordinates by the caller).
  void Place(const plat::Rect& screenRect);
  void Show(bool visible);
  bool Visible() const;

  plat::Window window() const { return window_; }
  plat::Window button(int32_t id) const;
  bool playFlag() const { return playFlag_; }
  // Whether the play button shows the pause images now.
  bool showsPause() const { return showsPause_; }

 private:
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handle(uint32_t message, plat::WParam wp, plat::LParam lp);
  int32_t action(int32_t id);
  void enable(int32_t id, bool on);
  void setPlayImages(bool pause);
  void playLook(bool file);
  bool fileSource();

  skin::SkinDocument* doc_;
  skin::SkinDocument* commConfig_;
  ChannelListSession* session_;
  plat::Window window_, owner_;
  std::vector<plat::Window> buttons_;
  controls::MemoryBitmap background_;
  bool playFlag_ = false;
  bool showsPause_ = false;
};

}  // namespace tunora::windows
