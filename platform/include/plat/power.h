// Power supply status: the battery level, whether it charges, and whether
// external power (the AC line) is connected.
//
// On Linux the figures come from /sys/class/power_supply: entries of type
// "Battery" give "capacity" (or energy_now/energy_full, charge_now/charge_full)
// and "status"; entries of type "Mains" or "USB" give "online". Several
// batteries combine into one level weighted by their full energy (plain
// average when no energy figures exist); the AC line is online when any mains
// or USB supply is. A machine without such entries (a desktop, a container)
// gets a simulated device: external power on, battery full, not charging.
//
// Tests replace the source: setSimulatedPowerStatus forces a status (and tells
// watchers at once), setPowerSupplyFolder reads a fixture folder instead of
// the system's.
//
// Watching: watchPowerStatus registers a listener called with the new status
// whenever it changes. While anyone watches, one thread re-reads the status
// every pollInterval (the kernel does not signal sysfs changes to plain
// readers); checkPowerStatusNow re-reads at once. Listeners run on that thread
// or on the thread that caused the check, never under a platform lock;
// dropping the watch waits for a call in flight (except from inside that
// listener itself).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace plat {

enum class AcLine : uint8_t { Offline = 0, Online = 1, Unknown = 255 };

// Battery flag byte (as broadcast to other programs with the AC line byte).
inline constexpr uint8_t kBatteryFlagHigh = 0x01;      // above 66 %
inline constexpr uint8_t kBatteryFlagLow = 0x02;       // below 33 %
inline constexpr uint8_t kBatteryFlagCritical = 0x04;  // below 5 %
inline constexpr uint8_t kBatteryFlagCharging = 0x08;
inline constexpr uint8_t kBatteryFlagNoBattery = 0x80;
inline constexpr uint8_t kBatteryFlagUnknown = 0xFF;

inline constexpr uint8_t kBatteryPercentUnknown = 255;

struct PowerStatus {
  AcLine acLine = AcLine::Unknown;
  bool batteryPresent = false;
  uint8_t batteryPercent = kBatteryPercentUnknown;  // 0..100, or unknown
  bool charging = false;
  bool simulated = false;  // no real power supply was found

  uint8_t batteryFlag() const;
  bool operator==(const PowerStatus&) const = default;
};

// The simulated device's status: external power on, battery full.
PowerStatus simulatedPowerStatus();

// Reads a power_supply folder; nullopt when it is missing or holds no
// battery, mains or USB supply (the caller then simulates).
std::optional<PowerStatus> readPowerSupplyFolder(const std::filesystem::path& folder);

// The current status (forced, from the folder, or simulated).
PowerStatus powerStatus();
// True when external power is connected (AC line online).
bool acLineOnline();

// Test hooks. A forced status wins over the folder; nullopt ends the forcing.
// Both re-check at once so watchers see the change before the call returns.
void setSimulatedPowerStatus(std::optional<PowerStatus> status);
// Empty path restores /sys/class/power_supply.
void setPowerSupplyFolder(std::filesystem::path folder);

using PowerListener = std::function<void(const PowerStatus&)>;

// Keeps a listener registered; destroying it unregisters.
class PowerWatch {
 public:
  PowerWatch() = default;
  ~PowerWatch();
  PowerWatch(PowerWatch&& other) noexcept;
  PowerWatch& operator=(PowerWatch&& other) noexcept;
  PowerWatch(const PowerWatch&) = delete;
  PowerWatch& operator=(const PowerWatch&) = delete;
  void reset();
  explicit operator bool() const { return id_ != 0; }

 private:
  friend PowerWatch watchPowerStatus(PowerListener listener);
  explicit PowerWatch(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

// Registers listener; it is not called for the status at registration (read
// powerStatus() for that), only for later changes.
[[nodiscard]] PowerWatch watchPowerStatus(PowerListener listener);
// Re-reads the status and tells the watchers when it changed.
void checkPowerStatusNow();
// Time between reads while watched (default 2 s).
void setPowerPollInterval(std::chrono::milliseconds interval);

}  // namespace plat
