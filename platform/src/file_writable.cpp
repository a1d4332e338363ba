// The writability check: an exclusive create of a name nobody uses.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "plat/file.h"
#include "plat/paths.h"
#include "plat/system.h"

namespace plat {

// Checks writability by creating, then removing, an empty file with a unique name in the folder. A
// path that doesn't map to the host gives E_INVALIDARG, and a path that isn't a directory gives
// E_PATH_NOT_FOUND.
Status checkFolderWritable(StringView16 deviceFolder) {
  const auto host = toHostPath(deviceFolder);
  if (!host) return E_INVALIDARG;
  std::error_code ec;
  if (!std::filesystem::is_directory(*host, ec)) return E_PATH_NOT_FOUND;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".tunora-write-check-%d-%08x", static_cast<int>(getpid()), random32());
    const std::filesystem::path probe = *host / name;
    // With O_EXCL the create fails with EEXIST instead of opening a file already there, so no
    // existing file is touched.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return S_OK;
    }
    // Only a name collision tries again; read-only and permission errors become E_ACCESS_DENIED.
    if (errno != EEXIST) return errno == EROFS || errno == EPERM ? E_ACCESS_DENIED : statusFromErrno(errno);
  }
  // Reached only after 16 collisions in a row.
  return E_FAIL;
}

}  // namespace plat
