// Small display controls: the seek slider (class "MyProgBar"), the
// percentage bar ("KivProgressBar0.1"), the clock ("TIMEDISPLAY"), and the
// battery ("BATTERYLOGO0.1") and signal ("SIGANLLOGO") indicators.
//
// Choices (where the arithmetic would go wrong):
// - Slider: the position is kept within 0..range; a range of 0 draws the
//   empty bar and a touch reports 0; a slide region of zero width reports 0;
//   every copy is clipped to the bitmaps and the window; the finger lifted
//   reports a seek only after a touch that started inside the region.
// - Battery: the strip is rebuilt when a skin broadcast (which carries its
//   document) reaches it; its charging message shares the number and never
//   carries one (IsSkinBroadcast).
// - Signal: frames are copied by the "SNG_0" frame width, clipped to the
//   window, so a window wider than a frame never reads past the strip.
#pragma once
#include <cstdint>

#include "app/skin/skin_document.h"
#include "plat/clock.h"
#include "plat/gfx/dc.h"
#include "plat/gfx/font.h"
#include "plat/window.h"

namespace tunora::controls {

inline constexpr char16_t kSliderClass[] = u"MyProgBar";
inline constexpr char16_t kPercentBarClass[] = u"KivProgressBar0.1";
inline constexpr char16_t kClockClass[] = u"TIMEDISPLAY";
inline constexpr char16_t kBatteryClass[] = u"BATTERYLOGO0.1";
inline constexpr char16_t kSignalClass[] = u"SIGANLLOGO";

// Slider messages.
enum : uint32_t {
  SLM_SETPOS = 0x464,      // wParam position (ignored while dragging)
  SLM_GETPOS = 0x465,
  SLN_SEEK = 0x466,        // to parent: wParam slider id, lParam position (finger lifted)
  SLM_SETRANGE = 0x467,    // wParam range
  SLN_MOVED = 0x468,       // to parent: wParam slider id, lParam position (every step)
  SLM_ISDRAGGING = 0x469,
  SLM_ENABLESEEK = 0x46B,  // lParam non-zero: touch seeks
};
// Percentage bar.
inline constexpr int32_t kPercentBarId = 12002;
enum : uint32_t {
  PBM_SETPERCENT = 0x464,  // wParam percent, lParam redraw
  PBM_GETPERCENT = 0x465,
};
// Clock.
inline constexpr uint32_t CLM_START = 0x432;
inline constexpr uint32_t CLM_SETBACKGROUND = 0x5F8;  // lParam: const plat::ImagePtr*
inline constexpr uintptr_t kClockTimer = 9000;
inline constexpr uint32_t kClockIntervalMs = 5000;
// Battery and signal.
inline constexpr uint32_t BTM_SETLEVEL = 0x52C;     // wParam level in percent
inline constexpr uint32_t BTM_SETCHARGING = 0x52D;  // wParam non-zero: charging (lParam 0)
inline constexpr uint32_t SGM_SETLEVEL = 0x4C8;     // wParam level 0..5
inline constexpr int kBatteryFrames = 12;
inline constexpr int kSignalFrames = 6;

plat::Window CreateSeekSlider(plat::Window parent, int32_t controlId, const plat::Rect& rect,
                              skin::SkinDocument* skin);
struct SliderView {
  int32_t position = 0, range = 0, mode = 0;
  bool dragging = false, seekEnabled = false;
  plat::Rect roll, region;
};
bool GetSliderView(plat::Window slider, SliderView* view);
// The position a touch at x (client coordinates) gives, 0..range.
int32_t SliderPositionAt(int32_t x, const plat::Rect& region, int32_t range);

plat::Window CreatePercentBar(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin);

plat::Window CreateClock(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin);
// The clock shows local time plus this file-time difference (100 ns units),
// as the last time-offset event gave it.
bool SetClockOffset(plat::Window clock, int64_t offset);
bool SetClockStyle(plat::Window clock, plat::FontPtr font, plat::ColorRef color);
// The "HH:MM" the clock shows for a local time plus offset.
plat::String16 ClockText(plat::FileTime localNow, int64_t offset);

plat::Window CreateBatteryIndicator(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin);
// The strip frame (0..11) for a level frame and charging flag.
int BatteryLevelFrame(uint32_t level, int previousFrame);
struct BatteryView {
  uint32_t level = 0;
  bool charging = false;
  int frame = 0;
};
bool GetBatteryView(plat::Window battery, BatteryView* view);

// Gives a slider, clock, battery or signal the parent's pixels under it
// (parentDc in the parent's client coordinates), so the transparent parts of
// its images show the parent's background. Kept across skin changes.
bool SetControlBackground(plat::Window control, const plat::DeviceContext& parentDc);

plat::Window CreateSignalIndicator(plat::Window parent, const plat::Rect& rect, skin::SkinDocument* skin);
int32_t SignalLevel(plat::Window signal);  // -1 for a window that is none

}  // namespace tunora::controls
