/*
 * Joins the serial port, the frame parser and the dispatcher into the DVR link. init opens the
 * port under the send lock and starts the receive thread. That thread first calls sendQuery for
 * four commands, then reads, parses and dispatches frames. sendCommand builds and writes frames
 * under the same lock. deInit stops the thread with wake and join before it closes the port.
 */
#include "uart/uart.h"

#include <cerrno>

#include "log.h"
#include "plat/thread.h"

namespace dashlift {
namespace {

// Time-outs of the port: reads 50 ms per byte plus 50 ms, writes 10 ms per
// byte plus 1000 ms.
int readTimeoutMs(size_t bytes) { return static_cast<int>(50 * bytes + 50); }
// Example: a 9-byte frame gets 1090 ms to write; readTimeoutMs(1) is 100 ms.
int writeTimeoutMs(size_t bytes) { return static_cast<int>(10 * bytes + 1000); }

}  // namespace

// The parser callback runs on the thread that feeds the parser, which is the receive thread.
Uart::Uart(LinkListener* listener)
    : dispatcher_(listener, &state_), parser_([this](const FrameRecord& f) { dispatcher_.dispatch(f); }) {}

Uart::~Uart() { deInit(); }

bool Uart::init(const std::string& devicePath) {
  LogScope scope("UART_Init");
  {
    std::lock_guard lock(sendLock_);
    int error = 0;
    const char* call = "";
    // A port that is already open is kept, so calling init again only starts a thread if none is
    // running.
    if (!port_.isOpen() && !port_.open(devicePath, &error, &call)) {
      dlogFail("COM_Init", call, error, __FILE_NAME__, __LINE__);
      return false;
    }
  }
  if (!rx_.joinable()) {
    running_ = true;
    try {
      rx_ = plat::Thread("dvr-rx", [this] { receiveLoop(); });
    } catch (const std::system_error& e) {
      // The port stays open and init still returns true.
      running_ = false;
      DL_FAIL("UART_Init", "CreateThread()", e.code().value());
    }
  }
  return true;
}

void Uart::deInit() {
  LogScope scope("UART_DeInit");
  running_ = false;
  // The wake comes before the join, so a read waiting in poll returns at once instead of after its
  // time-out.
  port_.wake();
  rx_.join();  // no handler runs after this
  // The lock is taken after the join, so a send in progress finishes before the port closes.
  std::lock_guard lock(sendLock_);
  port_.close();
  // Drops any partial frame, so it cannot run on into bytes read after the next init.
  parser_.reset();
}

bool Uart::isOpen() const {
  std::lock_guard lock(sendLock_);
  return port_.isOpen();
}

bool Uart::sendCommand(uint16_t code, std::span<const uint8_t> payload) {
  uint8_t frame[kMaxFrame];
  // A payload over 64 bytes gives size 0 and is refused.
  const size_t size = buildFrame(kFrameToDvr, code, payload, frame);
  if (size == 0) {
    dlog("UART_SendCommand", "(0x%04X), payload of %zu bytes refused (at most %zu)", code, payload.size(), kMaxPayload);
    return false;
  }
  std::lock_guard lock(sendLock_);
  int error = 0;
  if (!port_.write(frame, size, writeTimeoutMs(size), &error)) {
    DL_FAIL("UART_SendCommand", "WriteFile()", error);
    return false;
  }
  return true;
}

void Uart::parseData(const uint8_t* bytes, int count) {
  if (!bytes || count <= 0) {
    dlog("UART_ParseData", "(!p_byRead || nSize<=0) fail!!!");
    return;
  }
  parser_.feed(std::span<const uint8_t>(bytes, static_cast<size_t>(count)));
}

void Uart::receiveLoop() {
  LogScope scope("ThreadProc_COM_Rx");
  for (uint16_t command : {kCmdRunningState, kCmdMode, kCmdFwUpgradeVersion, kCmdStorageCardStatus})
    sendQuery(command);
  uint8_t buffer[256];
  while (running_) {
    // Each wait lasts at most 100 ms, so running_ is checked at least that often even without a
    // wake.
    int n = port_.read(buffer, sizeof buffer, readTimeoutMs(1));
    if (n > 0) {
      parseData(buffer, n);
    } else if (n < 0 && running_) {
      // The other end hung up or the port failed: look again a little later
      // instead of spinning.
      plat::sleepMs(20);
    }
  }
}

}  // namespace dashlift
