/*
 * Works out where each device is, taking the first non-empty choice in this order: the
 * command-line value, then an environment variable, then a file in the simulator directory, then a
 * fixed default. Only COM9 is sure to end up non-empty. The DVR socket and the power folder may
 * stay empty.
 */
#include "app/device_map.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace dashlift {

namespace fs = std::filesystem;

fs::path simDeviceDir() {
  // Only an absolute path is taken from the environment. A relative or empty value falls through
  // to the next choice.
  if (const char* env = std::getenv("DASHLIFT_DEVICE_DIR"); env && env[0] == '/') return env;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return fs::path(runtime) / "tunora-dvr";
  return fs::path("/tmp") / ("tunora-" + std::to_string(getuid()) + "-dvr");
}

DeviceMap resolveDevices(DeviceMap map) {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  // With an error_code, fs::exists returns false instead of throwing, so an unreadable simulator
  // directory counts as "no file here".
  std::error_code ec;
  const fs::path sim = simDeviceDir();
  if (map.com9.empty()) map.com9 = env("DASHLIFT_COM9");
  if (map.com9.empty() && fs::exists(sim / "COM9", ec)) map.com9 = (sim / "COM9").string();
  if (map.com9.empty()) map.com9 = "/dev/ttyS8";
  if (map.dvr1Socket.empty()) map.dvr1Socket = env("DASHLIFT_DVR1");
  if (map.dvr1Socket.empty() && fs::exists(sim / "DVR1.sock", ec)) map.dvr1Socket = (sim / "DVR1.sock").string();
  if (map.powerSupplyFolder.empty()) map.powerSupplyFolder = env("DASHLIFT_POWER_SUPPLY");
  // This is an OR: the environment can make the scaler absent, but it can never undo a missing
  // scaler that the options already asked for.
  map.scalerMissing = map.scalerMissing || env("DASHLIFT_SCA0") == "missing";
  return map;
}

}  // namespace dashlift
