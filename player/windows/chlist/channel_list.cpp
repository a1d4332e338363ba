/*
 * Shows a skinned channel-list window: a filter combo, skin buttons and an owner-drawn list whose
 * rows are the session's filtered channels, plus an optional programme-list window placed beside
 * it. Create builds the window, the list panel, the combo and the buttons, restores the stored
 * filter, registers the accelerators, fills the rows and then makes the programme list. Each row
 * holds one reference on its channel, taken in fill and released by clear. A tap only selects a
 * row; activation, Up/Down and recall tune through selectAndTune, which feeds the last/before ids
 * that recall uses. Session events re-follow the current channel, refill the rows or repaint.
 */
#include "windows/chlist/channel_list.h"
#include "windows/chlist/reference_rows.h"

#include <algorithm>
#include <string>

#include "VexoEvents.h"
#include "controls/info_bar.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/controls.h"
#include "plat/debug.h"
#include "plat/gfx/dc.h"
#include "plat/status.h"
#include "plat/display.h"

namespace tunora::windows {
namespace {

// fillFilterCombo indexes this with each filter value from kFilterAll to kFilterRadio and uses the
// same value as the combo index, so it needs one key per value in that order.
constexpr const char* kFilterKeys[] = {"/ChannelList/All", "/ChannelList/TV", "/ChannelList/Radio"};

// The type column: services 1 and 2 are television, 3 and 4 radio.
const char* typeKey(uint32_t serviceType) {
  if (serviceType == 1 || serviceType == 2) return "/ChannelList/TV";
  if (serviceType == 3 || serviceType == 4) return "/ChannelList/Radio";
  // Any other service type has no type text, and drawRow leaves that column empty.
  return nullptr;
}

// Both the window and the list panel store this object in their user data; the destructor sets it
// to 0, so later messages fall through to default handling.
CChannelListWnd* fromWindow(plat::Window w) { return reinterpret_cast<CChannelListWnd*>(plat::userData(w)); }

}  // namespace

// All four keys arrive as commands through onCommand: Up/Down step and tune, Escape hides, Ctrl+E
// toggles the programme list.
plat::AcceleratorTable ChannelListAccelerators() {
  return plat::AcceleratorTable({
      plat::Accelerator{plat::kKeyUp, 0, chcmd::kUp},
      plat::Accelerator{plat::kKeyDown, 0, chcmd::kDown},
      plat::Accelerator{plat::kKeyEscape, 0, chcmd::kEscape},
      plat::Accelerator{'E', plat::kModControl, chcmd::kProgrammeList},
  });
}

CChannelListWnd::CChannelListWnd(ChannelListContext context) : context_(std::move(context)) {}

CChannelListWnd::~CChannelListWnd() {
  // This runs before destroyWindow so the programme list is gone before the window that owns its
  // window.
  events_.reset();  // its window is owned by this one
  if (!window_) return;
  if (registered_ && context_.unregisterAccelerators) context_.unregisterAccelerators(window_);
  drag_.cancel();
  // Rows release their channel references while the list still exists; the user data is then
  // cleared so messages sent during destruction find no object.
  clear();
  plat::setUserData(window_, 0);
  if (panel_) plat::setUserData(panel_, 0);
  plat::destroyWindow(window_);
}

// A missing document or key gives an empty rectangle, so the control is made zero-sized rather
// than failing.
plat::Rect CChannelListWnd::skinRect(const std::string& key) const {
  if (!context_.mainDocument) return {};
  return context_.mainDocument->getRect(section(), key).value_or(plat::Rect{});
}

plat::FontPtr CChannelListWnd::channelFont() const {
  if (!context_.commConfig) return nullptr;
  const bool japanese = context_.session && context_.session->useJapaneseFont();
  return context_.commConfig->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", "ChannelListChannelNameFont");
}

// Returns false when already created or without a main skin; if the list cannot be made it also
// returns false but keeps window_, which the destructor destroys.
bool CChannelListWnd::Create() {
  if (window_ || !context_.mainDocument) return false;
  plat::registerStandardControls();
  controls::registerClassOnce(kChannelListWindowClass, &CChannelListWnd::windowProc,
                              plat::kClassDoubleClicks | plat::kClassRedrawOnResize);
  plat::CreateWindowParams p;
  p.className = kChannelListWindowClass;
  p.title = u"";
  p.style = plat::kStyleClipChildren;
  p.owner = context_.owner;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  // The class may have been registered by another channel list object of
  // this process; this window uses this object's procedure.
  plat::setWindowProc(window_, &CChannelListWnd::windowProc);

  createListView();
  if (!list_) return false;
  // The combo's place is in the window; its entries follow the language.
  plat::CreateWindowParams c;
  c.className = plat::kComboClassName;
  c.style = plat::kStyleChild | plat::kStyleVisible;
  c.rect = skinRect("ChListComboBoxRect");
  c.parent = window_;
  c.controlId = kChannelFilterComboId;
  combo_ = plat::createWindow(c);
  createButtons();
  applyStoredFilter();
  fillFilterCombo();
  accelerators_ = ChannelListAccelerators();
  if (context_.registerAccelerators) {
    context_.registerAccelerators(window_, &accelerators_);
    // The destructor unregisters only when this flag shows a registration happened.
    registered_ = true;
  }
  fill();
  // The programme list exists only with a channel document; showProgrammes relies on that when it
  // reads that document.
  if (context_.channelDocument) {
    EventListContext e;
    e.owner = window_;
    e.channelDocument = context_.channelDocument;
    e.mainDocument = context_.mainDocument;
    e.commConfig = context_.commConfig;
    e.scheduler = context_.scheduler;
    ChannelListSession* session = context_.session;
    // The lambda reads the session's setting at each call, so a language change is followed
    // without re-creating the programme list.
    e.useJapaneseFont = [session] { return session && session->useJapaneseFont(); };
    e.registerAccelerators = context_.registerAccelerators;
    e.unregisterAccelerators = context_.unregisterAccelerators;
    e.activateAccelerators = context_.activateAccelerators;
    events_ = std::make_unique<CEventListWnd>(std::move(e));
    // A programme list that fails to create is dropped, so every later use sees events_ as null.
    if (!events_->Create()) events_.reset();
  }
  return true;
}

void CChannelListWnd::createButtons() {
  skin::SkinDocument* doc = context_.mainDocument;
  // The skin's count is clamped to 0..kMaxChannelListButtons so buttons_ is never indexed past its
  // end; the ids are chcmd::kClose + i, so button 0 closes and button i sends the command i past
  // it.
  const int32_t count = std::clamp(doc->getNumber(section(), "ChListBtNumt").value_or(0), 0, kMaxChannelListButtons);
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const plat::Window b =
        controls::CreateSkinButton(window_, chcmd::kClose + i, skinRect("ChListBtRect" + n));
    // A button that could not be made leaves its slot unchanged.
    if (!b) continue;
    // One image per button state, keyed by index then state: button 1, state 2 reads
    // "ChListBtImg12".
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(doc, section(), "ChListBtImg" + n + std::to_string(s)));
    buttons_[i] = b;
  }
}

// The panel gets this object's procedure, so list notifications (selection, activation) and row
// drawing arrive in handlePanel.
void CChannelListWnd::createListView() {
  skin::SkinDocument* doc = context_.mainDocument;
  const plat::Rect view = skinRect("ChListViewRect");
  panel_ = controls::CreatePlaceholderPanel(window_, view.left, view.top, view.width(), view.height());
  if (!panel_) return;
  plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(panel_, &CChannelListWnd::panelProc);
  const plat::Rect listRect = skinRect("ChannelListRect");
  list_ = controls::CreateOwnerList(panel_, listRect.left, listRect.top, listRect.width(), listRect.height());
  if (!list_) return;
  bar_ = controls::CreateLineScrollBar(panel_, skinRect("ChListScrolllBarRect"), 0, doc);
  const int32_t rowHeight = doc->getNumber(section(), "ChannelListRowHeight").value_or(48);
  // Row height defaults to 48 when the skin has no value and is kept at least 1.
  plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, std::max(rowHeight, 1));
  locked_ = controls::LoadSkinImage(doc, section(), "ChannelLocked");
  unlocked_ = controls::LoadSkinImage(doc, section(), "ChannelUnlocked");
}

plat::Window CChannelListWnd::button(int32_t index) const {
  return index >= 0 && index < kMaxChannelListButtons ? buttons_[index] : plat::Window{};
}

// --- filter -------------------------------------------------------------------

void CChannelListWnd::applyStoredFilter() {
  if (!context_.session || !context_.loadChannelType) return;
  const std::optional<uint32_t> stored = context_.loadChannelType();
  // A stored type is applied only when it is a known filter and differs from the session's.
  if (stored && *stored <= kFilterRadio && *stored != context_.session->channelType())
    context_.session->setChannelType(*stored);
}

void CChannelListWnd::fillFilterCombo() {
  if (!combo_) return;
  plat::combo::reset(combo_);
  for (uint32_t f = kFilterAll; f <= kFilterRadio; ++f)
    plat::combo::addItem(combo_, context_.text ? context_.text(kFilterKeys[f]) : plat::utf8ToUtf16(kFilterKeys[f]), f);
  const uint32_t filter = context_.session ? context_.session->channelType() : kFilterAll;
  // A session type outside the known filters shows the first entry.
  plat::combo::select(combo_, filter <= kFilterRadio ? static_cast<int32_t>(filter) : 0);
}

// Ignores no selection, an unknown entry, no session or an unchanged filter; otherwise saves the
// choice, sets it on the session and rebuilds the rows.
void CChannelListWnd::onFilterChanged() {
  const int32_t choice = plat::combo::selection(combo_);
  if (choice < 0 || choice > static_cast<int32_t>(kFilterRadio) || !context_.session) return;
  const auto filter = static_cast<uint32_t>(choice);
  if (filter == context_.session->channelType()) return;
  if (context_.saveChannelType) context_.saveChannelType(filter);
  context_.session->setChannelType(filter);
  refill();
}

// --- rows -------------------------------------------------------------------

int32_t CChannelListWnd::rowCount() const { return reference_rows::count(list_); }

int32_t CChannelListWnd::selectedRow() const {
  return list_ ? static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETCURSEL)) : -1;
}

IZantChannel* CChannelListWnd::rowChannel(int32_t row) const { return reference_rows::at<IZantChannel>(list_, row); }

// Linear search: the first row whose channel id equals channelId, or -1 when no row matches.
int32_t CChannelListWnd::rowOf(uint32_t channelId) const {
  const int32_t n = rowCount();
  for (int32_t i = 0; i < n; ++i)
    if (ChannelId(rowChannel(i)) == channelId) return i;
  return -1;
}

// Rows are inserted at 0, 1, 2... in collection order; items that are not channels are skipped.
// Each row keeps the reference detached from its McPtr; when an insert fails that reference is
// released and iteration stops, leaving the rows inserted so far.
void CChannelListWnd::fill() {
  if (!list_ || !context_.session) return;
  McPtr<IVexoCmnCollection> channels;
  if (!context_.session->filteredChannels(&channels)) return;
  int32_t at = 0;
  forEachItem(channels.get(), [&](IMcUnknown* item) {
    McPtr<IZantChannel> channel = mcQuery<IZantChannel>(item);
    if (!channel) return true;
    IZantChannel* held = channel.detach();  // the row's own reference
    if (plat::sendMessage(list_, controls::OL_INSERT, static_cast<plat::WParam>(at),
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(held))) == controls::LB_ERR) {
      held->Release();
      return false;
    }
    ++at;
    return true;
  });
  followCurrentChannel();
}

void CChannelListWnd::clear() {
  if (!list_) return;
  reference_rows::releaseAll<IZantChannel>(list_);
  currentIndex_ = -1;
}

void CChannelListWnd::remember(uint32_t id) {
  if (lastId_ == id) return;
  // beforeId_ takes the previous last id, or the id itself on the first call. Example: remember(5)
  // gives before 5, last 5; remember(9) gives before 5, last 9; recall then targets 5.
  beforeId_ = lastId_ ? lastId_ : std::optional<uint32_t>(id);
  lastId_ = id;
}

void CChannelListWnd::selectRow(int32_t row) {
  if (row < 0 || row >= rowCount()) return;
  plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(row), 1);
  // step starts from currentIndex_, so it must follow every programmatic selection.
  currentIndex_ = row;
}

void CChannelListWnd::selectAndTune(int32_t row) {
  if (row < 0 || row >= rowCount()) return;
  selectRow(row);
  IZantChannel* channel = rowChannel(row);
  const std::optional<uint32_t> id = ChannelId(channel);
  // The row is selected even when its channel is already the last one, but it is tuned only when
  // the id differs; a failed SelectChannel is only logged and the id stays remembered.
  if (!id || id == lastId_) return;
  remember(*id);
  if (context_.session) {
    const plat::Status st = context_.session->selectChannel(channel);
    if (plat::failed(st)) plat::debugPrintf("channel list: SelectChannel failed: %s\n", plat::statusName(st));
  }
}

// The session's channel, wherever it was chosen, becomes the selected row
// and the last channel recall remembers; nothing is tuned.
void CChannelListWnd::followCurrentChannel() {
  if (!context_.session) return;
  const McPtr<IZantChannel> current = context_.session->currentChannel();
  const std::optional<uint32_t> id = ChannelId(current.get());
  if (!id) return;
  remember(*id);
  const int32_t row = rowOf(*id);
  if (row >= 0)
    selectRow(row);
  else if (list_)
    plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(-1), 1);  // no row shows it
}

void CChannelListWnd::step(bool down) {
  const int32_t count = rowCount();
  if (count <= 0) return;
  int32_t next;
  // With no valid current row, down goes to the first row and up to the last.
  if (currentIndex_ < 0 || currentIndex_ >= count)
    next = down ? 0 : count - 1;
  else
    next = down ? (currentIndex_ + 1) % count : (count + currentIndex_ - 1) % count;
  selectAndTune(next);
}

void CChannelListWnd::recall() {
  // Nothing happens before a second channel is remembered or when the earlier channel is the last
  // one.
  if (!beforeId_ || beforeId_ == lastId_) return;
  const uint32_t target = *beforeId_;
  const int32_t row = rowOf(target);
  if (row >= 0) {
    selectAndTune(row);
    return;
  }
  // The filter hides it: tune it by its id; the list keeps its rows.
  remember(target);
  if (context_.session) context_.session->selectChannelById(target);
}

// --- window -----------------------------------------------------------------

void CChannelListWnd::SetRect(const plat::Rect& rect) {
  if (window_) plat::moveWindow(window_, rect);
}

plat::Rect CChannelListWnd::GetRect() const { return window_ ? plat::windowRect(window_) : plat::Rect{}; }

void CChannelListWnd::Show() {
  if (!window_) return;
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  // Rows are rebuilt every time the window is shown.
  refill();
  plat::invalidate(window_);
}

void CChannelListWnd::ShowDetails() { showProgrammes(); }

// The programme list of the selected channel, to the right of this window
// (kept on the screen), sized by "EvtListBkImgRect".
void CChannelListWnd::showProgrammes() {
  if (!events_) return;
  IZantChannel* channel = rowChannel(selectedRow());
  if (!channel) return;
  const plat::Rect own = GetRect();
  const plat::Rect size =
      context_.channelDocument->getRect("EvtlistWindow", "EvtListBkImgRect").value_or(plat::Rect{});
  const int32_t screenWidth = plat::screenSize().width;
  int32_t left = own.right;
  // The list moves left to stay on screen: right edge 1500, width 600, screen 1920 gives 1500+600
  // > 1920, so left = 1320; a list wider than the screen starts at 0.
  if (left + size.width() > screenWidth) left = std::max(0, screenWidth - size.width());
  events_->MoveTo(plat::Rect::fromXYWH(left, own.top, size.width(), size.height()));
  events_->SetChannel(channel);
  events_->Start();
  events_->Show();
}

void CChannelListWnd::Hide() {
  if (!window_) return;
  drag_.cancel();
  if (events_) events_->Hide();
  plat::showWindow(window_, false);
}

void CChannelListWnd::onCommand(uint16_t id, uint16_t code) {
  // Buttons and accelerators share the chcmd ids; the combo arrives under its control id and acts
  // only on a selection change.
  switch (id) {
    case chcmd::kClose:
    case chcmd::kEscape:
      Hide();
      break;
    case chcmd::kRecall:
      recall();
      break;
    case chcmd::kProgrammeList:
      if (events_ && plat::isWindowVisible(events_->window()))
        events_->Hide();
      else
        showProgrammes();
      break;
    case chcmd::kUp:
      step(false);
      break;
    case chcmd::kDown:
      step(true);
      break;
    case kChannelFilterComboId:
      if (code == plat::kComboSelChange) onFilterChanged();
      break;
    default:
      break;
  }
}

bool CChannelListWnd::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  switch (event->type) {
    case VexoEventLanguageChanged::kType:
      fillFilterCombo();
      if (panel_) plat::invalidate(panel_);
      break;
    case VexoEventServiceUpdate::kType:
      if (panel_) plat::invalidate(panel_);
      if (list_) plat::invalidate(list_);
      break;
    case VexoEventServiceChanged::kType:
      followCurrentChannel();
      break;
    case VexoEventScanEnd::kType:
      refill();
      break;
    default:
      break;
  }
  // Every event is reported as not consumed.
  return false;
}

void CChannelListWnd::paintWindow() {
  controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(window_);
    // Black is painted first so the client stays filled when the background image is missing.
    dc.fillRect(client, 0x000000);
    if (plat::ImagePtr img = controls::LoadSkinImage(context_.mainDocument, section(), "ChListBkImg"))
      dc.drawImage(*img, client);
  });
}

plat::LResult CChannelListWnd::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  CChannelListWnd* self = fromWindow(w);
  // The class procedure is shared by every window of this class, so a window is handled only when
  // its user data points to an object that owns it.
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handleWindow(message, wp, lp);
}

plat::LResult CChannelListWnd::handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgPaint:
      paintWindow();
      return 0;
    case plat::kMsgEraseBackground:
      // Erasing is skipped because paintWindow covers the whole client area.
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(window_, lp) ? 1 : 0;
    case plat::kMsgCommand:
      onCommand(plat::commandId(wp), plat::commandCode(wp));
      return 0;
    case plat::kMsgActivate:
      // A non-zero wp means the window is being activated; its accelerators are made the active
      // set.
      if (wp != 0 && context_.activateAccelerators) context_.activateAccelerators(window_);
      break;
    case plat::kMsgMouseDown:  // a press on the background moves the window with the pointer
    case plat::kMsgMouseMove:
    case plat::kMsgMouseUp:
    case plat::kMsgCaptureChanged:
      drag_.handle(window_, message, lp);
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(window_, message, wp, lp);
}

// --- list panel ---------------------------------------------------------------

plat::LResult CChannelListWnd::panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  CChannelListWnd* self = fromWindow(w);
  if (!self || self->panel_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handlePanel(message, wp, lp);
}

plat::LResult CChannelListWnd::handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp) {
  // The shared list-panel handler gets each message first and, when it handles one, its result is
  // returned; rows it draws come back to drawRow.
  if (auto passed = controls::PassListPanelMessage({panel_, list_, bar_}, message, wp, lp,
                                                   [this](const controls::ListDrawRecord& r) { drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint:
      paintHeader();
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case controls::OL_SELCHANGED: {
      // One tap: the row is selected, not tuned.
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      if (index >= 0) selectRow(index);
      // While the programme list is open it follows the tapped row.
      if (index >= 0 && events_ && plat::isWindowVisible(events_->window())) events_->SetChannel(rowChannel(index));
      return 0;
    }
    case controls::OL_ACTIVATED:
      // Activating a row tunes whatever row is selected at that moment.
      selectAndTune(selectedRow());
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(panel_, message, wp, lp);
}

void CChannelListWnd::paintHeader() {
  controls::paintDoubleBuffered(panel_, [this](plat::DeviceContext& dc) {
    dc.fillRect(plat::clientRect(panel_), kRowColor);
    skin::SkinDocument* doc = context_.mainDocument;
    // Column count is clamped to 0..kMaxHeaderColumns; each column has its own bar rectangle, text
    // rectangle and string key.
    const int32_t columns = std::clamp(doc->getNumber(section(), "ChListTitleBarNum").value_or(0), 0, kMaxHeaderColumns);
    dc.selectFont(channelFont());
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.setTextColor(kHeaderTextColor);
    for (int32_t i = 0; i < columns; ++i) {
      const std::string n = std::to_string(i);
      dc.fillRect(skinRect("ChListTitleBarRect" + n), kHeaderColor);
      plat::Rect text = skinRect("ChListTitleTextRect" + n);
      // Column 1 reads the key "/ChannelList/TitleBarName1".
      const std::string key = plat::formatString("/ChannelList/TitleBarName%d", static_cast<int>(i));
      dc.drawText(context_.text ? context_.text(key) : plat::utf8ToUtf16(key), &text,
                  plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine);
    }
  });
}

void CChannelListWnd::drawRow(const controls::ListDrawRecord& r) {
  plat::DeviceContext& dc = *r.item.dc;
  const plat::Rect row = r.item.rect;
  dc.fillRect(row, kRowColor);
  auto* channel = reinterpret_cast<IZantChannel*>(r.itemData);
  if (!channel) return;
  if (r.item.state & controls::row_state::kCurrent) dc.fillRect(row, kRowFocusColor);
  skin::SkinDocument* doc = context_.mainDocument;
  // Text rectangles are panel coordinates: their columns are moved into the
  // list and given the row's height.
  const plat::Rect listRect = skinRect("ChannelListRect");
  // Title text rectangles are in panel coordinates: with a title left of 120, a list left of 20
  // and a row at 0, the column starts at 100.
  const auto column = [&](int32_t i) {
    const plat::Rect t = skinRect("ChListTitleTextRect" + std::to_string(i));
    return plat::Rect{row.left + t.left - listRect.left, row.top, row.left + t.right - listRect.left, row.bottom};
  };
  dc.selectFont(channelFont());
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.setTextColor(0xFFFFFF);
  plat::Rect number = column(0);
  // The number column shows the row position counted from 1, not a channel number.
  dc.drawText(plat::utf8ToUtf16(std::to_string(r.itemId + 1)), &number,
              plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine);
  plat::Rect name = column(1);
  dc.drawText(ChannelDisplayName(channel), &name,
              plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis);
  const uint32_t scramble = ChannelScrambleStatus(channel);
  // Only clear and scrambled channels get an icon; any other status draws none.
  const plat::ImagePtr& icon = scramble == zant::kScrambleClear       ? unlocked_
                               : scramble == zant::kScrambleScrambled ? locked_
                                                                      : plat::ImagePtr{};
  if (icon) {
    const plat::Rect ca = doc->getRect(section(), "ChannelCAStatusRect").value_or(plat::Rect{});
    // The CA rectangle is taken relative to the row's top-left corner.
    dc.drawImage(*icon, plat::Rect{row.left + ca.left, row.top + ca.top, row.left + ca.right, row.top + ca.bottom});
  }
  // The type column is drawn only when the skin declares more than two title columns.
  if (doc->getNumber(section(), "ChListTitleBarNum").value_or(0) > 2) {
    if (const char* key = typeKey(ChannelServiceType(channel))) {
      plat::Rect type = column(2);
      dc.drawText(context_.text ? context_.text(key) : plat::utf8ToUtf16(key), &type,
                  plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine);
    }
  }
}

}  // namespace tunora::windows
