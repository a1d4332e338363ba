/*
 * Builds the main window's channel list as a child panel that holds a page scroll bar and a
 * button-row list, all placed and styled from the skin. Each row's item data is one channel
 * reference, taken in Refill and given back in clear. The panel's user data points to this object,
 * so panelProc can route messages to handlePanel. handlePanel first lets the list helper take list
 * and scroll-bar traffic, then paints the panel from the main window's background and tracks the
 * selected row in remembered_. Create must succeed before Layout, Refill or selection do anything.
 * Layout's background pointer is read on every later paint.
 */
#include "windows/chlist/main_channel_list.h"
#include "windows/chlist/reference_rows.h"

#include <algorithm>
#include <string>

#include "VexoEvents.h"
#include "controls/info_bar.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"

namespace tunora::windows {
namespace {

constexpr char kSection[] = "MainChannellistWindow";

// Create stores `this` here. The destructor clears it before destroying the panel, so a late
// message falls back to the default procedure.
MainChannelList* fromPanel(plat::Window w) { return reinterpret_cast<MainChannelList*>(plat::userData(w)); }

}  // namespace

MainChannelList::~MainChannelList() {
  // Releases the rows' channel references while the list window still exists.
  clear();
  if (panel_) {
    plat::setUserData(panel_, 0);
    plat::destroyWindow(panel_);
  }
}

bool MainChannelList::Create() {
  skin::SkinDocument* doc = context_.channelDocument;
  // A second Create fails while the panel exists.
  if (panel_ || !doc || !context_.parent) return false;
  const auto rich = doc->getRect(kSection, "ChRichListRect");
  if (!rich) return false;
  panel_ = controls::CreatePlaceholderPanel(context_.parent, rich->left, rich->top, rich->width(), rich->height());
  if (!panel_) return false;
  // The user data is set before the procedure is swapped, so the first routed message already
  // finds this object.
  plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(panel_, &MainChannelList::panelProc);

  // A missing rect gives an empty Rect and the bar may then be null. If the list can't be made,
  // Create fails but panel_ stays, and the destructor destroys it.
  const plat::Rect barRect = doc->getRect(kSection, "ChListScrolllBarRect").value_or(plat::Rect{});
  bar_ = controls::CreatePageScrollBar(panel_, barRect, kMainListScrollBarId, doc);
  const plat::Rect listRect = doc->getRect(kSection, "ChOwnerListRect").value_or(plat::Rect{});
  list_ = controls::CreateButtonList(panel_, listRect.left, listRect.top, listRect.width(), listRect.height(),
                                     kMainListFirstRowId, doc);
  if (!list_) return false;
  plat::enableWindow(list_, true);

  const bool japanese = context_.session && context_.session->useJapaneseFont();
  // A null common configuration gives no font, so the scroll bar falls back to its own section's
  // "Font" and the rows keep their default font.
  plat::FontPtr font = context_.commConfig ? context_.commConfig->getFont(
                                                 japanese ? "JapaneseFontConfig" : "FontConfig",
                                                 "ChannelListChannelNameFont")
                                           : nullptr;
  const std::string barSection = "ScrollBar" + std::to_string(kMainListScrollBarId);
  if (bar_)
    controls::SetPageScrollBarText(bar_, doc->getNumber(kSection, "ChListScrolllBarTextOffset").value_or(0),
                                   font ? font : doc->getFont(barSection, "Font"));
  // At least one line per row, even if the skin says 0 or less.
  controls::SetButtonListLayout(list_, std::max(doc->getNumber(kSection, "ChOwnerListLineNum").value_or(1), 1),
                                doc->getNumber(kSection, "ChOwnerListRowGap").value_or(0));
  lineGap_ = doc->getNumber(kSection, "ChOwnerListLineGap").value_or(0);
  // A negative height counts as 0. Zero leaves the list's item height as it is and makes HitTest
  // always return -1.
  rowHeight_ = std::max(doc->getNumber(kSection, "ChListRowHeight").value_or(0), 0);
  if (rowHeight_ > 0) plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, rowHeight_);
  const std::string rowSection = "BtnOwnList" + std::to_string(kMainListFirstRowId);
  if (auto r = doc->getRect(rowSection, "ListBtnIndexTextRect")) {
    indexRect_ = *r;
    hasIndexRect_ = true;
  }
  // One line, centred on the row's height and cut with an ellipsis: a name
  // wider than the row never runs under the next column.
  controls::SetButtonListTextFormat(list_, plat::text_format::kSingleLine | plat::text_format::kVCenter |
                                               plat::text_format::kEndEllipsis);
  // Walks rows from 0 until ButtonListRow returns no window.
  for (int32_t row = 0;; ++row) {
    const plat::Window b = controls::ButtonListRow(list_, row);
    if (!b) break;
    if (font) controls::SetSkinButtonFont(b, font);
  }
  plat::updateWindow(panel_);
  return true;
}

void MainChannelList::Layout(const plat::DeviceContext* background) {
  if (!panel_) return;
  background_ = background;
  // The rect is read again at every layout, so a changed skin moves the panel.
  if (auto rich = context_.channelDocument->getRect(kSection, "ChRichListRect")) plat::moveWindow(panel_, *rich, false);
  if (background && list_) {
    // The list's background is the main window's picture under it.
    const plat::Rect inParent = plat::windowRectInParent(panel_);
    const plat::Rect listInPanel = plat::windowRectInParent(list_);
    controls::SetButtonListBackground(list_, *background,
                                      plat::Point{inParent.left + listInPanel.left, inParent.top + listInPanel.top});
  }
  plat::invalidate(panel_);
}

void MainChannelList::Show(bool visible) {
  if (panel_) plat::showWindow(panel_, visible);
}

int32_t MainChannelList::Count() const { return reference_rows::count(list_); }

IZantChannel* MainChannelList::Channel(int32_t index) const { return reference_rows::at<IZantChannel>(list_, index); }

void MainChannelList::clear() {
  if (!list_) return;
  reference_rows::releaseAll<IZantChannel>(list_);
  // Row indexes are stale once the rows are gone.
  remembered_ = -1;
}

void MainChannelList::Refill() {
  if (!list_) return;
  clear();
  if (!context_.session) return;
  McPtr<IZantEnum> channels;
  if (!context_.session->allChannels(&channels)) return;
  int32_t at = 0;
  forEachItem(channels.get(), [&](IMcUnknown* item) {
    McPtr<IZantChannel> channel = mcQuery<IZantChannel>(item);
    // Items that are not channels are skipped, and the walk goes on.
    if (!channel) return true;
    // detach hands the reference to the row. On a failed insert it is released here, and false is
    // returned.
    IZantChannel* held = channel.detach();
    if (plat::sendMessage(list_, controls::BL_INSERT, static_cast<plat::WParam>(at),
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(held))) == controls::LB_ERR) {
      held->Release();
      return false;
    }
    ++at;
    return true;
  });
  // SelectRow ignores an out-of-range index, so a current channel beyond the inserted rows selects
  // nothing.
  SelectRow(context_.session->currentChannelIndex());
}

void MainChannelList::SelectRow(int32_t index) {
  if (index < 0 || index >= Count()) return;
  plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(index), 1);
}

void MainChannelList::Select(int32_t index) {
  // The sequence is: remember the row, post the tune to the main window, send a zero-quality
  // signal event, call the full-screen callback if one is set, and then select the row in the
  // list.
  if (index < 0 || index >= Count()) return;
  remembered_ = index;
  plat::postMessage(context_.parent, kMsgMainSelectChannel, 0, index);
  VexoEventSignalQuality clear(VexoEventSignalQuality::Quality0);
  VexoObject::SendEvent(&clear);
  if (context_.fullScreen) context_.fullScreen();
  plat::sendMessage(list_, controls::BL_SELECT, static_cast<plat::WParam>(index), 1);
}

int32_t MainChannelList::HitTest(plat::Point p) const {
  if (rowHeight_ <= 0) return -1;
  const auto item = context_.channelDocument->getRect(kSection, "ChListItemRect");
  if (!item) return -1;
  const int32_t n = Count();
  for (int32_t r = 0; r < n; ++r) {
    // With ChListItemRect top 10, bottom 40 and rowHeight_ 30, y = 75 misses rows 0 (10..40) and 1
    // (40..70) and hits row 2 (70..100).
    const int32_t top = item->top + r * rowHeight_, bottom = item->bottom + r * rowHeight_;
    if (p.x >= item->left && p.x < item->right && p.y >= top && p.y < bottom) return r;
    // Once a row starts below the point, no later row can contain it.
    if (top > p.y) break;
  }
  return -1;
}

void MainChannelList::drawRow(const controls::ListDrawRecord& r) {
  const plat::Window button = r.item.window;
  auto* channel = reinterpret_cast<IZantChannel*>(r.itemData);
  // A row without a channel draws with empty text.
  controls::SetSkinButtonText(button, channel ? ChannelDisplayName(channel) : plat::String16{});
  if (hasIndexRect_) controls::SetSkinButtonIndexText(button, channel ? ChannelIndexText(channel) : plat::String16{}, indexRect_);
  // The current channel's row shows pressed.
  plat::DrawItemRecord look = r.item;
  // The row marked current is drawn with the selected look, so it appears pressed.
  if (look.state & controls::row_state::kCurrent) look.state |= plat::draw_item_state::kSelected;
  controls::DrawSkinButton(look, button);
}

plat::LResult MainChannelList::panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  MainChannelList* self = fromPanel(w);
  // Also declines a window whose user data points at an object that no longer owns it.
  if (!self || self->panel_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handlePanel(message, wp, lp);
}

plat::LResult MainChannelList::handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp) {
  // Messages for the list and the scroll bar are handled by the helper, and its result is returned
  // as is.
  if (auto passed = controls::PassListPanelMessage({panel_, list_, bar_}, message, wp, lp,
                                                   [this](const controls::ListDrawRecord& r) { drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (!plat::beginPaint(panel_, &info)) return 0;
      // Without a device context nothing is drawn, but endPaint still runs.
      if (!info.dc) {
      } else if (background_) {
        const plat::Rect at = plat::windowRectInParent(panel_);
        // Copies the main window's picture from the panel's own position, so the panel blends into
        // the face behind it.
        info.dc->copyFrom(plat::clientRect(panel_), *background_, plat::Point{at.left, at.top});
      } else {
        info.dc->fillRect(plat::clientRect(panel_), 0x000000);
      }
      plat::endPaint(panel_, &info);
      return 0;
    }
    case plat::kMsgEraseBackground:
      // Reports the background as erased, since paint covers the whole client area.
      return 1;
    case controls::OL_SELCHANGED:
    case controls::BL_SELECT:
      // wParam carries the row index.
      remembered_ = static_cast<int32_t>(static_cast<intptr_t>(wp));
      return 0;
    case controls::BL_ROWCLICKED:
      Select(static_cast<int32_t>(lp));
      return 0;
    case plat::kMsgMouseDown:
      // A press does nothing by itself. The action happens on release.
      return 0;
    case plat::kMsgMouseUp:
      // Acts on the last remembered row, and only when the release lands over a row.
      if (HitTest(plat::unpackPoint(lp)) >= 0 && remembered_ >= 0) Select(remembered_);
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(panel_, message, wp, lp);
}

}  // namespace tunora::windows
