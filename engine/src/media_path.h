// The seam between the player's rules (states, events, limits, folders) and
// the media path that receives, decodes and shows a stream. PlayerCore talks
// only to this interface. The simulated path models a one-segment stream by
// its bit rate; the decoding path (transport-stream demultiplexing, FFmpeg
// decoding into the overlay plane, sound through SDL2, live services from the
// file tuner plug-in) implements the same interface.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/si_tables.h"
#include "world.h"
#include "zant/engine.h"

namespace zantsim {

class Arrivals;

class MediaPath {
 public:
  virtual ~MediaPath() = default;

  // A recorded file: opens it and reports its length; a failure status when it cannot be played.
  virtual Status openFile(const std::u16string& devicePath, uint32_t* durationMs) = 0;
  // Live: the service whose stream arrives from now on (null: none).
  virtual void tune(const ChannelInfo* channel) = 0;
  virtual void close() = 0;

  // The playback clock of a file.
  virtual void start() = 0;
  virtual void halt() = 0;
  virtual void seek(uint32_t ms) = 0;
  virtual uint32_t positionMs() const = 0;
  virtual uint32_t durationMs() const = 0;
  virtual bool playing() const = 0;

  // The live stream for the recorder: bytes received since tune(), and the
  // transport-stream packets from offset `from` to `to` (multiples of 188).
  virtual uint64_t receivedBytes() const = 0;
  virtual void streamBytes(uint64_t from, uint64_t to, std::string* out) = 0;

  // The picture on screen, as the bytes of a BMP file.
  virtual std::string captureFrame() = 0;
  virtual void setVideoWindow(ZantWindow window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void showVideo(bool shown) = 0;

  // A path that decodes reports its first frame shown after each start() and
  // the end of its stream itself (from its own threads; the callbacks must
  // not call sinks or take the engine's world lock). Otherwise the player
  // times both.
  virtual bool reportsProgress() const { return false; }
  virtual void setProgressCallbacks(std::function<void()> firstFrame, std::function<void()> endOfStream) {}
  // Engine settings 9 (0 both channels, 1 left / main, 2 right / sub), 10 and 11.
  virtual void setAudioSettings(uint32_t channelMode, uint32_t volume, bool mute) {}
  // The audio streams of an open file that can be played, in the service's
  // order, by their ISO 639 language codes (empty when the stream names
  // none); nullopt from a path that does not read the file's streams.
  virtual std::optional<std::vector<std::string>> audioLanguages() const { return std::nullopt; }
  // Plays the index-th of those streams from the current position.
  virtual Status selectAudio(size_t index) { return plat::E_NOTIMPL; }

  // A live service of a broadcast: what its stream says besides pictures and
  // sound, from the path's threads (the callbacks must not call sinks or take
  // the engine's world lock).
  struct LiveNews {
    std::function<void(std::u16string text)> caption;  // each caption statement as it comes on screen ("" clears)
    std::function<void(std::vector<live::EmergencyService>)> emergency;
    std::function<void(plat::FileTime broadcastUtc)> time;
  };
  virtual void setLiveNews(LiveNews news) {}
  // Captions drawn over the picture (the subtitle stream is chosen).
  virtual void showCaptions(bool shown) {}
  // The parental block: no picture, no sound, no snapshot while set. When it
  // is lifted, a path that reports progress reports its next picture shown
  // as a first frame.
  virtual void setBlocked(bool blocked) {}

  // Time-shift of the live service: a ring-buffer file in `folder` holding
  // `seconds` of it. A path that keeps no buffer returns E_NOTIMPL and the
  // player keeps the figures itself.
  virtual Status startTimeShift(const std::u16string& folder, uint32_t seconds) { return plat::E_NOTIMPL; }
  // Ends it (the file is removed); the picture goes back to live.
  virtual void stopTimeShift() {}
  // The buffer's length and how far the picture is behind live, in ms.
  virtual void timeShiftFigures(uint32_t* lengthMs, uint32_t* behindMs) {}
  // Plays from `behindMs` behind live (0: live).
  virtual Status seekTimeShift(uint32_t behindMs) { return plat::E_NOTIMPL; }
  // Plays faster than live (percent of normal speed, sound off) until the
  // picture reaches live, where it goes on at normal speed.
  virtual Status catchUp(uint32_t percent) { return plat::E_NOTIMPL; }
  // Called a few times a second while time-shifting (engine thread): ends a
  // catch-up that reached live; a failure status when the buffer can no
  // longer be written (time-shift must end).
  virtual Status timeShiftTick() { return plat::S_OK; }
  // Where the path reports what arrives (tuner blocks, pictures, sound) to
  // the session's status monitor (reception.h); set before tune or openFile.
  virtual void setArrivals(std::shared_ptr<const Arrivals> arrivals) {}
  // False while the tuned service cannot be received at all (a scrambled
  // service without a descrambler): it shows its CA status, and its
  // reception is not judged.
  virtual bool watchable() const { return true; }
};

inline constexpr uint32_t kTsPacketSize = 188;
// One-segment streams run at about 416 kbit/s.
inline constexpr uint32_t kSimulatedBytesPerSecond = 52000;

std::unique_ptr<MediaPath> createSimulatedPath();

// The simulated CMMB path (cmmb_path.cpp): the service's frames travel
// through the CMMB sample plug-in's pooled samples and queue.
std::unique_ptr<MediaPath> createCmmbPath();

// The decoding path (decode/decoding_path.cpp): files through the file tuner
// plug-in into FFmpeg, pictures to the overlay plane, sound to the platform's
// audio output.
struct DecodingOptions {
  bool silentAudio = false;  // never open the sound device (tests, batch runs)
  // Tests: every block of samples written to the output, with the steady-clock
  // time (seconds) at which its first sample plays.
  std::function<void(const int16_t* samples, size_t frames, int32_t rate, int32_t channels, double playsAt)> audioTap;
  // Tests: every picture put on screen (its luma plane) with the steady-clock
  // time (seconds) it was shown and its media time.
  std::function<void(int32_t width, int32_t height, const uint8_t* luma, int32_t stride, double shownAt, double mediaTime)>
      frameTap;
  // Decodes as fast as it can: no clock, no sound, nothing on screen (benchmarks).
  bool unclocked = false;
  // The session's status monitor: each tuner delivery, picture shown and sound block written.
  std::shared_ptr<const Arrivals> arrivals;
};
// The decoding path is built into its own library, "ZantDecode.dll"
// (libZantDecode.so, beside the engine), which alone links FFmpeg and its
// many dependencies. createDecodingPath loads it the first time a stream is
// decoded (decode/decoding_module.cpp) and keeps it for the process; a start
// that decodes nothing never maps FFmpeg. Without the library every file is
// refused and live services show no picture (with a debug line).
std::unique_ptr<MediaPath> createDecodingPath(DecodingOptions options = {});
// Inside the decoding library: the path itself.
std::unique_ptr<MediaPath> createDecodingPathInModule(DecodingOptions options);
// The decoding library's export: a new path (owned by the caller).
inline constexpr char kDecodingModuleName[] = "ZantDecode.dll";
inline constexpr char kDecodingModuleExport[] = "ZantCreateDecodingPath";
using ZantCreateDecodingPathFn = MediaPath* (*)(const DecodingOptions* options);

}  // namespace zantsim
