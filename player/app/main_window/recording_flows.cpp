/*
 * Turns the main window's record, snapshot and time-shift commands and the engine's recording and
 * scheduler events into session calls, checks and message boxes. RecordingFlows holds the shared
 * state: statusBits_ (recording and time-shift bits) feeds refreshStatusLine, and
 * redirectPending_, returnChannel_ and recordOnServiceChange_ carry an accepted channel redirect
 * from channelRedirect through afterServiceChange to finishRedirect. SessionRecording and
 * SchedulerReservations adapt the engine's session and scheduler, answering E_UNEXPECTED, nullopt
 * or empty text when their pointer is null. The free functions hold the pure rules: the size and
 * free-space precheck, the alternating status text and path containment.
 */
#include "recording_flows.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>

#include "VexoEvents.h"
#include "commands.h"
#include "controls/message_dialog.h"
#include "main_dialogs.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "plat/system.h"
#include "vexo/collection.h"
#include "vexo/player_session.h"
#include "vexo/scheduler.h"
#include "vexo/source_manager.h"
#include "zant/engine.h"
#include "zant/scheduler.h"

namespace tunora::mainwnd {
namespace {

// Character capacity of engine text reads; buffers get one more character so a terminator always
// remains.
constexpr uint32_t kTextChars = 260;
constexpr uint32_t kDisplayNameChars = 520;
// A record's text field in bytes: 260 two-byte characters.
constexpr uint32_t kFieldTextBytes = 520;
// Compared with the top four bits of the session's source type (sourceType() >> 28).
constexpr uint32_t kClassFile = 1, kClassLive = 4;

// A field of 520 bytes as text (at most 260 characters, cut at its terminator).
plat::String16 fieldText(IZanskRecord* record, uint32_t field) {
  // Zeroed with one extra character, so a field that fills all 520 bytes still ends; boundedLength
  // stops at the first terminator or at 260.
  char16_t buffer[kFieldTextBytes / 2 + 1] = {};
  if (plat::failed(record->GetField(field, buffer, kFieldTextBytes))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kFieldTextBytes / 2));
}

// Calls `each` with every item of an engine enumerator until it returns false.
template <class I, class F>
void forEachItem(IZantEnum* list, F&& each) {
  // A null enumerator yields no items.
  if (!list) return;
  for (;;) {
    IMcUnknown* item = nullptr;
    uint32_t fetched = 0;
    // The walk ends on a failed Next, on fewer than one fetched item (the end) or on a null item.
    if (plat::failed(list->Next(1, &item, &fetched)) || fetched != 1 || !item) return;
    McPtr<I> typed = mcQuery<I>(item);
    // The reference that Next handed out is released once here; only the queried interface lives
    // on into `each`.
    item->Release();
    if (typed && !each(typed.get())) return;
  }
}

}  // namespace

// --- the session ------------------------------------------------------------------

plat::Status SessionRecording::startRecord() { return session_ ? session_->StartRecord() : plat::E_UNEXPECTED; }
plat::Status SessionRecording::stopRecord() { return session_ ? session_->StopRecord() : plat::E_UNEXPECTED; }
plat::Status SessionRecording::takeSnapshot() { return session_ ? session_->TakeSnapshot() : plat::E_UNEXPECTED; }
plat::Status SessionRecording::startTimeShift() {
  return session_ ? session_->StartTimeShift(0) : plat::E_UNEXPECTED;
}
plat::Status SessionRecording::stopTimeShift() { return session_ ? session_->StopTimeShift() : plat::E_UNEXPECTED; }
bool SessionRecording::timeShiftRunning() {
  // Reads the live time-shift state from the engine's capability word rather than from the flows'
  // own bit.
  return session_ && (session_->GetCapabilities() & zant::kCapTimeShiftActive) != 0;
}

int32_t SessionRecording::state() {
  int32_t s = -1;
  // -1 both without a session and when GetState fails, so callers comparing with engine states see
  // neither.
  if (!session_ || plat::failed(session_->GetState(&s, 0))) return -1;
  return s;
}

uint32_t SessionRecording::sourceType() { return session_ ? session_->GetSourceType() : 0; }

std::optional<uint32_t> SessionRecording::engineDword(uint32_t id) {
  uint32_t v = 0;
  // Callers turn nullopt into a default with value_or; e.g. recordCommand skips the size check
  // when the limit is nullopt.
  if (!session_ || plat::failed(session_->GetSettingDWORD(id, &v))) return std::nullopt;
  return v;
}

std::optional<plat::String16> SessionRecording::engineString(uint32_t id) {
  char16_t buffer[kTextChars + 1] = {};
  // The capacity passed is 260 of the 261 zeroed characters, so the last one stays a terminator.
  if (!session_ || plat::failed(session_->GetSettingString(id, buffer, kTextChars))) return std::nullopt;
  return plat::String16(buffer, plat::boundedLength(buffer, kTextChars));
}

void SessionRecording::setEngineString(uint32_t id, plat::StringView16 value) {
  if (!session_) return;
  const plat::String16 v(value);
  session_->SetSettingString(id, v.c_str());
}

plat::String16 SessionRecording::channelDisplayName() {
  if (!session_) return {};
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
  if (!channel) return {};
  char16_t buffer[kDisplayNameChars + 1] = {};
  // An in-out length that starts as the whole buffer, terminator included, unlike GetName which is
  // given 260.
  uint32_t length = kDisplayNameChars + 1;
  if (plat::failed(channel->GetDisplayName(buffer, &length))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kDisplayNameChars));
}

plat::String16 SessionRecording::channelName() {
  if (!session_) return {};
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
  if (!channel) return {};
  char16_t buffer[kTextChars + 1] = {};
  if (plat::failed(channel->GetName(buffer, kTextChars))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kTextChars));
}

plat::String16 SessionRecording::presentProgrammeTitle() {
  if (!session_) return {};
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
  if (!channel) return {};
  McPtr<IZantEnum> events;
  if (plat::failed(channel->GetEvents(events.put())) || !events) return {};
  // The first programme with a broadcast time whose status is "present".
  plat::String16 title;
  // Stops at the first programme having a present broadcast time; the inner walk stops at its
  // first present time, and if GetTitle then fails the title stays empty.
  forEachItem<IZantProgramme>(events.get(), [&](IZantProgramme* programme) {
    McPtr<IZantEnum> times;
    if (plat::failed(programme->GetTimes(times.put())) || !times) return true;
    bool present = false;
    forEachItem<IZantEventTime>(times.get(), [&](IZantEventTime* time) {
      uint32_t status = 0;
      present = plat::succeeded(time->GetStatus(&status)) && status == zant::kTimePresent;
      return !present;
    });
    if (!present) return true;
    char16_t buffer[kTextChars + 1] = {};
    if (plat::succeeded(programme->GetTitle(buffer, kTextChars)))
      title.assign(buffer, plat::boundedLength(buffer, kTextChars));
    return false;
  });
  return title;
}

plat::Status SessionRecording::selectChannelByIndex(int32_t index) {
  return session_ ? session_->SelectChannelByIndex(index) : plat::E_UNEXPECTED;
}

plat::Status SessionRecording::selectChannelByName(plat::StringView16 name) {
  // Without a session, a source manager or a name, nothing is opened or selected.
  if (!session_ || !sources_ || name.empty()) return plat::E_INVALIDARG;
  const plat::String16 key(name);
  McPtr<IZantSourceDevice> source;
  // The source is looked up by the channel name itself, which serves as the key into the source
  // manager.
  if (plat::failed(sources_->GetSourceInfo(key.c_str(), source.put())) || !source) return plat::E_FAIL;
  // The open source is kept: opening it again would end what it plays.
  if (session_->GetSource() != source.get()) {
    if (const plat::Status s = session_->OpenSource(source.get()); plat::failed(s)) return s;
  }
  McPtr<IZantEnum> channels;
  if (plat::failed(session_->GetChannelList(channels.put())) || !channels) return plat::E_FAIL;
  McPtr<IZantChannel> found;
  forEachItem<IZantChannel>(channels.get(), [&](IZantChannel* channel) {
    char16_t buffer[kTextChars + 1] = {};
    if (plat::failed(channel->GetName(buffer, kTextChars))) return true;
    // An exact, case-sensitive comparison of the whole name.
    if (plat::StringView16(buffer, plat::boundedLength(buffer, kTextChars)) != key) return true;
    // A reference is shared here, since the walk releases its own reference to the item after the
    // callback.
    found = McPtr<IZantChannel>::share(channel);
    return false;
  });
  // No channel of that name in the list: the open source stays whichever was opened above.
  if (!found) return plat::E_FILE_NOT_FOUND;
  return session_->SelectChannel(found.get());
}

// --- the scheduler ----------------------------------------------------------------

std::optional<Reservation> SchedulerReservations::reservation(uint32_t id) {
  if (!scheduler_) return std::nullopt;
  McPtr<IZanskRecord> record;
  if (plat::failed(scheduler_->GetRecord(id, record.put())) || !record) return std::nullopt;
  Reservation r;
  r.channelName = fieldText(record.get(), zansk::kFieldChannelKey);
  // An unreadable type becomes 0, so such a reservation only records if 0 is the scheduler's
  // record type.
  if (plat::failed(record->GetField(zansk::kFieldReservationType, &r.type, sizeof r.type))) r.type = 0;
  return r;
}

bool SchedulerReservations::storeRecordedFile(uint32_t id, plat::StringView16 file) {
  IZanskEventScheduler* events = scheduler_ ? scheduler_->GetEventScheduler() : nullptr;
  if (!events) return false;
  McPtr<IZanskRecord> record;
  if (plat::failed(scheduler_->GetRecord(id, record.put())) || !record) return false;
  // Of the 260 zeroed characters at most 259 are copied, so the field always ends in a terminator;
  // e.g. a 300-character name keeps its first 259.
  char16_t buffer[kFieldTextBytes / 2] = {};
  const size_t n = std::min<size_t>(file.size(), kFieldTextBytes / 2 - 1);
  std::copy_n(file.data(), n, buffer);
  // The whole 520-byte field is written, the unused rest being zeros.
  if (plat::failed(record->SetField(zansk::kFieldRecordedFile, buffer, kFieldTextBytes))) return false;
  // The changed record only reaches the scheduler through the event scheduler's UpdateRecord;
  // false when either step fails.
  return plat::succeeded(events->UpdateRecord(record.get()));
}

// --- pure rules ---------------------------------------------------------------------

uint64_t transportStreamBytes(plat::StringView16 folder) {
  std::vector<plat::FindEntry> files;
  // A failed search counts as 0 bytes, so the size limit then never refuses.
  if (plat::failed(plat::findFiles(plat::joinDevicePath(folder, u"*.ts"), &files))) return 0;
  uint64_t sum = 0;
  for (const plat::FindEntry& f : files)
    if ((f.attributes & plat::kAttrDirectory) == 0) sum += f.size;
  return sum;
}

std::optional<uint64_t> freeBytes(plat::StringView16 folder) {
  plat::DiskSpace space;
  if (plat::failed(plat::diskFreeSpace(folder, &space))) return std::nullopt;
  return space.freeToCaller;
}

RecordRefusal recordPrecheck(plat::StringView16 folder, std::optional<uint32_t> limitMb) {
  // Whole MiB, rounded down: with a limit of 500, files of 524,288,000 bytes give 500 and are
  // refused, 524,000,000 bytes give 499 and pass; a limit of 0 refuses every recording.
  if (limitMb && transportStreamBytes(folder) / kMiB >= *limitMb) return RecordRefusal::FileSizeLimit;
  const auto free = freeBytes(folder);
  // Unreadable free space does not refuse; 9.9 MiB free rounds down to 9, below 10, and is
  // refused.
  if (free && *free / kMiB < kRecordMinFreeMb) return RecordRefusal::DiskSizeLimit;
  return RecordRefusal::None;
}

plat::String16 elapsedText(uint64_t ms) {
  const uint64_t s = ms / 1000;
  char buffer[32];
  // Hours are not wrapped: 3,725,000 ms gives 3725 s, "01:02:05"; 100 hours gives "100:00:00".
  std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  return plat::utf8ToUtf16(buffer);
}

plat::String16 recordingText(plat::StringView16 displayName, plat::StringView16 recordingWord, uint64_t elapsedMs,
                             plat::StringView16 programmeTitle) {
  plat::String16 line(displayName);
  line += u" : ";
  // Alternates each whole second: 3,500 ms is second 3 (odd) and shows the word and time, 4,200 ms
  // is second 4 and shows the title.
  if ((elapsedMs / 1000) % 2 == 1) {
    line += recordingWord;
    line += elapsedText(elapsedMs);
  } else {
    line += programmeTitle;
  }
  return line;
}

bool pathInFolder(plat::StringView16 path, plat::StringView16 folder) {
  while (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  // A folder of separators only, such as "\", leaves nothing and contains no path.
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!plat::equalsNoCase(path.substr(0, folder.size()), folder)) return false;
  // The separator check keeps "\Storage Card2\a.ts" out of "\Storage Card"; the folder itself
  // counts as inside.
  return path.size() == folder.size() || path[folder.size()] == u'\\';
}

plat::String16 recorderFolder(plat::StringView16 cardFolder) {
  const plat::String16 folder = plat::joinDevicePath(cardFolder, u"Recorder");
  // "\" is the fallback both for a missing Recorder folder and for one the program may not write
  // to and enter.
  if (!plat::directoryExists(folder)) return u"\\";
  // An access check, so that no file of the user's is touched.
  const auto host = plat::toHostPath(folder);
  // access() only asks the host for write and search permission on the host path; nothing is
  // created.
  if (!host || ::access(host->c_str(), W_OK | X_OK) != 0) return u"\\";
  return folder;
}

// --- the flows ------------------------------------------------------------------------

RecordingFlows::RecordingFlows(Services services) : s_(std::move(services)), programOnCard_(programOnCardNow()) {}

// Stops the 100 ms recording-text timer, so no textTick reaches a destroyed object.
RecordingFlows::~RecordingFlows() { plat::killTimer(s_.window, kTimerRecordingText); }

plat::String16 RecordingFlows::text(std::string_view key) const {
  // Without a text source the key itself is shown, converted to UTF-16.
  return s_.text ? s_.text(key) : plat::utf8ToUtf16(key);
}

void RecordingFlows::box(std::string_view title, std::string_view message, std::string_view button) {
  // Without dialogs every box in the flows is silent.
  if (s_.dialogs) s_.dialogs->messageBoxKeys(title, message, button);
}

bool RecordingFlows::cardReady() {
  // A missing presence callback counts as no card and shows the no-card box.
  if (!s_.card.present || !s_.card.present()) {
    box("/RecordLimitExceedDialog/Info", "/Mainwindow/NoSDCard", "/RecordLimitExceedDialog/OK");
    return false;
  }
  return true;
}

void RecordingFlows::snapshotCommand() {
  if (!s_.player || !cardReady()) return;
  if (s_.card.ensureMediaFolders) s_.card.ensureMediaFolders();
  // An unreadable snapshot folder setting becomes an empty folder for the free-space check.
  const plat::String16 folder = s_.player->engineString(kSettingSnapshotFolder).value_or(plat::String16{});
  const auto free = freeBytes(folder);
  // Below 1 MiB free (whole MiB, rounded down) no snapshot is taken.
  if (free && *free / kMiB < kSnapshotMinFreeMb) {
    box("/SnapShotErrorDlg/Title", "/SnapShotErrorDlg/NoSpaceError", "/SnapShotErrorDlg/OK");
    return;
  }
  const plat::Status st = s_.player->takeSnapshot();
  // Two results mean a missing folder; any other failure gets the general error box.
  if (st == vexo::kFolderMissing || st == kSnapshotFolderMissingAlt)
    box("/SnapShotErrorDlg/Title", "/SnapShotErrorDlg/DirectoryNotExist", "/SnapShotErrorDlg/OK");
  else if (plat::failed(st))
    box("/SnapShotErrorDlg/Title", "/SnapShotErrorDlg/Error", "/SnapShotErrorDlg/OK");
}

bool RecordingFlows::recordingNow() {
  // Also true for a recording the engine runs without the flows' bit, so the record command can
  // stop that one too.
  return recording() || (s_.player && s_.player->state() == zant::kStateRecording);
}

bool RecordingFlows::stopIfRecording() {
  if (!recordingNow()) return false;
  stopRecording();
  // A pending redirect then returns to the channel where the recording began.
  finishRedirect();
  return true;
}

void RecordingFlows::recordCommand() {
  if (!s_.player) return;
  // The record command toggles: a running recording is stopped and nothing new starts.
  if (stopIfRecording()) return;
  if (!cardReady()) return;
  if (s_.card.ensureMediaFolders) s_.card.ensureMediaFolders();
  const std::optional<uint32_t> limit = s_.player->engineDword(kSettingDiskLimitMb);
  const plat::String16 folder = s_.player->engineString(kSettingRecordFolder).value_or(plat::String16{});
  // The limit and folder are engine settings read after ensureMediaFolders, which may create or
  // set the folders.
  switch (recordPrecheck(folder, limit)) {
    case RecordRefusal::FileSizeLimit:
      box("/RecordLimitExceedDialog/Info", "/RecordLimitExceedDialog/FileSizeLimit", "/RecordLimitExceedDialog/OK");
      return;
    case RecordRefusal::DiskSizeLimit:
      box("/RecordLimitExceedDialog/Info", "/RecordLimitExceedDialog/DiskSizeLimit", "/RecordLimitExceedDialog/OK");
      return;
    case RecordRefusal::None:
      break;
  }
  startRecording();
}

void RecordingFlows::startRecording() {
  if (!s_.player) return;
  // Recording and time-shift do not run together: the session is asked to stop time-shifting even
  // when the bit is not set.
  s_.player->stopTimeShift();
  if (timeShifting()) {
    statusBits_ &= ~kTimeShiftBit;
  }
  const plat::Status st = s_.player->startRecord();
  // S_FALSE is a success that starts nothing, so it must not lock the list, start the timer or set
  // the bit.
  if (plat::succeeded(st) && st != plat::S_FALSE) {
    // While recording, the channel list is locked and a 100 ms timer drives textTick from
    // recordStartMs_.
    lockChannelList(true);
    plat::setTimer(s_.window, kTimerRecordingText, kRecordingTextIntervalMs);
    recordStartMs_ = plat::tickCount();
    statusBits_ |= kRecordingBit;
    refreshStatusLine();
    return;
  }
  if (st == plat::S_FALSE) return;  // the session was recording already
  // Every refusal is said: otherwise the user believes a recording runs.
  if (st == vexo::kFolderMissing)
    box("/RecordErrorDlg/Title", "/RecordErrorDlg/DirectoryNotExist", "/RecordErrorDlg/OK");
  else
    box("/RecordErrorDlg/Title", "/RecordErrorDlg/Error", "/RecordErrorDlg/OK");
  plat::debugPrintf("UI: StartRecord failed: %s\n", plat::statusName(st));
}

void RecordingFlows::stopRecording() {
  // Stops, unlocks and kills the timer even when the bit was clear, so it also ends a recording
  // the engine started; only a set bit refreshes the status line.
  if (s_.player) s_.player->stopRecord();
  lockChannelList(false);
  plat::killTimer(s_.window, kTimerRecordingText);
  const bool was = recording();
  statusBits_ &= ~kRecordingBit;
  recordStopMs_ = plat::tickCount();
  if (was) refreshStatusLine();
}

void RecordingFlows::recordLookOff() {
  if (recording()) stopRecording();
}

// The event is posted: it is checked against the engine, so that a late
// event of an earlier stop does not end a time-shift the user has just
// started again.
void RecordingFlows::timeShiftEnded() {
  // Returns early when the engine reports time-shift running again, so the bit of a restarted
  // time-shift stays set.
  if (!timeShifting() || !s_.player || s_.player->timeShiftRunning()) return;
  statusBits_ &= ~kTimeShiftBit;
  refreshStatusLine();
}

void RecordingFlows::lockChannelList(bool lock) {
  const plat::Window list = s_.mainChannelList ? s_.mainChannelList() : plat::Window{};
  // lParam 0 locks and 1 unlocks; with no channel list nothing is sent.
  if (list) plat::sendMessage(list, kMsgChannelListLock, 0, lock ? 0 : 1);
}

void RecordingFlows::timeShiftCommand() {
  if (!s_.player) return;
  // The time-shift command toggles on the flows' bit, not on the engine's capability word.
  if (timeShifting()) {
    s_.player->stopTimeShift();
    statusBits_ &= ~kTimeShiftBit;
    refreshStatusLine();
    return;
  }
  if (!cardReady()) return;
  // Every start failure shows the missing-folder box.
  if (plat::failed(s_.player->startTimeShift())) {
    box("/TimeShiftErrorDlg/Title", "/TimeShiftErrorDlg/DirectoryNotExist", "/TimeShiftErrorDlg/OK");
    return;
  }
  statusBits_ |= kTimeShiftBit;
  refreshStatusLine();
}

void RecordingFlows::refreshStatusLine() {
  if (!s_.showStatus) return;
  // Order of precedence: recording text, then the time-shift line, then the playback text, which
  // the live line may overwrite.
  if (recording()) {
    textTick();
    return;
  }
  if (timeShifting() && s_.player) {
    s_.showStatus(s_.player->channelDisplayName() + u" : " + text("/MainWindow/TimeShifting"));
    return;
  }
  if (s_.refreshOtherStatus) s_.refreshOtherStatus();
  // Recording and time-shift run on live television only: what follows them
  // is the live line, the channel and its present programme.
  if (s_.player && s_.player->sourceType() >> 28 == kClassLive && s_.player->state() >= zant::kStatePaused)
    s_.showStatus(s_.player->channelDisplayName() + u" : " + s_.player->presentProgrammeTitle());
}

void RecordingFlows::textTick() {
  if (!recording() || !s_.showStatus || !s_.player) return;
  const uint64_t now = plat::tickCount();
  // A start time later than now gives 0 rather than a wrapped huge value.
  const uint64_t elapsed = now >= recordStartMs_ ? now - recordStartMs_ : 0;
  // The programme title is read only when it is shown.
  const bool odd = (elapsed / 1000) % 2 == 1;
  s_.showStatus(recordingText(s_.player->channelDisplayName(), text("/MainWindow/Recording"), elapsed,
                              odd ? plat::String16{} : s_.player->presentProgrammeTitle()));
}

void RecordingFlows::recordLimit(bool disk) {
  // The recording stops before the box, so the status line is already updated while the box is
  // open.
  stopRecording();
  box("/RecordLimitExceedDialog/Info",
      disk ? "/RecordLimitExceedDialog/DiskSizeLimit" : "/RecordLimitExceedDialog/FileSizeLimit",
      "/RecordLimitExceedDialog/OK");
}

void RecordingFlows::newFile(plat::StringView16 name) {
  // Names longer than 260 characters are cut to 260.
  recordedFile_.assign(name.substr(0, std::min<size_t>(name.size(), kTextChars)));
}

void RecordingFlows::channelRedirect(uint32_t current, uint32_t next) {
  // The engine's unsigned index 0xFFFFFFFF read as -1 means the recording cannot follow.
  if (static_cast<int32_t>(next) == -1) {
    box("/RecordErrorDlg/Title", "/RecordErrorDlg/Error", "/RecordErrorDlg/OK");
    return;
  }
  if (!s_.dialogs) return;
  // Without a skin no font is passed and the dialog uses its defaults.
  plat::FontPtr font = s_.dialogSkin ? s_.dialogSkin->getFont("DialogWindow", "TitleFont") : nullptr;
  controls::DialogRequest r = controls::PrepareDialogRequest(
      s_.window, u"", text("/MainWindow/Record/Hint"), text("/MainWindow/Record/OK"), s_.dialogSkin, std::move(font),
      text("/MainWindow/Record/Cancel"), controls::dialog_type::kOkCancel, /*autoClose=*/true);
  // The time-out answers as Cancel does: the recording stays where it is.
  if (s_.dialogs->showModal(r) != 1) return;
  // The session refuses channel changes while it records: the recording
  // stops here and starts again on the new channel's service.
  if (recording()) stopRecording();
  // Only the first redirect keeps its channel: recording on 3, redirected to 5 and then 7,
  // stopping returns to 3.
  if (!redirectPending_) returnChannel_ = static_cast<int32_t>(current);
  redirectPending_ = true;
  recordOnServiceChange_ = true;
  // On failure redirectPending_ and returnChannel_ stay set, so the next stop still selects the
  // old channel.
  if (s_.player && plat::failed(s_.player->selectChannelByIndex(static_cast<int32_t>(next)))) {
    // Nothing to follow: go back to where the recording was.
    recordOnServiceChange_ = false;
    box("/RecordErrorDlg/Title", "/RecordErrorDlg/Error", "/RecordErrorDlg/OK");
  }
}

void RecordingFlows::finishRedirect() {
  if (!redirectPending_) return;
  // The fields are cleared before the channel is selected, so a service change that follows finds
  // no redirect pending and starts no recording.
  const int32_t channel = returnChannel_;
  redirectPending_ = false;
  recordOnServiceChange_ = false;
  returnChannel_ = -1;
  if (channel >= 0 && s_.player) s_.player->selectChannelByIndex(channel);
}

void RecordingFlows::beforeServiceChange() {
  // Also stops a recording the engine runs without the flows' bit.
  if (recordingNow()) stopRecording();
}

void RecordingFlows::afterServiceChange() {
  // Set by scheduledStart once the reserved channel was selected; taken only once.
  if (scheduledRecord_) {
    scheduledRecord_ = false;
    // Posted, so that it starts as the record command does once this
    // service change is through.
    VexoObject::PostEvent(new VexoEventStartRecord());
  }
  // The flag is cleared first so a second service change does not start again; redirectPending_
  // stays for the return on stop.
  if (redirectPending_ && recordOnServiceChange_ && returnChannel_ >= 0) {
    recordOnServiceChange_ = false;
    startRecording();
  }
}

void RecordingFlows::scheduledStart(uint32_t id) {
  if (!s_.reservations || !s_.player) return;
  const auto reservation = s_.reservations->reservation(id);
  // A reservation without a channel name is not started at all.
  if (!reservation || reservation->channelName.empty()) {
    plat::debugPrintf("UI: reservation %u has no channel; not started\n", id);
    return;
  }
  const bool wantsRecording = reservation->type == zansk::kReservationRecord;
  if (recordingNow()) {
    // Exact comparison of the session channel's name with the reservation's stored key.
    if (s_.player->channelName() == reservation->channelName) {
      // Already recording that channel: the running recording is the reserved one.
      return;
    }
    // The session cannot change channels while it records. The reservation
    // wins; the user's recording ends with its file kept.
    stopRecording();
    // Any pending redirect is finished too, before the reserved channel is selected.
    finishRedirect();
  }
  const plat::Status st = s_.player->selectChannelByName(reservation->channelName);
  if (plat::failed(st)) {
    plat::debugPrintf("UI: reserved channel %s not selected: %s\n",
                      plat::utf16ToUtf8(reservation->channelName).c_str(), plat::statusName(st));
    // A failed selection is shown only for a recording reservation.
    if (wantsRecording) box("/RecordErrorDlg/Title", "/RecordErrorDlg/Error", "/RecordErrorDlg/OK");
    return;
  }
  // The recording starts in afterServiceChange, once the selected channel's service is through.
  if (wantsRecording) scheduledRecord_ = true;
}

void RecordingFlows::scheduledStop(uint32_t id) {
  if (!s_.reservations || !s_.player) return;
  const auto reservation = s_.reservations->reservation(id);
  // A stop for a reservation whose channel is not the current one is ignored.
  if (!reservation || reservation->channelName != s_.player->channelName()) return;
  stopRecording();
  // The name set by newFile is stored once and cleared, so it cannot be stored into another
  // reservation.
  if (!recordedFile_.empty()) {
    if (!s_.reservations->storeRecordedFile(id, recordedFile_))
      plat::debugPrintf("UI: reservation %u: the recorded file name was not stored\n", id);
    recordedFile_.clear();
  }
}

void RecordingFlows::schedulerAdd() {
  if (s_.showProgrammeList) s_.showProgrammeList();
}

bool RecordingFlows::programOnCardNow() const {
  const plat::String16 card = s_.card.folder ? s_.card.folder() : plat::String16{};
  // An empty folder or "\" means no card.
  if (card.size() <= 1) return false;
  if (pathInFolder(plat::programDirectory(), card)) return true;
  // The program folder has a device path of its own; on the host it may
  // still lie on the card's volume.
  const auto program = plat::toHostPath(plat::programDirectory());
  const auto cardHost = plat::toHostPath(card);
  if (!program || !cardHost) return false;
  // Empty when the paths share no root; a first ".." means outside: /mnt/card/app under /mnt/card
  // gives "app" (on the card), /opt/app gives "../../opt/app".
  const std::filesystem::path relative = program->lexically_relative(*cardHost);
  return !relative.empty() && *relative.begin() != "..";
}

void RecordingFlows::storageCardRemoved(uintptr_t wParam) {
  // Read first, since the card's folder may only be known while it is present.
  const plat::String16 card = s_.card.folder ? s_.card.folder() : plat::String16{};
  // Where the card was is known only while it is there: the answer from
  // the start (when the program was loaded from it) counts as well.
  if (programOnCard_ || programOnCardNow()) {
    // The program's own files are gone.
    plat::exitProcess(0);
    return;
  }
  // A recording or time-shift on the card would go on writing into the bare
  // folder where the card was: stop them and say so.
  bool stopped = false;
  // Only with a session and a real card folder are the recording and time-shift folders compared
  // with it.
  if (s_.player && card.size() > 1) {
    if (recording() &&
        pathInFolder(s_.player->engineString(kSettingRecordFolder).value_or(plat::String16{}), card)) {
      stopRecording();
      finishRedirect();
      stopped = true;
    }
    if (timeShifting() &&
        pathInFolder(s_.player->engineString(kSettingTimeShiftFolder).value_or(plat::String16{}), card)) {
      s_.player->stopTimeShift();
      statusBits_ &= ~kTimeShiftBit;
      refreshStatusLine();
      stopped = true;
    }
  }
  // With wParam 0 and a file source playing, playback is stopped through the main window's stop
  // command.
  if (wParam == 0 && s_.player && (s_.player->sourceType() >> 28) == kClassFile && s_.postCommand)
    s_.postCommand(cmd::kStop);
  // One box for both a stopped recording and a stopped time-shift.
  if (stopped) box("/RecordErrorDlg/Title", "/RecordErrorDlg/Error", "/RecordErrorDlg/OK");
}

plat::String16 RecordingFlows::browserStartFolder() const {
  // With no folder callback "\" is given as the card folder.
  return recorderFolder(s_.card.folder ? s_.card.folder() : plat::String16(u"\\"));
}

}  // namespace tunora::mainwnd
