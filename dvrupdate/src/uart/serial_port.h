// A serial port over termios: opened for reading and writing by this process
// alone (an advisory lock and the terminal's exclusive mode), raw 8N1 at
// 460,800 baud with no flow control by characters, no CR/LF translation and
// no echo. Other line settings stay as the driver has them. Time-outs are
// waits in poll(); a wake() ends a read that is waiting, so the receive
// thread stops at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dashlift {

inline constexpr int kSerialBaud = 460800;

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // False on failure, with the errno value and the name of the step that
  // failed ("CreateFile()", "GetCommState()", "SetCommState()",
  // "SetCommTimeouts()") for the log.
  bool open(const std::string& path, int* error, const char** failedCall);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Waits up to timeoutMs for data, then reads what is there (at most
  // capacity). Returns the count, 0 on time-out or wake(), -1 on error.
  int read(uint8_t* buffer, size_t capacity, int timeoutMs);
  // Writes every byte within timeoutMs; false (errno in *error) otherwise.
  bool write(const uint8_t* data, size_t size, int timeoutMs, int* error);
  // Ends a read that waits now or starts before the next read returns.
  void wake();

 private:
  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd
};

}  // namespace dashlift
