// Scenario files of any content: the reader either writes a stream within
// the size limit or refuses a line with a ScenarioError; any other exception
// or a stream past the limit is a fault. The ffmpeg program is never run.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsgen::ScenarioOptions options;
  options.maxBytes = 1 << 20;
  options.allowFfmpeg = false;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const tsgen::Bytes stream = tsgen::runScenario(in, options);
    if (stream.size() > options.maxBytes) std::abort();
  } catch (const tsgen::ScenarioError&) {
    // A refused line is the expected answer to most inputs.
  }
  return 0;
}
