/*
 * Connects the main window to the player session and decides what plays. SessionPlayback wraps the
 * session, its source manager and its saved playlists in null-checked calls that turn a failed
 * status into false, an empty string or an error code. The pure rules below compute seek targets,
 * progress percentages, time text and the next playlist entry without touching the session.
 * PlaybackFlows uses both to open files and tuners, handle end of file, choose a source and keep
 * the status line. Each open pushes its reason onto reasons_, and the tuner report that follows
 * pops it, so an open refused on the spot must pop its own reason to keep the two matched.
 */
#include "playback_flows.h"

#include <algorithm>
#include <cstdio>

#include "main_dialogs.h"
#include "main_window.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/message.h"
#include "vexo/collection.h"
#include "vexo/player_session.h"
#include "vexo/playlist.h"
#include "vexo/source_manager.h"
#include "zant/engine.h"

namespace tunora::mainwnd {
namespace {

// The source class in the top four bits of a source type that marks a live tuner; liveSource
// compares against it.
constexpr uint32_t kClassLive = 4;
// Compared with the low 28 bits of a source type; together with a non-empty playlist it puts the
// flows in playlist mode.
constexpr uint32_t kKindOtherMedia = 0x1000002;

}  // namespace

// --- the session ------------------------------------------------------------

uint32_t SessionPlayback::sourceType() { return session_ ? session_->GetSourceType() : 0; }
// Getters of this shape are false without a session or on a failed status, so callers check the
// result before they use the out value.
bool SessionPlayback::duration(uint32_t* ms) { return session_ && !plat::failed(session_->GetDuration(ms)); }
bool SessionPlayback::position(uint32_t* ms) { return session_ && !plat::failed(session_->GetPosition(ms)); }
bool SessionPlayback::timeShiftLength(uint32_t* ms) {
  return session_ && !plat::failed(session_->GetTimeShiftLength(ms));
}
bool SessionPlayback::timeShiftPosition(uint32_t* ms) {
  return session_ && !plat::failed(session_->GetTimeShiftPosition(ms));
}
void SessionPlayback::seek(uint32_t ms) {
  if (session_) session_->Seek(ms);
}
void SessionPlayback::seekTimeShift(uint32_t ms) {
  if (session_) session_->SeekTimeShift(ms);
}
// The view is copied into an owned string so the session gets a terminated pointer; without a
// session the open is refused as unexpected.
plat::Status SessionPlayback::openFile(plat::StringView16 path) {
  if (!session_) return plat::E_UNEXPECTED;
  const plat::String16 p(path);
  return session_->OpenFile(sources_, p.c_str());
}
void SessionPlayback::close() {
  if (session_) session_->Close();
}
plat::Status SessionPlayback::selectChannelByIndex(int32_t index) {
  return session_ ? session_->SelectChannelByIndex(index) : plat::E_UNEXPECTED;
}
// The session's playlist reference is released once the count is read; no session or no playlist
// counts as 0 entries.
uint32_t SessionPlayback::playlistCount() {
  IVexoCmnPlaylist* list = session_ ? session_->GetPlaylist() : nullptr;
  if (!list) return 0;
  const uint32_t n = list->GetItemCount();
  list->Release();
  return n;
}
bool SessionPlayback::playlistIndex(int32_t* index) {
  return session_ && !plat::failed(session_->GetPlaylistIndex(index));
}
// The playlist reference is held only across the open and is released whatever its status; the
// open's own status is passed back.
plat::Status SessionPlayback::openPlaylistItem(int32_t index) {
  IVexoCmnPlaylist* list = session_ ? session_->GetPlaylist() : nullptr;
  if (!list) return plat::E_UNEXPECTED;
  const plat::Status st = session_->OpenPlaylistItem(sources_, list, index);
  list->Release();
  return st;
}

// True only while the session returns a source device; no session counts as no source.
bool SessionPlayback::hasSource() { return session_ && session_->GetSource() != nullptr; }

namespace {
// Calls `each` with every source device of the filter; false when they cannot be listed.
bool forEachSource(IVexoCmnSourceManager* manager, uint32_t filter,
                   const std::function<bool(IZantSourceDevice*, const plat::String16&, uint32_t)>& each) {
  // No manager, a failed enumeration or no collection counts as not listed, and callers then see
  // false.
  if (!manager) return false;
  McPtr<IVexoCmnCollection> list;
  if (plat::failed(manager->EnumSources(filter, list.put())) || !list) return false;
  // Fetches one item at a time until the collection fails, fetches none or yields null.
  for (;;) {
    IMcUnknown* item = nullptr;
    uint32_t fetched = 0;
    if (plat::failed(list->Next(1, &item, &fetched)) || fetched != 1 || !item) break;
    McPtr<IZantSourceDevice> device;
    // Items that are not source devices are skipped; the item's own reference is released once the
    // query is done, and the device pointer keeps its own.
    item->QueryInterface(IZantSourceDevice::iid, reinterpret_cast<void**>(device.put()));
    item->Release();
    if (!device) continue;
    // The buffer holds 260 characters plus a terminator; a failed GetName gives an empty name, and
    // boundedLength keeps the string within 260 characters.
    char16_t name[261] = {};
    uint32_t length = 261;
    if (plat::failed(device->GetName(name, &length))) name[0] = 0;
    uint32_t type = 0;
    device->GetType(&type);
    // A callback that returns false ends the walk early; the function still reports true, because
    // the listing itself worked.
    if (!each(device.get(), plat::String16(name, plat::boundedLength(name, 260)), type)) break;
  }
  return true;
}
}  // namespace

// The output is cleared first, so a listing that fails leaves it empty; the filter goes to
// EnumSources unchanged.
bool SessionPlayback::sources(uint32_t typeFilter, std::vector<Source>* out) {
  out->clear();
  return forEachSource(sources_, typeFilter, [out](IZantSourceDevice*, const plat::String16& name, uint32_t type) {
    out->push_back(Source{name, type});
    return true;
  });
}

// Opens the first device whose name matches exactly and passes back its status. When no name
// matches, or the devices cannot be listed, the result stays E_FILE_NOT_FOUND.
plat::Status SessionPlayback::openSource(plat::StringView16 name) {
  plat::Status st = plat::E_FILE_NOT_FOUND;
  if (!session_) return plat::E_UNEXPECTED;
  forEachSource(sources_, 0, [&](IZantSourceDevice* device, const plat::String16& n, uint32_t) {
    if (n != name) return true;
    st = session_->OpenSource(device);
    return false;
  });
  return st;
}

// False without a session, a playlist store or a name, when no list has that name, or when the
// index is at or past its end (index 5 of a 5-entry list opens nothing).
bool SessionPlayback::openSavedPlaylist(plat::StringView16 name, uint32_t index) {
  if (!session_ || !playlists_ || name.empty()) return false;
  const plat::String16 n(name);
  IVexoCmnPlaylist* list = playlists_->GetPlaylistByName(n.c_str());
  if (!list) return false;
  bool opened = false;
  if (index < list->GetItemCount())
    opened = !plat::failed(session_->OpenPlaylistItem(sources_, list, static_cast<int32_t>(index)));
  list->Release();
  return opened;
}

// -1 stands for no session; serviceChanged reads -1 as no channel selected.
int32_t SessionPlayback::currentChannelIndex() { return session_ ? session_->GetCurrentChannelIndex() : -1; }

void SessionPlayback::play() {
  if (session_) session_->Play(0);
}

bool SessionPlayback::state(int32_t* state) { return session_ && !plat::failed(session_->GetState(state, 0)); }

void SessionPlayback::stop() {
  if (session_) session_->Stop();
}

void SessionPlayback::stopRecord() {
  if (session_) session_->StopRecord();
}

uint32_t SessionPlayback::channelCount() { return session_ ? session_->GetChannelCount() : 0; }

// The display name takes up to 520 characters plus a terminator; the channel reference is released
// before the string is built, and a failed read gives an empty name.
plat::String16 SessionPlayback::channelDisplayName() {
  IZantChannel* channel = session_ ? session_->GetCurrentChannel() : nullptr;
  if (!channel) return {};
  char16_t name[521] = {};
  uint32_t length = 521;
  const bool ok = !plat::failed(channel->GetDisplayName(name, &length));
  channel->Release();
  return ok ? plat::String16(name, plat::boundedLength(name, 520)) : plat::String16{};
}

plat::String16 SessionPlayback::presentProgrammeTitle() {
  IZantChannel* channel = session_ ? session_->GetCurrentChannel() : nullptr;
  if (!channel) return {};
  plat::String16 title = mainwnd::presentProgrammeTitle(channel);
  channel->Release();
  return title;
}

// No playlist, a failed or negative index, or no item at that index gives an empty name. The list
// is released before the item is read, and the item afterwards.
plat::String16 SessionPlayback::playlistEntryName() {
  IVexoCmnPlaylist* list = session_ ? session_->GetPlaylist() : nullptr;
  if (!list) return {};
  int32_t index = -1;
  IVexoCmnPlaylistItem* item = nullptr;
  if (!plat::failed(session_->GetPlaylistIndex(&index)) && index >= 0) item = list->GetItem(static_cast<uint32_t>(index));
  list->Release();
  if (!item) return {};
  char16_t name[261] = {};
  const bool ok = !plat::failed(item->GetFileName(name, 261));
  item->Release();
  return ok ? plat::String16(name, plat::boundedLength(name, 260)) : plat::String16{};
}

// Only an exact S_OK counts as success here, not just any status that is not a failure.
bool SessionPlayback::setRegionLineUp(uint32_t region) {
  return session_ && session_->SetEngineProperty(kEnginePropertyRegion, region) == plat::S_OK;
}

bool SessionPlayback::restoreChannelList() { return session_ && session_->RestoreChannelList() == plat::S_OK; }

// Walks the channel's events and returns the title of the first programme that has a time whose
// status is present. No events, or no present programme, gives an empty title.
plat::String16 presentProgrammeTitle(IZantChannel* channel) {
  if (!channel) return {};
  McPtr<IZantEnum> events;
  if (plat::failed(channel->GetEvents(events.put())) || !events) return {};
  plat::String16 title;
  forEachItem(events.get(), [&](IMcUnknown* item) {
    McPtr<IZantProgramme> programme = mcQuery<IZantProgramme>(item);
    if (!programme) return true;
    McPtr<IZantEnum> times;
    if (plat::failed(programme->GetTimes(times.put())) || !times) return true;
    bool present = false;
    forEachItem(times.get(), [&](IMcUnknown* t) {
      McPtr<IZantEventTime> time = mcQuery<IZantEventTime>(t);
      uint32_t status = 0;
      // present is set again for each time, so the inner walk stops at the first present time and
      // the outer one at the first programme that has one.
      present = time && !plat::failed(time->GetStatus(&status)) && status == zant::kTimePresent;
      return !present;
    });
    if (!present) return true;
    char16_t buffer[261] = {};
    if (!plat::failed(programme->GetTitle(buffer, 261))) title.assign(buffer, plat::boundedLength(buffer, 260));
    return false;
  });
  return title;
}

// No session, no source or a failed read gives an empty name; otherwise the name is capped at 260
// characters, like the device names.
plat::String16 SessionPlayback::sourceName() {
  IZantSourceDevice* source = session_ ? session_->GetSource() : nullptr;
  if (!source) return {};
  char16_t name[261] = {};
  uint32_t length = 261;
  if (plat::failed(source->GetName(name, &length))) return {};
  return plat::String16(name, plat::boundedLength(name, 260));
}

// --- pure rules ---------------------------------------------------------------

std::optional<uint32_t> fastSeekTarget(bool live, bool forward, uint32_t length, uint32_t position) {
  // For a file the position itself moves by one step: backward gives the position minus the step,
  // or 0 when it is within one step, and it does nothing at the start or when the length is
  // unknown.
  if (!live) {
    if (!forward) {
      if (length == 0 || position == 0) return std::nullopt;
      return position > kFastSeekStepMs ? position - kFastSeekStepMs : 0;
    }
    // Forward gives nothing at the end; the sum is formed in 64 bits so it cannot wrap, then
    // capped at length.
    if (length == 0 || position == length) return std::nullopt;
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{position} + kFastSeekStepMs, length));
  }
  // Live: the time-shift position counts back from the live end.
  if (!forward) {
    // In live mode the target is built from back = length − position: backward gives back less one
    // step, floored at 0, and is refused when position equals length; forward gives back plus one
    // step, capped at length. Length 60,000 and position 20,000 give back = 40,000.
    if (length == 0 || position == length) return std::nullopt;
    const uint32_t back = length > position ? length - position : 0;
    return back > kFastSeekStepMs ? back - kFastSeekStepMs : 0;
  }
  if (length == 0 || position == 0) return std::nullopt;
  const uint64_t back = length > position ? length - position : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(back + kFastSeekStepMs, length));
}

// Live progress is length − position, and file progress is the position capped at length; the
// 64-bit product avoids overflow. A file at 30,000 of 120,000 ms gives 25, a live buffer of
// 120,000 at position 30,000 gives 75, and zero length gives no value.
std::optional<uint32_t> progressPercent(bool live, uint32_t length, uint32_t position) {
  if (length == 0) return std::nullopt;
  const uint64_t at = live ? (length > position ? length - position : 0) : std::min(position, length);
  return static_cast<uint32_t>(at * 100 / length);
}

// Both times are cut to whole seconds and shown as h:mm:ss, so 3,725,400 and 7,200,000 ms give
// 1:02:05/2:00:00.
plat::String16 progressText(uint32_t positionMs, uint32_t lengthMs) {
  const auto hms = [](uint32_t ms) {
    const uint32_t s = ms / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return std::string(buffer);
  };
  return plat::utf8ToUtf16(hms(positionMs) + "/" + hms(lengthMs));
}

// A percent above 100 is clamped, so the result never passes length; 50 percent of 90,000 gives
// 45,000.
uint32_t percentOf(uint32_t percent, uint32_t length) {
  return static_cast<uint32_t>(uint64_t{std::min(percent, 100u)} * length / 100);
}

// Repeat 1 keeps the current entry and repeat 2 plays through once, stopping after the last; any
// other value wraps around. Shuffle picks a random entry other than the current one. With count 4
// and current 3, repeat 2 gives nothing and repeat 0 gives 0.
std::optional<uint32_t> nextPlaylistIndex(uint32_t current, uint32_t count, bool shuffle, uint32_t repeat,
                                          const std::function<uint32_t()>& random) {
  if (count == 0) return std::nullopt;  // an empty list has no next entry
  // Returns nothing when the current index is already at or past count.
  if (repeat == 1) return current < count ? std::optional<uint32_t>(current) : std::nullopt;
  if (shuffle) {
    // A single entry returns 0 at once, because the redraw loop below could never find a different
    // index.
    if (count == 1) return 0;
    uint32_t pick = random() % count;
    while (pick == current) pick = random() % count;
    return pick;
  }
  if (repeat == 2) return current + 1 < count ? std::optional<uint32_t>(current + 1) : std::nullopt;
  return (current + 1) % count;
}

// --- the flows ------------------------------------------------------------------

PlaybackFlows::PlaybackFlows(Services services)
    : s_(std::move(services)), random_(static_cast<uint32_t>(plat::tickCount())) {}

// Without a string table the key itself is shown, converted to UTF-16.
plat::String16 PlaybackFlows::text(std::string_view key) const {
  return s_.text ? s_.text(key) : plat::utf8ToUtf16(key);
}

bool PlaybackFlows::liveSource() { return s_.player && (s_.player->sourceType() >> 28) == kClassLive; }

// Playlist mode needs both the kind in the low 28 bits and at least one playlist entry.
bool PlaybackFlows::playlistMode() {
  return s_.player && (s_.player->sourceType() & 0x0FFFFFFF) == kKindOtherMedia && s_.player->playlistCount() > 0;
}

// The reason is queued before the open so that tunerInitialized can match the later report to it;
// on success the start time is taken for the end-of-file rule.
plat::Status PlaybackFlows::openFile(plat::StringView16 path, OpenReason reason) {
  if (!s_.player) return plat::E_UNEXPECTED;
  reasons_.push_back(reason);
  const plat::Status st = s_.player->openFile(path);
  // A refusal on the spot produces no tuner report: its reason goes again,
  // so that it cannot be taken for the next report's.
  if (plat::failed(st)) {
    reasons_.pop_back();
    plat::debugPrintf("open file %s: %s\n", plat::utf16ToUtf8(path).c_str(), plat::statusName(st));
  } else {
    fileStarted();
  }
  return st;
}

// A report with no queued reason is ignored, and the most recent reason is taken, so reasons_
// works as a stack. A live open that succeeded goes on to liveTunerReady; a failed one stops here
// with no message.
void PlaybackFlows::tunerInitialized(uint32_t result) {
  if (reasons_.empty()) return;
  const OpenReason reason = reasons_.back();
  reasons_.pop_back();
  if (reason == OpenReason::Live) {
    if (openFailed(result)) return;
    liveTunerReady();
    return;
  }
  // A failed file open names the saved last file to the user and clears that file and its channel
  // so the next start does not try them again. It then closes the session and falls back to a live
  // tuner.
  if (openFailed(result)) {
    const plat::String16 file =
        s_.settings ? s_.settings->getString("/Setting/LastFile").value_or(plat::String16{}) : plat::String16{};
    if (s_.dialogs)
      s_.dialogs->messageBox("/OpenFileErrorDlg/Title", text("/OpenFileErrorDlg/CannotOpenFile") + u" " + file,
                             "/OpenFileErrorDlg/OK", /*hideVideo=*/false);
    if (s_.settings) {
      s_.settings->setString("/Setting/LastFile", u"");
      s_.settings->setDword("/Setting/LastFileChannel", 0);
    }
    if (s_.player) s_.player->close();
    chooseLiveSource();
    return;
  }
  // Reason File restores the saved channel of the last file; any other reason, such as the user's
  // Request, selects channel 0.
  const uint32_t channel = reason == OpenReason::File && s_.settings
                               ? s_.settings->getDword("/Setting/LastFileChannel").value_or(0)
                               : 0;
  if (s_.player) s_.player->selectChannelByIndex(static_cast<int32_t>(channel));
}

// Live sources seek in the time-shift buffer and files in the stream; nothing happens when the
// length or position cannot be read or the rule gives no target.
void PlaybackFlows::fastSeek(bool forward) {
  if (!s_.player) return;
  const bool live = liveSource();
  uint32_t length = 0, position = 0;
  const bool known = live ? s_.player->timeShiftLength(&length) && s_.player->timeShiftPosition(&position)
                          : s_.player->duration(&length) && s_.player->position(&position);
  if (!known) return;
  const auto target = fastSeekTarget(live, forward, length, position);
  if (!target) return;
  if (live)
    s_.player->seekTimeShift(*target);
  else
    s_.player->seek(*target);
}

// percentOf clamps the percent to 100; a length that cannot be read makes this do nothing.
void PlaybackFlows::seekPercent(uint32_t percent) {
  if (!s_.player) return;
  uint32_t length = 0;
  if (liveSource()) {
    if (s_.player->timeShiftLength(&length)) s_.player->seekTimeShift(percentOf(percent, length));
  } else if (s_.player->duration(&length)) {
    s_.player->seek(percentOf(percent, length));
  }
}

void PlaybackFlows::fileStarted() { lastFileStartMs_ = plat::tickCount(); }

// A live tuner is open: its channel list is the region's line-up when a
// region is set, else the saved list; without one the user is asked to scan.
// Then the last channel plays (in full screen, as live TV starts).
void PlaybackFlows::liveTunerReady() {
  if (!s_.player) return;
  const uint32_t region = s_.settings ? s_.settings->getDword("/Setting/Scan/Region").value_or(0) : 0;
  // The region's last two decimal digits choose the line-up, so 1234 gives 34; a value ending in
  // 00 uses the saved channel list instead.
  bool ready = region % 100 != 0 ? s_.player->setRegionLineUp(region % 100) : s_.player->restoreChannelList();
  // When that gave no channels, a setting window that can run its scan page is tried first; if it
  // ran but left no channels, the status line says so and the flow stops without asking again.
  if (!ready && s_.settingWindowScan && s_.settingWindowScan()) {
    ready = s_.player->channelCount() > 0;
    if (!ready) {
      statusBits_ |= kStatusNoChannel;
      refreshStatusLine();
      return;
    }
  }
  // Otherwise the splash is closed so the question can be seen. Cancel ends the flow, and a scan
  // that is missing or leaves no channels marks no channel.
  if (!ready) {
    if (s_.closeSplash) s_.closeSplash();
    const plat::String16 question = text("/NoChannelDlg/NoChannels") + u"\r\n" + text("/NoChannelDlg/OKToStartScan") +
                                    u"\r\n" + text("/NoChannelDlg/CancelToExit") + u"\r\n";
    if (!s_.dialogs || !s_.dialogs->question("/NoChannelDlg/Title", question)) return;
    ready = s_.channelScanDialog && s_.channelScanDialog() && s_.player->channelCount() > 0;
    if (!ready) {
      statusBits_ |= kStatusNoChannel;
      refreshStatusLine();
      return;
    }
  }
  // The saved last channel (0 when unset) is selected, and full screen is turned on for the first
  // start or whenever the source is not a file.
  const uint32_t last = s_.settings ? s_.settings->getDword("/Setting/LastChannel").value_or(0) : 0;
  s_.player->selectChannelByIndex(static_cast<int32_t>(last));
  if (firstStart_ || !fileSource()) {
    firstStart_ = false;
    if (s_.fullScreenOn) s_.fullScreenOn();
  }
}

// A missing or empty LastFile opens nothing.
void PlaybackFlows::reopenLastFile() {
  if (!s_.settings) return;
  const auto file = s_.settings->getString("/Setting/LastFile");
  if (file && !file->empty()) openFile(*file, OpenReason::File);
}

// Outside playlist mode the end of a file reopens the last file. In playlist mode an unreadable or
// negative index counts as 0, the shuffle and repeat settings choose the next entry, and a
// successful open restarts the clock.
void PlaybackFlows::moveToNextEntry() {
  if (!playlistMode()) {
    reopenLastFile();
    return;
  }
  const uint32_t count = s_.player->playlistCount();
  int32_t index = 0;
  if (!s_.player->playlistIndex(&index) || index < 0) index = 0;
  const bool shuffle = s_.settings && s_.settings->getBool("/Setting/Shuffle").value_or(false);
  const uint32_t repeat = s_.settings ? s_.settings->getDword("/Setting/General/Repeat").value_or(0) : 0;
  const auto next =
      nextPlaylistIndex(static_cast<uint32_t>(index), count, shuffle, repeat, [this] { return random_(); });
  if (next && *next < count && !plat::failed(s_.player->openPlaylistItem(static_cast<int32_t>(*next))))
    fileStarted();
}

// State 1 replays: in playlist mode the current entry reopens when the list has more than one
// entry, and outside it the last file reopens. Other states move on, unless the file started less
// than kEndOfFileRetryMs ago; then the retry timer moves later.
void PlaybackFlows::endOfFile(uint32_t state) {
  if (!s_.player) return;
  if (state == 1) {
    if (playlistMode()) {
      int32_t index = 0;
      if (s_.player->playlistCount() > 1 && s_.player->playlistIndex(&index) &&
          !plat::failed(s_.player->openPlaylistItem(index)))
        fileStarted();
    } else {
      reopenLastFile();
    }
    return;
  }
  // A file that ends within three seconds of its start waits that long before
  // the next one, so that a broken file does not spin.
  if (plat::tickCount() - lastFileStartMs_ >= kEndOfFileRetryMs) {
    moveToNextEntry();
    return;
  }
  // endOfFileRetry kills this timer before it moves on, so each retry moves only once.
  plat::setTimer(s_.window, kTimerEndOfFileRetry, kEndOfFileRetryMs);
}

void PlaybackFlows::endOfFileRetry() {
  plat::killTimer(s_.window, kTimerEndOfFileRetry);
  moveToNextEntry();
}

// Direction 0 steps back and 1 steps forward, wrapping around, so count 5 at index 0 going back
// gives 4. Larger directions, no playlist or an unreadable index do nothing.
void PlaybackFlows::changeFile(uint32_t direction) {
  if (!s_.player || direction > 1) return;
  const uint32_t count = s_.player->playlistCount();
  int32_t index = 0;
  if (count == 0 || !s_.player->playlistIndex(&index)) return;  // no playlist, nothing to change to
  const int64_t n = count;
  const int64_t next = direction == 0 ? (n + index - 1) % n : (n + index + 1) % n;
  if (next >= 0 && !plat::failed(s_.player->openPlaylistItem(static_cast<int32_t>(next)))) fileStarted();
}

// dots is clamped to 0..3, so step 2 shows the search text followed by two dots.
void PlaybackFlows::searchSignalStep(int dots) {
  plat::String16 t = text("/MainWindow/SearchSignal");
  t.append(static_cast<size_t>(std::clamp(dots, 0, 3)), u'.');
  if (s_.showStatus) s_.showStatus(t);
}

void PlaybackFlows::setStatusText(plat::StringView16 t) {
  if (s_.showStatus) s_.showStatus(t);
}

// Class 1 in the top four bits is a file source.
bool PlaybackFlows::fileSource() { return s_.player && (s_.player->sourceType() >> 28) == 1; }

// The first bit that is set decides the line: no source, no channel,
// recording, time-shifting, playing; none of them gives an empty line.
void PlaybackFlows::refreshStatusLine() {
  if (statusBits_ & kStatusNoSource) {
    setStatusText(text("/MainWindow/NoSource"));
  } else if (statusBits_ & kStatusNoChannel) {
    setStatusText(text("/MainWindow/NoChannel"));
  } else if ((statusBits_ & kStatusRecording) && s_.recordingText) {
    setStatusText(s_.recordingText());
  } else if ((statusBits_ & kStatusTimeShifting) && s_.player) {
    setStatusText(s_.player->channelDisplayName() + u" : " + text("/MainWindow/TimeShifting"));
  } else if ((statusBits_ & (kStatusPlaying | kStatusRecording)) && s_.player) {
    if (playlistMode())
      setStatusText(s_.player->playlistEntryName());
    else
      setStatusText(s_.player->channelDisplayName() + u" : " + s_.player->presentProgrammeTitle());
  } else {
    setStatusText(u"");
  }
}

// clear is applied before set, so a bit given in both ends up set.
void PlaybackFlows::changeStatusBits(uint32_t set, uint32_t clear) {
  statusBits_ = (statusBits_ & ~clear) | set;
  refreshStatusLine();
}

// The percent becomes a time within the current length, so 50 on a 2:00:00 file shows
// 1:00:00/2:00:00.
void PlaybackFlows::showPercentText(uint32_t percent) {
  if (!s_.player || !s_.showProgressText) return;
  const bool live = liveSource();
  uint32_t length = 0;
  if (!(live ? s_.player->timeShiftLength(&length) : s_.player->duration(&length))) return;
  s_.showProgressText(progressText(percentOf(percent, length), length));
}

// Runs only while no source is open. The saved playlist comes first. Then, unless the file source
// name is "PMP", a device with that name reopens the last file; otherwise a live tuner is chosen.
void PlaybackFlows::firstSource() {
  if (!s_.player || s_.player->hasSource()) return;
  if (s_.settings) {
    const auto list = s_.settings->getString("/Setting/LastPlayList/Name");
    const uint32_t index = s_.settings->getDword("/Setting/LastPlayList/Index").value_or(0);
    // A saved playlist that is gone, or shorter now, is passed over.
    if (list && !list->empty() && s_.player->openSavedPlaylist(*list, index)) {
      fileStarted();
      return;
    }
  }
  const plat::String16 fileSourceName =
      s_.settings ? s_.settings->getString("/Setting/Scan/FileSourceName").value_or(plat::String16{}) : plat::String16{};
  if (fileSourceName == u"PMP") return;
  std::vector<PlaybackPlayer::Source> all;
  if (s_.player->sources(0, &all)) {
    // The first device whose name equals the saved file source name ends the search.
    for (const auto& source : all) {
      if (source.name != fileSourceName) continue;
      const auto last = s_.settings ? s_.settings->getString("/Setting/LastFile") : std::nullopt;
      openFile(last.value_or(plat::String16{}), OpenReason::File);
      return;
    }
  }
  chooseLiveSource();
}

// With no tuner the no-source bit is set. A tuner with the saved name opens at once; a saved name
// without a match asks the user; with no saved name a tuner is picked by standard or taken as the
// first listed.
void PlaybackFlows::chooseLiveSource() {
  if (!s_.player) return;
  std::vector<PlaybackPlayer::Source> tuners;
  if (!s_.player->sources(kLiveTunerFilter, &tuners) || tuners.empty()) {
    statusBits_ |= kStatusNoSource;
    refreshStatusLine();
    return;
  }
  const plat::String16 saved =
      s_.settings ? s_.settings->getString("/Setting/Scan/LiveInSourceName").value_or(plat::String16{}) : plat::String16{};
  // Each live open queues its reason first and withdraws it when the open is refused on the spot,
  // keeping reasons_ matched with the tuner reports.
  const auto open = [this](const PlaybackPlayer::Source& tuner) {
    reasons_.push_back(OpenReason::Live);
    if (plat::failed(s_.player->openSource(tuner.name))) reasons_.pop_back();
  };
  for (const auto& tuner : tuners)
    if (!saved.empty() && tuner.name == saved) return open(tuner);
  // For a saved name without a match, Cancel or no dialogs leaves everything as it is; OK runs the
  // scan dialog, or marks no channel when there is none.
  if (!saved.empty()) {
    // The saved tuner is gone: ask before scanning for another.
    const plat::String16 question = saved + u" " + text("/SourceRemovedDlg/SourceRemoved") + u"\r\n" +
                                    text("/SourceRemovedDlg/OkToSelectSource") + u"\r\n" +
                                    text("/SourceRemovedDlg/CancelToExit") + u"\r\n";
    if (s_.dialogs) {
      if (s_.dialogs->question("/SourceRemovedDlg/Title", question)) {
        if (s_.scanDialog) {
          s_.scanDialog();
        } else {
          // Without the scan dialog there is no channel to offer.
          statusBits_ |= kStatusNoChannel;
          refreshStatusLine();
        }
      }
    }
    return;
  }
  const plat::String16 standard =
      s_.settings ? s_.settings->getString("/Setting/LiveinSourceType").value_or(plat::String16{}) : plat::String16{};
  // The standard is checked only when the setting reads "ISDBT"; otherwise, or when no tuner
  // matches, the first tuner listed opens.
  if (standard == u"ISDBT")
    for (const auto& tuner : tuners)
      if ((tuner.type & zant::kStandardMask) == zant::kStandardIsdbT) return open(tuner);
  open(tuners.front());
}

// A device that arrives while nothing is open is opened only when a tuner carries the saved
// tuner's name; otherwise nothing happens.
void PlaybackFlows::sourceArrival() {
  if (!s_.player || s_.player->hasSource() || !s_.settings) return;
  const auto saved = s_.settings->getString("/Setting/Scan/LiveInSourceName");
  if (!saved || saved->empty()) return;
  std::vector<PlaybackPlayer::Source> tuners;
  if (!s_.player->sources(kLiveTunerFilter, &tuners)) return;
  for (const auto& tuner : tuners)
    if (tuner.name == *saved) {
      reasons_.push_back(OpenReason::Live);
      if (plat::failed(s_.player->openSource(tuner.name))) reasons_.pop_back();
      return;
    }
}

// A new service sets the status bits to playing alone, dropping the no-source, no-channel,
// recording and time-shift marks, and refreshes the line before it checks for a channel. With no
// current channel (-1), playback is not started.
void PlaybackFlows::serviceChanged() {
  statusBits_ = kStatusPlaying;
  refreshStatusLine();
  if (!s_.player || s_.player->currentChannelIndex() == -1) return;
  if (firstStart_ || !fileSource()) {
    firstStart_ = false;
    if (s_.fullScreenOn) s_.fullScreenOn();
  }
  s_.player->play();
  if (s_.closeSplash) s_.closeSplash();
}

// Outside recording, playback stops, and when the open source is the file source named in the
// settings, a live tuner is chosen instead.
void PlaybackFlows::stopCommand() {
  if (!s_.player) return;
  int32_t state = -1;
  if (s_.player->state(&state) && state == kStateRecording) {
    // Only the recording stops; the programme keeps playing.
    s_.player->stopRecord();
    return;
  }
  s_.player->stop();
  const auto fileSourceName = s_.settings ? s_.settings->getString("/Setting/Scan/FileSourceName") : std::nullopt;
  if (fileSourceName && !fileSourceName->empty() && s_.player->sourceName() == *fileSourceName) chooseLiveSource();
}

// The retry timer is killed first, so a pending retry cannot move again after the user's step.
// Outside playlist mode this returns false and leaves the step to the caller. An unreadable index
// counts as 0, and next from index 2 of 3 gives 0.
bool PlaybackFlows::stepPlaylist(bool next) {
  plat::killTimer(s_.window, kTimerEndOfFileRetry);
  if (!playlistMode()) return false;
  const int64_t count = s_.player->playlistCount();
  int32_t index = 0;
  if (!s_.player->playlistIndex(&index)) index = 0;
  const int64_t target = next ? (index + 1) % count : (index + count - 1) % count;
  if (!plat::failed(s_.player->openPlaylistItem(static_cast<int32_t>(target)))) fileStarted();
  return true;
}

// Skipped while the user drags the progress slider, so the slider is not pulled back. An unknown
// length or position shows the slider without a value and clears the time text.
void PlaybackFlows::progressTick() {
  if (!s_.player || !s_.showProgress) return;
  if (s_.progressDragging && s_.progressDragging()) return;
  const bool live = liveSource();
  uint32_t length = 0, position = 0;
  const bool known = live ? s_.player->timeShiftLength(&length) && s_.player->timeShiftPosition(&position)
                          : s_.player->duration(&length) && s_.player->position(&position);
  const auto percent = known ? progressPercent(live, length, position) : std::nullopt;
  s_.showProgress(percent.has_value(), percent.value_or(0));
  if (s_.showProgressText) s_.showProgressText(known && length > 0 ? progressText(position, length) : plat::String16{});
}

// State 1 updates once and stops the progress timer. State 3 updates and starts the timer, only
// when it is not running yet and a duration can be read. Other states leave the timer as it is.
void PlaybackFlows::stateChanged(uint32_t state) {
  if (state == 1) {
    progressTick();
    plat::killTimer(s_.window, kTimerProgress);
    progressRunning_ = false;
  } else if (state == 3) {
    progressTick();
    uint32_t length = 0;
    if (!progressRunning_ && s_.player && s_.player->duration(&length)) {
      plat::setTimer(s_.window, kTimerProgress, kProgressIntervalMs);
      progressRunning_ = true;
    }
  }
}

// Only a scan that leaves no channels changes the line.
void PlaybackFlows::scanEnded() {
  if (!s_.player || s_.player->channelCount() != 0) return;
  statusBits_ |= kStatusNoChannel;
  refreshStatusLine();
}

// Clears every status bit, so the line becomes empty.
void PlaybackFlows::playerClosed() {
  statusBits_ = 0;
  refreshStatusLine();
}

}  // namespace tunora::mainwnd
