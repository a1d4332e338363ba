// The display scaler: "SCA0:" and the functions of the tool's MStar C4 module
// that drive it.
//
// ScalerDriver is the stand-in for "SCA0:". It keeps the scaler's state
// (source GOP or scaler, display window mode, alpha, colour key, window
// record) and makes it visible the way the hardware would: while the
// composite window (mode 0) is shown with the colour key on, a test picture
// of the DVR's 720 x 480 composite input, cropped by the window record's
// source rectangle, fills the video overlay plane at the record's
// destination, so it shows wherever the windows hold RGB(0, 16, 0). Mode 1 or
// the key off gives the plane back empty.
// Test hooks: a call log, a missing-device mode (optionally ending after a
// number of failed opens), and a failing control code.
//
// MstarScaler holds the open device and the "AtscNotify" event, with the
// module's operations. Every operation returns 0 and leaves the driver alone
// while the device is not open.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "devices/call_log.h"
#include "environment.h"
#include "plat/geometry.h"
#include "plat/gfx/compositor.h"
#include "plat/sync.h"

namespace dashlift {

enum ScalerCode : uint32_t {
  kScalerSw2Scaler = 0x80012068,
  kScalerSw2Gop = 0x8001206C,
  kScalerSetAlpha = 0x80012070,
  kScalerColorKey = 0x80012078,
  kScalerChangeDisplayWindow = 0x800120B0,
  kScalerSetWindow = 0x001B001B,
};

// The 28-byte window record (little-endian).
struct ScalerWindow {
  uint16_t srcX = 10, srcY = 49, srcWidth = 695, srcHeight = 375;
  uint16_t inWidth = 720, inHeight = 480;
  uint16_t dstX = 0, dstY = 0, dstWidth = 0, dstHeight = 0;
  std::array<uint8_t, 28> encode() const;
  static bool decode(std::span<const uint8_t> bytes, ScalerWindow* out);
};

class ScalerDriver {
 public:
  explicit ScalerDriver(plat::VideoOverlay* overlay = &plat::videoOverlay());

  bool open(int* error);
  // Returns the driver's result in *out (1 for success).
  bool control(uint32_t code, std::span<const uint8_t> input, uint32_t* out, int* error);
  void close();

  // Hooks.
  void setMissing(bool missing, int failedOpensBeforeAppearing = -1);
  void failCode(uint32_t code, int error);  // error 0 ends it
  CallLog& calls() { return calls_; }
  bool showingVideo() const;
  int openCount() const;

 private:
  void apply();  // mutex_ held
  mutable std::mutex mutex_;
  plat::VideoOverlay* overlay_;
  bool missing_ = false;
  int opensUntilPresent_ = -1;
  int opens_ = 0;
  int handles_ = 0;
  uint32_t failingCode_ = 0;
  int failingError_ = 0;
  bool scalerSource_ = false;
  uint32_t mode_ = 1;
  uint32_t alpha_ = 63;
  bool keyOn_ = false;
  uint32_t keyColor_ = 0;
  bool windowSet_ = false;
  ScalerWindow window_;
  bool showing_ = false;
  CallLog calls_;
};

class MstarScaler {
 public:
  MstarScaler(ScalerDriver* driver, ToolEnvironment env);
  ~MstarScaler();

  // Mstar_C4_Scaler_Init: closes what is open, opens "SCA0:" (waiting for a
  // device that is missing shortly after the system started, then retrying)
  // and creates the "AtscNotify" event. True when both exist.
  bool init();
  void deInit();
  bool isOpen() const { return open_; }

  uint32_t sw2Scaler();
  uint32_t sw2Gop();
  uint32_t setAlpha(uint32_t alpha);
  uint32_t colorKey(uint32_t enable, uint32_t color);
  uint32_t changeDisplayWindow(uint32_t mode);
  uint32_t setWindow(const ScalerWindow& window);
  uint32_t setWindow2(int x, int y, int width, int height);
  bool showCompositeVideo();

 private:
  uint32_t call(const char* function, uint32_t code, std::span<const uint8_t> input, bool wantsOutput);
  bool openWithRetries();
  ScalerDriver* driver_;
  ToolEnvironment env_;
  bool open_ = false;
  std::shared_ptr<plat::NamedEvent> notify_;
};

// The DVR's composite picture as the stand-in shows it: 720 x 480 colour bars
// with a caption, 0xAARRGGBB.
std::vector<uint32_t> dvrTestPicture();

}  // namespace dashlift
