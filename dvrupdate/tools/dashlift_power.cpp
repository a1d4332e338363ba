// dashlift-power: switches the external power that Dashlift sees, and sends
// the device's power requests.
//   dashlift-power ac on|off [--folder DIR]
//       writes DIR/AC/type ("Mains") and DIR/AC/online; DIR defaults to
//       <sim dir>/power_supply. Start Dashlift with --power-supply DIR.
//   dashlift-power suspend|resume|off
//       signals the device-wide request event and waits up to 3 s for the
//       acknowledgement broadcasts of the programs that handle it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/device_map.h"
#include "plat/sync.h"
#include "plat/window.h"
#include "power/power_names.h"

namespace {

using namespace dashlift;
namespace fs = std::filesystem;

// Exit status 2 marks a bad command line, apart from 1 for an I/O or setup failure and 3 for no
// acknowledgement.
int usage() {
  std::fprintf(stderr, "usage: dashlift-power ac on|off [--folder DIR]\n       dashlift-power suspend|resume|off\n");
  return 2;
}

// An empty folder falls back to the simulated device directory. online is written to a temporary
// file and then renamed over the real one, so a reader sees either the old value or the new one,
// never a partial file. ec is examined only after the rename, which sets it anew.
int switchAc(bool on, fs::path folder) {
  if (folder.empty()) folder = simDeviceDir() / "power_supply";
  std::error_code ec;
  fs::create_directories(folder / "AC", ec);
  std::ofstream(folder / "AC" / "type") << "Mains\n";
  std::ofstream online(folder / "AC" / "online.tmp");
  online << (on ? "1\n" : "0\n");
  online.close();
  fs::rename(folder / "AC" / "online.tmp", folder / "AC" / "online", ec);
  if (ec) {
    std::fprintf(stderr, "dashlift-power: cannot write %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("external power %s in %s (Dashlift --power-supply %s)\n", on ? "on" : "off", folder.c_str(), folder.c_str());
  return 0;
}

// Publishes the window registry, registers the acknowledgement message, and creates a window that
// counts acknowledgements. It then sets the named event and pumps messages until a 3 s timer ends
// the loop. The result is 0 if at least one program answered and 3 if none did.
int request(const char* eventName, const char* ackName) {
  if (!plat::publishWindows()) {
    std::fprintf(stderr, "dashlift-power: the other programs cannot be reached\n");
    return 1;
  }
  const uint32_t ack = plat::registerMessage(ackName);
  int heard = 0;
  plat::registerClass({u"DashliftPowerTool", 0,
                       [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
                         // Each broadcast of the registered message adds one, so several handling
                         // programs give several acknowledgements.
                         if (m == ack) ++heard;
                         if (m == plat::kMsgTimer) plat::postQuitMessage(0);
                         return plat::defaultWindowProc(w, m, wp, lp);
                       },
                       {}});
  plat::CreateWindowParams params;
  params.className = u"DashliftPowerTool";
  plat::Window w = plat::createWindow(params);
  auto event = plat::NamedEvent::openShared(eventName);
  if (!w || !event) {
    std::fprintf(stderr, "dashlift-power: cannot open %s\n", eventName);
    return 1;
  }
  event->event().set();
  // Timer 1 fires after 3000 ms, and the window procedure then posts quit, which ends the message
  // loop below.
  plat::setTimer(w, 1, 3000);
  plat::Message msg;
  while (plat::getMessage(&msg)) plat::dispatchMessage(msg);
  plat::destroyWindow(w);
  plat::unpublishWindows();
  std::printf("%s: %d acknowledgement(s) \"%s\"\n", eventName, heard, ackName);
  return heard > 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  // "ac" accepts exactly argc 3 (ac on|off) or argc 5 (with --folder DIR); for example, argc 4
  // goes to usage.
  if (verb == "ac" && argc >= 3) {
    fs::path folder;
    if (argc == 5 && std::strcmp(argv[3], "--folder") == 0) folder = argv[4];
    else if (argc != 3) return usage();
    if (std::strcmp(argv[2], "on") == 0) return switchAc(true, folder);
    if (std::strcmp(argv[2], "off") == 0) return switchAc(false, folder);
    return usage();
  }
  // suspend, resume and off take no further arguments.
  if (argc != 2) return usage();
  if (verb == "suspend") return request(kSuspendRequestEvent, kSuspendAckMessage);
  if (verb == "resume") return request(kResumeRequestEvent, kResumeAckMessage);
  if (verb == "off") return request(kPowerOffRequestEvent, kPowerOffAckMessage);
  return usage();
}
