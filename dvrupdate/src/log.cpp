/*
 * Formats diagnostic lines and sends each one to the platform debug output with the module prefix.
 * dlogFail formats its text through dlog, while the entry and exit helpers write their own lines.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "plat/debug.h"

namespace dashlift {

void dlog(const char* function, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Text over 511 characters is cut short, and the buffer always ends with a NUL.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  plat::debugOut(std::string(kLogPrefix) + "\t" + function + ", " + text);
}

void dlogFail(const char* function, const char* call, int errorCode, const char* file, int line) {
  dlog(function, "%s fail!!!, ErrorCode(%d), %s(%d)", call, errorCode, file, line);
}

void dlogEnter(const char* function) { plat::debugOut(std::string(kLogPrefix) + "+++" + function); }
void dlogLeave(const char* function) { plat::debugOut(std::string(kLogPrefix) + "---" + function); }

}  // namespace dashlift
