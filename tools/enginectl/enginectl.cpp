// enginectl: drives the media engine the way the player does and prints
// every event it reports.
//
//   enginectl [--scenario FILE] [--device-root DIR] [--engine-thread]
//             [--record-seconds N] [--quiet-check]
//   enginectl --broadcast DIR [--device-root DIR] [--screenshot PNG] [--record FILE]
//   enginectl --watch SECONDS [--scenario FILE] [--quiet-check]
//
// By default time is a virtual clock advanced in 100 ms steps and events
// arrive on this thread, so a run takes no wall time and prints the same
// sequence every time. --engine-thread uses the system clock and the
// engine's own thread instead. --quiet-check runs the scenario silently and
// exits non-zero when an expected event is missing (used as a test).
// --broadcast scans a folder of recordings through the broadcast tuner and
// prints the channel list, each service's guide now and next, and what a
// service shows in its first seconds (system clock, engine thread); with
// --record it records those seconds of the service and copies the file to FILE.
// --watch plays the first service of the first live tuner for SECONDS and
// prints each verdict of the status monitor on its reception ("reception:
// weak signal") beside the events; with --quiet-check it exits non-zero
// unless the scenario's data stop was judged "no signal" and the service
// came back to "normal". Every mode prints the verdicts as they come.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "plat/file.h"
#include "plat/gfx/color.h"
#include "plat/gfx/compositor.h"
#include "plat/gfx/image.h"
#include "plat/gfx/surface.h"
#include "plat/module.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "vexo/mc.h"
#include "zant/engine.h"
#include "zant/scheduler.h"
#include "zant/test_control.h"

namespace {

// The parsed command line. main fills it and settles recordSeconds before the Runner gets a copy.
struct Options {
  std::string scenario;
  std::string broadcast;
  std::string screenshot;  // --broadcast: the video plane with its captions, as PNG
  std::string record;      // --broadcast: the recording of the service played, copied here
  std::string deviceRoot;
  bool engineThread = false;
  bool quiet = false;
  uint32_t recordSeconds = 0;  // 0: 5 s, and 10 s of a broadcast
  uint32_t watchSeconds = 0;   // --watch
};

// Puts output lines from the engine thread and from this thread through one mutex. It also
// remembers every event code it was given, quiet or not, so saw() works under --quiet-check.
class Printer {
 public:
  explicit Printer(bool quiet) : quiet_(quiet) {}
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!quiet_) std::printf("%s\n", text.c_str());
  }
  void step(const std::string& text) { line("== " + text); }
  void event(const char* from, uint32_t code, uintptr_t p1, uintptr_t p2, const std::string& detail) {
    // Seconds since resetStart; start_ is 0 until then, so an earlier event would show the raw
    // tick count.
    double t = static_cast<double>(plat::tickCount() - start_) / 1000.0;
    const char* name = zant::eventName(code);
    // Parameters that carry a pointer print as "ptr": their content is in the detail.
    auto param = [](uintptr_t v) {
      // A value wider than 32 bits prints as "ptr"; a small value such as 0x1F prints as "0x1F".
      return v > 0xFFFFFFFFull ? std::string("ptr") : plat::formatString("0x%" PRIXPTR, v);
    };
    std::string text = plat::formatString("[%8.3f] %-7s 0x%08X %-20s p1=%-10s p2=%-10s", t, from, code,
                                          name ? name : "?", param(p1).c_str(), param(p2).c_str());
    // The decoded detail follows the fixed-width columns, two spaces apart.
    if (!detail.empty()) text += "  " + detail;
    line(text);
    std::lock_guard lock(mutex_);
    seen_.push_back(code);
  }
  // A linear search of every code seen so far.
  bool saw(uint32_t code) {
    std::lock_guard lock(mutex_);
    for (uint32_t c : seen_)
      if (c == code) return true;
    return false;
  }
  void resetStart() { start_ = plat::tickCount(); }
  double seconds() const { return static_cast<double>(plat::tickCount() - start_) / 1000.0; }

 private:
  std::mutex mutex_;
  bool quiet_;
  uint64_t start_ = 0;
  std::vector<uint32_t> seen_;
};

std::string utf8(std::u16string_view s) { return plat::utf16ToUtf8(s); }

// Prints the events of one sender, decoding the records some of them carry.
class PrintingSink final : public McObject<IZantMediaEventSink> {
 public:
  PrintingSink(Printer* printer, const char* from) : printer_(printer), from_(from) {}
  // Builds a detail text for the codes it knows, reading the records behind p1 or p2 only during
  // this call. The scan progress record is in p2; the other decoded records are in p1.
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t p1, uintptr_t p2) override {
    std::string detail;
    switch (code) {
      case zant::kEvScanProgress: {
        const auto* s = reinterpret_cast<const ZantScanStatus*>(p2);
        detail = plat::formatString("%3d%% UHF %2d %6d kHz found %d services", s->percent, s->physicalChannel,
                                    s->frequencyKHz, s->programsFound);
        break;
      }
      case zant::kEvStateChanged: detail = std::string("state ") + zant::playerStateName(static_cast<int32_t>(p1)); break;
      case zant::kEvSignalChanged: detail = plat::formatString("icon %u, level %u", static_cast<unsigned>(p1), static_cast<unsigned>(p2)); break;
      // p1 is a UTF-16 file name.
      case zant::kEvRecordFileCreated: detail = utf8(reinterpret_cast<const char16_t*>(p1)); break;
      case zant::kEvBattery: {
        const auto* b = reinterpret_cast<const ZantBatteryStatus*>(p1);
        detail = plat::formatString("battery %d%%%s", b->level, b->charging ? " charging" : "");
        break;
      }
      case zant::kEvEmergencyAlarm: {
        auto* alarm = reinterpret_cast<IZantEmergencyAlarm*>(p1);
        uint32_t active = 0, id = 0, category = 0, kind = 0, n = 0;
        alarm->IsActive(&active);
        alarm->GetId(&id, 0);
        alarm->GetKind(&category, &kind);
        // First call with a null buffer learns the count n; the second fills a vector of exactly n
        // codes.
        alarm->GetAreaCodes(nullptr, &n);
        std::vector<uint32_t> areas(n);
        alarm->GetAreaCodes(areas.data(), &n);
        detail = plat::formatString("alarm %u %s %s areas", id, active ? "active" : "ended",
                                    kind == zant::kAlarmKindEarthquake ? "earthquake" : kind == zant::kAlarmKindTsunami ? "tsunami" : "other");
        for (uint32_t a : areas) detail += plat::formatString(" %u", a);
        break;
      }
      case zant::kEvSourceArrival: {
        auto* dev = reinterpret_cast<IZantSourceDevice*>(p1);
        char16_t name[64];
        // len is the buffer size in characters on the way in.
        uint32_t len = 64;
        uint32_t type = 0;
        dev->GetName(name, &len);
        dev->GetType(&type);
        detail = plat::formatString("%s type 0x%08X", utf8(name).c_str(), type);
        break;
      }
      case zant::kEvProgramUpdated: {
        auto* ch = reinterpret_cast<IZantChannel*>(p2);
        char16_t name[64];
        uint32_t len = 64;
        ch->GetDisplayName(name, &len);
        detail = "guide of " + utf8(name);
        break;
      }
      default: break;
    }
    // Every event reaches the printer, unknown codes included, with an empty detail.
    printer_->event(from_, code, p1, p2, detail);
    return plat::S_OK;
  }
  IZantMediaEventSink* sink() { return exposed(); }

 private:
  // The destructor is private, so an object ends only through its reference count; setUp creates
  // each sink with adopt.
  ~PrintingSink() override = default;
  Printer* printer_;
  const char* from_;
};

// Drives the engine through one of three runs chosen by the options. Every step prints its failure
// and returns false, so a chain of && stops at the first failed step. Once setUp has succeeded,
// tearDown runs on every path out of run.
class Runner {
 public:
  Runner(const Options& o, Printer* p) : opt_(o), out_(p) {}

  int run() {
    // A failed setUp returns 2, the same status as a usage error, without tearDown.
    if (!setUp()) return 2;
    out_->resetStart();
    if (!opt_.broadcast.empty()) {
      const bool ok = broadcast();
      tearDown();
      return ok ? 0 : 1;
    }
    if (opt_.watchSeconds > 0) {
      const bool ok = devices() && openTuner() && watch();
      tearDown();
      if (!ok) return 1;
      out_->step("done");
      return 0;
    }
    // The order matters: select() keeps the current channel and the following programme that
    // reserve() needs.
    bool ok = devices() && openTuner() && scan() && select() && record() && timeShift() && snapshot() && alarm() &&
              reserve();
    tearDown();
    if (!ok) return 1;
    const uint32_t expected[] = {zant::kEvDevicesCollected, zant::kEvScanBegin,     zant::kEvScanProgress,
                                 zant::kEvScanFinished,     zant::kEvServiceChanging, zant::kEvServiceChanged,
                                 zant::kEvStateChanged,     zant::kEvServiceListUpdated, zant::kEvRecordFileCreated,
                                 zant::kEvRecordStopped,    zant::kEvEmergencyAlarm, zant::kEvSchedulerStart,
                                 zant::kEvSchedulerStop};
    for (uint32_t code : expected) {
      // With --engine-thread, reserve() does not move time to the reservation, so the scheduler's
      // start and stop events are not required.
      bool timed = code == zant::kEvSchedulerStart || code == zant::kEvSchedulerStop;
      if (opt_.engineThread && timed) continue;  // not waited for on the system clock
      if (!out_->saw(code)) {
        std::fprintf(stderr, "enginectl: expected event 0x%08X (%s) was not reported\n", code, zant::eventName(code));
        return 1;
      }
    }
    out_->step("done");
    return 0;
  }

 private:
  // Always returns false, so callers can write return fail(...).
  bool fail(const char* what, Status s) {
    std::fprintf(stderr, "enginectl: %s failed: 0x%08X\n", what, static_cast<uint32_t>(s));
    return false;
  }

  // Lets time pass: virtual time in 100 ms steps with the engine's timed
  // work pumped on this thread, or real time with the engine thread working.
  void wait(uint32_t ms) {
    if (opt_.engineThread) {
      // Real time in slices of at most 100 ms: 250 ms sleeps 100, 100 and 50.
      for (uint32_t done = 0; done < ms; done += 100) {
        plat::sleepMs(std::min<uint32_t>(100, ms - done));
        printReception();
      }
      return;
    }
    for (uint32_t done = 0; done < ms; done += 100) {
      // Virtual time advances one slice, then Pump runs the engine's timed work and Poll runs the
      // scheduler's, both on this thread.
      virtualClock_.advance(std::min<uint32_t>(100, ms - done));
      // The status monitor judges on its own thread in real time: a moment
      // for it to look at the clock before its verdict is handed over.
      if (player_) plat::sleepMs(5);
      control_->Pump(nullptr);
      if (events_) events_->Poll();
      printReception();
      // The sample flow prints once per whole virtual second: after the slice that starts at done
      // = 900, done + 100 is 1000.
      if ((done + 100) % 1000 == 0) printSampleFlow();
    }
  }

  // The CMMB path's sample flow, when it moved.
  void printSampleFlow() {
    ZantSampleFlow f;
    // Nothing prints if the query fails or nothing has been pushed, popped or found the pool
    // empty.
    if (control_->GetSampleFlow(&f) != plat::S_OK || (f.pushed == 0 && f.popped == 0 && f.poolEmpty == 0)) return;
    const std::string text = plat::formatString(
        "cmmb samples: pushed %u popped %u (guide %u), queued %u (%u ms), pool empty %u, ran dry %u, "
        "discontinuities %u, bad %u",
        f.pushed, f.popped, f.guide, f.queued, f.queuedMs, f.poolEmpty, f.underruns, f.discontinuities, f.corrupt);
    // A text the same as the last one printed is not repeated.
    if (text == lastFlow_) return;
    lastFlow_ = text;
    out_->line(plat::formatString("[%8.3f] %s", out_->seconds(), text.c_str()));
  }

  // The status monitor's verdicts since the last look.
  void printReception() {
    uint32_t needed = 0;
    // The first call only asks for the size. needed counts a terminating NUL, which is why the
    // text is cut to needed - 1.
    control_->GetReceptionLog(nullptr, 0, &needed);
    std::string text(needed, '\0');
    if (needed == 0 || control_->GetReceptionLog(text.data(), needed, &needed) != plat::S_OK) return;
    text.resize(needed - 1);
    std::vector<std::string> lines;
    // Splits the log at each '\n' into one verdict per line.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // The log keeps the last 200; a shorter one was started afresh.
    if (lines.size() < receptionSeen_) receptionSeen_ = 0;
    // Prints only the lines beyond those already seen, and keeps them in verdicts_ for watch()'s
    // check.
    for (size_t i = receptionSeen_; i < lines.size(); ++i) {
      out_->line(plat::formatString("[%8.3f] reception: %s", out_->seconds(), lines[i].c_str()));
      verdicts_.push_back(lines[i]);
    }
    receptionSeen_ = lines.size();
  }

  // The first service of the tuner's first region with services, played
  // while the scenario does what it does to the reception.
  bool watch() {
    // Uses the tuner's own type and its first country. It tries each region in turn by setting
    // kPropRegion, and stops at the first region whose channel list is not empty, leaving that
    // region selected.
    ZantPropertyEntry countries[16];
    uint32_t n = 16;
    uint32_t type = 0;
    tuner_->GetType(&type);
    if (Status s = store_->GetCountries(type, &n, countries); plat::failed(s) || n == 0) return fail("GetCountries", s);
    std::vector<ZantPropertyEntry> regions(128);
    uint32_t r = 128;
    store_->GetRegions(countries[0].id, &r, regions.data());
    uint32_t count = 0;
    for (uint32_t i = 0; i < r && count == 0; ++i) {
      store_->Set(zant::kPropRegion, regions[i].id);
      channels_->GetCount(&count);
    }
    if (count == 0) return fail("finding a region with services", plat::E_FAIL);
    if (Status s = channels_->SelectByIndex(0); s != plat::S_OK) return fail("SelectByIndex", s);
    McPtr<IZantChannel> current;
    channels_->GetCurrent(nullptr, current.put());
    // Starts empty so the step line still prints when there is no current channel.
    char16_t name[64] = u"";
    uint32_t len = 64;
    if (current) current->GetDisplayName(name, &len);
    out_->step(plat::formatString("watch %s for %u s", utf8(name).c_str(), opt_.watchSeconds));
    if (Status s = player_->Run(0); s != plat::S_OK) return fail("Run", s);
    wait(opt_.watchSeconds * 1000);
    player_->Stop();
    // A last slice after Stop, so verdicts reported on stopping are collected too.
    wait(100);
    if (!opt_.quiet) return true;
    // back is set only by a "normal" that comes after a "no signal". The sequence normal, no
    // signal, normal passes; a lone normal does not.
    bool lost = false, back = false;
    for (const std::string& v : verdicts_) {
      if (v == "no signal") lost = true;
      if (lost && v == "normal") back = true;
    }
    if (!back) {
      std::fprintf(stderr, "enginectl: the reception was not judged lost and back again\n");
      return false;
    }
    return true;
  }

  // Creates the device-style folder and returns the same path in UTF-16 for the player settings.
  std::u16string folder(const char* deviceName) {
    std::u16string path = plat::utf8ToUtf16(deviceName);
    plat::createDirectories(path);
    return path;
  }

  // The device root is --device-root or a fresh temporary folder; only the temporary one goes into
  // ownRoot_, so only it is removed in tearDown. clockScope_ keeps virtualClock_ in place until
  // tearDown, unless --engine-thread was given.
  bool setUp() {
    std::filesystem::path root = opt_.deviceRoot;
    if (root.empty()) {
      char pattern[] = "/tmp/enginectl-XXXXXX";
      if (::mkdtemp(pattern) == nullptr) return fail("creating a device root", plat::E_FAIL);
      root = pattern;
      ownRoot_ = root;
    }
    plat::PathConfig cfg = plat::oneRootPathConfig(root);
    plat::configurePaths(cfg);
    if (!opt_.engineThread) clockScope_ = std::make_unique<plat::ScopedClock>(virtualClock_);

    Status s = plat::E_FAIL;
    engine_ = plat::loadModule(std::string_view(zant::kEngineModuleName), &s);
    if (!engine_) return fail("loading ZANTSDK.dll", s);
    out_->line("engine: " + engine_->hostPath());
    auto getControl = engine_->function<ZantGetTestControlFn>(zant::kExportTestControl);
    createPlayer_ = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    createManager_ = engine_->function<ZantCreateDeviceManagerFn>(zant::kFactoryDeviceManager);
    // All three exports are required, and they are found by name in the loaded module.
    if (!getControl || !createPlayer_ || !createManager_) return fail("finding the engine's exports", plat::E_PROC_NOT_FOUND);
    if ((s = getControl(&IZantTestControl::iid, control_.putVoid())) != plat::S_OK) return fail("test control", s);
    if (!opt_.scenario.empty()) {
      if ((s = control_->LoadScenario(opt_.scenario.c_str())) != plat::S_OK) return fail("loading the scenario", s);
      out_->line("scenario: " + opt_.scenario);
    } else {
      out_->line("scenario: built-in (Tokyo one-segment line-up)");
    }
    // 1 hands events to the engine's thread; tearDown sets it back to 0 before releasing the
    // interfaces.
    control_->SetEventThreading(opt_.engineThread ? 1 : 0);
    out_->line(opt_.engineThread ? "events: engine thread, system clock" : "events: calling thread, virtual clock");
    // The label of each sink becomes the second column of its event lines.
    playerSink_ = McPtr<PrintingSink>::adopt(new PrintingSink(out_, "player"));
    scanSink_ = McPtr<PrintingSink>::adopt(new PrintingSink(out_, "scan"));
    deviceSink_ = McPtr<PrintingSink>::adopt(new PrintingSink(out_, "devices"));
    schedSink_ = McPtr<PrintingSink>::adopt(new PrintingSink(out_, "sched"));
    return true;
  }

  bool devices() {
    out_->step("devices: Start");
    if (Status s = createManager_(&IZantSourceDeviceManager::iid, manager_.putVoid(), 0); s != plat::S_OK)
      return fail("CoCreateZNSourceDeviceManager", s);
    // The sink is advised before Start, so the arrival events of the devices are printed. The wait
    // lets them be delivered, pumped on the virtual clock.
    manager_->Advise(nullptr, deviceSink_->sink());
    manager_->Start(1, 0);
    wait(100);
    return true;
  }

  bool openTuner() {
    out_->step("open the live tuner");
    McPtr<IZantEnum> list;
    if (Status s = manager_->EnumDevices(zant::kSourceClassLive, list.put()); s != plat::S_OK) return fail("EnumDevices", s);
    IMcUnknown* item = nullptr;
    if (list->Next(1, &item, nullptr) != plat::S_OK) return fail("finding a live tuner", plat::E_FAIL);
    // adopt takes over the reference Next returned, so the tuner is released once.
    tuner_ = McPtr<IZantSourceDevice>::adopt(static_cast<IZantSourceDevice*>(item));
    if (Status s = createPlayer_(&IZantMediaPlayer::iid, player_.putVoid()); s != plat::S_OK)
      return fail("CoCreateZNMediaPlayer", s);
    if (Status s = player_->Open(tuner_.get(), 0, nullptr, nullptr, playerSink_->sink()); s != plat::S_OK)
      return fail("Open", s);
    if (Status s = player_->GetServiceStreams(streams_.put()); s != plat::S_OK) return fail("GetServiceStreams", s);
    channels_ = mcQuery<IZantChannelManager>(streams_.get());
    store_ = mcQuery<IZantPropertyStore>(streams_.get());
    settings_ = mcQuery<IZantPlayerSettings>(player_.get());
    if (!channels_ || !store_ || !settings_) return fail("engine interfaces", plat::E_NOINTERFACE);
    // Each folder is created before its path is given to the player.
    settings_->SetString(zant::kSetRecordPath, folder("\\Storage Card\\Recorder").c_str());
    settings_->SetString(zant::kSetSnapshotPath, folder("\\Storage Card\\Snapshot").c_str());
    settings_->SetString(zant::kSetTimeShiftPath, folder("\\Storage Card\\TimeShift").c_str());
    // The time-shift buffer is set to 30 seconds.
    settings_->SetDWORD(zant::kSetTimeShiftSeconds, 30);
    wait(100);
    return true;
  }

  bool scan() {
    ZantPropertyEntry countries[16];
    uint32_t n = 16;
    if (Status s = store_->GetCountries(zant::kSourceTypeIsdbTTuner, &n, countries); plat::failed(s))
      return fail("GetCountries", s);
    std::vector<ZantPropertyEntry> regions(128);
    uint32_t r = 128;
    store_->GetRegions(countries[0].id, &r, regions.data());
    const ZantPropertyEntry* region = nullptr;
    // region stays null when the country has no region with id 13.
    for (uint32_t i = 0; i < r; ++i)
      if (regions[i].id == 13) region = &regions[i];
    if (region == nullptr) return fail("finding region 13", plat::E_FAIL);
    out_->step("scan region " + utf8(countries[0].name) + " / " + utf8(region->name));
    if (Status s = channels_->ScanRegion(countries[0].id, region->id, nullptr, scanSink_->sink()); s != plat::S_OK)
      return fail("ScanRegion", s);
    // The scan runs during this wait, with its progress events pumped as time passes.
    wait(4200);
    uint32_t count = 0;
    channels_->GetCount(&count);
    out_->line(plat::formatString("channel list: %u services", count));
    McPtr<IZantEnum> list;
    channels_->GetList(list.put());
    for (uint32_t i = 0;; ++i) {
      IMcUnknown* item = nullptr;
      if (list->Next(1, &item, nullptr) != plat::S_OK) break;
      auto ch = McPtr<IZantChannel>::adopt(static_cast<IZantChannel*>(item));
      char16_t name[64];
      uint32_t len = 64, type = 0, scramble = 0, number = 0;
      ch->GetDisplayName(name, &len);
      ch->GetType(&type);
      ch->GetScrambleStatus(&scramble);
      if (auto info = mcQuery<IZantServiceInfo>(ch.get())) info->GetServiceNumber(&number);
      ZantTuningInfo t{};
      ch->GetTuningInfo(&t);
      // Columns: list index, service number, UHF channel, "1seg" for numbers of 600 or more, then
      // the name. "(radio)" is added for a type of 3 or more.
      out_->line(plat::formatString("  %2u  %4u  UHF %2u  %-6s %s%s%s", i, number, t.physicalChannel,
                                    number >= 600 ? "1seg" : "", utf8(name).c_str(),
                                    type >= 3 ? "  (radio)" : "", scramble == zant::kScrambleScrambled ? "  (scrambled)" : ""));
    }
    // More than one service is required because select() plays index 1.
    return count > 1;
  }

  static std::string clockText(const ZantTime& t) {
    // Zero-padded hours and minutes: 9 and 5 give "09:05".
    return plat::formatString("%02u:%02u", static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute));
  }

  // "-" for a missing programme. Only the first time of the programme is used, and the title
  // stands alone when there is none.
  static std::string programmeLine(IZantProgramme* p) {
    if (p == nullptr) return "-";
    char16_t title[260] = u"";
    p->GetTitle(title, 260);
    std::string when;
    McPtr<IZantEnum> times;
    if (plat::succeeded(p->GetTimes(times.put())) && times) {
      IMcUnknown* item = nullptr;
      if (times->Next(1, &item, nullptr) == plat::S_OK) {
        auto time = McPtr<IZantEventTime>::adopt(static_cast<IZantEventTime*>(item));
        ZantTime start{}, end{};
        time->GetStartTime(1, &start);
        time->GetEndTime(&end);
        when = clockText(start) + "-" + clockText(end) + " ";
      }
    }
    return when + utf8(title);
  }

  // The broadcast folder: scan, the channel list, each service's now and
  // next, then the first service with a picture played for a few seconds.
  bool broadcast() {
    // The folder is set before the devices start, so the tuner scans its recordings.
    if (Status s = control_->SetBroadcastFolder(opt_.broadcast.c_str()); s != plat::S_OK)
      return fail("SetBroadcastFolder", s);
    out_->line("broadcast: " + opt_.broadcast);
    if (!devices()) return false;
    if (!openTuner()) return false;
    char16_t name[64];
    uint32_t len = 64;
    tuner_->GetName(name, &len);
    out_->line("tuner: " + utf8(name));
    if (!scan()) return false;
    out_->step("guide: now and next");
    McPtr<IZantEnum> list;
    channels_->GetList(list.put());
    int32_t firstTv = -1;
    bool firstCaptioned = false;
    for (int32_t i = 0;; ++i) {
      IMcUnknown* item = nullptr;
      if (!list || list->Next(1, &item, nullptr) != plat::S_OK) break;
      auto ch = McPtr<IZantChannel>::adopt(static_cast<IZantChannel*>(item));
      char16_t display[64];
      uint32_t n = 64, type = 0, scramble = 0;
      ch->GetDisplayName(display, &n);
      ch->GetType(&type);
      ch->GetScrambleStatus(&scramble);
      // The first television service with captions, else the first one.
      McPtr<IZantEnum> subtitles;
      IMcUnknown* subtitle = nullptr;
      const bool captioned = plat::succeeded(streams_->EnumSubtitles(ch.get(), subtitles.put())) &&
                             subtitles && subtitles->Next(1, &subtitle, nullptr) == plat::S_OK;
      // Only whether a subtitle stream exists matters here, so the reference is released at once.
      if (subtitle) subtitle->Release();
      // Keeps the first unscrambled service of type kServicePartialTv or lower. A later captioned
      // one replaces it only while the kept one has no captions. Example: 0 is television without
      // captions and 2 has captions, so firstTv ends as 2.
      if (type <= zant::kServicePartialTv && scramble != zant::kScrambleScrambled &&
          (firstTv < 0 || (captioned && !firstCaptioned))) {
        firstTv = i;
        firstCaptioned = captioned;
      }
      McPtr<IZantProgramme> present, following;
      ch->GetPresentFollowing(present.put(), following.put());
      out_->line("  " + utf8(display));
      out_->line("      now:  " + programmeLine(present.get()));
      out_->line("      next: " + programmeLine(following.get()));
    }
    // With no television service there is nothing to play, and the run still succeeds.
    if (firstTv < 0) return true;
    out_->step(plat::formatString("select %d, run for %u s", firstTv, opt_.recordSeconds));
    if (Status s = channels_->SelectByIndex(firstTv); s != plat::S_OK) return fail("SelectByIndex", s);
    // The pictures go to a 640 x 360 video area; the captions are chosen.
    player_->SetVideoWindow(0, 0, 0, kShotWidth, kShotHeight);
    if (firstCaptioned) {
      McPtr<IZantChannel> current;
      channels_->GetCurrent(nullptr, current.put());
      McPtr<IZantEnum> subtitles;
      IMcUnknown* item = nullptr;
      if (current && plat::succeeded(streams_->EnumSubtitles(current.get(), subtitles.put())) && subtitles &&
          subtitles->Next(1, &item, nullptr) == plat::S_OK) {
        auto subtitle = McPtr<IZantStream>::adopt(static_cast<IZantStream*>(item));
        // The first subtitle stream is enabled and applied to the current channel.
        subtitle->SetDisabled(0);
        streams_->ApplySubtitle(current.get(), subtitle.get());
      }
    }
    if (Status s = player_->Run(0); s != plat::S_OK) return fail("Run", s);
    McPtr<IZantRecorder> recorder;
    if (!opt_.record.empty()) {
      recorder = mcQuery<IZantRecorder>(player_.get());
      if (!recorder) return fail("recorder", plat::E_NOINTERFACE);
      // In this mode recordings go to \Recorded, set just before Start.
      settings_->SetString(zant::kSetRecordPath, folder("\\Recorded").c_str());
      if (Status s = recorder->Start(); s != plat::S_OK) return fail("recorder Start", s);
    }
    // With no --screenshot, shot starts true, and writeShot never runs.
    bool shot = opt_.screenshot.empty();
    for (uint32_t waited = 0; waited < opt_.recordSeconds * 1000; waited += 100) {
      wait(100);
      // The first moment a caption is on screen.
      if (!shot && plat::videoOverlay().hasFrame() && captionShown()) shot = writeShot();
    }
    // If no caption appeared in time, the frame at the end is written instead.
    if (!shot) shot = writeShot();
    if (recorder && !copyRecording(recorder.get())) return false;
    uint32_t needed = 0;
    control_->GetCaptionLog(nullptr, 0, &needed);
    std::string captions(needed, '\0');
    control_->GetCaptionLog(captions.data(), needed, &needed);
    out_->step(plat::formatString("captions in the first %u s", opt_.recordSeconds));
    // Lines without a closing '\n' are not printed; an empty line stands for a caption that was
    // cleared.
    for (size_t from = 0; from < captions.size();) {
      const size_t nl = captions.find('\n', from);
      if (nl == std::string::npos) break;
      const std::string line = captions.substr(from, nl - from);
      out_->line(line.empty() ? "  (cleared)" : "  " + line);
      from = nl + 1;
    }
    // The run fails unless the player reported its first video frame; Stop is not called on this
    // path, and tearDown closes the source.
    if (!out_->saw(zant::kEvFirstVideoFrame)) {
      std::fprintf(stderr, "enginectl: no picture was shown\n");
      return false;
    }
    player_->Stop();
    return true;
  }

  static constexpr int32_t kShotWidth = 640;
  static constexpr int32_t kShotHeight = 360;

  // Stops the recorder and copies its file to the --record path.
  bool copyRecording(IZantRecorder* recorder) {
    // Stopped first, so the file name and byte count are final before they are read.
    recorder->Stop();
    char16_t name[260] = u"";
    recorder->GetFileName(name, 260);
    uint64_t bytes = 0;
    recorder->GetBytesWritten(&bytes);
    const auto host = plat::toHostPath(std::u16string(name));
    std::error_code ec;
    // Fails when the device path has no host path or the copy fails; an existing file at the
    // target is overwritten.
    if (!host || !std::filesystem::copy_file(*host, opt_.record, std::filesystem::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "enginectl: the recording %s cannot be copied to %s\n", utf8(name).c_str(), opt_.record.c_str());
      return false;
    }
    out_->line(plat::formatString("recorded %" PRIu64 " bytes: %s", bytes, opt_.record.c_str()));
    return true;
  }

  bool captionShown() {
    uint32_t needed = 0;
    control_->GetCaptionLog(nullptr, 0, &needed);
    std::string log(needed, '\0');
    control_->GetCaptionLog(log.data(), needed, &needed);
    // Drops the final byte, the terminating NUL counted by needed.
    log.resize(log.empty() ? 0 : log.size() - 1);
    // The last statement shown has text (a line that is not empty).
    if (log.size() < 2 || log.back() != '\n') return false;
    return log[log.size() - 2] != '\n';
  }

  bool writeShot() {
    plat::Surface frame;
    // The surface is the size of the video window and filled with the video key color before the
    // overlay is composed into it.
    if (plat::failed(frame.reset(kShotWidth, kShotHeight, plat::pixelFromColorRef(plat::kVideoKeyColor)))) return false;
    plat::videoOverlay().composeInto(&frame);
    if (plat::failed(plat::writePngFile(frame, opt_.screenshot))) {
      std::fprintf(stderr, "enginectl: cannot write %s\n", opt_.screenshot.c_str());
      return false;
    }
    out_->line("wrote " + opt_.screenshot);
    return true;
  }

  bool select() {
    out_->step("select channel 1, run");
    // Index 1, the second service; scan() made sure there are at least two.
    if (Status s = channels_->SelectByIndex(1); s != plat::S_OK) return fail("SelectByIndex", s);
    if (Status s = player_->Run(0); s != plat::S_OK) return fail("Run", s);
    // 300 ms for the guide of the new service to arrive before its present and following
    // programmes are read.
    wait(300);
    McPtr<IZantChannel> current;
    int32_t index = -1;
    channels_->GetCurrent(&index, current.put());
    McPtr<IZantProgramme> present, following;
    current->GetPresentFollowing(present.put(), following.put());
    char16_t title[260] = u"";
    if (present) present->GetTitle(title, 260);
    out_->line(plat::formatString("current: index %d, on air: %s", index, utf8(title).c_str()));
    // Kept for reserve(): the following programme is reserved on the current channel.
    following_ = following;
    current_ = current;
    return true;
  }

  bool record() {
    out_->step(plat::formatString("record %u s", opt_.recordSeconds));
    auto recorder = mcQuery<IZantRecorder>(player_.get());
    if (!recorder) return fail("recorder", plat::E_NOINTERFACE);
    if (Status s = recorder->Start(); s != plat::S_OK) return fail("recorder Start", s);
    wait(opt_.recordSeconds * 1000);
    recorder->Stop();
    char16_t name[260];
    recorder->GetFileName(name, 260);
    plat::FindEntry info;
    plat::getFileInfo(name, &info);
    out_->line(plat::formatString("recorded %s: %" PRIu64 " bytes", utf8(name).c_str(), info.size));
    // The recording counts only if its file is not empty.
    return info.size > 0;
  }

  bool timeShift() {
    out_->step("time-shift: start, 10 s, pause 3 s, seek to 5 s behind live");
    auto ts = mcQuery<IZantTimeShift>(player_.get());
    if (!ts) return fail("time-shift", plat::E_NOINTERFACE);
    if (Status s = ts->Start(0); s != plat::S_OK) return fail("time-shift Start", s);
    // The player is paused after 10 s, runs again after a seek to 5000 ms behind live, and the
    // step passes only if the position is then exactly 5000.
    wait(10000);
    uint32_t length = 0, position = 0;
    ts->GetLength(nullptr, &length);
    out_->line(plat::formatString("length %u ms", length));
    player_->Suspend();
    wait(3000);
    ts->GetPosition(nullptr, &position);
    out_->line(plat::formatString("paused: %u ms behind live", position));
    ts->Seek(0, 5000);
    player_->Run(0);
    wait(1000);
    ts->GetLength(nullptr, &length);
    ts->GetPosition(nullptr, &position);
    out_->line(plat::formatString("after seek: length %u ms, %u ms behind live", length, position));
    ts->Stop();
    return position == 5000;
  }

  bool snapshot() {
    out_->step("snapshot");
    auto snap = mcQuery<IZantSnapshot>(player_.get());
    if (!snap) return fail("snapshot", plat::E_NOINTERFACE);
    // The step succeeds whatever the size of the snapshot file.
    if (Status s = snap->Take(1); s != plat::S_OK) return fail("snapshot Take", s);
    char16_t name[260];
    snap->GetLastFile(name, 260);
    plat::FindEntry info;
    plat::getFileInfo(name, &info);
    out_->line(plat::formatString("snapshot %s: %" PRIu64 " bytes", utf8(name).c_str(), info.size));
    return true;
  }

  bool alarm() {
    out_->step("emergency alarm: earthquake, Tokyo and Kanagawa, 2 s");
    const uint32_t areas[] = {2732, 1388};
    // Two area codes and a duration of 2000 ms; the 2100 ms wait lets the alarm's end fall inside
    // it.
    control_->RaiseAlarm(zant::kAlarmKindEarthquake, areas, 2, 2000);
    wait(2100);
    return true;
  }

  bool reserve() {
    out_->step("reserve the following programme; let its time pass");
    scheduler_ = plat::loadModule(std::string_view(zansk::kSchedulerModuleName));
    if (!scheduler_) return fail("loading Zansk.dll", plat::E_MOD_NOT_FOUND);
    auto create = scheduler_->function<ZanskCreateFn>(zansk::kFactoryScheduler);
    if (!create) return fail("CoCreateScheduler", plat::E_PROC_NOT_FOUND);
    if (Status s = create(&zansk::kClassEventScheduler, nullptr, 0, &IZanskEventScheduler::iid, events_.putVoid());
        s != plat::S_OK)
      return fail("event scheduler", s);
    std::u16string dir = u"\\NAND\\ISDBT\\Norvale\\Ondavue\\SchedulerDatabase";
    if (Status s = events_->Open(dir.c_str()); s != plat::S_OK) return fail("scheduler Open", s);
    events_->Advise(nullptr, schedSink_->sink());
    if (!following_) return fail("finding the following programme", plat::E_FAIL);
    McPtr<IZanskRecord> r;
    events_->NewRecord(zansk::kKindReservation, r.put());
    uint32_t id = 0;
    following_->GetId(&id);
    // Each field is given with its size in bytes; title and channel pass their whole 260-character
    // buffers.
    r->SetField(zansk::kFieldProgrammeId, &id, 4);
    char16_t title[260] = {};
    following_->GetTitle(title, 260);
    r->SetField(zansk::kFieldTitle, title, sizeof title);
    McPtr<IZantEnum> times;
    following_->GetTimes(times.put());
    IMcUnknown* t = nullptr;
    if (times->Next(1, &t, nullptr) != plat::S_OK) return fail("programme times", plat::E_FAIL);
    auto time = McPtr<IZantEventTime>::adopt(static_cast<IZantEventTime*>(t));
    ZantTime start{}, end{};
    time->GetStartTime(1, &start);
    time->GetEndTime(&end);
    zansk::TimeValue s{start.year, start.month, start.day, start.hour, start.minute, start.second};
    zansk::TimeValue e{end.year, end.month, end.day, end.hour, end.minute, end.second};
    r->SetField(zansk::kFieldStart, &s, sizeof s);
    r->SetField(zansk::kFieldEnd, &e, sizeof e);
    // lead is 300 seconds, the same five minutes the time jump below lands before the start.
    uint32_t type = zansk::kReservationRecord, lead = 300;
    r->SetField(zansk::kFieldReservationType, &type, 4);
    r->SetField(zansk::kFieldLeadSeconds, &lead, 4);
    char16_t channel[260] = {};
    current_->GetName(channel, 260);
    r->SetField(zansk::kFieldChannelKey, channel, sizeof channel);
    out_->line(plat::formatString("reservation: %s %04d-%02d-%02d %02d:%02d-%02d:%02d on %s", utf8(title).c_str(), s.year,
                                  s.month, s.day, s.hour, s.minute, e.hour, e.minute, utf8(channel).c_str()));
    if (Status st = events_->AddRecord(r.get()); st != plat::S_OK) return fail("AddRecord", st);
    if (opt_.engineThread) {
      out_->line("(the reservation's times are not waited for with the system clock)");
      return true;
    }
    // Jump to five minutes before the end of the programme now on air, then to the end of the reserved one.
    plat::FileTime startUtc = plat::localToUtc(plat::systemTimeToFileTime(start).value_or(0));
    plat::FileTime endUtc = plat::localToUtc(plat::systemTimeToFileTime(end).value_or(0));
    plat::FileTime now = plat::utcNow();
    // If the start is more than 300 s away, time jumps to 300 s before it; otherwise it does not
    // jump. Example: start 10:00, now 09:30 gives 1800000 - 300000 = 1500000 ms, landing at 09:55.
    uint64_t toReminder = startUtc > now + 300 * plat::kFileTimePerSecond
                              ? (startUtc - now) / plat::kFileTimePerMs - 300000 : 0;
    virtualClock_.advance(toReminder);
    wait(100);
    // The next jumps reach the start and then the end, by the programme's length; each is followed
    // by a slice that pumps and polls.
    virtualClock_.advance(300000);
    wait(100);
    virtualClock_.advance((endUtc - startUtc) / plat::kFileTimePerMs);
    wait(100);
    return true;
  }

  void tearDown() {
    // Sinks are unadvised and the scheduler closed before any reference is released, so no event
    // arrives at a half-released runner.
    if (events_) {
      events_->Unadvise(nullptr, schedSink_->sink());
      events_->Close();
    }
    events_.reset();
    if (player_) {
      player_->CloseSource();
      player_->Disconnect(nullptr, playerSink_->sink());
    }
    if (manager_) manager_->Unadvise(nullptr, deviceSink_->sink());
    // Events go back to this thread before the engine's interfaces are let go.
    if (control_) control_->SetEventThreading(0);
    following_.reset();
    current_.reset();
    settings_.reset();
    store_.reset();
    channels_.reset();
    streams_.reset();
    player_.reset();
    tuner_.reset();
    manager_.reset();
    control_.reset();
    clockScope_.reset();
    // Only a temporary root made by setUp is removed; a --device-root folder is kept.
    if (!ownRoot_.empty()) std::filesystem::remove_all(ownRoot_);
  }

  Options opt_;
  Printer* out_;
  std::filesystem::path ownRoot_;
  plat::VirtualClock virtualClock_{plat::unixMsToFileTime(1'781'136'000'000LL)};  // 2026-06-11 00:00 UTC
  std::unique_ptr<plat::ScopedClock> clockScope_;
  plat::ModuleHandle engine_;
  plat::ModuleHandle scheduler_;
  ZantCreateMediaPlayerFn createPlayer_ = nullptr;
  ZantCreateDeviceManagerFn createManager_ = nullptr;
  McPtr<IZantTestControl> control_;
  McPtr<IZantSourceDeviceManager> manager_;
  McPtr<IZantSourceDevice> tuner_;
  McPtr<IZantMediaPlayer> player_;
  McPtr<IZantServiceStreams> streams_;
  McPtr<IZantChannelManager> channels_;
  McPtr<IZantPropertyStore> store_;
  McPtr<IZantPlayerSettings> settings_;
  McPtr<IZantChannel> current_;
  McPtr<IZantProgramme> following_;
  McPtr<IZanskEventScheduler> events_;
  McPtr<PrintingSink> playerSink_, scanSink_, deviceSink_, schedSink_;
  // How many reception log lines have been printed so far.
  size_t receptionSeen_ = 0;
  // The last sample-flow text printed, used to skip repeats.
  std::string lastFlow_;
  std::vector<std::string> verdicts_;
};

int usage() {
  std::fprintf(stderr,
               "usage: enginectl [--scenario FILE] [--device-root DIR] [--engine-thread] [--record-seconds N] "
               "[--quiet-check]\n"
               "       enginectl --broadcast DIR [--device-root DIR] [--record-seconds N] [--screenshot PNG] "
               "[--record FILE]\n"
               "       enginectl --watch SECONDS [--scenario FILE] [--device-root DIR] [--engine-thread] [--quiet-check]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value only when there is a next argument; otherwise it returns null.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--screenshot") {
      const char* v = value();
      if (!v) return usage();
      o.screenshot = v;
    } else if (a == "--record") {
      const char* v = value();
      if (!v) return usage();
      o.record = v;
    } else if (a == "--broadcast") {
      const char* v = value();
      if (!v) return usage();
      o.broadcast = v;
      // Reaching the --broadcast branch switches to the engine thread, so if --engine-thread also
      // appears it changes nothing.
      o.engineThread = true;  // pictures and sound run on the system clock
    } else if (a == "--scenario") {
      const char* v = value();
      if (!v) return usage();
      o.scenario = v;
    } else if (a == "--device-root") {
      const char* v = value();
      if (!v) return usage();
      o.deviceRoot = v;
    } else if (a == "--engine-thread") {
      o.engineThread = true;
    } else if (a == "--record-seconds") {
      const char* v = value();
      char* end = nullptr;
      unsigned long n = v ? std::strtoul(v, &end, 10) : 0;
      // Digits only, from 1 to 3600: "10s" fails the end check, and "0" fails the range.
      if (!v || *end != '\0' || n == 0 || n > 3600) return usage();
      o.recordSeconds = static_cast<uint32_t>(n);
    } else if (a == "--watch") {
      const char* v = value();
      char* end = nullptr;
      unsigned long n = v ? std::strtoul(v, &end, 10) : 0;
      if (!v || *end != '\0' || n == 0 || n > 3600) return usage();
      o.watchSeconds = static_cast<uint32_t>(n);
    } else if (a == "--quiet-check") {
      o.quiet = true;
    } else {
      return usage();
    }
  }
  // Defaults to 5 s, or to 10 s for --broadcast.
  if (o.recordSeconds == 0) o.recordSeconds = o.broadcast.empty() ? 5 : 10;
  Printer printer(o.quiet);
  Runner runner(o, &printer);
  return runner.run();
}
