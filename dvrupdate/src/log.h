// Diagnostic lines of the update tool. Every line starts with the module
// prefix "[Dashlift.exe] " and goes to the platform's debug output:
//   "[Dashlift.exe] \t<function>, <text>"            dlog
//   "[Dashlift.exe] \t<function>, <call> fail!!!, ErrorCode(<n>), <file>(<line>)"  DL_FAIL
//   "[Dashlift.exe] +++<function>" / "---<function>"  entry and exit
#pragma once
#include <cstdint>

namespace dashlift {

inline constexpr char kLogPrefix[] = "[Dashlift.exe] ";

void dlog(const char* function, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void dlogFail(const char* function, const char* call, int errorCode, const char* file, int line);
void dlogEnter(const char* function);
void dlogLeave(const char* function);

// Logs entry at construction and exit at destruction.
class LogScope {
 public:
  explicit LogScope(const char* function) : function_(function) { dlogEnter(function_); }
  ~LogScope() { dlogLeave(function_); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  const char* function_;
};

}  // namespace dashlift

// A failed system call: its name, the error code, this file and line.
#define DL_FAIL(function, call, errorCode) ::dashlift::dlogFail((function), (call), (errorCode), __FILE_NAME__, __LINE__)
