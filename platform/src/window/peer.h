// Windows of other processes: the link that lets the second instance find
// the running player, and power and shell messages reach every program.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plat/message.h"
#include "plat/text.h"

namespace plat::win {

// A handle standing for a window of another process, if window is one.
bool isRemoteWindow(Window window);
bool peerPost(Window window, uint32_t message, WParam wParam, LParam lParam);
LResult peerSend(Window window, uint32_t message, WParam wParam, LParam lParam);
// True when the other process answered within timeoutMs (*result then holds the answer).
bool peerSendTimeout(Window window, uint32_t message, WParam wParam, LParam lParam, uint32_t timeoutMs,
                     LResult* result);
void peerBroadcast(uint32_t message, WParam wParam, LParam lParam);
Window peerFind(StringView16 className, StringView16 title);
// The number shared by every process of the user; nullopt when the shared
// table cannot be used (the caller then numbers within the process).
std::optional<uint32_t> peerRegisterMessage(std::string_view name);
// This process's top-level windows changed (created, destroyed, retitled, shown or hidden).
void peerWindowsChanged();

// One window of a published list ("<pid>.win": one line a window, topmost
// first, "id \t visible \t class \t title").
struct ListedWindow {
  uint32_t id = 0;
  String16 className;
  String16 title;
};
// The windows of a list another process wrote, in order; lines that are not
// well-formed (too few fields, an id that is not a number from 1 to
// 0xFFFFFFFF) are skipped.
std::vector<ListedWindow> parseWindowList(std::string_view text);

}  // namespace plat::win
