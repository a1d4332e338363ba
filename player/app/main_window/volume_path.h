// The volume path of the main window: every volume and mute command (the
// mute button, the volume buttons, Ctrl+M, Ctrl+Left/Right) goes through one
// VolumeControl. Until the window has a volume panel the session's settings
// are that control (SessionVolume); the volume panel takes the path over
// when it is created (CMainWnd::setVolumeControl), so the commands move the
// panel the user sees.
#pragma once
#include <cstdint>

namespace tunora::mainwnd {

class MainWindowPlayer;

// Engine settings of the volume: 0..100 and 0/1, written with the save flag
// so that the store keeps them.
inline constexpr uint32_t kEngineSettingVolume = 10;
inline constexpr uint32_t kVolumeStep = 10;
inline constexpr uint32_t kVolumeMax = 100;

class VolumeControl {
 public:
  virtual ~VolumeControl() = default;
  virtual void volumeUp() = 0;
  virtual void volumeDown() = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool isMute() = 0;
};

// The volume and mute settings of the player session, stepped by 10 as the
// volume slider steps them.
class SessionVolume final : public VolumeControl {
 public:
  explicit SessionVolume(MainWindowPlayer* player) : player_(player) {}
  void volumeUp() override;
  void volumeDown() override;
  void setMute(bool mute) override;
  bool isMute() override;

 private:
  uint32_t volume();
  MainWindowPlayer* player_;
};

}  // namespace tunora::mainwnd
