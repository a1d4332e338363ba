// The main window's own channel list: a column of row buttons laid into the
// window's face with a page scroll bar. Each row shows a channel's name and
// its remote-control digit; touching a row tunes that channel and switches
// the main window to full screen.
//
// Skin (channelskin.xml): "MainChannellistWindow" ("ChRichListRect" places
// the panel in the main window; "ChListScrolllBarRect" and "ChOwnerListRect"
// place the page scroll bar and the row list inside the panel;
// "ChListScrolllBarTextOffset", "ChOwnerListLineNum", "ChOwnerListRowGap",
// "ChOwnerListLineGap", "ChListRowHeight", "ChListItemRect"), the row
// buttons' section "BtnOwnList5100" and the scroll bar's "ScrollBar5000".
// Font: "ChannelListChannelNameFont" of the common configuration.
//
// Choices where the plain reading goes wrong:
// - The button-row list reports a selection with BL_SELECT (0x4B7), not
//   0x467: the panel remembers the index from either.
// - After a selection the row is selected in the list itself (BL_SELECT to
//   the list), not announced to the main window, which has its own message
//   (0x4D6) for the tune.
// - The rows hold one channel reference each, released exactly once when
//   the list is refilled or destroyed.
// - The panel goes to "ChRichListRect" at every layout; the row list and the
//   scroll bar keep their places inside it.
#pragma once
#include <cstdint>
#include <functional>

#include "app/skin/skin_document.h"
#include "controls/owner_list.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"
#include "windows/chlist/channel_session.h"

namespace tunora::windows {

inline constexpr int32_t kMainListScrollBarId = 5000;
inline constexpr int32_t kMainListFirstRowId = 5100;
// Selects the channel of index lParam (the main window's message).
inline constexpr uint32_t kMsgMainSelectChannel = 0x400 + 214;

struct MainChannelListContext {
  plat::Window parent;                            // the main window
  skin::SkinDocument* channelDocument = nullptr;  // channelskin.xml
  skin::SkinDocument* commConfig = nullptr;       // may be null
  ChannelListSession* session = nullptr;
  // Switches the main window to full screen.
  std::function<void()> fullScreen;
};

class MainChannelList {
 public:
  explicit MainChannelList(MainChannelListContext context) : context_(std::move(context)) {}
  ~MainChannelList();
  MainChannelList(const MainChannelList&) = delete;
  MainChannelList& operator=(const MainChannelList&) = delete;

  // Builds the panel, the scroll bar and the row list; false when the skin
  // section is missing or a window could not be made.
  bool Create();
  // Places the panel and takes the main window's background under it (the
  // background must live until the next layout).
  void Layout(const plat::DeviceContext* background);
  void Show(bool visible);
  // Empties the list (releasing every channel) and adds every channel of
  // the session in order, then selects the current channel's row.
  void Refill();
  // Selects a row without acting on it (nothing out of range).
  void SelectRow(int32_t index);
  // What a touch on row `index` does: tune it (0x4D6 to the main window),
  // clear the signal warning, full screen, select the row.
  void Select(int32_t index);

  plat::Window panel() const { return panel_; }
  plat::Window list() const { return list_; }
  plat::Window scrollBar() const { return bar_; }
  int32_t Count() const;
  int32_t Remembered() const { return remembered_; }
  IZantChannel* Channel(int32_t index) const;
  // The row under a panel point ("ChListItemRect" stepped by the row
  // height; top and left edges inside, bottom and right outside); -1 none.
  int32_t HitTest(plat::Point panelPoint) const;

 private:
  static plat::LResult panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp);
  void clear();
  void drawRow(const controls::ListDrawRecord& record);

  MainChannelListContext context_;
  plat::Window panel_, list_, bar_;
  const plat::DeviceContext* background_ = nullptr;
  plat::Rect indexRect_{};
  bool hasIndexRect_ = false;
  int32_t rowHeight_ = 0;
  int32_t lineGap_ = 0;  // kept from the skin; the list does not use it
  int32_t remembered_ = -1;
};

}  // namespace tunora::windows
