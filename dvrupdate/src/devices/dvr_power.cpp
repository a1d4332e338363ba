#include "devices/dvr_power.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dashlift {

// The call is logged before the checks, so failed opens appear in the log too. It fails with
// ENODEV when the device is marked missing or has no target.
bool DvrPowerDriver::open(int* error) {
  std::lock_guard lock(mutex_);
  calls_.add("open");
  if (missing_ || !target_) {
    *error = ENODEV;
    return false;
  }
  open_ = true;
  return true;
}

bool DvrPowerDriver::control(uint32_t code, std::span<const uint8_t> input, int* error) {
  Target target;
  {
    std::lock_guard lock(mutex_);
    char entry[64];
    // Example: code 0x881 with input {2} is logged as "control 0x881 [02]".
    std::snprintf(entry, sizeof entry, "control 0x%X [", code);
    std::string text = entry;
    for (size_t i = 0; i < input.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%s%02X", i ? " " : "", input[i]);
      text += entry;
    }
    calls_.add(text + "]");
    // The checks run in this order: not open gives EBADF, then the injected error, then anything
    // other than the one power-cycle request gives EINVAL.
    if (!open_) {
      *error = EBADF;
      return false;
    }
    if (controlError_) {
      *error = controlError_;
      return false;
    }
    if (code != kDvrPowerCycleCode || input.size() != 1 || input[0] != kDvrPowerCycleInput) {
      *error = EINVAL;
      return false;
    }
    // Takes a copy, so a setTarget that runs while the DVR is being cycled does not change the
    // callback in use.
    target = target_;
  }
  return target(error);  // outside the lock: the DVR may take a moment
}

void DvrPowerDriver::close() {
  std::lock_guard lock(mutex_);
  calls_.add("close");
  open_ = false;
}

void DvrPowerDriver::setTarget(Target target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

void DvrPowerDriver::setMissing(bool missing) {
  std::lock_guard lock(mutex_);
  missing_ = missing;
}

void DvrPowerDriver::failControlWith(int error) {
  std::lock_guard lock(mutex_);
  controlError_ = error;
}

DvrPowerDriver::Target dvrSocketTarget(std::string socketPath) {
  return [path = std::move(socketPath)](int* error) -> bool {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as sun_path is rejected.
    if (path.size() >= sizeof addr.sun_path) {
      *error = ENAMETOOLONG;
      return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      *error = errno;
      return false;
    }
    // An unnamed socket of our own cannot get the answer; bind to an
    // abstract address so the tool can reply.
    sockaddr_un self{};
    self.sun_family = AF_UNIX;
    // The value-initialised first byte stays NUL, which makes this an abstract address. The pid in
    // the name keeps two tool processes apart.
    std::snprintf(self.sun_path + 1, sizeof self.sun_path - 1, "dashlift-dvr1-%d", getpid());
    // The length covers the leading NUL plus the name, with no trailing NUL, because abstract
    // names are matched by exact length.
    socklen_t selfLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(self.sun_path + 1));
    bool ok = false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&self), selfLen) == 0 &&
        sendto(fd, "power-cycle", 11, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 11) {
      pollfd pfd{fd, POLLIN, 0};
      char reply[16] = {};
      // At most 15 bytes are read, so the reply stays NUL-terminated. Anything other than exactly
      // "ok", or no reply within 1000 ms, gives ETIMEDOUT.
      if (poll(&pfd, 1, 1000) == 1 && recv(fd, reply, sizeof reply - 1, 0) > 0 && std::strcmp(reply, "ok") == 0) ok = true;
      else *error = ETIMEDOUT;
    } else {
      *error = errno;
    }
    ::close(fd);
    return ok;
  };
}

}  // namespace dashlift
