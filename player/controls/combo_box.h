// The skinned drop-down selection (class "KivCombo0.1") and its pop-up list
// (class "KivComboList0.1"). It answers CB_ADDSTRING, CB_SETCURSEL,
// CB_GETCURSEL, CB_GETITEMDATA, CB_SETITEMDATA, CB_RESETCONTENT, CB_GETCOUNT
// and CB_GETLBTEXT, and tells its parent of a choice made in the drop-down
// with kMsgCommand (wParam packCommand(id, CBN_SELCHANGE), lParam the combo's
// window id). A selected text wider than the face scrolls sideways.
//
// Skin section "ComboBox%d" (the control id): "Color", "Background",
// "ListItemBackground", "BtnRect", "BtnRgn", "BtnImage" (a path pattern with
// "%s": "Normal", "Highlight", "Press", "Disable"), "ListPageCount",
// "ListItemHeight", "ListItemWidth", "ListArrowBtnRect", "ListUpBtnImage" and
// "ListDnBtnImage" (patterns used with "Normal" and "Disable").
//
// Choices:
// - "%s" in a pattern is replaced literally; a pattern is never a format.
// - The drop-down is placed when it opens, from where the combo is then.
// - CB_RESETCONTENT also clears the selection (-1), the drop-down's first
//   row, the marquee and closes the drop-down, so nothing reads a freed text.
// - A drop-down row always shows item top + row; the arrow rows replace the
//   first row (when top > 0) and the last row (when items follow the page).
#pragma once
#include <cstdint>

#include "app/skin/skin_document.h"
#include "controls/kit_messages.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"

namespace tunora::controls {

inline constexpr char16_t kComboClass[] = u"KivCombo0.1";
inline constexpr char16_t kComboListClass[] = u"KivComboList0.1";
inline constexpr int32_t kComboButtonId = 100;
inline constexpr int32_t kComboListId = 101;
inline constexpr uintptr_t kMarqueeTimer = 5000;
inline constexpr uint32_t kMarqueeIntervalMs = 1000;
inline constexpr int32_t kMarqueeStep = 5;
// A click on the button this soon after the drop-down closed does not reopen it.
inline constexpr uint64_t kReopenGuardMs = 200;
// Items a combo holds at most; CB_ADDSTRING answers CB_ERRSPACE beyond.
inline constexpr int32_t kComboMaxItems = 65536;

plat::Window CreateSkinCombo(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                             skin::SkinDocument* skin);
// Takes the face's background from the parent's drawing (parent client
// coordinates), once the parent is drawn.
bool SetComboBackground(plat::Window combo, const plat::DeviceContext& parentDc);

// What the combo shows now (tests and hosts).
struct ComboView {
  int32_t count = 0;
  int32_t current = -1;
  int32_t top = 0;
  bool open = false;
  bool marquee = false;
  int32_t marqueeOffset = 0;
  plat::Window dropDown;
  plat::Window button;
};
bool GetComboView(plat::Window combo, ComboView* view);

}  // namespace tunora::controls
