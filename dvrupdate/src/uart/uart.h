// The serial link to the DVR: the port, the receive thread with the frame
// parser and the dispatch to handlers, and the commands the tool sends.
//
// Life: init() opens and configures the port and starts the receive thread,
// which first asks the DVR for its running state, mode, firmware version and
// card status. deInit() stops the thread (it wakes from its wait and is
// joined) before the port is closed, so no handler runs once deInit returns:
// the listener may go away after that.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "plat/thread.h"
#include "uart/dispatch.h"
#include "uart/frame.h"
#include "uart/serial_port.h"

namespace dashlift {

class Uart {
 public:
  explicit Uart(LinkListener* listener);
  ~Uart();
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // UART_Init: true when the port is open and configured (also when only the
  // thread could not start, which is logged).
  bool init(const std::string& devicePath);
  // UART_DeInit: stops the receive thread, then closes the port. Idempotent.
  void deInit();
  bool isOpen() const;

  // UART_SendCommand: one frame of type 0x10 in one write. False when the
  // payload is longer than 64 bytes, the port is closed or the write fails.
  bool sendCommand(uint16_t code, std::span<const uint8_t> payload);
  bool sendQuery(uint16_t command) {
    const uint8_t zero = 0;
    return sendCommand(static_cast<uint16_t>(command | kQueryBit), std::span<const uint8_t>(&zero, 1));
  }
  // UART_ParseData: feeds received bytes to the parser (receive thread, or tests).
  void parseData(const uint8_t* bytes, int count);

  LinkState& state() { return state_; }
  Dispatcher& dispatcher() { return dispatcher_; }

 private:
  void receiveLoop();  // ThreadProc_COM_Rx

  LinkState state_;
  Dispatcher dispatcher_;
  FrameParser parser_;
  mutable std::mutex sendLock_;  // frame building, writing, opening and closing
  SerialPort port_;
  std::atomic<bool> running_{false};
  plat::Thread rx_;
};

}  // namespace dashlift
