// Captions on screen: the statements of the playing service in the order
// their times come due against the pictures shown, drawn over the picture
// at the positions and in the colours the decoder gives.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "live/live_monitor.h"

namespace zantsim::live {

class CaptionTrack {
 public:
  static constexpr size_t kMaxPending = 64;

  // Called with each statement's text as it comes on screen ("" clears), on
  // the thread that advances the track (no lock of the track held).
  void setOnShown(std::function<void(const std::u16string&)> onShown);
  // A decoded statement, from the tuner's thread.
  void push(CaptionStatement statement);
  // The picture with this presentation time (90 kHz) is shown: statements
  // due by then become current (the last of them).
  void advanceTo(int64_t pts);
  // Channel change or a jump: nothing pending, nothing shown.
  void clear();
  void setShown(bool shown);
  bool shown() const;
  // The statement on screen (null: none).
  std::shared_ptr<const CaptionStatement> current() const;

  // Draws the current statement over the picture (x0, y0, fw, fh) of a 4:2:0
  // canvas aw x ah (even sizes; chroma planes aw/2 x ah/2).
  void paint(uint8_t* y, uint8_t* u, uint8_t* v, int aw, int ah, int x0, int y0, int fw, int fh);

 private:
  struct Cache {
    const CaptionStatement* statement = nullptr;
    int aw = 0, ah = 0, x0 = 0, y0 = 0, fw = 0, fh = 0;
    std::vector<uint8_t> alpha;  // aw x ah: 1 where the caption covers the picture
    std::vector<uint8_t> y, u, v;  // the caption's pixels (u, v at chroma resolution)
  };
  void rebuild(const CaptionStatement& st, int aw, int ah, int x0, int y0, int fw, int fh);

  mutable std::mutex mutex_;
  std::deque<CaptionStatement> pending_;
  std::shared_ptr<const CaptionStatement> current_;
  bool shown_ = false;
  Cache cache_;
  std::function<void(const std::u16string&)> onShown_;
};

}  // namespace zantsim::live
