// What the main window does for the device shell and the power manager: the
// registered hide, show, low-power, suspend, resume, power-off, application
// switch and dimming messages, the exit sequence, the navigation command and
// the help command.
//
// The messages are registered by name when the window is created; the names
// are the device's interface and stand exactly as written below. A handled
// message answers 0.
//
// Acknowledgements are broadcast (to every top-level window, parameters 0)
// only once the player has done its part: suspend after stopping and
// deselecting the channel, resume after the channel reselection is queued,
// power off after the session is closed and the settings and playlists are
// on disk (so the device may cut the power the moment it sees the answer).
//
// Exit mutes the engine without storing the mute, so the next start is not
// muted by the exit itself.
//
// The shell window "MainMenu" is asked with a bounded send (kShellAnswerMs):
// a shell that hangs must not hang the player's start or end. No shell, or
// no answer, means no dimming support.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "plat/message.h"
#include "plat/text.h"

class IVexoCmnPlayerSession;

namespace tunora::mainwnd {

// Registered message names.
inline constexpr char kNamePlayerHide[] = "WM_PMP_PLAYER_HIDE";
inline constexpr char kNamePlayerShow[] = "WM_PMP_PLAYER_SHOW";
inline constexpr char kNameAppHide[] = "APP_HIDE";
inline constexpr char kNameAppShow[] = "APP_SHOW";
inline constexpr char kNameLowPower[] = "APP_LOWPOWER";
inline constexpr char kNameSuspendRequest[] = "_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_";
inline constexpr char kNameSuspendAck[] = "_KESTRIN_Technology,Inc._TVPlayer_PowerSuspend_Acknowledge_";
inline constexpr char kNameResumeRequest[] = "_KESTRIN_Technology,Inc._All_APP_PowerResume_Request_";
inline constexpr char kNameResumeAck[] = "_KESTRIN_Technology,Inc._TVPlayer_PowerResume_Acknowledge_";
inline constexpr char kNamePowerOffRequest[] = "_KESTRIN_Technology,Inc._All_APP_PowerOFF_Request_";
inline constexpr char kNamePowerOffAck[] = "_KESTRIN_Technology,Inc._TVPlayer_OFF_Acknowledge_";
inline constexpr char kNameSwitchApp[] = "WM_QL_SWITCHAPP";
inline constexpr char kNameDimControl[] = "WM_QL_DIMCTL";

// The shell's window and the dimming exchange's commands (wParam).
inline constexpr char16_t kShellWindowTitle[] = u"MainMenu";
inline constexpr plat::WParam kDimRegister = 0, kDimUnregister = 1, kDimQuery = 2, kDimChanged = 3;
// The switch request the player acts on: low word 0, high word 1.
inline constexpr plat::LParam kSwitchToPlayer = 0x10000;
// What the navigation command sends the shell.
inline constexpr plat::WParam kSwitchToShellW = 0;
inline constexpr plat::LParam kSwitchToShellL = 1;
inline constexpr uint32_t kShellAnswerMs = 1000;

struct SystemMessageNumbers {
  uint32_t playerHide = 0, playerShow = 0, appHide = 0, appShow = 0, lowPower = 0;
  uint32_t suspendRequest = 0, suspendAck = 0, resumeRequest = 0, resumeAck = 0;
  uint32_t powerOffRequest = 0, powerOffAck = 0, switchApp = 0, dimControl = 0;
  static SystemMessageNumbers registerAll();
};

// What the flows ask of the player session.
class SystemPlayer {
 public:
  virtual ~SystemPlayer() = default;
  // -1 when there is no channel or it cannot be read.
  virtual int32_t currentChannelIndex() = 0;
  // False when the state cannot be read.
  virtual bool state(int32_t* state) = 0;
  virtual uint32_t channelCount() = 0;
  virtual void stop() = 0;
  virtual void stopRecord() = 0;
  virtual void closeQuiet() = 0;
  // Engine setting without the save flag (the store keeps its value).
  virtual void setEngineSetting(uint32_t id, uint32_t value) = 0;
  // The engine player's output property (1 shown, 0 hidden).
  virtual void setOutput(bool shown) = 0;
};

// The same over the first session.
class SessionSystemPlayer final : public SystemPlayer {
 public:
  explicit SessionSystemPlayer(IVexoCmnPlayerSession* session) : session_(session) {}
  int32_t currentChannelIndex() override;
  bool state(int32_t* state) override;
  uint32_t channelCount() override;
  void stop() override;
  void stopRecord() override;
  void closeQuiet() override;
  void setEngineSetting(uint32_t id, uint32_t value) override;
  void setOutput(bool shown) override;

 private:
  IVexoCmnPlayerSession* session_;
};

class SystemMessages {
 public:
  struct Services {
    plat::Window window;  // the main window
    SystemPlayer* player = nullptr;
    // ShowVideo on the first session (the window remembers what it asked).
    std::function<void(bool)> showVideo;
    std::function<bool()> fullScreen;
    std::function<void()> fullScreenOff;
    // The video window's dimmed look (stored and redrawn when it changes).
    std::function<void(bool)> setDimmed;
    // Closes the setting window when it is open (scan pages stopped, every
    // page cancelled); empty when there is none.
    std::function<void()> closeSettingWindow;
    // The whole stop command, with its live-source fallback (navigation);
    // a suspend stops through the player without that fallback.
    std::function<void()> stopCommand;
    // Writes the settings and the playlists to disk.
    std::function<void()> saveState;
    // Ends the message loop (quit message with 0).
    std::function<void()> quit;
    // A system message box: text and caption.
    std::function<void(plat::StringView16 text, plat::StringView16 caption)> messageBox;
    std::function<plat::String16(std::string_view key)> text;
    // Opens a document with its handler; the device's error numbers.
    std::function<int32_t(plat::StringView16 path)> shellOpen;
  };
  explicit SystemMessages(Services services);
  ~SystemMessages();
  SystemMessages(const SystemMessages&) = delete;
  SystemMessages& operator=(const SystemMessages&) = delete;

  // True when the message is one of these (the window then answers 0).
  bool handle(uint32_t message, plat::WParam wParam, plat::LParam lParam);
  // At creation: asks the shell about dimming.
  void created();
  // At destruction: tells the shell the window goes.
  void destroying();

  void hide();
  void show();
  void prepareForSuspend();
  void resume();
  void powerOff();
  // The exit sequence (WM_CLOSE and command 10017).
  void exit();
  // Command 40046.
  void navigation();
  // Command 10022.
  void help();
  // Applies a dimming state from the shell (or message 0x4D7's lParam path).
  void applyDimming(uint32_t state);
  // Sets the output property again (a service change).
  void reapplyOutput();

  const SystemMessageNumbers& numbers() const { return n_; }
  bool dimmingSupported() const { return dimmingSupported_; }
  bool dimmed() const { return dimmed_; }
  bool powerOffPending() const { return powerOff_; }
  bool outputShown() const { return output_.load(); }
  int32_t rememberedChannel() const { return channel_; }
  int32_t rememberedState() const { return state_; }

 private:
  plat::Window shell() const;
  void setOutput(bool shown);

  Services s_;
  SystemMessageNumbers n_;
  int32_t channel_ = -1;  // remembered at suspend
  int32_t state_ = -1;
  bool powerOff_ = false;
  bool dimmingSupported_ = false;
  bool dimmed_ = false;
  std::atomic<bool> output_{true};  // a service change may re-apply it from the engine's thread
};

}  // namespace tunora::mainwnd
