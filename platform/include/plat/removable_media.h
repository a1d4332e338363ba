// Removable media as the storage card. With removable media chosen in the
// configuration ("--storage-card removable", or TUNORA_STORAGE_CARD=removable)
// no folder is the card; instead a watcher follows the host's mounts
// (/proc/self/mountinfo) and takes the first volume mounted below /media or
// /run/media (where desktops mount USB sticks and SD cards) as the card: its
// mount inserts the card (plat/paths.h insertStorageCard), its unmount removes
// it, and the card's listeners hear of both.
//
// The kernel marks the mount table as changed (POLLPRI) when a mount comes or
// goes; the watcher also reads it again every poll interval, so a file that
// gives no such signal (tests) is followed as well.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "plat/text.h"
#include "plat/thread.h"

namespace plat {

// The value of the card option that chooses removable media.
inline constexpr char kRemovableMediaCard[] = "removable";

// The mount points below /media/ or /run/media/ of a mount table in the
// mountinfo format, in table order (octal escapes such as "\040" decoded).
// Lines that are not well formed are passed over.
std::vector<std::filesystem::path> removableMountPoints(std::string_view mountinfo);

class RemovableMediaWatcher {
 public:
  explicit RemovableMediaWatcher(std::filesystem::path mountTable = "/proc/self/mountinfo",
                                 String16 cardName = u"Storage Card", uint32_t pollMs = 1000);
  ~RemovableMediaWatcher();  // stops
  RemovableMediaWatcher(const RemovableMediaWatcher&) = delete;
  RemovableMediaWatcher& operator=(const RemovableMediaWatcher&) = delete;

  // Reads the table once (a volume mounted now is the card when this returns)
  // and starts following it. False when already running or the table cannot
  // be opened.
  bool start();
  void stop();
  // The mount point taken as the card; nullopt while there is none.
  std::optional<std::filesystem::path> card() const;

 private:
  void check();
  void run();

  const std::filesystem::path table_;
  const String16 cardName_;
  const uint32_t pollMs_;
  int tableFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> card_;
  Thread thread_;
};

}  // namespace plat
