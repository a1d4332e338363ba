// Where the tool's devices are on this machine.
//   "COM9:"  --com9 PATH, else $DASHLIFT_COM9, else the simulated DVR's line
//            (<sim dir>/COM9, made by dvrsim), else /dev/ttyS8 (the ninth port).
//   "DVR1:"  --dvr1 SOCKET, else $DASHLIFT_DVR1, else <sim dir>/DVR1.sock when
//            dvrsim runs; otherwise the device does not exist.
//   "SCA0:"  the scaler stand-in over the video overlay; $DASHLIFT_SCA0=missing
//            makes it absent.
//   power    the platform's power supply status; --power-supply DIR (or
//            $DASHLIFT_POWER_SUPPLY) reads a power_supply folder of one's own
//            (dashlift-power switches the AC line there).
// <sim dir> is $DASHLIFT_DEVICE_DIR, else $XDG_RUNTIME_DIR/tunora-dvr, else
// /tmp/tunora-<uid>-dvr.
#pragma once
#include <filesystem>
#include <string>

namespace dashlift {

std::filesystem::path simDeviceDir();

struct DeviceMap {
  std::string com9;
  std::string dvr1Socket;  // empty: no DVR to reach
  std::string powerSupplyFolder;
  bool scalerMissing = false;
};

// Fills what the options left empty from the environment and the defaults.
DeviceMap resolveDevices(DeviceMap fromOptions);

}  // namespace dashlift
