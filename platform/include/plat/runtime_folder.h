// The private folder where this user's processes meet: the window peers'
// sockets and lists, and the named shared memory. It is the absolute
// $TUNORA_WINDOW_PEER_DIR when set, else $XDG_RUNTIME_DIR/tunora-windows,
// else /tmp/tunora-<uid>-windows; created when missing. It is trusted only
// when it is a real directory (not a symbolic link) owned by this user; its
// mode is narrowed to 0700 when others could reach it.
#pragma once
#include <filesystem>
#include <optional>

namespace plat {

// The folder, or nothing when it cannot be made or is not to be trusted.
std::optional<std::filesystem::path> privateRuntimeFolder();

}  // namespace plat
