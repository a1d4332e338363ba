// Scenario files: the text the `tsgen` program turns into a transport stream.
// One command a line, a word followed by key=value fields (values may be
// "quoted"; numbers may be 0x-prefixed; '#' starts a comment). Table commands
// write their section at once and join the table cycle that `repeat` and
// `ffmpeg` write again. The commands are listed in README.md.
#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>

#include "tsgen.h"

namespace tsgen {

// A scenario that cannot be run: "line N (word): what is wrong".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScenarioOptions {
  // The stream may not grow past this many bytes (0: no limit). Checked as
  // the stream grows, so a command asking for gigabytes fails early instead
  // of filling memory.
  size_t maxBytes = 0;
  // `ffmpeg` runs the ffmpeg program; callers that read untrusted scenarios
  // (the fuzzer) turn it off and the command is refused.
  bool allowFfmpeg = true;
};

// Runs the scenario read from `in` and returns the stream. Throws
// ScenarioError for the first bad line.
Bytes runScenario(std::istream& in, const ScenarioOptions& options = {});

}  // namespace tsgen
