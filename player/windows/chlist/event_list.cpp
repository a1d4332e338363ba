/*
 * Runs the programme list: a skinned top window with day buttons, a clock and a channel and date
 * header, over a child panel holding an owner list of one day's programmes and a column of record
 * and watch tick boxes. Each list row owns one programme reference, added by InsertProgrammesOfDay
 * through refill and released by clear. SetChannel, stepDay, Start and the engine events all end
 * in refill. The panel reads the list's top index at every paint and tap, so the box column and
 * the information-icon hit test stay level with the rows drawn by drawRow. Box looks are asked of
 * the scheduler at each paint, and a tap on a box adds or deletes a reservation and repaints.
 */
#include "windows/chlist/event_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "VexoEvents.h"
#include "controls/indicators.h"
#include "controls/info_bar.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/controls.h"
#include "plat/debug.h"
#include "plat/dialog.h"
#include "vexo/collection.h"
#include "windows/chlist/channel_session.h"
#include "windows/chlist/julian_day.h"
#include "windows/chlist/reference_rows.h"
#include "zant/scheduler.h"

namespace tunora::windows {

// The dialog resource text of this window (event_list.dlg).
std::string_view eventListResourceText();

namespace {

constexpr char kSection[] = "EvtlistWindow";
// Indexed by skin button number: button i is placed at "EvtListBtRect<i>" and sends kButtonIds[i],
// so Create clamps the skin's count to these four entries.
constexpr uint16_t kButtonIds[] = {evcmd::kNone, evcmd::kClose, evcmd::kPreviousDay, evcmd::kNextDay};

// Both the window and the panel store `this` as user data; the procs also compare the handle, so
// each handler sees only its own window's messages.
CEventListWnd* fromWindow(plat::Window w) { return reinterpret_cast<CEventListWnd*>(plat::userData(w)); }

// Only the first record of the event's time enumeration is used; an empty enumeration or a failed
// query gives null, so callers treat the event as having no time.
McPtr<IZantEventTime> firstTime(IZantProgramme* event) {
  McPtr<IZantEnum> times;
  if (!event || plat::failed(event->GetTimes(times.put())) || !times) return nullptr;
  IMcUnknown* item = nullptr;
  if (times->Next(1, &item, nullptr) != plat::S_OK || !item) return nullptr;
  auto time = mcQuery<IZantEventTime>(item);
  // mcQuery's result holds its own reference, so the enumerated item's reference is dropped here.
  item->Release();
  return time;
}

// Reads the title, or the description when `description` is set, into a fixed buffer; a failed
// call gives an empty string, and the text is cut at 1024 characters even if the buffer holds no
// terminator.
plat::String16 eventText(IZantProgramme* event, bool description) {
  char16_t buffer[1025] = {};
  if (!event) return {};
  const plat::Status st = description ? event->GetDescription(buffer, 1025) : event->GetTitle(buffer, 1025);
  if (plat::failed(st)) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, 1024));
}

// Zero-padded 24-hour time, e.g. 9:05 gives "09:05".
plat::String16 hhmm(const plat::SystemTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(t.hour), static_cast<int>(t.minute));
  return plat::utf8ToUtf16(text);
}

// Parsed once on first use; a parse error is only printed, and the dialog lookup in
// showInformation then finds nothing and shows no dialog.
const plat::DialogResources& resources() {
  static const plat::DialogResources parsed = [] {
    plat::DialogResources r;
    std::string error;
    if (plat::failed(plat::parseDialogResources(eventListResourceText(), &r, &error)))
      plat::debugPrintf("programme list dialogs: %s\n", error.c_str());
    return r;
  }();
  return parsed;
}

}  // namespace

plat::AcceleratorTable EventListAccelerators() {
  return plat::AcceleratorTable({
      plat::Accelerator{plat::kKeyRight, 0, evcmd::kNextDay},
      plat::Accelerator{plat::kKeyLeft, 0, evcmd::kPreviousDay},
      plat::Accelerator{plat::kKeyEscape, 0, evcmd::kEscape},
  });
}

// An event with no time record, or whose time cannot be read, has no start; such events are left
// out of every day's list.
std::optional<plat::SystemTime> EventStart(IZantProgramme* event) {
  auto time = firstTime(event);
  ZantTime t{};
  if (!time || plat::failed(time->GetStartTime(1, &t))) return std::nullopt;
  return t;
}

std::optional<plat::SystemTime> EventEnd(IZantProgramme* event) {
  auto time = firstTime(event);
  ZantTime t{};
  if (!time || plat::failed(time->GetEndTime(&t))) return std::nullopt;
  return t;
}

CEventListWnd::CEventListWnd(EventListContext context) : context_(std::move(context)) {}

// Teardown order matters: the timer, the accelerators and any drag are stopped while the window
// still exists, the row references are released while the list still exists, and the user data is
// zeroed before destruction so messages sent while the windows go away reach the default
// procedure.
CEventListWnd::~CEventListWnd() {
  if (window_) {
    plat::killTimer(window_, kMidnightTimer);
    if (registered_ && context_.unregisterAccelerators) context_.unregisterAccelerators(window_);
    drag_.cancel();
  }
  clear();
  if (channel_) channel_->Release();
  channel_ = nullptr;
  if (window_) {
    plat::setUserData(window_, 0);
    if (panel_) plat::setUserData(panel_, 0);
    plat::destroyWindow(window_);
  }
}

plat::Rect CEventListWnd::rect(const std::string& key) const {
  return context_.channelDocument ? context_.channelDocument->getRect(kSection, key).value_or(plat::Rect{})
                                  : plat::Rect{};
}

plat::FontPtr CEventListWnd::font(const char* key) const {
  if (!context_.commConfig) return nullptr;
  const bool japanese = context_.useJapaneseFont && context_.useJapaneseFont();
  return context_.commConfig->getFont(japanese ? "JapaneseFontConfig" : "FontConfig", key);
}

bool CEventListWnd::Create() {
  skin::SkinDocument* doc = context_.channelDocument;
  if (window_ || !doc) return false;
  controls::registerClassOnce(kEventListWindowClass, &CEventListWnd::windowProc,
                              plat::kClassDoubleClicks | plat::kClassRedrawOnResize);
  plat::CreateWindowParams p;
  p.className = kEventListWindowClass;
  p.style = plat::kStyleClipChildren;
  p.owner = context_.owner;
  window_ = plat::createWindow(p);
  if (!window_) return false;
  // From here on windowProc finds this object; messages sent during createWindow fell through to
  // the default procedure.
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(window_, &CEventListWnd::windowProc);

  // At most four buttons, since kButtonIds has four entries; a missing key gives none.
  const int32_t buttons = std::clamp(doc->getNumber(kSection, "EvtListBtNumt").value_or(0), 0, 4);
  for (int32_t i = 0; i < buttons; ++i) {
    const std::string n = std::to_string(i);
    const plat::Window b = controls::CreateSkinButton(window_, kButtonIds[i], rect("EvtListBtRect" + n));
    for (int s = 0; b && s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, controls::SkinPicturePath(doc, kSection, "EvtListBtImg" + n + std::to_string(s)));
  }
  if (context_.mainDocument) {
    clock_ = controls::CreateClock(window_, rect("EvtWndTimeRect"), context_.mainDocument);
    if (clock_) controls::SetClockStyle(clock_, font("DateDisplayFont"), 0xFFFFFF);
  }

  const plat::Rect view = rect("EvtListViewRect");
  panel_ = controls::CreatePlaceholderPanel(window_, view.left, view.top, view.width(), view.height());
  if (!panel_) return false;
  plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(panel_, &CEventListWnd::panelProc);
  const plat::Rect listRect = rect("EvtOwnListRect");
  list_ = controls::CreateOwnerList(panel_, listRect.left, listRect.top, listRect.width(), listRect.height());
  if (!list_) return false;
  bar_ = controls::CreateLineScrollBar(panel_, rect("EvtListScrolllBarRect"), 0, doc);
  // Kept at least 1 because visibleRows and tapList divide by it.
  rowHeight_ = std::max(doc->getNumber(kSection, "EvtlListRowHeight").value_or(48), 1);
  plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, rowHeight_);

  // Stored in a member because registerAccelerators receives its address; it must live until the
  // destructor unregisters it.
  accelerators_ = EventListAccelerators();
  if (context_.registerAccelerators) {
    context_.registerAccelerators(window_, &accelerators_);
    registered_ = true;
  }
  day_ = today();
  return true;
}

int64_t CEventListWnd::today() const {
  const plat::SystemTime now = LocalNow(offset_);
  return JulianDay(now.year, now.month, now.day);
}

// --- rows -------------------------------------------------------------------

int32_t CEventListWnd::rowCount() const { return reference_rows::count(list_); }

IZantProgramme* CEventListWnd::rowEvent(int32_t row) const { return reference_rows::at<IZantProgramme>(list_, row); }

void CEventListWnd::clear() {
  if (!list_) return;
  reference_rows::releaseAll<IZantProgramme>(list_);
}

// `at` starts at the list's current count, so rows are appended in the channel's enumeration
// order. Events whose start date is not `julianDay` are skipped by returning true (continue).
void InsertProgrammesOfDay(plat::Window list, uint32_t insertMessage, IZantChannel* channel, int64_t julianDay) {
  if (!list || !channel) return;
  McPtr<IZantEnum> events;
  if (plat::failed(channel->GetEvents(events.put())) || !events) return;
  int32_t at = reference_rows::count(list);
  forEachItem(events.get(), [&](IMcUnknown* item) {
    McPtr<IZantProgramme> event = mcQuery<IZantProgramme>(item);
    const auto start = EventStart(event.get());
    if (!event || !start || JulianDay(start->year, start->month, start->day) != julianDay) return true;
    // The detached reference passes to the list row, which clear releases later.
    IZantProgramme* held = event.detach();
    if (plat::sendMessage(list, insertMessage, static_cast<plat::WParam>(at),
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(held))) == controls::LB_ERR) {
      // A refused insert keeps no row, so the reference is released here and the enumeration
      // stops.
      held->Release();
      return false;
    }
    ++at;
    return true;
  });
}

// Old references are released first, so a refill never holds two copies of a row.
void CEventListWnd::refill() {
  clear();
  InsertProgrammesOfDay(list_, controls::OL_INSERT, channel_, day_);
  if (panel_) plat::invalidate(panel_);
}

// The same pointer, or another object with the same channel id, keeps the current list and
// reference. A new channel is AddRef'd before the old one is released; a null channel empties the
// list.
void CEventListWnd::SetChannel(IZantChannel* channel) {
  if (channel == channel_) return;
  const auto a = ChannelId(channel), b = ChannelId(channel_);
  if (channel && channel_ && a && a == b) return;
  if (channel) channel->AddRef();
  if (channel_) channel_->Release();
  channel_ = channel;
  refill();
  if (window_) plat::invalidate(window_);
}

void CEventListWnd::Start() {
  if (!window_) return;
  day_ = today();
  // The timer fires at the next local midnight and calls Start again, which re-arms it for the day
  // after.
  plat::setTimer(window_, kMidnightTimer, MillisecondsToMidnight(LocalNow(offset_)));
  refill();
  // Today opens at the programme on air (the first that has not ended).
  const int32_t n = rowCount();
  // Picks the first row whose end is not past; an event without an end counts as not ended. When
  // all have ended, no row is selected.
  for (int32_t i = 0; i < n; ++i)
    if (!ended(rowEvent(i))) {
      plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(i), 1);
      break;
    }
  plat::invalidate(window_);
}

void CEventListWnd::Show() {
  if (!window_) return;
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
}

void CEventListWnd::Hide() {
  if (!window_) return;
  plat::killTimer(window_, kMidnightTimer);
  drag_.cancel();
  plat::showWindow(window_, false);
}

void CEventListWnd::MoveTo(const plat::Rect& r) {
  if (!window_) return;
  // The background bitmap is rebuilt only when the size changes; a plain move keeps it.
  const bool resized = plat::windowRect(window_).size() != r.size();
  plat::moveWindow(window_, r);
  if (resized) buildBackground();
}

// The clock shows the background under it, so it is built once per size.
void CEventListWnd::buildBackground() {
  const plat::Rect client = plat::clientRect(window_);
  if (!background_.create(client.size())) return;
  // Black first, so a missing or transparent skin image still leaves a black background.
  background_.dc->fillRect(client, 0x000000);
  if (plat::ImagePtr img = controls::LoadSkinImage(context_.channelDocument, kSection, "EvtListBkImg"))
    background_.dc->drawImage(*img, client);
  if (clock_) controls::SetControlBackground(clock_, *background_.dc);
}

// The shown day wraps within today ± kDaysAround: with today = D, stepping forward from D+3 gives
// D+4, which is over D+3 and becomes D-3; stepping back from D-3 gives D+3.
void CEventListWnd::stepDay(int delta) {
  const int64_t now = today();
  int64_t next = day_ + delta;
  if (next < now - kDaysAround) next = now + kDaysAround;
  if (next > now + kDaysAround) next = now - kDaysAround;
  day_ = next;
  refill();
  plat::invalidate(window_);
}

// --- boxes ------------------------------------------------------------------

bool CEventListWnd::ended(IZantProgramme* event) const {
  // No end time, or a time that cannot be converted, counts as not ended, so such events keep
  // usable boxes.
  const auto end = EventEnd(event);
  if (!end) return false;
  const plat::SystemTime now = LocalNow(offset_);
  const auto endFt = plat::systemTimeToFileTime(*end);
  const auto nowFt = plat::systemTimeToFileTime(now);
  return endFt && nowFt && *endFt <= *nowFt;
}

// An existing reservation ticks only the box of its own type and disables the other. With none,
// the box is enabled only when IsReserved succeeds and answers 0; `answer` starts at 1 so a failed
// call leaves it disabled.
CEventListWnd::Box CEventListWnd::BoxFor(IZantProgramme* event, int box) const {
  Box disabled{false, true};
  if (!event || ended(event) || !context_.scheduler) return disabled;
  McPtr<IZanskRecord> record;
  if (plat::succeeded(context_.scheduler->FindReservation(event, record.put())) && record) {
    uint32_t type = 0;
    if (plat::failed(record->GetField(zansk::kFieldReservationType, &type, sizeof type))) return disabled;
    const uint32_t mine = box == kRecordBox ? zansk::kReservationRecord : zansk::kReservationWatch;
    if (type == mine) return Box{true, false};
    return disabled;
  }
  uint32_t answer = 1;
  if (plat::failed(context_.scheduler->IsReserved(event, &answer)) || answer != 0) return disabled;
  return Box{false, false};
}

// A reservation of this box's type is deleted; one of the other type is left alone; with none, one
// of this type is added when IsReserved answers 0. The panel is repainted so BoxFor shows the new
// state.
void CEventListWnd::toggle(IZantProgramme* event, int box) {
  if (!event || !context_.scheduler || !channel_ || ended(event)) return;
  const uint32_t type = box == kRecordBox ? zansk::kReservationRecord : zansk::kReservationWatch;
  McPtr<IZanskRecord> record;
  if (plat::succeeded(context_.scheduler->FindReservation(event, record.put())) && record) {
    uint32_t stored = 0;
    if (plat::succeeded(record->GetField(zansk::kFieldReservationType, &stored, sizeof stored)) && stored == type)
      context_.scheduler->DeleteReservation(event);
  } else {
    uint32_t answer = 1;
    if (plat::succeeded(context_.scheduler->IsReserved(event, &answer)) && answer == 0) {
      const plat::Status st = context_.scheduler->AddReservation(channel_, event, type);
      if (plat::failed(st)) plat::debugPrintf("programme list: AddReservation failed: %s\n", plat::statusName(st));
    }
  }
  if (panel_) plat::invalidate(panel_);
}

int32_t CEventListWnd::visibleRows() const {
  // A last row shown in part counts: it can be tapped.
  const int32_t byHeight = list_ ? (plat::clientRect(list_).height() + rowHeight_ - 1) / rowHeight_ : 0;
  return std::clamp(byHeight, 0, kMaxEventRows);
}

plat::Rect CEventListWnd::BoxRect(int32_t row, int box) const {
  const plat::Rect r = rect(box == kRecordBox ? "EvtListViewCkBoxRect0" : "EvtListViewCkBoxRect1");
  // Row n is the skin's box rectangle moved down n row heights: row 2 at 48 pixels moves it 96
  // pixels down.
  return plat::Rect{r.left, r.top + row * rowHeight_, r.right, r.bottom + row * rowHeight_};
}

plat::Rect CEventListWnd::InfoIconRect(int32_t row) const {
  const plat::Rect r = rect("EvtListViewIconRect");
  return plat::Rect{r.left, r.top + row * rowHeight_, r.right, r.bottom + row * rowHeight_};
}

// The tap is checked against each visible row's two boxes in turn; the first hit toggles, and an
// empty row ends the search.
void CEventListWnd::tapPanel(plat::Point p) {
  const int32_t top = static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETTOPINDEX));
  for (int32_t row = 0; row < visibleRows(); ++row) {
    IZantProgramme* event = rowEvent(top + row);
    if (!event) break;
    for (int box : {kRecordBox, kWatchBox})
      if (BoxRect(row, box).contains(p)) return toggle(event, box);
  }
}

void CEventListWnd::tapList(plat::Point p) {
  const int32_t top = static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETTOPINDEX));
  // The row under the tap counts from the list's top row, so after scrolling the tap reaches the
  // programme shown there.
  const int32_t row = p.y / rowHeight_;
  if (row < 0 || row >= visibleRows()) return;
  IZantProgramme* event = rowEvent(top + row);
  if (event && InfoIconRect(row).contains(p)) showInformation(event);
}

void CEventListWnd::showInformation(IZantProgramme* event) {
  const plat::DialogTemplate* dialog = resources().find(kProgramInfoDialog);
  if (!dialog) return;
  const plat::String16 text = eventText(event, true);
  plat::DialogParams p;
  p.dialog = dialog;
  p.resources = &resources();
  p.owner = window_;
  // Sets the dialog's text and font when it opens and ends it on the OK button; other messages go
  // to the dialog's default handling.
  p.proc = [&](plat::Window dlg, uint32_t message, plat::WParam wp, plat::LParam) {
    if (message == plat::kMsgInitDialog) {
      const plat::Window box = plat::dialogItem(dlg, kProgramInfoTextId);
      if (const plat::FontPtr f = font("EventInfoFont")) plat::multiline_edit::setFont(box, f);
      plat::setItemText(dlg, kProgramInfoTextId, text);
      return true;
    }
    if (message == plat::kMsgCommand && plat::commandId(wp) == kProgramInfoOkId) {
      plat::endDialog(dlg, plat::kIdOk);
      return true;
    }
    return false;
  };
  plat::runModalDialog(p);
}

// --- window -----------------------------------------------------------------

void CEventListWnd::onCommand(uint16_t id) {
  switch (id) {
    case evcmd::kPreviousDay:
      stepDay(-1);
      break;
    case evcmd::kNextDay:
      stepDay(+1);
      break;
    // Both the close button and the Escape key only hide the window; the list and channel stay.
    case evcmd::kClose:
    case evcmd::kEscape:
      Hide();
      break;
    default:
      break;
  }
}

bool CEventListWnd::Event(VexoEvent* event) {
  if (!event || !window_) return false;
  switch (event->type) {
    case VexoEventTimeChanged::kType: {
      const auto* e = static_cast<VexoEventTimeChanged*>(event);
      // The 64-bit offset is built from two 32-bit halves, each taken as unsigned: high 1 and low
      // 0 give 2^32.
      offset_ = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(e->GetHiOffset())) << 32) |
                                     static_cast<uint32_t>(e->GetLowOffset()));
      // Start takes up the new offset: today, the midnight timer, the rows and the selection are
      // all worked out again.
      Start();
      break;
    }
    case VexoEventProgramUpdate::kType: {
      auto* service = static_cast<IZantChannel*>(static_cast<VexoEventProgramUpdate*>(event)->GetService());
      // Only an update for the shown channel, by pointer or by channel id, refills the list.
      if (service && channel_ && (service == channel_ || ChannelId(service) == ChannelId(channel_))) refill();
      break;
    }
    case VexoEventScanEnd::kType:
    case VexoEventPlayerClosed::kType:
      // The channel objects of the old list go away: hold none of them.
      clear();
      if (channel_) channel_->Release();
      channel_ = nullptr;
      plat::invalidate(window_);
      break;
    default:
      break;
  }
  // The event is never consumed: every case returns false.
  return false;
}

void CEventListWnd::paintWindow() {
  controls::paintDoubleBuffered(window_, [this](plat::DeviceContext& dc) {
    const plat::Rect client = plat::clientRect(window_);
    skin::SkinDocument* doc = context_.channelDocument;
    // Falls back to black when no background has been built yet.
    if (background_)
      dc.copyFrom(client, *background_.dc, plat::Point{0, 0});
    else
      dc.fillRect(client, 0x000000);
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.setTextColor(0xFFFFFF);
    const uint32_t one = plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis;
    dc.selectFont(font("ChannelListChannelNameFont"));
    plat::Rect name = rect("EvtWndChTitleRect");
    dc.drawText(ChannelDisplayName(channel_), &name, one);
    // The shown day as YYYY-MM-DD, centred in its place.
    const CalendarDate date = DateOfJulianDay(day_);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    dc.selectFont(font("DateDisplayFont"));
    plat::Rect when = rect("EvtWndDateRect");
    dc.drawText(plat::utf8ToUtf16(text), &when, one | plat::text_format::kCenter);
    if (plat::ImagePtr play = controls::LoadSkinImage(doc, kSection, "EvtListSchPlayImg"))
      dc.drawImage(*play, rect("EvtListShuPlayRect"));
    if (plat::ImagePtr rec = controls::LoadSkinImage(doc, kSection, "EvtListSchRecImg"))
      dc.drawImage(*rec, rect("EvtListShuRecRect"));
  });
}

void CEventListWnd::paintPanel() {
  controls::paintDoubleBuffered(panel_, [this](plat::DeviceContext& dc) {
    dc.fillRect(plat::clientRect(panel_), 0x000000);
    const plat::Rect band = rect("EvtListViewCkBoxItemRect");
    const int32_t rows = visibleRows();
    // Each band is one pixel shorter than a row, leaving the gap that drawRow also leaves at each
    // row's bottom.
    for (int32_t row = 0; row < rows; ++row)
      dc.fillRect(plat::Rect{band.left, band.top + row * rowHeight_, band.right, band.top + (row + 1) * rowHeight_ - 1},
                  kEventRowColor);
    skin::SkinDocument* doc = context_.channelDocument;
    const int32_t top = static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETTOPINDEX));
    for (int32_t row = 0; row < rows; ++row) {
      IZantProgramme* event = rowEvent(top + row);
      if (!event) break;
      for (int box : {kRecordBox, kWatchBox}) {
        const Box look = BoxFor(event, box);
        // The picture key follows the box state: ticked and disabled gives
        // "EvtListViewCkBoxCImageDisable", unticked and enabled gives
        // "EvtListViewCkBoxImageNormal".
        const std::string key = std::string("EvtListViewCkBox") + (look.ticked ? "C" : "") + "Image" +
                                (look.disabled ? "Disable" : "Normal");
        if (plat::ImagePtr img = controls::LoadSkinImage(doc, kSection, key)) dc.drawImage(*img, BoxRect(row, box));
      }
    }
  });
}

void CEventListWnd::drawRow(const controls::ListDrawRecord& r) {
  plat::DeviceContext& dc = *r.item.dc;
  plat::Rect row = r.item.rect;
  // Leaves the one-pixel gap between rows that matches the panel's box bands.
  row.bottom -= 1;
  auto* event = reinterpret_cast<IZantProgramme*>(r.itemData);
  // The focus colour is used only for the current row that has an event.
  dc.fillRect(row, event && (r.item.state & controls::row_state::kCurrent) ? kEventFocusColor : kEventRowColor);
  if (!event) return;
  // Skin rectangles in this row are relative to the row's top-left corner.
  const auto at = [&](const char* key) {
    const plat::Rect k = rect(key);
    return plat::Rect{row.left + k.left, row.top + k.top, row.left + k.right, row.top + k.bottom};
  };
  if (plat::ImagePtr icon = controls::LoadSkinImage(context_.channelDocument, kSection, "EvtListViewInfoImage0"))
    dc.drawImage(*icon, at("EvtListViewIconRect"));
  dc.selectFont(font("EventListEventNameFont"));
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.setTextColor(0xFFFFFF);
  const uint32_t one = plat::text_format::kSingleLine | plat::text_format::kVCenter | plat::text_format::kEndEllipsis;
  // The time is drawn only when the event has a start; the name is drawn either way.
  if (const auto start = EventStart(event)) {
    plat::Rect time = at("EvtListViewEvtTimeRect");
    dc.drawText(hhmm(*start), &time, one);
  }
  plat::Rect name = at("EvtListViewEvtNameRect");
  dc.drawText(eventText(event, false), &name, one);
}

plat::LResult CEventListWnd::windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  CEventListWnd* self = fromWindow(w);
  if (!self || self->window_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handleWindow(message, wp, lp);
}

plat::LResult CEventListWnd::handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgPaint:
      paintWindow();
      return 0;
    case plat::kMsgEraseBackground:
      // Nonzero skips the erase; the double-buffered paint covers the whole client area.
      return 1;
    case plat::kMsgDrawItem:
      return controls::HandleSkinButtonDrawItem(window_, lp) ? 1 : 0;
    case plat::kMsgCommand:
      onCommand(plat::commandId(wp));
      return 0;
    case plat::kMsgTimer:
      if (wp == kMidnightTimer) Start();
      return 0;
    case plat::kMsgActivate:
      // Activation also goes on to the default procedure after enabling this window's keys.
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

plat::LResult CEventListWnd::panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  CEventListWnd* self = fromWindow(w);
  if (!self || self->panel_ != w) return plat::defaultWindowProc(w, message, wp, lp);
  return self->handlePanel(message, wp, lp);
}

plat::LResult CEventListWnd::handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp) {
  // The scroll message is still passed on below; the repaint only keeps the box band level with
  // the scrolled rows.
  if (message == plat::kMsgVScroll) plat::invalidate(panel_);  // the information band follows the rows
  if (auto passed = controls::PassListPanelMessage({panel_, list_, bar_}, message, wp, lp,
                                                   [this](const controls::ListDrawRecord& r) { drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint:
      paintPanel();
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case controls::OL_SCROLLED:
      plat::invalidate(panel_);
      return 0;
    case controls::OL_SELCHANGED: {
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      // A negative index changes no selection but still repaints.
      if (index >= 0) plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(index), 1);
      plat::invalidate(panel_);
      return 0;
    }
    case plat::kMsgMouseDown: {
      // The list sits at the panel's top-left and covers the information
      // band: presses there come from the list (its coordinates are the
      // panel's); the panel's own presses land on the box band beside it.
      const plat::Point p = plat::unpackPoint(lp);
      if (plat::windowRectInParent(list_).contains(p))
        tapList(p);
      else
        tapPanel(p);
      return 0;
    }
    default:
      break;
  }
  return plat::defaultWindowProc(panel_, message, wp, lp);
}

}  // namespace tunora::windows
