// Power supply status from sysfs, simulated where there is none, with watchers.
#include "plat/power.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "plat/thread.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

const fs::path kSystemFolder = "/sys/class/power_supply";
constexpr size_t kMaxAttributeBytes = 256;
constexpr size_t kMaxSupplies = 64;

// One attribute file's first line, trimmed; nullopt when it cannot be read.
std::optional<std::string> readAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxAttributeBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (const size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
  return text;
}

std::optional<int64_t> readNumber(const fs::path& file) {
  const std::optional<std::string> text = readAttribute(file);
  if (!text || text->empty()) return std::nullopt;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || ptr != text->data() + text->size()) return std::nullopt;
  return value;
}

bool isExternalSupply(const std::string& type) {
  return type == "Mains" || type.starts_with("USB") || type == "Wireless" || type == "BrickID";
}

struct BatteryReading {
  std::optional<double> percent;
  std::optional<double> fullEnergy;  // weight when combining batteries
  std::string status;
};

BatteryReading readBattery(const fs::path& dir) {
  BatteryReading b;
  b.status = readAttribute(dir / "status").value_or("");
  // Energy (µWh) or charge (µAh) figures, whichever the driver gives.
  for (const char* kind : {"energy", "charge"}) {
    const std::string k = kind;
    const std::optional<int64_t> now = readNumber(dir / (k + "_now"));
    const std::optional<int64_t> full = readNumber(dir / (k + "_full"));
    if (now && full && *full > 0 && *now >= 0) {
      b.fullEnergy = static_cast<double>(*full);
      b.percent = std::min(100.0, 100.0 * static_cast<double>(*now) / static_cast<double>(*full));
      break;
    }
  }
  if (const std::optional<int64_t> capacity = readNumber(dir / "capacity"))
    b.percent = static_cast<double>(std::clamp<int64_t>(*capacity, 0, 100));
  return b;
}

// ---- the source and the watchers ----

struct Listener {
  PowerListener fn;
  int calls = 0;                 // calls in flight
  std::thread::id callingThread;  // the thread of the last call in flight
};

struct PowerState {
  std::mutex mutex;
  std::condition_variable changed;  // listener calls finished, or the poller should wake
  std::optional<PowerStatus> forced;
  fs::path folder = kSystemFolder;
  std::map<uint64_t, std::shared_ptr<Listener>> listeners;
  uint64_t nextId = 1;
  std::optional<PowerStatus> last;  // as last told to watchers
  std::chrono::milliseconds interval{2000};
  uint64_t pollerGeneration = 0;  // a poller runs while its generation is current
  bool pollerRunning = false;
  Thread poller;
  // One check at a time, so watchers hear changes in the order they were
  // read; recursive so a listener may itself force a status.
  std::recursive_mutex checkMutex;

  ~PowerState() {
    {
      std::lock_guard lock(mutex);
      ++pollerGeneration;
      changed.notify_all();
    }
    poller.join();
  }
};

PowerState& state() {
  static PowerState s;
  return s;
}

PowerStatus readCurrent() {
  PowerState& s = state();
  fs::path folder;
  {
    std::lock_guard lock(s.mutex);
    if (s.forced) return *s.forced;
    folder = s.folder;
  }
  if (std::optional<PowerStatus> real = readPowerSupplyFolder(folder)) return *real;
  return simulatedPowerStatus();
}

void pollLoop(uint64_t generation) {
  PowerState& s = state();
  std::unique_lock lock(s.mutex);
  while (s.pollerGeneration == generation) {
    s.changed.wait_for(lock, s.interval);
    if (s.pollerGeneration != generation) break;
    lock.unlock();
    checkPowerStatusNow();
    lock.lock();
    if (s.listeners.empty()) break;
  }
  if (s.pollerGeneration == generation) s.pollerRunning = false;
}

void removeListener(uint64_t id) {
  PowerState& s = state();
  Thread stopped;
  {
    std::unique_lock lock(s.mutex);
    auto it = s.listeners.find(id);
    if (it == s.listeners.end()) return;
    std::shared_ptr<Listener> entry = it->second;
    s.listeners.erase(it);
    // Wait for a call in flight, unless this thread is making it (a listener
    // dropping its own watch).
    s.changed.wait(lock, [&] { return entry->calls == 0 || entry->callingThread == std::this_thread::get_id(); });
    // From the poller itself (a listener dropping the last watch) the thread
    // ends on its own after the call; it is joined by the next start or at exit.
    if (s.listeners.empty() && s.pollerRunning && s.poller.id() != std::this_thread::get_id()) {
      ++s.pollerGeneration;
      s.pollerRunning = false;
      s.changed.notify_all();
      stopped = std::move(s.poller);
    }
  }
  stopped.join();  // outside the lock: the poller takes it to end its wait
}

}  // namespace

uint8_t PowerStatus::batteryFlag() const {
  if (!batteryPresent) return kBatteryFlagNoBattery;
  if (batteryPercent > 100) return kBatteryFlagUnknown;
  uint8_t flag = 0;
  if (batteryPercent > 66) flag |= kBatteryFlagHigh;
  if (batteryPercent < 33) flag |= kBatteryFlagLow;
  if (batteryPercent < 5) flag |= kBatteryFlagCritical;
  if (charging) flag |= kBatteryFlagCharging;
  return flag;
}

PowerStatus simulatedPowerStatus() {
  PowerStatus p;
  p.acLine = AcLine::Online;
  p.batteryPresent = true;
  p.batteryPercent = 100;
  p.charging = false;
  p.simulated = true;
  return p;
}

std::optional<PowerStatus> readPowerSupplyFolder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  bool anyExternal = false, externalOnline = false;
  std::vector<BatteryReading> batteries;
  size_t seen = 0;
  for (; it != fs::directory_iterator() && seen < kMaxSupplies; it.increment(ec), ++seen) {
    if (ec) break;
    const fs::path dir = it->path();
    const std::string type = readAttribute(dir / "type").value_or("");
    // A "Device" scope is a peripheral's own battery (a mouse, a headset).
    if (readAttribute(dir / "scope").value_or("") == "Device") continue;
    if (type == "Battery") {
      if (readNumber(dir / "present").value_or(1) == 0) continue;
      batteries.push_back(readBattery(dir));
    } else if (isExternalSupply(type)) {
      anyExternal = true;
      if (readNumber(dir / "online").value_or(0) > 0) externalOnline = true;
    }
  }
  if (!anyExternal && batteries.empty()) return std::nullopt;

  PowerStatus p;
  p.batteryPresent = !batteries.empty();
  bool anyCharging = false, anyDischarging = false;
  for (const BatteryReading& b : batteries) {
    anyCharging |= b.status == "Charging";
    anyDischarging |= b.status == "Discharging";
  }
  p.charging = anyCharging;
  // Weighted by full energy when every battery gives it, else a plain average
  // of the batteries whose level is known.
  const bool weighted = std::all_of(batteries.begin(), batteries.end(),
                                    [](const BatteryReading& b) { return b.percent && b.fullEnergy; });
  double sum = 0, weight = 0;
  for (const BatteryReading& b : batteries) {
    if (!b.percent) continue;
    const double w = weighted ? *b.fullEnergy : 1.0;
    sum += *b.percent * w;
    weight += w;
  }
  if (weight > 0) p.batteryPercent = static_cast<uint8_t>(std::clamp(sum / weight + 0.5, 0.0, 100.0));
  if (anyExternal)
    p.acLine = externalOnline ? AcLine::Online : AcLine::Offline;
  else if (anyCharging)
    p.acLine = AcLine::Online;
  else if (anyDischarging)
    p.acLine = AcLine::Offline;
  return p;
}

PowerStatus powerStatus() { return readCurrent(); }

bool acLineOnline() { return powerStatus().acLine == AcLine::Online; }

void setSimulatedPowerStatus(std::optional<PowerStatus> status) {
  {
    PowerState& s = state();
    std::lock_guard lock(s.mutex);
    if (status) status->simulated = true;
    s.forced = status;
  }
  checkPowerStatusNow();
}

void setPowerSupplyFolder(fs::path folder) {
  {
    PowerState& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = folder.empty() ? kSystemFolder : std::move(folder);
  }
  checkPowerStatusNow();
}

void checkPowerStatusNow() {
  PowerState& s = state();
  std::lock_guard order(s.checkMutex);
  const PowerStatus now = readCurrent();
  std::vector<std::shared_ptr<Listener>> toCall;
  {
    std::lock_guard lock(s.mutex);
    const bool changed = !s.last || *s.last != now;
    s.last = now;
    if (!changed) return;
    for (auto& [id, entry] : s.listeners) {
      ++entry->calls;
      entry->callingThread = std::this_thread::get_id();
      toCall.push_back(entry);
    }
  }
  for (const std::shared_ptr<Listener>& entry : toCall) {
    entry->fn(now);
    std::lock_guard lock(s.mutex);
    --entry->calls;
    s.changed.notify_all();
  }
}

void setPowerPollInterval(std::chrono::milliseconds interval) {
  PowerState& s = state();
  std::lock_guard lock(s.mutex);
  s.interval = std::max(interval, std::chrono::milliseconds(10));
  s.changed.notify_all();
}

PowerWatch watchPowerStatus(PowerListener listener) {
  if (!listener) return PowerWatch();
  // The first reading is the base that later changes are measured against.
  const PowerStatus now = readCurrent();
  PowerState& s = state();
  Thread finished;
  uint64_t id = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.last) s.last = now;
    id = s.nextId++;
    auto entry = std::make_shared<Listener>();
    entry->fn = std::move(listener);
    s.listeners.emplace(id, std::move(entry));
    if (!s.pollerRunning) {
      finished = std::move(s.poller);  // a poller that stopped itself
      s.pollerRunning = true;
      const uint64_t generation = ++s.pollerGeneration;
      s.poller = Thread("power-watch", [generation] { pollLoop(generation); });
    }
  }
  finished.join();
  return PowerWatch(id);
}

PowerWatch::~PowerWatch() { reset(); }

PowerWatch::PowerWatch(PowerWatch&& other) noexcept : id_(other.id_) { other.id_ = 0; }

PowerWatch& PowerWatch::operator=(PowerWatch&& other) noexcept {
  if (this != &other) {
    reset();
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void PowerWatch::reset() {
  if (id_ == 0) return;
  const uint64_t id = id_;
  id_ = 0;
  removeListener(id);
}

}  // namespace plat
