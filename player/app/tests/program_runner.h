// Runs the player program (or a copy of it) as a user would, with meeting
// folders of the test's own so that no other player on the machine answers
// it, and hands back its exit status and what it wrote.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tunora::runner {

inline std::string readWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// `scratch` holds the meeting folders and the captured output; `args` is
// shell text (quote paths). Returns the exit status, -1 when it did not exit.
inline int runProgram(const std::filesystem::path& scratch, const std::filesystem::path& program,
                      const std::string& args, std::string* errors, std::string* output = nullptr) {
  namespace fs = std::filesystem;
  for (const char* folder : {"peers", "runtime"}) {
    fs::create_directories(scratch / folder);
    fs::permissions(scratch / folder, fs::perms::owner_all);
  }
  const fs::path err = scratch / "err.txt";
  const fs::path out = scratch / "out.txt";
  const std::string cmd = "TUNORA_WINDOW_PEER_DIR='" + (scratch / "peers").string() + "' XDG_RUNTIME_DIR='" +
                          (scratch / "runtime").string() + "' TUNORA_DEBUG= '" + program.string() + "' " + args +
                          " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(cmd.c_str());
  if (errors) *errors = readWholeFile(err);
  if (output) *output = readWholeFile(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tunora::runner
