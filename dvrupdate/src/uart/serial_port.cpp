/*
 * Wraps a termios serial device with poll-based time-outs and an eventfd that can interrupt reads.
 * open configures raw 8N1 at 460800 baud with non-blocking I/O. read polls the device and the
 * eventfd together and returns 0 when woken, and write loops until every byte is out or a deadline
 * passes. The eventfd lasts for the object's whole life, across close and reopen.
 */
#include "uart/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace dashlift {

// If eventfd fails, wakeFd_ stays negative: read then polls only the device, and wake does
// nothing.
SerialPort::SerialPort() { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

SerialPort::~SerialPort() {
  close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool SerialPort::open(const std::string& path, int* error, const char** failedCall) {
  close();
  // Stores errno and the failing step's name, then closes the descriptor, so a failed open leaves
  // the port closed.
  auto fail = [&](const char* call) {
    *error = errno;
    *failedCall = call;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  };
  // An existing device only; no controlling terminal; not shared.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return fail("CreateFile()");
  // When another process holds the lock, the result is reported as EBUSY instead of EWOULDBLOCK.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return fail("CreateFile()");
  }
  ioctl(fd_, TIOCEXCL);  // refused by some drivers; the lock above still holds
  termios tio {};
  if (tcgetattr(fd_, &tio) != 0) return fail("GetCommState()");
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  if (cfsetispeed(&tio, B460800) != 0 || cfsetospeed(&tio, B460800) != 0) return fail("SetCommState()");
  // Reads never block in the driver: the waits are ours, in poll().
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return fail("SetCommState()");
  // Discards bytes that were queued before the port was configured.
  tcflush(fd_, TCIOFLUSH);
  return true;
}

void SerialPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int SerialPort::read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (fd_ < 0) return -1;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int r = poll(fds, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
  // A signal counts as a time-out.
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  // A wake takes precedence over data: the counter is drained so the next read waits again, and
  // any pending data stays for that read.
  if (wakeFd_ >= 0 && (fds[1].revents & POLLIN)) {
    uint64_t count;
    [[maybe_unused]] ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
    return 0;
  }
  if (fds[0].revents & POLLIN) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    return static_cast<int>(n);
  }
  // Hang-up or error flags without POLLIN end up here.
  return -1;  // hang-up or error without data
}

bool SerialPort::write(const uint8_t* data, size_t size, int timeoutMs, int* error) {
  if (fd_ < 0) {
    *error = EBADF;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // A zero count or EAGAIN means the driver's buffer is full: wait for room, up to the time that
    // is left.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      *error = errno;
      return false;
    }
    // The deadline covers the whole write, not each chunk.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      *error = ETIMEDOUT;
      return false;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    // The poll result is ignored; the loop retries the write and checks the deadline again.
    poll(&pfd, 1, static_cast<int>(left));
  }
  return true;
}

void SerialPort::wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  // The eventfd counter accumulates, so a wake before a read stays pending until that read drains
  // it.
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace dashlift
