// Vertical skinned scroll bars that report to their parent with kMsgVScroll
// and never move on their own: the parent sets the new position back with
// SBM_SETSCROLLINFO.
//
// - Line scroll bar (class "KivScrollBar0.1"): up/down arrows (SkinButton ids
//   200 and 201), a track and a draggable thumb. Skin section "ScrollBar" for
//   id 0, else "ScrollBar%d".
// - Page scroll bar (class "BtnScrollBar0.1"): page-up/page-down arrows (ids
//   600 and 601) around a "current / count" read-out. Section "ScrollBar%d".
//
// Keys: "ArrowBtnRect" (the up arrow; the down arrow mirrors it at the
// bottom), "UpArrowUnSel/Highlight/Sel/Disable", "DownArrow...", "BkImage"
// (track), "sb_thumb" (thumb; its height is the thumb length), "sb_box".
//
// Every kMsgVScroll carries packScroll(code, position) in wParam and the
// scroll bar's window id in lParam and is sent synchronously.
//
// Choices: a drag never stores a position outside minimum .. maximum + 1 -
// page (the drag arithmetic could overshoot); a thumb that would reach past
// the track (the page scroll bar accepts positions up to the maximum) is
// kept inside it. The 3-pixel drag filter keeps one last point for all
// scroll bars of the program, as touch panels jitter alike for each.
#pragma once
#include <cstdint>

#include "app/skin/skin_document.h"
#include "controls/kit_messages.h"
#include "plat/gfx/font.h"
#include "plat/window.h"

namespace tunora::controls {

inline constexpr char16_t kLineScrollBarClass[] = u"KivScrollBar0.1";
inline constexpr char16_t kPageScrollBarClass[] = u"BtnScrollBar0.1";
inline constexpr int32_t kLineUpArrowId = 200, kLineDownArrowId = 201;
inline constexpr int32_t kPageUpArrowId = 600, kPageDownArrowId = 601;
// Pointer moves of at most this many pixels (vertically) are ignored.
inline constexpr int32_t kDragJitterPixels = 3;

plat::Window CreateLineScrollBar(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                                 skin::SkinDocument* skin);
plat::Window CreatePageScrollBar(plat::Window parent, const plat::Rect& rect, int32_t controlId,
                                 skin::SkinDocument* skin);

// The page scroll bar's read-out margin (pixels) and font (null: the default).
bool SetPageScrollBarText(plat::Window bar, int32_t margin, plat::FontPtr font);

// What a scroll bar shows now (tests, hosts).
struct ScrollBarView {
  ScrollInfo info;
  plat::Rect track;
  plat::Rect thumb;
  bool upEnabled = false;
  bool downEnabled = false;
  bool thumbShown = false;
};
bool GetScrollBarView(plat::Window bar, ScrollBarView* view);

// The page read-out texts for the given information ("2", "3").
struct PageReadout {
  int32_t current = 0;
  int32_t count = 1;
};
PageReadout PageScrollReadout(const ScrollInfo& info);

}  // namespace tunora::controls
