#include "app/startup/main_window_host.h"

#include <utility>

#include "app/main_window/main_window.h"
#include "app/main_window/recording_flows.h"
#include "app/startup/handover.h"
#include "windows/brightness/brightness_page.h"
#include "windows/playlist/open_files.h"
#include "windows/playlist/playlist_windows.h"
#include "vexo/playlist.h"
#include "vexo/setting.h"
#include "windows/setting/scan_page.h"
#include "windows/setting/setting_window.h"
#include "vexo/setting_dlg.h"
#include "vexo/string_loader.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/message.h"
#include "plat/status.h"
#include "plat/window.h"

namespace tunora {

namespace {

class SkinnedMainWindow final : public MainWindowHost {
 public:
  SkinnedMainWindow(CDTVPlayerApp& app, IVexoCmnPlayerSession* session)
      : app_(app), session_(session), settings_(app.settings()), player_(session),
        playback_(session, app.sourceManager()), recording_(session, app.sourceManager()),
        reservations_(app.scheduler()), video_(session), system_(session) {
    playback_.setPlaylists(app.playlists());
  }

  ~SkinnedMainWindow() override {
    // The playlist and setting windows are owned by the main window's: they
    // go first.
    playlistWindows_.reset();
    settingWindow_.reset();
    // The window goes first: its procedure and destructor still use the adapters.
    if (window_ && window_->window()) plat::setWindowProc(window_->window(), previousProc_);
    window_.reset();
  }

  bool create() {
    mainwnd::MainWindowContext context;
    mainwnd::bindSkinSet(context, app_.skins());
    context.settings = &settings_;
    context.player = &player_;
    context.playback = &playback_;
    context.scheduler = app_.scheduler();
    context.recording = &recording_;
    context.reservations = &reservations_;
    context.storageCard.present = [] { return storageCardPresent(); };
    context.storageCard.folder = [] { return storageCardFolder(); };
    // The folders go to the store and, through the session, to the engine,
    // which checks them when it starts.
    context.storageCard.ensureMediaFolders = [this] {
      if (app_.settings()) ensureMediaFolders(*app_.settings());
      for (const uint32_t id : {mainwnd::kSettingRecordFolder, mainwnd::kSettingSnapshotFolder})
        if (const auto folder = recording_.engineString(id)) recording_.setEngineString(id, *folder);
    };
    context.watchStorageCard = true;
    context.video = &video_;
    context.system = &system_;
    // Before the player answers a power-off request, everything the user
    // would lose is on disk.
    context.saveState = [this] {
      if (IVexoCmnSetting* store = app_.settings()) store->Save();
      if (IVexoCmnPlaylistManager* playlists = app_.playlists())
        playlists->Save((vexo::residentFlashPath() + kPlaylistSubpath).c_str());
    };
    AcceleratorRegistry& registry = app_.accelerators();
    context.acceleratorRegistry.registerPair = [&registry](plat::Window w, const plat::AcceleratorTable* table) {
      if (!registry.registerTable(w, table)) plat::debugPrintf("main window accelerators not registered\n");
    };
    context.acceleratorRegistry.unregisterPair = [&registry](plat::Window w) { registry.unregisterTable(w); };
    context.acceleratorRegistry.activate = [&registry](plat::Window w) { registry.activate(w); };
    // Exit ends the message loop with code 0; the application's shutdown
    // then hides the video and this window and saves what it must.
    context.exit = [] { plat::postQuitMessage(0); };
    context.closeSplash = [this] { app_.closeSplash(); };
    context.text = [strings = app_.strings()](std::string_view key) -> plat::String16 {
      char16_t buffer[261] = {};
      const std::string k(key);
      if (!strings || plat::failed(strings->GetString(k.c_str(), buffer, 261))) return plat::utf8ToUtf16(key);
      return plat::String16(buffer, plat::boundedLength(buffer, 260));
    };
    // The skinned setting window when the setting skin is there; without it
    // the settings button runs the dialog-based one.
    context.openSettingDialog = [this] {
      if (settingWindow_) {
        settingWindow_->SetAllAvailable();
        settingWindow_->PrepareScan();
        settingWindow_->Run();
        return;
      }
      VexoSettingDlgDoSetting(app_.strings(), app_.settings(), session_, app_.sourceManager(), window());
    };
    context.openScanDialog = [this] {
      // The setting window opens on its scan page (the first tab while a
      // live tuner is open).
      if (settingWindow_) {
        settingWindow_->SetAllAvailable();
        settingWindow_->PrepareScan();
        settingWindow_->Run();
        return;
      }
      VexoSettingDlgDoScan(app_.strings(), app_.settings(), session_, app_.sourceManager(), 0, window());
    };
    // A live tuner without channels: the setting window shows only its scan
    // page (the other pages come back for the next run), over the main window.
    context.scanInSettingWindow = [this] {
      if (!settingWindow_) return false;
      settingWindow_->PrepareScan();
      settingWindow_->Place(plat::windowRect(window()));
      for (size_t i = 0; i < settingWindow_->pageCount(); ++i) settingWindow_->page(i)->SetAvailable(false);
      app_.closeSplash();
      settingWindow_->Run();
      settingWindow_->SetAllAvailable();
      return true;
    };
    context.openChannelScanDialog = [this] {
      return VexoSettingDlgDoScan(app_.strings(), app_.settings(), session_, app_.sourceManager(), 1, window()) == 1;
    };
    context.openPlaylists = [this, text = context.text] { openPlaylists(text); };
    context.openFileBrowser = [this, text = context.text] { return runFileBrowser(text); };
    window_ = std::make_unique<mainwnd::CMainWnd>(std::move(context));
    // The one program message another process may send the main window
    // (the second start), open before the window can be found.
    plat::acceptFromPeers(kMainWindowClass, kMsgOpenPendingFile);
    if (!window_->Create()) return false;
    prepareSettingWindow();
    window_->prepareChannelListWindow();
    // A second start announces its file with a message the window itself
    // does not know; take it before the window's own procedure.
    const plat::Window w = window_->window();
    previousProc_ = plat::setWindowProc(
        w, [this](plat::Window target, uint32_t msg, plat::WParam wp, plat::LParam lp) -> plat::LResult {
          if (msg == kMsgOpenPendingFile) {
            takeHandedOverFile();
            return 0;
          }
          return plat::callWindowProc(previousProc_, target, msg, wp, lp);
        });
    return true;
  }

  plat::Window window() const override { return window_ ? window_->window() : plat::Window{}; }
  // Layout happened at creation; the start step chooses the first source.
  void start() override {
    if (window_ && window_->playback()) window_->playback()->firstSource();
  }
  void openFile(plat::StringView16 path) override { remember(path); }
  void hide() override {
    if (window_) plat::showWindow(window_->window(), false);
  }
  // While a source is open and the video window has not yet painted the
  // picture or what stands for it (the unsupported hint, a lock, poor signal).
  bool waitingForPicture() const override {
    if (!window_ || !window_->video() || !session_ || session_->GetSourceType() == 0) return false;
    // No channel or no tuner: the status line says so and no picture is coming.
    if (const mainwnd::PlaybackFlows* flows = window_->playback();
        flows && (flows->statusBits() & (mainwnd::kStatusNoChannel | mainwnd::kStatusNoSource)))
      return false;
    const mainwnd::CVideoWnd& video = *window_->video();
    using Look = mainwnd::CVideoWnd::Look;
    const Look look = video.look();
    return look == Look::NoVideo || look == Look::Nothing || plat::needsPaint(video.window());
  }

 private:
  // The playlist windows over the main window, made on first use.
  void openPlaylists(const std::function<plat::String16(std::string_view)>& text) {
    if (!playlistWindows_) {
      skin::SkinSet& skins = app_.skins();
      playlistServices_.manager = app_.playlists();
      playlistServices_.savePath = vexo::residentFlashPath() + kPlaylistSubpath;
      playlistServices_.player = &playlistPlayer_;
      playlistServices_.playlistSkin = skins.document(skin::SkinDoc::Playlist);
      playlistServices_.commConfig = skins.document(skin::SkinDoc::CommConfig);
      playlistServices_.browserSkin = skins.document(skin::SkinDoc::FileBrowser);
      playlistServices_.dialogSkin = skins.document(skin::SkinDoc::Dialog);
      playlistServices_.useJapaneseFont = session_ && session_->GetUseJapaneseFont() != 0;
      playlistServices_.text = text;
      AcceleratorRegistry& registry = app_.accelerators();
      playlistServices_.acceleratorFilter = [&registry](const plat::Message& m) { return registry.translate(m); };
      if (skin::SkinDocument* comm = playlistServices_.commConfig) playlistServices_.filters = skin::readFileTypeFilters(*comm);
      playlistWindows_ = windows::VexoPlaylistWindow::Create(playlistServices_, window());
    }
    if (playlistWindows_) playlistWindows_->ShowOver(window());
  }

  // Open file through the skinned file browser (false without one: the
  // system dialog is used). One file goes the way a handed-over file goes;
  // several play as the "Current Playing" playlist. A closed browser opens
  // nothing and leaves what plays alone.
  bool runFileBrowser(const std::function<plat::String16(std::string_view)>& text) {
    skin::SkinSet& skins = app_.skins();
    skin::SkinDocument* browserSkin = skins.document(skin::SkinDoc::FileBrowser);
    if (!browserSkin || !window_) return false;
    windows::FileBrowserRequest request;
    request.owner = window();
    request.browserSkin = browserSkin;
    request.commConfig = skins.document(skin::SkinDoc::CommConfig);
    request.dialogSkin = skins.document(skin::SkinDoc::Dialog);
    request.text = text;
    request.useJapaneseFont = session_ && session_->GetUseJapaneseFont() != 0;
    if (request.commConfig) request.filters = skin::readFileTypeFilters(*request.commConfig);
    if (mainwnd::RecordingFlows* recording = window_->recording()) {
      request.startFolder = [start = recording->browserStartFolder()](plat::String16* folder, int32_t*) {
        if (folder && !start.empty()) *folder = start;
      };
    }
    const bool oneFile = windows::OpensOneFile(browserSkin);
    const std::vector<plat::String16> files = windows::ChooseFilesToOpen(std::move(request));
    if (files.empty()) return true;
    if (oneFile) {
      pendingFile_ = plat::String16(plat::StringView16(files.front()).substr(0, kShareMemoryChars - 1));
      plat::postMessage(window(), kMsgOpenPendingFile);
      window_->showChosenFile();
    } else if (windows::PlayAsCurrentPlaying(app_.playlists(), &playlistPlayer_, files)) {
      window_->showChosenFile();
    }
    return true;
  }

  // The open-pending-file message. An empty pending path means another
  // instance sent it: its file is in the shared memory, and the user, who
  // just asked for it, sees this window come to the front.
  void takeHandedOverFile() {
    if (pendingFile_.empty()) {
      int error = 0;
      auto memory = SharedPathMemory::open(&error);
      if (!memory) {
        plat::debugPrintf("Could not map view of file (%d).\n", error);
        return;
      }
      pendingFile_ = memory->read();
      memory.reset();
      plat::setForegroundWindow(window());
      plat::bringToTop(window());
      plat::showWindow(window(), true);
    }
    openPendingFile();
  }

  // Opens the pending path as the first session's file source and clears it.
  void openPendingFile() {
    const plat::String16 path = std::exchange(pendingFile_, {});
    if (path.empty()) return;
    // The session opens a file source without looking at the file; a path
    // that names no file is refused here so that it is not reported as open.
    uint32_t attributes = 0;
    plat::Status found = plat::getAttributes(path, &attributes);
    if (!plat::failed(found) && (attributes & plat::kAttrDirectory)) found = plat::E_ACCESS_DENIED;
    if (plat::failed(found)) {
      plat::debugPrintf("open file %s: the file cannot be opened (%s)\n", plat::utf16ToUtf8(path).c_str(),
                        plat::statusName(found));
      return;
    }
    // Opened on the user's request: its tuner report selects the first channel,
    // and a failure there shows the open-file error.
    plat::Status st = plat::E_UNEXPECTED;
    if (window_ && window_->playback()) st = window_->playback()->openFile(path, mainwnd::OpenReason::Request);
    plat::debugPrintf("open file %s: %s\n", plat::utf16ToUtf8(path).c_str(), plat::statusName(st));
  }

  // The setting window is made once, with its pages, when the setting skin
  // is loaded.
  void prepareSettingWindow() {
    skin::SkinDocument* settingSkin = app_.skins().document(skin::SkinDoc::Setting);
    if (!settingSkin) return;
    setting::SettingServices services;
    services.session = session_;
    services.store = app_.settings();
    services.strings = app_.strings();
    services.skin = settingSkin;
    services.commConfig = app_.skins().document(skin::SkinDoc::CommConfig);
    services.dialogSkin = app_.skins().document(skin::SkinDoc::Dialog);
    AcceleratorRegistry& registry = app_.accelerators();
    services.translateAccelerator = [&registry](const plat::Message& msg) { return registry.translate(msg); };
    setting::ExtraSettingPages extra;
    const plat::Window main = window();
    extra.scan = [main](setting::VexoSettingWindow& w) {
      return std::make_unique<setting::VexoScanSettingWindowPage>(w, main);
    };
    extra.brightness = [](setting::VexoSettingWindow& w) {
      return std::make_unique<windows::VexoBrightnessWindowPage>(w.services(), w.window());
    };
    settingWindow_ = setting::CreateSettingWindow(services, window(), extra);
    if (!settingWindow_) plat::debugPrintf("the setting window could not be created\n");
  }

  void remember(plat::StringView16 path) {
    if (path.empty()) return;
    pendingFile_ = plat::String16(path.substr(0, kShareMemoryChars - 1));
    openPendingFile();
  }

  CDTVPlayerApp& app_;
  IVexoCmnPlayerSession* session_;  // owned by the application object
  mainwnd::StoreSettings settings_;
  mainwnd::SessionPlayer player_;
  mainwnd::SessionPlayback playback_;
  mainwnd::SessionRecording recording_;
  mainwnd::SchedulerReservations reservations_;
  mainwnd::SessionVideoPlayer video_;
  mainwnd::SessionSystemPlayer system_;
  plat::WindowProc previousProc_;
  plat::String16 pendingFile_;
  std::unique_ptr<mainwnd::CMainWnd> window_;
  windows::SessionPlaylistPlayer playlistPlayer_{session_, app_.sourceManager()};
  windows::PlaylistServices playlistServices_;
  std::unique_ptr<windows::VexoPlaylistWindow> playlistWindows_;
  std::unique_ptr<setting::VexoSettingWindow> settingWindow_;
};

}  // namespace

std::unique_ptr<MainWindowHost> createMainWindow(CDTVPlayerApp& app, const plat::Rect& /*rect*/) {
  // CMainWnd places itself from the same skin rectangle the application read.
  IVexoCmnPlayerSession* session = app.firstSession();
  if (!session) session = app.createPlayerSession();
  auto host = std::make_unique<SkinnedMainWindow>(app, session);
  if (!host->create()) {
    plat::debugPrintf("the main window could not be created\n");
    return nullptr;
  }
  return host;
}

}  // namespace tunora
