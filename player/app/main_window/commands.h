// The main window's commands: one table that names, for every command id, the
// skin button that issues it, its accelerator key (table 140), the handler
// that runs it and the rule that enables it. The buttons, the accelerator
// table, the button-enabling event and the command dispatch all read this one
// table; a window that adds a command adds a row (and its handler), nothing
// else.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "plat/input.h"

namespace tunora::mainwnd {

class CMainWnd;

// Command ids of the main window.
namespace cmd {
inline constexpr uint16_t kMinimize = 10016, kExit = 10017, kRewind = 10018, kFastForward = 10019,
                          kPreview = 10021, kHelp = 10022;
inline constexpr uint16_t kNextChannel = 40001, kPreviousChannel = 40004, kFullScreenToggle = 40005,
                          kOpen = 40007, kAlwaysTop = 40008, kNextSkin = 40009, kRecord = 40010,
                          kSnapshot = 40011, kChannelList = 40012, kStop = 40013, kTimeShift = 40014,
                          kMute = 40019, kVolumeUpKeepMute = 40020, kVolumeDownKeepMute = 40021,
                          kSetting = 40023, kPlay = 40024, kFullScreenOff = 40026, kDoubleSize = 40028,
                          kSubtitle = 40038, kAudioLanguage = 40039, kTeletext = 40040, kMuteToggle = 40041,
                          kVolumeUp = 40042, kVolumeDown = 40043, kPlaylist = 40044, kShuffle = 40045,
                          kNavigation = 40046, kFullScreenOn = 40047, kMovie = 40048;
}  // namespace cmd

// Runs a command on the window; the id is passed so that one handler can
// serve a family of commands (volume up and down, say).
using CommandHandler = void (CMainWnd::*)(uint16_t command);

// How a command's button is enabled and whether that gates the command.
struct CommandEnabling {
  // Index of the button-enabling event (VexoEventEnableButton) that enables
  // the button directly; -1 when the window's own rules decide.
  int8_t eventIndex = -1;
  // The command runs only while its button exists and is enabled (so an
  // accelerator cannot do what the panel currently refuses).
  bool onlyWhenEnabled = false;
};

struct CommandRow {
  uint16_t id = 0;
  std::string_view button;        // IDC_BUTTON name in the skin; empty: no button
  plat::Accelerator accelerator;  // key 0: no accelerator
  CommandHandler handler = nullptr;  // null: the command's window is not part of the player yet
  CommandEnabling enabling;
};

// Every command of the main window, each id once.
std::span<const CommandRow> commandTable();
// The row of a command id; null for an unknown id.
const CommandRow* findCommand(uint16_t id);
// The IDC_BUTTON name of a skin button -> its command id; 0 for an unknown name.
uint16_t commandForButtonName(std::string_view name);
// Accelerator table 140 of the main window, built from the command table.
plat::AcceleratorTable mainAccelerators();

}  // namespace tunora::mainwnd
