// The engine settings by number: ids 1 to 22 mirror a path of the settings
// store (sessionSettingPath), id 23 goes to the engine only. Writes go to the
// store first (when asked to save) and then to the engine, scaled where the
// engine counts differently; after a source opens and after playback starts
// the stored values are applied to the engine again, because the engine
// forgets them with each source.
#pragma once
#include <array>
#include <cstdint>

#include "session_state.h"

namespace vexo::session {

// Applied again after every Play: the picture and sound settings.
inline constexpr uint32_t kPlaySettingsFirst = zant::kSetDisplayMode;
inline constexpr uint32_t kPlaySettingsLast = zant::kSetMute;
// Applied after a source opens, in this order: the picture and sound
// settings and the clock sync, the parental lock and the recording limits,
// the three folders (strings), and the time-shift length.
inline constexpr uint32_t kOpenSettingsFirst = zant::kSetDisplayMode;
inline constexpr uint32_t kOpenSettingsLast = zant::kSetSyncTime;
inline constexpr std::array<uint32_t, 4> kOpenLimitSettings = {zant::kSetParentalAge, zant::kSetParentalContent,
                                                               zant::kSetFileLimitMb, zant::kSetDiskLimitMb};
inline constexpr std::array<uint32_t, 3> kOpenFolderSettings = {zant::kSetRecordPath, zant::kSetSnapshotPath,
                                                                zant::kSetTimeShiftPath};

// The folder below the resident flash that holds the channel caches.
inline constexpr char16_t kChannelListFolder[] = u"Norvale\\Ondavue\\ChannelList\\";

class EngineSettings {
 public:
  explicit EngineSettings(SessionState& state) : s_(state) {}

  Status getDword(uint32_t id, uint32_t* value);
  Status setDword(uint32_t id, uint32_t value, uint32_t save);
  Status getString(uint32_t id, char16_t* buffer, uint32_t capacity);
  Status setString(uint32_t id, const char16_t* text);

  // The engine's value of a percentage setting (contrast, brightness,
  // saturation count 0..255 in the engine).
  static uint32_t engineValue(uint32_t id, uint32_t value);

  // Writes the stored values of ids first..last to the engine again.
  void reapply(uint32_t first, uint32_t last);
  void reapplyDword(uint32_t id);
  // Everything the engine needs after a source opened.
  void applyAfterOpen();

  // Whether the engine lists the id among its supported settings (1 or 0).
  int32_t supports(uint32_t id);
  // Whether the folder stored for the id is an existing directory.
  bool folderExists(uint32_t id);

 private:
  SessionState& s_;
};

}  // namespace vexo::session
