// Removable media as the storage card (see plat/removable_media.h).
#include "plat/removable_media.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "plat/debug.h"
#include "plat/paths.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Mount tables are small; anything larger is cut (only the first volumes matter).
constexpr size_t kMaxTableBytes = 1 << 20;

// "\040" and the like back to their bytes.
std::string unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded: "\040" gives (0<<6)|(4<<3)|0 =
    // 32, a space. A backslash with fewer than three characters after it, or with non-octal ones,
    // is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out.push_back(static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
        // Skips the three digits; the loop's ++i then moves past the last one.
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// True only when every component of base starts p and p has one more non-empty component, so
// /media/card is below /media, but /media, /media/ and /mediafoo are not.
bool strictlyBelow(const fs::path& p, const fs::path& base) {
  auto b = base.begin(), e = base.end();
  auto it = p.begin();
  for (; b != e; ++b, ++it)
    if (it == p.end() || *it != *b) return false;
  return it != p.end() && !it->empty();
}

// The table is opened afresh for each read: a file replaced by a rename is
// read as it is now (the kept descriptor only carries the change signal).
std::string readAll(const fs::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read error and end of file both end the loop, so a failed read keeps what was read so far.
    // A file that cannot be opened yields an empty string, which parses to no mount points.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // The cap is checked after appending, so text can exceed kMaxTableBytes by less than one
    // buffer.
    if (text.size() >= kMaxTableBytes) break;
  }
  ::close(fd);
  return text;
}

}  // namespace

// Returns the mount points under /media or /run/media in table order; check() takes the first one
// as the card.
std::vector<fs::path> removableMountPoints(std::string_view mountinfo) {
  std::vector<fs::path> out;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::string_view line = mountinfo.substr(pos, end - pos);
    // A last line without a newline still ends the loop, since pos then passes the size.
    pos = end + 1;
    // Fields: id, parent id, major:minor, root, mount point, ...
    std::vector<std::string_view> fields;
    size_t f = 0;
    // Splits on runs of spaces and stops after five fields, so the mount point is always
    // fields[4].
    while (f < line.size() && fields.size() < 5) {
      while (f < line.size() && line[f] == ' ') ++f;
      const size_t start = f;
      while (f < line.size() && line[f] != ' ') ++f;
      if (f > start) fields.push_back(line.substr(start, f - start));
    }
    // Skips lines with fewer than five fields or without the " - " separator.
    if (fields.size() < 5 || line.find(" - ") == std::string_view::npos) continue;
    // Escapes are decoded before normalising, so a mount point that contains a space or dot
    // segments is compared by its real components.
    const fs::path mount = fs::path(unescape(fields[4])).lexically_normal();
    if (!mount.is_absolute()) continue;
    if (strictlyBelow(mount, "/media") || strictlyBelow(mount, "/run/media")) out.push_back(mount);
  }
  return out;
}

RemovableMediaWatcher::RemovableMediaWatcher(fs::path mountTable, String16 cardName, uint32_t pollMs)
    : table_(std::move(mountTable)), cardName_(std::move(cardName)), pollMs_(pollMs) {}

RemovableMediaWatcher::~RemovableMediaWatcher() { stop(); }

// Returns false when already running or when setup fails. On success the card state already
// matches the table before the thread starts, because check() runs once here.
bool RemovableMediaWatcher::start() {
  if (thread_.joinable()) return false;
  tableFd_ = ::open(table_.c_str(), O_RDONLY | O_CLOEXEC);
  if (tableFd_ < 0) {
    debugOut("removable media: cannot read " + table_.string());
    return false;
  }
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(tableFd_);
    tableFd_ = -1;
    return false;
  }
  check();
  thread_ = Thread("media-watcher", [this] { run(); });
  return true;
}

void RemovableMediaWatcher::stop() {
  if (!thread_.joinable()) return;
  const char stopByte = 1;
  // One byte on the pipe makes poll in run() report POLLIN, so the thread returns; it must be
  // joined before the descriptors it polls are closed.
  if (::write(wakeFds_[1], &stopByte, 1) < 0) debugOut("removable media: cannot wake the watcher");
  thread_.join();
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
  ::close(tableFd_);
  wakeFds_[0] = wakeFds_[1] = tableFd_ = -1;
}

std::optional<fs::path> RemovableMediaWatcher::card() const {
  std::lock_guard lock(mutex_);
  return card_;
}

void RemovableMediaWatcher::check() {
  const std::vector<fs::path> mounts = removableMountPoints(readAll(table_));
  std::optional<fs::path> next;
  if (!mounts.empty()) next = mounts.front();
  std::optional<fs::path> previous;
  {
    std::lock_guard lock(mutex_);
    // An unchanged first mount point calls no listener, so each card is reported once.
    if (card_ == next) return;
    previous = std::exchange(card_, next);
  }
  // Listeners are called without the watcher's lock held.
  if (previous) removeStorageCard(cardName_);
  // A move from one card path to another reports a removal, then an insertion under the same
  // cardName_.
  if (next) insertStorageCard({cardName_, *next});
}

void RemovableMediaWatcher::run() {
  for (;;) {
    pollfd fds[2] = {{tableFd_, POLLPRI, 0}, {wakeFds_[0], POLLIN, 0}};
    // Returns on POLLPRI from the table descriptor, on the wake pipe, or after pollMs_
    // milliseconds.
    const int n = ::poll(fds, 2, static_cast<int>(pollMs_));
    // Only the wake pipe ends the loop; a timeout or a poll error leads to another check().
    if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP))) return;
    check();
  }
}

}  // namespace plat
