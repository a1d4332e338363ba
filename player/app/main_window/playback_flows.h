// The main window's playback flows: the source-open reason stack and what a
// tuner-initialised report does with it, the fast seeks, seek by position,
// the end of a file (with its 3-second retry), the next playlist entry by
// shuffle and repeat, and the search-signal text of the status line.
//
// The flows reach the session through PlaybackPlayer (SessionPlayback over
// IVexoCmnPlayerSession) and the window's dialogs for the open-file error.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "plat/status.h"
#include "plat/text.h"
#include "plat/window.h"

class IVexoCmnPlayerSession;
class IVexoCmnSourceManager;
class IVexoCmnPlaylistManager;
class IZantChannel;

namespace tunora::mainwnd {

class MainDialogs;
class MainWindowSettings;

// Why a source or file is being opened (the reason stack's entries).
enum class OpenReason : uint8_t { Request = 0, Live = 1, File = 2 };

// Status bits of the status line.
inline constexpr uint32_t kStatusPlaying = 1, kStatusNoChannel = 2, kStatusNoSource = 4, kStatusRecording = 8,
                          kStatusTimeShifting = 0x10;
inline constexpr uint32_t kLiveTunerFilter = 0x40000000;

// Timers and messages of the flows.
inline constexpr uintptr_t kTimerEndOfFileRetry = 0xFFFB;
inline constexpr uint32_t kEndOfFileRetryMs = 3000;
inline constexpr uint32_t kMsgSeekPercent = 0x466;  // WM_USER + 102, lParam: per cent
// Shows the position of a per cent (lParam) as text, without seeking (the
// slider sends it while it is dragged).
inline constexpr uint32_t kMsgShowPercent = 0x46A;
// Engine property that makes a region's line-up the channel list.
inline constexpr uint32_t kEnginePropertyRegion = 81;
inline constexpr uint32_t kFastSeekStepMs = 5000;
inline constexpr uintptr_t kTimerProgress = 0xFFFE;
inline constexpr uint32_t kProgressIntervalMs = 500;

// What the flows ask of the player session.
class PlaybackPlayer {
 public:
  virtual ~PlaybackPlayer() = default;
  virtual uint32_t sourceType() = 0;
  // False when the value cannot be read.
  virtual bool duration(uint32_t* ms) = 0;
  virtual bool position(uint32_t* ms) = 0;
  virtual bool timeShiftLength(uint32_t* ms) = 0;
  virtual bool timeShiftPosition(uint32_t* ms) = 0;
  virtual void seek(uint32_t ms) = 0;
  virtual void seekTimeShift(uint32_t ms) = 0;
  // Opens a file source with the source manager.
  virtual plat::Status openFile(plat::StringView16 path) = 0;
  virtual void close() = 0;
  virtual plat::Status selectChannelByIndex(int32_t index) = 0;
  // The open playlist: its entry count (0 when none) and current index.
  virtual uint32_t playlistCount() = 0;
  virtual bool playlistIndex(int32_t* index) = 0;
  virtual plat::Status openPlaylistItem(int32_t index) = 0;
  // Sources: whether the session has one open, the sources of a type filter
  // (0 all, 0x40000000 live tuners) in the source manager's order (false when
  // they cannot be listed), and opening a source by its name.
  struct Source {
    plat::String16 name;
    uint32_t type = 0;
  };
  virtual bool hasSource() = 0;
  virtual bool sources(uint32_t typeFilter, std::vector<Source>* out) = 0;
  virtual plat::Status openSource(plat::StringView16 name) = 0;
  // Opens entry `index` of the named saved playlist; false when there is no
  // such playlist or entry (nothing was opened).
  virtual bool openSavedPlaylist(plat::StringView16 name, uint32_t index) = 0;
  virtual int32_t currentChannelIndex() = 0;
  virtual void play() = 0;
  // The session's state (false when it cannot be read), Stop, StopRecord and
  // the name of the open source (empty when none).
  virtual bool state(int32_t* state) = 0;
  virtual void stop() = 0;
  virtual void stopRecord() = 0;
  virtual plat::String16 sourceName() = 0;
  virtual uint32_t channelCount() = 0;
  // The status line: the current channel's display name, the title of its
  // present programme and the file name of the current playlist entry
  // (each empty when there is none).
  virtual plat::String16 channelDisplayName() { return {}; }
  virtual plat::String16 presentProgrammeTitle() { return {}; }
  virtual plat::String16 playlistEntryName() { return {}; }
  // A live tuner's channel list: the line-up of a region (engine property
  // 81) or the saved list. False when no list came of it.
  virtual bool setRegionLineUp(uint32_t region) { return false; }
  virtual bool restoreChannelList() { return false; }
};

// The title of a channel's present programme: the first of its events with a
// time record whose status is "present"; empty when there is none.
plat::String16 presentProgrammeTitle(IZantChannel* channel);

// The same over the first session and the source manager.
class SessionPlayback final : public PlaybackPlayer {
 public:
  SessionPlayback(IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources)
      : session_(session), sources_(sources) {}
  uint32_t sourceType() override;
  bool duration(uint32_t* ms) override;
  bool position(uint32_t* ms) override;
  bool timeShiftLength(uint32_t* ms) override;
  bool timeShiftPosition(uint32_t* ms) override;
  void seek(uint32_t ms) override;
  void seekTimeShift(uint32_t ms) override;
  plat::Status openFile(plat::StringView16 path) override;
  void close() override;
  plat::Status selectChannelByIndex(int32_t index) override;
  uint32_t playlistCount() override;
  bool playlistIndex(int32_t* index) override;
  plat::Status openPlaylistItem(int32_t index) override;
  bool hasSource() override;
  bool sources(uint32_t typeFilter, std::vector<Source>* out) override;
  plat::Status openSource(plat::StringView16 name) override;
  bool openSavedPlaylist(plat::StringView16 name, uint32_t index) override;
  int32_t currentChannelIndex() override;
  void play() override;
  bool state(int32_t* state) override;
  void stop() override;
  void stopRecord() override;
  plat::String16 sourceName() override;
  uint32_t channelCount() override;
  plat::String16 channelDisplayName() override;
  plat::String16 presentProgrammeTitle() override;
  plat::String16 playlistEntryName() override;
  bool setRegionLineUp(uint32_t region) override;
  bool restoreChannelList() override;
  void setPlaylists(IVexoCmnPlaylistManager* playlists) { playlists_ = playlists; }

 private:
  IVexoCmnPlayerSession* session_;
  IVexoCmnSourceManager* sources_;
  IVexoCmnPlaylistManager* playlists_ = nullptr;
};

// The target of a fast seek (10018 backward, 10019 forward); nullopt when the
// step does nothing. File sources step the position P within the length L;
// live sources step the time-shift offset from the live end.
std::optional<uint32_t> fastSeekTarget(bool live, bool forward, uint32_t length, uint32_t position);
// Per cent (0..100) of a length, in 64 bits so that long recordings do not wrap.
uint32_t percentOf(uint32_t percent, uint32_t length);
// The playlist entry after `current` by shuffle and repeat (0 next with wrap,
// 1 same entry, 2 next without wrap); nullopt when nothing follows or the
// list is empty. `random` draws shuffle picks.
std::optional<uint32_t> nextPlaylistIndex(uint32_t current, uint32_t count, bool shuffle, uint32_t repeat,
                                          const std::function<uint32_t()>& random);
// The progress of a source: file sources show position / length, live
// sources how far the time-shift position lies back from the live end. Per
// cent 0..100 in 64 bits; nullopt (slider off) for a zero length.
std::optional<uint32_t> progressPercent(bool live, uint32_t length, uint32_t position);
// "h:mm:ss/h:mm:ss" of a position and a length in milliseconds.
plat::String16 progressText(uint32_t positionMs, uint32_t lengthMs);
// Open-file results that mean the file could not be opened: every negative
// status, and 1 (the engine's "not opened").
constexpr bool openFailed(uint32_t result) {
  return result == 1 || static_cast<int32_t>(result) < 0;
}

class PlaybackFlows {
 public:
  struct Services {
    plat::Window window;
    PlaybackPlayer* player = nullptr;
    MainWindowSettings* settings = nullptr;
    MainDialogs* dialogs = nullptr;
    std::function<plat::String16(std::string_view key)> text;
    // Shows a text in the status line (the channel-name line).
    std::function<void(plat::StringView16 text)> showStatus;
    // Full screen on (live playback starts in full screen).
    std::function<void()> fullScreenOn;
    // Closes the splash once playback starts.
    std::function<void()> closeSplash;
    // The progress slider: enabled with a per cent, or disabled at 0; and
    // whether the user is dragging it (then it is left alone).
    std::function<void(bool enabled, uint32_t percent)> showProgress;
    std::function<bool()> progressDragging;
    // Runs the scan-only dialog; empty when there is none.
    std::function<void()> scanDialog;
    // Runs the scan-only dialog with the channel scan started; true when it
    // closed with OK. Empty when there is none.
    std::function<bool()> channelScanDialog;
    // The progress text line ("h:mm:ss/h:mm:ss").
    std::function<void(plat::StringView16 text)> showProgressText;
    // The recording text of the status line (the recording flows give it);
    // empty: the line shows the channel and programme as while playing.
    std::function<plat::String16()> recordingText;
    // A live tuner without channels: runs the skinned setting window with
    // only its scan page; false when there is no setting window (then the
    // question and the scan dialog are used).
    std::function<bool()> settingWindowScan;
  };
  explicit PlaybackFlows(Services services);

  // Opens a file as asked by the user or a hand-over (reason 0), or as the
  // last file (reason 2). An open that fails at once pops its reason again.
  plat::Status openFile(plat::StringView16 path, OpenReason reason);
  void pushReason(OpenReason reason) { reasons_.push_back(reason); }
  const std::vector<OpenReason>& reasons() const { return reasons_; }
  // VexoEventTunerInitialized.
  void tunerInitialized(uint32_t result);

  void fastSeek(bool forward);
  void seekPercent(uint32_t percent);
  // VexoEventEndOfFile with its state, and the retry timer.
  void endOfFile(uint32_t state);
  void endOfFileRetry();
  // Notes the start of a file (the end-of-file retry measures from it).
  void fileStarted();
  // VexoEventChangeFile.
  void changeFile(uint32_t direction);

  // The search signal: started by service changes and scans, stepped by its
  // timer; any other status text stops it.
  void searchSignalStep(int dots);
  void setStatusText(plat::StringView16 text);

  // The first source at start (only when the session has none): the last
  // playlist entry, else the last file of the file source, else a live tuner.
  void firstSource();
  // A live tuner: the saved one, else (first start) the first of the saved
  // standard or any; a saved tuner that is gone is asked about.
  void chooseLiveSource();
  // VexoEventSourceArrival: the saved tuner came back while nothing is open.
  void sourceArrival();
  // VexoEventServiceChanged: playing; full screen unless a file plays after
  // the first start; then Play.
  void serviceChanged();
  // VexoEventPlayerClosed.
  void playerClosed();
  // VexoEventScanEnd: a scan that found no channel says so in the status line.
  void scanEnded();
  // Command 40013: a recording stops alone; otherwise the session stops, and
  // after a file source a live tuner is chosen.
  void stopCommand();
  // Commands 40001 (next) and 40004 (previous) in playlist mode: the entry
  // after or before the current one, wrapping. False when not in playlist
  // mode (the session steps channels then).
  bool stepPlaylist(bool next);
  uint32_t statusBits() const { return statusBits_; }
  // Sets and clears status bits (recording 8, time-shifting 0x10) and
  // refreshes the status line.
  void changeStatusBits(uint32_t set, uint32_t clear);
  // Writes the status line again (a programme update, a language change).
  void refreshStatusLine();
  // The position of a per cent of the length as text, without seeking.
  void showPercentText(uint32_t percent);
  // VexoEventStateChanged: 1 updates the progress and stops its timer; 3
  // updates it and starts the timer when the source has a length.
  void stateChanged(uint32_t state);
  void progressTick();
  bool progressRunning() const { return progressRunning_; }
  // A playlist plays (the source is the other-media-file kind and the open
  // playlist has entries).
  bool playlistMode();

 private:
  bool liveSource();
  void reopenLastFile();
  void moveToNextEntry();
  plat::String16 text(std::string_view key) const;

  bool fileSource();
  void liveTunerReady();

  Services s_;
  std::vector<OpenReason> reasons_;
  uint32_t statusBits_ = 0;
  bool progressRunning_ = false;
  bool firstStart_ = true;
  uint64_t lastFileStartMs_ = 0;
  std::minstd_rand random_;
};

}  // namespace tunora::mainwnd
