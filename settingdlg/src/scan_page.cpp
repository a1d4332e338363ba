// The Scan page (resource 124) and the scan progress dialog (resource 103).
//
// Choices made for soundness:
//  - OpenSource's result is checked: when the tuner does not open, or does
//    not report that it is ready within kTunerTimeoutMs, the dialog is
//    enabled again and the page says so.
//  - Closing the progress dialog stops the scan, as its Stop button does.
//  - "/Setting/Scan/BandWidth" is written only when the bandwidth choice was
//    offered (DVB-T); the single fixed entry of the other standards would
//    overwrite the DVB-T choice.
#include <mutex>

#include "VexoEvents.h"
#include "pages.h"
#include "plat/common_dialogs.h"
#include "plat/controls.h"
#include "plat/window.h"
#include "zant/event_codes.h"

namespace settingdlg {
namespace {

// Control ids of the Scan page.
enum : int32_t {
  kTunerLabel = 1114, kTunerCombo = 1119, kAutoRadio = 1121, kManualRadio = 1122,
  kCountryLabel = 1084, kCountryCombo = 1041, kRegionLabel = 1085, kRegionCombo = 1042,
  kStartLabel = 1080, kStartEdit = 2000, kStartUnit = 1118, kEndLabel = 1081, kEndEdit = 2001, kEndUnit = 1120,
  kBandLabel = 1082, kBandCombo = 1039, kBandUnit = 1077, kChannelList = 1029, kStartButton = 1012, kGroup = 1083,
};
// Id of the timer that limits the wait for a tuner.
constexpr uintptr_t kTunerTimer = 1;
// Entries offered to GetCountries and GetRegions; longer answers are cut to these counts.
constexpr size_t kMaxCountries = 256;
constexpr size_t kMaxRegions = 128;

// Store keys of the start and end frequencies, one per standard; any standard not named uses the
// DVB-T keys, which matches isDvbt.
const char* startPath(uint32_t standard) {
  switch (standard) {
    case 0x4: return "/Setting/Scan/StartFreq/ISDBT";
    case 0x10: return "/Setting/Scan/StartFreq/CMMB";
    case 0x8: return "/Setting/Scan/StartFreq/DTMB";
    default: return "/Setting/Scan/StartFreq/DVBT";
  }
}
const char* endPath(uint32_t standard) {
  switch (standard) {
    case 0x4: return "/Setting/Scan/EndFreq/ISDBT";
    case 0x10: return "/Setting/Scan/EndFreq/CMMB";
    case 0x8: return "/Setting/Scan/EndFreq/DTMB";
    default: return "/Setting/Scan/EndFreq/DVBT";
  }
}
bool isDvbt(uint32_t standard) { return standard != 0x4 && standard != 0x10 && standard != 0x8; }

// Returns an empty name for a null device or a failed GetName; the zeroed buffer and boundedLength
// keep the length within kMaxPath.
plat::String16 deviceName(IZantSourceDevice* device) {
  char16_t buffer[plat::kMaxPath] = {};
  uint32_t length = plat::kMaxPath;
  if (!device || plat::failed(device->GetName(buffer, &length))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, plat::kMaxPath));
}

// Returns the property store with a reference the caller must Release, as refresh and fillRegions
// do; *keep holds the service streams alive while the store is used. Null when any step fails.
IZantPropertyStore* propertyStore(IVexoCmnPlayerSession* session, McPtr<IZantServiceStreams>* keep) {
  IZantMediaPlayer* player = session->GetMediaPlayer();
  if (!player || plat::failed(player->GetServiceStreams(keep->put())) || !*keep) return nullptr;
  IZantPropertyStore* store = nullptr;
  if (plat::failed((*keep)->QueryInterface(IZantPropertyStore::iid, reinterpret_cast<void**>(&store)))) return nullptr;
  return store;
}

}  // namespace

// Whole megahertz print bare, others with three padded decimals: 474000 gives "474 MHz", 473050
// gives "473.050 MHz".
plat::String16 formatFrequency(uint32_t kHz) {
  char buffer[48];
  if (kHz % 1000 == 0) std::snprintf(buffer, sizeof buffer, "%u MHz", kHz / 1000);
  else std::snprintf(buffer, sizeof buffer, "%u.%03u MHz", kHz / 1000, kHz % 1000);
  return plat::utf8ToUtf16(buffer);
}

// ---- the progress dialog ----

namespace {

// Posted to the progress dialog with only the engine code; progress details are read from the
// sink.
constexpr uint32_t kMsgScanEvent = plat::kMsgUser + 20;  // wParam: engine code

// Hears the engine's scan events on any thread and hands them to the
// dialog's window through its queue.
class ScanSink final : public McObject<IZantMediaEventSink> {
 public:
  // Runs on the engine's thread. Codes outside the scan range are ignored. Only the latest
  // progress status is kept, so several queued progress messages all show the newest values.
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t, uintptr_t p2) override {
    if (code < zant::kEvScanBegin || code > zant::kEvScanFinished) return plat::S_OK;
    plat::Window target;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock so the window thread reads a whole status through last().
      if (code == zant::kEvScanProgress && p2) last_ = *reinterpret_cast<const ZantScanStatus*>(p2);
      target = window_;
    }
    // Posted outside the lock; with no window set, events are dropped.
    if (target) plat::postMessage(target, kMsgScanEvent, code);
    return plat::S_OK;
  }
  // A null window stops posting; runProgressDialog clears it once the modal loop ends.
  void setWindow(plat::Window w) {
    std::lock_guard lock(mutex_);
    window_ = w;
  }
  ZantScanStatus last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  // Private: the object lives by reference count, through McPtr.
  ~ScanSink() override = default;
  std::mutex mutex_;
  plat::Window window_;
  ZantScanStatus last_{};
};

// Automatic scans use country and region ids; manual ones use start and end in kHz and a bandwidth
// of megahertz times 1000.
struct ScanRequest {
  bool automatic = true;
  uint32_t country = 0, region = 0;
  uint32_t start = 0, end = 0, bandwidth = 0;
};

// Runs the modal progress dialog and starts the scan from its init message. Returns 1 when the
// scan finished and 0 when it was stopped, failed to start, or the template is missing.
intptr_t runProgressDialog(DialogContext& ctx, ScanSink* sink, const ScanRequest& request, plat::Window owner) {
  const plat::DialogTemplate* t = resources().find(103);
  if (!t) return 0;
  plat::DialogParams p;
  p.dialog = t;
  p.owner = owner;
  // Captures by reference; valid because the modal loop ends before this function returns.
  p.proc = [&](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam) -> bool {
    switch (m) {
      case plat::kMsgInitDialog: {
        plat::setWindowText(w, ctx.text("/ScanProgressDlg/Scan"));
        plat::setItemText(w, 1007, ctx.text("/ScanProgressDlg/Stop"));
        plat::setItemText(w, 1114, ctx.text("/ScanProgressDlg/Scanning"));
        plat::progress::setRange(plat::dialogItem(w, 1006), 0, 100);
        // The sink gets the window before the scan starts, so its first events already reach the
        // dialog.
        sink->setWindow(w);
        const Status st = request.automatic ? ctx.session->ScanRegion(request.country, request.region)
                                            : ctx.session->ScanRange(request.start, request.end, request.bandwidth);
        // A scan that fails to start closes the dialog at once with 0.
        if (plat::failed(st)) plat::endDialog(w, 0);
        return true;
      }
      case kMsgScanEvent: {
        const plat::Window bar = plat::dialogItem(w, 1006);
        switch (static_cast<uint32_t>(wp)) {
          case zant::kEvScanBegin:
            plat::progress::setPosition(bar, 0);
            break;
          case zant::kEvScanProgress: {
            const ZantScanStatus s = sink->last();
            // The bar's range is 0..100, set at init, so the percent is shown as given.
            plat::progress::setPosition(bar, s.percent);
            plat::setItemText(w, 1034, ctx.text("/ScanProgressDlg/Scan") + ctx.text("/ScanProgressDlg/Frequency") +
                                           number16(s.frequencyKHz) + ctx.text("/ScanProgressDlg/KHz"));
            plat::setItemText(w, 1012, ctx.text("/ScanProgressDlg/Found") + number16(s.frequenciesFound) +
                                           ctx.text("/ScanProgressDlg/ValidFrequencies") + number16(s.programsFound) +
                                           ctx.text("/ScanProgressDlg/ValidPrograms"));
            break;
          }
          // Only a finished scan returns 1; a stopped one returns 0 and zeroes the bar.
          case zant::kEvScanFinished:
            plat::progress::setPosition(bar, 100);
            plat::endDialog(w, 1);
            break;
          case zant::kEvScanStopped:
            plat::progress::setPosition(bar, 0);
            plat::endDialog(w, 0);
            break;
        }
        return true;
      }
      case plat::kMsgCommand:
        // Stop, Escape and closing all stop the scan.
        if (plat::commandId(wp) == 1007 || plat::commandId(wp) == plat::kIdCancel) {
          ctx.session->StopScan(0, 0);
          plat::endDialog(w, 0);
          return true;
        }
        return plat::commandId(wp) == plat::kIdOk;  // Enter presses Stop through the default button
      default:
        return false;
    }
  };
  const intptr_t result = plat::runModalDialog(p);
  // Cleared after the modal loop, so late engine events have no window to reach.
  sink->setWindow(plat::Window{});
  return result;
}

}  // namespace

// ---- the page ----

ScanPage::~ScanPage() = default;

// Needs a session and a source list, a source that is not a file, and at least one live source.
int32_t ScanPage::IsAvailable() {
  if (!ctx_.session || !ctx_.sources) return 0;
  if ((ctx_.session->GetSourceType() >> 28) == 1) return 0;  // a file source
  McPtr<IVexoCmnCollection> tuners;
  uint32_t count = 0;
  if (plat::failed(ctx_.sources->EnumSources(zant::kSourceClassLive, tuners.put())) || !tuners) return 0;
  // If GetCount fails, count stays 0 and the page is unavailable.
  tuners->GetCount(&count);
  return count > 0 ? 1 : 0;
}

plat::String16 ScanPage::GetCaption() { return ctx_.text("/SettingDlg/ScanPage/Caption"); }

// Unit labels are fixed text, not looked up by language.
void ScanPage::setTexts() {
  setText(kGroup, "/SettingDlg/ScanPage/Scan");
  setText(kTunerLabel, "/SettingDlg/ScanPage/Tuner");
  setText(kStartLabel, "/SettingDlg/ScanPage/From");
  setText(kEndLabel, "/SettingDlg/ScanPage/To");
  setText(kBandLabel, "/SettingDlg/ScanPage/At");
  setText(kCountryLabel, "/SettingDlg/ScanPage/Country");
  setText(kRegionLabel, "/SettingDlg/ScanPage/Region");
  setText(kAutoRadio, "/SettingDlg/ScanPage/AutoScan");
  setText(kManualRadio, "/SettingDlg/ScanPage/ManualScan");
  setText(kStartButton, "/SettingDlg/ScanPage/StartScan");
  plat::setItemText(window_, kStartUnit, u"KHz");
  plat::setItemText(window_, kEndUnit, u"KHz");
  plat::setItemText(window_, kBandUnit, u"MHz");
}

// Columns are added only when none exist, so running fill again does not double them.
void ScanPage::fill() {
  const plat::Window list = item(kChannelList);
  if (plat::listview::columnCount(list) == 0) {
    plat::listview::insertColumn(list, 0, ctx_.text("/SettingDlg/ScanPage/Channel"), 56);
    plat::listview::insertColumn(list, 1, ctx_.text("/SettingDlg/ScanPage/Program"), 136);
    plat::listview::insertColumn(list, 2, ctx_.text("/SettingDlg/ScanPage/Frequency"), 116);
  }
  fillTuners();
}

// Releases the device references of the old items, lists every live source with one reference each
// as item data, then selects the stored source and applies it through tunerChosen.
void ScanPage::fillTuners() {
  const plat::Window combo = item(kTunerCombo);
  for (int32_t i = 0; i < plat::combo::count(combo); ++i)
    if (auto* d = reinterpret_cast<IZantSourceDevice*>(plat::combo::itemData(combo, i))) d->Release();
  plat::combo::reset(combo);
  const plat::String16 fileSource = ctx_.storeString("/Setting/Scan/FileSourceName");
  McPtr<IVexoCmnCollection> tuners;
  if (plat::succeeded(ctx_.sources->EnumSources(zant::kSourceClassLive, tuners.put())) && tuners) {
    IMcUnknown* itemObject = nullptr;
    while (tuners->Next(1, &itemObject, nullptr) == plat::S_OK && itemObject) {
      IZantSourceDevice* device = nullptr;
      if (plat::succeeded(itemObject->QueryInterface(IZantSourceDevice::iid, reinterpret_cast<void**>(&device))) && device) {
        const plat::String16 name = deviceName(device);
        // The configured file source is shown under the localized local-playback text instead of
        // its device name.
        plat::combo::addItem(combo, !fileSource.empty() && name == fileSource ? ctx_.text("/SettingDlg/ScanPage/LocalFilePlayBack") : name,
                             reinterpret_cast<uintptr_t>(device));
      }
      // The enumerated object is released whether or not it was a device; the device keeps its own
      // reference.
      itemObject->Release();
      itemObject = nullptr;
    }
  }
  // Prefers the file source when one is configured, else the stored live source; with no match the
  // first item is selected.
  plat::String16 wanted = fileSource.empty() ? ctx_.storeString("/Setting/Scan/LiveInSourceName") : fileSource;
  int32_t chosen = 0;
  for (int32_t i = 0; i < plat::combo::count(combo); ++i)
    if (deviceName(reinterpret_cast<IZantSourceDevice*>(plat::combo::itemData(combo, i))) == wanted) {
      chosen = i;
      break;
    }
  plat::combo::select(combo, chosen);
  tunerChosen();
}

// False when no file source is configured or nothing is selected; otherwise compares the selected
// device's name with it.
bool ScanPage::isFileSource() const {
  const plat::String16 fileSource = ctx_.storeString("/Setting/Scan/FileSourceName");
  const plat::Window combo = item(kTunerCombo);
  const int32_t sel = plat::combo::selection(combo);
  if (fileSource.empty() || sel < 0) return false;
  return deviceName(reinterpret_cast<IZantSourceDevice*>(plat::combo::itemData(combo, sel))) == fileSource;
}

// With no device, or with the device already open in the session, only refreshes. Otherwise opens
// it and waits for the tuner: the frame is disabled and a timer runs for kTunerTimeoutMs until
// Event or the timer calls tunerWaitEnded.
void ScanPage::tunerChosen() {
  const plat::Window combo = item(kTunerCombo);
  const int32_t sel = plat::combo::selection(combo);
  auto* device = sel >= 0 ? reinterpret_cast<IZantSourceDevice*>(plat::combo::itemData(combo, sel)) : nullptr;
  if (!device) {
    refresh();
    return;
  }
  const plat::String16 current = deviceName(ctx_.session->GetSource());
  if (ctx_.session->GetSource() && current == deviceName(device)) {
    refresh();
    return;
  }
  // Set before OpenSource, because the tuner's event can arrive during the call.
  waitingForTuner_ = true;
  const Status st = ctx_.session->OpenSource(device);
  if (plat::failed(st)) {
    // A failed open ends the wait at once with the error, which shows the warning.
    tunerWaitEnded(false, st);
    return;
  }
  if (!waitingForTuner_) return;  // the tuner reported while OpenSource ran
  if (ctx_.frame) plat::enableWindow(ctx_.frame, false);
  plat::setTimer(window_, kTunerTimer, kTunerTimeoutMs);
}

// Undoes the wait in every case: clears the flag, stops the timer and enables the frame.
// Refreshes, then warns on timeout or failure.
void ScanPage::tunerWaitEnded(bool timedOut, Status result) {
  waitingForTuner_ = false;
  plat::killTimer(window_, kTunerTimer);
  if (ctx_.frame) plat::enableWindow(ctx_.frame, true);
  refresh();
  if (timedOut || plat::failed(result)) {
    plat::messageBox(ctx_.frame ? ctx_.frame : window_, ctx_.text("/SettingDlg/ScanPage/TunerFailed"),
                     ctx_.text("/SettingDlg/ScanPage/Warning"), plat::StandardIcon::Exclamation);
  }
}

// Acts only while waiting and while the page has a window. A result of 0 means success; any other
// value is passed on as the failure status.
bool ScanPage::Event(VexoEvent* event) {
  if (event->Type() == VexoEventTunerInitialized::kType && waitingForTuner_ && window_) {
    const unsigned result = static_cast<VexoEventTunerInitialized*>(event)->GetResult();
    tunerWaitEnded(false, result == 0 ? plat::S_OK : static_cast<Status>(result));
  }
  return false;
}

// Shows the stored range for the current standard and rebuilds bandwidths. A file source disables
// every scan control and forces manual mode; otherwise automatic mode is chosen whenever the
// source yields countries. An empty channel list is restored before it is shown.
void ScanPage::refresh() {
  const uint32_t standard = ctx_.standard();
  plat::setItemNumber(window_, kStartEdit, ctx_.storeDword(startPath(standard)));
  plat::setItemNumber(window_, kEndEdit, ctx_.storeDword(endPath(standard)));
  fillBandwidths();
  if (isFileSource()) {
    for (int32_t id : {kAutoRadio, kManualRadio, kCountryCombo, kRegionCombo, kStartEdit, kEndEdit, kBandCombo, kStartButton})
      plat::enableItem(window_, id, false);
    setMode(false);
  } else {
    for (int32_t id : {kManualRadio, kCountryCombo, kRegionCombo, kStartEdit, kEndEdit, kBandCombo, kStartButton})
      plat::enableItem(window_, id, true);
    // Sized to capacity first: count is passed in as room and comes back as the number written.
    countries_.assign(kMaxCountries, ZantPropertyEntry{});
    uint32_t count = kMaxCountries;
    McPtr<IZantServiceStreams> keep;
    IZantPropertyStore* store = propertyStore(ctx_.session, &keep);
    const bool haveCountries =
        store && plat::succeeded(store->GetCountries(ctx_.session->GetSourceType(), &count, countries_.data())) && count > 0;
    if (store) store->Release();
    // A failed or empty answer leaves no countries, so the Auto radio is disabled and manual mode
    // is set.
    countries_.resize(haveCountries ? std::min<size_t>(count, kMaxCountries) : 0);
    plat::enableItem(window_, kAutoRadio, haveCountries);
    setMode(haveCountries);
  }
  if (ctx_.session->GetChannelCount() == 0) ctx_.session->RestoreChannelList();
  fillChannels();
}

// ISDB-T offers only 6 and the other non-DVB-T standards only 8; DVB-T offers 8, 7 and 6 with the
// stored index. Example: stored 1 selects "7", and a stored 5 falls back to "8".
void ScanPage::fillBandwidths() {
  const plat::Window combo = item(kBandCombo);
  plat::combo::reset(combo);
  const uint32_t standard = ctx_.standard();
  bandwidthOffered_ = isDvbt(standard);
  if (standard == 0x4) {
    plat::combo::addItem(combo, u"6", 6);
    plat::combo::select(combo, 0);
  } else if (!bandwidthOffered_) {
    plat::combo::addItem(combo, u"8", 8);
    plat::combo::select(combo, 0);
  } else {
    plat::combo::addItem(combo, u"8", 8);
    plat::combo::addItem(combo, u"7", 7);
    plat::combo::addItem(combo, u"6", 6);
    const uint32_t index = ctx_.storeDword("/Setting/Scan/BandWidth");
    plat::combo::select(combo, index < 3 ? static_cast<int32_t>(index) : 0);
  }
}

// Shows either the country and region controls or the range controls. Manual mode turns the
// Japanese font off; automatic mode rebuilds countries, which sets it from the country.
void ScanPage::setMode(bool automatic) {
  automatic_ = automatic;
  plat::checkRadio(window_, kAutoRadio, kManualRadio, automatic ? kAutoRadio : kManualRadio);
  for (int32_t id : {kCountryLabel, kCountryCombo, kRegionLabel, kRegionCombo}) plat::showItem(window_, id, automatic);
  for (int32_t id : {kStartLabel, kStartEdit, kStartUnit, kEndLabel, kEndEdit, kEndUnit, kBandLabel, kBandCombo, kBandUnit})
    plat::showItem(window_, id, !automatic);
  if (automatic) fillCountries();
  else ctx_.session->SetSourceUseJapaneseFont(0);
}

// Selects the country whose id matches the stored one, else the first; with no countries nothing
// is selected and the region list is emptied.
void ScanPage::fillCountries() {
  const plat::Window combo = item(kCountryCombo);
  plat::combo::reset(combo);
  const uint32_t wanted = ctx_.storeDword("/Setting/Scan/Country");
  int32_t chosen = 0;
  for (size_t i = 0; i < countries_.size(); ++i) {
    const auto& c = countries_[i];
    plat::combo::addItem(combo, plat::String16(c.name, plat::boundedLength(c.name, 256)), c.id);
    if (c.id == wanted) chosen = static_cast<int32_t>(i);
  }
  plat::combo::select(combo, countries_.empty() ? plat::combo::kNone : chosen);
  fillRegions();
}

// Sets the Japanese font from the selected country's text. The regions are then read anew: empty
// when no country is selected or the query fails, at most 128, with the stored region chosen or
// else the first.
void ScanPage::fillRegions() {
  const plat::Window countryCombo = item(kCountryCombo);
  const int32_t sel = plat::combo::selection(countryCombo);
  if (sel >= 0) ctx_.session->SetSourceUseJapaneseFont(plat::combo::itemText(countryCombo, sel) == u"日本" ? 1 : 0);
  const plat::Window combo = item(kRegionCombo);
  plat::combo::reset(combo);
  if (sel < 0) return;
  std::vector<ZantPropertyEntry> regions(kMaxRegions);
  uint32_t count = kMaxRegions;
  McPtr<IZantServiceStreams> keep;
  IZantPropertyStore* store = propertyStore(ctx_.session, &keep);
  const uint32_t country = static_cast<uint32_t>(plat::combo::itemData(countryCombo, sel));
  const bool ok = store && plat::succeeded(store->GetRegions(country, &count, regions.data()));
  if (store) store->Release();
  if (!ok) return;
  const uint32_t wanted = ctx_.storeDword("/Setting/Scan/Region");
  int32_t chosen = 0;
  for (uint32_t i = 0; i < std::min<uint32_t>(count, kMaxRegions); ++i) {
    plat::combo::addItem(combo, plat::String16(regions[i].name, plat::boundedLength(regions[i].name, 256)), regions[i].id);
    if (regions[i].id == wanted) chosen = static_cast<int32_t>(i);
  }
  plat::combo::select(combo, plat::combo::count(combo) ? chosen : plat::combo::kNone);
}

// Each row's channel reference is released by the kDeleteItem handler in onMessage.
void ScanPage::clearChannels() { plat::listview::deleteAll(item(kChannelList)); }

// Each row keeps the channel's QueryInterface reference as its data and is numbered from 1. The
// session's current channel is selected when it is in range, else the first row.
void ScanPage::fillChannels() {
  const plat::Window list = item(kChannelList);
  clearChannels();
  McPtr<IZantEnum> channels;
  if (plat::failed(ctx_.session->GetChannelList(channels.put())) || !channels) return;
  IMcUnknown* object = nullptr;
  int32_t row = 0;
  while (channels->Next(1, &object, nullptr) == plat::S_OK && object) {
    IZantChannel* channel = nullptr;
    if (plat::succeeded(object->QueryInterface(IZantChannel::iid, reinterpret_cast<void**>(&channel))) && channel) {
      char16_t name[plat::kMaxPath] = {};
      channel->GetName(name, plat::kMaxPath);
      ZantTuningInfo tuning{};
      channel->GetTuningInfo(&tuning);
      const int32_t r = plat::listview::insertItem(list, row, number16(row + 1), reinterpret_cast<uintptr_t>(channel));
      plat::listview::setItemText(list, r, 1, plat::String16(name, plat::boundedLength(name, plat::kMaxPath)));
      plat::listview::setItemText(list, r, 2, formatFrequency(tuning.frequencyKHz));
      ++row;
    }
    object->Release();
    object = nullptr;
  }
  const int32_t current = ctx_.session->GetCurrentChannelIndex();
  if (row > 0) {
    plat::listview::select(list, current >= 0 && current < row ? current : 0);
  }
}

// Registers a sink for the scan's duration, builds the request from the current mode and runs the
// progress dialog. Afterwards a nonempty list is saved; an empty one is saved only if the user
// says Yes, otherwise the previous list and last channel come back.
void ScanPage::startScan() {
  scanning_ = true;
  clearChannels();
  // adopt takes the object's first reference, so the sink is freed when the last holder releases
  // it.
  McPtr<ScanSink> sink = McPtr<ScanSink>::adopt(new ScanSink());
  ctx_.session->Advise(sink->exposed());
  ScanRequest request;
  request.automatic = automatic_;
  if (automatic_) {
    const plat::Window countries = item(kCountryCombo), regions = item(kRegionCombo);
    request.country = static_cast<uint32_t>(plat::combo::itemData(countries, plat::combo::selection(countries)));
    request.region = static_cast<uint32_t>(plat::combo::itemData(regions, plat::combo::selection(regions)));
  } else {
    request.start = plat::itemNumber(window_, kStartEdit);
    request.end = plat::itemNumber(window_, kEndEdit);
    // A zero start or end aborts before any scan: the sink is removed and the old list is shown
    // again.
    if (request.start == 0 || request.end == 0) {
      plat::messageBox(ctx_.frame ? ctx_.frame : window_, u"Invalid End Frequency Given", u"Invalid",
                       plat::StandardIcon::Exclamation);
      ctx_.session->Unadvise(sink->exposed());
      scanning_ = false;
      fillChannels();
      return;
    }
    const plat::Window band = item(kBandCombo);
    // The combo text is in megahertz; "7" becomes 7000.
    request.bandwidth = plat::parseSaturatedNumber(plat::combo::itemText(band, plat::combo::selection(band))) * 1000;
  }
  runProgressDialog(ctx_, sink.get(), request, ctx_.frame ? ctx_.frame : window_);
  if (ctx_.session->GetChannelCount() > 0) {
    ctx_.session->SaveChannelList();
  } else if (plat::messageBox(ctx_.frame ? ctx_.frame : window_, ctx_.text("/SettingDlg/ScanPage/NoChannelFound"),
                              ctx_.text("/SettingDlg/ScanPage/Warning"), plat::StandardIcon::Question,
                              plat::MessageBoxButtons::YesNo) == plat::kIdYes) {
    ctx_.session->SaveChannelList();
  } else {
    ctx_.session->RestoreChannelList();
    ctx_.session->SelectChannelByIndex(static_cast<int32_t>(ctx_.storeDword("/Setting/LastChannel")));
  }
  // Refilled only while the page still has a window.
  if (window_) fillChannels();
  ctx_.session->Unadvise(sink->exposed());
  scanning_ = false;
}

// Runs once per autoStart request. Posting the Start command lets the scan begin after showing has
// finished.
void ScanPage::OnShown() {
  if (!ctx_.autoStart) return;
  ctx_.autoStart = false;
  plat::postMessage(window_, plat::kMsgCommand, plat::packCommand(kStartButton, 0), 0);
}

bool ScanPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgCommand:
      switch (plat::commandId(wp)) {
        case kTunerCombo:
          if (plat::commandCode(wp) == plat::kComboSelChange) tunerChosen();
          return true;
        case kCountryCombo:
          if (plat::commandCode(wp) == plat::kComboSelChange) fillRegions();
          return true;
        case kAutoRadio:
          setMode(true);
          return true;
        case kManualRadio:
          setMode(false);
          return true;
        case kStartButton:
          // Ignored during a scan or while waiting for a tuner.
          if (!scanning_ && !waitingForTuner_) startScan();
          return true;
        default:
          return false;
      }
    case plat::kMsgNotify: {
      const auto* n = reinterpret_cast<const plat::listview::NotifyListView*>(lp);
      if (!n || n->header.id != kChannelList) return false;
      // Releases the channel reference a row held as its data.
      if (n->header.code == plat::listview::kDeleteItem) {
        if (auto* channel = reinterpret_cast<IZantChannel*>(n->data)) channel->Release();
      } else if (n->header.code == plat::listview::kDoubleTap && n->data) {
        ctx_.session->SelectChannel(reinterpret_cast<IZantChannel*>(n->data));
        // Closes the whole dialog as OK does.
        if (ctx_.frame) plat::postMessage(ctx_.frame, plat::kMsgCommand, plat::packCommand(1031, 0), 0);
      }
      return true;
    }
    case plat::kMsgTimer:
      // Only the tuner timer while a wait is open; a late tick is ignored.
      if (wp == kTunerTimer && waitingForTuner_) tunerWaitEnded(true, plat::E_TIMEOUT);
      return true;
    // Releases the tuner combo's device references; returning false leaves the message to default
    // handling.
    case plat::kMsgDestroy: {
      const plat::Window combo = item(kTunerCombo);
      for (int32_t i = 0; i < plat::combo::count(combo); ++i)
        if (auto* d = reinterpret_cast<IZantSourceDevice*>(plat::combo::itemData(combo, i))) d->Release();
      plat::combo::reset(combo);
      return false;
    }
    default:
      return false;
  }
}

// Writes the chosen country, region and bandwidth and nonzero start and end for the current
// standard, then makes the selected channel current.
int32_t ScanPage::Apply() {
  // A page never created has nothing to write and reports success.
  if (!window_) return 1;
  const plat::Window countries = item(kCountryCombo), regions = item(kRegionCombo);
  if (plat::combo::selection(countries) > 0)
    ctx_.store->SetDWORD("/Setting/Scan/Country", static_cast<uint32_t>(plat::combo::itemData(countries, plat::combo::selection(countries))));
  if (plat::combo::selection(regions) > 0)
    ctx_.store->SetDWORD("/Setting/Scan/Region", static_cast<uint32_t>(plat::combo::itemData(regions, plat::combo::selection(regions))));
  if (bandwidthOffered_ && plat::combo::selection(item(kBandCombo)) >= 0)
    ctx_.store->SetDWORD("/Setting/Scan/BandWidth", static_cast<uint32_t>(plat::combo::selection(item(kBandCombo))));
  const uint32_t standard = ctx_.standard();
  const uint32_t start = plat::itemNumber(window_, kStartEdit), end = plat::itemNumber(window_, kEndEdit);
  if (start != 0) ctx_.store->SetDWORD(startPath(standard), start);
  if (end != 0) ctx_.store->SetDWORD(endPath(standard), end);
  const int32_t row = plat::listview::selection(item(kChannelList));
  if (row >= 0)
    if (auto* channel = reinterpret_cast<IZantChannel*>(plat::listview::itemData(item(kChannelList), row)))
      ctx_.session->SelectChannel(channel);
  return 1;
}

}  // namespace settingdlg
