// The session's word of control flags: which of the player's buttons the
// engine's state allows. Bit i enables button index i of the program's
// button-enabling event for bits 0 to 10; bits 11 to 15 enable indices 12 to
// 16 and bit 16 enables index 11 (the program's translation does that move).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "zant/engine.h"

namespace vexo::session {

// Bits, named by the button they enable.
inline constexpr uint32_t kFlagOpen = 1u << 0;
inline constexpr uint32_t kFlagPlay = 1u << 1;
inline constexpr uint32_t kFlagPause = 1u << 2;
inline constexpr uint32_t kFlagStop = 1u << 3;
inline constexpr uint32_t kFlagChannelUp = 1u << 4;
inline constexpr uint32_t kFlagChannelDown = 1u << 5;
inline constexpr uint32_t kFlagGuide = 1u << 6;
inline constexpr uint32_t kFlagRecord = 1u << 7;
inline constexpr uint32_t kFlagRecording = 1u << 8;
inline constexpr uint32_t kFlagSnapshot = 1u << 9;
inline constexpr uint32_t kFlagTimeShift = 1u << 10;
inline constexpr uint32_t kFlagPreview = 1u << 11;
inline constexpr uint32_t kFlagHelp = 1u << 12;
inline constexpr uint32_t kFlagSetting = 1u << 13;
inline constexpr uint32_t kFlagForward = 1u << 14;
inline constexpr uint32_t kFlagRewind = 1u << 15;
inline constexpr uint32_t kFlagTimeShifting = 1u << 16;

// The groups the session's rules set and clear together.
inline constexpr uint32_t kFlagsOpened = kFlagOpen | kFlagHelp | kFlagSetting;  // a source opened or a sink joined
inline constexpr uint32_t kFlagsRecordDone = kFlagOpen | kFlagSetting;          // the recorder stopped
inline constexpr uint32_t kFlagsChannels = kFlagChannelUp | kFlagChannelDown;   // more than one channel to step to
inline constexpr uint32_t kFlagsSeekable = kFlagRewind | kFlagForward;          // running with a duration, or time-shifting
// While recording, the record-related buttons are cleared and stop and
// snapshot stay enabled.
inline constexpr uint32_t kFlagsRecordClear =
    kFlagOpen | kFlagPlay | kFlagPause | kFlagChannelUp | kFlagChannelDown | kFlagGuide | kFlagRecord | kFlagSetting;
inline constexpr uint32_t kFlagsRecordSet = kFlagStop | kFlagSnapshot;
inline constexpr uint32_t kFlagsRecordStopped =
    kFlagOpen | kFlagChannelUp | kFlagChannelDown | kFlagGuide | kFlagRecord | kFlagSetting;
inline constexpr uint32_t kFlagsStopped =
    kFlagOpen | kFlagPlay | kFlagChannelUp | kFlagChannelDown | kFlagGuide | kFlagSetting;

static_assert(kFlagsOpened == 0x3001 && kFlagsRecordDone == 0x2001 && kFlagsChannels == 0x30 &&
              kFlagsSeekable == 0xC000 && kFlagsRecordClear == 0x20F7 && kFlagsRecordSet == 0x208 &&
              kFlagsRecordStopped == 0x20F1 && kFlagsStopped == 0x2073);

// Engine capability bit -> the control flag it grants. The play flag is not
// here: it needs a current channel or an other-media file as well.
inline constexpr std::array<std::pair<uint32_t, uint32_t>, 8> kCapabilityFlags = {{
    {zant::kCapPause, kFlagPause},
    {zant::kCapStop, kFlagStop},
    {zant::kCapSnapshot, kFlagGuide},
    {zant::kCapRecord, kFlagRecord},
    {zant::kCapRecording, kFlagRecording},
    {zant::kCapSeek, kFlagSnapshot},
    {zant::kCapTimeShift, kFlagTimeShift},
    {zant::kCapTimeShiftActive, kFlagTimeShifting},
}};

// Every flag the capability word decides.
inline constexpr uint32_t kFlagsFromCapabilities = [] {
  uint32_t all = kFlagPlay;
  for (const auto& entry : kCapabilityFlags) all |= entry.second;
  return all;
}();

// The capabilities that let the engine play at all.
inline constexpr uint32_t kCapsPlay = zant::kCapPlayLive | zant::kCapPlayFile;

// The flags a capability word grants; `playable` says whether there is
// something to play (a current channel, or an other-media file).
inline constexpr uint32_t flagsForCapabilities(uint32_t capabilities, bool playable) {
  uint32_t bits = 0;
  if ((capabilities & kCapsPlay) != 0 && playable) bits |= kFlagPlay;
  for (const auto& [capability, flag] : kCapabilityFlags)
    if ((capabilities & capability) != 0) bits |= flag;
  return bits;
}

// The word itself: changed with atomic read-modify-write so an engine event
// and a user-interface call never lose each other's bits. Each change returns
// the new word (for the session's flags event).
class ControlFlags {
 public:
  uint32_t value() const { return word_.load(); }
  uint32_t set(uint32_t bits) { return word_.fetch_or(bits) | bits; }
  uint32_t clear(uint32_t bits) { return word_.fetch_and(~bits) & ~bits; }
  // Clears `clearBits`, then sets `setBits`, as one step.
  uint32_t update(uint32_t clearBits, uint32_t setBits) {
    uint32_t old = word_.load();
    uint32_t now = 0;
    do {
      now = (old & ~clearBits) | setBits;
    } while (!word_.compare_exchange_weak(old, now));
    return now;
  }

 private:
  std::atomic<uint32_t> word_{0};
};

}  // namespace vexo::session
