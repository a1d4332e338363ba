#include "devices/scaler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "plat/gfx/color.h"
#include "plat/gfx/dc.h"
#include "plat/gfx/objects.h"

namespace dashlift {
namespace {

// Low byte first: 0x1234 is stored as 34 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24)); }

// Little-endian bytes of one 32-bit word, used as the input of the one-word requests.
std::array<uint8_t, 4> u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

constexpr int kPictureWidth = 720;
constexpr int kPictureHeight = 480;
constexpr uint32_t kShowingMode = 0;  // the composite window

}  // namespace

// Layout: bytes 0 to 3 are zero, ten 16-bit fields sit at offsets 4 to 22, byte 24 is 0 and byte
// 25 is 1. decode reads only the ten fields.
std::array<uint8_t, 28> ScalerWindow::encode() const {
  std::array<uint8_t, 28> b{};
  // u32 0 at 0
  put16(&b[4], srcX);
  put16(&b[6], srcY);
  put16(&b[8], srcWidth);
  put16(&b[10], srcHeight);
  put16(&b[12], inWidth);
  put16(&b[14], inHeight);
  put16(&b[16], dstX);
  put16(&b[18], dstY);
  put16(&b[20], dstWidth);
  put16(&b[22], dstHeight);
  b[24] = 0;
  b[25] = 1;
  return b;
}

// Accepts exactly 28 bytes. For any other size it returns false and leaves *out untouched.
bool ScalerWindow::decode(std::span<const uint8_t> bytes, ScalerWindow* out) {
  if (bytes.size() != 28) return false;
  const uint8_t* p = bytes.data();
  out->srcX = get16(p + 4);
  out->srcY = get16(p + 6);
  out->srcWidth = get16(p + 8);
  out->srcHeight = get16(p + 10);
  out->inWidth = get16(p + 12);
  out->inHeight = get16(p + 14);
  out->dstX = get16(p + 16);
  out->dstY = get16(p + 18);
  out->dstWidth = get16(p + 20);
  out->dstHeight = get16(p + 22);
  return true;
}

std::vector<uint32_t> dvrTestPicture() {
  auto bitmap = plat::Bitmap::create(kPictureWidth, kPictureHeight);
  auto dc = plat::DeviceContext::createMemory();
  dc->selectBitmap(bitmap);
  // Colour bars over the upper two thirds, a grey ramp below.
  static const plat::ColorRef kBars[] = {
      plat::makeColorRef(192, 192, 192), plat::makeColorRef(192, 192, 0), plat::makeColorRef(0, 192, 192),
      plat::makeColorRef(0, 192, 0),     plat::makeColorRef(192, 0, 192), plat::makeColorRef(192, 0, 0),
      plat::makeColorRef(0, 0, 192)};
  // 720 / 7 gives 102. The first six bars are 102 wide, and the last one runs from 612 to 720, so
  // it is 108 wide.
  const int barWidth = kPictureWidth / 7;
  for (int i = 0; i < 7; ++i) {
    int right = i == 6 ? kPictureWidth : (i + 1) * barWidth;
    // The bars cover rows 0 to 319, the upper two thirds of the 480 rows.
    dc->fillRect(plat::Rect{i * barWidth, 0, right, 320}, kBars[i]);
  }
  for (int x = 0; x < kPictureWidth; ++x) {
    // x = 0 gives 0, x = 719 gives 255, and x = 360 gives 91800 / 719, which truncates to 127.
    uint8_t v = static_cast<uint8_t>(x * 255 / (kPictureWidth - 1));
    dc->fillRect(plat::Rect{x, 320, x + 1, kPictureHeight}, plat::makeColorRef(v, v, v));
  }
  dc->fillRect(plat::Rect{200, 340, 520, 400}, plat::makeColorRef(16, 16, 48));
  plat::FontSpec spec;
  spec.face = u"Arial";
  spec.height = 40;
  spec.weight = plat::kWeightBold;
  dc->selectFont(plat::createFont(spec));
  dc->setTextColor(plat::makeColorRef(255, 255, 255));
  dc->setBackgroundMode(plat::BackgroundMode::Transparent);
  plat::Rect caption{200, 340, 520, 400};
  dc->drawText(u"DVR CAMERA", &caption, plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine);
  dc->selectBitmap(nullptr);
  dc->selectFont(nullptr);
  const plat::Surface& s = bitmap->surface();
  // Copies width times height pixels as one block: 720 * 480 = 345600 values.
  return std::vector<uint32_t>(s.data(), s.data() + static_cast<size_t>(s.width()) * s.height());
}

// ---- the "SCA0:" stand-in ----

ScalerDriver::ScalerDriver(plat::VideoOverlay* overlay) : overlay_(overlay) {}

bool ScalerDriver::open(int* error) {
  std::lock_guard lock(mutex_);
  ++opens_;
  calls_.add("open");
  if (missing_) {
    // Example: setMissing(true, 2) stores 3. The first open counts down to 2 and fails, the second
    // to 1 and fails, and the third reaches 0, so the device appears and the open succeeds. With
    // -1 the device never appears.
    if (opensUntilPresent_ > 0 && --opensUntilPresent_ == 0) {
      missing_ = false;
    } else {
      *error = ENODEV;
      return false;
    }
  }
  // handles_ counts open handles. control needs at least one, and close never takes it below zero.
  ++handles_;
  return true;
}

void ScalerDriver::close() {
  std::lock_guard lock(mutex_);
  calls_.add("close");
  if (handles_ > 0) --handles_;
}

bool ScalerDriver::control(uint32_t code, std::span<const uint8_t> input, uint32_t* out, int* error) {
  std::lock_guard lock(mutex_);
  char entry[96];
  std::snprintf(entry, sizeof entry, "0x%08X", code);
  std::string text = entry;
  // Inputs of 4 or 8 bytes are logged as 32-bit words and a 28-byte input as a window. Any other
  // size is logged as the code alone.
  if (input.size() == 4 || input.size() == 8) {
    for (size_t i = 0; i < input.size(); i += 4) {
      std::snprintf(entry, sizeof entry, " %u", get32(input.data() + i));
      text += entry;
    }
  } else {
    ScalerWindow w;
    if (ScalerWindow::decode(input, &w)) {
      std::snprintf(entry, sizeof entry, " window %u,%u %ux%u -> %u,%u %ux%u", w.srcX, w.srcY, w.srcWidth, w.srcHeight,
                    w.dstX, w.dstY, w.dstWidth, w.dstHeight);
      text += entry;
    }
  }
  calls_.add(text);
  // The call was logged before this check, so rejected calls show in the log too.
  if (handles_ == 0) {
    *error = EBADF;
    return false;
  }
  // An injected failure wins over checking the input.
  if (failingCode_ == code) {
    *error = failingError_;
    return false;
  }
  bool ok = true;
  switch (code) {
    // The two source switches ignore their input.
    case kScalerSw2Scaler:
      scalerSource_ = true;
      break;
    case kScalerSw2Gop:
      scalerSource_ = false;
      break;
    case kScalerSetAlpha:
      ok = input.size() == 4;
      if (ok) alpha_ = get32(input.data());
      break;
    case kScalerColorKey:
      ok = input.size() == 8;
      if (ok) {
        keyColor_ = get32(input.data());
        keyOn_ = get32(input.data() + 4) != 0;
      }
      break;
    case kScalerChangeDisplayWindow:
      ok = input.size() == 4;
      if (ok) mode_ = get32(input.data());
      break;
    case kScalerSetWindow:
      ok = ScalerWindow::decode(input, &window_);
      // Once any valid record has arrived, windowSet_ stays true. A later malformed record fails
      // without clearing it.
      windowSet_ = windowSet_ || ok;
      break;
    default:
      ok = false;
  }
  if (!ok) {
    *error = EINVAL;
    return false;
  }
  // apply runs after every successful call, whatever the code was.
  if (out) *out = 1;
  apply();
  return true;
}

void ScalerDriver::apply() {
  // The key colour the hardware compares with is the compositor's.
  const bool show = mode_ == kShowingMode && keyOn_ && keyColor_ == plat::kVideoKeyColor && windowSet_ &&
                    window_.dstWidth > 0 && window_.dstHeight > 0;
  // The overlay changes only when show flips. A new window record that arrives while the video
  // already shows does not move or re-crop the overlay.
  if (show == showing_) return;
  showing_ = show;
  if (!overlay_) return;
  if (!show) {
    overlay_->clear();
    overlay_->setRect(plat::Rect{});
    return;
  }
  // The source rectangle of the 720 x 480 input, kept inside it.
  static const std::vector<uint32_t> picture = dvrTestPicture();
  // With the default record, sx = 10, sy = 49, sw = min(695, 710) = 695 and sh = min(375, 431) =
  // 375. A srcX of 800 clamps to 719 with a width of 1.
  int sx = std::min<int>(window_.srcX, kPictureWidth - 1), sy = std::min<int>(window_.srcY, kPictureHeight - 1);
  int sw = std::max(1, std::min<int>(window_.srcWidth, kPictureWidth - sx));
  int sh = std::max(1, std::min<int>(window_.srcHeight, kPictureHeight - sy));
  // The row stride is 720 * 4 bytes. The pointer starts at row sy, column sx of the picture.
  overlay_->setFrameRgb(sw, sh, picture.data() + static_cast<size_t>(sy) * kPictureWidth + sx, kPictureWidth * 4);
  overlay_->setRect(plat::Rect{window_.dstX, window_.dstY, window_.dstX + window_.dstWidth, window_.dstY + window_.dstHeight});
}

void ScalerDriver::setMissing(bool missing, int failedOpensBeforeAppearing) {
  std::lock_guard lock(mutex_);
  missing_ = missing;
  // Stores n + 1, because open counts down before it tests. A negative value means the device
  // never appears.
  opensUntilPresent_ = failedOpensBeforeAppearing < 0 ? -1 : failedOpensBeforeAppearing + 1;
}

void ScalerDriver::failCode(uint32_t code, int error) {
  std::lock_guard lock(mutex_);
  // An error of 0 also clears the code, which ends the injected failure.
  failingCode_ = error ? code : 0;
  failingError_ = error;
}

bool ScalerDriver::showingVideo() const {
  std::lock_guard lock(mutex_);
  return showing_;
}

int ScalerDriver::openCount() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

// ---- the module's operations ----

MstarScaler::MstarScaler(ScalerDriver* driver, ToolEnvironment env) : driver_(driver), env_(std::move(env)) {}

MstarScaler::~MstarScaler() { deInit(); }

// The first open is tried at once. On failure it logs, waits until the uptime passes 12 seconds,
// then tries up to 120 more opens 100 ms apart, and pauses 100 ms after a success. A null driver
// returns false without logging.
bool MstarScaler::openWithRetries() {
  int error = 0;
  if (driver_ && driver_->open(&error)) return true;
  if (!driver_) return false;
  DL_FAIL("Mstar_C4_Scaler_Init", "CreateFile()", error);
  // Right after the system starts the driver may not be there yet.
  while (env_.uptimeMs() <= 12000) env_.sleep(100);
  for (int attempt = 0; attempt < 120; ++attempt) {
    env_.sleep(100);
    if (driver_->open(&error)) {
      env_.sleep(100);
      return true;
    }
  }
  DL_FAIL("Mstar_C4_Scaler_Init", "CreateFile()", error);
  return false;
}

bool MstarScaler::init() {
  // A second init therefore closes the earlier handle before it opens again.
  deInit();
  if (!openWithRetries()) return false;
  open_ = true;
  // Tries openShared first, then open. If neither gives an event, the device is closed again and
  // init fails.
  notify_ = plat::NamedEvent::openShared("AtscNotify", plat::Event::Reset::Auto);
  if (!notify_) notify_ = plat::NamedEvent::open("AtscNotify", plat::Event::Reset::Auto);
  if (!notify_) {
    DL_FAIL("Mstar_C4_Scaler_Init", "CreateEvent()", EINVAL);
    deInit();
    return false;
  }
  return true;
}

void MstarScaler::deInit() {
  notify_.reset();
  // Closes only a handle this object opened, so the driver's handle count stays balanced.
  if (open_ && driver_) driver_->close();
  open_ = false;
}

uint32_t MstarScaler::call(const char* function, uint32_t code, std::span<const uint8_t> input, bool wantsOutput) {
  // When not open, it returns 0 without logging and without touching the driver.
  if (!open_ || !driver_) return 0;
  uint32_t result = 0;
  int error = 0;
  if (!driver_->control(code, input, wantsOutput ? &result : nullptr, &error)) {
    DL_FAIL(function, "DeviceIoControl()", error);
    return 0;
  }
  // A call that does not want output returns 1 on success. setWindow uses this.
  return wantsOutput ? result : 1;
}

uint32_t MstarScaler::sw2Scaler() {
  auto in = u32(1);
  return call("Mstar_C4_Scaler_Sw2Scaler", kScalerSw2Scaler, in, true);
}
uint32_t MstarScaler::sw2Gop() {
  auto in = u32(1);
  return call("Mstar_C4_Scaler_SW2GOP", kScalerSw2Gop, in, true);
}
uint32_t MstarScaler::setAlpha(uint32_t alpha) {
  auto in = u32(alpha);
  return call("Mstar_C4_Scaler_SetAlpha", kScalerSetAlpha, in, true);
}
uint32_t MstarScaler::colorKey(uint32_t enable, uint32_t color) {
  // The colour goes at offset 0 and the enable word at offset 4, the order the driver reads them.
  auto c = u32(color), e = u32(enable);
  uint8_t in[8];
  std::memcpy(in, c.data(), 4);
  std::memcpy(in + 4, e.data(), 4);
  return call("Mstar_C4_Scaler_ColorKey", kScalerColorKey, in, true);
}
uint32_t MstarScaler::changeDisplayWindow(uint32_t mode) {
  auto in = u32(mode);
  return call("Mstar_C4_Scaler_ChangeDisplayWinddow", kScalerChangeDisplayWindow, in, true);
}
uint32_t MstarScaler::setWindow(const ScalerWindow& window) {
  auto in = window.encode();
  return call("Mstar_C4_Scaler_SetWindow", kScalerSetWindow, in, false);
}
// Keeps the default source rectangle and input size. The casts wrap values outside 0 to 65535, so
// -1 becomes 65535.
uint32_t MstarScaler::setWindow2(int x, int y, int width, int height) {
  ScalerWindow w;
  w.dstX = static_cast<uint16_t>(x);
  w.dstY = static_cast<uint16_t>(y);
  w.dstWidth = static_cast<uint16_t>(width);
  w.dstHeight = static_cast<uint16_t>(height);
  return setWindow(w);
}

// Switches to GOP, then to the scaler, sets alpha 63 and turns the key on with the compositor's
// colour. The results of these calls are ignored: true only means the device was open. The video
// shows only after changeDisplayWindow(0) and a window of non-zero size.
bool MstarScaler::showCompositeVideo() {
  if (!open_) return false;
  sw2Gop();
  sw2Scaler();
  setAlpha(63);
  colorKey(1, plat::kVideoKeyColor);
  return true;
}

}  // namespace dashlift
