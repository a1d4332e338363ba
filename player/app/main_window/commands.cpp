/*
 * Builds the main window's one command table on first use and answers lookups over it: the row of
 * a command id, the command of a skin button name, and the accelerator list derived from the rows.
 * Each lookup walks the table from the top, so the first matching row wins. The table's order is
 * also the order of the accelerator entries. Rows with an empty button name or a zero key take
 * part only in the lookups that can match them.
 */
#include "commands.h"

#include <vector>

#include "VexoEvents.h"
#include "main_window.h"

namespace tunora::mainwnd {

// The vector is a function-local static, so it is built once, with the thread-safe initialisation
// C++ gives such statics, and the returned span stays valid for the rest of the program.
std::span<const CommandRow> commandTable() {
  using B = VexoEventEnableButton;
  using W = CMainWnd;
  using plat::kModControl;
  // The default enabling, eventIndex -1 and onlyWhenEnabled false: the window's own rules set the
  // button and nothing gates the command.
  constexpr CommandEnabling kAlways{};
  // Still no enabling event, but the command runs only while its button exists and is enabled.
  constexpr CommandEnabling kWhenEnabled{-1, true};
  // The event index is narrowed to int8_t, so it must stay within 0..127; byEvent(B::Open, true)
  // gives {index of Open, true}.
  constexpr auto byEvent = [](unsigned index, bool gates) {
    return CommandEnabling{static_cast<int8_t>(index), gates};
  };
  // Key 0, which mainAccelerators skips, so a row with kNoKey gets no accelerator.
  constexpr plat::Accelerator kNoKey{};
  // The command field is left 0 here; mainAccelerators puts the row's id there. For example,
  // key('O', kModControl) gives {'O', Control, 0}.
  constexpr auto key = [](uint32_t k, uint32_t modifiers = 0) { return plat::Accelerator{k, modifiers, 0}; };

  // One row per command. A null handler marks a command whose window is not
  // part of the player yet: its button is laid out and enabled, and the
  // dispatch says on the debug output that nothing ran.
  static const std::vector<CommandRow> table = {
      // id                      button name               accelerator                        handler                 enabling
      {cmd::kMinimize,          "IDC_BUTTON_MIN",         kNoKey,                            &W::onMinimize,         kAlways},
      {cmd::kDoubleSize,        "IDC_BUTTON_1X2X",        key(plat::keyF(6)),                &W::onDoubleSize,       kAlways},
      {cmd::kExit,              "IDC_BUTTON_EXIT",        kNoKey,                            &W::onExit,             kAlways},
      {cmd::kOpen,              "IDC_BUTTON_OPEN",        key('O', kModControl),             &W::onOpen,             byEvent(B::Open, true)},
      {cmd::kPlay,              "IDC_BUTTON_PLAY",        key(plat::kKeySpace),              &W::onPlay,             kWhenEnabled},
      {cmd::kStop,              "IDC_BUTTON_STOP",        key('C', kModControl),             &W::onStop,                byEvent(B::Stop, true)},
      {cmd::kNextChannel,       "IDC_BUTTON_CHDOWN",      key(plat::kKeyPageUp),             &W::onChannelStep,      byEvent(B::ChannelDown, true)},
      {cmd::kPreviousChannel,   "IDC_BUTTON_CHUP",        key(plat::kKeyPageDown),           &W::onChannelStep,      byEvent(B::ChannelUp, true)},
      {cmd::kChannelList,       "IDC_BUTTON_CHLIST",      key(plat::keyF(4)),                &W::onChannelList,      kWhenEnabled},
      {cmd::kSnapshot,          "IDC_BUTTON_SNAP",        key(plat::kKeyReturn, kModControl), &W::onSnapshot,        kWhenEnabled},
      {cmd::kRecord,            "IDC_BUTTON_RECORD",      key('R', kModControl),             &W::onRecord,           kAlways},
      {cmd::kTimeShift,         "IDC_BUTTON_TIMESHIFT",   key(plat::keyF(3)),                &W::onTimeShift,        kWhenEnabled},
      {cmd::kRewind,            "IDC_BUTTON_RW",          key(plat::kKeyLeft),               &W::onFastSeek,                byEvent(B::Rewind, true)},
      {cmd::kFastForward,       "IDC_BUTTON_FF",          key(plat::kKeyRight),              &W::onFastSeek,                byEvent(B::FastForward, true)},
      {cmd::kPreview,           "IDC_BUTTON_PREVIEW",     kNoKey,                            &W::onPreview,          byEvent(B::Preview, true)},
      {cmd::kHelp,              "IDC_BUTTON_HELP",        kNoKey,                            &W::onHelp,             byEvent(B::Help, true)},
      {cmd::kSetting,           "IDC_BUTTON_SETTING",     key('S', kModControl),             &W::onSetting,          byEvent(B::Setting, true)},
      {cmd::kSubtitle,          "IDC_BUTTON_SUBTITLE",    kNoKey,                            nullptr,                kAlways},
      {cmd::kAudioLanguage,     "IDC_BUTTON_AUDIOLANG",   kNoKey,                            nullptr,                kAlways},
      {cmd::kTeletext,          "IDC_BUTTON_TTX",         kNoKey,                            nullptr,                kAlways},
      {cmd::kMuteToggle,        "IDC_BUTTON_MUTE",        kNoKey,                            &W::onVolume,           kAlways},
      {cmd::kVolumeUp,          "IDC_BUTTON_VOLUMEUP",    kNoKey,                            &W::onVolume,           kAlways},
      {cmd::kVolumeDown,        "IDC_BUTTON_VOLUMEDOWN",  kNoKey,                            &W::onVolume,           kAlways},
      {cmd::kPlaylist,          "IDC_BUTTON_PLAYLIST",    kNoKey,                            &W::onPlaylist,         kAlways},
      {cmd::kShuffle,           "IDC_BUTTON_SHUFFLE",     kNoKey,                            &W::onShuffle,          kAlways},
      {cmd::kNavigation,        "IDC_BUTTON_NAVI",        kNoKey,                            &W::onNavigation,       kAlways},
      {cmd::kFullScreenOn,      "IDC_BUTTON_MAIN_RETURN", kNoKey,                            &W::onFullScreen,       kAlways},
      {cmd::kMovie,             "IDC_BUTTON_MOVIE",       kNoKey,                            &W::onMovie,            kAlways},
      // Commands with a key and no button.
      {cmd::kVolumeDownKeepMute, {},                      key(plat::kKeyLeft, kModControl),  &W::onVolume,           kAlways},
      {cmd::kVolumeUpKeepMute,  {},                       key(plat::kKeyRight, kModControl), &W::onVolume,           kAlways},
      {cmd::kMute,              {},                       key('M', kModControl),             &W::onVolume,           kAlways},
      {cmd::kNextSkin,          {},                       key(plat::keyF(2)),                &W::onNextSkin,         kAlways},
      {cmd::kAlwaysTop,         {},                       key('T', kModControl),             &W::onAlwaysTop,        kAlways},
      {cmd::kFullScreenOff,     {},                       key(plat::kKeyEscape),             &W::onFullScreen,       kAlways},
      {cmd::kFullScreenToggle,  {},                       key('F', kModControl),             &W::onFullScreen,       kAlways},
  };
  // The vector converts to a span over its elements without a copy.
  return table;
}

const CommandRow* findCommand(uint16_t id) {
  // Id 0 is the default id of a CommandRow, so it is refused before the scan rather than matched
  // against a row.
  if (id == 0) return nullptr;
  // Linear scan; the table holds a few dozen rows.
  for (const CommandRow& row : commandTable())
    if (row.id == id) return &row;
  return nullptr;
}

uint16_t commandForButtonName(std::string_view name) {
  // The key-only rows have an empty button name, so without this check an empty name would return
  // the first of them, kVolumeDownKeepMute.
  if (name.empty()) return 0;
  for (const CommandRow& row : commandTable())
    if (row.button == name) return row.id;
  return 0;
}

plat::AcceleratorTable mainAccelerators() {
  std::vector<plat::Accelerator> entries;
  for (const CommandRow& row : commandTable()) {
    // Rows with kNoKey are left out of the table.
    if (row.accelerator.key == 0) continue;
    // The row's id becomes the accelerator's command. For example, the kOpen row gives {'O',
    // Control, 40007}.
    entries.push_back(plat::Accelerator{row.accelerator.key, row.accelerator.modifiers, row.id});
  }
  return plat::AcceleratorTable(std::move(entries));
}

}  // namespace tunora::mainwnd
