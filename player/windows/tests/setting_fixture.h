// Test base of the setting window's tests: the headless screen with the
// shipped default skin and string table, a real player session over the
// simulated engine (a small scenario: three audio streams on the first
// channel, one on the second), settings seeded as the program seeds them,
// and a stand-in main window. Modal runs are driven by scripted idle steps.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VexoCore.h"
#include "VexoEvents.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "controls/combo_box.h"
#include "controls/kit_messages.h"
#include "controls/skin_button.h"
#include "engine_test_base.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "vexo/cmn_factories.h"
#include "vexo/collection.h"
#include "vexo/source_manager.h"
#include "windows/setting/general_page.h"
#include "windows/setting/info_pages.h"
#include "windows/setting/setting_window.h"

namespace tunora::setting::settingtest {

using plat::Window;

// A scan page and a brightness page stand in for the pages other parts of
// the program add; they record what the window asks of them.
class RecordingPage final : public SkinnedSettingPage {
 public:
  // Borrows `log` without owning it, so the vector must outlive the page; the class name and the
  // "GeneralPage" skin section are fixed for every recording page.
  RecordingPage(const SettingServices& services, Window parent, std::string name, bool scan, bool readOnly,
                std::vector<std::string>* log)
      : SkinnedSettingPage(services, parent, u"RecordingSettingPage", "GeneralPage"),
        name_(std::move(name)), scan_(scan), readOnly_(readOnly), log_(log) {}
  int32_t Apply() override { return note("Apply"); }
  int32_t Cancel() override { return note("Cancel"); }
  int32_t Reset() override { return note("Reset"); }
  plat::String16 GetTitle() override { return plat::utf8ToUtf16(name_); }
  // Whether the window treats this page as its scan page; the tabs and reset tests below build one
  // page with this set and one without.
  bool IsScanPage() const override { return scan_; }
  // When true the window is expected to hide Apply and Reset while this page is shown.
  bool HidesApplyAndReset() const override { return readOnly_; }
  void PrepareScan() override { note("PrepareScan"); }

 private:
  // Appends "<name>.<what>", for example "scan.Apply", so one log shared by several pages keeps
  // the order of calls across them; Apply, Cancel and Reset all return 1, and PrepareScan ignores
  // the result.
  int32_t note(const char* what) {
    log_->push_back(name_ + "." + what);
    return 1;
  }
  std::string name_;
  bool scan_, readOnly_;
  std::vector<std::string>* log_;
};

// Three audio streams on the first channel, one on the second.
constexpr char kScenario[] = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<scenario>
  <device id="1" name="ISDB-T Tuner" type="0x40040001"/>
  <ca id="0410 3312 5567 9021" kdaversion="0x0107" scrambledstatus="0"/>
  <country id="81" name="日本" standard="4"><region id="13" name="東京都"/></country>
  <channel onid="0x7FE0" tsid="0x7FE0" sid="0x0588" name="One" display="One" provider="P"
           type="2" number="611" key="1" freq="557143" bw="6000" uhf="27" regions="13" signal="78">
    <audio lang="eng" name="English" tag="0x83"/>
    <audio lang="jpn" name="日本語" tag="0x84"/>
    <audio lang="xyz" name="X" tag="0x85"/>
    <subtitle lang="jpn" name="字幕1" tag="0x87"/>
    <subtitle lang="eng" name="字幕2" tag="0x88"/>
  </channel>
  <channel onid="0x7FE1" tsid="0x7FE1" sid="0x05A8" name="Two" display="Two" provider="P"
           type="2" number="621" key="2" freq="551143" bw="6000" uhf="26" regions="13" signal="74">
    <audio lang="jpn" name="日本語" tag="0x83"/>
  </channel>
</scenario>
)XML";

// Each test gets its own engine, player session, stores and main window; SetUp must finish before
// any helper is used, and TearDown releases everything in reverse dependency order.
class SettingWindowTest : public vexotest::EngineTestBase {
 protected:
  // Every ASSERT here stops SetUp at its step, which is why TearDown checks each member for null
  // before touching it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startEngine("setwnd", 0));
    plat::PathConfig cfg = plat::currentPathConfig();
    cfg.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(cfg);
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    // Both callbacks do nothing (the first always returns 0); the test only needs the skins
    // loaded, and configure must report 1.
    ASSERT_EQ(skins.configure({[] { return 0u; }, [](uint32_t) {}}), 1);
    // The length excludes the literal's terminating NUL.
    ASSERT_EQ(control_->LoadScenarioText(kScenario, sizeof(kScenario) - 1), plat::S_OK);

    // Looked up from the engine by factory name; the ASSERT fails the test if the simulated engine
    // does not provide it.
    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    // The user and factory stores seeded from the program's settings, as the
    // program does on its first start.
    const plat::String16 flash = vexo::residentFlashPath();
    // Both product directories get a copy of the program's Setting.xml before the setting object
    // is created at the next step, so the user store and the factory store start from the same
    // values.
    for (const char16_t* product : {u"Norvale\\Ondavue", u"Norvale\\Default"}) {
      // createDirectories signals failure with a negative result, so zero and positive values both
      // pass.
      ASSERT_TRUE(plat::createDirectories(flash + product) >= 0);
      ASSERT_EQ(plat::copyFile(plat::programDirectory() + u"Setting.xml", flash + product + u"\\Setting.xml", false),
                plat::S_OK);
    }
    ASSERT_EQ(CoCreateVexoCmnSetting(0, 0, "Norvale", "Ondavue", store.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnStringLoader(strings.put()), plat::S_OK);
    ASSERT_EQ(strings->Load((plat::programDirectory() + u"String.xml").c_str()), plat::S_OK);
    // String table and store both start at 1033, so a later Cancel finds no language difference
    // and posts no event unless a test switches the table first.
    strings->SetLCID(1033);
    store->SetDWORD("/Setting/General/Language", 1033);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    ASSERT_EQ(session->SetMediaPlayer(player), plat::S_OK);
    ASSERT_EQ(session->SetSetting(store.get()), plat::S_OK);
    // Pump after Start lets the simulated engine deliver whatever the start queued before the
    // fixture goes on.
    ASSERT_EQ(sources->Start(0, 0), plat::S_OK);
    control_->Pump(nullptr);

    // The services hold plain pointers; the McPtr members below own the objects, so the window
    // must be destroyed before they are reset.
    services.session = session.get();
    services.store = store.get();
    services.strings = strings.get();
    services.skin = skins.document(skin::SkinDoc::Setting);
    services.commConfig = skins.document(skin::SkinDoc::CommConfig);
    services.dialogSkin = skins.document(skin::SkinDoc::Dialog);
    // Only the setting skin is required; the comm-config and dialog documents may be absent.
    ASSERT_TRUE(services.skin);

    // A function-local static registers the class once per process, however many tests run.
    static bool registered = plat::registerClass(plat::WindowClass{u"SettingTestMain", 0, plat::defaultWindowProc, {}});
    (void)registered;
    plat::CreateWindowParams p;
    p.className = u"SettingTestMain";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{0, 0, 800, 480};
    // The main window is the parent of every setting window and must still be visible after Run
    // returns.
    mainWindow = plat::createWindow(p);
    // Every time a modal loop goes idle it runs exactly one queued step, so a test scripts a Run
    // by queueing steps with then() before calling it.
    plat::setModalIdleHook([this] { runStep(); });
  }

  // The idle hook goes first so no leftover step runs during teardown; the window is destroyed
  // before the main window and before the session it points into, and engine failures are cleared
  // and pumped before the engine stops.
  void TearDown() override {
    plat::setModalIdleHook({});
    window.reset();
    if (mainWindow) plat::destroyWindow(mainWindow);
    if (session) session->Close();
    session.reset();
    sources.reset();
    strings.reset();
    store.reset();
    if (control_) {
      control_->ClearFailures();
      control_->Pump(nullptr);
    }
    plat::pumpPendingMessages();
    skins.closeAll();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    stopEngine();
  }

  // The live tuner open, the region's channels present and channel `index` current.
  void tuneTo(int32_t index) {
    McPtr<IVexoCmnCollection> list;
    ASSERT_EQ(sources->EnumSources(zant::kSourceClassLive, list.put()), plat::S_OK);
    IMcUnknown* item = nullptr;
    ASSERT_EQ(list->Next(1, &item, nullptr), plat::S_OK);
    McPtr<IZantSourceDevice> tuner = mcQuery<IZantSourceDevice>(item);
    item->Release();
    ASSERT_TRUE(tuner);
    if (!session->GetSource()) {
      ASSERT_EQ(session->OpenSource(tuner.get()), plat::S_OK);
      control_->Pump(nullptr);
      ASSERT_EQ(session->SetEngineProperty(zant::kPropRegion, 13), plat::S_OK);
      control_->Pump(nullptr);
    }
    ASSERT_EQ(session->SelectChannelByIndex(index), plat::S_OK);
    control_->Pump(nullptr);
    // The reference returned by GetCurrentChannel is adopted, not added to; the assert only checks
    // that a channel is current.
    McPtr<IZantChannel> current = McPtr<IZantChannel>::adopt(session->GetCurrentChannel());
    ASSERT_TRUE(current);
  }

  // With no extra pages the window holds only its own pages; the tabs test shows the two extra
  // ones bring the count to six.
  void makeWindow(ExtraSettingPages extra = {}) {
    window = CreateSettingWindow(services, mainWindow, extra);
    ASSERT_TRUE(window);
  }
  // The window on screen with fresh tabs, as Run shows it, without its loop.
  void open() {
    window->Place(plat::Rect{0, 0, 800, 480});
    window->RebuildTabs();
    plat::showWindow(window->window(), true);
    plat::bringToTop(window->window());
    plat::pumpPendingMessages();
  }
  template <class Page>
  Page* pageOf() {
    for (size_t i = 0; i < window->pageCount(); ++i)
      if (auto* p = dynamic_cast<Page*>(window->page(i))) return p;
    return nullptr;
  }
  // Returns SIZE_MAX for a page without a tab, for example an unavailable one; callers pass the
  // result straight to tabButton.
  size_t tabOf(VexoSettingWindowPage* page) {
    for (size_t i = 0; i < window->tabCount(); ++i)
      if (window->tabPage(i) == page) return i;
    return SIZE_MAX;
  }
  // A tap in the middle of a window, then every message it caused.
  static void tap(Window w) {
    const plat::Rect r = plat::windowRect(w);
    plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    plat::pumpPendingMessages();
  }
  // The user's choice of an entry: the combo's button opens the list, a tap
  // on the row chooses it.
  void choose(Window combo, int entry) {
    controls::ComboView v;
    ASSERT_TRUE(controls::GetComboView(combo, &v));
    clock_.advance(500);  // past the reopen guard
    tap(v.button);
    ASSERT_TRUE(controls::GetComboView(combo, &v));
    ASSERT_TRUE(v.open);
    ASSERT_LT(entry - v.top, 5) << "entry beyond the first page of the list";
    const plat::Rect d = plat::windowRect(v.dropDown);
    const int row = d.height() / std::min(v.count, 5);
    plat::injectTap(plat::Point{d.left + 40, d.top + (entry - v.top) * row + row / 2});
    plat::pumpPendingMessages();
  }
  // CB_GETCURSEL yields -1 when no entry is selected, which several tests expect for unknown
  // stored values.
  static int32_t selection(Window combo) {
    return static_cast<int32_t>(plat::sendMessage(combo, controls::CB_GETCURSEL, 0, 0));
  }
  // In this control kit CB_GETLBTEXT takes a pointer to a String16 in the lParam and fills it.
  static plat::String16 entryText(Window combo, int index) {
    plat::String16 text;
    plat::sendMessage(combo, controls::CB_GETLBTEXT, static_cast<plat::WParam>(index), reinterpret_cast<plat::LParam>(&text));
    return text;
  }
  plat::String16 text(const char* key) { return services.text(key); }
  // Two calls: the first only reports the size needed, the second fills the buffer; a trailing NUL
  // counted in that size is dropped.
  std::string callLog() {
    uint32_t needed = 0;
    control_->GetCallLog(nullptr, 0, &needed);
    std::string log(needed, '\0');
    control_->GetCallLog(log.data(), needed, &needed);
    if (!log.empty() && log.back() == '\0') log.pop_back();
    return log;
  }
  // The 0xFFFF preset makes a failed read visible, since 0 is a valid setting value; stored()
  // below works the same way.
  uint32_t sessionSetting(uint32_t id) {
    uint32_t v = 0xFFFF;
    session->GetSettingDWORD(id, &v);
    return v;
  }
  uint32_t stored(const char* path) {
    uint32_t v = 0xFFFF;
    store->GetDWORD(path, &v);
    return v;
  }
  // Pending paints are pumped first so the composed frame shows the current state; a failed write
  // is a non-fatal failure naming the path.
  void shoot(const char* name) {
    plat::pumpPendingMessages();
    const auto path = std::filesystem::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(screen.compose(), path))) << path;
  }

  // Steps run one per idle turn of the modal loop, first queued first run.
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void runStep() {
    // An empty queue while the loop still idles means the window never closed; quitting with 99
    // ends the loop instead of hanging the test.
    if (steps.empty()) {
      ADD_FAILURE() << "the setting window is still running with nothing left to do";
      plat::postQuitMessage(99);
      return;
    }
    // The step is moved out and popped before it runs, so a step that queues further steps or
    // clears the queue never touches the function that is running.
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }

  // 800x480, matching the screen size set in SetUp and the main window's rectangle.
  plat::Screen screen{plat::Size{800, 480}};
  skin::SkinSet skins{plat::programDirectory()};
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
  McPtr<IVexoCmnStringLoader> strings;
  SettingServices services;
  Window mainWindow;
  std::unique_ptr<VexoSettingWindow> window;
  std::deque<std::function<void()>> steps;
};

}  // namespace tunora::setting::settingtest
