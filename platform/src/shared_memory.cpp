// Named shared memory in the private meeting folder (see plat/shared_memory.h).
#include "plat/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "meeting_dir.h"

namespace plat {

namespace {

// Rejects names that would leave the folder or name the folder itself: empty, ".", "..", any
// slash, or an embedded NUL.
bool validName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::open(std::string_view name, size_t bytes, Status* status) {
  // A null status pointer is allowed; the result is then written to a local variable.
  Status ignored = S_OK;
  if (status == nullptr) status = &ignored;
  *status = S_OK;
  if (!validName(name) || bytes == 0) {
    *status = E_INVALIDARG;
    return nullptr;
  }
  auto folder = meetingDirectory();
  if (!folder) {
    *status = E_PATH_NOT_FOUND;
    return nullptr;
  }
  const std::filesystem::path path = *folder / std::string(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // O_NOFOLLOW refuses a link with ELOOP: that is a planted name, not a missing file.
    *status = errno == ELOOP ? E_ACCESS_DENIED : statusFromErrno(errno);
    return nullptr;
  }
  struct stat st {};
  // Refuses an existing entry of that name that is not a regular file or is owned by another user.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    *status = E_ACCESS_DENIED;
    return nullptr;
  }
  // A file of another size is resized to bytes, which cuts or zero-extends its content; a file of
  // equal size skips the call.
  if (static_cast<uint64_t>(st.st_size) != bytes && ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    *status = statusFromErrno(errno);
    ::close(fd);
    return nullptr;
  }
  void* view = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    *status = statusFromErrno(errno);
    ::close(fd);
    return nullptr;
  }
  // The object owns fd and view. The destructor unmaps and closes them but leaves the file in the
  // folder.
  return std::unique_ptr<SharedMemory>(new SharedMemory(fd, view, bytes));
}

SharedMemory::~SharedMemory() {
  ::munmap(view_, bytes_);
  ::close(fd_);
}

}  // namespace plat
