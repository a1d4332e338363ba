/*
 * Stands in for the skinned main window with a plain window of the same class, so a second start
 * can still find it and hand over a file. The static procedure finds the object through the
 * window's user data and sends it the open-pending-file, paint and activate messages. A file
 * arrives either from openFile in this process, with pending_ already filled, or from another
 * instance, with pending_ empty and the path in shared memory. Either way openPending asks the
 * first session to open it and repaints the window to show the path.
 */
#include "app/startup/placeholder_window.h"

#include "app/startup/handover.h"
#include "plat/debug.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"

namespace tunora {

namespace {

class PlaceholderMainWindow final : public MainWindowHost {
 public:
  PlaceholderMainWindow(CDTVPlayerApp& app, const plat::Rect& rect) : app_(app) {
    // The static local registers the class once per process, whatever the result; later objects
    // reuse it.
    static const bool registered = plat::registerClass(plat::WindowClass{kMainWindowClass, 0, proc, {}});
    (void)registered;
    // The second start sends it from another process.
    plat::acceptFromPeers(kMainWindowClass, kMsgOpenPendingFile);
    plat::CreateWindowParams p;
    p.className = kMainWindowClass;
    p.title = kMainWindowTitle;
    p.style = plat::kStyleVisible;
    p.rect = rect;
    window_ = plat::createWindow(p);
    if (window_) {
      // Until this line the user data is null, so any message sent during creation goes straight
      // to default handling in proc.
      plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
      // The class may be the skinned main window's, registered first.
      plat::setWindowProc(window_, proc);
    }
  }
  ~PlaceholderMainWindow() override {
    if (window_) {
      // Cleared before destroying, so messages sent while the window is torn down no longer reach
      // this object.
      plat::setUserData(window_, 0);
      plat::destroyWindow(window_);
    }
  }
  plat::Window window() const override { return window_; }
  void start() override { app_.createPlayerSession(); }
  void openFile(plat::StringView16 path) override {
    // Truncated to kShareMemoryChars - 1 characters. Posting rather than calling opens the file
    // from the message loop, and the non-empty pending_ tells openPending that the message came
    // from this process.
    pending_ = plat::String16(path.substr(0, kShareMemoryChars - 1));
    plat::postMessage(window_, kMsgOpenPendingFile, 0, 0);
  }
  void hide() override { plat::showWindow(window_, false); }

 private:
  void openPending() {
    if (pending_.empty()) {
      // From another instance: the text waits in the shared memory.
      int error = 0;
      auto memory = SharedPathMemory::open(&error);
      if (!memory) {
        plat::debugPrintf("Could not map view of file (%d).\n", error);
        return;
      }
      pending_ = memory->read();
      plat::setForegroundWindow(window_);
      plat::showWindow(window_, true);
    }
    // Without a session, or with an empty shared-memory text, nothing is opened, but the path is
    // still kept as lastOpened_ and shown.
    if (IVexoCmnPlayerSession* session = app_.firstSession(); session && !pending_.empty()) {
      const plat::Status st = session->OpenFile(app_.sourceManager(), pending_.c_str());
      plat::debugPrintf("open file %s: %s\n", plat::utf16ToUtf8(pending_).c_str(), plat::statusName(st));
    }
    lastOpened_ = pending_;
    pending_.clear();
    plat::invalidate(window_);
  }

  void paint() {
    plat::PaintInfo info;
    if (!plat::beginPaint(window_, &info)) return;
    if (info.dc) {
      const plat::Rect client = plat::clientRect(window_);
      // A vertical gradient drawn one row at a time; at y = 100 the colour is (10, 30, 60).
      for (int y = 0; y < client.bottom; ++y)
        info.dc->fillRect(plat::Rect{0, y, client.right, y + 1},
                          plat::makeColorRef(10, static_cast<uint8_t>(20 + y / 10), static_cast<uint8_t>(40 + y / 5)));
      info.dc->setBackgroundMode(plat::BackgroundMode::Transparent);
      info.dc->selectFont(plat::createFont(plat::FontSpec{u"DejaVu Sans", 40, plat::kWeightBold}));
      info.dc->setTextColor(plat::makeColorRef(255, 255, 255));
      // The title sits in the 60 pixels above the middle, and the status line in a 30-pixel band
      // starting 10 pixels below it.
      plat::Rect title{0, client.bottom / 2 - 60, client.right, client.bottom / 2};
      info.dc->drawText(kMainWindowTitle, &title, plat::text_format::kCenter);
      info.dc->selectFont(plat::createFont(plat::FontSpec{u"Noto Sans CJK JP", 20}));
      info.dc->setTextColor(plat::makeColorRef(180, 200, 230));
      plat::Rect line{0, client.bottom / 2 + 10, client.right, client.bottom / 2 + 40};
      const plat::String16 text = lastOpened_.empty() ? plat::String16(u"地上デジタル放送 ワンセグ  —  tuners ready")
                                                      : u"Opened: " + lastOpened_;
      info.dc->drawText(text, &line, plat::text_format::kCenter | plat::text_format::kEndEllipsis);
    }
    plat::endPaint(window_, &info);
  }

  static plat::LResult proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    auto* self = reinterpret_cast<PlaceholderMainWindow*>(plat::userData(w));
    if (self) {
      if (msg == kMsgOpenPendingFile) {
        self->openPending();
        return 0;
      }
      if (msg == plat::kMsgPaint) {
        self->paint();
        return 0;
      }
      if (msg == plat::kMsgActivate) self->app_.accelerators().activate(w);
    }
    // Closing ends the message loop whether or not an object is attached; the default procedure
    // still handles the message afterwards.
    if (msg == plat::kMsgClose) plat::postQuitMessage(0);
    return plat::defaultWindowProc(w, msg, wp, lp);
  }

  CDTVPlayerApp& app_;
  plat::Window window_;
  plat::String16 pending_;
  plat::String16 lastOpened_;
};

}  // namespace

std::unique_ptr<MainWindowHost> createPlaceholderMainWindow(CDTVPlayerApp& app, const plat::Rect& rect) {
  return std::make_unique<PlaceholderMainWindow>(app, rect);
}

}  // namespace tunora
