// Tunora: the player program (options: Tunora --help).
// FILE opens as a file source; a second start hands it to the running
// instance and exits. --screenshot writes the frame once the main window has
// drawn its first frame, then ends the program.
#include <libxml/parser.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>
#include <vector>

#include "VexoCore.h"
#include "app/skin/image_cache.h"
#include "app/startup/app.h"
#include "app/startup/handover.h"
#include "app/startup/main_window_host.h"
#include "app/startup/startup_marks.h"
#include "controls/kit.h"
#include "plat/debug.h"
#include "plat/gfx/display_input.h"
#include "plat/gfx/sdl_display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/instance.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/removable_media.h"
#include "plat/window.h"
#include "zant/engine.h"

namespace {

using namespace tunora;

struct Options {
  bool headless = false;
  bool debug = false;
  bool help = false;
  bool version = false;
  std::string screenshot;
  int screenshotAfterSeconds = 0;
  int scale = 1;
  plat::String16 file;
  std::string error;  // what was wrong with the command line
};

// Exit codes of a run that could not start.
constexpr int kExitStartFailed = 1;
constexpr int kExitUsage = 2;
// Quit code of a run ended by a damaged skin image.
constexpr int kExitFilesCorrupt = 3;

constexpr char kUsage[] =
    "usage: Tunora [OPTION]... [FILE]\n"
    "Plays live one-segment TV and recorded transport streams.\n"
    "\n"
    "  FILE                  a stream to open; a second start hands it to the running player\n"
    "  --device-root DIR     folder that holds the device's files (settings, channel lists)\n"
    "  --storage-card DIR    folder that stands for the storage card; 'removable' takes the\n"
    "                        first volume mounted below /media or /run/media instead\n"
    "  --broadcast DIR       folder of transport-stream recordings played as live television\n"
    "  --headless            run without a display window\n"
    "  --screenshot PATH     write the screen to PATH once start-up settles, then exit\n"
    "  --screenshot-after S  write it S seconds (1 to 600) after start-up settled instead\n"
    "  --scenario FILE       the simulated broadcast the engine plays (an engine scenario file)\n"
    "  --scale 1|2           window scale on the display (default 1)\n"
    "  --debug               write diagnostic lines to standard error\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n";

int usageError(const std::string& error) {
  std::fprintf(stderr, "Tunora: %s\n%s", error.c_str(), kUsage);
  return kExitUsage;
}

// Before a skin is loaded the user sees the fixed English texts.
void showStartupError(const Options& o, const char* text, const char* caption, plat::StartupBoxIcon icon) {
  plat::showStartupErrorBox(text, caption, icon, !o.headless && o.screenshot.empty());
}

void silentXmlError(void*, const char*, ...) {}

// "--name VALUE" or "--name=VALUE"; advances i past a separate value.
bool optionWithValue(int argc, char** argv, int* i, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  const char* a = argv[*i];
  if (std::strcmp(a, name) == 0) {
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  if (std::strncmp(a, name, n) == 0 && a[n] == '=') {
    *value = a + n + 1;
    return true;
  }
  return false;
}

bool parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    std::string value;
    if (std::strcmp(a, "--headless") == 0) o->headless = true;
    else if (std::strcmp(a, "--debug") == 0) o->debug = true;
    else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) o->help = true;
    else if (std::strcmp(a, "--version") == 0) o->version = true;
    else if (optionWithValue(argc, argv, &i, "--screenshot", &value)) o->screenshot = value;
    else if (optionWithValue(argc, argv, &i, "--screenshot-after", &value)) {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > 600) {
        o->error = "--screenshot-after takes 1 to 600 seconds, not '" + value + "'";
        return false;
      }
      o->screenshotAfterSeconds = static_cast<int>(seconds);
    }
    // The engine reads the scenario named in the environment when it starts.
    else if (optionWithValue(argc, argv, &i, "--scenario", &value)) {
      std::error_code ec;
      const std::filesystem::path file = std::filesystem::absolute(value, ec);
      if (value.empty() || ec || !std::filesystem::is_regular_file(file, ec)) {
        o->error = "--scenario needs a file, not '" + value + "'";
        return false;
      }
      ::setenv("TUNORA_SCENARIO", file.c_str(), 1);
    }
    else if (optionWithValue(argc, argv, &i, "--scale", &value)) {
      if (value != "1" && value != "2") {
        o->error = "--scale takes 1 or 2, not '" + value + "'";
        return false;
      }
      o->scale = value[0] - '0';
    }
    // The engine's broadcast tuner reads the folder named in the environment.
    else if (optionWithValue(argc, argv, &i, "--broadcast", &value)) {
      std::error_code ec;
      const std::filesystem::path folder = std::filesystem::absolute(value, ec);
      if (value.empty() || ec || !std::filesystem::is_directory(folder, ec)) {
        o->error = "--broadcast needs a folder, not '" + value + "'";
        return false;
      }
      ::setenv("TUNORA_BROADCAST", folder.c_str(), 1);
    }
    // Read by the path set-up.
    else if (optionWithValue(argc, argv, &i, "--device-root", &value) ||
             optionWithValue(argc, argv, &i, "--storage-card", &value)) {
      if (value.empty()) {
        o->error = std::string(a) + " needs a folder";
        return false;
      }
    } else if (a[0] == '-' && a[1] == '-') {
      const bool known = std::strcmp(a, "--screenshot") == 0 || std::strcmp(a, "--scale") == 0 ||
                         std::strcmp(a, "--device-root") == 0 || std::strcmp(a, "--storage-card") == 0 ||
                         std::strcmp(a, "--broadcast") == 0 || std::strcmp(a, "--screenshot-after") == 0 ||
                         std::strcmp(a, "--scenario") == 0;
      o->error = known ? std::string(a) + " needs a value" : "unknown option " + std::string(a);
      return false;
    } else if (o->file.empty()) {
      o->file = plat::utf8ToUtf16(a);
    } else {
      o->error = "only one file can be opened";
      return false;
    }
  }
  return true;
}

// A file named by its host path inside the device root or on the card opens
// by its device path; anything else is taken as a device path already.
plat::String16 deviceFileArgument(const plat::String16& file) {
  if (file.empty()) return file;
  std::error_code ec;
  const std::filesystem::path host(plat::utf16ToUtf8(file));
  if (host.is_absolute() && std::filesystem::exists(host, ec))
    if (auto device = plat::toDevicePath(std::filesystem::absolute(host, ec))) return *device;
  return file;
}

// The device root must be a folder the program can write; say which host
// folder is wrong before anything tries to use it.
bool deviceRootUsable(std::string* problem) {
  const std::filesystem::path root = plat::currentPathConfig().deviceRoot;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    *problem = "the device root " + root.string() +
               (std::filesystem::exists(root, ec) ? " is not a folder" : " cannot be created");
    return false;
  }
  if (::access(root.c_str(), W_OK | X_OK) != 0) {
    *problem = "the device root " + root.string() + " cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// Writes the composed frame; 0, or 1 with a line on standard error.
int writeFrame(plat::Screen& screen, const std::string& path) {
  const plat::Status st = screen.writeScreenshot(path);
  if (plat::failed(st)) {
    std::fprintf(stderr, "Tunora: cannot write %s (%s)\n", path.c_str(), plat::statusName(st));
    return 1;
  }
  startupMark("screenshot");
  std::printf("wrote %s\n", path.c_str());
  std::fflush(stdout);
  return 0;
}

// Runs the loop until the main window has drawn (and a file given at start
// shows its first picture), then writes the frame.
int runUntilFirstFrame(CDTVPlayerApp& app, plat::Screen& screen, const std::string& path, int afterSeconds) {
  // A modal window at start (a question that nobody answers here) is what the
  // screen shows: it is written from inside the window's own loop once that
  // loop has nothing left to do, and the program ends.
  std::optional<int> written;
  bool painted = false;
  const auto markPainted = [&painted] {
    if (!painted) startupMark("first_paint");
    painted = true;
  };
  using Clock = std::chrono::steady_clock;
  // With a wait asked for, the screen is written that long after start-up
  // settled (a modal window at start counts as settled).
  std::optional<Clock::time_point> settled;
  const auto waited = [&] {
    if (!settled) settled = Clock::now();
    return Clock::now() - *settled >= std::chrono::seconds(afterSeconds);
  };
  plat::setModalIdleHook([&] {
    if (written) return;
    if (afterSeconds > 0 && !waited()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    markPainted();
    screen.compose();
    startupMark("first_frame");
    written = writeFrame(screen, path);
    plat::postQuitMessage(0);
  });
  // Once the window has drawn, a source that is starting gets a few seconds
  // more to bring its first picture.
  const auto deadline = Clock::now() + std::chrono::seconds(30 + afterSeconds);
  std::optional<Clock::time_point> drawn;
  while (Clock::now() < deadline) {
    if (plat::pumpPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (plat::quitRequested()) break;
    if (!app.mainWindow() || plat::needsPaint(app.mainWindow()->window())) continue;
    if (!drawn) {
      drawn = Clock::now();
      markPainted();
    }
    if (!app.mainWindow()->waitingForPicture() || Clock::now() - *drawn > std::chrono::seconds(5)) {
      if (afterSeconds == 0 || waited()) break;
    }
  }
  plat::setModalIdleHook({});
  if (written) return *written;
  markPainted();
  plat::pumpPendingMessages();
  screen.compose();
  startupMark("first_frame");
  if (!app.mainWindow()) {
    std::fprintf(stderr, "Tunora: the tuner devices were not collected\n");
    return 1;
  }
  return writeFrame(screen, path);
}

int runWithDisplay(CDTVPlayerApp& app, plat::Screen& screen, int scale) {
  std::string error;
  auto display = plat::SdlDisplay::open(plat::screenSize(), scale, "Tunora", &error);
  if (!display) {
    std::fprintf(stderr, "Tunora: %s\n", error.c_str());
    return app.runMessageLoop();
  }
  // Modal windows (dialogs, message boxes) run their own loops: they read
  // the display and show frames through the idle hook.
  plat::setModalIdleHook([&display, &screen] {
    // Input goes into the queue; the modal loop takes it from there.
    display->wait(16, [](const plat::DisplayEvent& e) { plat::deliverDisplayEvent(e); });
    screen.compose();
    display->present(screen.frame());
  });
  int code = 0;
  for (;;) {
    display->wait(16, [](const plat::DisplayEvent& e) { plat::deliverDisplayEvent(e); });
    plat::Message msg;
    bool quit = false;
    while (plat::peekMessage(&msg)) {
      if (msg.message == plat::kMsgQuit) {
        code = static_cast<int>(msg.wParam);
        quit = true;
        break;
      }
      if (app.accelerators().translate(msg)) continue;
      plat::translateMessage(msg);
      plat::dispatchMessage(msg);
    }
    if (quit) break;
    screen.compose();
    display->present(screen.frame());
  }
  plat::setModalIdleHook({});
  return code;
}

}  // namespace

// Where the skin pictures' decoded pixels are kept between runs.
constexpr char16_t kDecodedPicturesFolder[] = u"\\Application Data\\Norvale\\Ondavue\\Pictures";

int main(int argc, char** argv) {
  startupMark("main");
  // Pictures (window surfaces, decoded skin images, video frames) of 128 KiB
  // and more get mappings of their own, given back to the system when freed.
  // glibc would raise this threshold after the first such free and keep the
  // freed pictures of closed windows and start-up work in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  Options options;
  if (!parseOptions(argc, argv, &options)) return usageError(options.error);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("Tunora %s\n", plat::utf16ToUtf8(kApplicationVersion).c_str());
    return 0;
  }
  // Diagnostic lines stay off the terminal unless asked for.
  const char* debugEnv = std::getenv("TUNORA_DEBUG");
  if (!options.debug && !(debugEnv && debugEnv[0] && std::strcmp(debugEnv, "0") != 0))
    plat::setDebugSink([](std::string_view) {});
  logMemoryStatus();

  std::vector<std::string> args(argv, argv + argc);
  plat::configurePaths(plat::defaultPathConfig(args));
  std::string problem;
  if (!deviceRootUsable(&problem)) {
    std::fprintf(stderr, "Tunora: %s\n", problem.c_str());
    return kExitStartFailed;
  }
  options.file = deviceFileArgument(options.file);
  startupMark("paths");

  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silentXmlError);

  // The engine library and both factories must be there.
  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  if (!engine || !engine->function<ZantCreateMediaPlayerFn>("CoCreateZNMediaPlayer") ||
      !engine->function<ZantCreateDeviceManagerFn>("CoCreateZNSourceDeviceManager")) {
    engine.reset();
    showStartupError(options, kTextSdkMissing, "ERROR", plat::StartupBoxIcon::Exclamation);
    return kExitStartFailed;
  }
  startupMark("engine_module");

  auto instanceLock = std::make_unique<plat::SingleInstanceLock>(kInstanceMutexName);
  if (!instanceLock->held()) {
    plat::publishWindows();
    const bool handedOver = handOverToRunningInstance(options.file);
    if (options.screenshot.empty()) return 0;
    // The screen belongs to the running player: no picture can be taken here.
    if (handedOver)
      std::fprintf(stderr, "Tunora: another Tunora is running; %s was handed to it and %s was not written\n",
                   plat::utf16ToUtf8(options.file).c_str(), options.screenshot.c_str());
    else
      std::fprintf(stderr, "Tunora: another Tunora is running; %s was not written\n", options.screenshot.c_str());
    return kExitStartFailed;
  }
  plat::publishWindows();
  startupMark("single_instance");
  // With removable media as the card, the card comes and goes with the mounts.
  std::unique_ptr<plat::RemovableMediaWatcher> removableMedia;
  if (plat::currentPathConfig().removableMediaCard) {
    removableMedia = std::make_unique<plat::RemovableMediaWatcher>();
    if (!removableMedia->start()) std::fprintf(stderr, "Tunora: removable media cannot be followed\n");
  }

  std::string reason;
  if (!options.headless && options.screenshot.empty() && !plat::displayAvailable(&reason)) {
    std::fprintf(stderr, "Tunora: %s; running headless\n", reason.c_str());
    options.headless = true;
  }
  plat::Screen screen;
  screen.install();
  skin::imageCache().setEnabled(true);
  skin::imageCache().clear();
  // Skin pictures decoded once are kept in the user's data between runs.
  if (auto folder = plat::toHostPath(kDecodedPicturesFolder)) skin::imageCache().setDecodedFolder(*folder);
  // A skin image that exists but does not decode means a damaged install:
  // say so and end through the normal shutdown, so the user's data is saved.
  skin::imageCache().setCorruptHandler([&options](plat::StringView16 path) {
    plat::debugPrintf("skin image %s does not decode\n", plat::utf16ToUtf8(path).c_str());
    showStartupError(options, kTextFilesCorrupt, "Error!", plat::StartupBoxIcon::None);
    plat::postQuitMessage(kExitFilesCorrupt);
  });

  int code = 0;
  {
    CDTVPlayerApp app(createMainWindow);
    startupMark("app_objects");
    if (!app.initialize()) {
      instanceLock.reset();
      skin::imageCache().clear();
      showStartupError(options, kTextFilesCorrupt, "Error!", plat::StartupBoxIcon::None);
      plat::unpublishWindows();
      xmlCleanupParser();
      return kExitStartFailed;
    }
    startupMark("app_initialize");
    app.setPendingFile(handoverText(options.file));
    app.startDevices();
    startupMark("start_devices");
    if (!options.screenshot.empty()) code = runUntilFirstFrame(app, screen, options.screenshot, options.screenshotAfterSeconds);
    else if (options.headless) code = app.runMessageLoop();
    else code = runWithDisplay(app, screen, options.scale);
    app.shutdown(code);
    instanceLock.reset();
  }
  skin::imageCache().clear();
  plat::unpublishWindows();
  xmlCleanupParser();
  return code;
}
