// Single-line edit: typing at a caret, Back/Delete, Left/Right/Home/End, a
// length limit, password (shown masked), read-only and number styles (digits
// only, at most ten). The text is the window text, so windowText() reads it.
#include "dialog/control_state.h"
#include "dialog/theme.h"
#include "plat/input.h"

namespace plat {
namespace {

using namespace controls_impl;

enum : uint32_t {
  kMsgEditSetLimit = 0x0300,
  kMsgEditGetLimit = 0x0301,
  kMsgEditSetReadOnly = 0x0302,
  kMsgEditGetCaret = 0x0303,
};
// Character drawn in place of each character when the field has the password style; the window
// text keeps the real characters.
constexpr char16_t kMask = u'\u25CF';

// Per-window state reached through withState; the text lives in the window text, so the caret is
// clamped to its length before it is used as an index.
struct EditState {
  // The requested maximum length; for number-style fields effectiveLimit caps it further.
  int32_t limit = edit::kDefaultLimit;
  int32_t caret = 0;
  bool readOnly = false;
};

bool numberStyle(Window w) { return (windowStyle(w) & kEditNumber) != 0; }
// Number fields take the smaller of the stored limit and edit::kNumberDigits, so a stored limit of
// 4096 still yields kNumberDigits there.
int32_t effectiveLimit(Window w, const EditState& st) {
  return numberStyle(w) ? std::min(st.limit, edit::kNumberDigits) : st.limit;
}

// Masking keeps the length, so caret indices mean the same in the shown and the real text, and
// measuring the shown text places the caret correctly.
String16 shown(Window w, const String16& text) {
  return (windowStyle(w) & kEditPassword) ? String16(text.size(), kMask) : text;
}

// Goes straight to the default procedure, so the text is stored without passing through this
// control's kMsgSetText case, which would truncate it and move the caret to the end.
void setText(Window w, const String16& text) {
  defaultWindowProc(w, kMsgSetText, 0, reinterpret_cast<LParam>(text.c_str()));
}

void paintEdit(Window w, const EditState& st) {
  theme::paintWindow(w, [&](DeviceContext& dc, const Rect& r) {
    const bool enabled = isWindowEnabled(w);
    const bool focused = focusWindow() == w;
    dc.fillRect(r, !enabled ? theme::kFieldDisabled : st.readOnly ? theme::kHeaderBack : theme::kField);
    theme::frame(dc, r, theme::kBorder, 1);
    if (focused) theme::focusRing(dc, r);
    const String16 text = shown(w, windowText(w));
    dc.selectFont(theme::bodyFont());
    const int32_t pad = theme::kPadding;
    // Clamped to the shown text so substr is never given a position past its end.
    const int32_t caret = std::clamp<int32_t>(st.caret, 0, static_cast<int32_t>(text.size()));
    const int32_t caretX = dc.textExtent(StringView16(text).substr(0, static_cast<size_t>(caret))).width;
    // Scroll so the caret stays inside the field.
    const int32_t room = std::max(1, r.width() - 2 * pad);
    // The text slides left only once the caret would pass the field; with room 100 and caretX 130,
    // shift is 32 and the caret is drawn at pad + 98, two pixels inside the right edge.
    const int32_t shift = std::max(0, caretX - room + 2);
    // The right edge moves out by the same shift, so the text rectangle keeps its full width after
    // sliding left.
    Rect t{pad - shift, 0, r.width() + shift, r.height()};
    // Inset by 3 so text slid left, or running past the right side, does not paint over the frame.
    dc.setClip(RectList{Rect{3, 3, r.width() - 3, r.height() - 3}});
    theme::text(dc, t, text, enabled ? theme::kText : theme::kTextDisabled,
                text_format::kSingleLine | text_format::kVCenter);
    if (focused && !st.readOnly) {
      const int32_t x = pad - shift + caretX;
      // A two-pixel-wide bar of kTextHeight, centred vertically in the field.
      dc.fillRect(Rect{x, r.height() / 2 - theme::kTextHeight / 2, x + 2, r.height() / 2 + theme::kTextHeight / 2},
                  theme::kFocus);
    }
    dc.setClip(std::nullopt);
  });
}

// Caret index nearest to a client x.
int32_t caretFromX(Window w, int32_t x) {
  const String16 text = shown(w, windowText(w));
  const FontPtr font = theme::bodyFont();
  // Tries every boundary from 0 to size, including after the last character; with the strict
  // comparison the earlier index wins a tie, and with no font every boundary sits at the padding,
  // giving 0.
  int32_t best = 0, bestDistance = INT32_MAX;
  for (size_t i = 0; i <= text.size(); ++i) {
    const int32_t px = theme::kPadding + (font ? font->measure(StringView16(text).substr(0, i)).width : 0);
    if (std::abs(px - x) < bestDistance) {
      bestDistance = std::abs(px - x);
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

void insertChar(Window w, EditState& st, char16_t c) {
  if (st.readOnly) return;
  // Non-digits are dropped silently in number style, with no change notification.
  if (numberStyle(w) && (c < u'0' || c > u'9')) return;
  String16 text = windowText(w);
  // At the limit the character is dropped and no notification is sent.
  if (static_cast<int32_t>(text.size()) >= effectiveLimit(w, st)) return;
  // Clamped so text.insert never gets a position past the end.
  st.caret = std::clamp<int32_t>(st.caret, 0, static_cast<int32_t>(text.size()));
  text.insert(static_cast<size_t>(st.caret), 1, c);
  ++st.caret;
  setText(w, text);
  redraw(w);
  // Sent after the text is stored, so a parent reading windowText in its handler sees the new
  // text.
  notifyCommand(w, kEditChanged);
}

void erase(Window w, EditState& st, bool before) {
  if (st.readOnly) return;
  String16 text = windowText(w);
  // Back removes the character before the caret and moves the caret back; Delete removes the one
  // at the caret and the caret stays. With "abc" and caret 2, Back leaves "ac" caret 1, Delete
  // leaves "ab" caret 2.
  int32_t at = std::clamp<int32_t>(st.caret, 0, static_cast<int32_t>(text.size()));
  if (before) {
    if (at == 0) return;
    --at;
  } else if (at >= static_cast<int32_t>(text.size())) {
    return;
  }
  text.erase(static_cast<size_t>(at), 1);
  st.caret = at;
  setText(w, text);
  redraw(w);
  notifyCommand(w, kEditChanged);
}

LResult editProc(Window w, uint32_t message, WParam wp, LParam lp) {
  return withState<EditState>(w, message, wp, lp, [&](EditState& st) -> LResult {
    switch (message) {
      case kMsgCreate:
        // Starts from the window style; kMsgEditSetReadOnly can change it later without touching
        // the style.
        st.readOnly = (windowStyle(w) & kEditReadOnly) != 0;
        // The caret starts after any text given at creation.
        st.caret = static_cast<int32_t>(windowText(w).size());
        return defaultWindowProc(w, message, wp, lp);
      case kMsgPaint:
        paintEdit(w, st);
        return 0;
      case kMsgEraseBackground:
        // Nothing is erased here because paintEdit fills the whole client rectangle itself.
        return 1;
      case kMsgSetText: {
        const auto* raw = reinterpret_cast<const char16_t*>(lp);
        // A null lParam clears the text; longer text is cut to the effective limit.
        String16 text = raw ? String16(raw) : String16();
        if (static_cast<int32_t>(text.size()) > effectiveLimit(w, st))
          text.resize(static_cast<size_t>(effectiveLimit(w, st)));
        setText(w, text);
        // The caret moves to the end after any programmatic set, and no kEditChanged is sent for
        // it.
        st.caret = static_cast<int32_t>(text.size());
        redraw(w);
        return 1;
      }
      case kMsgGetDialogCode: {
        const uint32_t key = static_cast<uint32_t>(wp);
        // Character messages are always asked for; among the arrows only Left and Right are
        // claimed, not Up and Down.
        return kWantChars | ((key == kKeyLeft || key == kKeyRight) ? kWantArrows : 0u);
      }
      case kMsgMouseDown:
      case kMsgMouseDoubleClick:
        setFocus(w);
        // A double click only places the caret, like a single click.
        st.caret = caretFromX(w, unpackPoint(lp).x);
        redraw(w);
        return 0;
      case kMsgChar: {
        const char16_t c = static_cast<char16_t>(wp);
        // Control characters below 0x20 and DEL are ignored; Back and Delete come through
        // kMsgKeyDown.
        if (c >= 0x20 && c != 0x7F) insertChar(w, st, c);
        return 0;
      }
      case kMsgKeyDown: {
        const int32_t length = static_cast<int32_t>(windowText(w).size());
        switch (static_cast<uint32_t>(wp)) {
          case kKeyBack: erase(w, st, true); break;
          case kKeyDelete: erase(w, st, false); break;
          case kKeyLeft: st.caret = std::max(0, st.caret - 1); break;
          case kKeyRight: st.caret = std::min(length, st.caret + 1); break;
          case kKeyHome: st.caret = 0; break;
          case kKeyEnd: st.caret = length; break;
          // Other keys return without a repaint.
          default: return 0;
        }
        redraw(w);
        return 0;
      }
      case kMsgSetFocus:
        redraw(w);
        return 0;
      case kMsgKillFocus:
        redraw(w);
        notifyCommand(w, kEditKillFocus);
        return 0;
      case kMsgEnable:
        redraw(w);
        return 0;
      case kMsgEditSetLimit: {
        // The requested limit is clamped to 1..4096, so 0 or a negative value gives 1.
        st.limit = std::clamp<int32_t>(static_cast<int32_t>(wp), 1, 4096);
        String16 text = windowText(w);
        // Text longer than the new effective limit is cut and the caret pulled inside it; no
        // kEditChanged is sent.
        if (static_cast<int32_t>(text.size()) > effectiveLimit(w, st)) {
          text.resize(static_cast<size_t>(effectiveLimit(w, st)));
          setText(w, text);
          st.caret = std::min<int32_t>(st.caret, static_cast<int32_t>(text.size()));
          redraw(w);
        }
        return 0;
      }
      case kMsgEditGetLimit:
        // Reports the effective limit, not the stored one, so a number field answers at most
        // kNumberDigits.
        return effectiveLimit(w, st);
      case kMsgEditSetReadOnly:
        st.readOnly = wp != 0;
        redraw(w);
        return 0;
      case kMsgEditGetCaret:
        return st.caret;
      default:
        return defaultWindowProc(w, message, wp, lp);
    }
  });
}

}  // namespace

namespace controls_impl {
bool registerEditClass() { return registerControlClass(kEditClassName, editProc); }
}  // namespace controls_impl

namespace edit {
void setLimit(Window e, int32_t limit) { sendMessage(e, kMsgEditSetLimit, static_cast<WParam>(limit)); }
int32_t limit(Window e) { return static_cast<int32_t>(sendMessage(e, kMsgEditGetLimit)); }
void setReadOnly(Window e, bool readOnly) { sendMessage(e, kMsgEditSetReadOnly, readOnly ? 1 : 0); }
int32_t caret(Window e) { return static_cast<int32_t>(sendMessage(e, kMsgEditGetCaret)); }
}  // namespace edit

}  // namespace plat
