// Glowset: the backlight helper. The device shell's window titled "MainMenu"
// owns the backlight; these functions ask it through the registered message
// "WM_Glowset" (first parameter the command: 0 read the first level word, 1
// the second, 2 raise, 3 lower; second parameter the selector, 0 day, 1 night).
//
// The shell gets at most kGlowsetReplyTimeoutMs to answer. A send that fails
// or times out is not a reply: raise and lower return -1, reading returns 0
// and leaves the record as it was. The message number is registered at the
// first call (not at load), so a program that publishes its windows after
// loading the library still shares the number with the shell.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Filled by GLOW_GetSettingVal: minimum, maximum and step from the reply to
// command 0 (bits 16-23, 8-15, 0-7), day and night levels from the reply to
// command 1 (bits 8-15, 0-7).
struct GlowLevels {
  int32_t minimum;
  int32_t maximum;
  int32_t step;
  int32_t day;
  int32_t night;
};

// The first argument of each is not used (callers pass the shell window).
int32_t GLOW_BLValueUP(uintptr_t unused, int32_t selector);
int32_t GLOW_BLValueDOWN(uintptr_t unused, int32_t selector);
int32_t GLOW_GetSettingVal(uintptr_t unused, struct GlowLevels* levels);

typedef int32_t (*GlowValueFn)(uintptr_t, int32_t);
typedef int32_t (*GlowGetSettingFn)(uintptr_t, struct GlowLevels*);

#ifdef __cplusplus
}

inline constexpr uint32_t kGlowsetReplyTimeoutMs = 1000;
inline constexpr char kGlowsetMessageName[] = "WM_Glowset";
inline constexpr char kGlowsetModuleName[] = "Glowset.dll";
enum GlowCommand : uint32_t { kGlowReadFirst = 0, kGlowReadSecond = 1, kGlowRaise = 2, kGlowLower = 3 };

// A record a page can use: minimum not above maximum and both levels inside
// them. A record that fails this counts as not filled.
inline bool glowLevelsUsable(const GlowLevels& l) {
  return l.minimum <= l.maximum && l.day >= l.minimum && l.day <= l.maximum && l.night >= l.minimum &&
         l.night <= l.maximum;
}
#endif
