// The main window's channel lists and movie dialog: the main channel list
// laid into the window's face (refilled on service updates and scan ends,
// row selected by 0x4D6), the channel-list window of command 40012 and the
// movie dialog of command 40048 with its actions (0x6400).
#include <string>

#include "app/main_window/main_window.h"
#include "plat/debug.h"
#include "vexo/player_session.h"
#include "windows/chlist/esg_window.h"

namespace tunora::mainwnd {
namespace {

constexpr char kPanel[] = "ControlPanelWindow";
// The buttons the movie dialog stands in for while it is enabled.
constexpr uint16_t kMovieCovered[] = {cmd::kPlay, cmd::kStop, cmd::kRecord, cmd::kSnapshot, cmd::kOpen};

}  // namespace

uint32_t SessionPlayer::mode() { return session_ ? session_->GetMode() : 0; }

// The recording flows lock the main channel list while recording and show
// the channel-list window for the scheduler's add event; the window's own
// lists answer unless the application gave others.
void CMainWnd::bindChannelHooks() {
  if (!context_.mainChannelList)
    context_.mainChannelList = [this] { return mainChannels_ ? mainChannels_->list() : plat::Window{}; };
  if (!context_.showProgrammeList) context_.showProgrammeList = [this] { onChannelList(cmd::kChannelList); };
}

void CMainWnd::createChannelLists() {
  windows::ChannelListSession* session = context_.player ? context_.player->channels() : nullptr;
  if (context_.channelSkin) {
    auto list = std::make_unique<windows::MainChannelList>(windows::MainChannelListContext{
        window_, context_.channelSkin, context_.commConfig, session, [this] { setFullScreen(true); }});
    if (list->Create()) {
      mainChannels_ = std::move(list);
      mainChannels_->Refill();
    }
  }
  if (main().getNumber(kPanel, "MovieDlgIsEnable").value_or(0) != 0) {
    auto dialog = std::make_unique<windows::MovieDialog>(&main(), context_.commConfig, session);
    if (dialog->Create(window_)) movie_ = std::move(dialog);
  }
}

void CMainWnd::destroyChannelLists() {
  channelList_.reset();
  movie_.reset();
  mainChannels_.reset();
}

void CMainWnd::layoutChannelLists() {
  if (mainChannels_) {
    mainChannels_->Layout(background_ ? background_.dc.get() : nullptr);
    mainChannels_->Show(!fullScreen_);
  }
  if (movie_)
    for (uint16_t c : kMovieCovered)
      if (const plat::Window b = button(c)) plat::showWindow(b, false);
}

void CMainWnd::showChannelLists(bool windowMode) {
  if (mainChannels_) mainChannels_->Show(windowMode);
  if (movie_) {
    movie_->Show(false);
    if (windowMode)
      for (uint16_t c : kMovieCovered)
        if (const plat::Window b = button(c)) plat::showWindow(b, false);
  }
  if (!windowMode) hideChannelListWindow();
}

void CMainWnd::hideChannelListWindow() {
  if (channelList_) channelList_->Hide();
}

void CMainWnd::refillMainChannelList() {
  if (mainChannels_) mainChannels_->Refill();
}

// channelskin.xml asks for the programme guide as the channel-list window.
bool CMainWnd::guideStyle() const {
  const auto style =
      context_.channelSkin ? context_.channelSkin->getString("ChannellistWindow", "ChannelListStyle") : std::nullopt;
  return style && *style == "ESG";
}

// The programme guide in place of the channel-list window; false when it
// could not be made.
bool CMainWnd::createGuide() {
  windows::GuideContext g;
  g.owner = window_;
  g.mainDocument = &main();
  g.commConfig = context_.commConfig;
  g.session = context_.player ? context_.player->channels() : nullptr;
  g.text = context_.text;
  MainWindowPlayer* player = context_.player;
  g.sessionMode = [player] { return player ? player->mode() : 0u; };
  g.showVideo = [player](bool show) {
    if (player) player->showVideo(show);
  };
  auto guide = std::make_unique<windows::VexoESGWindow>(std::move(g));
  if (!guide->Create()) {
    plat::debugPrintf("main window: the programme guide could not be made\n");
    return false;
  }
  channelList_ = std::move(guide);
  return true;
}

// The start step after the setting window's: a skin that shows the guide
// gets it made now, hidden, so the first 40012 only places and shows it.
void CMainWnd::prepareChannelListWindow() {
  if (!channelList_ && guideStyle() && createGuide()) channelList_->Hide();
}

// Command 40012: the channel-list window, made on first use and placed at
// "ChannellistWindow"/"ChListBkImgRect" of channelskin.xml.
void CMainWnd::onChannelList(uint16_t) {
  if (!channelList_ && guideStyle()) createGuide();
  if (!channelList_) {
    windows::ChannelListContext c;
    c.owner = window_;
    c.mainDocument = &main();
    c.commConfig = context_.commConfig;
    c.channelDocument = context_.channelSkin;
    c.scheduler = context_.scheduler;
    c.session = context_.player ? context_.player->channels() : nullptr;
    c.text = context_.text;
    if (context_.settings) {
      MainWindowSettings* settings = context_.settings;
      c.loadChannelType = [settings] { return settings->getDword("/Setting/ChannelType"); };
      c.saveChannelType = [settings](uint32_t type) { settings->setDword("/Setting/ChannelType", type); };
    }
    c.registerAccelerators = context_.acceleratorRegistry.registerPair;
    c.unregisterAccelerators = context_.acceleratorRegistry.unregisterPair;
    c.activateAccelerators = context_.acceleratorRegistry.activate;
    auto wnd = std::make_unique<windows::CChannelListWnd>(std::move(c));
    if (!wnd->Create()) {
      plat::debugPrintf("main window: the channel list window could not be made\n");
      return;
    }
    channelList_ = std::move(wnd);
  }
  plat::Rect r = context_.channelSkin
                     ? context_.channelSkin->getRect("ChannellistWindow", "ChListBkImgRect").value_or(plat::Rect{})
                     : plat::Rect{};
  const plat::Point topLeft = plat::clientToScreen(window_, plat::Point{r.left, r.top});
  channelList_->SetRect(plat::Rect::fromXYWH(topLeft.x, topLeft.y, r.width(), r.height()));
  channelList_->Show();
}

// Command 40048: the movie dialog shows or hides; the buttons it stands in
// for stay hidden.
void CMainWnd::onMovie(uint16_t) {
  if (!movie_) return;
  for (uint16_t c : kMovieCovered)
    if (const plat::Window b = button(c)) plat::showWindow(b, false);
  if (movie_->Visible()) {
    movie_->Show(false);
    return;
  }
  const plat::Rect r = main().getRect("MovieDialog", "MovieDlgRect").value_or(plat::Rect{});
  const plat::Point topLeft = plat::clientToScreen(window_, plat::Point{r.left, r.top});
  movie_->Place(plat::Rect::fromXYWH(topLeft.x, topLeft.y, r.width(), r.height()));
  movie_->Refresh();
  movie_->Show(true);
}

// Every command but 40048 closes the movie dialog.
void CMainWnd::hideMovieDialog() {
  if (!movie_) return;
  movie_->Show(false);
  for (uint16_t c : kMovieCovered)
    if (const plat::Window b = button(c)) plat::showWindow(b, false);
  plat::invalidate(window_);
}

void CMainWnd::onMovieCommand(int32_t action) {
  switch (action) {
    case windows::movie::kPlayPause:
      onCommand(cmd::kPlay);
      break;
    case windows::movie::kPlayFile:
      // The press asked to play the file: the flow runs as for the play
      // look, then the button offers pause.
      setPlayLook(false);
      onCommand(cmd::kPlay);
      setPlayLook(true);
      break;
    case windows::movie::kStop:
      onCommand(cmd::kStop);
      break;
    case windows::movie::kRecord:
      onCommand(cmd::kRecord);
      break;
    case windows::movie::kSnapshot:
      onCommand(cmd::kSnapshot);
      break;
    case windows::movie::kOpen:
      onCommand(cmd::kOpen);
      break;
    default:
      break;
  }
  hideMovieDialog();
}

}  // namespace tunora::mainwnd
