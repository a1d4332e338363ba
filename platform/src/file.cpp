// Files and folders by device path, on POSIX file descriptors with 64-bit
// offsets. Every saved file goes through atomicReplace*: the new contents are
// written to a temporary file beside the target, flushed, renamed over it and
// the folder is flushed, so a crash or a failure leaves either the old or the
// new file, never a mix.
#include "plat/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>

#include "plat/debug.h"
#include "plat/paths.h"

namespace plat {
namespace fs = std::filesystem;

namespace {

// Hooks behind one mutex. fault runs inside the replaces that ask for it, and diskSpace, when set,
// answers diskFreeSpace in place of statvfs. Readers copy the std::function under the lock and
// call it only after releasing it.
struct FileHooks {
  std::mutex mutex;
  AtomicReplaceFault fault;
  DiskSpaceProvider diskSpace;
};

FileHooks& hooks() {
  // A function-local static, built on first use by whichever setter or reader comes first.
  static FileHooks h;
  return h;
}

// ENOENT becomes E_FILE_NOT_FOUND here. Callers that can tell a missing file from a missing path
// use pathStatus instead.
Status errnoStatus(int err) {
  switch (err) {
    case ENOENT: return E_FILE_NOT_FOUND;
    case ENOTDIR: return E_PATH_NOT_FOUND;
    case EEXIST: return E_ALREADY_EXISTS;
    case ENOTEMPTY: return E_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return E_DISK_FULL;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return E_ACCESS_DENIED;
    default: return statusFromErrno(err);
  }
}

// ENOENT means the file is missing when its folder exists, else the path.
Status missingStatus(const fs::path& host) {
  // Only the immediate parent is checked. A missing "a/b.txt" gives E_FILE_NOT_FOUND if "a" is a
  // folder, and E_PATH_NOT_FOUND if "a" is missing or a file.
  struct stat st;
  if (::stat(host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return E_FILE_NOT_FOUND;
  return E_PATH_NOT_FOUND;
}

Status pathStatus(const fs::path& host, int err) {
  return err == ENOENT ? missingStatus(host) : errnoStatus(err);
}

std::optional<fs::path> hostOf(StringView16 devicePath) { return toHostPath(devicePath); }

FileTime toFileTime(const struct timespec& ts) {
  // Seconds are scaled by kFileTimePerSecond from kFileTimeUnixEpoch, and the nanoseconds are
  // added in hundreds. Any remainder below 100 ns is dropped.
  return kFileTimeUnixEpoch + static_cast<FileTime>(ts.tv_sec) * kFileTimePerSecond +
         static_cast<FileTime>(ts.tv_nsec / 100);
}

bool isStorageCardRoot(const fs::path& host) {
  for (const auto& card : storageCards())
    if (card.hostDir == host) return true;
  return false;
}

// These are the roots that removeDirectory and moveFile refuse: each configured folder, the device
// root, the program folder and every storage card.
bool isProtectedRoot(const fs::path& host) {
  PathConfig config = currentPathConfig();
  for (const auto& folder : config.folders)
    if (folder.hostDir == host) return true;
  return host == config.deviceRoot || host == config.programDir || isStorageCardRoot(host);
}

uint32_t attributesOf(const struct stat& st, const String16& name) {
  uint32_t attr = 0;
  // Anything that is not a folder counts as an archive. Read-only comes only from the owner's
  // write bit, and hidden only from a leading dot.
  if (S_ISDIR(st.st_mode)) {
    attr |= kAttrDirectory;
  } else {
    attr |= kAttrArchive;
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (!name.empty() && name.front() == u'.') attr |= kAttrHidden;
  return attr;
}

// stat that follows links, falling back to the link itself when dangling.
bool statEntry(const fs::path& host, struct stat* st) {
  // When both calls fail, errno is left from lstat, and pathStatus then reads it.
  return ::stat(host.c_str(), st) == 0 || ::lstat(host.c_str(), st) == 0;
}

// Only ASCII letters are folded, so matching ignores case for A to Z and is exact for every other
// character.
char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The pattern's tail can match an empty rest of a name: '*' runs, and a '.'
// followed only by '*' (so "*.*" and "a.*" match names without a dot).
bool tailMatchesEmpty(StringView16 pattern, size_t p) {
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  if (p + 1 < pattern.size() && pattern[p] == u'.' && pattern[p + 1] == u'*') {
    p += 2;
    while (p < pattern.size() && pattern[p] == u'*') ++p;
  }
  return p == pattern.size();
}

Status fsyncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoStatus(errno);
  int rc = ::fsync(fd);
  // errno is saved before close can change it.
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename itself has happened.
  if (rc != 0 && err != EINVAL && err != EROFS) return errnoStatus(err);
  return S_OK;
}

// The counter is shared by every replace in the process, so concurrent replaces of the same target
// still get distinct names.
std::atomic<uint32_t> tempCounter{0};

// When this process (its platform library) started: a replace temporary
// older than that cannot belong to a save of ours.
const fs::file_time_type kProcessStart = fs::file_time_type::clock::now();

// The temporary name of one replace: "." + target name + ".tmp<pid>-<n>".
std::string tempPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".tmp";
  return prefix;
}

// The process id in a temporary's name, when the name is one of ours for
// this target.
std::optional<long> tempOwner(std::string_view name, std::string_view prefix) {
  // With prefix ".notes.txt.tmp", the name ".notes.txt.tmp1234-7" gives 1234. Names with no dash,
  // an empty or non-numeric pid or counter, or pid 0 give nullopt.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
  for (char c : rest.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

// Signal 0 only checks that the process exists. EPERM means it exists but belongs to another user,
// so it still counts as alive.
bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

void removeStaleTemporaries(const fs::path& target) {
  const std::string prefix = tempPrefix(target);
  const long self = static_cast<long>(::getpid());
  std::error_code ec;
  // A listing error ends the sweep quietly; the cleanup never makes the caller fail.
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::optional<long> owner = tempOwner(name, prefix);
    // Temporaries named with this process's id are always skipped, since another thread of ours
    // may be writing one.
    if (!owner || *owner == self) continue;
    std::error_code statEc;
    // Only regular files that are not links are removed.
    if (!it->is_regular_file(statEc) || it->is_symlink(statEc)) continue;
    const fs::file_time_type written = it->last_write_time(statEc);
    if (statEc) continue;
    // Left by a process that is gone, or from before this process started
    // (a reused process id): no save can still be writing it.
    if (processAlive(*owner) && written >= kProcessStart) continue;
    std::error_code removeEc;
    if (fs::remove(it->path(), removeEc))
      debugOut("removed the stale temporary file " + it->path().string());
  }
}

// durable: the new contents reach the disk before the call returns (the
// temporary and the folder are synced); otherwise the replace is only atomic
// for readers, for files that do not outlive the processes that use them.
Status replaceHost(const fs::path& target, const TempFileWriter& writer, bool useFaultHook, bool durable = true) {
  // Requires a target with a file name and an existing parent folder. A folder as target is
  // refused.
  if (target.empty() || !target.has_filename()) return E_INVALIDARG;
  fs::path dir = target.parent_path();
  struct stat dirSt;
  if (::stat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode)) return E_PATH_NOT_FOUND;

  // Keep the permissions of the file being replaced.
  mode_t mode = 0644;
  struct stat targetSt;
  if (::stat(target.c_str(), &targetSt) == 0) {
    if (S_ISDIR(targetSt.st_mode)) return E_ACCESS_DENIED;
    // mode keeps the target's permission bits, or uses 0644 for a new file.
    mode = targetSt.st_mode & 07777;
  }

  removeStaleTemporaries(target);
  fs::path temp;
  int fd = -1;
  // O_EXCL makes each name exclusive. A clash moves on to the next counter value, for up to 100
  // tries, and any error other than EEXIST ends the replace at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Appended piece by piece: GCC 12 reports a false -Wrestrict overlap for
    // a chain of operator+ that starts from a string literal.
    std::string name = tempPrefix(target);
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(tempCounter.fetch_add(1));
    temp = dir / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return errnoStatus(errno);
  }
  if (fd < 0) return E_FAIL;
  ::fchmod(fd, mode);  // open() applied the umask
  ::close(fd);

  // From here on, every failure removes the temporary and leaves the target untouched.
  auto fail = [&](Status s) {
    ::unlink(temp.c_str());
    return s;
  };

  // The writer gets only the temporary's path and opens the file itself. The file already exists,
  // empty, with the chosen mode.
  Status s = writer(temp);
  if (failed(s)) return fail(s);
  if (durable) {
    // The file is reopened only to fsync it, so its contents reach the disk before the rename
    // publishes them.
    File f;
    s = f.openHost(temp, FileAccess::Write, FileDisposition::OpenExisting);
    if (failed(s)) return fail(s);
    s = f.flush();
    if (failed(s)) return fail(s);
  }
  if (useFaultHook) {
    // The hook is copied under the mutex and run without it. A failing hook ends the replace just
    // before the rename, with the temporary removed.
    AtomicReplaceFault fault;
    {
      std::lock_guard lock(hooks().mutex);
      fault = hooks().fault;
    }
    if (fault) {
      s = fault(temp);
      if (failed(s)) return fail(s);
    }
  }
  // rename swaps the entry in one step, so readers see either the old file or the new one.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errnoStatus(errno));
  // Only a durable replace syncs the folder, so that the rename itself survives a crash.
  return durable ? fsyncFolder(dir) : S_OK;
}

Status writeAll(const fs::path& temp, std::string_view bytes) {
  File f;
  // TruncateExisting works here because replaceHost has already created the temporary.
  Status s = f.openHost(temp, FileAccess::Write, FileDisposition::TruncateExisting);
  if (failed(s)) return s;
  return f.write(bytes.data(), bytes.size());
}

// Copies a regular file into a temporary file beside the target and renames
// it into place, so a failed copy never leaves a half-written target.
Status copyHost(const fs::path& from, const fs::path& to, bool failIfExists) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return pathStatus(from, errno);
  if (!S_ISREG(st.st_mode)) return E_ACCESS_DENIED;
  struct stat toSt;
  if (::stat(to.c_str(), &toSt) == 0) {
    if (failIfExists) return E_ALREADY_EXISTS;
    // Copying a file onto itself (same device and inode) succeeds without writing anything.
    if (toSt.st_dev == st.st_dev && toSt.st_ino == st.st_ino) return S_OK;  // same file
  }
  auto copier = [&](const fs::path& temp) -> Status {
    File in;
    Status s = in.openHost(from, FileAccess::Read, FileDisposition::OpenExisting);
    if (failed(s)) return s;
    File out;
    s = out.openHost(temp, FileAccess::Write, FileDisposition::TruncateExisting);
    if (failed(s)) return s;
    // Copies in 64 KiB chunks until read reports 0 bytes, which File::read does only at end of
    // file.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      size_t done = 0;
      s = in.read(buffer.data(), buffer.size(), &done);
      if (failed(s)) return s;
      if (done == 0) break;
      s = out.write(buffer.data(), done);
      if (failed(s)) return s;
    }
    out.close();
    ::chmod(temp.c_str(), st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
    return S_OK;
  };
  // Copies run without the fault hook, as a durable replace.
  return replaceHost(to, copier, false);
}

}  // namespace

// ---- File -------------------------------------------------------------------

File::~File() { close(); }

// A move hands the descriptor over and leaves −1 behind, so only one File closes it.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Status File::open(StringView16 devicePath, FileAccess access, FileDisposition disposition) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  return openHost(*host, access, disposition);
}

Status File::openHost(const fs::path& hostPath, FileAccess access, FileDisposition disposition) {
  close();
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  bool truncates = disposition == FileDisposition::CreateAlways ||
                   disposition == FileDisposition::TruncateExisting;
  // Truncating needs write access; POSIX leaves O_TRUNC with O_RDONLY undefined.
  if (truncates && access == FileAccess::Read) return E_INVALIDARG;
  // CreateNew fails if the file exists. CreateAlways creates or empties it. OpenAlways creates it
  // only when missing. TruncateExisting empties a file that must already exist.
  switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::TruncateExisting: flags |= O_TRUNC; break;
  }
  int fd;
  do {
    // The open is retried on EINTR. New files get 0666 less the umask.
    fd = ::open(hostPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return pathStatus(hostPath, errno);
  struct stat st;
  // A folder can be opened read-only, so it is rejected after the open.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return E_ACCESS_DENIED;  // a folder is not a file
  }
  fd_ = fd;
  return S_OK;
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Status File::read(void* buffer, size_t size, size_t* done) {
  // done is set even on failure, to the bytes read before the error.
  if (done) *done = 0;
  if (fd_ < 0) return E_UNEXPECTED;
  if (!buffer && size > 0) return E_POINTER;
  size_t total = 0;
  auto* p = static_cast<char*>(buffer);
  // Loops until size bytes are read or end of file. done < size with S_OK therefore means end of
  // file was reached.
  while (total < size) {
    ssize_t n = ::read(fd_, p + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = total;
      return errnoStatus(errno);
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  if (done) *done = total;
  return S_OK;
}

Status File::write(const void* buffer, size_t size) {
  if (fd_ < 0) return E_UNEXPECTED;
  if (!buffer && size > 0) return E_POINTER;
  size_t total = 0;
  auto* p = static_cast<const char*>(buffer);
  while (total < size) {
    ssize_t n = ::write(fd_, p + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoStatus(errno);
    }
    // A write of 0 bytes would loop forever, so it is reported as a full disk.
    if (n == 0) return E_DISK_FULL;
    total += static_cast<size_t>(n);
  }
  return S_OK;
}

Status File::seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition) {
  if (fd_ < 0) return E_UNEXPECTED;
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // EINVAL, for example from a resulting position before the start of the file, maps to
  // E_INVALIDARG.
  if (pos < 0) return errno == EINVAL ? E_INVALIDARG : errnoStatus(errno);
  if (newPosition) *newPosition = static_cast<uint64_t>(pos);
  return S_OK;
}

Status File::position(uint64_t* position) const {
  if (fd_ < 0) return E_UNEXPECTED;
  if (!position) return E_POINTER;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return errnoStatus(errno);
  *position = static_cast<uint64_t>(pos);
  return S_OK;
}

Status File::size(uint64_t* size) const {
  if (fd_ < 0) return E_UNEXPECTED;
  if (!size) return E_POINTER;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errnoStatus(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return S_OK;
}

// Cuts the file at the current position, which ends a rewrite that came out shorter than the old
// contents.
Status File::truncateHere() {
  uint64_t pos = 0;
  Status s = position(&pos);
  if (failed(s)) return s;
  if (::ftruncate(fd_, static_cast<off_t>(pos)) != 0) return errnoStatus(errno);
  return S_OK;
}

Status File::flush() {
  if (fd_ < 0) return E_UNEXPECTED;
  // fsync pushes the file's data to the disk, beyond what write alone does.
  if (::fsync(fd_) != 0) return errnoStatus(errno);
  return S_OK;
}

// ---- names and listings -----------------------------------------------------

bool wildcardMatch(StringView16 pattern, StringView16 name) {
  // A greedy match with backtracking to the last '*'. starP and starN remember where that star
  // stands in the pattern and where its share of the name begins.
  size_t p = 0, n = 0;
  size_t starP = StringView16::npos, starN = 0;
  for (;;) {
    if (n < name.size()) {
      if (p < pattern.size() && pattern[p] == u'*') {
        starP = p++;
        starN = n;
        continue;
      }
      // '?' takes any one character; other characters compare ignoring ASCII case.
      if (p < pattern.size() && (pattern[p] == u'?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
        ++p;
        ++n;
        continue;
      }
    } else if (tailMatchesEmpty(pattern, p)) {
      return true;
    }
    // Mismatch (or an unmatched tail): let the last '*' take one more character.
    if (starP == StringView16::npos || starN >= name.size()) return false;
    p = starP + 1;
    n = ++starN;
  }
}

Status findFiles(StringView16 devicePattern, std::vector<FindEntry>* entries) {
  if (!entries) return E_POINTER;
  entries->clear();
  String16 pattern = deviceFileNameOf(devicePattern);
  // The pattern is the last component of devicePattern. An empty one is invalid, and the folder
  // part must normalize and map to a host folder.
  if (pattern.empty()) return E_INVALIDARG;
  String16 dir = deviceDirectoryOf(devicePattern);
  std::optional<String16> normalDir = normalizeDevicePath(dir);
  if (!normalDir) return E_INVALIDARG;
  std::optional<fs::path> host = hostOf(*normalDir);
  if (!host) return E_INVALIDARG;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return E_PATH_NOT_FOUND;

  DIR* d = ::opendir(host->c_str());
  if (!d) return errnoStatus(errno);
  while (struct dirent* e = ::readdir(d)) {
    std::string hostName = e->d_name;
    if (hostName == "." || hostName == "..") continue;
    // Host names are converted to UTF-16 before matching, so the pattern is compared with the name
    // callers will see.
    String16 name = utf8ToUtf16(hostName);
    if (!wildcardMatch(pattern, name)) continue;
    struct stat est;
    if (!statEntry(*host / hostName, &est)) continue;  // vanished meanwhile
    FindEntry entry;
    entry.name = name;
    entry.attributes = attributesOf(est, name);
    // Folders report size 0.
    entry.size = S_ISDIR(est.st_mode) ? 0 : static_cast<uint64_t>(est.st_size);
    entry.lastWrite = toFileTime(est.st_mtim);
    entries->push_back(std::move(entry));
  }
  ::closedir(d);

  // The root shows each storage card as a folder carrying the card marker.
  if (*normalDir == u"\\") {
    for (const auto& card : storageCards()) {
      if (!wildcardMatch(pattern, card.name)) continue;
      // A card whose name already appears in the listing (compared ignoring case) is marked in
      // place rather than listed twice.
      auto it = std::find_if(entries->begin(), entries->end(),
                             [&](const FindEntry& e) { return equalsNoCase(e.name, card.name); });
      if (it == entries->end()) {
        FindEntry entry;
        entry.name = card.name;
        struct stat cst;
        if (::stat(card.hostDir.c_str(), &cst) == 0) entry.lastWrite = toFileTime(cst.st_mtim);
        it = entries->insert(entries->end(), std::move(entry));
      }
      // kAttrTemporary is the card marker; getFileInfo sets it the same way for a card's root.
      it->attributes = kAttrDirectory | kAttrTemporary;
      it->size = 0;
    }
  }
  // Entries are ordered ignoring case, with an exact comparison breaking ties, so equal listings
  // always come back in the same order.
  std::sort(entries->begin(), entries->end(), [](const FindEntry& a, const FindEntry& b) {
    int c = compareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return S_OK;
}

Status getFileInfo(StringView16 devicePath, FindEntry* info) {
  if (!info) return E_POINTER;
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  struct stat st;
  if (!statEntry(*host, &st)) return pathStatus(*host, errno);
  FindEntry entry;
  entry.name = utf8ToUtf16(host->filename().string());
  entry.attributes = attributesOf(st, entry.name);
  if (S_ISDIR(st.st_mode) && isStorageCardRoot(*host)) entry.attributes |= kAttrTemporary;
  entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  entry.lastWrite = toFileTime(st.st_mtim);
  *info = std::move(entry);
  return S_OK;
}

Status getAttributes(StringView16 devicePath, uint32_t* attributes) {
  if (!attributes) return E_POINTER;
  FindEntry info;
  Status s = getFileInfo(devicePath, &info);
  if (succeeded(s)) *attributes = info.attributes;
  return s;
}

// Returns false for a folder, a dangling link or a path that does not map. A link to a regular
// file counts as a file.
bool fileExists(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- folder and file operations ---------------------------------------------

Status createDirectory(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  // mkdir fails with ENOENT when a parent is missing, reported as E_PATH_NOT_FOUND. An existing
  // entry gives E_ALREADY_EXISTS.
  if (::mkdir(host->c_str(), 0777) != 0) {
    return errno == ENOENT ? E_PATH_NOT_FOUND : errnoStatus(errno);
  }
  return S_OK;
}

Status createDirectories(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  std::error_code ec;
  // The outcome is read back with stat rather than from ec. An existing folder is success, and an
  // existing file is E_ALREADY_EXISTS.
  fs::create_directories(*host, ec);
  struct stat st;
  if (::stat(host->c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? S_OK : E_ALREADY_EXISTS;
  return ec ? errnoStatus(ec.value()) : E_FAIL;
}

Status removeDirectory(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  if (isProtectedRoot(*host)) return E_ACCESS_DENIED;  // roots are not ours to remove
  if (::rmdir(host->c_str()) != 0) {
    int err = errno;
    // POSIX lets rmdir report a non-empty folder as EEXIST as well as ENOTEMPTY.
    if (err == EEXIST) return E_DIR_NOT_EMPTY;
    return err == ENOENT ? missingStatus(*host) : errnoStatus(err);
  }
  return S_OK;
}

Status deleteFile(StringView16 devicePath) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  struct stat st;
  // lstat is used so that a link to a folder is unlinked as a link, while a real folder is
  // refused.
  if (::lstat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return E_ACCESS_DENIED;
  if (::unlink(host->c_str()) != 0) return pathStatus(*host, errno);
  return S_OK;
}

Status copyFile(StringView16 from, StringView16 to, bool failIfExists) {
  std::optional<fs::path> src = hostOf(from);
  std::optional<fs::path> dst = hostOf(to);
  if (!src || !dst) return E_INVALIDARG;
  return copyHost(*src, *dst, failIfExists);
}

Status moveFile(StringView16 from, StringView16 to) {
  std::optional<fs::path> src = hostOf(from);
  std::optional<fs::path> dst = hostOf(to);
  if (!src || !dst) return E_INVALIDARG;
  if (isProtectedRoot(*src)) return E_ACCESS_DENIED;
  struct stat st;
  // lstat is used so that a link is moved as itself.
  if (::lstat(src->c_str(), &st) != 0) return pathStatus(*src, errno);
  // A move never replaces an existing target. The target found may be the
  // source itself under another spelling: then the move renames it to the
  // spelling given.
  struct stat dstSt;
  if (::lstat(dst->c_str(), &dstSt) == 0) {
    if (dstSt.st_dev != st.st_dev || dstSt.st_ino != st.st_ino) return E_ALREADY_EXISTS;
    String16 given = deviceFileNameOf(normalizeDevicePath(to).value_or(String16()));
    if (given.empty()) return E_ACCESS_DENIED;
    dst = dst->parent_path() / utf16ToUtf8(given);
  }
  if (::rename(src->c_str(), dst->c_str()) == 0) return S_OK;
  // EXDEV means the two paths are on different file systems; any other failure is final.
  if (errno != EXDEV) return pathStatus(*dst, errno);

  // Across file systems: copy, then remove the source only once the copy is whole.
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    // Links are copied as links. On error the partial copy is removed and the source is kept.
    fs::copy(*src, *dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(*dst, ignored);
      return errnoStatus(ec.value());
    }
    // The source is removed only after the whole copy succeeded.
    fs::remove_all(*src, ec);
    return ec ? errnoStatus(ec.value()) : S_OK;
  }
  // failIfExists keeps a target that appeared after the earlier check from being overwritten.
  Status s = copyHost(*src, *dst, true);
  if (failed(s)) return s;
  if (::unlink(src->c_str()) != 0) return errnoStatus(errno);
  return S_OK;
}

// ---- whole files -------------------------------------------------------------

Status readWholeFileHost(const fs::path& hostPath, std::string* bytes, uint64_t maxBytes) {
  if (!bytes) return E_POINTER;
  bytes->clear();
  File f;
  Status s = f.openHost(hostPath, FileAccess::Read, FileDisposition::OpenExisting);
  if (failed(s)) return s;
  uint64_t size = 0;
  s = f.size(&size);
  if (failed(s)) return s;
  // The limit is checked against the size first and again while reading. Going over it gives
  // E_DATA_INVALID, and bytes stays empty.
  if (size > maxBytes) return E_DATA_INVALID;
  std::string data;
  data.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    size_t done = 0;
    s = f.read(buffer, sizeof buffer, &done);
    if (failed(s)) return s;
    if (done == 0) break;
    if (data.size() + done > maxBytes) return E_DATA_INVALID;  // grew while read
    data.append(buffer, done);
  }
  *bytes = std::move(data);
  return S_OK;
}

Status readWholeFile(StringView16 devicePath, std::string* bytes, uint64_t maxBytes) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  return readWholeFileHost(*host, bytes, maxBytes);
}

Status atomicReplaceWithHost(const fs::path& hostPath, const TempFileWriter& writer) {
  // An empty writer is refused. Replaces through here run the fault hook.
  if (!writer) return E_INVALIDARG;
  return replaceHost(hostPath, writer, true);
}

Status atomicReplaceWith(StringView16 devicePath, const TempFileWriter& writer) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  return atomicReplaceWithHost(*host, writer);
}

Status atomicReplaceHost(const fs::path& hostPath, std::string_view bytes) {
  return replaceHost(hostPath, [bytes](const fs::path& temp) { return writeAll(temp, bytes); }, true);
}

Status atomicReplace(StringView16 devicePath, std::string_view bytes) {
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  return atomicReplaceHost(*host, bytes);
}

Status replaceRuntimeFileHost(const fs::path& hostPath, std::string_view bytes) {
  // The same replace without either fsync; the fault hook still runs.
  return replaceHost(hostPath, [bytes](const fs::path& temp) { return writeAll(temp, bytes); }, true, false);
}

void removeStaleReplaceTemporariesHost(const fs::path& hostPath) {
  // A path without a file name is ignored.
  if (!hostPath.empty() && hostPath.has_filename()) removeStaleTemporaries(hostPath);
}

void removeStaleReplaceTemporaries(StringView16 devicePath) {
  if (std::optional<fs::path> host = hostOf(devicePath)) removeStaleReplaceTemporariesHost(*host);
}

Status keepCopyAside(StringView16 devicePath, StringView16 suffix, String16* keptAs) {
  const String16 base = String16(devicePath) + String16(suffix);
  // Tries base, then base.2, base.3 and so on up to kMaxCopiesAside. Taken names are skipped, and
  // any other error ends the search. With suffix ".bak" and "a.txt.bak" taken, the copy goes to
  // "a.txt.bak.2".
  for (uint32_t n = 1; n <= kMaxCopiesAside; ++n) {
    const String16 name = n == 1 ? base : base + u"." + utf8ToUtf16(std::to_string(n));
    const Status st = copyFile(devicePath, name, true);
    if (st == E_ALREADY_EXISTS) continue;
    // keptAs is written only on success.
    if (succeeded(st) && keptAs != nullptr) *keptAs = name;
    return st;
  }
  return E_ALREADY_EXISTS;
}

void setAtomicReplaceFault(AtomicReplaceFault fault) {
  std::lock_guard lock(hooks().mutex);
  hooks().fault = std::move(fault);
}

// ---- disk space --------------------------------------------------------------

Status diskFreeSpace(StringView16 devicePath, DiskSpace* space) {
  if (!space) return E_POINTER;
  std::optional<fs::path> host = hostOf(devicePath);
  if (!host) return E_INVALIDARG;
  DiskSpaceProvider provider;
  {
    std::lock_guard lock(hooks().mutex);
    provider = hooks().diskSpace;
  }
  // A provider answers in full, even for paths that do not exist.
  if (provider) return provider(*host, space);
  // A path that does not exist yet is on the file system of its nearest
  // existing folder.
  fs::path probe = *host;
  struct statvfs vfs;
  // On ENOENT the path is walked up one level at a time. Any other error, or running out of
  // parents, is returned.
  while (::statvfs(probe.c_str(), &vfs) != 0) {
    if (errno != ENOENT || !probe.has_parent_path() || probe.parent_path() == probe)
      return errnoStatus(errno);
    probe = probe.parent_path();
  }
  // f_frsize is the unit of the block counts; f_bsize is used when it is 0.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for the superuser, while f_bfree includes them.
  space->freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * unit;
  space->total = static_cast<uint64_t>(vfs.f_blocks) * unit;
  space->totalFree = static_cast<uint64_t>(vfs.f_bfree) * unit;
  return S_OK;
}

void setDiskSpaceProvider(DiskSpaceProvider provider) {
  std::lock_guard lock(hooks().mutex);
  hooks().diskSpace = std::move(provider);
}

}  // namespace plat
