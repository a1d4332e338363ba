// Bytes from the serial line: the parser and every handler they reach.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "plat/debug.h"
#include "uart/dispatch.h"
#include "uart/frame.h"

namespace {

// Accepts every event the dispatcher raises and ignores it. The one exception is the version
// callback, which is the property this fuzzer checks.
class Listener : public dashlift::LinkListener {
 public:
  void onRunningState(uint8_t) override {}
  void onCardStatus(uint8_t, uint8_t) override {}
  void onDvrVersion(std::string_view v) override {
    // __builtin_trap aborts the process. Any input that makes the dispatcher hand over a version
    // string of any other length is therefore recorded as a crash.
    if (v.size() != dashlift::kVersionLength) __builtin_trap();
  }
  void onProgress(uint8_t, std::optional<char>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process. It routes debug output to an empty sink so
  // repeated runs stay quiet.
  static bool quiet = [] {
    plat::setDebugSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  Listener listener;
  dashlift::LinkState state;
  dashlift::Dispatcher dispatcher(&listener, &state);
  // Each complete frame the parser finds goes straight to the dispatcher. Parser, state and
  // listener are built fresh per input, so no partial frame carries over between runs.
  dashlift::FrameParser parser([&](const dashlift::FrameRecord& f) { dispatcher.dispatch(f); });
  parser.feed(std::span<const uint8_t>(data, size));
  return 0;
}
