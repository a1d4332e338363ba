// Programme list figures on the headless screen with the shipped skin:
//   evtlist_fill_ms   listing a channel of 2,000 events (all on the shown day)
//   evtlist_paint_ms  painting the list panel: 17 rows, two boxes each, with
//                     the scheduler look-ups they need
// The channel, its events and the scheduler are small doubles that answer
// at once, so the figures are the window's own cost. --quick runs fewer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "common/bench_timing.h"
#include "plat/clock.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/paths.h"
#include "vexo/collection.h"
#include "windows/chlist/event_list.h"

namespace {

using Status = plat::Status;

// Event time that reports the start and end it was built with, status 0 and a duration of 60
// seconds whatever the times are. The first argument of GetStartTime is ignored.
class Time final : public McObject<IZantEventTime> {
 public:
  Time(ZantTime start, ZantTime end) : start_(start), end_(end) {}
  Status GetStatus(uint32_t* s) override {
    *s = 0;
    return plat::S_OK;
  }
  Status GetStartTime(uint32_t, ZantTime* t) override {
    *t = start_;
    return plat::S_OK;
  }
  Status GetDurationSeconds(uint32_t* s) override {
    *s = 60;
    return plat::S_OK;
  }
  Status GetEndTime(ZantTime* t) override {
    *t = end_;
    return plat::S_OK;
  }

 private:
  ZantTime start_, end_;
};

// Programme with a fixed title and description. Its id decides whether the scheduler finds a
// reservation for it.
class Programme final : public McObject<IZantProgramme> {
 public:
  Programme(uint32_t id, ZantTime start, ZantTime end) : id_(id), start_(start), end_(end) {}
  Status GetId(uint32_t* id) override {
    *id = id_;
    return plat::S_OK;
  }
  Status GetChannel(IZantChannel**) override { return plat::E_NOTIMPL; }
  Status GetTitle(char16_t* b, uint32_t c) override { return zant::copyTextCapacity(u"ニュースと天気", b, c); }
  Status GetDescription(char16_t* b, uint32_t c) override { return zant::copyTextCapacity(u"国内外のニュース。", b, c); }
  // Each call creates a new collection holding one new Time built from this programme's start and
  // end.
  Status GetTimes(IZantEnum** out) override {
    auto* list = McCollection<IZantEnum>::create(IZantEnum::iid, plat::E_POINTER);
    auto time = McPtr<IZantEventTime>::adopt((new Time(start_, end_))->exposed());
    list->append(time.get());
    *out = list->exposed();
    return plat::S_OK;
  }
  Status GetRating(uint32_t*, uint32_t*) override { return plat::E_NOTIMPL; }

 private:
  uint32_t id_;
  ZantTime start_, end_;
};

// Channel whose events are the programmes main pushes into `events`. Its name, id, type and
// scramble status are constants.
class Channel final : public McObject<IZantChannel> {
 public:
  std::vector<McPtr<IZantProgramme>> events;
  // Each call builds a new collection of every programme, in insertion order.
  Status GetEvents(IZantEnum** out) override {
    auto* list = McCollection<IZantEnum>::create(IZantEnum::iid, plat::E_POINTER);
    for (const auto& e : events) list->append(e.get());
    *out = list->exposed();
    return plat::S_OK;
  }
  Status GetTuningInfo(ZantTuningInfo*) override { return plat::E_NOTIMPL; }
  Status GetDisplayName(char16_t* b, uint32_t* l) override { return zant::copyTextInOut(u"NHK総合", b, l); }
  Status GetScrambleStatus(uint32_t* s) override {
    *s = 3;
    return plat::S_OK;
  }
  Status GetPresentFollowing(IZantProgramme**, IZantProgramme**) override { return plat::E_NOTIMPL; }
  Status GetId(uint32_t* id) override {
    *id = 1;
    return plat::S_OK;
  }
  Status GetType(uint32_t* t) override {
    *t = 2;
    return plat::S_OK;
  }
  Status GetName(char16_t* b, uint32_t c) override { return zant::copyTextCapacity(u"NHK", b, c); }
};

// Every fourth programme is reserved for recording.
class Record final : public McObject<IZanskRecord> {
 public:
  Status SetField(uint32_t, const void*, uint32_t) override { return plat::E_NOTIMPL; }
  // Whatever field is asked for, writes the value 3 into the first four bytes; a buffer smaller
  // than four bytes gets E_INVALIDARG and is left untouched.
  Status GetField(uint32_t, void* b, uint32_t size) override {
    if (size < 4) return plat::E_INVALIDARG;
    const uint32_t type = 3;
    std::memcpy(b, &type, 4);
    return plat::S_OK;
  }
  Status GetId(uint32_t* id) override {
    *id = 1;
    return plat::S_OK;
  }
  Status GetKind(uint32_t* k) override {
    *k = 1;
    return plat::S_OK;
  }
};

// Scheduler that answers at once. Only FindReservation does any work: it counts every call and
// returns a new Record for ids divisible by 4 (id 8 gets one, id 9 gets E_FAIL). The other calls
// succeed without doing anything or return null.
class Scheduler final : public McObject<IVexoCmnScheduler> {
 public:
  int lookups = 0;
  Status AddReservation(IZantChannel*, IZantProgramme*, uint32_t) override { return plat::S_OK; }
  Status DeleteRecord(IZanskRecord*, uint32_t) override { return plat::S_OK; }
  Status DeleteReservation(IZantProgramme*) override { return plat::S_OK; }
  Status FindReservation(IZantProgramme* p, IZanskRecord** out) override {
    ++lookups;
    uint32_t id = 0;
    p->GetId(&id);
    if (id % 4 != 0) return plat::E_FAIL;
    *out = (new Record)->exposed();
    return plat::S_OK;
  }
  Status GetRecord(uint32_t, IZanskRecord**) override { return plat::E_FAIL; }
  Status IsReserved(IZantProgramme*, uint32_t* a) override {
    *a = 0;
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
};

}  // namespace

// Same setup as the channel list benchmark, then one window timed twice: relisting 2,000 events
// and repainting the list panel.
int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 5 : 21;
  plat::PathConfig paths = plat::currentPathConfig();
  paths.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(paths);
  plat::setScreenSize(plat::Size{800, 480});
  plat::VirtualClock clock;  // 2026-01-01 09:00 local
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  tunora::skin::imageCache().setEnabled(true);
  tunora::skin::SkinSet skins(plat::programDirectory());
  // A skin count other than one ends the run with exit code 1 and no message.
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) != 1) return 1;

  // 2,000 programmes of today that have not ended (from 10:00 on, 20 s apart).
  auto channel = McPtr<Channel>::adopt(new Channel);
  // Start times are i * 20 seconds after 10:00. For i = 200 that is 4,000 s: hour 10 + 1 = 11,
  // minute 66 % 60 = 6, second 40, so 11:06:40. The last one, i = 1999, is 39,980 s, giving
  // 21:06:20, which is still before the 23:59 end.
  for (uint32_t i = 0; i < 2000; ++i) {
    ZantTime start{};
    start.year = 2026, start.month = 1, start.day = 1;
    start.hour = static_cast<uint16_t>(10 + i * 20 / 3600);
    start.minute = static_cast<uint16_t>(i * 20 / 60 % 60);
    start.second = static_cast<uint16_t>(i * 20 % 60);
    // The end copies the start's date and seconds, so only the hour and minute are set to 23:59.
    ZantTime end = start;
    end.hour = 23, end.minute = 59;
    channel->events.push_back(McPtr<IZantProgramme>::adopt((new Programme(i + 1, start, end))->exposed()));
  }
  // Held outside the window's block so its look-up count can still be read after the window is
  // destroyed.
  auto scheduler = McPtr<Scheduler>::adopt(new Scheduler);
  int listed = 0;
  {
    tunora::windows::EventListContext c;
    c.channelDocument = skins.document(tunora::skin::SkinDoc::Channel);
    c.mainDocument = skins.document(tunora::skin::SkinDoc::Main);
    c.commConfig = skins.document(tunora::skin::SkinDoc::CommConfig);
    c.scheduler = scheduler->exposed();
    tunora::windows::CEventListWnd wnd(c);
    if (!wnd.Create()) return 1;
    // The window is placed, shown and given its channel before timing starts, so each timed round
    // measures only Start.
    wnd.MoveTo(plat::Rect{0, 0, 800, 480});
    wnd.Show();
    wnd.SetChannel(channel->exposed());
    const double fillNs = bench::medianNs(rounds, 1, [&] {
      wnd.Start();  // today again: the events are listed anew
    });
    // Read after the last round; main's exit check expects it to equal the 2,000 events.
    listed = wnd.rowCount();
    std::printf("figure evtlist_fill_ms %.3f ms\n", fillNs / 1e6);
    // Queued messages are drained and the screen composed once before the paint timing, so that
    // work is not counted in it.
    plat::pumpPendingMessages();
    screen.compose();
    // Twice as many samples as the fill. Each one invalidates the panel and repaints it straight
    // away through updateWindow.
    const double paintNs = bench::medianNs(rounds * 2, 1, [&] {
      plat::invalidate(wnd.panel());
      plat::updateWindow(wnd.panel());
    });
    std::printf("figure evtlist_paint_ms %.3f ms\n", paintNs / 1e6);
  }
  std::fprintf(stderr, "events listed: %d, reservation look-ups: %d\n", listed, scheduler->lookups);
  skins.closeAll();
  tunora::skin::imageCache().clear();
  // The exit code is 0 only if all 2,000 events were listed and the scheduler was asked at least
  // once.
  return listed == 2000 && scheduler->lookups > 0 ? 0 : 1;
}
