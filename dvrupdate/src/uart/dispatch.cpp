/*
 * Routes received frames to per-command handlers and does the work for the few commands the update
 * needs. The constructor fills two 62-entry tables, one per frame type, with every command code in
 * its plain and query form and a log name built from the command's name. dispatch looks up the
 * frame's type and code, runHandler checks the type and logs the code, and commandWork updates
 * LinkState or calls the LinkListener. Codes without a case in commandWork are only logged.
 */
#include "uart/dispatch.h"

#include <cstdio>

#include "log.h"

namespace dashlift {
namespace {

const char* const kCommandNames[] = {
    "DVR_RunningState", "DVR_Mode", "Video_Resolution", "Video_TimeStamp", "Video_CycleTime",
    "Video_SoundRecording", "Photo_Resolution", "Play_DeleteFile", "Play_Thumbnail", "Play_Volume",
    "Language", "Automatic_ShutDown", "System_Reboot", "Factory_DefaultSetting", "Frequency",
    "Time", "Key", "Play_File", "Video_Record", "Photo_Capture",
    "AC_LineStatus", "BatteryStatus", "StorageCardStatus", "QueryInformation", "QueryFileName",
    "G_Sensor", "Normal_REC_Overwrite", "Event_REC_Overwrite", "Lock_UnLock_File", "EventTrigger",
    "FW_Upgrade_Version",
};
// The names must run one per code from kFirstCommand to kLastCommand in order, because commandName
// and the constructor index them by code minus kFirstCommand.
static_assert(std::size(kCommandNames) == kLastCommand - kFirstCommand + 1);

constexpr size_t kCommands = std::size(kCommandNames);

// Two ASCII decimal digits; -1 when they are not digits.
int twoDigits(const uint8_t* p) {
  // Example: bytes '0','7' give 7; ' ','7' give -1.
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

const char* runningStateName(uint8_t s) {
  switch (s) {
    case kRunInitializing: return "DVR_RUNNING_STATE_INITIALIZING";
    case kRunInitOk: return "DVR_RUNNING_STATE_INIT_OK";
    case kRunNormal: return "DVR_RUNNING_STATE_NORMAL";
    case kRunRebooting: return "DVR_RUNNING_STATE_REBOOTTING";
    case kRunShuttingDown: return "DVR_RUNNING_STATE_SHUTDOWNING";
    default: return "default!!!";
  }
}

const char* commandName(uint16_t code) {
  // The query bit is masked off, so 0x8010 and 0x0010 both give "DVR_RunningState".
  uint16_t low = code & 0x7FFF;
  if (low < kFirstCommand || low > kLastCommand) return nullptr;
  return kCommandNames[low - kFirstCommand];
}

Dispatcher::Dispatcher(LinkListener* listener, LinkState* state) : listener_(listener), state_(state) {
  for (size_t i = 0; i < kCommands; ++i) {
    for (int query = 0; query < 2; ++query) {
      uint16_t code = static_cast<uint16_t>((kFirstCommand + i) | (query ? kQueryBit : 0));
      // Even slots hold the plain code and odd slots the query form. Example: i = 2 gives slot 4 =
      // 0x0012 and slot 5 = 0x8012, both named "Video_Resolution_ACK" in ack_.
      size_t slot = i * 2 + query;
      ack_[slot] = {code, kFrameAck, std::string(kCommandNames[i]) + "_ACK"};
      ind_[slot] = {code, kFrameInd, std::string(kCommandNames[i]) + "_IND"};
    }
  }
}

const Dispatcher::Handler* Dispatcher::find(uint8_t tableType, uint16_t code) const {
  // Only acknowledgement and indication frames have a table; tool-to-DVR frames and other types
  // get none.
  const Handler* table = tableType == kFrameAck ? ack_ : tableType == kFrameInd ? ind_ : nullptr;
  if (!table) return nullptr;
  // Codes are unique within a table, so the first match is the only one.
  for (size_t i = 0; i < 62; ++i)
    if (table[i].code == code) return &table[i];
  return nullptr;
}

void Dispatcher::dispatch(const FrameRecord& frame) {
  const Handler* handler = find(frame.type(), frame.code());
  if (!handler) return;  // another type or an unknown code
  runHandler(*handler, frame);
}

void Dispatcher::runHandler(const Handler& handler, const FrameRecord& frame) {
  const char* fn = handler.name.c_str();
  // dispatch always passes a handler from the frame's own table, so this check only fails when
  // runHandler is called directly with the other type.
  if (frame.type() != handler.type) {
    dlog(fn, "(0x%04X), Invalid Arguments!!!", frame.code());
    return;
  }
  if (frame.code() & kQueryBit) dlog(fn, "(0x%04X), Query", frame.code());
  else dlog(fn, "(0x%04X)", frame.code());
  commandWork(handler, frame);
}

void Dispatcher::commandWork(const Handler& handler, const FrameRecord& frame) {
  const char* fn = handler.name.c_str();
  const bool ack = handler.type == kFrameAck;
  const bool query = (frame.code() & kQueryBit) != 0;
  const size_t n = frame.length();
  const uint8_t* p = frame.payload();
  // Both forms of a code share one case; ack and query decide what happens inside it.
  switch (frame.code() & 0x7FFF) {
    case kCmdRunningState:
      if (n < 1) {
        dlog(fn, "wLen invalid!!!");
        return;
      }
      // An acknowledgement counts only as the answer to a query.
      if ((!ack || query) && listener_) listener_->onRunningState(p[0]);
      return;
    case kCmdMode: {
      // Mode acknowledgements are ignored; only indications set dvrMode.
      if (ack) return;
      if (n < 1) {
        dlog(fn, "wLen invalid!!!");
        return;
      }
      state_->dvrMode = p[0];
      static const char* const kModes[] = {"DVR_MODE_VIDEO", "DVR_MODE_PHOTO", "DVR_MODE_PLAY"};
      // Values above 2 are still stored in dvrMode; only the log text falls back.
      dlog(fn, "%s", p[0] < 3 ? kModes[p[0]] : "enDVR_Mode!!!");
      return;
    }
    // Time is logged in hex for either frame type and any length, including zero.
    case kCmdTime: {
      std::string hex;
      for (size_t i = 0; i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        hex += b;
      }
      dlog(fn, "Time : %s", hex.c_str());
      return;
    }
    case kCmdVideoRecord: {
      if (ack) return;
      // The flag and three two-digit fields: eight bytes at least.
      if (n < 8) {
        dlog(fn, "wLen invalid!!!");
        return;
      }
      // The flag counts as set for a binary 1 or an ASCII '1'.
      const bool recording = p[0] == 1 || p[0] == '1';
      state_->recording = recording;
      int h = twoDigits(p + 2), m = twoDigits(p + 4), s = twoDigits(p + 6);
      // Example: payload bytes 2 to 7 "012345" give 1*3600 + 23*60 + 45 = 5025 s. If any field is
      // not digits, recordSeconds keeps its old value while the log shows -1.
      if (h >= 0 && m >= 0 && s >= 0) state_->recordSeconds = static_cast<uint32_t>(h * 3600 + m * 60 + s);
      dlog(fn, "Recording(%d), %02d:%02d:%02d", recording ? 1 : 0, h, m, s);
      return;
    }
    case kCmdStorageCardStatus: {
      if (n < 1) {
        dlog(fn, "wLen invalid!!!");
        return;
      }
      // The second value is payload[1] in a two-byte payload, payload[2] in a
      // longer one, and absent (0) in a one-byte payload.
      uint8_t second = n == 2 ? p[1] : n >= 3 ? p[2] : 0;
      if ((!ack || query) && listener_) listener_->onCardStatus(p[0], second);
      return;
    }
    case kCmdFwUpgradeVersion: {
      if (ack) {
        // Older firmware answers with less than a whole version text: it
        // stands for the default text, built here in a buffer of its own.
        char text[kMaxPayload + 1] = {};
        // Example: a 5-byte answer gives the default text.
        if (n < kVersionTextLength) {
          std::snprintf(text, sizeof text, "%s", kDefaultVersionText);
        } else {
          for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(p[i]);
        }
        dlog(fn, "DVR Firmware : [%s]", text);
        // With the default text "14.04.25.V0.01.00", offset 10 and length 7 give "0.01.00". The
        // buffer is 65 zeroed bytes, so the view stays inside it even when the copied text is
        // short.
        if (listener_) listener_->onDvrVersion(std::string_view(text + kVersionOffset, kVersionLength));
        return;
      }
      if (n < 1) {
        dlog(fn, "wLen invalid!!!");
        return;
      }
      std::optional<char> mark;
      // p[0] is the percentage; any bytes after it are the version text, logged whole, and its
      // first character becomes the mark.
      if (n > 1) {
        mark = static_cast<char>(p[1]);
        dlog(fn, "Percent : %d, Bin Version : [%.*s]", p[0], static_cast<int>(n - 1), reinterpret_cast<const char*>(p + 1));
      } else {
        dlog(fn, "Percent : %d", p[0]);
      }
      // A one-byte payload passes no mark.
      if (listener_) listener_->onProgress(p[0], mark);
      return;
    }
    default:
      return;  // only logged
  }
}

}  // namespace dashlift
