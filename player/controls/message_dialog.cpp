/*
 * Runs the message dialog around a DialogRequest that the caller owns. create passes the request
 * as the creation parameter, kMsgCreate stores it as window user data, and every handler reaches
 * it through requestOf. On creation the window is laid out from the "DialogWindow" skin section,
 * the parent is told and the countdown starts. Buttons, keys, close and the time-out all go
 * through end, which keeps only the first result. A modal dialog is destroyed by ShowDialogModal
 * after its loop stops; a modeless one destroys itself through its posted message.
 */
#include "controls/message_dialog.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/skin/image_cache.h"
#include "controls/kit.h"
#include "controls/skin_button.h"
#include "plat/display.h"
#include "plat/gfx/dc.h"
#include "plat/input.h"

namespace tunora::controls {
namespace {

constexpr char kSection[] = "DialogWindow";
constexpr plat::ColorRef kWhite = 0xFFFFFF;
constexpr int kMaxButtons = 2;
// Button i gets id i. The first id ends the dialog with 1, the second with 0.
constexpr std::array<int32_t, kMaxButtons> kButtonIds{kDialogFirstButtonId, kDialogSecondButtonId};
// Ends a modeless dialog from its own queue, after the command that ended it
// has returned to the button that sent it.
constexpr uint32_t kMsgDestroySelf = plat::kMsgUser + 0x3A1;

// Flag bits above the low 16 are dropped before matching: 0x40000|1 gives 1, and an unknown 7
// gives 0.
uint32_t layoutType(uint32_t type) {
  const uint32_t low = type & 0xFFFF;
  switch (low) {
    case dialog_type::kOk:
    case dialog_type::kOkCancel:
    case dialog_type::kRetryCancel:
    case dialog_type::kNoButton:
      return low;
    default:
      return dialog_type::kOk;
  }
}

// This is null before kMsgCreate stores the request and after kMsgDestroy clears it, so every
// handler checks it.
DialogRequest* requestOf(plat::Window w) { return reinterpret_cast<DialogRequest*>(plat::userData(w)); }

plat::FontPtr textFont(const DialogRequest& r) {
  if (r.font) return r.font;
  return r.skin ? r.skin->getFont(kSection, "TitleFont") : nullptr;
}

void drawPicture(plat::DeviceContext& dc, skin::SkinDocument& doc, const char* key, const plat::Rect& at) {
  const auto path = doc.getPicturePath(kSection, key);
  if (!path) return;
  if (plat::ImagePtr img = skin::imageCache().load(*path)) dc.drawImage(*img, at);
}

// Measures the message twice without drawing it: once as one centred line and once word-wrapped. A
// wrapped height above the single-line height means the message takes several lines.
void paintText(plat::DeviceContext& dc, const DialogRequest& r) {
  using namespace plat::text_format;
  if (r.message.empty() || r.textRect.width() <= 0 || r.textRect.height() <= 0) return;
  dc.selectFont(textFont(r));
  dc.setTextColor(kWhite);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  plat::Rect single = r.textRect;
  const int32_t singleHeight = dc.drawText(r.message, &single, kCenter | kSingleLine | kNoPrefix | kCalcRect);
  plat::Rect wrapped = r.textRect;
  const int32_t wrappedHeight = dc.drawText(r.message, &wrapped, kWordBreak | kNoPrefix | kCalcRect);
  if (wrappedHeight > singleHeight) {
    // Several lines: left-aligned, centred vertically while they fit, and
    // clipped to the text rectangle when they do not.
    plat::Rect at = r.textRect;
    if (wrappedHeight < at.height()) {
      at.top += (at.height() - wrappedHeight) / 2;
    } else if (const int32_t line = std::max(1, singleHeight); at.height() >= line) {
      // Too long: as many whole lines as fit, none cut through the middle.
      at.bottom = at.top + at.height() / line * line;
    }
    dc.drawText(r.message, &at, kWordBreak | kNoPrefix);
  } else {
    plat::Rect at = r.textRect;
    dc.drawText(r.message, &at, kCenter | kVCenter | kSingleLine | kNoPrefix);
  }
}

void paint(plat::Window w) {
  DialogRequest* r = requestOf(w);
  paintDoubleBuffered(w, [w, r](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(w);
    // The black fill comes first, so with no skin or with missing pictures the dialog stays plain
    // black. The logo is drawn only when HasLogo is exactly 1.
    dc.fillRect(client, 0x000000);
    if (!r || !r->skin) return;
    drawPicture(dc, *r->skin, "BkImage", client);
    if (r->skin->getNumber(kSection, "HasLogo").value_or(0) == 1)
      drawPicture(dc, *r->skin, "LogoImage", r->skin->getRect(kSection, "LogoImgRect").value_or(plat::Rect{}));
    paintText(dc, *r);
  });
}

void end(plat::Window w, int result) {
  DialogRequest* r = requestOf(w);
  // Only the first call sets the result. Stopping the timer here means no more ticks arrive.
  if (!r || r->ended) return;
  r->ended = true;
  r->result = result;
  plat::killTimer(w, kDialogCountdownTimer);
  // A modal dialog is destroyed by ShowDialogModal once its loop sees the
  // end; a modeless one destroys itself from its queue.
  if (!r->modal) plat::postMessage(w, kMsgDestroySelf, 0, 0);
}

// The size comes only from the width and height of ChListBkImgRect. The window is centred over the
// parent's window rectangle, or else over the screen. Example: a 480x272 screen and a 300x160 size
// give left 90 and top 56. An empty rectangle leaves the placeholder size set in create.
void layout(plat::Window w, DialogRequest& r) {
  skin::SkinDocument* doc = r.skin;
  const std::string name(DialogLayoutName(r.type));
  const plat::Rect size = doc ? doc->getRect(kSection, "ChListBkImgRect").value_or(plat::Rect{}) : plat::Rect{};
  if (size.width() > 0 && size.height() > 0) {
    plat::Rect over{0, 0, plat::screenSize().width, plat::screenSize().height};
    if (r.parent && plat::windowExists(r.parent)) over = plat::windowRect(r.parent);
    const int32_t left = over.left + (over.width() - size.width()) / 2;
    const int32_t top = over.top + (over.height() - size.height()) / 2;
    plat::moveWindow(w, plat::Rect{left, top, left + size.width(), top + size.height()}, false);
  }
  r.textRect = doc ? doc->getRect(kSection, "DeclareTextRect").value_or(plat::Rect{}) : plat::Rect{};
  if (!doc) return;
  // The count comes from "<layout>BtNumt", such as "OKCANCELBtNumt", clamped to 0..2, and it is 0
  // for NOBUTTON whatever the skin says. Button i is placed by "<layout>BtRect<i>".
  const int count = layoutType(r.type) == dialog_type::kNoButton
                        ? 0
                        : std::clamp(doc->getNumber(kSection, name + "BtNumt").value_or(0), 0, kMaxButtons);
  for (int i = 0; i < count; ++i) {
    const plat::String16 caption = i == 0 ? r.firstButton : r.secondButton.value_or(plat::String16{});
    const plat::Rect rect = doc->getRect(kSection, name + "BtRect" + std::to_string(i)).value_or(plat::Rect{});
    const plat::Window b = CreateSkinButton(w, kButtonIds[static_cast<size_t>(i)], rect, caption);
    if (!b) continue;
    // Both buttons share the state images BtImg00, BtImg01 and so on, one for each state.
    for (int s = 0; s < kSkinButtonStates; ++s)
      SetSkinButtonImage(b, s, doc->getPicturePath(kSection, "BtImg0" + std::to_string(s)).value_or(plat::String16{}));
    SetSkinButtonTextColors(b, kWhite, kWhite, kWhite);
    if (r.font) SetSkinButtonFont(b, r.font);
  }
}

plat::LResult dialogProc(plat::Window w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::kMsgCreate: {
      auto* r = reinterpret_cast<DialogRequest*>(lParam);
      plat::setUserData(w, reinterpret_cast<uintptr_t>(r));
      r->window = w;
      layout(w, *r);
      if (r->parent) plat::postMessage(r->parent, kMsgDialogNotify, 0, 1);
      r->countdown = DialogCountdown(r->type, r->autoClose);
      r->ticks = 0;
      if (r->countdown > 0) plat::setTimer(w, kDialogCountdownTimer, kDialogCountdownTickMs);
      return 0;
    }
    case plat::kMsgPaint:
      paint(w);
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgDrawItem:
      return HandleSkinButtonDrawItem(w, lParam) ? 1 : 0;
    case plat::kMsgTimer:
      if (wParam == kDialogCountdownTimer) {
        DialogRequest* r = requestOf(w);
        // The dialog ends on the tick where ticks exceeds countdown, so a countdown of 5 ends on
        // the sixth tick. A time-out answers 0 for OKCANCEL and 1 for every other layout.
        if (r && ++r->ticks > r->countdown) end(w, layoutType(r->type) == dialog_type::kOkCancel ? 0 : 1);
        return 0;
      }
      break;
    case plat::kMsgCommand: {
      const int32_t id = plat::commandId(wParam);
      if (id == kDialogFirstButtonId || id == kDialogIdOk) end(w, 1);
      if (id == kDialogSecondButtonId) end(w, 0);
      return 0;
    }
    case plat::kMsgKeyDown:
      if (wParam == plat::kKeyReturn) end(w, 1);
      if (wParam == plat::kKeyEscape) end(w, 0);
      return 0;
    case plat::kMsgClose:
      // Closing only ends the dialog. The window is destroyed afterwards, by the modal loop or by
      // kMsgDestroySelf.
      end(w, 0);
      return 0;
    case kMsgDestroySelf:
      plat::destroyWindow(w);
      return 0;
    case plat::kMsgDestroy: {
      plat::killTimer(w, kDialogCountdownTimer);
      // A dialog destroyed without end, for example along with its owner, still reads as ended
      // with 0. Clearing window stops a modal loop and keeps ShowDialogModal from destroying the
      // window again.
      if (DialogRequest* r = requestOf(w)) {
        if (!r->ended) {
          r->ended = true;
          r->result = 0;
        }
        r->window = plat::Window{};
        if (r->parent) plat::postMessage(r->parent, kMsgDialogNotify, 0, 0);
      }
      plat::setUserData(w, 0);
      return 0;
    }
    default:
      break;
  }
  return plat::defaultWindowProc(w, message, wParam, lParam);
}

plat::Window create(DialogRequest& r) {
  registerClassOnce(kMessageDialogClass, &dialogProc, plat::kClassDoubleClicks);
  // Clearing ended and result lets one request be shown again.
  r.ended = false;
  r.result = 0;
  plat::CreateWindowParams p;
  p.className = kMessageDialogClass;
  p.title = kMessageDialogTitle;
  p.style = plat::kStyleClipChildren | plat::kStyleTopmost;
  p.rect = plat::Rect{10, 10, 110, 110};  // sized by the layout
  p.owner = r.parent;
  p.createParam = reinterpret_cast<plat::LParam>(&r);
  const plat::Window w = plat::createWindow(p);
  if (!w) return w;
  plat::showWindow(w, true);
  // Focusing the dialog sends Return and Escape to its key handler. updateWindow then paints it at
  // once.
  plat::setFocus(w);
  plat::updateWindow(w);
  return w;
}

}  // namespace

std::string_view DialogLayoutName(uint32_t type) {
  switch (layoutType(type)) {
    case dialog_type::kOkCancel: return "OKCANCEL";
    case dialog_type::kRetryCancel: return "RETRYCANCEL";
    case dialog_type::kNoButton: return "NOBUTTON";
    default: return "OK";
  }
}

// No-timeout is checked before short: 0x40000 gives 3, 0x80000 or both flags give 0, plain 0 gives
// 5, and type 1 with autoClose gives 5.
int DialogCountdown(uint32_t type, bool autoClose) {
  if (layoutType(type) == dialog_type::kOk) {
    if (type & dialog_type::kNoTimeout) return 0;
    return (type & dialog_type::kShortTimeout) ? 3 : 5;
  }
  return autoClose ? 5 : 0;
}

// The string views are copied into owned strings, so they may end once this returns. The skin is
// kept only as a pointer.
DialogRequest PrepareDialogRequest(plat::Window parent, plat::StringView16 title, plat::StringView16 message,
                                   plat::StringView16 firstButton, skin::SkinDocument* skin, plat::FontPtr font,
                                   std::optional<plat::StringView16> secondButton, uint32_t type, bool autoClose) {
  DialogRequest r;
  r.parent = parent;
  r.title = plat::String16(title);
  r.message = plat::String16(message);
  r.firstButton = plat::String16(firstButton);
  if (secondButton) r.secondButton = plat::String16(*secondButton);
  r.skin = skin;
  r.font = std::move(font);
  r.type = type;
  r.autoClose = autoClose;
  return r;
}

int ShowDialogModal(DialogRequest& request) {
  // This is set before create, so that end leaves destruction to this function.
  request.modal = true;
  const plat::Window w = create(request);
  if (!w) return 0;
  plat::ModalLoopOptions options;
  options.owner = request.parent;
  // The loop runs until end is called or kMsgDestroy clears window.
  options.keepRunning = [&request] { return !request.ended && request.window; };
  plat::runModalLoop(options);
  // If the window is still alive after the loop, it is destroyed here. kMsgDestroy then clears
  // window and notifies the parent.
  if (request.window) plat::destroyWindow(request.window);
  return request.result;
}

plat::Window ShowDialogModeless(DialogRequest& request) {
  request.modal = false;
  return create(request);
}

void EndMessageDialog(plat::Window dialog, int result) {
  // The class check means end runs only on message dialogs, never on other windows that carry user
  // data of their own.
  if (requestOf(dialog) && plat::className(dialog) == kMessageDialogClass) end(dialog, result);
}

DialogRequest* MessageDialogRequest(plat::Window dialog) {
  if (!plat::windowExists(dialog) || plat::className(dialog) != kMessageDialogClass) return nullptr;
  return requestOf(dialog);
}

}  // namespace tunora::controls
