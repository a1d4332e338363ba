// The programme list beside the channel list: the events of one channel for
// one day (today - 3 .. today + 3), each with an information button that
// opens the "Program Information" dialog and two tick boxes (record, watch)
// that add and delete reservations in the scheduler.
//
// Skin: section "EvtlistWindow" of channelskin.xml (background, buttons
// 60000, 60001, 40030, 40033 by index, the channel, date and clock places,
// the column icons, the list view and its row geometry, the box pictures);
// the line scroll bar (control id 0) reads "ScrollBar" of the same document.
//
// Choices where the plain reading goes wrong:
// - Only the events that start on the shown day are listed (the whole
//   enumeration under every date would make the day buttons meaningless).
// - The panel reads the list's top row (LB_GETTOPINDEX) at every paint and
//   tap, so a tap after a page scroll or a scrolling selection reaches the
//   programme shown under the finger.
// - At most 17 rows are drawn and tapped, whatever the list height.
// - Without a scheduler the boxes show disabled and taps do nothing.
// - Start and end times are read through the event time interface's
//   date-time records, never by byte offset.
// - "Today" and the midnight timer use the same clock: local time plus the
//   time offset of the last time event.
// - The shown channel and every listed event are references of the window's
//   own, released on refill, hide, scan end, player closed and destruction.
// - The owner list covers the information band; the panel draws the tick-box
//   band beside it. Taps in the list arrive from the list (its client
//   coordinates), taps on the boxes on the panel.
// - The information dialog shows the description word-wrapped in a
//   read-only text in the dialogs' own font; a description longer than the
//   text area is cut (the platform has no multi-line edit yet).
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
#include "plat/input.h"
#include "plat/window.h"
#include "vexo/scheduler.h"
#include "zant/engine.h"

namespace tunora::windows {

inline constexpr char16_t kEventListWindowClass[] = u"EventListWndClass";
inline constexpr int32_t kMaxEventRows = 17;
inline constexpr int32_t kDaysAround = 3;
inline constexpr uint32_t kProgramInfoDialog = 146;
inline constexpr int32_t kProgramInfoTextId = 1017;
inline constexpr int32_t kProgramInfoOkId = 1063;
inline constexpr uintptr_t kMidnightTimer = 1;

namespace evcmd {
inline constexpr uint16_t kNone = 60000, kClose = 60001, kPreviousDay = 40030, kNextDay = 40033, kEscape = 40026;
}  // namespace evcmd

inline constexpr plat::ColorRef kEventRowColor = controls::skinColor(0x8B, 0x8F, 0x8C);
inline constexpr plat::ColorRef kEventFocusColor = controls::skinColor(0x5A, 0x8C, 0xCB);

// Keyboard table 141: Right 40033, Left 40030, Escape 40026.
plat::AcceleratorTable EventListAccelerators();

// The start or end time of an event (local, from its first time record).
std::optional<plat::SystemTime> EventStart(IZantProgramme* event);
std::optional<plat::SystemTime> EventEnd(IZantProgramme* event);

// Appends to `list` (with `insertMessage`: OL_INSERT or BL_INSERT), in the
// channel's order, one reference to each of its programmes that starts on
// `julianDay`; stops at the first insert the list refuses.
void InsertProgrammesOfDay(plat::Window list, uint32_t insertMessage, IZantChannel* channel, int64_t julianDay);

struct EventListContext {
  plat::Window owner;
  skin::SkinDocument* channelDocument = nullptr;  // "EvtlistWindow", "ScrollBar"
  skin::SkinDocument* mainDocument = nullptr;     // the clock's look; may be null
  skin::SkinDocument* commConfig = nullptr;       // fonts; may be null
  IVexoCmnScheduler* scheduler = nullptr;         // may be null
  std::function<bool()> useJapaneseFont;
  std::function<void(plat::Window, const plat::AcceleratorTable*)> registerAccelerators;
  std::function<void(plat::Window)> unregisterAccelerators;
  std::function<void(plat::Window)> activateAccelerators;
};

class CEventListWnd final : public VexoObject {
 public:
  // What a tick box shows.
  struct Box {
    bool ticked = false;
    bool disabled = true;
    friend bool operator==(const Box&, const Box&) = default;
  };
  enum BoxIndex : int { kRecordBox = 0, kWatchBox = 1 };

  explicit CEventListWnd(EventListContext context);
  ~CEventListWnd() override;

  bool Create();
  bool Event(VexoEvent* event) override;
  // Shows this channel's events (a new channel refills; the same keeps the list).
  void SetChannel(IZantChannel* channel);
  // Today again, the midnight timer re-armed, the list refilled.
  void Start();
  void Show();
  void Hide();
  void MoveTo(const plat::Rect& rect);

  plat::Window window() const { return window_; }
  plat::Window panel() const { return panel_; }
  plat::Window list() const { return list_; }
  int64_t today() const;
  int64_t shownDay() const { return day_; }
  int32_t rowCount() const;
  IZantProgramme* rowEvent(int32_t row) const;
  IZantChannel* channel() const { return channel_; }
  // The look of a box for an event now.
  Box BoxFor(IZantProgramme* event, int box) const;
  // Panel point of a row's box (for taps); the row counts from the top row.
  plat::Rect BoxRect(int32_t visibleRow, int box) const;
  plat::Rect InfoIconRect(int32_t visibleRow) const;  // list coordinates

 private:
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp);
  void onCommand(uint16_t id);
  void refill();
  void clear();
  void stepDay(int delta);
  void paintWindow();
  void buildBackground();
  void paintPanel();
  void drawRow(const controls::ListDrawRecord& record);
  void tapPanel(plat::Point panelPoint);
  void tapList(plat::Point listPoint);
  void toggle(IZantProgramme* event, int box);
  void showInformation(IZantProgramme* event);
  bool ended(IZantProgramme* event) const;
  plat::FontPtr font(const char* key) const;
  plat::Rect rect(const std::string& key) const;
  int32_t visibleRows() const;

  EventListContext context_;
  plat::Window window_, panel_, list_, bar_, clock_;
  controls::MemoryBitmap background_;  // the skin's background at the window's size
  plat::AcceleratorTable accelerators_;
  IZantChannel* channel_ = nullptr;  // one reference while shown
  int64_t day_ = 0;
  int64_t offset_ = 0;  // the clock's time offset (100 ns units)
  int32_t rowHeight_ = 48;
  bool registered_ = false;
  controls::WindowDrag drag_;
};

}  // namespace tunora::windows
