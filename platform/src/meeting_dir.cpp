/*
 * Chooses the per-user meeting directory from an override variable, XDG_RUNTIME_DIR or a uid-named
 * folder in /tmp, creates it, and returns it only when lstat shows a directory owned by the
 * caller.
 */
#include "meeting_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace plat {

std::optional<std::filesystem::path> meetingDirectory() {
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* env = std::getenv("TUNORA_WINDOW_PEER_DIR"); env && env[0] == '/') {
    dir = env;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    dir = fs::path(runtime) / "tunora-windows";
  } else {
    dir = fs::path("/tmp") / ("tunora-" + std::to_string(getuid()) + "-windows");
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  struct stat st {};
  // Only a directory of our own, closed to others, is trusted.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return std::nullopt;
  // Clears group and other permission bits, e.g. 0755 becomes 0700.
  if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  return dir;
}

}  // namespace plat
