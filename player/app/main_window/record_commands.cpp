// The record (40010), snapshot (40011) and time-shift (40014) commands and
// the events of the recording flows, on the main window.
#include "VexoEvents.h"
#include "app/main_window/main_window.h"
#include "plat/message.h"

namespace tunora::mainwnd {

void CMainWnd::createRecordingFlows() {
  recording_ = std::make_unique<RecordingFlows>(RecordingFlows::Services{
      window_, context_.recording, context_.reservations, dialogs_.get(), context_.dialogSkin, context_.text,
      [this](plat::StringView16 text) {
        // A status text ends the search-signal dots.
        {
          std::lock_guard lock(searchSignalMutex_);
          searchSignalRunning_ = false;
          searchSignalDots_ = 0;
        }
        plat::killTimer(window_, kTimerSearchSignal);
        if (context_.showStatus)
          context_.showStatus(text);
        else
          status_.setChannelText(text);
      },
      [this] {
        if (flows_) flows_->refreshStatusLine();
      },
      context_.mainChannelList, context_.storageCard,
      [this](uint16_t command) { plat::postMessage(window_, plat::kMsgCommand, plat::packCommand(command, 0), 0); },
      context_.showProgrammeList});
  if (context_.watchStorageCard) cardWatcher_.start(window_);
}

// The record button is off while recording (the panel shows stop), yet the
// record command (from the control panel's stop-record button or the key)
// must still end the recording; a new recording needs the button enabled.
void CMainWnd::onRecord(uint16_t) {
  if (!recording_) return;
  if (!recording_->recordingNow() && !buttonEnabled(cmd::kRecord)) return;
  recording_->recordCommand();
}

void CMainWnd::onSnapshot(uint16_t) {
  if (recording_) recording_->snapshotCommand();
}

void CMainWnd::timeShiftProgress(bool running) {
  if (flows_) flows_->progressTick();
  if (running)
    plat::setTimer(window_, kTimerProgress, kProgressIntervalMs);
  else
    plat::killTimer(window_, kTimerProgress);
}

void CMainWnd::onTimeShift(uint16_t) {
  if (recording_) recording_->timeShiftCommand();
}

bool CMainWnd::recordingEvent(VexoEvent* event) {
  if (!recording_ || !context_.recording) return false;
  switch (event->type) {
    case VexoEventStartRecord::kType:
      // A reserved recording starts as the record command does; the button
      // check is the user's gate and does not apply.
      recording_->recordCommand();
      return true;
    case VexoEventRecordLimitExceed::kType:
      recording_->recordLimit(static_cast<VexoEventRecordLimitExceed*>(event)->GetType() ==
                              VexoEventRecordLimitExceed::DiskSizeLimit);
      return true;
    case VexoEventCreateNewFile::kType: {
      // A name longer than the 260-character buffer is not kept: a cut name
      // would name another file.
      char16_t name[261] = {};
      const bool fits = static_cast<VexoEventCreateNewFile*>(event)->GetFileName(name, 261);
      recording_->newFile(fits ? plat::StringView16(name, plat::boundedLength(name, 260)) : plat::StringView16{});
      return true;
    }
    case VexoEventRecordChannelRedirect::kType: {
      auto* e = static_cast<VexoEventRecordChannelRedirect*>(event);
      recording_->channelRedirect(e->GetCurrentIdx(), e->GetNewIdx());
      return true;
    }
    case VexoEventTimeShiftingStarted::kType:
    case VexoEventTimeShiftingStopped::kType:
      timeShiftProgress(event->type == VexoEventTimeShiftingStarted::kType);
      // Also the engine's own end of a time-shift (a full buffer, a service
      // change): the status line stops saying time-shifting.
      if (event->type == VexoEventTimeShiftingStopped::kType) recording_->timeShiftEnded();
      return true;
    case VexoEventSchedulerEventStart::kType:
      recording_->scheduledStart(static_cast<VexoEventSchedulerEventStart*>(event)->GetEventID());
      return true;
    case VexoEventSchedulerEventStop::kType:
      recording_->scheduledStop(static_cast<VexoEventSchedulerEventStop*>(event)->GetEventID());
      return true;
    case VexoEventSchedulerAddEvent::kType:
      recording_->schedulerAdd();
      return true;
    case VexoEventSchedulerEventConfirm::kType:
      return true;  // nothing beyond the id
    default:
      return false;
  }
}

}  // namespace tunora::mainwnd
