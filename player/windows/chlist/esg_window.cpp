/*
 * Builds the programme guide from four pieces. The top window holds an exit button and a panel,
 * and the panel holds a page scroll bar and a button list of today's programmes on the current
 * channel. A child video window blanks the video while the signal is weak, and a separate
 * information window shows one programme's title and description. Each window stores its object in
 * user data, and its procedure ignores the window once that is cleared. VexoESGWindow holds one
 * reference to its channel in channel_, and each row holds one programme reference, which clear()
 * releases; session events refetch the channel and refill the rows or drop all references.
 */
#include "windows/chlist/esg_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "VexoEvents.h"
#include "controls/info_bar.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "vexo/collection.h"
#include "windows/chlist/event_list.h"
#include "windows/chlist/julian_day.h"
#include "windows/chlist/reference_rows.h"

namespace tunora::windows {
namespace {

constexpr char kSection[] = "ChannellistWindow";

template <class T>
T* fromWindow(plat::Window w) {
  // User data is zero before Create sets it and after a destructor clears it, so the procedures
  // then get null.
  return reinterpret_cast<T*>(plat::userData(w));
}

plat::String16 programmeText(IZantProgramme* event, bool description) {
  // 1025 characters are read, but the length is bounded at 1024, so the text stays capped even
  // without a terminator.
  char16_t buffer[1025] = {};
  if (!event) return {};
  const plat::Status st = description ? event->GetDescription(buffer, 1025) : event->GetTitle(buffer, 1025);
  if (plat::failed(st)) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, 1024));
}

plat::FontPtr fontOf(const GuideContext& c, const char* key) {
  // Without commConfig there is no font, and the caller's selectFont gets null.
  if (!c.commConfig) return nullptr;
  // The same key is looked up in the Japanese or the plain font section, as the session asks.
  const bool japanese = c.session && c.session->useJapaneseFont();
  return c.commConfig->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", key);
}

plat::String16 textOf(const GuideContext& c, const char* key) {
  // Without a text function, the key itself is shown.
  return c.text ? c.text(key) : plat::utf8ToUtf16(key);
}

}  // namespace

// --- video window -------------------------------------------------------------

VexoESGVideoWindow::~VexoESGVideoWindow() {
  if (window_) {
    // Clearing user data first sends messages that arrive during destruction to the default
    // procedure.
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

bool VexoESGVideoWindow::Create(plat::Window parent, const plat::Rect& rect) {
  controls::registerClassOnce(kEsgVideoWindowClass, &VexoESGVideoWindow::proc);
  plat::CreateWindowParams p;
  p.className = kEsgVideoWindowClass;
  p.style = plat::kStyleChild | plat::kStyleVisible;
  p.rect = rect;
  p.parent = parent;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // User data is set before the procedure is swapped in, so the first message the procedure sees
  // finds the object.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(window_, &VexoESGVideoWindow::proc);
  // Only a PNG picture is taken for the low-signal look.
  const plat::String16 path = controls::SkinPicturePath(context_.mainDocument, "ControlPanelWindow", "CPWndLowSignalImg");
  // The test is an exact substring match on ".png"; any other path leaves image_ null, and the
  // weak-signal look is then plain black.
  if (path.find(u".png") != plat::String16::npos) image_ = controls::LoadSkinImage(context_.mainDocument, "ControlPanelWindow", "CPWndLowSignalImg");
  // A session mode of 2 starts the window in the weak-signal look, with the video hidden.
  if (context_.sessionMode && context_.sessionMode() == 2) {
    low_ = true;
    if (context_.showVideo) context_.showVideo(false);
    plat::invalidate(window_);
  }
  return true;
}

bool VexoESGVideoWindow::Event(VexoEvent* event) {
  if (!event || event->type != VexoEventSignalQuality::kType || !window_) return false;
  // The quality goes into the atomic quality_, and a posted message makes apply() run from the
  // window's message loop.
  quality_ = static_cast<int>(static_cast<VexoEventSignalQuality*>(event)->GetQuality());
  plat::postMessage(window_, kMsgApplySignalQuality, 0, 0);
  // Always false, whatever the event.
  return false;
}

void VexoESGVideoWindow::apply() {
  const int q = quality_.load();
  // This is hysteresis: only Quality2 enters the weak look and only Quality0 leaves it; any other
  // quality keeps the state and skips the repaint.
  if (q == VexoEventSignalQuality::Quality2 && !low_) {
    low_ = true;
    if (context_.showVideo) context_.showVideo(false);
  } else if (q == VexoEventSignalQuality::Quality0 && low_) {
    low_ = false;
    if (context_.showVideo) context_.showVideo(true);
  } else {
    return;
  }
  plat::invalidate(window_);
}

plat::LResult VexoESGVideoWindow::proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = fromWindow<VexoESGVideoWindow>(w);
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case kMsgApplySignalQuality:
      self->apply();
      return 0;
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(w, [self, w](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(w);
        dc.fillRect(client, 0x000000);
        // The picture covers the whole client area only in the weak look; otherwise the area stays
        // black.
        if (self->low_ && self->image_) dc.drawImage(*self->image_, client);
      });
      return 0;
    case plat::kMsgEraseBackground:
      // Returning 1 skips the default erase, because paint fills the whole client area.
      return 1;
    case plat::kMsgMouseUp:
      // A click anywhere in the video area asks for the main window.
      VexoObject::PostEvent(new VexoEventShowMainWindow());
      return 0;
    default:
      return plat::defaultWindowProc(w, message, wp, lp);
  }
}

// --- information window -------------------------------------------------------

VexoESGEventInfoWindow::~VexoESGEventInfoWindow() {
  if (window_) {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

bool VexoESGEventInfoWindow::Create() {
  skin::SkinDocument* doc = context_.mainDocument;
  if (!doc) return false;
  controls::registerClassOnce(kEsgInfoWindowClass, &VexoESGEventInfoWindow::proc);
  plat::CreateWindowParams p;
  p.className = kEsgInfoWindowClass;
  p.style = plat::kStyleClipChildren;
  p.owner = context_.owner;
  // The rect is empty when the skin has none; ShowEvent places the window again each time.
  p.rect = doc->getRect(kSection, "EvtInfoBkImgRect").value_or(plat::Rect{});
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(window_, &VexoESGEventInfoWindow::proc);
  // The exit button sits in the top-right corner at the guide's exit size.
  const plat::Rect exit = doc->getRect(kSection, "ExitButtonRect").value_or(plat::Rect{});
  const plat::Rect client = plat::clientRect(window_);
  const plat::Window b = controls::CreateSkinButton(
      window_, kInfoExitId, plat::Rect::fromXYWH(client.right - exit.width() - 8, 8, exit.width(), exit.height()));
  // The loop does nothing when the button could not be made; state s takes "ExitButtonImage"
  // followed by s.
  for (int s = 0; b && s < controls::kSkinButtonStates; ++s)
    controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(doc, kSection, "ExitButtonImage" + std::to_string(s)));
  return true;
}

void VexoESGEventInfoWindow::ShowEvent(IZantProgramme* event) {
  if (!window_) return;
  plat::setWindowText(window_, textOf(context_, "/ESGWindow/Title"));
  eventLabel_ = VexoESGWindow::EventLabel(event);
  infoLabel_ = programmeText(event, true);
  // The window exists only when Create found the document, so mainDocument is non-null here. The
  // skin rect is in the owner's client coordinates and is turned into screen coordinates when
  // there is an owner.
  if (auto r = context_.mainDocument->getRect(kSection, "EvtInfoBkImgRect")) {
    const plat::Point at = context_.owner ? plat::clientToScreen(context_.owner, plat::Point{r->left, r->top})
                                          : plat::Point{r->left, r->top};
    plat::moveWindow(window_, plat::Rect::fromXYWH(at.x, at.y, r->width(), r->height()));
  }
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  plat::invalidate(window_);
}

void VexoESGEventInfoWindow::Hide() {
  if (window_) plat::showWindow(window_, false);
}

void VexoESGEventInfoWindow::paint() {
  controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
    skin::SkinDocument* doc = context_.mainDocument;
    const plat::Rect client = plat::clientRect(window_);
    dc.fillRect(client, 0x000000);
    // The background is loaded on every paint; without it the black fill shows.
    if (plat::ImagePtr img = controls::LoadSkinImage(doc, kSection, "EvtInfoBkImg")) dc.drawImage(*img, client);
    const auto c = doc->getColor(kSection, "EvtInfoTextColor");
    // The text is white when the skin gives no colour.
    dc.setTextColor(c ? controls::skinColor(c->red, c->green, c->blue) : 0xFFFFFF);
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.selectFont(fontOf(context_, "EventListEventNameFont"));
    plat::Rect title = doc->getRect(kSection, "EvtInfoWindowEvtRect").value_or(plat::Rect{});
    dc.drawText(eventLabel_, &title,
                plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis);
    dc.selectFont(fontOf(context_, "EventInfoFont"));
    plat::Rect info = doc->getRect(kSection, "EvtInfoWindowEvtInfoRect").value_or(plat::Rect{});
    // The description wraps over several lines inside its rect, unlike the single-line title.
    dc.drawText(infoLabel_, &info, plat::text_format::kWordBreak);
  });
}

plat::LResult VexoESGEventInfoWindow::proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = fromWindow<VexoESGEventInfoWindow>(w);
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  switch (message) {
    case plat::kMsgPaint:
      self->paint();
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgDrawItem:
      // Owner-drawn skin buttons draw themselves here; 1 reports that the item was drawn.
      return controls::HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    case plat::kMsgCommand:
      if (plat::commandId(wp) == kInfoExitId) self->Hide();
      return 0;
    default:
      return plat::defaultWindowProc(w, message, wp, lp);
  }
}

// --- guide ------------------------------------------------------------------

VexoESGWindow::VexoESGWindow(GuideContext context) : context_(std::move(context)) {}

VexoESGWindow::~VexoESGWindow() {
  // Teardown runs in this order: the video child goes first, rows are released while list_ still
  // exists, then the channel reference, and both windows' user data is cleared before they are
  // destroyed.
  video_.reset();
  clear();
  releaseChannel();
  if (window_) {
    plat::setUserData(window_, 0);
    if (panel_) plat::setUserData(panel_, 0);
    plat::destroyWindow(window_);
  }
}

plat::Rect VexoESGWindow::rect(const std::string& key) const {
  return context_.mainDocument ? context_.mainDocument->getRect(kSection, key).value_or(plat::Rect{}) : plat::Rect{};
}

bool VexoESGWindow::Create() {
  skin::SkinDocument* doc = context_.mainDocument;
  // A second Create, or a missing document, fails without building anything.
  if (window_ || !doc) return false;
  controls::registerClassOnce(kEsgWindowClass, &VexoESGWindow::windowProc);
  plat::CreateWindowParams p;
  p.className = kEsgWindowClass;
  p.style = plat::kStyleClipChildren;
  p.owner = context_.owner;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(window_, &VexoESGWindow::windowProc);

  const plat::Window exit = controls::CreateSkinButton(window_, kGuideExitId, rect("ExitButtonRect"));
  for (int s = 0; exit && s < controls::kSkinButtonStates; ++s)
    controls::SetSkinButtonImage(exit, s, controls::SkinPicturePath(doc, kSection, "ExitButtonImage" + std::to_string(s)));
  const plat::Rect rich = rect("EvtRichListRect");
  // Messages for the list and the bar reach handlePanel through this panel's procedure.
  panel_ = controls::CreatePlaceholderPanel(window_, rich.left, rich.top, rich.width(), rich.height());
  if (!panel_) return false;
  plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(panel_, &VexoESGWindow::panelProc);
  bar_ = controls::CreatePageScrollBar(panel_, rect("EvtListScrolllBarRect"), kGuideScrollBarId, doc);
  const plat::Rect listRect = rect("EvtOwnerListRect");
  list_ = controls::CreateButtonList(panel_, listRect.left, listRect.top, listRect.width(), listRect.height(),
                                     kGuideFirstRowId, doc);
  if (!list_) return false;
  // The scroll bar text is set only when the bar was made; the offset defaults to 0.
  if (bar_)
    controls::SetPageScrollBarText(bar_, doc->getNumber(kSection, "EvtListScrolllBarTextOffset").value_or(0),
                                   fontOf(context_, "EventListEventNameFont"));
  // At least one line per row, with a row gap of 0 by default, and a row height of at least 1 that
  // defaults to 48.
  controls::SetButtonListLayout(list_, std::max(doc->getNumber(kSection, "EvtOwnerListLineNum").value_or(1), 1),
                                doc->getNumber(kSection, "EvtOwnerListRowGap").value_or(0));
  plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0,
                    std::max(doc->getNumber(kSection, "EvtListRowHeight").value_or(48), 1));
  controls::SetButtonListTextFormat(list_, plat::text_format::kSingleLine | plat::text_format::kVCenter |
                                               plat::text_format::kEndEllipsis);
  const plat::FontPtr rowFont = fontOf(context_, "EventListEventNameFont");
  // Rows are walked until ButtonListRow returns null; with no font the buttons keep their own.
  for (int32_t row = 0;; ++row) {
    const plat::Window b = controls::ButtonListRow(list_, row);
    if (!b) break;
    if (rowFont) controls::SetSkinButtonFont(b, rowFont);
  }
  // A failure here is not checked: ShowEvent and Hide do nothing while the info window is missing.
  info_.Create();
  video_ = std::make_unique<VexoESGVideoWindow>(context_);
  // The guide works without video when the child cannot be made.
  if (!video_->Create(window_, rect("EvtVideoRect"))) video_.reset();
  return true;
}

plat::String16 VexoESGWindow::EventLabel(IZantProgramme* event) {
  const plat::String16 name = programmeText(event, false);
  // With a start time 9:05 and title "News" the label is "09:05 News"; without a start time it is
  // the bare title.
  const auto start = EventStart(event);
  if (!start) return name;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d ", static_cast<int>(start->hour), static_cast<int>(start->minute));
  return plat::utf8ToUtf16(text) + name;
}

int32_t VexoESGWindow::rowCount() const { return reference_rows::count(list_); }

IZantProgramme* VexoESGWindow::rowEvent(int32_t row) const { return reference_rows::at<IZantProgramme>(list_, row); }

void VexoESGWindow::clear() {
  if (!list_) return;
  reference_rows::releaseAll<IZantProgramme>(list_);
}

void VexoESGWindow::releaseChannel() {
  // channel_ is a raw pointer that owns exactly one reference while set.
  if (channel_) channel_->Release();
  channel_ = nullptr;
}

void VexoESGWindow::followCurrentChannel() {
  releaseChannel();
  if (!context_.session) return;
  // detach moves the session's reference into channel_, so releaseChannel balances it; without a
  // current channel channel_ stays null.
  channel_ = context_.session->currentChannel().detach();
}

void VexoESGWindow::refill() {
  clear();
  if (!list_ || !channel_) return;
  const plat::SystemTime now = LocalNow(0);
  // Only the programmes of today's local Julian day are inserted, and each row holds a reference
  // that clear() releases.
  InsertProgrammesOfDay(list_, controls::BL_INSERT, channel_, JulianDay(now.year, now.month, now.day));
  // The row chosen before stays chosen; a new showing starts at the
  // programme on air (row 0 when every one has ended).
  if (current_ < 0 || current_ >= rowCount()) {
    current_ = 0;
    const auto nowFt = plat::systemTimeToFileTime(now);
    for (int32_t i = 0; i < rowCount(); ++i) {
      const auto end = EventEnd(rowEvent(i));
      const auto endFt = end ? plat::systemTimeToFileTime(*end) : std::nullopt;
      if (endFt && nowFt && *endFt > *nowFt) {
        current_ = i;
        break;
      }
    }
  }
  // A kept or chosen row is selected only when rows exist.
  if (rowCount() > 0) plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(current_), 1);
  if (window_) plat::invalidate(window_);
}

void VexoESGWindow::SelectRow(int32_t index) {
  // Out-of-range rows are ignored, so the info window is not shown.
  if (index < 0 || index >= rowCount()) return;
  current_ = index;
  plat::sendMessage(list_, controls::BL_SELECT, static_cast<plat::WParam>(index), 1);
  // The row's programme is handed over without a reference added; ShowEvent only reads its title,
  // start and description.
  info_.ShowEvent(rowEvent(index));
}

void VexoESGWindow::SetRect(const plat::Rect& r) {
  if (window_) plat::moveWindow(window_, r);
}

plat::Rect VexoESGWindow::GetRect() const { return window_ ? plat::windowRect(window_) : plat::Rect{}; }

void VexoESGWindow::Show() {
  if (!window_) return;
  // The rows are cleared before showing and -1 is set after, so refill picks the programme on air
  // for the new showing rather than an old row.
  clear();
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
  followCurrentChannel();
  current_ = -1;
  refill();
}

void VexoESGWindow::Hide() {
  info_.Hide();
  if (window_) plat::showWindow(window_, false);
  // The owner repaints the area the guide uncovered.
  if (context_.owner) plat::invalidate(context_.owner);
}

bool VexoESGWindow::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  switch (event->type) {
    case VexoEventServiceChanged::kType:
      // The refill runs even while hidden and keeps current_, so the chosen row stays when it is
      // still in range.
      followCurrentChannel();
      refill();
      break;
    case VexoEventScanEnd::kType:
      // The old channel objects go away; a hidden guide keeps none of them.
      clear();
      releaseChannel();
      if (plat::isWindowVisible(window_)) {
        followCurrentChannel();
        refill();
      }
      break;
    case VexoEventPlayerClosed::kType:
      clear();
      // After the player closes, no channel or programme reference is kept.
      releaseChannel();
      break;
    case VexoEventLanguageChanged::kType:
      plat::invalidate(window_);
      break;
    default:
      break;
  }
  // The guide never consumes an event.
  return false;
}

void VexoESGWindow::drawRow(const controls::ListDrawRecord& r) {
  const plat::Window button = r.item.window;
  // itemData is the programme pointer the row holds, with no reference added.
  auto* event = reinterpret_cast<IZantProgramme*>(r.itemData);
  controls::SetSkinButtonText(button, event ? programmeText(event, false) : plat::String16{});
  plat::String16 time;
  if (const auto start = event ? EventStart(event) : std::nullopt) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(start->hour), static_cast<int>(start->minute));
    time = plat::utf8ToUtf16(text);
  }
  // The time goes into the index text area of skin section "BtnOwnList" followed by the first row
  // id; without that rect no time is shown.
  if (auto rect = context_.mainDocument->getRect("BtnOwnList" + std::to_string(kGuideFirstRowId), "ListBtnIndexTextRect"))
    controls::SetSkinButtonIndexText(button, time, *rect);
  plat::DrawItemRecord look = r.item;
  // The current row is drawn with the selected look.
  if (look.state & controls::row_state::kCurrent) look.state |= plat::draw_item_state::kSelected;
  controls::DrawSkinButton(look, button);
}

plat::LResult VexoESGWindow::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = fromWindow<VexoESGWindow>(w);
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handleWindow(message, wp, lp);
}

plat::LResult VexoESGWindow::handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(window_);
        dc.fillRect(client, 0x000000);
        if (plat::ImagePtr img = controls::LoadSkinImage(context_.mainDocument, kSection, "ChListBkImg"))
          dc.drawImage(*img, client);
        dc.setBackgroundMode(plat::BackgroundMode::Transparent);
        dc.setTextColor(0xFFFFFF);
        dc.selectFont(fontOf(context_, "MainWindowChannelNameFont"));
        plat::Rect title = rect("ChannelListTitleRect");
        plat::String16 text = textOf(context_, "/ESGWindow/Title");
        // The title is the localized guide title, then two spaces and the channel's name when
        // there is a channel.
        if (channel_) text += u"  " + ChannelDisplayName(channel_);
        dc.drawText(text, &title, plat::text_format::kSingleLine | plat::text_format::kVCenter |
                                      plat::text_format::kEndEllipsis);
      });
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(window_, lp) ? 1 : 0;
    case plat::kMsgCommand:
      if (plat::commandId(wp) == kGuideExitId) Hide();
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(window_, message, wp, lp);
}

plat::LResult VexoESGWindow::panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = fromWindow<VexoESGWindow>(w);
  if (!self || self->panel_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handlePanel(message, wp, lp);
}

plat::LResult VexoESGWindow::handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp) {
  // List and scroll-bar traffic goes to the shared helper first, and its answer is returned when
  // it handled the message.
  if (auto passed = controls::PassListPanelMessage({panel_, list_, bar_}, message, wp, lp,
                                                   [this](const controls::ListDrawRecord& r) { drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(panel_, [this](plat::DeviceContext& dc) {
        dc.fillRect(plat::clientRect(panel_), controls::skinColor(9, 14, 26));
      });
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case controls::BL_ROWCLICKED:
      // lp carries the index of the clicked row.
      SelectRow(static_cast<int32_t>(lp));
      return 0;
    default:
      break;
  }
  return plat::defaultWindowProc(panel_, message, wp, lp);
}

}  // namespace tunora::windows
