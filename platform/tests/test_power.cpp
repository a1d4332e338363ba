// Power supply status: sysfs folders as the kernel lays them out, the
// simulated device, and watchers told of changes.
#include "plat/power.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plat::AcLine;
using plat::PowerStatus;

// A folder laid out like /sys/class/power_supply: one directory per supply
// with one small text file per attribute, each ending in a newline.
class SupplyFolder {
 public:
  // Each instance gets its own temporary folder, removed again by the destructor.
  SupplyFolder() {
    std::string tmpl = (fs::temp_directory_path() / "tunora-power-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
  }
  ~SupplyFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Each attribute becomes its own file ending in a newline, as the kernel writes them, so the
  // reader has to cope with the newline. Calling again for the same name overwrites only the
  // listed attributes, which the watch tests use to change a supply's state.
  void supply(const std::string& name, const std::map<std::string, std::string>& attributes) {
    fs::create_directories(root_ / name);
    for (const auto& [key, value] : attributes) std::ofstream(root_ / name / key) << value << "\n";
  }
  void remove(const std::string& name) { fs::remove_all(root_ / name); }
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
};

using Supplies = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// Builds an expected status; fields not set here keep their default values.
PowerStatus status(AcLine ac, bool present, uint8_t percent, bool charging) {
  PowerStatus p;
  p.acLine = ac;
  p.batteryPresent = present;
  p.batteryPercent = percent;
  p.charging = charging;
  return p;
}

// Worked figures: 30000000/40000000 of energy gives 75, and 1000/4000 of charge gives 25. Two
// batteries are weighted as (10000+0)/(10000+30000) = 25, not a plain average of 50, while
// capacities alone average (90+40)/2 = 65. With no mains or USB supply, "Charging" counts as
// online, "Discharging" as offline and "Full" as unknown.
TEST(PowerSupplyFolder, ReadsWhatTheKernelReports) {
  struct Case {
    const char* label;
    Supplies supplies;
    PowerStatus expected;
  };
  const std::vector<Case> cases = {
      {"laptop on battery",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Discharging"}}},
        {"AC", {{"type", "Mains"}, {"online", "0"}}}},
       status(AcLine::Offline, true, 57, false)},
      {"charging on mains",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "50"}, {"status", "Charging"}}},
        {"ADP1", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, true, 50, true)},
      {"not charging: plugged in, the charger holds",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Not charging"}}},
        {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, true, 80, false)},
      {"capacity missing: from energy figures",
       {{"BAT0", {{"type", "Battery"}, {"energy_now", "30000000"}, {"energy_full", "40000000"}, {"status", "Full"}}}},
       status(AcLine::Unknown, true, 75, false)},
      {"capacity missing: from charge figures",
       {{"BAT0", {{"type", "Battery"}, {"charge_now", "1000"}, {"charge_full", "4000"}, {"status", "Discharging"}}}},
       status(AcLine::Offline, true, 25, false)},
      {"capacity and figures missing: level unknown",
       {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
       status(AcLine::Online, true, plat::kBatteryPercentUnknown, true)},
      {"capacity out of range is clamped",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "140"}}}, {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, true, 100, false)},
      {"garbage capacity: level unknown",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "lots"}}}, {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, true, plat::kBatteryPercentUnknown, false)},
      {"two batteries weighted by their full energy",
       {{"BAT0", {{"type", "Battery"}, {"energy_now", "10000"}, {"energy_full", "10000"}, {"status", "Full"}}},
        {"BAT1", {{"type", "Battery"}, {"energy_now", "0"}, {"energy_full", "30000"}, {"status", "Charging"}}},
        {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, true, 25, true)},
      {"two batteries without energy: plain average",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "40"}}},
        {"AC", {{"type", "Mains"}, {"online", "0"}}}},
       status(AcLine::Offline, true, 65, false)},
      {"USB supply online counts as external power",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "20"}}}, {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
        {"AC", {{"type", "Mains"}, {"online", "0"}}}},
       status(AcLine::Online, true, 20, false)},
      {"a peripheral's battery is not the device's",
       {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}},
        {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       status(AcLine::Online, false, plat::kBatteryPercentUnknown, false)},
      {"an absent battery slot is skipped",
       {{"BAT1", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "70"}}}},
       status(AcLine::Unknown, true, 70, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder per case, so supplies from one case never mix with the next.
    SupplyFolder folder;
    for (const auto& [name, attributes] : c.supplies) folder.supply(name, attributes);
    const std::optional<PowerStatus> read = plat::readPowerSupplyFolder(folder.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.expected);
  }
}

// A missing folder, an empty one, or one holding only device-scope batteries gives nullopt.
// powerStatus then reports the simulated device: mains online and a full battery.
TEST(PowerSupplyFolder, NothingToReadMeansSimulated) {
  EXPECT_FALSE(plat::readPowerSupplyFolder("/nonexistent/power_supply").has_value());
  SupplyFolder empty;
  EXPECT_FALSE(plat::readPowerSupplyFolder(empty.path()).has_value());
  SupplyFolder onlyPeripheral;
  onlyPeripheral.supply("hid", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "50"}});
  EXPECT_FALSE(plat::readPowerSupplyFolder(onlyPeripheral.path()).has_value());

  plat::setPowerSupplyFolder(empty.path());
  const PowerStatus simulated = plat::powerStatus();
  EXPECT_TRUE(simulated.simulated);
  EXPECT_EQ(simulated, plat::simulatedPowerStatus());
  EXPECT_EQ(simulated.acLine, AcLine::Online);
  EXPECT_EQ(simulated.batteryPercent, 100);
  EXPECT_TRUE(plat::acLineOnline());
  // Set back with an empty path, as PowerWatchTest's TearDown also does.
  plat::setPowerSupplyFolder({});
}

// Shows High at 100 and 67, no level flag at 50, Low at 32, and Low with Critical at 4. Charging
// adds its own bit, and no battery gives only the no-battery flag.
TEST(PowerStatus, BatteryFlag) {
  struct Case {
    PowerStatus status;
    uint8_t flag;
  };
  const std::vector<Case> cases = {
      {status(AcLine::Online, false, 255, false), plat::kBatteryFlagNoBattery},
      {status(AcLine::Online, true, 255, false), plat::kBatteryFlagUnknown},
      {status(AcLine::Online, true, 100, false), plat::kBatteryFlagHigh},
      {status(AcLine::Online, true, 67, true), plat::kBatteryFlagHigh | plat::kBatteryFlagCharging},
      {status(AcLine::Offline, true, 50, false), 0},
      {status(AcLine::Offline, true, 32, false), plat::kBatteryFlagLow},
      {status(AcLine::Offline, true, 4, false), plat::kBatteryFlagLow | plat::kBatteryFlagCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status.batteryPercent));
    EXPECT_EQ(c.status.batteryFlag(), c.flag);
  }
}

// Collects the statuses a watcher is told, from whatever thread.
struct Recorder {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<PowerStatus> seen;
  // Runs on whichever thread reports the change. The lock guards seen, and notify_all wakes
  // waitFor.
  void operator()(const PowerStatus& p) {
    std::lock_guard lock(mutex);
    seen.push_back(p);
    cv.notify_all();
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
  bool waitFor(size_t n) {
    std::unique_lock lock(mutex);
    // Gives up after 20 seconds and returns false, so a poller that never reports fails the ASSERT
    // instead of hanging the test.
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() >= n; });
  }
};

class PowerWatchTest : public ::testing::Test {
 protected:
  // A known starting status (mains, 60%) that the forced changes compare against. TearDown clears
  // the forced status and folder override and sets the poll interval to 2000 ms.
  void SetUp() override { plat::setSimulatedPowerStatus(status(AcLine::Online, true, 60, false)); }
  void TearDown() override {
    plat::setSimulatedPowerStatus(std::nullopt);
    plat::setPowerSupplyFolder({});
    plat::setPowerPollInterval(std::chrono::milliseconds(2000));
  }
};

// Counts are read straight after each forced change without waiting, so watchers are told
// synchronously. An equal status is not reported, and each differing change gives one call.
TEST_F(PowerWatchTest, ForcedChangesReachWatchersOnlyWhenSomethingChanged) {
  Recorder rec;
  // std::ref passes the recorder by reference, since Recorder holds a mutex and cannot be copied,
  // and the records must land in rec.
  plat::PowerWatch watch = plat::watchPowerStatus(std::ref(rec));
  ASSERT_TRUE(watch);
  plat::setSimulatedPowerStatus(status(AcLine::Online, true, 60, false));  // same: nothing told
  EXPECT_EQ(rec.count(), 0u);
  plat::setSimulatedPowerStatus(status(AcLine::Offline, true, 60, false));
  plat::setSimulatedPowerStatus(status(AcLine::Offline, true, 59, false));
  ASSERT_EQ(rec.count(), 2u);
  EXPECT_EQ(rec.seen[0].acLine, AcLine::Offline);
  EXPECT_EQ(rec.seen[1].batteryPercent, 59);
  EXPECT_TRUE(rec.seen[1].simulated);
  watch.reset();
  plat::setSimulatedPowerStatus(status(AcLine::Online, true, 10, true));
  EXPECT_EQ(rec.count(), 2u);  // dropped watchers hear nothing more
}

TEST_F(PowerWatchTest, FolderChangesSeenByACheckAndByThePoller) {
  SupplyFolder folder;
  folder.supply("BAT0", {{"type", "Battery"}, {"capacity", "40"}, {"status", "Discharging"}});
  folder.supply("AC", {{"type", "Mains"}, {"online", "0"}});
  plat::setSimulatedPowerStatus(std::nullopt);
  plat::setPowerSupplyFolder(folder.path());
  Recorder rec;
  plat::PowerWatch watch = plat::watchPowerStatus(std::ref(rec));

  folder.supply("AC", {{"type", "Mains"}, {"online", "1"}});
  folder.supply("BAT0", {{"type", "Battery"}, {"capacity", "41"}, {"status", "Charging"}});
  // The two file edits above are reported as a single change when checked.
  plat::checkPowerStatusNow();
  ASSERT_EQ(rec.count(), 1u);
  EXPECT_EQ(rec.seen[0], status(AcLine::Online, true, 41, true));

  // The poller notices the power being pulled without being asked.
  plat::setPowerPollInterval(std::chrono::milliseconds(20));
  folder.supply("AC", {{"type", "Mains"}, {"online", "0"}});
  ASSERT_TRUE(rec.waitFor(2));
  // The lock is held while reading seen because the poller thread may still append to it.
  std::lock_guard lock(rec.mutex);
  EXPECT_EQ(rec.seen[1].acLine, AcLine::Offline);
}

TEST_F(PowerWatchTest, SuppliesDisappearingFallBackToTheSimulatedDevice) {
  SupplyFolder folder;
  folder.supply("BAT0", {{"type", "Battery"}, {"capacity", "12"}});
  plat::setSimulatedPowerStatus(std::nullopt);
  plat::setPowerSupplyFolder(folder.path());
  Recorder rec;
  plat::PowerWatch watch = plat::watchPowerStatus(std::ref(rec));
  // With the only supply gone the folder yields no status, so the watcher is told the simulated
  // device's status.
  folder.remove("BAT0");
  plat::checkPowerStatusNow();
  ASSERT_EQ(rec.count(), 1u);
  EXPECT_EQ(rec.seen[0], plat::simulatedPowerStatus());
}

TEST_F(PowerWatchTest, AListenerMayDropItsOwnWatchAndOthersKeepHearing) {
  Recorder other;
  plat::PowerWatch keep = plat::watchPowerStatus(std::ref(other));
  // Declared before the lambda captures it by reference, so the callback can reset its own watch.
  // After the first change only other hears the second, giving calls 1 and a count of 2.
  plat::PowerWatch self;
  int calls = 0;
  self = plat::watchPowerStatus([&](const PowerStatus&) {
    ++calls;
    self.reset();  // must not wait for itself
  });
  plat::setSimulatedPowerStatus(status(AcLine::Offline, true, 60, false));
  plat::setSimulatedPowerStatus(status(AcLine::Online, true, 60, false));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(other.count(), 2u);
}

// The changer's forced change runs the callback, which spins until release. The dropper's reset
// must block until the callback returns, and finished is checked inside the dropper to prove it.
TEST_F(PowerWatchTest, DroppingAWatchWaitsForItsCallInFlight) {
  std::atomic<bool> inCall{false}, release{false}, finished{false};
  plat::PowerWatch watch = plat::watchPowerStatus([&](const PowerStatus&) {
    inCall = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  // On its own thread because the callback runs synchronously and would otherwise block the test's
  // thread.
  std::thread changer([] { plat::setSimulatedPowerStatus(status(AcLine::Offline, true, 60, false)); });
  while (!inCall) std::this_thread::yield();
  std::thread dropper([&] {
    watch.reset();
    EXPECT_TRUE(finished.load());  // reset returned only after the call ended
  });
  // Gives the dropper time to reach reset while the call is still in flight.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  dropper.join();
  changer.join();
}

}  // namespace
