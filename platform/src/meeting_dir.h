// The private directory where the processes of one user meet: published
// window lists and sockets, registered message numbers, shared named events.
#pragma once
#include <filesystem>
#include <optional>

namespace plat {

// $TUNORA_WINDOW_PEER_DIR, else $XDG_RUNTIME_DIR/tunora-windows, else
// /tmp/tunora-<uid>-windows; created when missing. nullopt when the directory
// is not ours (another owner or not a directory), since we could not trust
// what others leave there.
std::optional<std::filesystem::path> meetingDirectory();

}  // namespace plat
