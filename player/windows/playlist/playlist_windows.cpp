/*
 * Builds the playlist windows out of a shared base that reads every rectangle, picture, colour and
 * caption from one skin section named in its Layout, and routes messages through the pointer
 * stored as window user data. Button clicks reach the subclasses' onCommand, and the list panel's
 * draw and selection messages reach drawRow and onSelectionChanged. Each list row stores one owned
 * reference to a playlist or playlist item, handed back through releaseItem whenever the row is
 * dropped. All windows share one PlaylistServices by reference and reach the manager, the player
 * session and the playlist file through it; changes are saved right after delete, save as, New and
 * the editor's OK.
 */
#include "windows/playlist/playlist_windows.h"

#include <algorithm>
#include <string>

#include "controls/info_bar.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "vexo/player_session.h"
#include "windows/browser/file_browser.h"
#include "windows/keyboard/keyboard_window.h"

namespace tunora::windows {
namespace {

namespace tf = plat::text_format;
// Name buffers hold up to 260 code units plus a terminator; reads are capped at kNameCapacity - 1,
// so a buffer that comes back unterminated still gives a bounded string.
constexpr uint32_t kNameCapacity = 261;

// Null once the destructor has cleared the user data, and the procedures then fall back to default
// handling.
PlaylistWindowBase* windowOf(plat::Window w) { return reinterpret_cast<PlaylistWindowBase*>(plat::userData(w)); }

// Row text for item windows; empty for a null item or a failed read.
plat::String16 itemFileName(IVexoCmnPlaylistItem* item) {
  char16_t buffer[kNameCapacity] = {};
  if (!item || plat::failed(item->GetFileName(buffer, kNameCapacity))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kNameCapacity - 1));
}

// The full path, used when save as copies items into another playlist; empty on a null item or a
// failed read.
plat::String16 itemPath(IVexoCmnPlaylistItem* item) {
  char16_t buffer[kNameCapacity] = {};
  if (!item || plat::failed(item->GetPath(buffer, kNameCapacity))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kNameCapacity - 1));
}

// Skipped when there is no manager or no save path, so in that case changes stay in memory only.
void save(PlaylistServices& s) {
  if (s.manager && !s.savePath.empty()) s.manager->Save(s.savePath.c_str());
}

}  // namespace

// The windows treat this name as a playlist's identity: the playing check, the save-as targets and
// the windows closed on delete are all matched through it.
plat::String16 PlaylistName(IVexoCmnPlaylist* playlist) {
  char16_t buffer[kNameCapacity] = {};
  if (!playlist || plat::failed(playlist->GetName(buffer, kNameCapacity))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, kNameCapacity - 1));
}

// ---- the session ----

plat::String16 SessionPlaylistPlayer::currentPlaylistName() {
  // An empty name stands for "no playlist", so with no session nothing counts as playing.
  return session_ ? PlaylistName(session_->GetPlaylist()) : plat::String16();
}

bool SessionPlaylistPlayer::currentIndex(int32_t* index) {
  return session_ && plat::succeeded(session_->GetPlaylistIndex(index));
}

plat::Status SessionPlaylistPlayer::openPlaylistItem(IVexoCmnPlaylist* playlist, int32_t index) {
  // Without a session this reports E_FAIL and opens nothing.
  return session_ ? session_->OpenPlaylistItem(sources_, playlist, index) : plat::E_FAIL;
}

void SessionPlaylistPlayer::close() {
  if (session_) session_->Close();
}

// ---- the keyboard and the browser ----

plat::String16 AskPlaylistName(PlaylistServices& s, plat::Window over) {
  // The keyboard window gets the same skin, fonts and accelerator filter as the playlist windows
  // and is sized to cover `over`.
  KeyboardRequest r;
  r.owner = over;
  r.playlistSkin = s.playlistSkin;
  r.commConfig = s.commConfig;
  r.useJapaneseFont = s.useJapaneseFont;
  r.filter = s.acceleratorFilter;
  auto keyboard = KeyboardInputWindow::Create(r);
  if (!keyboard) return {};
  keyboard->SetRect(plat::windowRect(over));
  // Only a Run result of 1 counts as accepted; any other ending yields an empty name, which
  // callers treat as "create nothing".
  return keyboard->Run() == 1 ? keyboard->Text() : plat::String16();
}

std::vector<plat::String16> ChooseFiles(PlaylistServices& s, plat::Window over) {
  FileBrowserRequest r;
  r.owner = over;
  r.browserSkin = s.browserSkin;
  r.commConfig = s.commConfig;
  r.dialogSkin = s.dialogSkin;
  r.text = s.text;
  r.filters = s.filters;
  r.useJapaneseFont = s.useJapaneseFont;
  // The request is moved into the browser, so r must not be used after this line.
  auto browser = FileBrowserCreate(std::move(r));
  std::vector<plat::String16> files;
  if (FileBrowserRun(browser.get()) == 1) files = browser->selection();
  // The browser is destroyed whether or not a selection was made.
  FileBrowserDestroy(std::move(browser));
  // Empty paths are dropped here, so callers never add an item with an empty path.
  std::erase_if(files, [](const plat::String16& f) { return f.empty(); });
  return files;
}

// ---- the shared window ----

PlaylistWindowBase::PlaylistWindowBase(PlaylistServices& services, PlaylistWindowBase* parent, Layout layout)
    : s_(services), parent_(parent), layout_(std::move(layout)) {}

PlaylistWindowBase::~PlaylistWindowBase() {
  // User data is cleared before destruction, so messages sent while the window goes down find no
  // object and reach the default procedure.
  if (window_ && plat::windowExists(window_)) {
    plat::setUserData(window_, 0);
    if (panel_) plat::setUserData(panel_, 0);
    plat::destroyWindow(window_);
  }
}

plat::String16 PlaylistWindowBase::text(std::string_view key) const {
  return s_.text ? s_.text(key) : plat::String16();
}

// The class is registered, then the window is made, then the background picture, the fonts and the
// buttons are loaded, and for list windows the panel with its scroll bar and owner list. False
// only when registration or the main window fails; a button or panel that fails is skipped.
bool PlaylistWindowBase::create(plat::Window owner) {
  if (!controls::registerClassOnce(layout_.className, windowProc, plat::kClassRedrawOnResize)) return false;
  skin::SkinDocument* skin = s_.playlistSkin;
  const char* section = layout_.section;
  auto rectOf = [&](const std::string& key) {
    // A key missing from the skin, or a missing skin, gives an empty rect.
    return skin ? skin->getRect(section, key).value_or(plat::Rect{}) : plat::Rect{};
  };
  auto channel = [&](const std::string& key) {
    // A missing channel reads as 0, and out-of-range values are clamped, e.g. 300 becomes 255.
    return static_cast<uint8_t>(std::clamp(skin ? skin->getNumber(section, key).value_or(0) : 0, 0, 255));
  };
  plat::CreateWindowParams p;
  p.className = layout_.className;
  p.style = plat::kStyleClipChildren;
  p.owner = owner;
  // The first rect covers the owner; ShowOver moves the window again each time it is shown.
  p.rect = owner ? plat::windowRect(owner) : plat::Rect{0, 0, 0, 0};
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // Until this is set, windowOf returns null and messages go to the default procedure.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  backgroundImage_ = controls::LoadSkinImage(skin, section, layout_.background);
  const char* fontSection = s_.useJapaneseFont ? "JapaneseFontConfig" : "FontConfig";
  if (s_.commConfig) {
    rowFont_ = s_.commConfig->getFont(fontSection, "SettingsChannelListFont");
    captionFont_ = s_.commConfig->getFont(fontSection, "InfoBarFont");
  }
  const std::string color = layout_.textColor;
  // For example the text colour prefix "BtnTextColor" reads "BtnTextColorR", "BtnTextColorG" and
  // "BtnTextColorB".
  const plat::ColorRef textColor = controls::skinColor(channel(color + "R"), channel(color + "G"), channel(color + "B"));
  for (int32_t i = 0; i < static_cast<int32_t>(layout_.ids.size()); ++i) {
    const std::string n = std::to_string(i);
    // captions may be shorter than ids (the start window passes none), and those buttons get no
    // caption at all rather than an empty one.
    const char* key = i < static_cast<int32_t>(layout_.captions.size()) ? layout_.captions[static_cast<size_t>(i)] : nullptr;
    std::optional<plat::String16> caption;
    if (key) caption = text(key);
    // Button i reads its rect from buttonRect + i, e.g. "PlayListBtRect1" for i = 1, and each
    // state's picture from buttonImage + i + state, e.g. "PlayListBtImg10".
    const plat::Window b = controls::CreateSkinButton(window_, layout_.ids[static_cast<size_t>(i)], rectOf(layout_.buttonRect + n), caption);
    if (!b) continue;
    controls::SetSkinButtonFont(b, captionFont_);
    controls::SetSkinButtonTextColors(b, textColor, 0xFFFFFF, controls::kDefaultDisabledTextColor);
    controls::SetSkinButtonPressOffset(b, true);
    for (int st = 0; st < controls::kSkinButtonStates; ++st)
      controls::SetSkinButtonImage(b, st, controls::SkinPicturePath(skin, section, layout_.buttonImage + n + std::to_string(st)));
  }
  // Only the start window has no list, so for it panel_, list_ and bar_ are never set.
  if (layout_.hasList) {
    rowNormal_ = controls::LoadSkinImage(skin, section, "ListItemBk");
    rowSelected_ = controls::LoadSkinImage(skin, section, "ListCurSelItem");
    rowColor_ = controls::skinColor(channel("ListColorR"), channel("ListColorG"), channel("ListColorB"));
    const plat::Rect panel = rectOf("RichListRect");
    panel_ = controls::CreatePlaceholderPanel(window_, panel.left, panel.top, panel.width(), panel.height());
    if (panel_) {
      plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
      // The panel shares this object through its own user data, so panelProc reaches the same
      // window state as windowProc.
      plat::setWindowProc(panel_, panelProc);
      bar_ = controls::CreateLineScrollBar(panel_, rectOf("ListScrolllBarRect"), kPlaylistScrollBarId, skin);
      const plat::Rect l = rectOf("OwnerListRect");
      list_ = controls::CreateOwnerList(panel_, l.left, l.top, l.width(), l.height());
      const int32_t rowHeight = skin ? skin->getNumber(section, "ListRowHeight").value_or(1) : 1;
      // A missing or non-positive row height becomes 1.
      if (list_) plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, std::max(rowHeight, 1));
    }
  }
  return true;
}

// The whole client picture is prepared once per show: black, then the skin picture stretched over
// it, then the subclass hook. If the bitmap cannot be made it is reset, and the next paint tries
// again.
void PlaylistWindowBase::buildBackground() {
  const plat::Rect client = plat::clientRect(window_);
  if (!background_.create(client.size())) {
    background_.reset();
    return;
  }
  background_.dc->fillRect(client, 0x000000);
  if (backgroundImage_) background_.dc->drawImage(*backgroundImage_, client);
  backgroundReady(*background_.dc);
}

void PlaylistWindowBase::ShowOver(plat::Window over) {
  if (!window_) return;
  // The window is moved before buildBackground so the bitmap matches the new client size.
  if (over && plat::windowExists(over)) plat::moveWindow(window_, plat::windowRect(over), false);
  buildBackground();
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  plat::setForegroundWindow(window_);
  plat::invalidate(window_, nullptr, true);
}

void PlaylistWindowBase::Hide() {
  if (window_) plat::showWindow(window_, false);
}

bool PlaylistWindowBase::visible() const { return window_ && plat::isWindowVisible(window_); }

plat::Window PlaylistWindowBase::button(int32_t id) const { return window_ ? plat::childById(window_, id) : plat::Window{}; }

int32_t PlaylistWindowBase::rowCount() const {
  return list_ ? static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETCOUNT)) : 0;
}

int32_t PlaylistWindowBase::selectedRow() const {
  return list_ ? static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETCURSEL)) : -1;
}

uintptr_t PlaylistWindowBase::rowItem(int32_t index) const {
  return list_ ? static_cast<uintptr_t>(plat::sendMessage(list_, controls::LB_GETITEMDATA, static_cast<plat::WParam>(index)))
               : 0;
}

// The row references are read before the reset because LB_RESETCONTENT discards the rows' data;
// they are released only afterwards.
void PlaylistWindowBase::clearRows() {
  if (!list_) return;
  const int32_t n = rowCount();
  std::vector<uintptr_t> items;
  for (int32_t i = 0; i < n; ++i) items.push_back(rowItem(i));
  plat::sendMessage(list_, controls::LB_RESETCONTENT);
  for (uintptr_t item : items) releaseItem(item);
}

void PlaylistWindowBase::insertRow(int32_t index, uintptr_t item) {
  // The caller hands over one reference; if the list rejects the row, that reference is released
  // here so nothing leaks.
  if (!list_ || !item) return;
  if (plat::sendMessage(list_, controls::OL_INSERT, static_cast<plat::WParam>(index), static_cast<plat::LParam>(item)) ==
      controls::LB_ERR)
    releaseItem(item);
}

void PlaylistWindowBase::appendRow(uintptr_t item) { insertRow(rowCount(), item); }

void PlaylistWindowBase::removeRow(int32_t index) {
  if (!list_) return;
  const uintptr_t item = rowItem(index);
  // The reference is released only when the row was really removed; if the delete fails, the row
  // keeps it.
  if (plat::sendMessage(list_, controls::OL_DELETE, static_cast<plat::WParam>(index)) != controls::LB_ERR)
    releaseItem(item);
}

// Only the stored references trade places, so each row still owns exactly one reference and
// nothing is released.
void PlaylistWindowBase::swapRows(int32_t a, int32_t b) {
  const uintptr_t ia = rowItem(a), ib = rowItem(b);
  plat::sendMessage(list_, controls::LB_SETITEMDATA, static_cast<plat::WParam>(a), static_cast<plat::LParam>(ib));
  plat::sendMessage(list_, controls::LB_SETITEMDATA, static_cast<plat::WParam>(b), static_cast<plat::LParam>(ia));
}

void PlaylistWindowBase::selectRow(int32_t index) {
  if (list_) plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(index), 1);
}

void PlaylistWindowBase::setCaption(int32_t id, std::string_view key) {
  const plat::Window b = button(id);
  if (!b) return;
  controls::SetSkinButtonText(b, text(key));
  plat::invalidate(b, nullptr, false);
}

// Walks up the parent chain: from an open or edit window, 3 hides it, the show window and the
// start window; from the show window, 2 hides it and the start window. The walk stops early at the
// null parent of the start window.
void PlaylistWindowBase::hideChain(int levels) {
  PlaylistWindowBase* w = this;
  for (int i = 0; i < levels && w; ++i, w = w->parent_) w->Hide();
}

void PlaylistWindowBase::drawRow(const controls::ListDrawRecord& record) {
  plat::DeviceContext& dc = *record.item.dc;
  const plat::Rect row = record.item.rect;
  // The selected picture is used for the current or pressed row, but never for an empty row.
  const bool selected = record.item.state & (controls::row_state::kCurrent | controls::row_state::kPressed);
  const plat::ImagePtr& look = selected && !(record.item.state & controls::row_state::kEmpty) ? rowSelected_ : rowNormal_;
  if (look) dc.drawImage(*look, row);
  else dc.fillRect(row, 0x000000);
  // Empty rows, and rows without data, get the background only and no text.
  if ((record.item.state & controls::row_state::kEmpty) || !record.itemData) return;
  skin::SkinDocument* skin = s_.playlistSkin;
  // ListNameRect is relative to the row, so it is shifted by the row's origin, e.g. a rect at (10,
  // 2) in a row at top 40 is drawn at (10, 42).
  plat::Rect name = (skin ? skin->getRect(layout_.section, "ListNameRect").value_or(plat::Rect{}) : plat::Rect{})
                        .offset(row.left, row.top);
  dc.selectFont(rowFont_);
  dc.setTextColor(rowColor_);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.drawText(rowText(record.itemData), &name, tf::kSingleLine | tf::kVCenter | tf::kNoPrefix | tf::kEndEllipsis);
}

// The main window paints by copying the prepared background bitmap, building it first if it is
// missing. A close request only hides the window, because the windows are reused.
plat::LResult PlaylistWindowBase::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  PlaylistWindowBase* self = windowOf(w);
  if (!self) return plat::defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (plat::beginPaint(w, &info)) {
        if (info.dc) {
          if (!self->background_) self->buildBackground();
          if (self->background_) info.dc->copyFrom(plat::clientRect(w), *self->background_.dc, plat::Point{0, 0});
        }
        plat::endPaint(w, &info);
      }
      return 0;
    }
    case plat::kMsgEraseBackground:
      // Returning 1 skips the default erase, since painting covers the whole client area.
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    case plat::kMsgCommand:
      self->onCommand(plat::commandId(wp));
      return 0;
    case plat::kMsgClose:
      self->Hide();
      return 0;
    default:
      return plat::defaultWindowProc(w, message, wp, lp);
  }
}

// The list helper gets each message first and draws rows through drawRow. Paint copies the part of
// the parent's background that lies under the panel, so the panel shows the same picture as the
// window behind it.
plat::LResult PlaylistWindowBase::panelProc(plat::Window panel, uint32_t message, plat::WParam wp, plat::LParam lp) {
  PlaylistWindowBase* self = windowOf(panel);
  if (!self) return plat::defaultWindowProc(panel, message, wp, lp);
  if (auto passed = controls::PassListPanelMessage({panel, self->list_, self->bar_}, message, wp, lp,
                                                   [self](const controls::ListDrawRecord& r) { self->drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(panel, [&](plat::DeviceContext& dc) {
        // The panel's offset inside the window picks the matching part of the background, e.g. a
        // panel at (20, 60) copies from (20, 60).
        const plat::Rect r = plat::windowRectInParent(panel);
        if (self->background_)
          dc.copyFrom(plat::clientRect(panel), *self->background_.dc, plat::Point{r.left, r.top});
      });
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    // wp carries the new row; the row is selected only when it differs from the current one, and
    // the subclass hook runs either way.
    case controls::OL_SELCHANGED: {
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      if (index >= 0 && index != self->selectedRow()) self->selectRow(index);
      self->onSelectionChanged();
      return 0;
    }
    case plat::kMsgCommand:
      // Commands from the panel's children are swallowed and never reach onCommand.
      return 0;
    default:
      return plat::defaultWindowProc(panel, message, wp, lp);
  }
}

// ---- items of one playlist ----

plat::String16 PlaylistItemsWindow::rowText(uintptr_t item) const {
  return itemFileName(reinterpret_cast<IVexoCmnPlaylistItem*>(item));
}

void PlaylistItemsWindow::releaseItem(uintptr_t item) {
  if (auto* i = reinterpret_cast<IVexoCmnPlaylistItem*>(item)) i->Release();
}

// A new reference is taken, and the old one is dropped by McPtr; passing null leaves the window
// without a playlist.
void PlaylistItemsWindow::SetPlaylist(IVexoCmnPlaylist* playlist) { playlist_ = McPtr<IVexoCmnPlaylist>::share(playlist); }

bool PlaylistItemsWindow::playingThis() const {
  if (!playlist_ || !s_.player) return false;
  const plat::String16 playing = s_.player->currentPlaylistName();
  // Matched by name, so an empty playing name never matches.
  return !playing.empty() && playing == PlaylistName(playlist_.get());
}

bool PlaylistItemsWindow::playingThisAt(int32_t row) const {
  int32_t index = -1;
  // index stays -1 when it cannot be read, and then no row matches.
  return playingThis() && s_.player->currentIndex(&index) && index == row;
}

// Each GetItem result becomes an owned row reference, later released through releaseItem. The
// selection goes to the playing entry of this playlist when it lies within the rows, else to row
// 0; e.g. a playing index of 5 with 3 rows selects row 0.
void PlaylistItemsWindow::Refill() {
  clearRows();
  if (playlist_) {
    const uint32_t n = playlist_->GetItemCount();
    for (uint32_t i = 0; i < n; ++i)
      if (IVexoCmnPlaylistItem* item = playlist_->GetItem(i)) appendRow(reinterpret_cast<uintptr_t>(item));
  }
  int32_t current = 0;
  if (!playingThis() || !s_.player->currentIndex(&current) || current < 0 || current >= rowCount()) current = 0;
  if (rowCount() > 0) selectRow(current);
  afterRefill();
}

std::unique_ptr<VexoPlaylistOpenWindow> VexoPlaylistOpenWindow::Create(PlaylistServices& s, PlaylistWindowBase* parent) {
  // Button 0 (hide) has no caption; button 1 (play) takes its caption from the string table.
  Layout l{u"PlaylistOpenWindow", "PlayListOpenWindow", "PlayListBkImg", "PlayListBtRect", "PlayListBtImg",
           "BtnTextColor", {kOpenHideId, kOpenPlayId}, {nullptr, "/PlayListOpenWindow/Play"}, true};
  std::unique_ptr<VexoPlaylistOpenWindow> w(new VexoPlaylistOpenWindow(s, parent, std::move(l)));
  if (!w->create(parent ? parent->window() : plat::Window{})) return nullptr;
  return w;
}

void VexoPlaylistOpenWindow::afterRefill() {
  // Play is enabled only when the playlist has items.
  if (const plat::Window play = button(kOpenPlayId))
    plat::enableWindow(play, playlist_ && playlist_->GetItemCount() > 0);
}

void VexoPlaylistOpenWindow::onCommand(int32_t id) {
  switch (id) {
    case kOpenHideId:
      Hide();
      return;
    case kOpenPlayId: {
      const int32_t row = selectedRow();
      if (row < 0 || !playlist_) return;
      // An entry that is already playing is not reopened, but the whole chain is hidden either
      // way.
      if (!playingThisAt(row) && s_.player) s_.player->openPlaylistItem(playlist_.get(), row);
      hideChain(3);
      return;
    }
    default:
      return;
  }
}

std::unique_ptr<VexoPlaylistEditWindow> VexoPlaylistEditWindow::Create(PlaylistServices& s, PlaylistWindowBase* parent) {
  Layout l{u"PlaylistEditWindow", "PlayListEditWindow", "PlayListBkImg", "PlayListBtRect", "PlayListBtImg",
           "BtnTextColor",
           {kEditHideId, kEditUpId, kEditDownId, kEditDeleteId, kEditAddId, kEditOkId}, {nullptr, nullptr, nullptr, nullptr, nullptr, "/PlayListEditWindow/OK"}, true};
  std::unique_ptr<VexoPlaylistEditWindow> w(new VexoPlaylistEditWindow(s, parent, std::move(l)));
  if (!w->create(parent ? parent->window() : plat::Window{})) return nullptr;
  return w;
}

void VexoPlaylistEditWindow::move(int delta) {
  // For example row 0 moving up gives to = -1: the rows stay as they are, yet MoveItemUp(0) is
  // still sent, and by the comment below the manager leaves that item in place.
  const int32_t row = selectedRow();
  const int32_t count = rowCount();
  if (row < 0 || !playlist_) return;
  const int32_t to = row + delta;
  if (count > 1 && to >= 0 && to < count) {
    swapRows(row, to);
    selectRow(to);
  }
  // The manager leaves the first item (up) and the last (down) in place.
  if (delta < 0) playlist_->MoveItemUp(static_cast<uint32_t>(row));
  else playlist_->MoveItemDown(static_cast<uint32_t>(row));
}

// Each file goes in at the index AddItem reports, and the list row is inserted at that same index;
// the first added row is selected afterwards. Files the manager refuses are skipped.
void VexoPlaylistEditWindow::addFiles() {
  if (!playlist_) return;
  const std::vector<plat::String16> files = ChooseFiles(s_, window_);
  int32_t first = -1;
  for (const plat::String16& path : files) {
    uint32_t index = 0;
    if (plat::failed(playlist_->AddItem(path.c_str(), &index))) continue;
    if (IVexoCmnPlaylistItem* item = playlist_->GetItem(index)) {
      insertRow(static_cast<int32_t>(index), reinterpret_cast<uintptr_t>(item));
      if (first < 0) first = static_cast<int32_t>(index);
    }
  }
  if (first >= 0) selectRow(first);
}

void VexoPlaylistEditWindow::onCommand(int32_t id) {
  const int32_t row = selectedRow();
  switch (id) {
    case kEditHideId:
      Hide();
      return;
    case kEditUpId:
      move(-1);
      return;
    case kEditDownId:
      move(+1);
      return;
    case kEditDeleteId: {
      if (row < 0 || !playlist_) return;
      // Whether this row plays is read before the row and the item are removed, because their
      // indices shift afterwards.
      const bool playingIt = playingThisAt(row);
      removeRow(row);
      playlist_->DeleteItem(static_cast<uint32_t>(row));
      // The session is closed only after the item is gone from the playlist.
      if (playingIt && s_.player) s_.player->close();
      return;
    }
    case kEditAddId:
      addFiles();
      return;
    case kEditOkId:
      if (row < 0 || !playlist_) return;
      // The playlists are saved before playing, and then the selected row is opened unless it
      // already plays.
      save(s_);
      if (!playingThisAt(row) && s_.player) s_.player->openPlaylistItem(playlist_.get(), row);
      hideChain(3);
      return;
    default:
      return;
  }
}

// ---- the playlists ----

std::unique_ptr<VexoPlaylistShowWindow> VexoPlaylistShowWindow::Create(PlaylistServices& s, PlaylistWindowBase* parent) {
  Layout l{u"PlaylistShowWindow", "PlayListShowWindow", "ShowPlayListBkImg", "ShowPlayListBtRect", "ShowPlayListBtImg",
           "ShowBtnTextColor", {kShowHideId, kShowOpenId, kShowEditId, kShowDeleteId, kShowPlayId},
           {nullptr, "/PlayListShowWindow/Open", "/PlayListShowWindow/Edit", "/PlayListShowWindow/Del",
            "/PlayListShowWindow/Play"},
           true};
  std::unique_ptr<VexoPlaylistShowWindow> w(new VexoPlaylistShowWindow(s, parent, std::move(l)));
  if (!w->create(parent ? parent->window() : plat::Window{})) return nullptr;
  return w;
}

VexoPlaylistShowWindow::~VexoPlaylistShowWindow() {
  // The open and edit windows, which hold their own playlist references, are destroyed before
  // these rows release theirs.
  open_.reset();
  edit_.reset();
  clearRows();
}

plat::String16 VexoPlaylistShowWindow::rowText(uintptr_t item) const {
  return PlaylistName(reinterpret_cast<IVexoCmnPlaylist*>(item));
}

void VexoPlaylistShowWindow::releaseItem(uintptr_t item) {
  if (auto* p = reinterpret_cast<IVexoCmnPlaylist*>(item)) p->Release();
}

// A borrowed pointer: the row owns the reference, so it is valid only while that row exists.
IVexoCmnPlaylist* VexoPlaylistShowWindow::selectedPlaylist() const {
  const int32_t row = selectedRow();
  return row >= 0 ? reinterpret_cast<IVexoCmnPlaylist*>(rowItem(row)) : nullptr;
}

void VexoPlaylistShowWindow::Refill() {
  clearRows();
  if (s_.manager) {
    const uint32_t n = s_.manager->GetPlaylistCount();
    for (uint32_t i = 0; i < n; ++i)
      if (IVexoCmnPlaylist* p = s_.manager->GetPlaylist(i)) appendRow(reinterpret_cast<uintptr_t>(p));
  }
  uint32_t current = 0;
  const plat::String16 playing = s_.player ? s_.player->currentPlaylistName() : plat::String16();
  // The playing playlist is found by name in the manager; when there is none, or its index is past
  // the rows, row 0 is selected.
  if (playing.empty() || !s_.manager || plat::failed(s_.manager->FindPlaylist(playing.c_str(), &current)) ||
      static_cast<int32_t>(current) >= rowCount())
    current = 0;
  if (rowCount() > 0) selectRow(static_cast<int32_t>(current));
  updateDeleteCaption();
}

void VexoPlaylistShowWindow::SelectPlaylist(int32_t index) {
  // An out-of-range index keeps the old selection, but the Delete caption is still brought up to
  // date.
  if (index >= 0 && index < rowCount()) selectRow(index);
  updateDeleteCaption();
}

void VexoPlaylistShowWindow::onSelectionChanged() { updateDeleteCaption(); }

void VexoPlaylistShowWindow::updateDeleteCaption() {
  // Compared exactly here, while saveAs refuses the name in any letter case.
  const bool saveAs = PlaylistName(selectedPlaylist()) == kCurrentPlayingName;
  if (saveAs == saveAs_ && button(kShowDeleteId)) {
    // The caption changes only when the meaning does.
    return;
  }
  saveAs_ = saveAs;
  setCaption(kShowDeleteId, saveAs ? "/PlayListShowWindow/SaveAs" : "/PlayListShowWindow/Del");
}

// Both windows are made on first use and then reused; the playlist reference is replaced only when
// a different playlist is selected.
void VexoPlaylistShowWindow::showItems(bool edit) {
  IVexoCmnPlaylist* selected = selectedPlaylist();
  if (!selected) return;
  PlaylistItemsWindow* target = nullptr;
  if (edit) {
    if (!edit_) edit_ = VexoPlaylistEditWindow::Create(s_, this);
    target = edit_.get();
  } else {
    if (!open_) open_ = VexoPlaylistOpenWindow::Create(s_, this);
    target = open_.get();
  }
  if (!target) return;
  if (target->playlist() != selected) target->SetPlaylist(selected);
  // Shown before Refill, so the rows are filled in a window that already has its final size.
  target->ShowOver(window_);
  target->Refill();
}

void VexoPlaylistShowWindow::deleteSelected() {
  const int32_t row = selectedRow();
  IVexoCmnPlaylist* selected = selectedPlaylist();
  if (!selected || !s_.manager) return;
  // The name is read while the row still holds its reference, since `selected` is borrowed from
  // that row.
  const plat::String16 name = PlaylistName(selected);
  if (s_.player && !name.empty() && s_.player->currentPlaylistName() == name) s_.player->close();
  // The windows that show this playlist go with it.
  for (PlaylistItemsWindow* w : {static_cast<PlaylistItemsWindow*>(open_.get()), static_cast<PlaylistItemsWindow*>(edit_.get())})
    if (w && w->playlist() && PlaylistName(w->playlist()) == name) {
      w->Hide();
      w->SetPlaylist(nullptr);
    }
  // Deleted by row index, which relies on the rows following the manager's order as Refill built
  // them.
  s_.manager->DeletePlaylist(static_cast<uint32_t>(row));
  removeRow(row);
  save(s_);
  updateDeleteCaption();
}

void VexoPlaylistShowWindow::saveAs() {
  IVexoCmnPlaylist* current = selectedPlaylist();
  if (!current || !s_.manager) return;
  const plat::String16 name = AskPlaylistName(s_, window_);
  // An empty name, or "Current Playing" in any letter case, ends save as with nothing created.
  if (name.empty() || plat::equalsNoCase(name, kCurrentPlayingName)) return;
  const uint32_t before = s_.manager->GetPlaylistCount();
  uint32_t index = 0;
  if (plat::failed(s_.manager->AddPlaylist(name.c_str(), &index))) return;
  // adopt takes over the reference GetPlaylist returns; the row below gets a second reference of
  // its own through share and detach.
  McPtr<IVexoCmnPlaylist> target = McPtr<IVexoCmnPlaylist>::adopt(s_.manager->GetPlaylist(index));
  if (!target) return;
  // An existing playlist keeps its one row.
  if (index >= before) appendRow(reinterpret_cast<uintptr_t>(McPtr<IVexoCmnPlaylist>::share(target.get()).detach()));
  SelectPlaylist(static_cast<int32_t>(index));
  const uint32_t n = current->GetItemCount();
  for (uint32_t i = 0; i < n; ++i) {
    // Each item reference is adopted, so it is released at the end of each pass.
    McPtr<IVexoCmnPlaylistItem> item = McPtr<IVexoCmnPlaylistItem>::adopt(current->GetItem(i));
    const plat::String16 path = itemPath(item.get());
    // Items whose path cannot be read are skipped.
    if (!path.empty()) target->AddItem(path.c_str(), nullptr);
  }
  save(s_);
  // An open or edit window showing that playlist sees the new items.
  for (PlaylistItemsWindow* w : {static_cast<PlaylistItemsWindow*>(open_.get()), static_cast<PlaylistItemsWindow*>(edit_.get())})
    if (w && w->visible() && PlaylistName(w->playlist()) == name) w->Refill();
}

void VexoPlaylistShowWindow::onCommand(int32_t id) {
  switch (id) {
    case kShowHideId:
      Hide();
      return;
    case kShowOpenId:
      showItems(false);
      return;
    case kShowEditId:
      showItems(true);
      return;
    case kShowDeleteId:
      // The same button deletes or saves as, depending on what updateDeleteCaption last recorded.
      if (saveAs_) saveAs();
      else deleteSelected();
      return;
    case kShowPlayId: {
      IVexoCmnPlaylist* selected = selectedPlaylist();
      if (!selected) return;
      const plat::String16 name = PlaylistName(selected);
      const bool playing = s_.player && !name.empty() && s_.player->currentPlaylistName() == name;
      // Play starts the selected playlist at its first entry unless that playlist already plays;
      // only this window and the start window are hidden.
      if (!playing && s_.player) s_.player->openPlaylistItem(selected, 0);
      hideChain(2);
      return;
    }
    default:
      return;
  }
}

// ---- the start window ----

std::unique_ptr<VexoPlaylistWindow> VexoPlaylistWindow::Create(PlaylistServices& s, plat::Window owner) {
  // No captions are given here; the start window's texts come from the labels made in buildLabels,
  // and the window has no list.
  Layout l{u"PlaylistWindow", "PlayListWindow", "PlayListBkImg", "PlayListBtRect", "PlayListBtImg", "BtnTextColor",
           {kStartHideId, kStartOpenId, kStartNewId}, {}, false};
  std::unique_ptr<VexoPlaylistWindow> w(new VexoPlaylistWindow(s, nullptr, std::move(l)));
  if (!w->create(owner)) return nullptr;
  w->buildLabels();
  return w;
}

VexoPlaylistWindow::~VexoPlaylistWindow() { show_.reset(); }

// Makes a text label for the title and for each of the two button names, but only where the skin
// gives a rect. The colour channels default to 255 when missing, unlike the base's 0.
void VexoPlaylistWindow::buildLabels() {
  skin::SkinDocument* skin = s_.playlistSkin;
  if (!skin) return;
  const char* fontSection = s_.useJapaneseFont ? "JapaneseFontConfig" : "FontConfig";
  plat::FontPtr titleFont = s_.commConfig ? s_.commConfig->getFont(fontSection, "MainWindowChannelNameFont") : nullptr;
  plat::FontPtr labelFont = s_.commConfig ? s_.commConfig->getFont(fontSection, "InfoBarFont") : nullptr;
  const plat::ColorRef color = controls::skinColor(
      static_cast<uint8_t>(std::clamp(skin->getNumber("PlayListWindow", "BtnTextColorR").value_or(255), 0, 255)),
      static_cast<uint8_t>(std::clamp(skin->getNumber("PlayListWindow", "BtnTextColorG").value_or(255), 0, 255)),
      static_cast<uint8_t>(std::clamp(skin->getNumber("PlayListWindow", "BtnTextColorB").value_or(255), 0, 255)));
  struct Label {
    const char* rect;
    const char* key;
    plat::FontPtr* font;
    uint32_t format;
  } labels[] = {
      {"PlayListWndTitleRect", "/PlayListWindow/Caption", &titleFont, tf::kSingleLine | tf::kVCenter | tf::kEndEllipsis},
      {"PlayListBtNameRect1", "/PlayListWindow/Open", &labelFont,
       tf::kSingleLine | tf::kVCenter | tf::kCenter | tf::kEndEllipsis},
      {"PlayListBtNameRect2", "/PlayListWindow/New", &labelFont,
       tf::kSingleLine | tf::kVCenter | tf::kCenter | tf::kEndEllipsis},
  };
  for (const Label& l : labels) {
    const auto r = skin->getRect("PlayListWindow", l.rect);
    if (!r) continue;
    const plat::Window label = controls::CreateInformationBar(window_, *r, 0, skin);
    if (!label) continue;
    plat::sendMessage(label, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(l.font));
    plat::sendMessage(label, controls::kMsgLabelSetColor, 0, static_cast<plat::LParam>(color));
    plat::sendMessage(label, controls::kMsgLabelSetFormat, 0, static_cast<plat::LParam>(l.format | tf::kNoPrefix));
    plat::setWindowText(label, text(l.key));
    labels_.push_back(label);
  }
}

void VexoPlaylistWindow::backgroundReady(const plat::DeviceContext& background) {
  // The labels show the window's background under their text.
  for (plat::Window label : labels_)
    plat::sendMessage(label, controls::kMsgLabelCopyBackground, 0,
                      reinterpret_cast<plat::LParam>(const_cast<plat::DeviceContext*>(&background)));
}

VexoPlaylistShowWindow* VexoPlaylistWindow::ensureShow() {
  // Made on first use with this window as its parent, so hideChain from it reaches this window.
  if (!show_) show_ = VexoPlaylistShowWindow::Create(s_, this);
  return show_.get();
}

// The playlist is created before the browser runs, so closing the browser still leaves an empty
// new playlist, which is then saved.
void VexoPlaylistWindow::newPlaylist() {
  if (!s_.manager) return;
  const plat::String16 name = AskPlaylistName(s_, window_);
  if (name.empty()) return;
  uint32_t index = 0;
  if (plat::failed(s_.manager->AddPlaylist(name.c_str(), &index))) return;
  McPtr<IVexoCmnPlaylist> playlist = McPtr<IVexoCmnPlaylist>::adopt(s_.manager->GetPlaylist(index));
  if (!playlist) return;
  for (const plat::String16& path : ChooseFiles(s_, window_)) playlist->AddItem(path.c_str(), nullptr);
  save(s_);
  if (VexoPlaylistShowWindow* show = ensureShow()) {
    show->ShowOver(window_);
    // Refill selects the playing playlist, so SelectPlaylist runs after it to move the selection
    // to the new one.
    show->Refill();
    show->SelectPlaylist(static_cast<int32_t>(index));
  }
}

void VexoPlaylistWindow::onCommand(int32_t id) {
  switch (id) {
    case kStartHideId:
      Hide();
      return;
    case kStartOpenId:
      // The show window is refilled every time it opens, so it reflects the manager's current
      // playlists.
      if (VexoPlaylistShowWindow* show = ensureShow()) {
        show->ShowOver(window_);
        show->Refill();
      }
      return;
    case kStartNewId:
      newPlaylist();
      return;
    default:
      return;
  }
}

}  // namespace tunora::windows
