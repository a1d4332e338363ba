// The power detector's view of the platform's power supply status.
#include "plat/power.h"
#include "power/power_source.h"

namespace dashlift {
namespace {

class PlatformPowerSource : public PowerSource {
 public:
  // Always returns true and never sets *error. The values are whatever the platform reports at the
  // moment of the call.
  bool read(AcStatus* out, int* error) override {
    const plat::PowerStatus status = plat::powerStatus();
    out->acLine = static_cast<uint8_t>(status.acLine);
    out->batteryFlag = status.batteryFlag();
    return true;
  }
  std::shared_ptr<void> watch(std::function<void()> onChange) override {
    auto watch = std::make_shared<plat::PowerWatch>(
        plat::watchPowerStatus([onChange = std::move(onChange)](const plat::PowerStatus&) { onChange(); }));
    return watch;
  }
};

}  // namespace

std::unique_ptr<PowerSource> platformPowerSource() { return std::make_unique<PlatformPowerSource>(); }

}  // namespace dashlift
