// The file tuner plug-in ("Tapfeed.dll") as the decoding path uses it: loaded
// by module name, one tuner object in the filtered mode with partial
// delivery and no pacing (the path paces by its own audio clock and pushes
// back through bounded queues: a data callback that cannot take more bytes
// consumes fewer, and the tuner offers the rest again).
//
// The data callback can be switched off and on: with it off the tuner holds
// the bytes it read, so a seek made meanwhile never mixes bytes from before
// and after it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "plat/module.h"
#include "plat/status.h"
#include "tapfeed/tuner_abi.h"

namespace zantsim::decode {

class TunerFeed {
 public:
  // Returns the bytes taken (the rest is offered again a little later).
  using DataFn = std::function<size_t(const uint8_t* data, size_t length)>;
  using EndFn = std::function<void()>;

  // Loads the plug-in and opens a tuner; null with *why set when it cannot.
  static std::unique_ptr<TunerFeed> open(DataFn data, EndFn end, std::string* why);
  ~TunerFeed();
  TunerFeed(const TunerFeed&) = delete;
  TunerFeed& operator=(const TunerFeed&) = delete;

  // Tunes a device path; E_FILE_NOT_FOUND, E_FAIL otherwise.
  plat::Status tune(const std::u16string& devicePath);
  void deliver(bool on);
  plat::Status addPid(uint16_t pid);
  plat::Status removePid(uint16_t pid);
  // Play time from the tuner's index.
  plat::Status seek(uint64_t ms);
  // Play time of the next byte delivered (after a seek: where it landed,
  // which the index may put before the time asked for).
  uint64_t positionMs();
  // Starts again from the beginning at the end (a broadcast replayed as live).
  void setLoop(bool on);
  // Delivers at the pace of the stream's clock (PCR) instead of as fast as taken.
  void setPacing(bool on);
  uint64_t durationMs();

 private:
  TunerFeed() = default;
  static int32_t onData(void* context, const uint8_t* data, uint32_t length);
  static intptr_t onEvent(void* context, uint32_t code, uintptr_t a, uintptr_t b);
  int32_t setParam(uint32_t id, void* value, uintptr_t extra);

  plat::ModuleHandle module_;
  TapfeedTuner* (*delete_)(TapfeedTuner*) = nullptr;
  TapfeedTuner* tuner_ = nullptr;
  bool tuned_ = false;
  DataFn data_;
  EndFn end_;
};

}  // namespace zantsim::decode
