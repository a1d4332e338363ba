/*
 * Implements the three exported Glowset calls by sending the registered message to the shell's
 * MainMenu window and decoding its replies. ask looks the window up again on every call, sends
 * with the reply timeout and logs why a send failed. step passes a raise or lower reply straight
 * back, and GLOW_GetSettingVal unpacks two reply words into the caller's record.
 */
#include "glowset.h"

#include "plat/debug.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

uint32_t glowsetMessage() {
  // A function-local static is initialized once and thread-safely, on the first call that needs
  // the number.
  static const uint32_t number = plat::registerMessage(kGlowsetMessageName);
  return number;
}

// Matches by title alone and is looked up on each call, so a shell window created after an earlier
// call is still reached.
plat::Window shellWindow() { return plat::findWindow(u"", u"MainMenu"); }

// The shell's reply, or false when there is no shell or it did not answer in time.
bool ask(uint32_t command, int32_t selector, plat::LResult* reply) {
  plat::Window shell = shellWindow();
  if (!shell) return false;
  const plat::SendResult r = plat::sendMessageTimeout(shell, glowsetMessage(), command,
                                                      static_cast<plat::LParam>(selector), kGlowsetReplyTimeoutMs, reply);
  if (r != plat::SendResult::Answered) {
    plat::debugPrintf("Glowset: command %u to the shell: %s", command,
                      r == plat::SendResult::TimedOut ? "no answer in time" : "the window is gone");
    return false;
  }
  return true;
}

int32_t step(uint32_t command, int32_t selector) {
  plat::LResult reply = 0;
  if (!ask(command, selector, &reply)) return -1;
  // The reply is passed through unchanged, so the shell's own -1 for an unknown selector or a
  // refused level also comes back as -1.
  return static_cast<int32_t>(reply);
}

}  // namespace

extern "C" {

int32_t GLOW_BLValueUP(uintptr_t, int32_t selector) { return step(kGlowRaise, selector); }

int32_t GLOW_BLValueDOWN(uintptr_t, int32_t selector) { return step(kGlowLower, selector); }

int32_t GLOW_GetSettingVal(uintptr_t, GlowLevels* levels) {
  if (!levels) return 0;
  plat::LResult first = 0, second = 0;
  // Both replies before anything is written: a half-read record is no record.
  if (!ask(kGlowReadFirst, 0, &first) || !ask(kGlowReadSecond, 0, &second)) return 0;
  // Casting to uint32_t and masking with 0xFF keeps each field in 0..255: a first reply of
  // 0x123456 gives minimum 0x12, maximum 0x34, step 0x56.
  const auto a = static_cast<uint32_t>(first), b = static_cast<uint32_t>(second);
  levels->minimum = static_cast<int32_t>((a >> 16) & 0xFF);
  levels->maximum = static_cast<int32_t>((a >> 8) & 0xFF);
  levels->step = static_cast<int32_t>(a & 0xFF);
  levels->day = static_cast<int32_t>((b >> 8) & 0xFF);
  levels->night = static_cast<int32_t>(b & 0xFF);
  return 1;
}

}  // extern "C"
