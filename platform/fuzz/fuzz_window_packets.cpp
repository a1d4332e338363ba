// Datagrams another process sends to this one's window-peer socket, handled
// as the listener handles them: posts, sends, broadcasts, replies and stops
// with any target, message and parameters, and datagrams of the wrong size
// or magic. The receiving windows answer every message with the default
// procedure, which reads and writes through the pointers some system
// messages carry, so a message that should not cross shows as a crash; a
// child window (never reachable from outside) must get nothing from a peer;
// a program message reaches a top-level window only if the window accepted
// it (the first one's class accepts kMsgUser + 7, the second's none, the
// child's class accepts it too); nothing past the registered range arrives.
//
// Each datagram is built from the input: a shape byte (length, magic, kind,
// target), a message selector, then wParam, lParam, seq and sender as raw
// bytes. The wire layout is the one other processes write.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "plat/message.h"
#include "plat/window.h"
#include "window/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace plat;

struct WirePacket {
  uint32_t magic;
  uint32_t kind;
  uint32_t target;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint64_t seq;
  int32_t senderPid;
  uint32_t reserved;
};
static_assert(sizeof(WirePacket) == 48);
constexpr uint32_t kMagic = 0x504E5754;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T value() {
    T v{};
    uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Messages worth trying: the pointer carriers, the ones that change or end a
// window, and the ranges peers use.
const uint32_t kMessages[] = {kMsgCreate,   kMsgSetText,  kMsgGetText, kMsgGetTextLength, kMsgEraseBackground,
                              kMsgSetFont,  kMsgGetFont,  kMsgNotify,  kMsgDrawItem,      kMsgQuit,
                              kMsgClose,    kMsgDestroy,  kMsgPaint,   kMsgTimer,         kMsgShowWindow,
                              kMsgCommand,  kMsgUser,     kMsgUser + 7, 0x7FFF,           kMsgRegisteredFirst,
                              0xFFFFFFFF};

bool inPeerPhase = false;
constexpr uint32_t kAcceptedMessage = kMsgUser + 7;
Window acceptingWindow;

LResult record(Window w, uint32_t m, WParam wp, LParam lp, bool child) {
  if (inPeerPhase) {
    if (child && (m >= kMsgUser || m == kMsgClose)) std::abort();  // children are not reachable from outside
    if (m >= kMsgUser && m < kMsgRegisteredFirst && !(w == acceptingWindow && m == kAcceptedMessage))
      std::abort();  // a program message the window did not accept crossed
    if (m > 0xFFFF) std::abort();
    switch (m) {
      case kMsgCreate:
      case kMsgSetText:
      case kMsgGetText:
      case kMsgSetFont:
      case kMsgNotify:
      case kMsgDrawItem:
        std::abort();  // a pointer-carrying message crossed
      default:
        break;
    }
  }
  return defaultWindowProc(w, m, wp, lp);
}

struct Scene {
  std::filesystem::path dir;
  Window top[2];
  Window child;

  Scene() {
    dir = std::filesystem::temp_directory_path() / ("tunora-peer-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv("TUNORA_WINDOW_PEER_DIR", dir.c_str(), 1);
    publishWindows();
    registerClass({u"PeerFuzzTop", 0, [](Window w, uint32_t m, WParam wp, LParam lp) { return record(w, m, wp, lp, false); }, {}});
    registerClass({u"PeerFuzzOpen", 0, [](Window w, uint32_t m, WParam wp, LParam lp) { return record(w, m, wp, lp, false); }, {}});
    acceptFromPeers(u"PeerFuzzOpen", kAcceptedMessage);
    // A child's class may accept a message too: children stay out of reach.
    acceptFromPeers(u"PeerFuzzChild", kAcceptedMessage);
    registerClass({u"PeerFuzzChild", 0, [](Window w, uint32_t m, WParam wp, LParam lp) { return record(w, m, wp, lp, true); }, {}});
  }
  ~Scene() {
    unpublishWindows();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A close from a peer destroys a window: make the scene whole again.
  void restore() {
    for (Window& w : top) {
      if (windowExists(w)) continue;
      CreateWindowParams params;
      params.className = &w == &top[0] ? u"PeerFuzzOpen" : u"PeerFuzzTop";
      params.title = u"Tunora";
      params.style = kStyleVisible;
      params.rect = Rect{0, 0, 100, 100};
      w = createWindow(params);
    }
    acceptingWindow = top[0];
    if (!windowExists(child)) {
      CreateWindowParams params;
      params.className = u"PeerFuzzChild";
      params.style = kStyleChild | kStyleVisible;
      params.parent = top[0];
      params.rect = Rect{0, 0, 10, 10};
      child = createWindow(params);
    }
    pumpPendingMessages();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  scene.restore();
  Input in(data, size);
  inPeerPhase = true;
  for (int count = 0; !in.empty() && count < 32; ++count) {
    const uint8_t shape = in.byte();
    WirePacket p{};
    p.magic = (shape & 0x04) ? kMagic : in.value<uint32_t>();
    p.kind = (shape >> 3) & 0x07;
    switch (shape >> 6) {
      case 0: p.target = scene.top[0].id; break;
      case 1: p.target = scene.top[1].id; break;
      case 2: p.target = scene.child.id; break;
      default: p.target = in.value<uint32_t>(); break;
    }
    const uint8_t selector = in.byte();
    p.message = selector < 0x80 ? kMessages[selector % std::size(kMessages)] : in.value<uint32_t>();
    p.wParam = in.value<uint64_t>();
    p.lParam = in.value<int64_t>();
    p.seq = in.value<uint64_t>();
    p.senderPid = (shape & 0x01) ? ::getpid() : in.value<int32_t>();
    // Lengths other than a whole packet are ignored by the listener.
    static const size_t kLengths[] = {sizeof p, sizeof p, sizeof p - 1, 0};
    const size_t length = (shape & 0x02) ? kLengths[(shape >> 1) & 3] : sizeof p;
    plat::win::handlePeerDatagram(&p, length);
    pumpPendingMessages();
  }
  inPeerPhase = false;
  return 0;
}
