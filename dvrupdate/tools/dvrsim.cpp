// dvrsim: a simulated dash-cam DVR for the update tool. It opens a
// pseudo-terminal, links its line to <sim dir>/COM9 (see Dashlift's device
// map) and listens for the "DVR1:" power cycle on <sim dir>/DVR1.sock, so
// Dashlift started afterwards finds both. Commands on standard input (and as
// datagrams on the socket):
//   card-in [VERSION]   a card with the firmware file (of that version)
//   card-in-empty       a card without the firmware file
//   card-out            the card is taken out
//   card-broken         the DVR reports a broken card
//   power-cycle         as the DVR1 request
//   mute | unmute       the DVR stops or starts answering
//   version full|short|none   how the firmware reports its version
//   stall PERCENT       the next update stops reporting at that percent
//   quit
//   dvrsim [--version TEXT] [--boot-ms N] [--step-ms N] [--progress-ms N]
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/device_map.h"
#include "sim/sim_dvr.h"
#include "uart/dispatch.h"

namespace {

using namespace dashlift;
namespace fs = std::filesystem;

std::string command(sim::SimDvr& dvr, const std::string& line, bool* quit) {
  std::istringstream in(line);
  std::string verb, arg;
  in >> verb >> arg;
  if (verb == "card-in") dvr.insertCard({true, arg.empty() ? "14.12.01.V0.02.00" : arg});
  else if (verb == "card-in-empty") dvr.insertCard({false, ""});
  else if (verb == "card-out") dvr.removeCard();
  else if (verb == "card-broken") dvr.setCardState(kCardBroken, 0);
  else if (verb == "power-cycle") dvr.powerCycle();
  else if (verb == "mute") dvr.setMute(true);
  else if (verb == "unmute") dvr.setMute(false);
  else if (verb == "version" && arg == "full") dvr.setVersionReply(sim::VersionReply::Full);
  else if (verb == "version" && arg == "short") dvr.setVersionReply(sim::VersionReply::Short);
  else if (verb == "version" && arg == "none") dvr.setVersionReply(sim::VersionReply::None);
  else if (verb == "stall" && !arg.empty()) dvr.setStallAtPercent(std::atoi(arg.c_str()));
  else if (verb == "quit") *quit = true;
  else if (verb.empty()) return "";
  else return "unknown command: " + line;
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimDvrConfig config;
  for (int i = 1; i < argc; ++i) {
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (std::strcmp(argv[i], "--version") == 0) config.version = next();
    else if (std::strcmp(argv[i], "--boot-ms") == 0) config.bootMs = std::atoi(next());
    else if (std::strcmp(argv[i], "--step-ms") == 0) config.stepMs = std::atoi(next());
    else if (std::strcmp(argv[i], "--progress-ms") == 0) config.progressMs = std::atoi(next());
    else {
      std::fprintf(stderr, "usage: dvrsim [--version TEXT] [--boot-ms N] [--step-ms N] [--progress-ms N]\n");
      return 2;
    }
  }
  if (config.version.size() != kVersionTextLength) {
    std::fprintf(stderr, "dvrsim: a version text has %zu characters (like %s)\n", kVersionTextLength, kDefaultVersionText);
    return 2;
  }
  sim::PtyPair pty;
  if (!pty.open()) {
    std::perror("dvrsim: no pseudo-terminal");
    return 1;
  }
  const fs::path dir = simDeviceDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::permissions(dir, fs::perms::owner_all, ec);
  const fs::path link = dir / "COM9", socketPath = dir / "DVR1.sock";
  fs::remove(link, ec);
  fs::create_symlink(pty.slavePath, link, ec);
  if (ec) {
    std::fprintf(stderr, "dvrsim: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
    return 1;
  }
  int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  unlink(socketPath.c_str());
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("dvrsim: control socket");
    return 1;
  }
  sim::SimDvr dvr(pty.master, config);
  std::printf("dvrsim: DVR on %s (linked as %s), DVR1 requests on %s\n", pty.slavePath.c_str(), link.c_str(),
              socketPath.c_str());
  std::fflush(stdout);

  bool quit = false;
  bool stdinOpen = true;
  while (!quit) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char buffer[256] = {};
      sockaddr_un from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = recvfrom(sock, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n > 0) {
        std::string reply = command(dvr, std::string(buffer, static_cast<size_t>(n)), &quit);
        if (fromLen > sizeof(sa_family_t))
          sendto(sock, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        std::printf("dvrsim: %s -> %s\n", buffer, reply.c_str());
        std::fflush(stdout);
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      std::string line;
      if (!std::getline(std::cin, line)) {
        stdinOpen = false;
        continue;
      }
      std::string reply = command(dvr, line, &quit);
      if (!reply.empty()) std::printf("%s\n", reply.c_str());
      std::fflush(stdout);
    }
  }
  unlink(socketPath.c_str());
  fs::remove(link, ec);
  close(sock);
  return 0;
}
