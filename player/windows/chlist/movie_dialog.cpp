/*
 * Runs a small owned pop-up window of skin buttons whose presses become action codes posted to the
 * owner. Create registers the class, makes the window and up to kMaxMovieButtons buttons with
 * consecutive ids from kMovieFirstButtonId, and paints a black background bitmap with the skin
 * image over it. Refresh enables buttons from the session's source type, then from its state, and
 * swaps the play button's images between play and pause. action turns a button id into a code and
 * toggles playFlag_, which playLook later reads. The window's user data links it to this object
 * until Destroy clears it.
 */
#include "windows/chlist/movie_dialog.h"

#include <algorithm>
#include <string>

#include "controls/skin_button.h"
#include "zant/engine.h"

namespace tunora::windows {
namespace {

constexpr char kSection[] = "MovieDialog";

MovieDialog* fromWindow(plat::Window w) { return reinterpret_cast<MovieDialog*>(plat::userData(w)); }

}  // namespace

bool MovieDialog::Create(plat::Window owner) {
  // A second Create fails while the window exists.
  if (window_ || !doc_) return false;
  controls::registerClassOnce(kMovieDialogClass, &MovieDialog::windowProc,
                              plat::kClassDoubleClicks | plat::kClassRedrawOnResize);
  owner_ = owner;
  plat::CreateWindowParams p;
  p.className = kMovieDialogClass;
  p.title = u"Tunora";
  p.style = plat::kStyleClipChildren;
  p.owner = owner;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(window_, &MovieDialog::windowProc);

  // The skin's count is clamped to 0..16. For example, 20 makes 16 buttons and -1 makes none.
  const int32_t count = std::clamp(doc_->getNumber(kSection, "MovieDlgBtNum").value_or(0), 0, kMaxMovieButtons);
  const bool japanese = session_ && session_->useJapaneseFont();
  const plat::FontPtr font =
      commConfig_ ? commConfig_->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", "EventListEventNameFont")
                  : nullptr;
  const auto colour = doc_->getColor(kSection, "MovieDlgBtnColor");
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const plat::Window b = controls::CreateSkinButton(window_, kMovieFirstButtonId + i,
                                                      doc_->getRect(kSection, "MovieDlgBtRect" + n).value_or(plat::Rect{}));
    // A failed button is still stored as a null window, so index i keeps matching id
    // kMovieFirstButtonId + i.
    buttons_.push_back(b);
    if (!b) continue;
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(doc_, kSection, "MovieDlgBtImg" + n + std::to_string(s)));
    if (font) controls::SetSkinButtonFont(b, font);
    // The skin colour sets only the normal text colour. Pressed and disabled text keep the
    // defaults.
    if (colour)
      controls::SetSkinButtonTextColors(b, controls::skinColor(colour->red, colour->green, colour->blue),
                                        controls::kDefaultPressedTextColor, controls::kDefaultDisabledTextColor);
  }
  const plat::Rect rect = doc_->getRect(kSection, "MovieDlgRect").value_or(plat::Rect{});
  // If the bitmap can't be made, Create still succeeds and paint shows plain black.
  if (background_.create(rect.size())) {
    background_.dc->fillRect(plat::Rect{0, 0, rect.width(), rect.height()}, 0x000000);
    if (plat::ImagePtr img = controls::LoadSkinImage(doc_, kSection, "MovieDlgBgImg"))
      background_.dc->drawImage(*img, plat::Rect{0, 0, rect.width(), rect.height()});
  }
  return true;
}

void MovieDialog::Destroy() {
  background_.reset();
  // Buttons are destroyed before the window, and window_ is reset, so Create can run again.
  for (const plat::Window b : buttons_)
    if (b) plat::destroyWindow(b);
  buttons_.clear();
  if (window_) {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
    window_ = {};
  }
}

plat::Window MovieDialog::button(int32_t id) const {
  const int32_t i = id - kMovieFirstButtonId;
  // For example, id 18003 gives index 3. An id outside the made buttons gives a null window, which
  // enable ignores.
  return i >= 0 && i < static_cast<int32_t>(buttons_.size()) ? buttons_[static_cast<size_t>(i)] : plat::Window{};
}

void MovieDialog::enable(int32_t id, bool on) {
  if (const plat::Window b = button(id)) plat::enableWindow(b, on);
}

bool MovieDialog::fileSource() {
  // A null session counts as a live source.
  return session_ && zant::sourceClass(session_->sourceType()) == zant::kSourceClassFile;
}

void MovieDialog::setPlayImages(bool pause) {
  showsPause_ = pause;
  const plat::Window b = button(movie::kPlayButton);
  if (!b) return;
  for (int s = 0; s < controls::kSkinButtonStates; ++s) {
    // Pause uses "MovieDlgBtPauseImg" plus the state. Play uses button 0's own images,
    // "MovieDlgBtImg0" plus the state.
    const std::string key = (pause ? std::string("MovieDlgBtPauseImg") : std::string("MovieDlgBtImg0")) + std::to_string(s);
    controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(doc_, kSection, key));
  }
  plat::invalidate(b);
}

// The play button offers pause while a file plays and the last press did
// not ask to play; a live source has neither play nor stop here.
void MovieDialog::playLook(bool file) {
  if (file) {
    enable(movie::kPlayButton, true);
    enable(movie::kStopButton, true);
    setPlayImages(!playFlag_);
  } else {
    enable(movie::kPlayButton, false);
    enable(movie::kStopButton, false);
    setPlayImages(false);
  }
}

void MovieDialog::Refresh() {
  if (!window_) return;
  const bool file = fileSource();
  // A file source can't record, and a live source can't play. The state cases below then override
  // this baseline.
  if (file) {
    enable(movie::kRecordButton, false);
  } else {
    enable(movie::kRecordButton, true);
    enable(movie::kPlayButton, false);
  }
  enable(movie::kOpenButton, true);
  int32_t state = -1;
  // If the state can't be read, only the baseline above applies.
  if (!session_ || !session_->state(&state)) return;
  switch (state) {
    case zant::kStateClosed:
      for (int32_t id : {movie::kPlayButton, movie::kStopButton, movie::kRecordButton, movie::kSnapshotButton})
        enable(id, false);
      break;
    case zant::kStateStopped:
      if (file) enable(movie::kPlayButton, true);
      enable(movie::kRecordButton, false);
      enable(movie::kSnapshotButton, false);
      break;
    case zant::kStatePaused:
      playLook(file);
      enable(movie::kSnapshotButton, false);
      break;
    case zant::kStateRunning:
      playLook(file);
      enable(movie::kSnapshotButton, true);
      break;
    case zant::kStateRecording:
      if (file) enable(movie::kPlayButton, false);
      enable(movie::kStopButton, true);
      enable(movie::kRecordButton, false);
      enable(movie::kSnapshotButton, true);
      // While recording, open is disabled as well.
      enable(movie::kOpenButton, false);
      break;
    default:
      break;
  }
}

void MovieDialog::Place(const plat::Rect& screenRect) {
  if (window_) plat::moveWindow(window_, screenRect);
}

void MovieDialog::Show(bool visible) {
  if (!window_) return;
  plat::showWindow(window_, visible);
  if (visible) plat::bringToTop(window_);
}

bool MovieDialog::Visible() const { return window_ && plat::isWindowVisible(window_); }

int32_t MovieDialog::action(int32_t id) {
  switch (id) {
    case movie::kPlayButton: {
      // For a file, presses alternate: the first gives kPlayFile with the flag set, the next gives
      // kPlayPause with the flag cleared. A live source always gives kPlayPause and leaves the
      // flag false.
      const bool play = fileSource() && !playFlag_;
      playFlag_ = play;
      return play ? movie::kPlayFile : movie::kPlayPause;
    }
    case movie::kStopButton:
      return movie::kStop;
    case movie::kRecordButton:
      return movie::kRecord;
    case movie::kSnapshotButton:
      return movie::kSnapshot;
    case movie::kOpenButton:
      return movie::kOpen;
    default:
      return movie::kNone;
  }
}

plat::LResult MovieDialog::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  MovieDialog* self = fromWindow(w);
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handle(message, wp, lp);
}

plat::LResult MovieDialog::handle(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (!plat::beginPaint(window_, &info)) return 1;
      if (info.dc) {
        const plat::Rect client = plat::clientRect(window_);
        info.dc->fillRect(client, 0x000000);
        // The bitmap is copied from its own origin over the whole client area, on top of the black
        // fill.
        if (background_) info.dc->copyFrom(plat::Rect{0, 0, client.width(), client.height()}, *background_.dc, plat::Point{0, 0});
      }
      plat::endPaint(window_, &info);
      return 1;
    }
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgDrawItem:
      // The buttons are owner-drawn, so their drawing is handed to the skin button helper.
      controls::HandleSkinButtonDrawItem(window_, lp);
      return 1;
    case plat::kMsgCommand:
      // Any command becomes an action code in wParam. An unknown id posts -1.
      plat::postMessage(owner_, kMsgMovieCommand, static_cast<plat::WParam>(static_cast<intptr_t>(action(plat::commandId(wp)))), 0);
      return 1;
    case plat::kMsgSetText:
    case plat::kMsgGetText:
    case plat::kMsgGetTextLength:
      return plat::defaultWindowProc(window_, message, wp, lp);
    default:
      // Other messages return 0 without default handling.
      return 0;
  }
}

}  // namespace tunora::windows
