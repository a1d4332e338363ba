/*
 * Runs a channel scan from a page shown only for live sources, and picks the scan region in a
 * separate skinned window. A Sink advised on the session runs on the engine's thread: it copies
 * scan begin, progress, stop and finish events into a locked queue and posts kMsgScanEngineEvent,
 * and the page's wrapped procedure drains that queue on the user-interface thread into scanBegun,
 * scanProgress and scanEnded, the same handlers Event reaches from VexoEvents. startOrStop either
 * starts a ranged scan or asks the channel manager to stop; during a scan the buttons and
 * navigation are disabled, and found_ mirrors the session's channel list in an owner-drawn list
 * whose rows carry index plus one. The region button hides the page and opens VexoAreaScanWindow,
 * which reports back through allRegionsChosen or regionChosen. Apply stores the pending region,
 * and Cancel puts back the saved one before running Apply.
 */
#include "windows/setting/scan_page.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "VexoEvents.h"
#include "controls/indicators.h"
#include "controls/info_bar.h"
#include "controls/message_dialog.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/debug.h"
#include "windows/setting/setting_window.h"

namespace tunora::setting {
namespace {

constexpr const char* kSection = "ChannelPage";
constexpr const char* kPickerSection = "ScanPage";
constexpr const char* kRegionPath = "/Setting/Scan/Region";
constexpr uint32_t kCentered = plat::text_format::kCenter | plat::text_format::kVCenter |
                               plat::text_format::kSingleLine | plat::text_format::kEndEllipsis |
                               plat::text_format::kNoPrefix;
constexpr uint32_t kLabelLeft = plat::text_format::kVCenter | plat::text_format::kSingleLine |
                                plat::text_format::kEndEllipsis | plat::text_format::kNoPrefix;
// The size of the buffer given to GetDisplayName; the last slot is left for the terminator when
// the name's length is measured.
constexpr size_t kEngineNameChars = 256;
constexpr int32_t kMaxPickerCount = kMaxPickerButtons;

plat::String16 decimal(int64_t v) { return plat::utf8ToUtf16(std::to_string(v)); }

}  // namespace

// ---- the engine sink -----------------------------------------------------------------------

// Runs on the engine's thread: copies the scan events and wakes the page on
// the user-interface thread. Never touches a window synchronously.
class VexoScanSettingWindowPage::Sink final : public McObject<IZantMediaEventSink> {
 public:
  explicit Sink(plat::Window page) : page_(page) {}
  // Called on the engine's thread; any event other than the four scan codes is acknowledged and
  // dropped.
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t, uintptr_t p2) override {
    if (code != zant::kEvScanBegin && code != zant::kEvScanProgress && code != zant::kEvScanStopped &&
        code != zant::kEvScanFinished)
      return plat::S_OK;
    Step step{code, {}, false};
    if (code == zant::kEvScanProgress && p2 != 0) {
      const auto* status = reinterpret_cast<const ZantScanStatus*>(p2);
      // The status is copied only when the block's own size field covers the whole structure this
      // code reads; a shorter block gives a progress step without a status.
      if (status->size >= static_cast<int32_t>(sizeof(ZantScanStatus))) {
        // The status is copied by value, so the queued step keeps no pointer into the engine's
        // memory.
        std::memcpy(&step.status, status, sizeof(ZantScanStatus));
        step.hasStatus = true;
      }
    }
    {
      std::lock_guard lock(mutex_);
      // After detach the handle is empty, so a late event is dropped instead of being posted to a
      // window that may be gone.
      if (!page_) return plat::S_OK;
      steps_.push_back(step);
    }
    // Posting lets the engine thread return without waiting on the user-interface thread; each
    // event posts one message, and since the first message drains the whole queue, later ones may
    // find nothing to handle.
    plat::postMessage(page_, kMsgScanEngineEvent, 0, 0);
    return plat::S_OK;
  }
  struct Step {
    uint32_t code;
    ZantScanStatus status;
    bool hasStatus;
  };
  std::deque<Step> take() {
    std::lock_guard lock(mutex_);
    // The whole queue is swapped out under the lock, so the steps are handled without holding it.
    return std::exchange(steps_, {});
  }
  void detach() {
    std::lock_guard lock(mutex_);
    // Clearing both the handle and the queue stops further posts and discards steps that were not
    // handled yet.
    page_ = {};
    steps_.clear();
  }

 private:
  // The destructor is private, so the sink is freed only through its reference count.
  ~Sink() override = default;
  std::mutex mutex_;
  plat::Window page_;
  std::deque<Step> steps_;
};

// ---- the page --------------------------------------------------------------------------

VexoScanSettingWindowPage::VexoScanSettingWindowPage(VexoSettingWindow& window, plat::Window mainWindow)
    : SkinnedSettingPage(window.services(), window.window(), kScanPageClass, kSection),
      settingWindow_(window), main_(mainWindow) {
  // Without a page window nothing else is built and the page stays empty.
  if (!window_) return;
  buttonFont_ = services_.font("SettingPageFont");
  labelFont_ = services_.font("ChannelPageFont");
  rowFont_ = services_.font("ChannelListItemFont");
  // Labels laid out through the base class use the channel-page font, while the buttons keep the
  // setting-page font.
  font_ = labelFont_;
  skin::SkinDocument* skin = services_.skin;
  const auto rect = [this](const char* key) { return sectionRect(key).value_or(plat::Rect{}); };
  const plat::ColorRef text = sectionColor("ChBtnTextColor");
  const plat::ColorRef disabled = sectionColor("ChBtnTextDisableColor");
  const auto makeButton = [&](int32_t id, const char* rectKey, const std::string& images) {
    const plat::Window b = controls::CreateSkinButton(window_, id, rect(rectKey), std::nullopt, nullptr, true);
    if (!b) return b;
    // Each button state takes its picture from a key ending in the state number, so the scan
    // button reads "ButtonScanImage0", "ButtonScanImage1" and so on.
    for (int st = 0; st < controls::kSkinButtonStates; ++st)
      controls::SetSkinButtonImage(b, st, controls::SkinPicturePath(skin, kSection, images + std::to_string(st)));
    if (buttonFont_) controls::SetSkinButtonFont(b, buttonFont_);
    controls::SetSkinButtonTextColors(b, text, text, disabled);
    return b;
  };
  scanButton_ = makeButton(kScanButtonId, "ButtonScanRect", "ButtonScanImage");
  regionButton_ = makeButton(kRegionButtonId, "ButtonRegionRect", "ButtonRegionImage");
  if (scanButton_) plat::enableWindow(scanButton_, false);  // until the scan range is known
  addLabel(kScanLabelId, "ScanTextRect");
  layOutLabel(kScanLabelId, "ScanTextRect", sectionColor("ScanTextColor"), kLabelLeft, u"");
  addLabel(kRegionLabelId, "AreaStrInfoBarRect");
  layOutLabel(kRegionLabelId, "AreaStrInfoBarRect", sectionColor("RegionTextColor"), kLabelLeft, u"");
  progress_ = controls::CreatePercentBar(window_, rect("ProgBarRect"), skin);

  // The found list: a panel with the list and its scroll bar inside.
  const plat::Rect area = rect("ChRichListRect");
  panel_ = controls::CreatePlaceholderPanel(window_, area.left, area.top, area.width(), area.height());
  if (panel_) {
    plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
    // panelProc replaces the panel's procedure, reads this page from the panel's user data and
    // passes unhandled messages to the saved default procedure.
    panelDefault_ = plat::setWindowProc(panel_, panelProc);
    const plat::Rect listRect = rect("ChOwnerListRect");
    // The skin gives the list's rectangle in page coordinates, so the panel's origin is subtracted
    // to place the list inside the panel.
    list_ = controls::CreateOwnerList(panel_, listRect.left - area.left, listRect.top - area.top, listRect.width(),
                                      listRect.height());
    if (list_) {
      // A row height from the skin is kept within 16..240 pixels; with no skin or no key it is 48.
      const int32_t row = std::clamp(skin ? skin->getNumber(kSection, "ChListRowHeight").value_or(48) : 48, 16, 240);
      plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, row);
      plat::showWindow(list_, true);
    }
    bar_ = controls::CreateLineScrollBar(panel_, rect("ChListScrolllBarRect"), kFoundListBarId, skin);
  }
  setScanCaption("/SettingWindow/ScanPage/Scan");
  if (regionButton_) {
    const plat::String16 caption = services_.text("/SettingWindow/ScanPage/Region");
    controls::SetSkinButtonText(regionButton_, caption);
    plat::setWindowText(regionButton_, caption);
  }
  // Pending and saved regions start equal, so Apply writes nothing until a picker choice changes
  // the pending value.
  savedRegion_ = pendingRegion_ = storedRegion();
  setRegionLabel();
  // The region picker (a window of some forty skinned buttons) is made when
  // the region button first asks for it.

  // The page's own messages, ahead of the shared page procedure.
  const plat::WindowProc shared = plat::windowProc(window_);
  // onPageMessage returns -1 for any message it does not handle; the shared page procedure then
  // runs, so painting, combo handling and default handling keep working.
  plat::setWindowProc(window_, [this, shared](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    const plat::LResult r = onPageMessage(m, wp, lp);
    if (r != -1) return r;
    return plat::callWindowProc(shared, w, m, wp, lp);
  });

  if (services_.session) {
    // The sink holds only the page's window handle, never the page itself, so after detach it can
    // outlive the page harmlessly.
    auto sink = McPtr<Sink>::adopt(new Sink(window_));
    if (!plat::failed(services_.session->Advise(sink->exposed()))) {
      advised_ = true;
      sink_ = McPtr<IZantMediaEventSink>::share(sink->exposed());
    } else {
      // A failed Advise leaves sink_ empty and detaches the sink, so it never posts.
      sink->detach();
    }
  }
}

VexoScanSettingWindowPage::~VexoScanSettingWindowPage() {
  if (sink_) {
    // Unadvise comes first so the engine stops calling in; detach then empties the handle, so a
    // call already running posts nothing to the destroyed page.
    if (advised_ && services_.session) services_.session->Unadvise(sink_.get());
    static_cast<Sink*>(sink_.get())->detach();
  }
  picker_.reset();
  clearFound();
}

plat::Window VexoScanSettingWindowPage::button(int32_t id) const {
  if (id == kScanButtonId) return scanButton_;
  if (id == kRegionButtonId) return regionButton_;
  return {};
}

// A missing or unreadable stored region counts as 0, the value allRegionsChosen stores for all
// regions.
uint32_t VexoScanSettingWindowPage::storedRegion() const { return services_.storedDword(kRegionPath).value_or(0); }

plat::String16 VexoScanSettingWindowPage::GetTitle() {
  // The title is read again on each call, so a language change shows the next time it is asked
  // for.
  title_ = services_.text("/SettingWindow/ScanPage/Title");
  return title_;
}

bool VexoScanSettingWindowPage::IsAvailable() {
  if (!VexoSettingWindowPage::IsAvailable() || !services_.session) return false;
  // The page is offered only when the base page is available and the session's source is live.
  return zant::sourceClass(services_.session->GetSourceType()) == zant::kSourceClassLive;
}

void VexoScanSettingWindowPage::drawHeader() {
  const auto bar = sectionRect("ChListTitleBarRect");
  // The header is drawn straight into the ground bitmap, so it needs OnAdded to have built ground_
  // and is lost whenever the ground is cut again.
  if (!ground_ || !bar) return;
  plat::DeviceContext& dc = *ground_.dc;
  if (plat::ImagePtr img = controls::LoadSkinImage(services_.skin, kSection, "ChListTitleBarImg")) dc.drawImage(*img, *bar);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.setTextColor(sectionColor("ChListTextColor"));
  if (labelFont_) dc.selectFont(labelFont_);
  const char* titles[] = {"/SettingWindow/ScanPage/Channel", "/SettingWindow/ScanPage/Program",
                          "/SettingWindow/ScanPage/Frequency"};
  for (int i = 0; i < 3; ++i) {
    // Column titles go into rectangles "ChListTitleBarRect0" to "ChListTitleBarRect2"; a missing
    // one skips only its column.
    auto r = sectionRect(("ChListTitleBarRect" + std::to_string(i)).c_str());
    if (!r) continue;
    dc.drawText(services_.text(titles[i]), &*r, kCentered);
  }
  // Only the header strip is invalidated, since nothing else in the ground changed.
  plat::invalidate(window_, &*bar, false);
}

void VexoScanSettingWindowPage::OnAdded() {
  SkinnedSettingPage::OnAdded();
  // The header is drawn after the base OnAdded, which would otherwise paint the freshly cut
  // picture over it.
  drawHeader();
  // Labels with their own plates draw them over the page's ground.
  const std::pair<int32_t, const char*> plates[] = {{kScanLabelId, "ScanTextImg"},
                                                    {kRegionLabelId, "AreaStrInfoBarImg"}};
  for (const auto& [id, key] : plates) {
    plat::ImagePtr img = controls::LoadSkinImage(services_.skin, kSection, key);
    if (!img) continue;
    const plat::Window w = label(id);
    plat::sendMessage(w, controls::kMsgLabelSetImage, 1, reinterpret_cast<plat::LParam>(&img));
    // The text keeps clear of the plate's edge.
    const plat::Rect client = plat::clientRect(w);
    // The plate keeps 16 pixels free on the left and 8 on the right: in a client 200 wide the text
    // runs from x 16 to x 192.
    const plat::Rect inside{client.left + 16, client.top, client.right - 8, client.bottom};
    plat::sendMessage(w, controls::kMsgLabelSetTextRect, 0, reinterpret_cast<plat::LParam>(&inside));
  }
}

void VexoScanSettingWindowPage::SetRect(const plat::Rect& rect) { SkinnedSettingPage::SetRect(rect); }

void VexoScanSettingWindowPage::setScanCaption(const char* key) {
  if (!scanButton_) return;
  const plat::String16 caption = services_.text(key);
  controls::SetSkinButtonText(scanButton_, caption);
  plat::setWindowText(scanButton_, caption);
  // The button is invalidated so the new caption is drawn at once.
  plat::invalidate(scanButton_, nullptr, false);
}

plat::String16 VexoScanSettingWindowPage::regionName(uint32_t value) const {
  const plat::String16 all = services_.text("/SettingWindow/ScanPage/All");
  const RegionValue r = DecodeRegion(value);
  // A negative area, or no skin, gives the all-regions text.
  if (r.area < 0 || !services_.skin) return all;
  // Only an area and city the skin lists have a name.
  const int32_t areas = std::clamp(services_.skin->getNumber(kPickerSection, "AreaNameNum").value_or(0), 0, 99);
  if (r.area >= areas) return all;
  const int32_t cities =
      std::clamp(services_.skin->getNumber(kPickerSection, "CityCount" + std::to_string(r.area)).value_or(0), 0, 99);
  if (r.city >= cities) return all;
  const auto code =
      services_.skin->getNumber(kPickerSection, "CityName" + std::to_string(r.area) + std::to_string(r.city));
  const std::string_view key = code ? RegionKey(static_cast<uint32_t>(*code)) : std::string_view{};
  if (key.empty()) return all;
  // The translated name is cut to 260 characters.
  return services_.text(key).substr(0, 260);
}

void VexoScanSettingWindowPage::setRegionLabel() {
  if (const plat::Window l = label(kRegionLabelId)) plat::setWindowText(l, regionName(pendingRegion_));
}

void VexoScanSettingWindowPage::PrepareScan() {
  const uint32_t type = services_.session ? services_.session->GetSourceType() : 0;
  // The scan standard, and with it the stored start and end frequency paths, follows the session's
  // source type; missing stored bounds become 0.
  standard_ = ScanStandardOf(type);
  isdbT_ = zant::sourceStandard(type) == 0x4;
  startKHz_ = services_.storedDword(standard_.startPath).value_or(0);
  endKHz_ = services_.storedDword(standard_.endPath).value_or(0);
  // This is what first enables the scan button, which the constructor leaves disabled; Event calls
  // it on VexoEventTunerInitialized, and startOrStop before each scan.
  if (scanButton_) plat::enableWindow(scanButton_, true);
}

void VexoScanSettingWindowPage::clearFound() {
  // Rows and found_ are cleared together because each row's item data indexes found_.
  if (list_) plat::sendMessage(list_, controls::LB_RESETCONTENT, 0, 0);
  found_.clear();
}

// Every channel of the session's list that is not shown yet goes below the others.
void VexoScanSettingWindowPage::addNewChannels() {
  if (!services_.session || !list_) return;
  McPtr<IZantEnum> channels;
  if (plat::failed(services_.session->GetChannelList(channels.put())) || !channels) return;
  IMcUnknown* item = nullptr;
  while (channels->Next(1, &item, nullptr) == plat::S_OK && item) {
    McPtr<IZantChannel> channel = mcQuery<IZantChannel>(item);
    // The enumerator's reference to each item is released once the channel interface has been
    // queried from it.
    item->Release();
    item = nullptr;
    if (!channel) continue;
    // Channels are matched by interface pointer, so one already listed is not added again on the
    // next progress step.
    const bool known = std::any_of(found_.begin(), found_.end(),
                                   [&](const McPtr<IZantChannel>& c) { return c.get() == channel.get(); });
    if (known) continue;
    const auto index = static_cast<plat::WParam>(found_.size());
    found_.push_back(std::move(channel));
    // A row's item data is its index plus one: the first channel gets index 0 and data 1, which
    // leaves 0 for a row without a channel.
    plat::sendMessage(list_, controls::OL_INSERT, index, static_cast<plat::LParam>(index + 1));
  }
}

void VexoScanSettingWindowPage::reloadFound() {
  clearFound();
  addNewChannels();
}

VexoScanSettingWindowPage::RowTexts VexoScanSettingWindowPage::rowTexts(size_t i) const {
  RowTexts t;
  // An index outside found_ gives empty texts.
  if (i >= found_.size()) return t;
  IZantChannel* channel = found_[i].get();
  if (McPtr<IZantServiceInfo> info = mcQuery<IZantServiceInfo>(channel)) {
    uint32_t n = 0;
    if (!plat::failed(info->GetServiceNumber(&n))) t.number = ChannelNumberText(n);
  }
  char16_t name[kEngineNameChars] = {};
  uint32_t length = kEngineNameChars;
  if (!plat::failed(channel->GetDisplayName(name, &length)))
    t.name.assign(name, plat::boundedLength(name, kEngineNameChars - 1));
  ZantTuningInfo tuning{};
  std::optional<ZantTuningInfo> read;
  // A failed tuning read passes nullopt in place of a zeroed record.
  if (!plat::failed(channel->GetTuningInfo(&tuning))) read = tuning;
  t.frequency = ChannelFrequencyText(isdbT_, read);
  return t;
}

void VexoScanSettingWindowPage::drawRow(const controls::ListDrawRecord& record) {
  if (!record.item.dc) return;
  plat::DeviceContext& dc = *record.item.dc;
  const plat::Rect r = record.item.rect;
  if (plat::ImagePtr bg = controls::LoadSkinImage(services_.skin, kSection, "ChListItermBgImg")) dc.drawImage(*bg, r);
  else dc.fillRect(r, plat::makeColorRef(20, 28, 44));
  // A row whose item data is 0 gets only its background; otherwise data minus one indexes found_.
  if (record.itemData == 0) return;
  const size_t index = static_cast<size_t>(record.itemData - 1);
  // A row is drawn in the select colour when it is the list's current selection.
  const bool focus = list_ && plat::sendMessage(list_, controls::LB_GETCURSEL, 0, 0) == record.itemId;
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.setTextColor(sectionColor(focus ? "ChListSelectColor" : "ChListTextColor"));
  if (rowFont_) dc.selectFont(rowFont_);
  const RowTexts t = rowTexts(index);
  const std::pair<const char*, const plat::String16*> columns[] = {
      {"ChListChNoRect", &t.number}, {"ChListChNameRect", &t.name}, {"ChListChFreqRect", &t.frequency}};
  for (const auto& [key, text] : columns) {
    plat::Rect c = sectionRect(key).value_or(plat::Rect{});
    // Column rectangles in the skin are relative to the row and are moved by the row's origin; a
    // missing one becomes an empty rectangle at the row's corner.
    c = c.offset(r.left, r.top);
    dc.drawText(*text, &c, kCentered);
  }
}

void VexoScanSettingWindowPage::Show() {
  // Reloading before showing brings the list in line with the session's channels, including any
  // that changed while the page was hidden.
  reloadFound();
  SkinnedSettingPage::Show();
  // The bar goes back to 0 percent; as in scanProgress, the first parameter carries the percent.
  if (progress_) plat::sendMessage(progress_, controls::PBM_SETPERCENT, 0, 1);
  // The scan label keeps its text during a scan and is emptied otherwise.
  if (!scanning_)
    if (const plat::Window l = label(kScanLabelId)) plat::setWindowText(l, u"");
  setRegionLabel();
}

void VexoScanSettingWindowPage::Hide() { SkinnedSettingPage::Hide(); }

void VexoScanSettingWindowPage::setControlsEnabled(bool on) {
  if (scanButton_) plat::enableWindow(scanButton_, on);
  if (regionButton_) plat::enableWindow(regionButton_, on);
  if (list_) plat::enableWindow(list_, on);
}

void VexoScanSettingWindowPage::startOrStop() {
  if (scanning_) {
    IZantChannelManager* manager = nullptr;
    // The stop request goes through the engine's channel manager; the button stays disabled until
    // the stop or finish event reaches scanEnded, which enables the controls again.
    if (services_.session &&
        !plat::failed(services_.session->QueryEngineInterface(IZantChannelManager::iid, reinterpret_cast<void**>(&manager))) &&
        manager)
      manager->StopScan(0, 0);
    if (scanButton_) plat::enableWindow(scanButton_, false);
    return;
  }
  if (!services_.session) return;
  // The source type and frequency bounds are read again just before each scan.
  PrepareScan();
  clearFound();
  setControlsEnabled(false);
  // Navigation stays locked for the whole scan; scanEnded unlocks it, and so does a failed start
  // below.
  settingWindow_.EnableNavigation(false);
  const plat::Status st = services_.session->ScanRange(startKHz_, endKHz_, standard_.bandwidthKHz);
  if (plat::failed(st)) {
    // No scan event will come: give everything back and say so.
    plat::debugPrintf("UI: the scan could not start (%s)\n", plat::statusName(st));
    // The list was cleared above, so after a failed start everything is given back and the list is
    // reloaded from the session.
    setControlsEnabled(true);
    settingWindow_.EnableNavigation(true);
    reloadFound();
    controls::DialogRequest request = controls::PrepareDialogRequest(
        settingWindow_.window(), services_.text("/SettingWindow/ScanPage/Title"),
        services_.text("/SettingWindow/ScanPage/Failed"), services_.text("/ConfirmDlg/OK"), services_.dialogSkin,
        nullptr, std::nullopt, controls::dialog_type::kOk, false);
    controls::ShowDialogModal(request);
    return;
  }
  // restart_ makes the next Apply ask the main window to select a channel.
  restart_ = true;
  pendingRegion_ = WithoutEngineId(pendingRegion_);
}

void VexoScanSettingWindowPage::scanBegun() {
  if (progress_) plat::sendMessage(progress_, controls::PBM_SETPERCENT, 0, 1);
  if (const plat::Window l = label(kScanLabelId)) plat::setWindowText(l, u"");
  setScanCaption("/SettingWindow/ScanPage/Stop");
  // scanning_ is set only when the engine reports the begin, not when ScanRange returns.
  scanning_ = true;
  if (scanButton_) plat::enableWindow(scanButton_, true);
}

void VexoScanSettingWindowPage::scanProgress(const void* block, size_t length) {
  // Only a whole status block is read.
  if (!block || length < sizeof(ZantScanStatus)) return;
  ZantScanStatus status{};
  std::memcpy(&status, block, sizeof status);
  if (const plat::Window l = label(kScanLabelId)) plat::setWindowText(l, decimal(status.physicalChannel));
  if (progress_)
    plat::sendMessage(progress_, controls::PBM_SETPERCENT, static_cast<plat::WParam>(std::clamp(status.percent, 0, 100)), 1);
  // Channels found so far are appended on each progress step, so the list grows during the scan.
  addNewChannels();
}

void VexoScanSettingWindowPage::scanEnded() {
  // A stop or finish event with no scan begun only refreshes the list.
  if (!scanning_) {
    reloadFound();
    return;
  }
  if (const plat::Window l = label(kScanLabelId)) plat::setWindowText(l, services_.text("/SettingWindow/ScanPage/Completed"));
  setScanCaption("/SettingWindow/ScanPage/Scan");
  if (progress_) plat::sendMessage(progress_, controls::PBM_SETPERCENT, 100, 1);
  reloadFound();
  settingWindow_.EnableNavigation(true);
  scanning_ = false;
  setControlsEnabled(true);
}

bool VexoScanSettingWindowPage::Event(VexoEvent* event) {
  // The result is false in every case.
  if (!event || !window_) return false;
  switch (event->Type()) {
    case VexoEventScanBegin::kType: scanBegun(); break;
    case VexoEventScanProgress::kType: {
      auto* p = static_cast<VexoEventScanProgress*>(event);
      // A length of 0 or below becomes 0, which scanProgress treats as no status.
      scanProgress(p->GetStatus(), p->GetLength() > 0 ? static_cast<size_t>(p->GetLength()) : 0);
      break;
    }
    case VexoEventScanEnd::kType: scanEnded(); break;
    case VexoEventTunerInitialized::kType: PrepareScan(); break;
    case VexoEventLanguageChanged::kType: {
      setScanCaption(scanning_ ? "/SettingWindow/ScanPage/Stop" : "/SettingWindow/ScanPage/Scan");
      if (regionButton_) {
        const plat::String16 caption = services_.text("/SettingWindow/ScanPage/Region");
        controls::SetSkinButtonText(regionButton_, caption);
        plat::setWindowText(regionButton_, caption);
      }
      // Outside a scan, a non-empty scan label is taken to hold the completed text and is read
      // again in the new language.
      if (const plat::Window l = label(kScanLabelId); l && !plat::windowText(l).empty() && !scanning_)
        plat::setWindowText(l, services_.text("/SettingWindow/ScanPage/Completed"));
      setRegionLabel();
      // OnAdded also cuts the ground again and spreads it to the controls before the header is
      // redrawn.
      OnAdded();  // the list header's titles
      break;
    }
    default: break;
  }
  return false;
}

int32_t VexoScanSettingWindowPage::Apply() {
  // The region is written only when it differs from the last saved value, which then follows it.
  if (pendingRegion_ != savedRegion_ && services_.store) {
    services_.store->SetDWORD(kRegionPath, pendingRegion_);
    savedRegion_ = pendingRegion_;
  }
  // The session's channel list is saved when the pending region's remainder by 100 is 0; Cancel
  // uses the same remainder as the engine region id, so a value of 1200 gives 0.
  if (services_.session && pendingRegion_ % 100 == 0) services_.session->SaveChannelList();
  if (services_.session && services_.session->GetChannelCount() > 0) {
    int32_t row = list_ ? static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETCURSEL, 0, 0)) : 0;
    // No selection, or one beyond found_, falls back to row 0.
    if (row < 0 || row >= static_cast<int32_t>(found_.size())) row = 0;
    // The main window is told to select the row only after a scan or a region choice, and restart_
    // is cleared so a later Apply does not repeat it.
    if (restart_ && main_) {
      plat::sendMessage(main_, kMsgSelectChannelIndex, 0, row);
      restart_ = false;
    }
    if (main_) plat::invalidate(main_, nullptr, true);
  }
  return 1;
}

int32_t VexoScanSettingWindowPage::Cancel() {
  // A running scan is asked to stop before the region is restored.
  if (scanning_) startOrStop();
  pendingRegion_ = savedRegion_;
  if (services_.session) {
    const uint32_t id = pendingRegion_ % 100;
    // A non-zero engine id is sent again only when a scan or choice has happened since; an id of 0
    // restores the session's channel list instead.
    if (id != 0 && restart_) services_.session->SetEngineProperty(zant::kPropRegion, id);
    if (id == 0) services_.session->RestoreChannelList();
  }
  setRegionLabel();
  // Since pending now equals saved, Apply writes no region, but it still saves the channel list
  // for id 0 and sends a pending channel selection.
  return Apply();
}

// Found the engine id of a city: its text in any language of the string
// table against the engine's region names.
uint32_t VexoScanSettingWindowPage::engineRegionIdFor(plat::StringView16 cityKey) {
  if (!services_.session) return 0;
  IZantPropertyStore* properties = nullptr;
  if (plat::failed(services_.session->QueryEngineInterface(IZantPropertyStore::iid, reinterpret_cast<void**>(&properties))) ||
      !properties)
    return 0;
  std::vector<ZantPropertyEntry> entries(kMaxRegionEntries);
  uint32_t count = kMaxRegionEntries;
  // The engine fills at most kMaxRegionEntries entries and reports a count, which is clamped back
  // to the buffer's size.
  if (plat::failed(properties->GetRegions(zant::kPropRegion, &count, entries.data()))) return 0;
  count = std::min(count, kMaxRegionEntries);
  std::vector<plat::String16> names;
  const std::string key = plat::utf16ToUtf8(cityKey);
  if (services_.strings) {
    const int32_t current = services_.strings->GetLCID();
    // The string table is set to each of its locales in turn to collect the city's text in every
    // language, then set back to the locale in use.
    for (uint32_t i = 0; i < services_.strings->GetLocaleCount(); ++i) {
      services_.strings->SetLCID(services_.strings->GetLocale(i));
      names.push_back(services_.text(key));
    }
    services_.strings->SetLCID(current);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Engine names are read up to 255 characters; the first entry equal to any translation gives
    // its id, and with no match the result is 0.
    const plat::String16 name(entries[i].name, plat::boundedLength(entries[i].name, 255));
    if (std::find(names.begin(), names.end(), name) != names.end()) return entries[i].id;
  }
  return 0;
}

void VexoScanSettingWindowPage::openPicker() {
  // The picker is made on first use and kept; one without a window is thrown away, so the next
  // click tries again.
  if (!picker_) picker_ = std::make_unique<VexoAreaScanWindow>(*this, services_, main_);
  if (!picker_->window()) {
    picker_.reset();
    return;
  }
  // While the picker is open the page and the navigation are hidden; the picker covers the main
  // window's rectangle, or the setting window's when there is no main window.
  SkinnedSettingPage::Hide();
  settingWindow_.ShowNavigation(false);
  picker_->Open(main_ ? plat::windowRect(main_) : plat::windowRect(settingWindow_.window()));
}

void VexoScanSettingWindowPage::pickerClosed() {
  settingWindow_.ShowNavigation(true);
  SkinnedSettingPage::Show();
  setRegionLabel();
}

void VexoScanSettingWindowPage::allRegionsChosen() {
  // The engine is told 0 only when the pending region was not already all regions.
  if (pendingRegion_ != 0 && services_.session) services_.session->SetEngineProperty(zant::kPropRegion, 0);
  pendingRegion_ = 0;
  restart_ = true;
}

void VexoScanSettingWindowPage::regionChosen(int32_t area, int32_t city, plat::StringView16 cityKey) {
  uint32_t id = engineRegionIdFor(cityKey);
  // An id above kMaxEngineRegionId counts as no match.
  if (id > kMaxEngineRegionId) id = 0;
  bool accepted = false;
  if (services_.session) accepted = !plat::failed(services_.session->SetEngineProperty(zant::kPropRegion, id));
  // The engine id is kept in the value only when the engine accepted it; otherwise 0 takes its
  // place.
  pendingRegion_ = EncodeRegion(area, city, accepted ? id : 0);
  restart_ = true;
}

plat::LResult VexoScanSettingWindowPage::onPageMessage(uint32_t m, plat::WParam wp, plat::LParam lp) {
  switch (m) {
    case plat::kMsgCommand: {
      const int32_t id = plat::commandId(wp);
      if (id == kScanButtonId) {
        startOrStop();
        return 0;
      }
      if (id == kRegionButtonId) {
        openPicker();
        return 0;
      }
      return -1;
    }
    case plat::kMsgDrawItem:
      // Owner-drawn skin buttons are drawn here; any other draw item is passed on as unhandled.
      return controls::HandleSkinButtonDrawItem(window_, lp) ? 1 : -1;
    case kMsgScanEngineEvent: {
      if (!sink_) return 0;
      // The queue is always drained, even when the steps are then ignored, so old steps never
      // reach a page shown later.
      auto steps = static_cast<Sink*>(sink_.get())->take();
      // The sink's copy counts only while the page is seen, and not for files.
      const bool heard = plat::isWindowVisible(window_) && services_.session &&
                         zant::sourceClass(services_.session->GetSourceType()) != zant::kSourceClassFile;
      if (!heard) return 0;
      for (const auto& step : steps) {
        if (step.code == zant::kEvScanBegin) scanBegun();
        else if (step.code == zant::kEvScanProgress) scanProgress(step.hasStatus ? &step.status : nullptr, step.hasStatus ? sizeof step.status : 0);
        else scanEnded();
      }
      return 0;
    }
    default:
      return -1;
  }
}

plat::LResult VexoScanSettingWindowPage::panelProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  auto* page = reinterpret_cast<VexoScanSettingWindowPage*>(plat::userData(w));
  if (!page) return plat::defaultWindowProc(w, m, wp, lp);
  // The shared list-panel helper handles list and scroll bar messages and row drawing first; only
  // what it leaves reaches the switch.
  if (auto passed = controls::PassListPanelMessage({w, page->list_, page->bar_}, m, wp, lp,
                                                   [page](const controls::ListDrawRecord& r) { page->drawRow(r); }))
    return *passed;
  switch (m) {
    case controls::OL_SELCHANGED: {
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      const auto current = static_cast<int32_t>(plat::sendMessage(page->list_, controls::LB_GETCURSEL, 0, 0));
      // lastTapOnSelected_ records whether the latest tap hit the row already selected, and
      // tapBeforeLast_ keeps its previous value, which OL_ACTIVATED reads because the second tap
      // of a double tap has already been recorded.
      page->tapBeforeLast_ = page->lastTapOnSelected_;
      page->lastTapOnSelected_ = index >= 0 && index == current;
      // A tap on another row makes that row the selection.
      if (index != current) plat::sendMessage(page->list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(index), 1);
      return 0;
    }
    case controls::OL_ACTIVATED:
      // A double tap that began on the row already selected applies and closes.
      if (page->tapBeforeLast_) plat::postMessage(page->settingWindow_.window(), kMsgSettingApply, 0, 0);
      return 0;
    default:
      return plat::callWindowProc(page->panelDefault_, w, m, wp, lp);
  }
}

// ---- the region picker -------------------------------------------------------------------

VexoAreaScanWindow::VexoAreaScanWindow(VexoScanSettingWindowPage& page, const SettingServices& services,
                                       plat::Window owner)
    : page_(page), services_(services) {
  // A failed class registration or window creation leaves the picker without a window, which
  // openPicker detects and discards.
  if (!controls::registerClassOnce(kAreaScanWindowClass, proc)) return;
  plat::CreateWindowParams p;
  p.className = kAreaScanWindowClass;
  p.rect = plat::Rect{0, 0, 0, 0};
  // The window is owned by the given window and starts with an empty rectangle; Open moves and
  // sizes it.
  p.owner = owner;
  window_ = plat::createWindow(p);
  if (!window_) return;
  plat::setUserData(window_, reinterpret_cast<uintptr_t>(this));
  skin::SkinDocument* skin = services_.skin;
  font_ = services_.font("AreaPageBtnFont");
  // Button text takes "AreaBtTextNmColor" from the picker section, white when it or the skin is
  // missing.
  const plat::ColorRef text = skin ? [&] {
    if (auto c = skin->getColor(kPickerSection, "AreaBtTextNmColor")) return controls::skinColor(c->red, c->green, c->blue);
    return controls::skinColor(255, 255, 255);
  }() : controls::skinColor(255, 255, 255);
  const auto rect = [skin](const std::string& key) {
    return skin ? skin->getRect(kPickerSection, key).value_or(plat::Rect{}) : plat::Rect{};
  };
  const auto images = [&](plat::Window b, const std::string& prefix) {
    for (int st = 0; st < controls::kSkinButtonStates; ++st)
      controls::SetSkinButtonImage(b, st, controls::SkinPicturePath(skin, kPickerSection, prefix + std::to_string(st)));
    if (font_) controls::SetSkinButtonFont(b, font_);
    controls::SetSkinButtonTextColors(b, text, text, controls::kDefaultDisabledTextColor);
  };
  exit_ = controls::CreateSkinButton(window_, kPickerExitId, rect("ExitButtonRect"), std::nullopt, nullptr, true);
  if (exit_) images(exit_, "ExitButtonImage");
  // Area and city button counts come from the skin and are clamped to 0..kMaxPickerCount; a button
  // that cannot be made is skipped.
  const int32_t areaCount = std::clamp(skin ? skin->getNumber(kPickerSection, "AreaBtNum").value_or(0) : 0, 0, kMaxPickerCount);
  for (int32_t i = 0; i < areaCount; ++i) {
    const plat::Window b = controls::CreateSkinButton(window_, kAreaButtonFirstId + i, rect("AreaBtRect" + std::to_string(i)),
                                                      std::nullopt, nullptr, true);
    if (!b) continue;
    images(b, "AreaBtImg" + std::to_string(i));
    areas_.push_back(b);
  }
  const int32_t cityCount = std::clamp(skin ? skin->getNumber(kPickerSection, "CityBtNum").value_or(0) : 0, 0, kMaxPickerCount);
  for (int32_t i = 0; i < cityCount; ++i) {
    const plat::Window b = controls::CreateSkinButton(window_, kCityButtonFirstId + i, rect("CityBtRect" + std::to_string(i)),
                                                      std::nullopt, nullptr, true);
    if (!b) continue;
    // Every city button uses the "CityBtImg0" pictures and starts hidden; showCities gives them
    // captions and shows them.
    images(b, "CityBtImg0");
    plat::showWindow(b, false);
    cities_.push_back(b);
  }
}

VexoAreaScanWindow::~VexoAreaScanWindow() {
  if (window_) {
    plat::setUserData(window_, 0);
    plat::destroyWindow(window_);
  }
}

plat::Window VexoAreaScanWindow::areaButton(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(areas_.size()) ? areas_[static_cast<size_t>(i)] : plat::Window{};
}
plat::Window VexoAreaScanWindow::cityButton(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(cities_.size()) ? cities_[static_cast<size_t>(i)] : plat::Window{};
}

plat::String16 VexoAreaScanWindow::codeName(const std::string& key) const {
  if (!services_.skin) return {};
  const auto code = services_.skin->getNumber(kPickerSection, key);
  const std::string_view name = code ? RegionKey(static_cast<uint32_t>(*code)) : std::string_view{};
  return name.empty() ? plat::String16{} : services_.text(name).substr(0, 260);
}

std::string VexoAreaScanWindow::cityKey(int32_t area, int32_t city) const {
  if (!services_.skin) return {};
  const auto code = services_.skin->getNumber(kPickerSection, "CityName" + std::to_string(area) + std::to_string(city));
  return code ? std::string(RegionKey(static_cast<uint32_t>(*code))) : std::string{};
}

void VexoAreaScanWindow::Open(const plat::Rect& screenRect) {
  if (!window_) return;
  plat::moveWindow(window_, screenRect, true);
  // The background pieces, drawn once into one bitmap of the setting window's size.
  skin::SkinDocument* skin = services_.skin;
  const plat::Rect client = plat::clientRect(window_);
  // The ground is drawn only on the first Open that can create it, at that moment's client size,
  // and later Opens reuse it.
  if (!ground_ && ground_.create(client.size())) {
    ground_.dc->fillRect(client, plat::makeColorRef(9, 14, 26));
    const int32_t pieces = std::clamp(skin ? skin->getNumber(kPickerSection, "AreaBgNum").value_or(0) : 0, 0, kMaxPickerCount);
    // Piece i draws "AreaBgImg" i at "AreaBgRect" i; a piece missing its picture or rectangle is
    // skipped.
    for (int32_t i = 0; i < pieces; ++i) {
      const auto r = skin->getRect(kPickerSection, "AreaBgRect" + std::to_string(i));
      if (plat::ImagePtr img = controls::LoadSkinImage(skin, kPickerSection, "AreaBgImg" + std::to_string(i)); img && r)
        ground_.dc->drawImage(*img, *r);
    }
  }
  showAreas();
  plat::showWindow(window_, true);
  plat::bringToTop(window_);
}

void VexoAreaScanWindow::Close() {
  if (!window_) return;
  plat::showWindow(window_, false);
  area_ = -1;
  // The page shows itself and its navigation again when told the picker closed.
  page_.pickerClosed();
}

void VexoAreaScanWindow::showAreas() {
  area_ = -1;
  const int32_t named = std::clamp(services_.skin ? services_.skin->getNumber(kPickerSection, "AreaNameNum").value_or(0) : 0, 0, 99);
  for (size_t i = 0; i < areas_.size(); ++i) {
    // Button 0 always reads all regions, and button i shows area name i-1, so button 3 takes
    // "AreaName2"; buttons past the named count stay blank and are disabled.
    plat::String16 caption = i == 0 ? services_.text("/SettingWindow/ScanPage/All")
                                    : (static_cast<int32_t>(i) - 1 < named ? codeName("AreaName" + std::to_string(i - 1)) : plat::String16{});
    controls::SetSkinButtonText(areas_[i], caption);
    plat::setWindowText(areas_[i], caption);
    plat::enableWindow(areas_[i], i == 0 || !caption.empty());
    plat::showWindow(areas_[i], true);
  }
  for (plat::Window c : cities_) plat::showWindow(c, false);
}

void VexoAreaScanWindow::showCities(int32_t area) {
  area_ = area;
  const int32_t count = std::clamp(
      services_.skin ? services_.skin->getNumber(kPickerSection, "CityCount" + std::to_string(area)).value_or(0) : 0, 0, 10);
  for (plat::Window a : areas_) plat::showWindow(a, false);
  for (size_t i = 0; i < cities_.size(); ++i) {
    const bool used = static_cast<int32_t>(i) < count;
    const std::string key = used ? cityKey(area, static_cast<int32_t>(i)) : std::string{};
    const plat::String16 caption = key.empty() ? plat::String16{} : services_.text(key).substr(0, 260);
    controls::SetSkinButtonText(cities_[i], caption);
    plat::setWindowText(cities_[i], caption);
    plat::enableWindow(cities_[i], !caption.empty());
    plat::showWindow(cities_[i], true);
  }
}

void VexoAreaScanWindow::onCommand(int32_t id) {
  if (id == kPickerExitId) {
    // Exit goes back from the cities to the areas, and from the areas closes the picker.
    if (area_ >= 0) showAreas();
    else Close();
    return;
  }
  if (id == kAreaButtonFirstId) {
    // Area button 0 stands for all regions.
    page_.allRegionsChosen();
    Close();
    return;
  }
  if (id > kAreaButtonFirstId && id < kAreaButtonFirstId + static_cast<int32_t>(areas_.size())) {
    // Area button n opens area n-1, the same offset showAreas uses for its captions.
    showCities(id - kAreaButtonFirstId - 1);
    return;
  }
  const int32_t city = id - kCityButtonFirstId;
  if (area_ >= 0 && city >= 0 && city < static_cast<int32_t>(cities_.size())) {
    const std::string key = cityKey(area_, city);
    // A city with no name key does nothing and the picker stays open.
    if (key.empty()) return;
    page_.regionChosen(area_, city, plat::utf8ToUtf16(key));
    Close();
  }
}

plat::LResult VexoAreaScanWindow::proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  auto* self = reinterpret_cast<VexoAreaScanWindow*>(plat::userData(w));
  if (!self) return plat::defaultWindowProc(w, m, wp, lp);
  switch (m) {
    case plat::kMsgEraseBackground:
      return 1;
    case plat::kMsgPaint:
      controls::paintDoubleBuffered(w, [self, w](plat::DeviceContext& dc) {
        const plat::Rect client = plat::clientRect(w);
        if (self->ground_) dc.copyFrom(client, *self->ground_.dc, plat::Point{0, 0});
        else dc.fillRect(client, plat::makeColorRef(9, 14, 26));
      });
      return 0;
    case plat::kMsgDrawItem:
      controls::HandleSkinButtonDrawItem(w, lp);
      return 1;
    case plat::kMsgCommand:
      // Every command, from any button, goes through onCommand.
      self->onCommand(plat::commandId(wp));
      return 0;
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

}  // namespace tunora::setting
