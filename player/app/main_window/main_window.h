// CMainWnd: the player's top-level window. In window mode it is the skinned
// control panel (background with logos and the skin's buttons); in
// full-screen mode the video covers the screen and the panel is hidden. It
// turns button taps and accelerator keys into commands, enables its buttons
// from the button-enabling event, and follows skin and size changes.
//
// Children built elsewhere (video window, indicators, sliders, volume panel,
// channel lists, dialogs) are not created here; the layout, commands and
// events work for what exists.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "app/main_window/commands.h"
#include "app/main_window/control_panel_host.h"
#include "app/main_window/main_dialogs.h"
#include "app/main_window/playback_flows.h"
#include "app/main_window/recording_flows.h"
#include "app/main_window/storage_card_watcher.h"
#include "app/main_window/status_panel.h"
#include "app/main_window/video_window.h"
#include "app/main_window/system_messages.h"
#include "app/main_window/volume_host.h"
#include "app/main_window/volume_path.h"
#include "app/skin/skin_set.h"
#include "controls/kit.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/window.h"
#include "windows/chlist/channel_list.h"
#include "windows/chlist/channel_session.h"
#include "windows/chlist/main_channel_list.h"
#include "windows/chlist/movie_dialog.h"

class IVexoCmnPlayerSession;
class IVexoCmnSetting;
class IVexoCmnScheduler;
class VexoEventEnableButton;

namespace tunora::mainwnd {

inline constexpr char16_t kMainWindowClass[] = u"CPWINDOW";
inline constexpr char16_t kMainWindowTitle[] = u"Tunora";

// Sets engine setting 23 from lParam (the shell's video-output switch).
inline constexpr uint32_t kMsgSetVideoOutput = plat::kMsgUser + 215;
// Selects the channel of index lParam (the session's and the main channel list's).
inline constexpr uint32_t kMsgSelectChannelIndex = plat::kMsgUser + 214;
// Starts the search-signal timer on the window's thread (an event that
// asks for it may arrive on the engine's thread).
inline constexpr uint32_t kMsgStartSearchSignal = plat::kMsgUser + 0x3A0;

// Timer ids of the main window.
inline constexpr uintptr_t kTimerRefreshChildren = 0xFFFC;
inline constexpr uintptr_t kTimerSearchSignal = 0xFFFD;
inline constexpr uint32_t kSearchSignalIntervalMs = 500;

// Engine setting ids the main window switches.
inline constexpr uint32_t kEngineSettingMute = 11;
inline constexpr uint32_t kEngineSettingVideoOutput = 23;

// Session state and source class values the button enabling reads.
inline constexpr int32_t kStateStopped = 1, kStatePaused = 2, kStateRunning = 3, kStateRecording = 4;
inline constexpr uint32_t kSourceClassFile = 1, kSourceClassLive = 4;
inline constexpr uint32_t kStandardIsdbT = 4;

// A source type carries its class in bits 28-31 and its broadcast standard
// in bits 16-27.
inline constexpr uint32_t sourceClassOf(uint32_t sourceType) { return sourceType >> 28; }
inline constexpr uint32_t sourceStandardOf(uint32_t sourceType) { return (sourceType >> 16) & 0xFFF; }

// What the main window asks of the player session.
class MainWindowPlayer {
 public:
  virtual ~MainWindowPlayer() = default;
  // False when the state could not be read.
  virtual bool state(int32_t* state) = 0;
  // The open source's whole type (class, standard and kind); 0 when none.
  virtual uint32_t sourceType() = 0;
  virtual void showVideo(bool show) = 0;
  virtual bool engineSetting(uint32_t id, uint32_t* value) = 0;
  // Passes a value to the engine only (save flag 0).
  virtual void setEngineSetting(uint32_t id, uint32_t value) = 0;
  // Passes a value to the engine and keeps it in the store (save flag 1).
  virtual void saveEngineSetting(uint32_t id, uint32_t value) = 0;
  virtual void nextChannel() = 0;
  virtual void previousChannel() = 0;
  virtual void selectChannelByIndex(int32_t index) = 0;
  // Registers a file extension (".mp3") as an audio-only type.
  virtual void registerFileType(plat::StringView16 extension) = 0;
  virtual void stopRecord() = 0;
  // The session's Play (with its argument), Pause and Suspend.
  virtual void play(uint32_t arg) = 0;
  virtual void pause() = 0;
  virtual void suspend() = 0;
  // The session as the channel lists and the movie dialog use it; null
  // when there is none (the lists then stay empty).
  virtual windows::ChannelListSession* channels() { return nullptr; }
  // The session's mode (GetMode; 2 while reception is poor); 0 when unknown.
  virtual uint32_t mode() { return 0; }
};

// The same over the player session.
class SessionPlayer final : public MainWindowPlayer {
 public:
  explicit SessionPlayer(IVexoCmnPlayerSession* session) : session_(session) {}
  bool state(int32_t* state) override;
  uint32_t sourceType() override;
  void showVideo(bool show) override;
  bool engineSetting(uint32_t id, uint32_t* value) override;
  void setEngineSetting(uint32_t id, uint32_t value) override;
  void saveEngineSetting(uint32_t id, uint32_t value) override;
  void nextChannel() override;
  void previousChannel() override;
  void selectChannelByIndex(int32_t index) override;
  void registerFileType(plat::StringView16 extension) override;
  void stopRecord() override;
  void play(uint32_t arg) override;
  void pause() override;
  void suspend() override;
  windows::ChannelListSession* channels() override { return session_ ? &channels_ : nullptr; }
  uint32_t mode() override;

 private:
  IVexoCmnPlayerSession* session_;
  windows::SessionChannels channels_{session_};
};

// The settings the main window reads and writes ("/Setting/...").
class MainWindowSettings {
 public:
  virtual ~MainWindowSettings() = default;
  virtual std::optional<bool> getBool(const char* path) = 0;
  virtual void setBool(const char* path, bool value) = 0;
  virtual std::optional<uint32_t> getDword(const char* path) = 0;
  virtual void setDword(const char* path, uint32_t value) = 0;
  virtual std::optional<plat::String16> getString(const char* path) = 0;
  virtual void setString(const char* path, plat::StringView16 value) = 0;
  virtual void save() = 0;
};

// The same over the settings store.
class StoreSettings final : public MainWindowSettings {
 public:
  explicit StoreSettings(IVexoCmnSetting* store) : store_(store) {}
  std::optional<bool> getBool(const char* path) override;
  void setBool(const char* path, bool value) override;
  std::optional<uint32_t> getDword(const char* path) override;
  void setDword(const char* path, uint32_t value) override;
  std::optional<plat::String16> getString(const char* path) override;
  void setString(const char* path, plat::StringView16 value) override;
  void save() override;

 private:
  IVexoCmnSetting* store_;
};

// The application's accelerator registry: the main window registers its
// table once created, activates its pair whenever it becomes active and
// unregisters it when destroyed. The table outlives the registration.
struct AcceleratorRegistry {
  std::function<void(plat::Window, const plat::AcceleratorTable*)> registerPair;
  std::function<void(plat::Window)> unregisterPair;
  std::function<void(plat::Window)> activate;
};

// Everything the main window takes from the application.
struct MainWindowContext {
  // The current main skin document (never null while the window lives).
  std::function<skin::SkinDocument*()> mainDocument;
  // The common configuration document; may be null.
  skin::SkinDocument* commConfig = nullptr;
  // channelskin.xml (the channel lists' places); may be null.
  skin::SkinDocument* channelSkin = nullptr;
  // The scheduler service (the programme list's boxes); may be null.
  IVexoCmnScheduler* scheduler = nullptr;
  // Reopens the main document from a skin directory; false keeps the old one.
  std::function<bool(plat::StringView16 directory, plat::StringView16 fileName)> reloadMain;
  // Skin directories by index and their number.
  std::function<plat::String16(int32_t index)> skinDirectory;
  std::function<int32_t()> skinCount;
  MainWindowSettings* settings = nullptr;
  MainWindowPlayer* player = nullptr;
  AcceleratorRegistry acceleratorRegistry;
  // The exit flow (10017, close); the window is destroyed by its owner.
  std::function<void()> exit;
  // Closes the splash window if it is still shown (full screen covers it).
  std::function<void()> closeSplash;
  // The string table: the text of a key in the current language (the key
  // itself when it has none).
  std::function<plat::String16(std::string_view key)> text;
  // controlpanelskin.xml; null: no separate control panel.
  skin::SkinDocument* controlPanelSkin = nullptr;
  // dialog.xml; may be null (dialogs then show unskinned).
  skin::SkinDocument* dialogSkin = nullptr;
  // Runs the dialog-based setting window (the setting dialogs library) over
  // the main window and returns when it closes; empty when there is none.
  std::function<void()> openSettingDialog;
  // Runs the scan-only dialog (after the saved tuner went away); empty when
  // there is none.
  std::function<void()> openScanDialog;
  // Shows the playlist windows over the main window; empty when there are none.
  std::function<void()> openPlaylists;
  // The session as the playback flows use it; may be null.
  PlaybackPlayer* playback = nullptr;
  // The status line's text; empty: the window's channel-name line shows it.
  std::function<void(plat::StringView16 text)> showStatus;
  // Recording, time-shift and snapshots: the session, the scheduler's
  // reservations and the storage card; the flows do nothing without a player.
  RecordingPlayer* recording = nullptr;
  ReservationStore* reservations = nullptr;
  StorageCardAccess storageCard;
  // Starts the storage-card watcher thread with the window.
  bool watchStorageCard = false;
  // The main channel list (locked while recording); null while there is none.
  std::function<plat::Window()> mainChannelList;
  // The channel-list window with its programme list (scheduler add event);
  // empty while there is none.
  std::function<void()> showProgrammeList;
  // The session as the video window uses it; may be null.
  VideoWindowPlayer* video = nullptr;
  // Refills the main channel list (service updates, scan end); empty while
  // there is no such list.
  std::function<void()> refillChannelList;
  // Runs the scan-only dialog with the channel scan started (a live tuner
  // without channels); true when it closed with OK. Empty when there is none.
  std::function<bool()> openChannelScanDialog;
  // A live tuner without channels: runs the setting window with only its
  // scan page; false (or empty) when there is no setting window.
  std::function<bool()> scanInSettingWindow;
  // The recording text of the status line; empty until the recording flows give it.
  std::function<plat::String16()> recordingText;
  // Open file through the skinned file browser: runs it and returns true when
  // the skin set has one; false leaves the choice to the system's dialog.
  std::function<bool()> openFileBrowser;
  // Hides the channel-list window; empty while there is none.
  std::function<void()> hideChannelList;
  // The session as the system and power messages use it; may be null.
  SystemPlayer* system = nullptr;
  // Writes the settings and the playlists to disk (before a power-off
  // acknowledgement); empty when there is nothing to write.
  std::function<void()> saveState;
  // Closes the setting window when it is open (a suspend); empty when none.
  std::function<void()> closeSettingWindow;
};

class CMainWnd : public VexoObject {
 public:
  explicit CMainWnd(MainWindowContext context);
  ~CMainWnd() override;

  // Creation in the skin's order; false when the window could not be made.
  bool Create();
  bool Event(VexoEvent* event) override;
  void EnableButton(uint16_t command, bool enable);

  plat::Window window() const { return window_; }
  const plat::AcceleratorTable& accelerators() const { return accelerators_; }
  // The button of a command; null when the skin placed none.
  plat::Window button(uint16_t command) const;
  bool fullScreen() const { return fullScreen_; }
  bool doubleSize() const { return doubleSize_; }
  bool alwaysOnTop() const { return alwaysOnTop_; }
  bool playShowsPause() const { return playShowsPause_; }
  bool recordShowsStop() const { return recordShowsStop_; }
  bool timeShiftShowsStop() const { return timeShiftShowsStop_; }
  bool muted() const { return mute_; }
  bool shuffle() const { return shuffle_; }
  bool signalWarning() const { return signalWarning_.load(); }
  bool skinChangePending() const { return pendingSkin_.has_value(); }
  const StatusPanel& status() const { return status_; }
  windows::VexoVolumePanel* volumePanel() const { return volumeHost_.panel(); }
  // The separate control panel; null without a control-panel document.
  windows::CControlPanel* controlPanel() const { return controlPanel_.panel(); }
  bool searchSignalRunning() const;
  // The window's dialogs (message box, alarms, CA, parental block); null
  // before Create.
  MainDialogs* dialogs() const { return dialogs_.get(); }
  // The playback flows (open reasons, seeks, end of file); null before Create.
  PlaybackFlows* playback() const { return flows_.get(); }
  // The recording, time-shift and snapshot flows; null before Create.
  RecordingFlows* recording() const { return recording_.get(); }
  const StorageCardWatcher& cardWatcher() const { return cardWatcher_; }
  // The video window; null before Create.
  CVideoWnd* video() const { return video_.get(); }
  // The shell and power messages, exit, navigation and help; null before Create.
  SystemMessages* system() const { return system_.get(); }
  bool dimmed() const { return dimmed_; }
  // A file the user chose in the file browser is opening: the picture shows
  // full screen, with no poor-signal mark left from what played before.
  void showChosenFile();
  bool videoShown() const { return videoShown_; }
  // The search-signal dot counter (0..3), stepped every 500 ms while it runs.
  int searchSignalStep() const { return searchSignalDots_; }
  // The volume and mute commands go through this control; null gives the
  // session's settings back the path. The control must outlive its use.
  void setVolumeControl(VolumeControl* control) { volume_ = control ? control : &sessionVolume_; }
  // The main channel list (null when the skin has none), the movie dialog
  // (null unless the skin enables it) and the channel-list window (null
  // until first shown).
  windows::MainChannelList* mainChannelList() const { return mainChannels_.get(); }
  windows::MovieDialog* movieDialog() const { return movie_.get(); }
  windows::VexoChannelList* channelList() const { return channelList_.get(); }
  // Start step after the setting window's: with the guide style of
  // channelskin.xml the guide is made now and kept hidden.
  void prepareChannelListWindow();

 private:
  static plat::LResult windowProc(plat::Window window, uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
  plat::LResult handleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam);
  void onCommand(uint16_t command);
  void startSearchSignal();
  void selectChannelIndex(int32_t index);
  void registerAudioFileTypes();
  void showVideo(bool show);

  // Command handlers (rows of the command table).
  friend std::span<const CommandRow> commandTable();
  void onMinimize(uint16_t command);
  void onExit(uint16_t command);
  void onDoubleSize(uint16_t command);
  void onChannelStep(uint16_t command);
  void onPlay(uint16_t command);
  void onVolume(uint16_t command);
  void onShuffle(uint16_t command);
  void onNextSkin(uint16_t command);
  void onFullScreen(uint16_t command);
  void onAlwaysTop(uint16_t command);
  void onPreview(uint16_t command);
  void onSetting(uint16_t command);
  void onPlaylist(uint16_t command);
  void onFastSeek(uint16_t command);
  void onStop(uint16_t command);
  void onOpen(uint16_t command);
  // Channel lists and the movie dialog (channel_host.cpp).
  void onChannelList(uint16_t command);
  bool guideStyle() const;
  bool createGuide();
  void onMovie(uint16_t command);
  void createChannelLists();
  void bindChannelHooks();
  void destroyChannelLists();
  void layoutChannelLists();
  void showChannelLists(bool windowMode);
  void hideChannelListWindow();
  void hideMovieDialog();
  void onMovieCommand(int32_t action);
  void refillMainChannelList();
  void onRecord(uint16_t command);
  void onSnapshot(uint16_t command);
  void onTimeShift(uint16_t command);
  // Events of the recording flows; true when the event was theirs.
  bool recordingEvent(VexoEvent* event);
  // Time-shifting began or ended: the progress display is updated and its
  // timer runs while time-shifting does.
  void timeShiftProgress(bool running);
  void createRecordingFlows();
  void onNavigation(uint16_t command);
  void onHelp(uint16_t command);
  void createButtons();
  void layout();
  void buildBackground();
  void paint();
  void loadButtonImages(uint16_t command, const std::string& prefix);
  void setPlayLook(bool showsPause);
  void setMuteLook(bool muted);
  void setShuffleLook(bool on);
  void enableButtons(const VexoEventEnableButton& event);
  void setFullScreen(bool on);
  void toggleDoubleSize();
  void setAlwaysOnTop(bool on);
  void changeSkin(int32_t index);
  void applySkin(int32_t index);
  bool buttonEnabled(uint16_t command) const;
  skin::SkinDocument& main() const { return *context_.mainDocument(); }

  MainWindowContext context_;
  plat::Window window_;
  plat::AcceleratorTable accelerators_;
  struct Button {
    plat::Window window;
    int index = 0;  // the skin's button number
  };
  std::map<uint16_t, Button> buttons_;
  std::vector<Button> unnamed_;  // buttons whose name is no known command
  controls::MemoryBitmap background_;
  StatusPanel status_;  // clock, signal, battery, progress slider
  VolumeHost volumeHost_;  // the volume panel; the volume path once made
  ControlPanelHost controlPanel_;
  plat::Rect windowModeRect_{};
  bool fullScreen_ = false;
  bool doubleSize_ = false;
  bool alwaysOnTop_ = false;
  bool playShowsPause_ = false;
  bool recordShowsStop_ = false;
  bool timeShiftShowsStop_ = false;
  bool mute_ = false;
  bool shuffle_ = true;
  bool signalIconShown_ = true;
  std::atomic<bool> signalWarning_{false};
  bool dimmed_ = false;
  std::optional<int32_t> pendingSkin_;
  bool videoShown_ = false;  // the last ShowVideo the window asked for
  std::unique_ptr<MainDialogs> dialogs_;
  std::unique_ptr<PlaybackFlows> flows_;
  std::unique_ptr<RecordingFlows> recording_;
  StorageCardWatcher cardWatcher_;
  std::unique_ptr<CVideoWnd> video_;
  std::unique_ptr<SystemMessages> system_;
  SessionVolume sessionVolume_{context_.player};
  VolumeControl* volume_ = &sessionVolume_;
  // Guards the search-signal timer flag: the events that start it may come
  // from the engine's thread.
  mutable std::mutex searchSignalMutex_;
  bool searchSignalRunning_ = false;
  int searchSignalDots_ = 0;
  std::unique_ptr<windows::MainChannelList> mainChannels_;
  std::unique_ptr<windows::MovieDialog> movie_;
  std::unique_ptr<windows::VexoChannelList> channelList_;
};

}  // namespace tunora::mainwnd

namespace tunora::mainwnd {
// Fills the skin part of a context from the player's skin set: the current
// main document, the common configuration, reloading and the skin list.
void bindSkinSet(MainWindowContext& context, skin::SkinSet& skins);
}  // namespace tunora::mainwnd
