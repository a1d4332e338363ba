// The four playlist windows over the playlist manager and the player
// session:
//   VexoPlaylistWindow      start: New, Open, close
//   VexoPlaylistShowWindow  the playlists: open, edit, delete (save as for
//                           "Current Playing"), play
//   VexoPlaylistOpenWindow  the items of one playlist: play from an item
//   VexoPlaylistEditWindow  the editor: move up / down, delete, add files, OK
// Each covers the window it was opened from, is made on first use and then
// reused; the start window owns the show window, which owns the other two.
// Looks: "PlayListWindow", "PlayListShowWindow", "PlayListOpenWindow" and
// "PlayListEditWindow" of playlistskin.xml.
//
// "Playing a playlist" means the session's current playlist has the same
// name (compared code unit by code unit).
//
// Choices:
// - Save as under a name that already exists selects that playlist's row
//   (no second row for it); the items still go into it. Saving
//   "Current Playing" as itself does nothing.
// - Deleting a playlist hides the open and edit windows that show it, so no
//   window keeps editing a playlist the manager no longer has.
// - Deleting and saving as write the playlists to their file at once, like
//   New and the editor's OK, so nothing is lost when the program is ended
//   some other way than its own exit.
// - An empty name from the keyboard (OK with nothing typed) creates nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/skin/skin_document.h"
#include "app/skin/skin_set.h"
#include "controls/kit.h"
#include "controls/owner_list.h"
#include "plat/message.h"
#include "plat/window.h"
#include "vexo/mc.h"
#include "vexo/playlist.h"

class IVexoCmnPlayerSession;
class IVexoCmnSourceManager;

namespace tunora::windows {

inline constexpr char16_t kCurrentPlayingName[] = u"Current Playing";
inline constexpr int32_t kPlaylistScrollBarId = 600;

// Control ids.
inline constexpr int32_t kStartHideId = 13001, kStartNewId = 13002, kStartOpenId = 13003;
inline constexpr int32_t kShowHideId = 14001, kShowOpenId = 14002, kShowEditId = 14003, kShowDeleteId = 14004,
                         kShowPlayId = 14005;
inline constexpr int32_t kOpenHideId = 15001, kOpenPlayId = 15002;
inline constexpr int32_t kEditHideId = 16001, kEditUpId = 16002, kEditDownId = 16003, kEditDeleteId = 16004,
                         kEditAddId = 16005, kEditOkId = 16006;

// What the windows ask of the player session.
class PlaylistPlayer {
 public:
  virtual ~PlaylistPlayer() = default;
  // The name of the session's current playlist; empty when none.
  virtual plat::String16 currentPlaylistName() = 0;
  // The current entry of that playlist; false when it cannot be read.
  virtual bool currentIndex(int32_t* index) = 0;
  virtual plat::Status openPlaylistItem(IVexoCmnPlaylist* playlist, int32_t index) = 0;
  virtual void close() = 0;
};

// The same over the session and the source manager.
class SessionPlaylistPlayer final : public PlaylistPlayer {
 public:
  SessionPlaylistPlayer(IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources)
      : session_(session), sources_(sources) {}
  plat::String16 currentPlaylistName() override;
  bool currentIndex(int32_t* index) override;
  plat::Status openPlaylistItem(IVexoCmnPlaylist* playlist, int32_t index) override;
  void close() override;

 private:
  IVexoCmnPlayerSession* session_;
  IVexoCmnSourceManager* sources_;
};

struct PlaylistServices {
  IVexoCmnPlaylistManager* manager = nullptr;
  plat::String16 savePath;  // where Save writes the playlists
  PlaylistPlayer* player = nullptr;
  skin::SkinDocument* playlistSkin = nullptr;
  skin::SkinDocument* commConfig = nullptr;
  skin::SkinDocument* browserSkin = nullptr;
  skin::SkinDocument* dialogSkin = nullptr;
  bool useJapaneseFont = false;
  std::function<plat::String16(std::string_view key)> text;
  // The accelerator registry's filter for the keyboard's loop; may be empty.
  std::function<bool(const plat::Message&)> acceleratorFilter;
  // The file types the program plays (the browser's type lists).
  skin::FileTypeFilters filters;
};

// The name of a playlist (empty when it has none).
plat::String16 PlaylistName(IVexoCmnPlaylist* playlist);

// What the list windows share: the window over its parent, the background,
// the skinned buttons and, for the list windows, the list with its scroll
// bar and rows.
class PlaylistWindowBase {
 public:
  virtual ~PlaylistWindowBase();
  PlaylistWindowBase(const PlaylistWindowBase&) = delete;
  PlaylistWindowBase& operator=(const PlaylistWindowBase&) = delete;

  // Covers the given window and shows this one on top.
  void ShowOver(plat::Window over);
  void Hide();
  bool visible() const;
  plat::Window window() const { return window_; }
  plat::Window list() const { return list_; }
  plat::Window button(int32_t id) const;
  int32_t rowCount() const;
  int32_t selectedRow() const;
  // The parent in the chain of windows (null for the start window).
  PlaylistWindowBase* parent() const { return parent_; }

 protected:
  struct Layout {
    const char16_t* className;
    const char* section;
    const char* background;   // picture key
    const char* buttonRect;   // key prefix, + index
    const char* buttonImage;  // key prefix, + index + state
    const char* textColor;    // key prefix, + "R", "G", "B"
    std::vector<int32_t> ids;           // control id of button 0, 1, ...
    std::vector<const char*> captions;  // string keys by button; null: none
    bool hasList;
  };
  PlaylistWindowBase(PlaylistServices& services, PlaylistWindowBase* parent, Layout layout);
  bool create(plat::Window owner);
  virtual void onCommand(int32_t id) = 0;
  virtual void onSelectionChanged() {}
  // After the background was drawn for the current size.
  virtual void backgroundReady(const plat::DeviceContext&) {}
  virtual plat::String16 rowText(uintptr_t item) const = 0;
  virtual void releaseItem(uintptr_t item) = 0;
  // Rows hold owned references (released when removed).
  void clearRows();
  void appendRow(uintptr_t item);
  void insertRow(int32_t index, uintptr_t item);
  void removeRow(int32_t index);
  uintptr_t rowItem(int32_t index) const;
  void swapRows(int32_t a, int32_t b);
  void selectRow(int32_t index);
  void setCaption(int32_t id, std::string_view key);
  plat::String16 text(std::string_view key) const;
  void hideChain(int levels);

  PlaylistServices& s_;
  PlaylistWindowBase* parent_;
  Layout layout_;
  plat::Window window_, panel_, list_, bar_;

 private:
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  void buildBackground();
  void drawRow(const controls::ListDrawRecord& record);

  plat::ImagePtr backgroundImage_;
  controls::MemoryBitmap background_;
  plat::ImagePtr rowNormal_, rowSelected_;
  plat::FontPtr rowFont_, captionFont_;
  plat::ColorRef rowColor_ = 0xFFFFFF;
};

class VexoPlaylistOpenWindow;
class VexoPlaylistEditWindow;

// The items of one playlist (open and edit windows).
class PlaylistItemsWindow : public PlaylistWindowBase {
 public:
  // Shows this playlist from now on (a new reference is kept).
  void SetPlaylist(IVexoCmnPlaylist* playlist);
  IVexoCmnPlaylist* playlist() const { return playlist_.get(); }
  // Fills the rows and selects the playing entry (else the first).
  void Refill();

 protected:
  using PlaylistWindowBase::PlaylistWindowBase;
  plat::String16 rowText(uintptr_t item) const override;
  void releaseItem(uintptr_t item) override;
  // Whether the session plays this playlist, and at which entry.
  bool playingThis() const;
  bool playingThisAt(int32_t row) const;
  virtual void afterRefill() {}

  McPtr<IVexoCmnPlaylist> playlist_;
};

class VexoPlaylistOpenWindow final : public PlaylistItemsWindow {
 public:
  static std::unique_ptr<VexoPlaylistOpenWindow> Create(PlaylistServices& services, PlaylistWindowBase* parent);

 private:
  using PlaylistItemsWindow::PlaylistItemsWindow;
  void onCommand(int32_t id) override;
  void afterRefill() override;
};

class VexoPlaylistEditWindow final : public PlaylistItemsWindow {
 public:
  static std::unique_ptr<VexoPlaylistEditWindow> Create(PlaylistServices& services, PlaylistWindowBase* parent);

 private:
  using PlaylistItemsWindow::PlaylistItemsWindow;
  void onCommand(int32_t id) override;
  void move(int delta);
  void addFiles();
};

class VexoPlaylistShowWindow final : public PlaylistWindowBase {
 public:
  static std::unique_ptr<VexoPlaylistShowWindow> Create(PlaylistServices& services, PlaylistWindowBase* parent);
  ~VexoPlaylistShowWindow() override;
  // Fills the rows and selects the session's playlist (else the first).
  void Refill();
  void SelectPlaylist(int32_t index);
  bool deleteMeansSaveAs() const { return saveAs_; }
  VexoPlaylistOpenWindow* openWindow() const { return open_.get(); }
  VexoPlaylistEditWindow* editWindow() const { return edit_.get(); }

 private:
  using PlaylistWindowBase::PlaylistWindowBase;
  void onCommand(int32_t id) override;
  void onSelectionChanged() override;
  plat::String16 rowText(uintptr_t item) const override;
  void releaseItem(uintptr_t item) override;
  IVexoCmnPlaylist* selectedPlaylist() const;
  void showItems(bool edit);
  void deleteSelected();
  void saveAs();
  void updateDeleteCaption();

  bool saveAs_ = false;
  std::unique_ptr<VexoPlaylistOpenWindow> open_;
  std::unique_ptr<VexoPlaylistEditWindow> edit_;
};

class VexoPlaylistWindow final : public PlaylistWindowBase {
 public:
  // Null when the window could not be made.
  static std::unique_ptr<VexoPlaylistWindow> Create(PlaylistServices& services, plat::Window owner);
  ~VexoPlaylistWindow() override;
  VexoPlaylistShowWindow* showWindow() const { return show_.get(); }

 private:
  using PlaylistWindowBase::PlaylistWindowBase;
  void onCommand(int32_t id) override;
  plat::String16 rowText(uintptr_t) const override { return {}; }
  void releaseItem(uintptr_t) override {}
  void buildLabels();
  void backgroundReady(const plat::DeviceContext& background) override;
  VexoPlaylistShowWindow* ensureShow();
  void newPlaylist();

  std::unique_ptr<VexoPlaylistShowWindow> show_;
  std::vector<plat::Window> labels_;
};

// Asks for a name with the keyboard over `over`; empty when none was given.
plat::String16 AskPlaylistName(PlaylistServices& services, plat::Window over);
// Runs the file browser over `over` in multi-selection mode and returns
// the chosen paths (none after close).
std::vector<plat::String16> ChooseFiles(PlaylistServices& services, plat::Window over);

}  // namespace tunora::windows
