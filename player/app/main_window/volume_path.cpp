/*
 * Keeps the session's volume and mute as engine settings, read and saved through the player, and
 * does nothing when there is no player.
 */
#include "volume_path.h"

#include <algorithm>

#include "main_window.h"

namespace tunora::mainwnd {

uint32_t SessionVolume::volume() {
  uint32_t v = 0;
  if (!player_ || !player_->engineSetting(kEngineSettingVolume, &v)) return 0;
  return std::min(v, kVolumeMax);  // a stored value above the range counts as full
}

void SessionVolume::volumeUp() {
  if (!player_) return;
  // At 95 the sum 105 is cut to kVolumeMax, 100.
  player_->saveEngineSetting(kEngineSettingVolume, std::min(volume() + kVolumeStep, kVolumeMax));
}

void SessionVolume::volumeDown() {
  if (!player_) return;
  const uint32_t v = volume();
  // Compared first so that 5 goes to 0 instead of wrapping the unsigned value.
  player_->saveEngineSetting(kEngineSettingVolume, v > kVolumeStep ? v - kVolumeStep : 0);
}

void SessionVolume::setMute(bool mute) {
  if (player_) player_->saveEngineSetting(kEngineSettingMute, mute ? 1 : 0);
}

bool SessionVolume::isMute() {
  uint32_t muted = 0;
  return player_ && player_->engineSetting(kEngineSettingMute, &muted) && muted != 0;
}

}  // namespace tunora::mainwnd
