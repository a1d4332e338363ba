// Test base for the setting dialogs: the simulated engine with a session, a
// settings store, the program's string table and a source manager, on the
// headless screen; modal dialogs are driven by scripted idle steps.
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "VexoCore.h"
#include "VexoEvents.h"
#include "zant/event_codes.h"
#include "engine_test_base.h"
#include "pages.h"
#include "plat/controls.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/system.h"
#include "plat/window.h"
#include "vexo/cmn_factories.h"
#include "vexo/setting_dlg.h"
#include "zant/test_control.h"

namespace sdtest {

using namespace plat;

// Stands in for the program's event translation: the engine's "tuner
// initialised" report becomes the program event the pages listen for.
class TunerTranslator final : public McObject<IZantMediaEventSink> {
 public:
  Status OnEvent(IMcUnknown*, uint32_t code, uintptr_t p1, uintptr_t) override {
    if (code == zant::kEvTunerInitialized) VexoObject::PostEvent(new VexoEventTunerInitialized(static_cast<unsigned>(p1)));
    return S_OK;
  }

 private:
  ~TunerTranslator() override = default;
};

class SettingDlgTest : public vexotest::EngineTestBase {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE ends SetUp here when the engine fails to start, so no later step
    // runs on a dead engine.
    ASSERT_NO_FATAL_FAILURE(startEngine("settingdlg", 0));
    // The program folder is the build's, with String.xml, Setting.xml and the skins.
    PathConfig cfg = currentPathConfig();
    cfg.programDir = executableDir().parent_path() / "bin";
    // One storage card is mounted at root_/card, and its folder is created next so the mount names
    // an existing directory.
    cfg.storageCards = {StorageCardMount{u"Storage Card", root_ / "card"}};
    std::filesystem::create_directories(root_ / "card");
    configurePaths(cfg);
    screen.install();
    // Whenever a modal loop idles, runStep runs the next scripted step. This is how a test acts
    // inside doSetting or doScan, which return only after their dialogs close.
    setModalIdleHook([this] { runStep(); });

    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store.put()), S_OK);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources.put()), S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session.put()), S_OK);
    ASSERT_EQ(CoCreateVexoCmnStringLoader(strings.put()), S_OK);
    // The string table is read from the program folder set above, so configurePaths has to come
    // first. LCID 1033 gives the English texts that the tests compare against.
    ASSERT_EQ(strings->Load((programDirectory() + u"String.xml").c_str()), S_OK);
    strings->SetLCID(1033);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), S_OK);
    ASSERT_EQ(session->SetMediaPlayer(player), S_OK);
    ASSERT_EQ(session->SetSetting(store.get()), S_OK);
    translator = McPtr<TunerTranslator>::adopt(new TunerTranslator());
    // The translator is subscribed to the session's events so that tuner reports reach the pages.
    // Scan.TunerThatNeverReportsLeavesTheDialogUsable unsubscribes it to keep that report away.
    ASSERT_EQ(session->Advise(translator->exposed()), S_OK);
    ASSERT_EQ(sources->Start(0, 0), S_OK);
    // The pump lets the engine finish work queued by Start before any test step runs.
    control_->Pump(nullptr);
    owner = makeOwner();
  }
  void TearDown() override {
    // The hook is cleared first, so destroying dialogs below cannot run leftover steps.
    setModalIdleHook({});
    for (Window w : topLevelWindows()) destroyWindow(w);
    if (session && translator) session->Unadvise(translator->exposed());
    session.reset();
    sources.reset();
    strings.reset();
    store.reset();
    if (control_) {
      // Failures injected by a test are cleared, and a last pump runs pending engine work before
      // the message queue is drained and the engine stopped.
      control_->ClearFailures();
      control_->Pump(nullptr);
    }
    Message m;
    // Leftover messages, such as the quit that runStep may post, are discarded so the next test
    // starts with an empty queue.
    while (peekMessage(&m)) {
    }
    stopEngine();
  }

  static Window makeOwner() {
    // The function-local static registers the class once per process, on the first call from any
    // test.
    static bool registered = registerClass(WindowClass{u"SettingDlgTestOwner", 0, defaultWindowProc, {}});
    (void)registered;
    CreateWindowParams p;
    p.className = u"SettingDlgTestOwner";
    p.style = kStyleVisible;
    p.rect = Rect{0, 0, 800, 480};
    return createWindow(p);
  }

  // Steps run in the order they were queued, one per idle call. A step may push to the front to
  // repeat itself, as Scan::pumpScan does.
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void runStep() {
    // If the steps run out while a modal loop still idles, the test fails and a quit with code 99
    // is posted, so the loop ends instead of hanging.
    if (steps.empty()) {
      ADD_FAILURE() << "a modal dialog is still running with nothing left to do";
      postQuitMessage(99);
      return;
    }
    // The step is moved out and popped before it runs, so a step that queues more steps works on a
    // consistent deque.
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }

  // Returns the first source the filter enumerates. It returns null when enumeration fails, yields
  // no list, or the list is empty.
  McPtr<IZantSourceDevice> device(uint32_t filter) {
    McPtr<IVexoCmnCollection> list;
    if (failed(sources->EnumSources(filter, list.put())) || !list) return nullptr;
    IMcUnknown* item = nullptr;
    if (list->Next(1, &item, nullptr) != S_OK) return nullptr;
    auto d = mcQuery<IZantSourceDevice>(item);
    item->Release();
    return d;
  }
  // The ISDB-T tuner with the Tokyo line-up scanned in.
  void openLive(bool scanned = true) {
    auto tuner = device(zant::kSourceClassLive);
    ASSERT_TRUE(tuner);
    ASSERT_EQ(session->OpenSource(tuner.get()), S_OK);
    control_->Pump(nullptr);
    char16_t name[260] = {};
    uint32_t length = 260;
    tuner->GetName(name, &length);
    // The tuner's name becomes the scan page's live source name. Scan tests that skip openLive
    // store it by hand.
    store->SetString("/Setting/Scan/LiveInSourceName", name);
    if (scanned) {
      // With scanned set to false no region is set on the engine, and
      // AutoStartScansOnceAndListsTheChannels relies on that to scan for itself.
      ASSERT_EQ(session->SetEngineProperty(zant::kPropRegion, 13), S_OK);
    }
  }

  // The frame (the top dialog) and its parts.
  static Window topDialog() {
    // Returns the first dialog in top-level order. That may be the frame or a prompt over it, so
    // tests compare it with frameOf.
    for (Window w : topLevelWindows())
      if (isDialog(w)) return w;
    return Window{};
  }
  static Window frameOf() {
    // The frame is the dialog that has the tab control, item 1020.
    for (Window w : topLevelWindows())
      if (isDialog(w) && dialogItem(w, 1020)) return w;
    return Window{};
  }
  // A tab's item data holds its page index (the tests' Page values), so a tab maps to its page
  // whichever pages are present.
  static int32_t pageIndexOfTab(Window frame, int32_t tabIndex) {
    return static_cast<int32_t>(tab::itemData(dialogItem(frame, 1020), tabIndex));
  }
  static std::vector<int32_t> tabPages(Window frame) {
    std::vector<int32_t> out;
    const Window tabs = dialogItem(frame, 1020);
    for (int32_t i = 0; i < tab::count(tabs); ++i) out.push_back(static_cast<int32_t>(tab::itemData(tabs, i)));
    return out;
  }
  // The visible page dialog of the frame.
  static Window visiblePage(Window frame) {
    for (Window c = firstChild(frame); c; c = nextSibling(c))
      if ((windowStyle(c) & kStyleDialogPage) && isWindowVisible(c)) return c;
    return Window{};
  }
  static void tapItem(Window dlg, int32_t id) {
    const Rect r = windowRect(dialogItem(dlg, id));
    // The tap lands at the item's centre, using integer halves: left 10 and right 31 give x 20.
    injectTap({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // Moves to a tab the way a keyboard user does: focus on the tabs, then
  // Right until it is reached (each step asks the page as a tap would).
  static void tapTab(Window frame, int32_t index) {
    const Window tabs = dialogItem(frame, 1020);
    setFocus(tabs);
    // Moves rightwards only, one tab per key: from selection 0 to index 2 it sends two Right keys.
    // From a selection at or past index it sends nothing.
    for (int32_t i = tab::selection(tabs); i < index; ++i) injectKey(kKeyRight);
  }
  uint32_t engineDword(uint32_t id) {
    auto settings = mcQuery<IZantPlayerSettings>(session->GetMediaPlayer());
    // 0xDEAD stays when the player has no settings interface or the read fails, so a failed read
    // never looks like a real 0.
    uint32_t v = 0xDEAD;
    if (settings) settings->GetDWORD(id, &v);
    return v;
  }
  uint32_t storedDword(const char* path) {
    uint32_t v = 0xDEAD;
    store->GetDWORD(path, &v);
    return v;
  }
  std::string callLog() {
    uint32_t needed = 0;
    // The first call, with no buffer, asks for the size and the second fills the buffer. Trailing
    // NULs are then trimmed so find sees only text.
    control_->GetCallLog(nullptr, 0, &needed);
    std::string log(needed, '\0');
    control_->GetCallLog(log.data(), needed, &needed);
    while (!log.empty() && log.back() == '\0') log.pop_back();
    return log;
  }
  int32_t doSetting() {
    // Runs the setting frame modally over owner and returns when it closes. The tests expect 1
    // after OK and 0 after Cancel, close or Escape.
    return VexoSettingDlgDoSetting(strings.get(), store.get(), session.get(), sources.get(), owner);
  }

  Screen screen{Size{800, 480}};
  std::deque<std::function<void()>> steps;
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
  McPtr<IVexoCmnStringLoader> strings;
  McPtr<TunerTranslator> translator;
  Window owner;
};

}  // namespace sdtest
