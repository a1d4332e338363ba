// Opening a document with the desktop's handler for its type (the shell's
// "open" verb). The handler program (xdg-open, or the one a test names) is
// started directly with an argument vector, never through a command shell,
// so no character of the path is ever interpreted.
//
// Results are the device's error numbers, which callers compare against:
//   0     the handler took the document (or is still showing it);
//   2     the document does not exist;
//   1155  no handler: the opener program is missing, or it found no
//         application for the type;
//   31    the handler failed in another way.
// The opener gets kShellOpenWaitMs to report; one that is still running then
// (a handler that stays in the foreground) counts as success and is reaped
// by a later call.
#pragma once
#include <cstdint>
#include <filesystem>

#include "plat/text.h"

namespace plat {

inline constexpr int32_t kShellOpenOk = 0;
inline constexpr int32_t kShellErrorFileNotFound = 2;
inline constexpr int32_t kShellErrorGeneralFailure = 31;
inline constexpr int32_t kShellErrorNoAssociation = 1155;
inline constexpr uint32_t kShellOpenWaitMs = 3000;

// Opens a device path ("\NAND\...", mapped to the host at the file-system
// boundary like every other path).
int32_t shellOpen(StringView16 path);

// The opener program: a name looked up in PATH or a path. Empty restores the
// default: $TUNORA_SHELL_OPENER when set, else "xdg-open". Tests use it.
void setShellOpener(std::filesystem::path program);
std::filesystem::path shellOpener();

}  // namespace plat
