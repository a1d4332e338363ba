// Where the power detector learns about external power: the platform's power
// supply status (sysfs, simulated otherwise) and its change notifications.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace dashlift {

struct AcStatus {
  uint8_t acLine = 1;         // 0 offline, 1 online, 255 unknown
  uint8_t batteryFlag = 0x80; // the platform's battery flag byte
  bool operator==(const AcStatus&) const = default;
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // The current status; false (with an errno value) when it cannot be read.
  virtual bool read(AcStatus* out, int* error) = 0;
  // onChange is called (on any thread) after every change until the returned
  // watch is destroyed; destroying it waits for a call in flight.
  virtual std::shared_ptr<void> watch(std::function<void()> onChange) = 0;
};

// The platform's power supply status.
std::unique_ptr<PowerSource> platformPowerSource();

// A source switched by hand (tests, and the tool without a power supply).
class SimulatedPowerSource : public PowerSource {
 public:
  bool read(AcStatus* out, int* error) override;
  std::shared_ptr<void> watch(std::function<void()> onChange) override;
  void set(AcStatus status);  // tells the watchers
  void failReads(int error);  // 0 ends it

 private:
  struct Watchers;
  std::mutex mutex_;
  AcStatus status_;
  int readError_ = 0;
  std::shared_ptr<Watchers> watchers_;
};

}  // namespace dashlift
