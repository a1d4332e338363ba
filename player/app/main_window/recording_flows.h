// The main window's recording, time-shift and snapshot flows: the checks
// made before each action (card present, free space, the recording folder's
// size limit), the session calls, the recording text of the status line
// (timer 0xFFFF), the channel redirect the engine asks for, the scheduler's
// start and stop of reserved recordings, and what the removal of the storage
// card does.
//
// The flows reach the session through RecordingPlayer (SessionRecording over
// IVexoCmnPlayerSession and the source manager), the scheduler's reservations
// through ReservationStore, and the card through StorageCardAccess (the
// start-up code's card presence and media-folder steps).
//
// Choices made for soundness (see README.md "Recording"):
//  - Any failed StartRecord shows an error box ("DirectoryNotExist" for a
//    missing folder, "Error" otherwise); TakeSnapshot's missing folder is
//    0x81000001 as well as 267.
//  - The session refuses channel changes while recording, so an accepted
//    redirect stops the recording, selects the new channel and starts
//    recording again when its service starts; stopping returns to the old
//    channel.
//  - A reservation's channel is found by its name (IZantChannel::GetName) in
//    the session's channel list and selected as that channel object. A
//    reserved start while the user records another channel stops the user's
//    recording (its file is kept) so that the reservation is not lost; on the
//    same channel the running recording goes on and counts as the reserved one.
//  - A reservation records when its type is the scheduler's record type.
//  - A card that goes away while a recording or time-shift writes to it stops
//    them and says so ("/RecordErrorDlg/Error").
//  - The recorder folder's write test is an access check: no file is created
//    on the user's card.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "plat/status.h"
#include "plat/text.h"
#include "plat/window.h"

class IVexoCmnPlayerSession;
class IVexoCmnSourceManager;
class IVexoCmnScheduler;

namespace tunora::skin {
class SkinDocument;
}

namespace tunora::mainwnd {

class MainDialogs;

inline constexpr uintptr_t kTimerRecordingText = 0xFFFF;
inline constexpr uint32_t kRecordingTextIntervalMs = 100;
// Locks (lParam 0) and unlocks (lParam 1) the main channel list's rows.
inline constexpr uint32_t kMsgChannelListLock = 0x4BF;
// Engine setting ids of the folders and the limit.
inline constexpr uint32_t kSettingRecordFolder = 14, kSettingDiskLimitMb = 16, kSettingSnapshotFolder = 18,
                          kSettingTimeShiftFolder = 21;
inline constexpr uint64_t kMiB = 1024 * 1024;
// Free space below which recording (10 MB) and snapshots (1 MB) are refused.
inline constexpr uint64_t kRecordMinFreeMb = 10, kSnapshotMinFreeMb = 1;
// TakeSnapshot's result for a missing folder, besides 0x81000001.
inline constexpr plat::Status kSnapshotFolderMissingAlt = 267;

// What the flows ask of the player session.
class RecordingPlayer {
 public:
  virtual ~RecordingPlayer() = default;
  virtual plat::Status startRecord() = 0;
  virtual plat::Status stopRecord() = 0;
  virtual plat::Status takeSnapshot() = 0;
  virtual plat::Status startTimeShift() = 0;
  virtual plat::Status stopTimeShift() = 0;
  // Whether the engine is time-shifting now (its capability word).
  virtual bool timeShiftRunning() = 0;
  // The session's state; -1 when it cannot be read.
  virtual int32_t state() = 0;
  virtual uint32_t sourceType() = 0;
  // Engine settings (through the session); nullopt when unreadable.
  virtual std::optional<uint32_t> engineDword(uint32_t id) = 0;
  virtual std::optional<plat::String16> engineString(uint32_t id) = 0;
  // Writes a folder setting to the store and the engine.
  virtual void setEngineString(uint32_t id, plat::StringView16 value) = 0;
  // The current channel's display name, its name (the key reservations
  // store) and the title of its present programme; empty when none.
  virtual plat::String16 channelDisplayName() = 0;
  virtual plat::String16 channelName() = 0;
  virtual plat::String16 presentProgrammeTitle() = 0;
  virtual plat::Status selectChannelByIndex(int32_t index) = 0;
  // Opens the source that carries the named channel (unless it is the open
  // one) and selects the channel of that name.
  virtual plat::Status selectChannelByName(plat::StringView16 name) = 0;
};

// The same over the first session and the source manager.
class SessionRecording final : public RecordingPlayer {
 public:
  SessionRecording(IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources)
      : session_(session), sources_(sources) {}
  plat::Status startRecord() override;
  plat::Status stopRecord() override;
  plat::Status takeSnapshot() override;
  plat::Status startTimeShift() override;
  plat::Status stopTimeShift() override;
  bool timeShiftRunning() override;
  int32_t state() override;
  uint32_t sourceType() override;
  std::optional<uint32_t> engineDword(uint32_t id) override;
  std::optional<plat::String16> engineString(uint32_t id) override;
  void setEngineString(uint32_t id, plat::StringView16 value) override;
  plat::String16 channelDisplayName() override;
  plat::String16 channelName() override;
  plat::String16 presentProgrammeTitle() override;
  plat::Status selectChannelByIndex(int32_t index) override;
  plat::Status selectChannelByName(plat::StringView16 name) override;

 private:
  IVexoCmnPlayerSession* session_;
  IVexoCmnSourceManager* sources_;
};

// A reservation as the flows read it.
struct Reservation {
  plat::String16 channelName;  // field 10
  uint32_t type = 0;           // field 1
};

// The scheduler's reservations.
class ReservationStore {
 public:
  virtual ~ReservationStore() = default;
  virtual std::optional<Reservation> reservation(uint32_t id) = 0;
  // Stores the recorded file's name in the reservation (field 5) and writes
  // it back; false when that failed.
  virtual bool storeRecordedFile(uint32_t id, plat::StringView16 file) = 0;
};

class SchedulerReservations final : public ReservationStore {
 public:
  explicit SchedulerReservations(IVexoCmnScheduler* scheduler) : scheduler_(scheduler) {}
  std::optional<Reservation> reservation(uint32_t id) override;
  bool storeRecordedFile(uint32_t id, plat::StringView16 file) override;

 private:
  IVexoCmnScheduler* scheduler_;
};

// The storage card as the start-up code sees it.
struct StorageCardAccess {
  std::function<bool()> present;
  // "\Storage Card\" (with the trailing separator); "\" when none.
  std::function<plat::String16()> folder;
  // Makes sure the recording and snapshot folders exist (and are set).
  std::function<void()> ensureMediaFolders;
};

// Why a new recording is refused before it starts.
enum class RecordRefusal { None, FileSizeLimit, DiskSizeLimit };
// The size sum of folder\*.ts against limitMb (none when the limit cannot be
// read), then the folder's free space (refused below 10 MB; unreadable free
// space does not refuse).
RecordRefusal recordPrecheck(plat::StringView16 folder, std::optional<uint32_t> limitMb);
// Total bytes of folder\*.ts (files only), 64-bit.
uint64_t transportStreamBytes(plat::StringView16 folder);
// Free space available to the caller on the folder's volume, nullopt when
// it cannot be read.
std::optional<uint64_t> freeBytes(plat::StringView16 folder);
// "hh:mm:ss" of a duration.
plat::String16 elapsedText(uint64_t ms);
// The recording status text: name + " : " + either the recording word and
// the elapsed time (odd seconds) or the programme title (even seconds).
plat::String16 recordingText(plat::StringView16 displayName, plat::StringView16 recordingWord, uint64_t elapsedMs,
                             plat::StringView16 programmeTitle);
// Whether a device path lies inside a folder (letter case ignored; the
// folder is taken with or without its trailing separator).
bool pathInFolder(plat::StringView16 path, plat::StringView16 folder);
// The file browser's start folder: card + "Recorder" when that is a folder
// the program may write to, else "\".
plat::String16 recorderFolder(plat::StringView16 cardFolder);

class RecordingFlows {
 public:
  struct Services {
    plat::Window window;
    RecordingPlayer* player = nullptr;
    ReservationStore* reservations = nullptr;
    MainDialogs* dialogs = nullptr;
    skin::SkinDocument* dialogSkin = nullptr;  // the redirect question's look; may be null
    std::function<plat::String16(std::string_view key)> text;
    std::function<void(plat::StringView16 text)> showStatus;
    // The status line when neither recording nor time-shifting (the
    // playback flows' text).
    std::function<void()> refreshOtherStatus;
    // The main channel list; null while there is none.
    std::function<plat::Window()> mainChannelList;
    StorageCardAccess card;
    // Posts a command to the main window (the stop after a card removal).
    std::function<void(uint16_t command)> postCommand;
    // The channel-list window with the selected channel's programme list
    // (the scheduler's add event); empty while there is none.
    std::function<void()> showProgrammeList;
  };
  explicit RecordingFlows(Services services);
  ~RecordingFlows();

  // Commands 40011, 40010 (also VexoEventStartRecord) and 40014.
  void snapshotCommand();
  void recordCommand();
  void timeShiftCommand();
  // Stops a running recording (and carries out a pending redirect) as the
  // record and stop commands do; false when nothing was recording.
  bool stopIfRecording();
  // The record look went off: the recording has ended.
  void recordLookOff();
  // VexoEventTimeShiftingStopped, whoever ended the time-shift.
  void timeShiftEnded();
  // The session's recording ended (service change, limit, scheduler, card).
  void stopRecording();

  // VexoEventRecordLimitExceed (disk: type 2).
  void recordLimit(bool disk);
  // VexoEventCreateNewFile.
  void newFile(plat::StringView16 name);
  // VexoEventRecordChannelRedirect (n = -1: the recording cannot follow).
  void channelRedirect(uint32_t current, uint32_t next);
  // VexoEventServiceChanged, before and after the playback flows' steps.
  void beforeServiceChange();
  void afterServiceChange();
  // Scheduler events 27, 28 and 32.
  void scheduledStart(uint32_t id);
  void scheduledStop(uint32_t id);
  void schedulerAdd();
  // Message 0x4D5 (wParam as sent).
  void storageCardRemoved(uintptr_t wParam);
  // Timer 0xFFFF.
  void textTick();
  // Refreshes the status line for the recording and time-shift bits; the
  // playback flows' text otherwise.
  void refreshStatusLine();

  bool recording() const { return (statusBits_ & kRecordingBit) != 0; }
  // The flows' recording, or the session's (a recording the engine runs).
  bool recordingNow();
  bool timeShifting() const { return (statusBits_ & kTimeShiftBit) != 0; }
  bool redirectPending() const { return redirectPending_; }
  int32_t redirectReturnChannel() const { return returnChannel_; }
  bool scheduledRecordWaiting() const { return scheduledRecord_; }
  const plat::String16& recordedFile() const { return recordedFile_; }
  // The start folder of the file browser.
  plat::String16 browserStartFolder() const;

  static constexpr uint32_t kRecordingBit = 8, kTimeShiftBit = 0x10;

 private:
  bool cardReady();
  bool programOnCardNow() const;
  void startRecording();
  void finishRedirect();
  void lockChannelList(bool lock);
  void box(std::string_view title, std::string_view message, std::string_view button);
  plat::String16 text(std::string_view key) const;

  Services s_;
  bool programOnCard_ = false;  // the program was started from the card
  uint32_t statusBits_ = 0;
  uint64_t recordStartMs_ = 0;
  uint64_t recordStopMs_ = 0;
  bool scheduledRecord_ = false;
  bool redirectPending_ = false;
  bool recordOnServiceChange_ = false;  // an accepted redirect waits for its service
  int32_t returnChannel_ = -1;
  plat::String16 recordedFile_;
};

}  // namespace tunora::mainwnd
