// Setting window figures on the headless 800x480 screen with the default
// skin and the shipped string table, over a player session on the simulated
// engine with a 200-channel broadcast: a tap on the main window's settings
// button through to the setting window painted in the frame
// (setting_open_ms), a tap on a tab through to its page painted
// (setting_tab_switch_ms), a scan progress event through to the scan page
// repainted (scan_event_to_paint_ms) and the 200 channels listed and painted
// (scan_list_fill_ms). Medians; --quick runs fewer rounds.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/main_window/commands.h"
#include "app/main_window/main_window.h"
#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "common/bench_timing.h"
#include "plat/display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/paths.h"
#include "vexo/cmn_factories.h"
#include "windows/setting/scan_page.h"
#include "windows/setting/setting_window.h"
#include "VexoEvents.h"
#include "plat/module.h"
#include "vexo/collection.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "zant/test_control.h"

#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  using namespace tunora;
  using Clock = std::chrono::steady_clock;
  const bool quick = bench::quickRun(argc, argv);
  // Each round opens the setting window once and switches through every tab, so the quick run
  // gives 9 open samples and the full run 41.
  const int rounds = quick ? 9 : 41;
  // The process id in the name keeps two runs on one machine from sharing a device root, and
  // removing it first clears anything a crashed run left behind.
  const auto root = std::filesystem::temp_directory_path() / ("tunora-bench-setting-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  plat::PathConfig c;
  c.deviceRoot = root;
  c.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(c);
  plat::VirtualClock clock;
  plat::ScopedClock scopedClock{clock};

  // The engine with 200 channels in one region, a live tuner open on it.
  plat::ModuleHandle engine = plat::loadModule(std::string_view(zant::kEngineModuleName));
  if (!engine) return 1;
  McPtr<IZantTestControl> control;
  engine->function<ZantGetTestControlFn>(zant::kExportTestControl)(&IZantTestControl::iid, control.putVoid());
  // After each step that asks the engine for something, control->Pump is called to deliver its
  // pending events before the next step relies on them.
  control->SetEventThreading(0);
  control->SetSimulatedMedia(1);
  std::string xml = "<scenario><device id=\"1\" name=\"ISDB-T Tuner\" type=\"0x40040001\"/>"
                    "<country id=\"81\" name=\"J\" standard=\"4\"><region id=\"13\" name=\"T\"/></country>";
  // Each channel gets unique ids and numbers but only 40 distinct frequencies, spaced by the 6000
  // bandwidth: channel 5 has onid and tsid 0x7005, sid 1005, number 405 and frequency 473143 + 5 *
  // 6000 = 503143, and channel 45 has the same frequency. All channels name region 13, which is
  // selected below.
  for (int i = 0; i < 200; ++i)
    xml += "<channel onid=\"" + std::to_string(0x7000 + i) + "\" tsid=\"" + std::to_string(0x7000 + i) + "\" sid=\"" +
           std::to_string(1000 + i) + "\" name=\"Channel " + std::to_string(i) + "\" display=\"Channel " + std::to_string(i) +
           "\" provider=\"P\" type=\"2\" number=\"" + std::to_string(400 + i) + "\" key=\"1\" freq=\"" +
           std::to_string(473143 + (i % 40) * 6000) + "\" bw=\"6000\" uhf=\"13\" regions=\"13\" signal=\"70\">"
           "<audio lang=\"jpn\" name=\"J\" tag=\"0x83\"/></channel>";
  xml += "</scenario>";
  if (plat::failed(control->LoadScenarioText(xml.c_str(), static_cast<uint32_t>(xml.size())))) return 1;
  McPtr<IVexoCmnSetting> store;
  McPtr<IVexoCmnSourceManager> sources;
  McPtr<IVexoCmnPlayerSession> session;
  CoCreateVexoCmnSetting(0, 0, "Norvale", "Bench", store.put());
  CoCreateVexoCmnSourceManager(sources.put());
  CoCreateVexoCmnPlayerSession(session.put());
  IZantMediaPlayer* player = nullptr;
  engine->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer)(&IZantMediaPlayer::iid,
                                                                       reinterpret_cast<void**>(&player));
  session->SetMediaPlayer(player);
  session->SetSetting(store.get());
  sources->Start(0, 0);
  control->Pump(nullptr);
  {
    McPtr<IVexoCmnCollection> list;
    IMcUnknown* item = nullptr;
    // Takes the first live source. Anything other than exactly S_OK from Next, including an empty
    // list, ends the run.
    if (plat::failed(sources->EnumSources(zant::kSourceClassLive, list.put())) || list->Next(1, &item, nullptr) != plat::S_OK)
      return 1;
    McPtr<IZantSourceDevice> tuner = mcQuery<IZantSourceDevice>(item);
    // The reference that Next handed out is dropped once tuner holds the queried interface.
    item->Release();
    session->OpenSource(tuner.get());
    control->Pump(nullptr);
    // Region 13 is the only region in the scenario, so selecting it makes all 200 channels belong
    // to the open tuner.
    session->SetEngineProperty(zant::kPropRegion, 13);
    control->Pump(nullptr);
  }
  // The screen size is set before the screen is installed, so windows and the composite both use
  // 800x480.
  plat::setScreenSize(plat::Size{800, 480});
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  skin::imageCache().setEnabled(true);
  skin::SkinSet skins{plat::programDirectory()};
  // The callbacks return 0 and ignore what they are given. A result other than 1 is treated as the
  // default skin being absent.
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) != 1) {
    std::fprintf(stderr, "the default skin is missing\n");
    return 1;
  }
  McPtr<IVexoCmnStringLoader> strings;
  CoCreateVexoCmnStringLoader(strings.put());
  strings->Load((plat::programDirectory() + u"String.xml").c_str());
  strings->SetLCID(1041);

  setting::SettingServices services;
  services.session = session.get();
  services.store = store.get();
  services.strings = strings.get();
  services.skin = skins.document(skin::SkinDoc::Setting);
  services.commConfig = skins.document(skin::SkinDoc::CommConfig);
  // The window is created only after the main window exists, because the scan page needs
  // main.window(). openSettingDialog captures it by reference, and it is first called from a tap
  // in the round loop, after creation.
  std::unique_ptr<setting::VexoSettingWindow> window;
  mainwnd::MainWindowContext context;
  mainwnd::bindSkinSet(context, skins);
  std::vector<double> openMs, tabMs;
  Clock::time_point tapped;
  int tab = 0;
  // Called when the main window handles its settings command. Run enters the window's modal loop
  // and returns only after the Exit command posted by the idle hook.
  context.openSettingDialog = [&] {
    window->SetAllAvailable();
    window->Run();
  };
  mainwnd::CMainWnd main(context);
  if (!main.Create()) return 1;
  setting::ExtraSettingPages extra;
  extra.scan = [&main](setting::VexoSettingWindow& w) {
    return std::make_unique<setting::VexoScanSettingWindowPage>(w, main.window());
  };
  window = setting::CreateSettingWindow(services, main.window(), extra);
  if (!window) return 1;
  // Lets the main window finish creating its children before its settings button is looked up.
  plat::pumpPendingMessages();
  const plat::Window button = main.button(mainwnd::cmd::kSetting);
  if (!button) {
    std::fprintf(stderr, "the skin has no settings button\n");
    return 1;
  }
  // Inside the window's loop: the first idle turn after the tap sees it
  // painted; then every tab is switched to, and Exit closes it.
  plat::setModalIdleHook([&] {
    screen.compose();
    openMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tapped).count());
    for (size_t i = 0; i < window->tabCount(); ++i) {
      tab = static_cast<int>((i + 1) % window->tabCount());
      const plat::Rect r = plat::windowRect(window->tabButton(static_cast<size_t>(tab)));
      const auto start = Clock::now();
      plat::injectTap(plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      plat::pumpPendingMessages();
      screen.compose();
      tabMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Exit is posted, not sent, so the modal loop handles it after the hook returns and Run then
    // returns into the tap's pump below.
    plat::postMessage(window->window(), plat::kMsgCommand, plat::packCommand(setting::kExitButtonId, 0), 0);
  });
  const plat::Rect b = plat::windowRect(button);
  for (int r = 0; r < rounds; ++r) {
    // Pending messages are drained and a frame is composed before the tap time is taken, so work
    // left over from the previous round is not counted in this round's open time.
    plat::pumpPendingMessages();
    screen.compose();
    tapped = Clock::now();
    plat::injectTap(plat::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    // The whole open, tab pass and close of one round happens inside this pump, through
    // openSettingDialog and the idle hook.
    plat::pumpPendingMessages();
  }
  plat::setModalIdleHook({});
  // Any round in which the window did not open leaves openMs short of rounds.
  if (openMs.size() != static_cast<size_t>(rounds) || tabMs.empty()) {
    std::fprintf(stderr, "the setting window did not open on every tap (%zu of %d)\n", openMs.size(), rounds);
    return 1;
  }
  std::printf("figure setting_open_ms %.3f ms\n", bench::median(openMs));
  std::printf("figure setting_tab_switch_ms %.3f ms\n", bench::median(tabMs));

  // The scan page on screen: a progress step repainted, and its list refilled.
  auto* scan = dynamic_cast<setting::VexoScanSettingWindowPage*>(window->page(0));
  if (!scan) return 1;
  // Outside the modal loop, the window is placed over the main window, shown and raised, so that
  // the scan page's repaints reach the composed frame.
  window->Place(plat::windowRect(main.window()));
  window->RebuildTabs();
  plat::showWindow(window->window(), true);
  plat::bringToTop(window->window());
  plat::pumpPendingMessages();
  screen.compose();
  ZantScanStatus status{};
  status.size = sizeof status;
  int step = 0;
  const double eventNs = bench::medianNs(rounds, 10, [&] {
    // percent cycles 1…99 and then 0, and the physical channel stays within 13…52; step 41 gives
    // 41% on channel 14.
    status.percent = ++step % 100;
    status.physicalChannel = 13 + step % 40;
    VexoObject::PostEvent(new VexoEventScanProgress(&status, sizeof status));
    plat::pumpPendingMessages();
    screen.compose();
  });
  std::printf("figure scan_event_to_paint_ms %.3f ms\n", eventNs / 1e6);
  const double fillNs = bench::medianNs(rounds, 1, [&] {
    // The list is timed as one Show with its pump and composite. The check after it confirms that
    // the page lists all 200 scenario channels.
    scan->Show();
    plat::pumpPendingMessages();
    screen.compose();
  });
  if (scan->foundCount() != 200) {
    std::fprintf(stderr, "the scan page lists %zu channels, not 200\n", scan->foundCount());
    return 1;
  }
  std::printf("figure scan_list_fill_ms %.3f ms\n", fillNs / 1e6);
  // The window goes first because it was built on raw pointers to the session, store and strings.
  // The session is closed and its events pumped before the engine objects are released, and the
  // test control is released last.
  window.reset();
  session->Close();
  control->Pump(nullptr);
  session.reset();
  sources.reset();
  store.reset();
  control.reset();
  skin::imageCache().clear();
  std::filesystem::remove_all(root);
  return 0;
}
