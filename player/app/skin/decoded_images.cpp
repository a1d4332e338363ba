/*
 * Writes decoded pictures as entry files and reads them back only when every header field, the
 * stored path and the exact file length match the picture now on disk. store queues an entry under
 * the mutex and starts the writer thread on the first one. writerLoop takes entries one at a time,
 * drops the lock while write touches the disk, and signals idle_ when the queue empties, which is
 * what flush waits for. load runs on the caller's thread and shares only the files with the
 * writer; the writer replaces each file whole by rename.
 */
#include "decoded_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>


namespace tunora::skin {

namespace {

constexpr char kMagic[4] = {'T', 'N', 'P', 'X'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxPathBytes = 4096;

// The fixed part of an entry's header; the picture's path follows it, then
// the pixels, rows top to bottom.
struct Header {
  char magic[4];
  uint32_t version;
  uint64_t size;
  int64_t modifiedNs;
  uint32_t width;
  uint32_t height;
  uint32_t hasAlpha;
  uint32_t pathBytes;
};
// Magic and version take 4 bytes each, size and modifiedNs 8 bytes each from offset 8, and four
// 4-byte fields follow, so there is no padding and the 40 bytes read and written are exactly these
// fields.
static_assert(sizeof(Header) == 40);

// Hashes the path's bytes with 64-bit FNV-1a: each byte is xored in, then the hash is multiplied.
uint64_t fnv1a(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Loops because read may return fewer bytes than asked; a zero return (end of file) or an error
// fails the whole read.
bool readAll(int fd, void* to, size_t n) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* from, size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Closes the descriptor when it goes out of scope, so every early return in load and write
// releases it.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<PictureStamp> pictureStamp(const std::filesystem::path& picture) {
  struct stat st {};
  // Anything that cannot be stat'ed or is not a regular file has no stamp; the time is seconds
  // times 10^9 plus nanoseconds.
  if (::stat(picture.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return PictureStamp{static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

DecodedImageStore::DecodedImageStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

DecodedImageStore::~DecodedImageStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void DecodedImageStore::store(const std::filesystem::path& picture, const PictureStamp& stamp,
                              plat::ImagePtr image) {
  // Refused before queueing: an off store, a missing or empty image, and a path longer than 4096
  // bytes, which load would reject anyway.
  if (folder_.empty() || !image || image->pixels.empty() || picture.native().size() > kMaxPathBytes) return;
  {
    std::lock_guard lock(mutex_);
    // Once the destructor has begun nothing more is queued; the writer thread is started by the
    // first accepted entry only.
    if (stopping_) return;
    pending_.push_back(Pending{picture, stamp, std::move(image)});
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
  }
  wake_.notify_one();
}

void DecodedImageStore::flush() {
  std::unique_lock lock(mutex_);
  // The queue is already empty while the writer is still writing the last entry it took, and
  // writing_ covers that gap.
  idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
}

void DecodedImageStore::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // The wait returns with an empty queue only when stopping_ is set, so the destructor's join
    // comes after every queued entry.
    if (pending_.empty()) return;  // stopping, and every entry asked for is written
    Pending entry = std::move(pending_.front());
    pending_.pop_front();
    writing_ = true;
    // Unlocked during the disk work, so callers of store and flush are not held up by file writes.
    lock.unlock();
    write(entry);
    lock.lock();
    writing_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
}

std::filesystem::path DecodedImageStore::entryPath(const std::filesystem::path& picture) const {
  char name[24];
  // Sixteen hex digits, ".px" and the terminator fit in 24 bytes; two paths with the same hash
  // share one file, and load's path compare turns the other one into a miss.
  std::snprintf(name, sizeof name, "%016llx.px", static_cast<unsigned long long>(fnv1a(picture.native())));
  return folder_ / name;
}

std::optional<plat::Image> DecodedImageStore::load(const std::filesystem::path& picture,
                                                   const PictureStamp& stamp) const {
  if (folder_.empty()) return std::nullopt;
  const std::string& path = picture.native();
  Fd file;
  file.fd = ::open(entryPath(picture).c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  Header h{};
  if (::fstat(file.fd, &st) != 0 || !readAll(file.fd, &h, sizeof h)) return std::nullopt;
  // Any mismatch is a miss: a changed picture file (size or time), another picture that hashed to
  // the same name, or a damaged header.
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.size != stamp.size ||
      h.modifiedNs != stamp.modifiedNs || h.pathBytes != path.size() || h.pathBytes > kMaxPathBytes ||
      h.hasAlpha > 1)
    return std::nullopt;
  if (h.width == 0 || h.height == 0 || h.width > static_cast<uint32_t>(plat::kMaxImageDimension) ||
      h.height > static_cast<uint32_t>(plat::kMaxImageDimension))
    return std::nullopt;
  const uint64_t pixelBytes = uint64_t{h.width} * h.height * sizeof(plat::Pixel);
  // The exact length is checked before reading, so a truncated or padded file is a miss. For
  // example, a 20-byte path and a 10 by 10 picture need 40 + 20 + 100 * sizeof(Pixel) bytes,
  // computed in 64 bits from dimensions already bounded.
  if (static_cast<uint64_t>(st.st_size) != sizeof h + h.pathBytes + pixelBytes) return std::nullopt;
  std::string storedPath(h.pathBytes, '\0');
  if (!readAll(file.fd, storedPath.data(), storedPath.size()) || storedPath != path) return std::nullopt;
  plat::Image image;
  if (plat::failed(image.pixels.reset(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height))) ||
      !readAll(file.fd, image.pixels.data(), pixelBytes))
    return std::nullopt;
  image.hasAlpha = h.hasAlpha != 0;
  return image;
}

// On the writer thread: bytesInFolder_ is the writer's alone.
void DecodedImageStore::write(const Pending& entry) {
  const plat::Image& image = *entry.image;
  const std::filesystem::path& picture = entry.picture;
  const PictureStamp& stamp = entry.stamp;
  const std::string& path = picture.native();
  const uint64_t pixelBytes =
      uint64_t{static_cast<uint32_t>(image.width())} * static_cast<uint32_t>(image.height()) * sizeof(plat::Pixel);
  const uint64_t entryBytes = sizeof(Header) + path.size() + pixelBytes;
  std::error_code ec;
  if (!bytesInFolder_) {
    // Once per run: count what the folder holds, and drop what a run that
    // ended while writing left behind.
    uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
      if (!e.is_regular_file(ec)) continue;
      // Everything without the .px extension is removed, including a temporary such as x.px.tmp123
      // left by an interrupted write, whose extension is .tmp123.
      if (e.path().extension() != ".px") std::filesystem::remove(e.path(), ec);
      else total += e.file_size(ec);
    }
    bytesInFolder_ = total;
  }
  // Past the folder bound the entry is skipped; nothing older is removed to make room.
  if (*bytesInFolder_ + entryBytes > kMaxDecodedImageBytes) return;
  std::filesystem::create_directories(folder_, ec);
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.size = stamp.size;
  h.modifiedNs = stamp.modifiedNs;
  h.width = static_cast<uint32_t>(image.width());
  h.height = static_cast<uint32_t>(image.height());
  h.hasAlpha = image.hasAlpha ? 1 : 0;
  h.pathBytes = static_cast<uint32_t>(path.size());
  // Written beside the entry and renamed over it, so a reader sees a whole
  // entry or none; not synced (see the header).
  const std::filesystem::path target = entryPath(picture);
  std::filesystem::path temporary = target;
  // The process id in the name keeps two running players from writing into the same temporary.
  temporary += ".tmp" + std::to_string(::getpid());
  bool written = false;
  {
    Fd out;
    out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    written = out.fd >= 0 && writeAll(out.fd, &h, sizeof h) && writeAll(out.fd, path.data(), path.size()) &&
              writeAll(out.fd, image.pixels.data(), pixelBytes);
  }
  // Only a renamed entry is counted; after a failed open, write or rename the temporary is removed
  // instead.
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    *bytesInFolder_ += entryBytes;
  } else {
    std::filesystem::remove(temporary, ec);
  }
}

}  // namespace tunora::skin
