// The link between processes. Each process that publishes its windows binds
// a datagram socket "<pid>.sock" in a private directory and keeps a list of
// its top-level windows in "<pid>.win" (topmost first: id, visible, class,
// title). Other processes read the lists to find windows and send packets
// to the sockets to post, send or broadcast. A listener thread hands
// incoming packets to the owner threads through the ordinary queues, and
// the answers of remote sends come back the same way. Registered message
// numbers live in the shared file "messages", extended under a file lock.
#include "window/peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/thread.h"
#include "meeting_dir.h"
#include "window/state.h"

namespace plat::win {
namespace {

namespace fs = std::filesystem;

// Checked on receipt, so a datagram of the right size that is not one of these packets is dropped.
constexpr uint32_t kPacketMagic = 0x504E5754;  // "TWNP"
// kStop is obeyed only when this process sends it to itself, to end its own listener.
enum PacketKind : uint32_t { kPost = 1, kSend = 2, kReply = 3, kBroadcast = 4, kStop = 5 };

// Sent as the raw bytes of the struct. A receiver ignores any datagram of another length, so both
// sides must share this layout. seq pairs a kSend with its kReply.
struct Packet {
  uint32_t magic = kPacketMagic;
  uint32_t kind = 0;
  uint32_t target = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;  // the result, in a reply
  uint64_t seq = 0;
  int32_t senderPid = 0;
  uint32_t reserved = 0;
};

// Cap on the bytes read from a peer's window list and from the shared messages file.
constexpr size_t kMaxListBytes = 1 << 20;

std::optional<fs::path> peerDirectory() { return meetingDirectory(); }

// EPERM from kill means the process exists but may not be signalled, so it still counts as alive.
// Zero and negative pids would address process groups and are refused.
bool processAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Returns false when the path and its terminating NUL do not fit in sun_path, so an over-long
// directory makes binding and sending fail instead of truncating the address.
bool makeAddress(const fs::path& path, sockaddr_un* addr) {
  std::string s = path.string();
  if (s.size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

fs::path socketPath(const fs::path& dir, int pid) { return dir / (std::to_string(pid) + ".sock"); }
fs::path listPath(const fs::path& dir, int pid) { return dir / (std::to_string(pid) + ".win"); }

bool sendPacket(int fd, const fs::path& dir, int pid, const Packet& packet) {
  sockaddr_un addr;
  if (!makeAddress(socketPath(dir, pid), &addr)) return false;
  // With no socket passed in, a temporary unbound socket is made and closed after the send.
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
  int sock = fd >= 0 ? fd : socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return false;
  ssize_t n = sendto(sock, &packet, sizeof(packet), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  if (fd < 0) close(sock);
  // Success only when the whole packet left as one datagram.
  return n == static_cast<ssize_t>(sizeof(packet));
}

// The answer to a remote send.
void sendReply(const fs::path& dir, int pid, uint64_t seq, LResult result) {
  // Nothing checks whether this packet arrives; if it is lost, the sender simply reaches its
  // timeout.
  Packet reply;
  reply.kind = kReply;
  reply.seq = seq;
  reply.lParam = result;
  reply.senderPid = getpid();
  sendPacket(-1, dir, pid, reply);
}

// Live peers other than this process; files of dead ones are removed.
std::vector<int> livePeers(const fs::path& dir) {
  std::vector<int> pids;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(dir, ec)) {
    fs::path name = entry.path().filename();
    if (name.extension() != ".sock") continue;
    std::string stem = name.stem().string();
    char* end = nullptr;
    long pid = std::strtol(stem.c_str(), &end, 10);
    // Skipped: names that are not wholly a positive decimal pid fitting in int32, and this
    // process's own socket.
    if (stem.empty() || !end || *end != '\0' || pid <= 0 || pid > INT32_MAX || pid == getpid()) continue;
    // Both files of a dead pid are deleted, so whichever process scans next cleans up after a
    // crashed one.
    if (!processAlive(static_cast<int>(pid))) {
      fs::remove(entry.path(), ec);
      fs::remove(listPath(dir, static_cast<int>(pid)), ec);
      continue;
    }
    pids.push_back(static_cast<int>(pid));
  }
  // Sorted so that find and broadcast visit peers in ascending pid order rather than directory
  // order.
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string oneLine(StringView16 text) {
  std::string s = utf16ToUtf8(text);
  // Tabs and line breaks in a class name or title would break the one-line, tab-separated list
  // format.
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return s;
}

}  // namespace

namespace {

// Program messages are the kMsgUser to kMsgRegisteredFirst range that a class opts into;
// registered numbers run from kMsgRegisteredFirst to 0xFFFF.
bool isProgramMessage(uint32_t message) { return message >= kMsgUser && message < kMsgRegisteredFirst; }
bool isRegisteredMessage(uint32_t message) { return message >= kMsgRegisteredFirst && message <= 0xFFFF; }

}  // namespace

bool acceptedFromPeers(Window window, uint32_t message) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // Only this process's top-level windows are reachable from outside.
  const WindowData* d = findLocked(window);
  if (!d || d->parent || d->destroying) return false;
  // WM-style close and every registered message are always accepted. Program messages are accepted
  // only when acceptFromPeers listed them for the window's class, and all other numbers are
  // refused.
  if (message == kMsgClose || isRegisteredMessage(message)) return true;
  if (!isProgramMessage(message)) return false;
  auto it = reg.peerMessages.find(d->cls->key);
  return it != reg.peerMessages.end() && std::find(it->second.begin(), it->second.end(), message) != it->second.end();
}

std::vector<ListedWindow> parseWindowList(std::string_view text) {
  std::vector<ListedWindow> windows;
  LineReader lines(text);
  std::string_view line;
  while (lines.next(&line)) {
    // id \t visible \t class \t title
    size_t a = line.find('\t');
    size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    size_t c = b == std::string_view::npos ? b : line.find('\t', b + 1);
    // Lines with fewer than three tabs are skipped. The title is everything after the third tab.
    if (c == std::string_view::npos) continue;
    uint64_t id = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + a, id);
    if (ec != std::errc() || end != line.data() + a || id == 0 || id > 0xFFFFFFFFull) continue;
    windows.push_back({static_cast<uint32_t>(id), utf8ToUtf16(line.substr(b + 1, c - b - 1)),
                       utf8ToUtf16(line.substr(c + 1))});
  }
  return windows;
}

namespace {

// Holds this process's side of the link: the bound socket and its listener thread, sends awaiting
// replies keyed by sequence number, and the two-way map between local proxy ids and (pid, remote
// id) pairs. mutex_ guards fd_, pending_ and both proxy maps.
class Peer {
 public:
  // When the function-local singleton is destroyed at normal exit, this unpublishes and removes
  // this process's files.
  ~Peer() { stop(); }

  bool publish() {
    if (!start()) return false;
    // Set before the first write, because writeList writes only while published_ is true.
    published_ = true;
    writeList();
    return true;
  }
  bool published() const { return published_; }

  void stop() {
    published_ = false;
    int fd;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    // Nothing was ever bound, so there is no listener to stop and no files to remove.
    if (fd < 0) return;
    Packet stopPacket;
    stopPacket.kind = kStop;
    stopPacket.senderPid = getpid();
    // The listener blocks in recv, and this packet to our own socket wakes it. handle returns
    // false only for a stop from this pid, which ends the loop so the join can finish.
    sendPacket(-1, dir_, getpid(), stopPacket);
    listener_.join();
    std::lock_guard lock(mutex_);
    // The descriptor is closed only after the listener has exited, so recv never runs on a closed
    // descriptor.
    close(fd_);
    fd_ = -1;
    std::error_code ec;
    fs::remove(socketPath(dir_, getpid()), ec);
    fs::remove(listPath(dir_, getpid()), ec);
  }

  void windowsChanged() {
    if (published_) writeList();
  }

  // Proxy ids come from the same counter as local windows, so a proxy never shares an id with a
  // real window here. The same (pid, remote id) pair always returns the same proxy, and entries
  // are never removed.
  Window proxyFor(int pid, uint32_t remoteId) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(pid, remoteId);
    if (auto it = proxyOf_.find(key); it != proxyOf_.end()) return Window{it->second};
    uint32_t id;
    {
      auto& reg = registry();
      std::lock_guard regLock(reg.mutex);
      id = reg.nextId++;
    }
    proxyOf_[key] = id;
    proxies_[id] = key;
    return Window{id};
  }

  std::optional<std::pair<int, uint32_t>> remoteOf(Window w) {
    std::lock_guard lock(mutex_);
    auto it = proxies_.find(w.id);
    if (it == proxies_.end()) return std::nullopt;
    return it->second;
  }

  // No answer comes back from a post, so the socket does not need to be bound and a temporary one
  // is used.
  bool post(Window w, uint32_t message, WParam wp, LParam lp, PacketKind kind = kPost) {
    auto remote = remoteOf(w);
    auto dir = peerDirectory();
    if (!remote || !dir) return false;
    Packet p;
    p.kind = kind;
    p.target = remote->second;
    p.message = message;
    p.wParam = wp;
    p.lParam = lp;
    p.senderPid = getpid();
    return sendPacket(-1, *dir, remote->first, p);
  }

  LResult send(Window w, uint32_t message, WParam wp, LParam lp) {
    LResult result = 0;
    send(w, message, wp, lp, kRemoteSendTimeoutMs, &result);
    return result;
  }

  // True when the other process answered within timeoutMs.
  bool send(Window w, uint32_t message, WParam wp, LParam lp, uint32_t timeoutMs, LResult* result) {
    *result = 0;
    auto remote = remoteOf(w);
    // The socket must be bound, because the reply is addressed to this pid's socket.
    if (!remote || !start()) return false;
    auto me = currentQueue();
    auto rec = std::make_shared<SendRecord>();
    rec->window = w;
    rec->sender = me;
    uint64_t seq = nextSeq_++;
    {
      std::lock_guard lock(mutex_);
      // Registered before the packet leaves, so a reply that arrives at once still finds its
      // record.
      pending_[seq] = rec;
    }
    Packet p;
    p.kind = kSend;
    p.target = remote->second;
    p.message = message;
    p.wParam = wp;
    p.lParam = lp;
    p.seq = seq;
    p.senderPid = getpid();
    // If the packet cannot be sent there is no wait, and done stays false, so the call reports
    // failure.
    if (sendPacket(-1, dir_, remote->first, p)) {
      waitForReply(*me, *rec, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    }
    {
      std::lock_guard lock(mutex_);
      // Removed in every case, so a reply arriving after the timeout finds no record and is
      // dropped.
      pending_.erase(seq);
    }
    std::lock_guard lock(me->mutex);
    // done and result are read under the sender queue's lock.
    if (!rec->done) return false;
    *result = rec->result;
    return true;
  }

  void broadcast(uint32_t message, WParam wp, LParam lp) {
    auto dir = peerDirectory();
    if (!dir) return;
    Packet p;
    p.kind = kBroadcast;
    p.message = message;
    p.wParam = wp;
    p.lParam = lp;
    p.senderPid = getpid();
    // Each live peer gets one packet, and delivery is not checked.
    for (int pid : livePeers(*dir)) sendPacket(-1, *dir, pid, p);
  }

  Window find(StringView16 cls, StringView16 title) {
    auto dir = peerDirectory();
    if (!dir) return {};
    for (int pid : livePeers(*dir)) {
      std::string bytes;
      if (failed(readWholeFileHost(listPath(*dir, pid), &bytes, kMaxListBytes))) continue;
      for (const ListedWindow& w : parseWindowList(bytes)) {
        // An empty class or title matches anything; the class compares without case and the title
        // exactly. The first match in pid order, then list order, wins, and a list that cannot be
        // read skips that peer.
        if (!cls.empty() && !equalsNoCase(cls, w.className)) continue;
        if (!title.empty() && title != w.title) continue;
        return proxyFor(pid, w.id);
      }
    }
    return {};
  }

 private:
  bool start() {
    std::lock_guard lock(mutex_);
    // Idempotent: once bound, the socket serves every later publish and send.
    if (fd_ >= 0) return true;
    auto dir = peerDirectory();
    if (!dir) return false;
    sockaddr_un addr;
    fs::path path = socketPath(*dir, getpid());
    if (!makeAddress(path, &addr)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unlink(path.c_str());  // left by an earlier process with our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      debugPrintf("window peer: cannot bind %s: %s", path.c_str(), std::strerror(errno));
      close(fd);
      return false;
    }
    dir_ = *dir;
    fd_ = fd;
    listener_ = Thread("window-peer", [this, fd] { listen(fd); });
    return true;
  }

  void listen(int fd) {
    for (;;) {
      Packet p;
      ssize_t n = recv(fd, &p, sizeof(p), 0);
      // A recv interrupted by a signal is retried; any other error ends the listener.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      if (!handle(&p, static_cast<size_t>(n))) return;
    }
  }

 public:
  // One datagram as received; false for this process's own stop packet.
  bool handle(const void* data, size_t length) {
    Packet p;
    // Anything but a whole packet of ours is ignored.
    if (length != sizeof(p)) return true;
    std::memcpy(&p, data, sizeof(p));
    if (p.magic != kPacketMagic) return true;
    switch (p.kind) {
      case kStop:
        // A stop packet from another process is ignored, so only this process can end its own
        // listener.
        return p.senderPid != getpid();
      case kPost:
        // target is a window id of this process, taken by the sender from our list, and it is
        // filtered before the post.
        if (acceptedFromPeers(Window{p.target}, p.message)) postMessage(Window{p.target}, p.message, p.wParam, p.lParam);
        break;
      case kBroadcast:
        for (Window w : topLevelWindows()) {
          if (acceptedFromPeers(w, p.message)) postMessage(w, p.message, p.wParam, p.lParam);
        }
        break;
      case kSend: {
        // A refused send is answered 0 at once.
        if (!acceptedFromPeers(Window{p.target}, p.message)) {
          // The refusal is answered from the listener thread at once, so the sender does not sit
          // until its timeout.
          sendReply(dir_, p.senderPid, p.seq, 0);
          break;
        }
        // Handed to the owner thread without waiting here, so the answers
        // to our own remote sends keep coming in meanwhile.
        auto rec = std::make_shared<SendRecord>();
        rec->window = Window{p.target};
        rec->message = p.message;
        rec->wParam = p.wParam;
        rec->lParam = p.lParam;
        // The directory, pid and seq are copied into the callback, because it runs on the owner
        // thread after this packet is gone.
        rec->onDone = [dir = dir_, pid = p.senderPid, seq = p.seq](LResult result) {
          sendReply(dir, pid, seq, result);
        };
        queueSend(rec);
        break;
      }
      case kReply: {
        std::shared_ptr<SendRecord> rec;
        {
          std::lock_guard lock(mutex_);
          auto it = pending_.find(p.seq);
          if (it != pending_.end()) rec = it->second;
        }
        // A reply whose send already timed out has no pending record and is ignored.
        if (rec) completeSend(*rec, p.lParam);
        break;
      }
      default:
        break;
    }
    return true;
  }

 private:
  void writeList() {
    std::string text;
    {
      auto& reg = registry();
      std::lock_guard lock(reg.mutex);
      for (uint32_t id : reg.topLevel) {
        WindowData* d = findLocked(id);
        // Windows being destroyed are left out of the list.
        if (!d || d->destroying) continue;
        text += std::to_string(id) + '\t' + ((d->style & kStyleVisible) ? "1" : "0") + '\t' +
                oneLine(d->cls->info.name) + '\t' + oneLine(d->text) + '\n';
      }
    }
    // The text is built first, so the registry lock is not held during file I/O. writeMutex_ keeps
    // concurrent writers from interleaving, and published_ is tested again here because stop may
    // have cleared it meanwhile.
    std::lock_guard lock(writeMutex_);
    // The list lives as long as this process: replaced atomically for its
    // readers, never synced to disk.
    if (published_) replaceRuntimeFileHost(listPath(dir_, getpid()), text);
  }

  std::mutex mutex_;
  std::mutex writeMutex_;
  int fd_ = -1;
  fs::path dir_;
  Thread listener_;
  std::atomic<bool> published_{false};
  // Starts at 1, and each remote send takes the next number.
  std::atomic<uint64_t> nextSeq_{1};
  std::map<uint64_t, std::shared_ptr<SendRecord>> pending_;
  // proxies_ maps a proxy id to (pid, remote id); proxyOf_ is its inverse.
  std::map<uint32_t, std::pair<int, uint32_t>> proxies_;
  std::map<std::pair<int, uint32_t>, uint32_t> proxyOf_;
};

Peer& peer() {
  static Peer instance;
  return instance;
}

}  // namespace

// Processes that never published stay to themselves: a test program does
// not find or disturb the windows of a player running beside it.
bool isRemoteWindow(Window window) { return window && peer().published() && peer().remoteOf(window).has_value(); }
bool peerPost(Window window, uint32_t message, WParam wParam, LParam lParam) {
  return peer().post(window, message, wParam, lParam);
}
LResult peerSend(Window window, uint32_t message, WParam wParam, LParam lParam) {
  return peer().send(window, message, wParam, lParam);
}
bool peerSendTimeout(Window window, uint32_t message, WParam wParam, LParam lParam, uint32_t timeoutMs,
                     LResult* result) {
  return peer().send(window, message, wParam, lParam, timeoutMs, result);
}
void peerBroadcast(uint32_t message, WParam wParam, LParam lParam) {
  // An unpublished process neither broadcasts to peers nor finds their windows.
  if (peer().published()) peer().broadcast(message, wParam, lParam);
}
Window peerFind(StringView16 className, StringView16 title) {
  return peer().published() ? peer().find(className, title) : Window{};
}
void peerWindowsChanged() { peer().windowsChanged(); }

// Runs one datagram through the same handling as the listener; the result is false only for this
// process's own stop packet.
bool handlePeerDatagram(const void* data, size_t length) { return peer().handle(data, length); }

std::optional<uint32_t> peerRegisterMessage(std::string_view name) {
  // Without publishing, no shared number is handed out.
  if (!peer().published()) return std::nullopt;
  // A line break in the name would split its entry in the file, and names longer than 255 bytes
  // are refused.
  if (name.find_first_of("\n\r") != std::string_view::npos || name.size() > 255) return std::nullopt;
  auto dir = peerDirectory();
  if (!dir) return std::nullopt;
  fs::path path = *dir / "messages";
  // O_NOFOLLOW refuses a symbolic link at this path, and a missing file is created with mode 0600.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  std::optional<uint32_t> result;
  // The exclusive flock serializes all processes using the file, so two processes registering new
  // names cannot pick the same number.
  if (flock(fd, LOCK_EX) == 0) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while (bytes.size() < kMaxListBytes && (n = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, n);
    // Lines "number name"; the largest number so far decides the next.
    uint32_t next = kMsgRegisteredFirst;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      // Lines whose number lies outside kMsgRegisteredFirst to 0xFFFF are ignored. A line whose
      // text after the first space equals the name returns its existing number.
      unsigned long number = std::strtoul(line.c_str(), nullptr, 10);
      if (number < kMsgRegisteredFirst || number > 0xFFFF) continue;
      if (std::string_view(line).substr(space + 1) == name) {
        result = static_cast<uint32_t>(number);
        break;
      }
      // For example, lines numbered kMsgRegisteredFirst and kMsgRegisteredFirst + 3 leave next at
      // kMsgRegisteredFirst + 4; gaps are never reused.
      next = std::max<uint32_t>(next, static_cast<uint32_t>(number) + 1);
    }
    // No number is assigned once the range is used up or the file has reached the read cap.
    if (!result && next <= 0xFFFF && bytes.size() < kMaxListBytes) {
      std::string entry = std::to_string(next) + ' ' + std::string(name) + '\n';
      // The entry is appended at the end, and a failed or partial write leaves result empty.
      if (lseek(fd, 0, SEEK_END) >= 0 && write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size())) {
        result = next;
      }
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  return result;
}

}  // namespace plat::win

namespace plat {

bool publishWindows() {
  {
    auto& reg = win::registry();
    std::lock_guard lock(reg.mutex);
    // Names registered before publishing got numbers that other processes do not share.
    if (!reg.registeredMessages.empty()) debugOut("window peer: messages registered before publishing keep process-local numbers");
  }
  return win::peer().publish();
}
void unpublishWindows() { win::peer().stop(); }

bool acceptFromPeers(StringView16 className, uint32_t message) {
  // Only the program range can be opted into. The class name is lowercased for the lookup key, and
  // a message already listed is not added twice.
  if (message < kMsgUser || message >= kMsgRegisteredFirst || className.empty()) return false;
  auto& reg = win::registry();
  std::lock_guard lock(reg.mutex);
  std::vector<uint32_t>& accepted = reg.peerMessages[toLowerAscii(className)];
  if (std::find(accepted.begin(), accepted.end(), message) == accepted.end()) accepted.push_back(message);
  return true;
}

}  // namespace plat
