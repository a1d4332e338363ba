/*
 * Builds and runs the modal on-screen keyboard. build makes the window with the object in its user
 * data, then the three control buttons and the 26 lettered keys in a fixed order, so that buttons_
 * indexes line up with key(), and finally the text label. Run shows the window and pumps a modal
 * loop while running_ holds; command and the close message clear running_ and set result_. The
 * typed text lives only in the label's window text, which Text reads back.
 */
#include "windows/keyboard/keyboard_window.h"

#include <algorithm>
#include <string>

#include "controls/info_bar.h"
#include "controls/skin_button.h"

namespace tunora::windows {
namespace {

constexpr const char* kSection = "KeyBoardWindow";
namespace tf = plat::text_format;

plat::Rect rectOf(skin::SkinDocument* doc, const std::string& key) {
  return doc ? doc->getRect(kSection, key).value_or(plat::Rect{}) : plat::Rect{};
}
// One colour channel from the skin, clamped to 0..255; a missing key or no skin gives 0.
uint8_t channel(skin::SkinDocument* doc, const char* key) {
  return static_cast<uint8_t>(std::clamp(doc ? doc->getNumber(kSection, key).value_or(0) : 0, 0, 255));
}

KeyboardInputWindow* keyboardOf(plat::Window w) { return reinterpret_cast<KeyboardInputWindow*>(plat::userData(w)); }

}  // namespace

std::unique_ptr<KeyboardInputWindow> KeyboardInputWindow::Create(const KeyboardRequest& request) {
  std::unique_ptr<KeyboardInputWindow> k(new KeyboardInputWindow(request));
  if (!k->build()) return nullptr;
  return k;
}

KeyboardInputWindow::~KeyboardInputWindow() {
  if (window_ && plat::windowExists(window_)) {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);  // the label and the buttons with it
  }
}

bool KeyboardInputWindow::build() {
  if (!controls::registerClassOnce(kKeyboardClass, windowProc, plat::kClassRedrawOnResize)) return false;
  skin_ = request_.playlistSkin;
  plat::CreateWindowParams p;
  p.className = kKeyboardClass;
  p.title = u"KeyboardInputWindow";
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.owner = request_.owner;
  // Zero size at first; SetRect gives the real rectangle.
  p.rect = plat::Rect{0, 0, 0, 0};
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  if (request_.commConfig)
    font_ = request_.commConfig->getFont(request_.useJapaneseFont ? "JapaneseFontConfig" : "FontConfig",
                                         "MainWindowChannelNameFont");
  backgroundImage_ = controls::LoadSkinImage(skin_, kSection, "KeyBoardBkImg");

  // Cancel, backspace and OK: images only.
  for (int32_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // Ids follow i: 0 is cancel (17001), 1 backspace and 2 OK, matching command's cases. Each
    // handle is pushed even if creation failed, so the indexes never shift.
    const plat::Window b =
        controls::CreateSkinButton(window_, kKeyboardCancelId + i, rectOf(skin_, "KeyBoardBtRect" + n), std::nullopt);
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(skin_, kSection, "KeyBoardBtImg" + n + std::to_string(s)));
    buttons_.push_back(b);
  }
  const plat::ColorRef keyColor = controls::skinColor(channel(skin_, "KeyBtTextColorR"), channel(skin_, "KeyBtTextColorG"),
                                                      channel(skin_, "KeyBtTextColorB"));
  for (int32_t i = 0; i < kKeyboardKeys; ++i) {
    // A one-character label. For example, i 2 gives "C" with id 17006.
    const char16_t letter[2] = {static_cast<char16_t>(u'A' + i), 0};
    const plat::Window b = controls::CreateSkinButton(window_, kKeyboardFirstKeyId + i,
                                                      rectOf(skin_, "KeyBtRect" + std::to_string(i)), plat::StringView16(letter, 1));
    controls::SetSkinButtonFont(b, font_);
    controls::SetSkinButtonTextColors(b, keyColor, keyColor, keyColor);
    // All letter keys share the same "KeyBtImg<state>" images.
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(skin_, kSection, "KeyBtImg" + std::to_string(s)));
    buttons_.push_back(b);
  }
  label_ = controls::CreateInformationBar(window_, rectOf(skin_, "KeyLabelRect"), kKeyboardLabelId, skin_);
  if (label_) {
    plat::sendMessage(label_, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(&font_));
    plat::sendMessage(label_, controls::kMsgLabelSetColor, 0, static_cast<plat::LParam>(0xFFFFFF));
    plat::sendMessage(label_, controls::kMsgLabelSetFormat, 0,
                      static_cast<plat::LParam>(tf::kSingleLine | tf::kVCenter | tf::kBottom | tf::kNoPrefix |
                                                tf::kEndEllipsis | tf::kLeft));
    plat::setWindowText(label_, u"");
  }
  return true;
}

// Black fill, then the skin image; the label receives the bitmap to draw behind its text. On
// failure the bitmap is reset, and the next paint retries.
void KeyboardInputWindow::buildBackground() {
  const plat::Rect client = plat::clientRect(window_);
  if (!background_.create(client.size())) {
    background_.reset();
    return;
  }
  background_.dc->fillRect(client, 0x000000);
  if (backgroundImage_) background_.dc->drawImage(*backgroundImage_, client);
  if (label_) plat::sendMessage(label_, controls::kMsgLabelCopyBackground, 0, reinterpret_cast<plat::LParam>(background_.dc.get()));
}

void KeyboardInputWindow::SetRect(const plat::Rect& rect) {
  if (!window_) return;
  plat::moveWindow(window_, rect, true);
  buildBackground();
  // The keys were made while the window had no size: draw them all anew.
  for (plat::Window c = plat::firstChild(window_); c; c = plat::nextSibling(c)) plat::invalidate(c, nullptr, true);
}

plat::Window KeyboardInputWindow::key(char16_t letter) const {
  if (letter < u'A' || letter > u'Z') return {};
  // Offset by 3 because cancel, backspace and OK come first; 'C' gives buttons_[5].
  return buttons_[static_cast<size_t>(3 + (letter - u'A'))];
}

plat::String16 KeyboardInputWindow::Text() const {
  plat::String16 t = label_ ? plat::windowText(label_) : plat::String16();
  if (t.size() > 260) t.resize(260);
  return t;
}

void KeyboardInputWindow::setText(const plat::String16& text) {
  if (!label_) return;
  plat::setWindowText(label_, text);
  plat::invalidate(label_, nullptr, false);
}

int32_t KeyboardInputWindow::Run() {
  if (!window_) return 0;
  // Reset so that a result from an earlier Run does not carry over.
  result_ = 0;
  running_ = true;
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  plat::updateWindow(window_);
  plat::ModalLoopOptions options;
  options.owner = request_.owner;  // disabled while the keyboard runs
  // The loop ends when command or the close message clears running_, or when the window no longer
  // exists.
  options.keepRunning = [this] { return running_ && plat::windowExists(window_); };
  options.filter = request_.filter;
  // A quit request ends the loop (the result stays 0) and is posted again
  // for the program's own loop.
  plat::runModalLoop(options);
  running_ = false;
  // Only hidden, not destroyed, so Text can still read the label after Run returns.
  if (plat::windowExists(window_)) plat::showWindow(window_, false);
  return result_;
}

void KeyboardInputWindow::command(int32_t id) {
  const plat::String16 text = Text();
  switch (id) {
    case kKeyboardCancelId:
      result_ = 0;
      running_ = false;
      return;
    case kKeyboardBackspaceId:
      // Drops the last character; backspace on empty text does nothing.
      if (!text.empty()) setText(text.substr(0, text.size() - 1));
      return;
    case kKeyboardOkId:
      result_ = 1;
      running_ = false;
      return;
    default:
      // Letters are added only while the text is shorter than kMaxKeyboardText, so at 20
      // characters further keys are ignored; ids outside the key range are ignored too.
      if (id >= kKeyboardFirstKeyId && id < kKeyboardFirstKeyId + kKeyboardKeys && text.size() < kMaxKeyboardText)
        setText(text + static_cast<char16_t>(u'A' + (id - kKeyboardFirstKeyId)));
      return;
  }
}

plat::LResult KeyboardInputWindow::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  KeyboardInputWindow* self = keyboardOf(w);
  if (!self) return plat::defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (plat::beginPaint(w, &info)) {
        if (info.dc) {
          const plat::Rect client = plat::clientRect(w);
          // Rebuilt when there is no bitmap or the client size no longer matches it.
          if (!self->background_ || self->background_.bitmap->width() != client.width() ||
              self->background_.bitmap->height() != client.height())
            self->buildBackground();
          if (self->background_) info.dc->copyFrom(client, *self->background_.dc, plat::Point{0, 0});
        }
        plat::endPaint(w, &info);
      }
      return 0;
    }
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    case plat::kMsgClose:
      // Closing counts as cancel. The window is not destroyed here; only the loop stops.
      self->result_ = 0;
      self->running_ = false;
      return 0;
    case plat::kMsgCommand:
      self->command(plat::commandId(wp));
      return 0;
    default:
      return plat::defaultWindowProc(w, message, wp, lp);
  }
}

}  // namespace tunora::windows
