// Dashlift: the DVR firmware update tool.
//   Dashlift [--com9 PATH] [--dvr1 SOCKET] [--power-supply DIR]
//            [--headless] [--screenshot PATH] [--scale 1|2]
// One instance at a time: a second start brings the running one to the front
// and ends. --screenshot writes the first page once it has drawn, then ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/device_map.h"
#include "devices/dvr_power.h"
#include "devices/scaler.h"
#include "log.h"
#include "plat/gfx/display_input.h"
#include "plat/gfx/sdl_display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/instance.h"
#include "plat/power.h"
#include "plat/window.h"
#include "power/power_names.h"
#include "power/power_source.h"
#include "ui/main_frame.h"

namespace {

using namespace dashlift;

// The same name is passed to findWindow for the second-start check and to the main frame, so a
// second start finds the first one by this name.
constexpr char16_t kAppName[] = u"Dashlift";

struct Options {
  DeviceMap devices;
  bool headless = false;
  std::string screenshot;
  int scale = 1;
};

int usage() {
  std::fprintf(stderr,
               "usage: Dashlift [--com9 PATH] [--dvr1 SOCKET] [--power-supply DIR] [--headless] "
               "[--screenshot PATH] [--scale 1|2]\n");
  return 2;
}

// Each flag that takes a value uses up the next argument. It fails on an unknown flag, on a flag
// at the end whose value is missing, or on a scale other than 1 or 2.
bool parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    // Increments i, so the outer loop does not read the consumed value as a flag.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string scale;
    if (std::strcmp(argv[i], "--headless") == 0) o->headless = true;
    else if (std::strcmp(argv[i], "--screenshot") == 0) { if (!value(&o->screenshot)) return false; }
    else if (std::strcmp(argv[i], "--com9") == 0) { if (!value(&o->devices.com9)) return false; }
    else if (std::strcmp(argv[i], "--dvr1") == 0) { if (!value(&o->devices.dvr1Socket)) return false; }
    else if (std::strcmp(argv[i], "--power-supply") == 0) { if (!value(&o->devices.powerSupplyFolder)) return false; }
    else if (std::strcmp(argv[i], "--scale") == 0) { if (!value(&scale)) return false; o->scale = std::atoi(scale.c_str()); }
    else return false;
  }
  // atoi gives 0 for text that is not a number. So "--scale x" fails here, and so does "--scale
  // 3".
  return o->scale == 1 || o->scale == 2;
}

// A second start: the running tool comes to the front and this one ends.
// While the running one has no window yet, look again (25 times, 100 ms
// apart); after that this one starts anyway.
bool handedToRunningInstance() {
  // Both instances register the same name, so they get the same message id and the running one
  // recognises the request.
  const uint32_t bringToFront = plat::registerMessage(kBringToFrontMessageName);
  for (int attempt = 0; attempt < 25; ++attempt) {
    if (plat::Window running = plat::findWindow(kAppName, u"")) {
      plat::postMessage(running, bringToFront, 1, 0);
      return true;
    }
    plat::sleepMs(100);
  }
  dlog("WinMain", "the running instance shows no window; starting anyway");
  return false;
}

// Waits up to 5 seconds until the frame has seen an AC line status and its window has no paint
// pending. On timeout it captures whatever has been drawn. Returns 1 when the file cannot be
// written, otherwise 0.
int writeFirstPage(CMainFrame& frame, plat::Screen& screen, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // Sleeps only when the queue was empty, so pending work is handled at once and an idle wait
    // does not spin.
    if (plat::pumpPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (frame.acLine() != 0 && frame.window() && !plat::needsPaint(frame.window())) break;
  }
  // One more pump takes in messages that arrived after the last check, before the screen is
  // composed.
  plat::pumpPendingMessages();
  screen.compose();
  if (plat::failed(screen.writeScreenshot(path))) {
    std::fprintf(stderr, "Dashlift: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("wrote %s\n", path.c_str());
  return 0;
}

int runHeadless() {
  plat::Message msg;
  while (plat::getMessage(&msg)) {
    plat::translateMessage(msg);
    plat::dispatchMessage(msg);
  }
  // getMessage returns false on the quit message, and that message's wParam becomes the exit code.
  return static_cast<int>(msg.wParam);
}

int runWithDisplay(plat::Screen& screen, int scale) {
  std::string error;
  auto display = plat::SdlDisplay::open(plat::screenSize(), scale, "Dashlift", &error);
  plat::Message msg;
  if (!display) {
    std::fprintf(stderr, "Dashlift: %s; running headless\n", error.c_str());
    return runHeadless();
  }
  for (;;) {
    // Waits up to 16 ms, about 60 frames a second, and forwards each input event into the message
    // queue.
    display->wait(16, [](const plat::DisplayEvent& e) { plat::deliverDisplayEvent(e); });
    while (plat::peekMessage(&msg)) {
      if (msg.message == plat::kMsgQuit) return static_cast<int>(msg.wParam);
      plat::translateMessage(msg);
      plat::dispatchMessage(msg);
    }
    // Composes and presents on every pass, even when no message arrived.
    screen.compose();
    display->present(screen.frame());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) return usage();
  // Only the fields the options left empty are filled in here.
  options.devices = resolveDevices(options.devices);

  // The power messages and the second-start message are shared with other
  // programs: publish before registering any.
  plat::publishWindows();
  auto instance = std::make_unique<plat::SingleInstanceLock>("Dashlift");
  // The hand-off is tried only when another process holds the lock. If that process shows no
  // window within the retries, this one keeps running as well.
  if (!instance->held() && handedToRunningInstance()) {
    // Matches publishWindows above before this early exit.
    plat::unpublishWindows();
    return 0;
  }
  plat::registerMessage(kPowerStatusMessageName);

  std::string reason;
  // Only the interactive mode needs a display. The screenshot path captures the composed screen
  // without opening one.
  if (!options.headless && options.screenshot.empty() && !plat::displayAvailable(&reason)) {
    std::fprintf(stderr, "Dashlift: %s; running headless\n", reason.c_str());
    options.headless = true;
  }
  if (!options.devices.powerSupplyFolder.empty()) plat::setPowerSupplyFolder(options.devices.powerSupplyFolder);
  plat::setPowerPollInterval(std::chrono::milliseconds(500));

  DvrPowerDriver dvr;
  // Without a socket the driver keeps no target, so opening "DVR1:" fails with ENODEV.
  if (!options.devices.dvr1Socket.empty()) dvr.setTarget(dvrSocketTarget(options.devices.dvr1Socket));
  ScalerDriver scaler;
  scaler.setMissing(options.devices.scalerMissing);
  std::unique_ptr<PowerSource> power = platformPowerSource();

  plat::Screen screen;
  screen.install();
  int code = 0;
  {
    MainFrameSetup setup;
    setup.appName = kAppName;
    setup.comPath = options.devices.com9;
    setup.dvr = &dvr;
    setup.scaler = &scaler;
    setup.power = power.get();
    setup.version = {DASHLIFT_VERSION_MAJOR, DASHLIFT_VERSION_MINOR, DASHLIFT_VERSION_BUILD};
    CMainFrame frame(std::move(setup));
    if (!frame.Create()) {
      std::fprintf(stderr, "Dashlift: the window could not be created\n");
      return 1;
    }
    if (!options.screenshot.empty()) code = writeFirstPage(frame, screen, options.screenshot);
    else if (options.headless) code = runHeadless();
    else code = runWithDisplay(screen, options.scale);
  }
  plat::unpublishWindows();
  return code;
}
