// Shared named events. Opening and closing take an exclusive lock on the
// folder's ".lock" file, so a name's file is created, found and removed one
// process at a time. Every process holding a name keeps a shared lock on its
// file; a closing process that can take the exclusive lock instead is the
// last one and removes the file. Locks go with their process, so a crashed
// holder never keeps a name alive.
#include "shared_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "meeting_dir.h"
#include "plat/debug.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStateMagic = 0x56455354;  // "TSEV"

// Holds the folder lock for the life of the object.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

long futexCall(std::atomic<uint32_t>* word, int op, uint32_t value) {
  // Not FUTEX_PRIVATE_FLAG: the word lives in a mapping other processes share.
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared flags need lock-free atomics");

std::string sharedEventFileName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (safe) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  constexpr size_t kKeep = 180;  // well inside the 255 bytes of a file name
  if (out.size() > kKeep) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    out.resize(kKeep);
    out += '~';
    out += hash;
  }
  return out + ".event";
}

std::unique_ptr<SharedEventFile> SharedEventFile::open(std::string_view name, Event::Reset reset, bool initiallySet,
                                                       bool* alreadyExisted) {
  if (name.empty() || name.size() >= sizeof(SharedEventState::name)) return nullptr;
  auto meeting = meetingDirectory();
  if (!meeting) return nullptr;
  fs::path dir = *meeting / "events";
  std::error_code ec;
  fs::create_directories(dir, ec);
  struct stat dirStat {};
  if (lstat(dir.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) || dirStat.st_uid != getuid()) return nullptr;

  fs::path lockPath = dir / ".lock";
  FolderLock folder(lockPath);
  if (!folder.held()) return nullptr;
  fs::path path = dir / sharedEventFileName(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    debugPrintf("shared event: cannot open %s: %s", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    ::close(fd);
    return nullptr;
  }
  // No other holder: the name is new, or its file was left by processes that
  // are gone (a crash skips the clean-up). Either way it starts afresh.
  const bool fresh = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fresh && (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(SharedEventState)) != 0)) {
    ::close(fd);
    return nullptr;
  }
  // Downgrading is not atomic, which is harmless under the folder lock.
  if (flock(fd, LOCK_SH) != 0 || (!fresh && st.st_size != static_cast<off_t>(sizeof(SharedEventState)))) {
    debugPrintf("shared event: %s cannot be used", path.c_str());
    ::close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, sizeof(SharedEventState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  auto* state = static_cast<SharedEventState*>(map);
  if (fresh) {
    // The mapping of a new file is zero-filled; nobody else looks before the
    // folder lock is released.
    state->layout = sizeof(SharedEventState);
    state->manualReset.store(reset == Event::Reset::Manual ? 1 : 0);
    state->set.store(initiallySet ? 1 : 0);
    state->changes.store(0);
    state->nameLength = static_cast<uint32_t>(name.size());
    std::memcpy(state->name, name.data(), name.size());
    state->magic = kStateMagic;
  } else if (state->magic != kStateMagic || state->layout != sizeof(SharedEventState) ||
             state->nameLength != name.size() || std::memcmp(state->name, name.data(), name.size()) != 0) {
    debugPrintf("shared event: %s belongs to another name or build, not used", path.c_str());
    munmap(map, sizeof(SharedEventState));
    ::close(fd);
    return nullptr;
  }
  if (alreadyExisted) *alreadyExisted = !fresh;
  return std::unique_ptr<SharedEventFile>(new SharedEventFile(fd, state, path, lockPath));
}

SharedEventFile::SharedEventFile(int fd, SharedEventState* state, fs::path path, fs::path lockPath)
    : fd_(fd), state_(state), path_(std::move(path)), lockPath_(std::move(lockPath)) {}

SharedEventFile::~SharedEventFile() {
  munmap(state_, sizeof(SharedEventState));
  FolderLock folder(lockPath_);
  // Converting our shared lock is safe here: openers and closers all wait
  // for the folder lock we hold.
  if (folder.held() && flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    struct stat ours {}, named {};
    if (fstat(fd_, &ours) == 0 && stat(path_.c_str(), &named) == 0 && ours.st_ino == named.st_ino &&
        ours.st_dev == named.st_dev) {
      unlink(path_.c_str());
    }
  }
  ::close(fd_);
}

void announceSharedChange(SharedEventState* state) {
  state->changes.fetch_add(1);
  futexCall(&state->changes, FUTEX_WAKE, INT_MAX);
}

void waitForSharedChange(SharedEventState* state, uint32_t seen) {
  long r = futexCall(&state->changes, FUTEX_WAIT, seen);
  if (r != 0 && errno != EAGAIN && errno != EINTR) {
    // Should not happen; avoid spinning on a broken futex.
    usleep(1000);
  }
}

}  // namespace plat
