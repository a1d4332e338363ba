// The programme list: day numbers, the shown day and its midnight step, the
// tick boxes against a scheduler double and taps against the real scheduler
// service on the simulated engine. Pictures: evtlist_*.png.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "VexoEvents.h"
#include "chlist_fixture.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "plat/controls.h"
#include "plat/dialog.h"
#include "vexo/cmn_factories.h"
#include "windows/chlist/event_list.h"
#include "windows/chlist/julian_day.h"
#include "zant/scheduler.h"

namespace tunora::windows {
namespace {

// Each case is checked in both directions: date to day number and day number back to date.
TEST(JulianDayTest, CalendarChangesAndLeapYears) {
  struct Case {
    CalendarDate date;
    int64_t day;
  };
  // 1582-10-04 and 1582-10-15 get consecutive numbers, so the conversion must switch calendars
  // between them. Year -4712 gives day 0, so negative years are accepted.
  const Case cases[] = {
      {{1582, 10, 4}, 2299160},  {{1582, 10, 15}, 2299161}, {{2000, 1, 1}, 2451545},
      {{1858, 11, 17}, 2400001}, {{2026, 1, 1}, 2461042},   {{-4712, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JulianDay(c.date.year, c.date.month, c.date.day), c.day) << c.date.year;
    EXPECT_EQ(DateOfJulianDay(c.day), c.date) << c.day;
  }
  // Adjacent days across the ends of February.
  struct Pair {
    CalendarDate before, after;
  };
  const Pair pairs[] = {
      {{1900, 2, 28}, {1900, 3, 1}},  // 1900 is no leap year
      {{2000, 2, 29}, {2000, 3, 1}},  // 2000 is
      {{2024, 2, 29}, {2024, 3, 1}},
      {{2023, 12, 31}, {2024, 1, 1}},
  };
  // Each pair must be exactly one day apart. This covers February in a century non-leap year, in a
  // 400-year leap year, in an ordinary leap year, and across a year end.
  for (const Pair& p : pairs)
    EXPECT_EQ(JulianDay(p.after.year, p.after.month, p.after.day), JulianDay(p.before.year, p.before.month, p.before.day) + 1)
        << p.before.year;
  // Round trip of 29 February: the day number must convert back to the same date.
  EXPECT_EQ(DateOfJulianDay(JulianDay(2000, 2, 29)), (CalendarDate{2000, 2, 29}));
}

TEST(JulianDayTest, TodayFollowsTheClockOffsetAcrossMidnight) {
  // 2026-01-01 23:50 local (JST).
  plat::VirtualClock clock(plat::unixMsToFileTime(1'767'279'000'000LL), 540);
  plat::ScopedClock scoped{clock};
  const plat::SystemTime now = LocalNow(0);
  ASSERT_EQ(now.hour, 23);
  EXPECT_EQ(JulianDay(now.year, now.month, now.day), JulianDay(2026, 1, 1));
  // Twenty minutes in file-time units: 20 × 60 seconds times kFileTimePerSecond.
  const int64_t twentyMinutes = 20LL * 60 * plat::kFileTimePerSecond;
  // 23:50 plus 20 minutes is 00:10, so the day number must move to the next day.
  const plat::SystemTime later = LocalNow(twentyMinutes);
  EXPECT_EQ(JulianDay(later.year, later.month, later.day), JulianDay(2026, 1, 2));
  // From 23:50, midnight is 10 minutes away: 10 × 60 × 1000 = 600000 ms.
  EXPECT_EQ(MillisecondsToMidnight(now), 10u * 60 * 1000);
}

// A scheduler that answers as the test says: a reservation type per
// programme id, and the IsReserved answer for programmes without one.
class FakeScheduler final : public McObject<IVexoCmnScheduler> {
 public:
  // Each map entry is one reservation, keyed by programme id. IsReserved answers 1 for an id in
  // the map, and isReservedAnswer for any other id.
  std::map<uint32_t, uint32_t> reserved;  // programme id -> type
  Status isReservedResult = plat::S_OK;
  uint32_t isReservedAnswer = 0;
  int adds = 0, deletes = 0;

  // A second add for the same id overwrites the stored type. Every call is counted in `adds`.
  Status AddReservation(IZantChannel*, IZantProgramme* p, uint32_t type) override {
    ++adds;
    reserved[id(p)] = type;
    return plat::S_OK;
  }
  Status DeleteRecord(IZanskRecord*, uint32_t) override { return plat::E_NOTIMPL; }
  Status DeleteReservation(IZantProgramme* p) override {
    ++deletes;
    // erase returns how many entries it removed, so deleting a programme without a reservation
    // gives E_FAIL.
    return reserved.erase(id(p)) ? plat::S_OK : plat::E_FAIL;
  }
  Status FindReservation(IZantProgramme* p, IZanskRecord** out) override;
  Status GetRecord(uint32_t, IZanskRecord**) override { return plat::E_FAIL; }
  // A failing isReservedResult is returned before `answer` is written.
  Status IsReserved(IZantProgramme* p, uint32_t* answer) override {
    if (plat::failed(isReservedResult)) return isReservedResult;
    *answer = reserved.count(id(p)) ? 1 : isReservedAnswer;
    return plat::S_OK;
  }
  Status Start() override { return plat::S_OK; }
  Status Stop() override { return plat::S_OK; }
  Status Advise(IMcUnknown*, IZantMediaEventSink*) override { return plat::S_OK; }
  Status Unadvise(IMcUnknown*, IZantMediaEventSink*) override { return plat::S_OK; }
  IZanskEventScheduler* GetEventScheduler() override { return nullptr; }
  IZanskChannelDatabase* GetChannelDatabase() override { return nullptr; }
  IZanskReminderDialog* GetReminderDialog() override { return nullptr; }
  Status ReplaceChannels(IZantEnum*) override { return plat::S_OK; }

  // A null programme, or one whose GetId fails, maps to id 0.
  static uint32_t id(IZantProgramme* p) {
    uint32_t v = 0;
    if (p) p->GetId(&v);
    return v;
  }
};

// A stored reservation: its type field only.
class FakeRecord final : public McObject<IZanskRecord> {
 public:
  explicit FakeRecord(uint32_t type) : type_(type) {}
  Status SetField(uint32_t, const void*, uint32_t) override { return plat::E_NOTIMPL; }
  // Only the reservation type field is answered. A buffer smaller than the stored uint32_t gives
  // E_INVALIDARG, and any other field gives E_FAIL.
  Status GetField(uint32_t field, void* buffer, uint32_t size) override {
    if (field != zansk::kFieldReservationType) return plat::E_FAIL;
    if (size < sizeof type_) return plat::E_INVALIDARG;
    std::memcpy(buffer, &type_, sizeof type_);
    return plat::S_OK;
  }
  Status GetId(uint32_t* id) override {
    *id = 1;
    return plat::S_OK;
  }
  Status GetKind(uint32_t* kind) override {
    *kind = 1;
    return plat::S_OK;
  }

 private:
  uint32_t type_;
};

// Defined after FakeRecord because it builds one. It hands back a new record carrying the stored
// type, or E_FAIL when the programme has no entry.
Status FakeScheduler::FindReservation(IZantProgramme* p, IZanskRecord** out) {
  auto it = reserved.find(id(p));
  if (it == reserved.end()) return plat::E_FAIL;
  *out = (new FakeRecord(it->second))->exposed();
  return plat::S_OK;
}

class EventListTest : public testing::LiveSessionTest {
 protected:
  // The window goes first, then the real scheduler it may use, then the session.
  void TearDown() override {
    wnd_.reset();
    realScheduler_.reset();
    testing::LiveSessionTest::TearDown();
  }
  // The window is created and placed before the session opens. It then gets the second channel of
  // the session's list, is started and shown, and pending messages are pumped so its rows are
  // filled.
  void make(IVexoCmnScheduler* scheduler, skin::SkinDocument* commConfig = nullptr) {
    EventListContext c;
    c.channelDocument = ui.doc(skin::SkinDoc::Channel);
    c.mainDocument = ui.doc(skin::SkinDoc::Main);
    c.commConfig = commConfig ? commConfig : ui.doc(skin::SkinDoc::CommConfig);
    c.scheduler = scheduler;
    c.useJapaneseFont = [] { return true; };
    wnd_ = std::make_unique<CEventListWnd>(c);
    ASSERT_TRUE(wnd_->Create());
    wnd_->MoveTo(plat::Rect{0, 0, 800, 480});
    ASSERT_NO_FATAL_FAILURE(openLive());
    McPtr<IZantEnum> all;
    ASSERT_EQ(session_->GetChannelList(all.put()), plat::S_OK);
    all->Skip(1);  // NHK, a TV channel with a full schedule
    IMcUnknown* item = nullptr;
    ASSERT_EQ(all->Next(1, &item, nullptr), plat::S_OK);
    // The enumerator's item is released once the channel interface has been taken from it.
    // channel_ keeps the channel for the test.
    channel_ = mcQuery<IZantChannel>(item);
    item->Release();
    wnd_->SetChannel(channel_.get());
    wnd_->Start();
    wnd_->Show();
    plat::pumpPendingMessages();
  }
  // Sends a command to the window and pumps, so that any refill it posts has run before the caller
  // checks.
  void command(uint16_t id) {
    plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(id, 0), 0);
    plat::pumpPendingMessages();
  }
  // The first row whose event has ended, and the first that has not.
  int32_t firstRow(bool endedRows) {
    const plat::SystemTime now = LocalNow(0);
    const auto nowFt = plat::systemTimeToFileTime(now).value();
    for (int32_t i = 0; i < wnd_->rowCount(); ++i) {
      const auto end = plat::systemTimeToFileTime(EventEnd(wnd_->rowEvent(i)).value()).value();
      if ((end <= nowFt) == endedRows) return i;
    }
    return -1;
  }
  // Taps a box of a row (scrolled into view first) on the screen.
  void tapBox(int32_t row, int box) {
    const int32_t top = static_cast<int32_t>(plat::sendMessage(wnd_->list(), controls::LB_GETTOPINDEX));
    const plat::Rect r = wnd_->BoxRect(row - top, box);
    const plat::Point at = plat::clientToScreen(wnd_->panel(), plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    plat::injectTap(at);
    plat::pumpPendingMessages();
  }

  std::unique_ptr<CEventListWnd> wnd_;
  McPtr<IZantChannel> channel_;
  McPtr<IVexoCmnScheduler> realScheduler_;
};

TEST_F(EventListTest, DaysWrapWithinThreeDaysAndMidnightAdvances) {
  // adopt keeps the scheduler's creation reference, and the window gets the raw interface through
  // exposed().
  auto scheduler = McPtr<FakeScheduler>::adopt(new FakeScheduler);
  ASSERT_NO_FATAL_FAILURE(make(scheduler->exposed()));
  const int64_t today = wnd_->today();
  EXPECT_EQ(wnd_->shownDay(), today);
  EXPECT_GT(wnd_->rowCount(), 3);
  // Every listed event starts on the shown day.
  for (int32_t i = 0; i < wnd_->rowCount(); ++i) {
    const auto start = EventStart(wnd_->rowEvent(i)).value();
    EXPECT_EQ(JulianDay(start.year, start.month, start.day), today) << i;
  }
  struct Step {
    uint16_t command;
    int64_t day;
  };
  // Three steps back reach today − 3. A fourth wraps to today + 3, and a step forward from there
  // wraps back to today − 3. The shown day stays within the seven days from today − 3 to today +
  // 3.
  const Step steps[] = {{evcmd::kPreviousDay, today - 1}, {evcmd::kPreviousDay, today - 2},
                        {evcmd::kPreviousDay, today - 3}, {evcmd::kPreviousDay, today + 3},
                        {evcmd::kNextDay, today - 3},     {evcmd::kNextDay, today - 2}};
  for (const Step& s : steps) {
    command(s.command);
    EXPECT_EQ(wnd_->shownDay(), s.day);
    EXPECT_GT(wnd_->rowCount(), 0);
  }
  // Midnight: the timer shows the new today without user action.
  const plat::SystemTime now = LocalNow(0);
  // Moves the clock 10 ms past midnight, so the window's timer fires during the pump and today and
  // the shown day both advance.
  clock_.advance(MillisecondsToMidnight(now) + 10);
  plat::pumpPendingMessages();
  EXPECT_EQ(wnd_->today(), today + 1);
  EXPECT_EQ(wnd_->shownDay(), today + 1);
}

TEST_F(EventListTest, BoxesFollowTheScheduler) {
  auto scheduler = McPtr<FakeScheduler>::adopt(new FakeScheduler);
  ASSERT_NO_FATAL_FAILURE(make(scheduler->exposed()));
  // The test needs both an ended and a not-yet-ended row on today's list.
  const int32_t past = firstRow(true), future = firstRow(false);
  ASSERT_GE(past, 0);
  ASSERT_GE(future, 0);
  IZantProgramme* event = wnd_->rowEvent(future);
  using Box = CEventListWnd::Box;
  // A Box is {ticked, disabled}: `ticked` is ticked and enabled, `free` is unticked and enabled,
  // and `off` is disabled.
  const Box ticked{true, false}, free{false, false}, off{false, true};
  struct Case {
    const char* what;
    std::optional<uint32_t> type;  // reservation of the event
    Status isReserved;
    uint32_t answer;
    Box record, watch;
  };
  // A record reservation ticks the record box and disables the watch box, and a watch reservation
  // does the reverse. An unknown type, an IsReserved answer of 1 or a failing IsReserved disables
  // both. Only a free event leaves both boxes usable.
  const Case cases[] = {
      {"record reservation", zansk::kReservationRecord, plat::S_OK, 0, ticked, off},
      {"watch reservation", zansk::kReservationWatch, plat::S_OK, 0, off, ticked},
      {"other reservation type", 7u, plat::S_OK, 0, off, off},
      {"free", std::nullopt, plat::S_OK, 0, free, free},
      {"overlapping another", std::nullopt, plat::S_OK, 1, off, off},
      {"IsReserved fails", std::nullopt, plat::E_FAIL, 0, off, off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scheduler's state is reset for each case, so earlier cases leave no reservation behind.
    scheduler->reserved.clear();
    if (c.type) scheduler->reserved[FakeScheduler::id(event)] = *c.type;
    scheduler->isReservedResult = c.isReserved;
    scheduler->isReservedAnswer = c.answer;
    EXPECT_EQ(wnd_->BoxFor(event, CEventListWnd::kRecordBox), c.record);
    EXPECT_EQ(wnd_->BoxFor(event, CEventListWnd::kWatchBox), c.watch);
  }
  // An ended event is disabled whatever the scheduler says.
  scheduler->reserved.clear();
  scheduler->isReservedResult = plat::S_OK;
  // The past row is checked with a clean scheduler, so only its end time can disable the box.
  EXPECT_EQ(wnd_->BoxFor(wnd_->rowEvent(past), CEventListWnd::kRecordBox), off);
  // Taps on an ended event do nothing.
  tapBox(past, CEventListWnd::kRecordBox);
  EXPECT_EQ(scheduler->adds, 0);
}

TEST_F(EventListTest, WithoutASchedulerBoxesAreDisabledAndTapsDoNothing) {
  ASSERT_NO_FATAL_FAILURE(make(nullptr));
  const int32_t future = firstRow(false);
  ASSERT_GE(future, 0);
  // With no scheduler, even a future event's record box is unticked and disabled.
  EXPECT_EQ(wnd_->BoxFor(wnd_->rowEvent(future), CEventListWnd::kRecordBox), (CEventListWnd::Box{false, true}));
  tapBox(future, CEventListWnd::kRecordBox);  // nothing to call; nothing breaks
  ui.shoot("evtlist_no_scheduler.png");
}

TEST_F(EventListTest, TapsAddAndDeleteReservationsInTheScheduler) {
  // realScheduler_ holds the created scheduler, so TearDown releases it after the window.
  ASSERT_EQ(CoCreateVexoCmnScheduler(realScheduler_.put()), plat::S_OK);
  ASSERT_NO_FATAL_FAILURE(make(realScheduler_.get()));
  const int32_t future = firstRow(false);
  ASSERT_GE(future, 0);
  // Scroll the list a page down first: the tap must reach the row under it.
  plat::sendMessage(wnd_->list(), plat::kMsgVScroll, controls::packScroll(controls::SB_PAGEDOWN, 0), 0);
  plat::sendMessage(wnd_->list(), controls::LB_SETCURSEL, static_cast<plat::WParam>(future), 1);
  plat::pumpPendingMessages();
  IZantProgramme* event = wnd_->rowEvent(future);
  McPtr<IZanskRecord> record;
  tapBox(future, CEventListWnd::kRecordBox);
  // The first tap on the record box must store a record reservation in the real scheduler.
  ASSERT_EQ(realScheduler_->FindReservation(event, record.put()), plat::S_OK);
  uint32_t type = 0;
  ASSERT_EQ(record->GetField(zansk::kFieldReservationType, &type, sizeof type), plat::S_OK);
  EXPECT_EQ(type, zansk::kReservationRecord);
  EXPECT_EQ(wnd_->BoxFor(event, CEventListWnd::kRecordBox), (CEventListWnd::Box{true, false}));
  // The watch box of a recorded event adds nothing.
  tapBox(future, CEventListWnd::kWatchBox);
  ASSERT_EQ(realScheduler_->FindReservation(event, record.put()), plat::S_OK);
  ASSERT_EQ(record->GetField(zansk::kFieldReservationType, &type, sizeof type), plat::S_OK);
  EXPECT_EQ(type, zansk::kReservationRecord);
  // The next event: watched.
  IZantProgramme* next = wnd_->rowEvent(future + 1);
  ASSERT_NE(next, nullptr);
  plat::sendMessage(wnd_->list(), controls::LB_SETCURSEL, static_cast<plat::WParam>(future + 1), 1);
  plat::pumpPendingMessages();
  tapBox(future + 1, CEventListWnd::kWatchBox);
  EXPECT_EQ(wnd_->BoxFor(next, CEventListWnd::kWatchBox), (CEventListWnd::Box{true, false}));
  ui.shoot("evtlist_ticked.png");
  // A second tap on the record box deletes the reservation.
  tapBox(future, CEventListWnd::kRecordBox);
  EXPECT_NE(realScheduler_->FindReservation(event, record.put()), plat::S_OK);
}

TEST_F(EventListTest, ScanEndReleasesTheChannelAndItsEvents) {
  auto scheduler = McPtr<FakeScheduler>::adopt(new FakeScheduler);
  ASSERT_NO_FATAL_FAILURE(make(scheduler->exposed()));
  ASSERT_GT(wnd_->rowCount(), 0);
  IZantChannel* shown = wnd_->channel();
  ASSERT_EQ(shown, channel_.get());
  // The count is taken while the window holds the shown channel and its events.
  const uint32_t withWindow = testing::refs(shown);
  VexoEventScanEnd scanEnd;
  wnd_->Event(&scanEnd);
  EXPECT_EQ(wnd_->rowCount(), 0);
  EXPECT_EQ(wnd_->channel(), nullptr);
  // The channel and the events (which hold their channel) are let go: the
  // window holds nothing more, so destroying it changes nothing.
  const uint32_t afterScan = testing::refs(channel_.get());
  EXPECT_LT(afterScan, withWindow);
  wnd_.reset();
  // Destroying the window must not change the count, which shows the scan end let go of
  // everything.
  EXPECT_EQ(testing::refs(channel_.get()), afterScan);
}


// The information icon opens dialog 146 with the row's description in its
// scrolling text box, drawn in the skin's "EventInfoFont": the shipped font
// keeps a short description on one line, a much larger one wraps it.
TEST_F(EventListTest, InformationIconOpensTheDescriptionDialog) {
  skin::SkinDocument* shipped = ui.doc(skin::SkinDoc::CommConfig);
  const auto host = plat::toHostPath(shipped->directory() + shipped->fileName());
  ASSERT_TRUE(host);
  std::ifstream in(*host, std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  // Only the size after the font name changes, from 22 to 80. The rest of each font entry stays as
  // shipped.
  const std::string from = "name=\"EventInfoFont\" value=\"Noto Sans CJK JP,22,";
  size_t at = 0;
  int replaced = 0;
  // The search restarts at the replaced position. The new text has 80 where the pattern has 22, so
  // the same spot is not matched twice.
  while ((at = xml.find(from, at)) != std::string::npos) {
    xml.replace(at, from.size(), "name=\"EventInfoFont\" value=\"Noto Sans CJK JP,80,");
    ++replaced;
  }
  ASSERT_EQ(replaced, 2) << "both font sets name the information font";
  skin::SkinDocument large;
  ASSERT_TRUE(large.openMemory(xml, shipped->directory()));

  struct Case {
    const char* name;
    skin::SkinDocument* commConfig;
    bool wraps;
  };
  // A null commConfig uses the shipped document. The shipped font must give exactly one line, and
  // the 80-pixel font at least two.
  const Case cases[] = {{"shipped font", nullptr, false}, {"80-pixel font", &large, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scheduler = McPtr<FakeScheduler>::adopt(new FakeScheduler);
    // Each case builds a fresh window with its own scheduler. The window is reset at the end of
    // the case.
    ASSERT_NO_FATAL_FAILURE(make(scheduler->exposed(), c.commConfig));
    ASSERT_GT(wnd_->rowCount(), 0);
    // The modal dialog runs its own loop: the idle hook looks at it, then
    // presses OK.
    plat::String16 shown;
    int32_t lines = 0;
    int idle = 0;
    // The hook runs while the dialog's modal loop is idle. After 200 calls it does nothing more.
    plat::setModalIdleHook([&] {
      if (++idle > 200) return;
      for (plat::Window w : plat::topLevelWindows()) {
        // The dialog is found by its caption among visible top-level windows.
        if (plat::windowText(w) != u"Program Information" || !plat::isWindowVisible(w)) continue;
        shown = plat::windowText(plat::dialogItem(w, kProgramInfoTextId));
        lines = plat::multiline_edit::lineCount(plat::dialogItem(w, kProgramInfoTextId));
        // Only the shipped-font case takes pictures. The longer text is set after `shown` and
        // `lines` were read, so it does not affect the checks.
        if (!c.commConfig) {
          ui.shoot("evtlist_info.png");
          // The look of a description longer than the box, scrolled to its end.
          const plat::Window box = plat::dialogItem(w, kProgramInfoTextId);
          plat::String16 longer;
          for (int i = 0; i < 40; ++i) longer += shown;
          plat::setItemText(w, kProgramInfoTextId, longer + u"（終）");
          plat::sendMessage(box, plat::kMsgKeyDown, plat::kKeyEnd, 0);
          ui.shoot("evtlist_info_scrolled.png");
        }
        // The OK command closes the dialog, which ends the modal loop so the tap below returns.
        plat::sendMessage(w, plat::kMsgCommand, plat::packCommand(kProgramInfoOkId, 0), 0);
        return;
      }
    });
    // The icon rectangle is that of the first visible row, in list client coordinates. Its event
    // is therefore the one at the top index.
    const plat::Rect icon = wnd_->InfoIconRect(0);
    plat::injectTap(plat::clientToScreen(wnd_->list(), plat::Point{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}));
    plat::pumpPendingMessages();
    // The hook is cleared, so later modal loops in this or other tests are not answered by it.
    plat::setModalIdleHook({});
    char16_t description[1025] = {};
    const int32_t top = static_cast<int32_t>(plat::sendMessage(wnd_->list(), controls::LB_GETTOPINDEX));
    // The description is read through a 1025-element buffer and must equal the dialog's text
    // exactly.
    ASSERT_EQ(wnd_->rowEvent(top)->GetDescription(description, 1025), plat::S_OK);
    EXPECT_EQ(shown, plat::String16(description));
    EXPECT_FALSE(shown.empty());
    if (c.wraps) EXPECT_GE(lines, 2);
    else EXPECT_EQ(lines, 1);
    wnd_.reset();
  }
}

}  // namespace
}  // namespace tunora::windows
