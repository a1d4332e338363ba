// The scroll, list and combo protocol the kit's controls share with the
// windows that host them: the scroll information record and its messages,
// the list and combo requests, and the scroll codes carried by kMsgVScroll
// (low 16 bits of wParam; the position, 32 bits, above them).
#pragma once
#include <cstdint>

#include "plat/message.h"

namespace tunora::controls {

// Scroll codes.
inline constexpr uint16_t SB_LINEUP = 0;
inline constexpr uint16_t SB_LINEDOWN = 1;
inline constexpr uint16_t SB_PAGEUP = 2;
inline constexpr uint16_t SB_PAGEDOWN = 3;
inline constexpr uint16_t SB_THUMBTRACK = 5;
inline constexpr uint16_t SB_TOP = 6;
inline constexpr uint16_t SB_BOTTOM = 7;

constexpr plat::WParam packScroll(uint16_t code, int32_t position) {
  return (static_cast<plat::WParam>(static_cast<uint32_t>(position)) << 16) | code;
}
constexpr uint16_t scrollCode(plat::WParam wp) { return static_cast<uint16_t>(wp & 0xFFFF); }
constexpr int32_t scrollPosition(plat::WParam wp) { return static_cast<int32_t>(static_cast<uint32_t>(wp >> 16)); }

// Scroll information and its mask bits.
inline constexpr uint32_t SIF_RANGE = 0x1;
inline constexpr uint32_t SIF_PAGE = 0x2;
inline constexpr uint32_t SIF_POS = 0x4;
inline constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
struct ScrollInfo {
  uint32_t mask = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  uint32_t page = 0;
  int32_t position = 0;
};

// Kit requests (numbers of our own, below the windows' private range).
enum : uint32_t {
  SBM_SETSCROLLINFO = 0x300,  // wParam: redraw; lParam: const ScrollInfo*
  SBM_GETSCROLLINFO = 0x301,  // lParam: ScrollInfo* (mask says what to fill)

  LB_SETITEMHEIGHT = 0x310,   // lParam: row height
  LB_SETCURSEL = 0x311,       // wParam: index; lParam: redraw flag (2: page mode, button-row list)
  LB_GETCURSEL = 0x312,
  LB_GETCOUNT = 0x313,
  LB_GETTOPINDEX = 0x314,
  LB_GETITEMDATA = 0x315,     // wParam: index
  LB_SETITEMDATA = 0x316,     // wParam: index; lParam: value
  LB_RESETCONTENT = 0x317,

  CB_ADDSTRING = 0x320,       // lParam: const char16_t* (zero-terminated)
  CB_SETCURSEL = 0x321,       // wParam: index (as a signed value)
  CB_GETCURSEL = 0x322,
  CB_GETITEMDATA = 0x323,     // wParam: index
  CB_SETITEMDATA = 0x324,     // wParam: index; lParam: value
  CB_RESETCONTENT = 0x325,
  CB_GETCOUNT = 0x326,
  CB_GETLBTEXT = 0x327,       // wParam: index; lParam: std::u16string* to fill; LB_ERR out of range
};

inline constexpr plat::LResult LB_ERR = -1;
inline constexpr plat::LResult CB_ERR = -1;
inline constexpr plat::LResult CB_ERRSPACE = -2;
// Notification code of a choice, in the high half of kMsgCommand's wParam.
inline constexpr uint16_t CBN_SELCHANGE = 1;

}  // namespace tunora::controls
