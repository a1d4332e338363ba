/*
 * Opens a file with an external opener program and turns the program's outcome into shell result
 * codes. The path is converted to a host path and must exist. The opener comes from the override,
 * then an environment variable, then xdg-open, and is resolved against PATH. It is spawned and
 * polled for a bounded time: an exit code decides the result, while an opener still running counts
 * as success and is left for a later call to reap. One mutex guards both the override and the list
 * of unreaped children.
 */
#include "plat/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/debug.h"
#include "plat/paths.h"

extern char** environ;

namespace plat {
namespace {

// The xdg-open exit codes that the device's numbers stand for.
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoTool = 3;

std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& openerOverride() {
  static std::filesystem::path p;
  return p;
}
// Openers that outlived their wait; reaped by later calls.
std::vector<pid_t>& stillRunning() {
  static std::vector<pid_t> pids;
  return pids;
}

// The caller must hold openerMutex. Any nonzero waitpid result drops the pid, whether the child
// was reaped or waitpid reported an error.
void reapFinished() {
  auto& pids = stillRunning();
  for (auto it = pids.begin(); it != pids.end();) {
    int status = 0;
    if (waitpid(*it, &status, WNOHANG) != 0)
      it = pids.erase(it);
    else
      ++it;
  }
}

// Only a regular file that this process may execute counts, so a directory with its search bit set
// is not taken for the program.
bool executable(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The opener as a path that can be run, or empty when there is none.
std::filesystem::path resolveOpener(const std::filesystem::path& program) {
  if (program.empty()) return {};
  // A name containing a slash is used as given and is not searched on PATH.
  if (program.native().find('/') != std::string::npos) return executable(program) ? program : std::filesystem::path{};
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= test runs one more round after the last colon, so a trailing colon gives an empty
  // entry, which means the current directory; for example "/bin:" tries /bin/program, then
  // ./program.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
    if (executable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

void setShellOpener(std::filesystem::path program) {
  std::lock_guard lock(openerMutex());
  openerOverride() = std::move(program);
}

std::filesystem::path shellOpener() {
  std::lock_guard lock(openerMutex());
  if (!openerOverride().empty()) return openerOverride();
  // An empty variable is treated as unset.
  if (const char* env = std::getenv("TUNORA_SHELL_OPENER"); env && *env) return env;
  return "xdg-open";
}

int32_t shellOpen(StringView16 path) {
  const auto host = toHostPath(path);
  std::error_code ec;
  if (!host || !std::filesystem::exists(*host, ec)) return kShellErrorFileNotFound;
  const std::filesystem::path opener = resolveOpener(shellOpener());
  if (opener.empty()) {
    debugPrintf("shell: no opener program (%s)\n", shellOpener().c_str());
    return kShellErrorNoAssociation;
  }

  std::string arg0 = opener.string();
  std::string arg1 = host->string();
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  {
    std::lock_guard lock(openerMutex());
    reapFinished();
  }
  // The opener gets the file as its only argument and inherits this process's environment.
  if (posix_spawn(&pid, arg0.c_str(), nullptr, nullptr, argv, environ) != 0) return kShellErrorGeneralFailure;

  // Wait a bounded time for the opener's verdict.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShellOpenWaitMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return kShellErrorGeneralFailure;
    // An opener still running at the deadline is taken as success, and its pid is kept so a later
    // shellOpen reaps it.
    if (std::chrono::steady_clock::now() >= deadline) {
      std::lock_guard lock(openerMutex());
      stillRunning().push_back(pid);
      return kShellOpenOk;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An opener ended by a signal gives a general failure.
  if (!WIFEXITED(status)) return kShellErrorGeneralFailure;
  switch (WEXITSTATUS(status)) {
    case 0:
      return kShellOpenOk;
    case kOpenerFileMissing:
      return kShellErrorFileNotFound;
    case kOpenerNoTool:
      return kShellErrorNoAssociation;
    default:
      return kShellErrorGeneralFailure;
  }
}

}  // namespace plat
