// Windows of other processes: the link that lets the second instance find
// the running player, and power and shell messages reach every program.
#pragma once
#include <cstddef>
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

// Whether a message from another process may reach `window`, a top-level
// window of this process that is not being destroyed:
//  - kMsgClose, which every program's windows take as the request to end
//    (test harnesses and the tools close programs this way);
//  - registered messages (kMsgRegisteredFirst to 0xFFFF), the numbers
//    processes agree on by name: the power manager's requests and
//    acknowledgements, the shell's hide, show, switch and dimming exchange,
//    the backlight commands, the update tool's and the scheduler's news;
//  - program messages (kMsgUser to kMsgRegisteredFirst - 1) that the
//    window's class has accepted with plat::acceptFromPeers.
// Nothing else crosses. The system messages below kMsgUser carry pointers
// (texts, buffers, device contexts, records), and program messages may too:
// windows hand records to each other within the process by those numbers
// (a skin document, a font, an image, a text), or act on them in ways
// meant for the program's own parts (ending the process when its card
// goes). A packet from another process would make the receiver read or
// write its own memory at an address the sender chose. So program messages
// cross only to a window whose procedure takes that number as plain
// values and whose class has said so. The listener refuses the rest: a send is
// answered 0 at once, a post is dropped, and a broadcast reaches only the
// windows that accept it.
bool acceptedFromPeers(Window window, uint32_t message);

// Handles one datagram as the listener thread does when it arrives on this
// process's socket (the fuzzer's way in). False for this process's own stop
// packet, which ends the listener.
bool handlePeerDatagram(const void* data, size_t length);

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
