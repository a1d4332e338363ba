// tsgen: writes a transport stream from a scenario file.
//
//   tsgen SCENARIO OUTPUT
//
// The scenario's commands are in README.md; the reader is scenario.h.
#include <cstdio>
#include <fstream>

#include "scenario.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tsgen SCENARIO OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "tsgen: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    const tsgen::Bytes stream = tsgen::runScenario(in);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out) {
      std::fprintf(stderr, "tsgen: cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("wrote %zu bytes to %s\n", stream.size(), argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tsgen: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
