// The pop-up channel list: every channel of the last scan under the filter
// (all, TV, radio) with its number, name, scramble mark and type, and the
// buttons close, previous channel and programme list. One tap selects a row,
// a double tap tunes it. The main window owns it through VexoChannelList,
// which the programme guide implements as well.
//
// Skin: section "ChannellistWindow" of the main document ("ChListBkImg",
// "ChListComboBoxRect", "ChListBtNumt", "ChListBtRect%d", "ChListBtImg%d0..3",
// "ChListViewRect", "ChListScrolllBarRect", "ChannelListRect",
// "ChannelListRowHeight", "ChListTitleBarNum", "ChListTitleBarRect%d",
// "ChListTitleTextRect%d", "ChannelCAStatusRect", "ChannelLocked",
// "ChannelUnlocked"); the line scroll bar (control id 0) reads "ScrollBar".
// The window's place comes from "ChannellistWindow" of channelskin.xml (the
// main window reads it), whose "ChListBkImgRect" must agree with the main
// document's, which sizes the background.
//
// Choices where the plain reading goes wrong:
// - Rows come from the filtered channel collection, so a row is found by the
//   channel's identity (its id), never by the session's unfiltered index;
//   the previous channel (recall) is remembered by identity as well, and a
//   recall channel the filter hides is tuned by its id.
// - A change of service (made here or elsewhere) selects its row and only
//   updates what recall remembers; it never tunes.
// - Up and Down on an empty list do nothing; with no row selected Down goes
//   to the first row and Up to the last.
// - "ChListBtNumt" is clamped to 3 (ids beyond 40104 do not exist) and the
//   header columns to 8.
// - Each row holds one channel reference, released exactly once when the
//   rows are cleared, refilled or the window is destroyed.
// - The combo shows what the rows show: a stored "/Setting/ChannelType" that
//   differs from the session's filter is applied to the session when the
//   window is made.
// - The programme list (40104, Ctrl+E, ShowDetails) opens to the right of
//   the window; where the screen has no room there it is kept on the screen
//   (at its right edge), over the list.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "controls/owner_list.h"
#include "controls/window_drag.h"
#include "plat/gfx/font.h"
#include "plat/input.h"
#include "plat/window.h"
#include "windows/chlist/channel_session.h"
#include "windows/chlist/event_list.h"
#include <memory>

namespace tunora::windows {

inline constexpr char16_t kChannelListWindowClass[] = u"ChannelListWindow";
inline constexpr int32_t kChannelFilterComboId = 50000;

// Commands of the channel list window (buttons by skin index 0, 1, 2; keys).
namespace chcmd {
inline constexpr uint16_t kClose = 40102, kRecall = 40103, kProgrammeList = 40104;
inline constexpr uint16_t kUp = 40035, kDown = 40036, kEscape = 40037;
}  // namespace chcmd
inline constexpr int32_t kMaxChannelListButtons = 3;
inline constexpr int32_t kMaxHeaderColumns = 8;

// Row colours and the header cell colour.
inline constexpr plat::ColorRef kRowColor = controls::skinColor(0x2E, 0x2E, 0x2E);
inline constexpr plat::ColorRef kRowFocusColor = controls::skinColor(0x5A, 0x8C, 0xCB);
inline constexpr plat::ColorRef kHeaderColor = controls::skinColor(0xC8, 0xC8, 0xC8);
inline constexpr plat::ColorRef kHeaderTextColor = controls::skinColor(0x20, 0x20, 0x20);

// Keyboard table 147 of the channel list window: Up, Down, Escape, Ctrl+E.
plat::AcceleratorTable ChannelListAccelerators();

// The window the main window shows with command 40012.
class VexoChannelList : public VexoObject {
 public:
  ~VexoChannelList() override = default;
  // Moves and sizes the window (screen coordinates).
  virtual void SetRect(const plat::Rect& rect) = 0;
  virtual plat::Rect GetRect() const = 0;
  virtual void Show() = 0;
  // Shows the programme list of the selected channel beside the window.
  virtual void ShowDetails() = 0;
  virtual void Hide() = 0;
};

struct ChannelListContext {
  plat::Window owner;
  skin::SkinDocument* mainDocument = nullptr;  // "ChannellistWindow" and "ScrollBar"
  skin::SkinDocument* commConfig = nullptr;    // the channel-name font; may be null
  // channelskin.xml: the programme list's look; null leaves it out.
  skin::SkinDocument* channelDocument = nullptr;
  IVexoCmnScheduler* scheduler = nullptr;      // the programme list's boxes; may be null
  ChannelListSession* session = nullptr;
  // The text of a string key in the current language.
  std::function<plat::String16(std::string_view key)> text;
  // "/Setting/ChannelType": read (nullopt when unset) and written.
  std::function<std::optional<uint32_t>()> loadChannelType;
  std::function<void(uint32_t type)> saveChannelType;
  // The program's accelerator registry.
  std::function<void(plat::Window, const plat::AcceleratorTable*)> registerAccelerators;
  std::function<void(plat::Window)> unregisterAccelerators;
  std::function<void(plat::Window)> activateAccelerators;
};

class CChannelListWnd final : public VexoChannelList {
 public:
  explicit CChannelListWnd(ChannelListContext context);
  ~CChannelListWnd() override;

  // Builds the window hidden and fills the list; false when the window or
  // its list could not be made.
  bool Create();

  bool Event(VexoEvent* event) override;
  void SetRect(const plat::Rect& rect) override;
  plat::Rect GetRect() const override;
  void Show() override;
  void ShowDetails() override;
  void Hide() override;

  plat::Window window() const { return window_; }
  plat::Window panel() const { return panel_; }
  plat::Window list() const { return list_; }
  plat::Window scrollBar() const { return bar_; }
  plat::Window combo() const { return combo_; }
  // Button of skin index i; null when the skin has none.
  plat::Window button(int32_t index) const;
  int32_t rowCount() const;
  int32_t selectedRow() const;
  // The channel of a row (no reference added); null out of range.
  IZantChannel* rowChannel(int32_t row) const;
  // The row of a channel id; -1 when no row shows it.
  int32_t rowOf(uint32_t channelId) const;
  // What recall would tune (the channel selected before the last one).
  std::optional<uint32_t> recallChannel() const { return beforeId_; }
  const plat::AcceleratorTable& accelerators() const { return accelerators_; }
  // The programme list beside the window; null without its skin.
  CEventListWnd* programmeList() const { return events_.get(); }

 private:
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp);
  void onCommand(uint16_t id, uint16_t code);
  void createButtons();
  void createListView();
  void fillFilterCombo();
  void applyStoredFilter();
  void onFilterChanged();
  void fill();
  void clear();
  void refill() {
    clear();
    fill();
  }
  void selectRow(int32_t row);
  void selectAndTune(int32_t row);
  void step(bool down);
  void recall();
  void showProgrammes();
  void followCurrentChannel();
  void remember(uint32_t id);
  void paintWindow();
  void paintHeader();
  void drawRow(const controls::ListDrawRecord& record);
  plat::FontPtr channelFont() const;
  std::string_view section() const { return "ChannellistWindow"; }
  plat::Rect skinRect(const std::string& key) const;

  ChannelListContext context_;
  plat::Window window_;
  plat::Window panel_;
  plat::Window list_;
  plat::Window bar_;
  plat::Window combo_;
  plat::Window buttons_[kMaxChannelListButtons] = {};
  plat::AcceleratorTable accelerators_;
  plat::ImagePtr locked_, unlocked_;
  int32_t currentIndex_ = -1;  // the row Up and Down step from
  std::optional<uint32_t> lastId_, beforeId_;
  controls::WindowDrag drag_;
  bool registered_ = false;
  std::unique_ptr<CEventListWnd> events_;
};

}  // namespace tunora::windows
