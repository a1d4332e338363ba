// The desktop back end: an SDL2 window showing the compositor's frame (at 1x
// or 2x), the mouse acting as the touch screen, the keyboard, and closing the
// window as a quit request. Also the audio output the engine plays PCM on.
//
// The window system turns DisplayEvents into its own input (taps, drags,
// keys); this module knows nothing of windows.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

#include "plat/geometry.h"
#include "plat/gfx/surface.h"
#include "plat/status.h"

namespace plat {

// Keys other than letters and digits, named so that the window system can map
// them onto its own key codes.
enum class DisplayKey : uint32_t {
  None = 0,
  Character,  // a letter or digit: DisplayEvent::character holds it upper-cased
  Back, Tab, Return, Escape, Space, Left, Right, Up, Down, PageUp, PageDown, Home, End,
  Delete, Control, Shift, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct DisplayEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text, Quit };
  Kind kind = Kind::Quit;
  Point position;              // pointer events, in frame pixels
  DisplayKey key = DisplayKey::None;
  char16_t character = 0;      // Character keys and Text events
  bool control = false;
  bool shift = false;
};
using DisplayEventSink = std::function<void(const DisplayEvent&)>;

// Whether a display server can be used; when not, *reason says why.
bool displayAvailable(std::string* reason);

// A message box for a failure before any window of the program exists (no
// skin, no window system yet): with useDisplay and a display server, a real
// box that returns once the user closes it; otherwise, or when the box cannot
// be shown, one line "<caption>: <text>" on standard error (a shown box
// writes that line to the debug output instead). Later dialogs use the window
// system's own message boxes.
enum class StartupBoxIcon { None, Exclamation, Stop };
void showStartupErrorBox(const std::string& text, const std::string& caption, StartupBoxIcon icon, bool useDisplay);

class SdlDisplay {
 public:
  // scale 1 or 2. nullptr with *error set when no window can be made.
  static std::unique_ptr<SdlDisplay> open(Size frameSize, int scale, const std::string& title,
                                          std::string* error);
  ~SdlDisplay();
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  Size frameSize() const { return frameSize_; }
  int scale() const { return scale_; }
  // Shows the frame (must be frameSize; other sizes are refused).
  Status present(const Surface& frame);
  // Hands every pending event to sink; returns how many there were.
  int poll(const DisplayEventSink& sink);
  // Waits up to timeoutMs for an event, then polls.
  int wait(int timeoutMs, const DisplayEventSink& sink);

 private:
  struct Impl;
  SdlDisplay(Size frameSize, int scale, std::unique_ptr<Impl> impl);
  bool translate(const void* sdlEvent, DisplayEvent* out);
  Size frameSize_;
  int scale_;
  bool pointerDown_ = false;
  std::unique_ptr<Impl> impl_;
};

// Signed 16-bit interleaved PCM to the sound device. When no device can be
// opened (or silence is asked for) the output is a silent sink that still
// plays in real time: it takes the samples and lets them drain at the sample
// rate, so the queue, the played count and pausing behave as with a device
// and a player clocked by its audio keeps its pace without sound.
class AudioOutput {
 public:
  // silent: never touch the sound device (tests, batch runs).
  static std::unique_ptr<AudioOutput> open(int32_t sampleRate, int32_t channels, Status* status,
                                           bool silent = false);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  bool isSilent() const { return device_ == 0; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }
  // Queues `frames` frames (frames * channels samples).
  Status write(const int16_t* samples, size_t frames);
  // Frames queued but not yet played.
  size_t queuedFrames() const;
  uint64_t framesWritten() const;
  // Frames played so far: written minus queued.
  uint64_t framesPlayed() const;
  void pause(bool paused);
  // Drops what is queued (it counts as played).
  void flush();

 private:
  AudioOutput(uint32_t device, int32_t sampleRate, int32_t channels);
  uint64_t silentPlayedLocked() const;
  uint32_t device_;
  int32_t sampleRate_;
  int32_t channels_;
  mutable std::mutex mutex_;
  uint64_t written_ = 0;
  // The silent sink's drain: frames played at `anchor_`, and whether time runs.
  uint64_t playedAtAnchor_ = 0;
  std::chrono::steady_clock::time_point anchor_;
  bool paused_ = false;
};

}  // namespace plat
