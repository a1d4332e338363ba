// Figures of the dialogs: a 20-control page created and painted, 1,000 rows
// into a list view, and the open-file dialog over a folder of 2,000 entries
// (from the call to the first idle turn with the list on screen).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/bench_timing.h"
#include "plat/common_dialogs.h"
#include "plat/controls.h"
#include "plat/dialog.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/paths.h"
#include "plat/window.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock since start, in fractional milliseconds.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds a 780x420 page whose 20 controls run through the ten kinds twice, four to a row at a 190
// px pitch on 80 px rows. For example, i = 13 gives kinds[3] (CheckBox), id 113, at x = 200, y =
// 250. The last row sits at y = 330 and ends at 400, and the right column ends at 760, so every
// control fits inside the page.
DialogTemplate twentyControlPage() {
  DialogTemplate d;
  d.caption = u"Page";
  d.rect = Rect::fromXYWH(0, 0, 780, 420);
  const ControlKind kinds[] = {ControlKind::Text, ControlKind::Edit, ControlKind::PushButton, ControlKind::CheckBox,
                               ControlKind::RadioButton, ControlKind::Combo, ControlKind::TrackBar, ControlKind::Progress,
                               ControlKind::ListView, ControlKind::Tab};
  for (int i = 0; i < 20; ++i) {
    ControlTemplate c;
    c.kind = kinds[i % 10];
    c.id = 100 + i;
    c.rect = Rect::fromXYWH(10 + (i % 4) * 190, 10 + (i / 4) * 80, 180, 70);
    c.text = u"設定 Setting";
    c.flags = control_flag::kTabStop;
    d.controls.push_back(c);
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  Screen screen;
  screen.install();
  registerStandardControls();

  // dialog_create_ms
  const DialogTemplate page = twentyControlPage();
  std::vector<double> create;
  for (int round = 0; round < (quick ? 15 : 60); ++round) {
    DialogParams p;
    p.dialog = &page;
    const auto start = Clock::now();
    const Window w = createDialog(p);
    // Pumping inside the timed span lets the messages queued by creation run before the clock
    // stops.
    pumpPendingMessages();
    create.push_back(msSince(start));
    destroyWindow(w);
    // Pumping after the destroy drains teardown messages, so they do not fall into the next
    // round's timing.
    pumpPendingMessages();
  }
  // nth_element moves the middle sample to size/2. With 60 or 15 rounds, 60 is even, so this takes
  // the upper of the two middle values.
  std::nth_element(create.begin(), create.begin() + create.size() / 2, create.end());
  std::printf("figure dialog_create_ms %.3f ms\n", create[create.size() / 2]);

  // listview_fill_ms
  DialogTemplate host;
  host.rect = Rect::fromXYWH(0, 0, 780, 420);
  ControlTemplate lv;
  lv.kind = ControlKind::ListView;
  lv.id = 1;
  lv.rect = Rect::fromXYWH(0, 0, 780, 420);
  host.controls.push_back(lv);
  std::vector<double> fill;
  for (int round = 0; round < (quick ? 9 : 31); ++round) {
    DialogParams p;
    p.dialog = &host;
    const Window w = createDialog(p);
    const Window list = dialogItem(w, 1);
    listview::insertColumn(list, 0, u"No.", 60);
    listview::insertColumn(list, 1, u"Program", 400);
    listview::insertColumn(list, 2, u"Frequency", 200);
    // Pumping after the columns are added keeps their setup out of the timed fill.
    pumpPendingMessages();
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      const int32_t row = listview::insertItem(list, i, u"123", static_cast<uintptr_t>(i));
      listview::setItemText(list, row, 1, u"NHK総合・東京");
      listview::setItemText(list, row, 2, u"557.143 MHz");
    }
    pumpPendingMessages();
    fill.push_back(msSince(start));
    destroyWindow(w);
    pumpPendingMessages();
  }
  std::nth_element(fill.begin(), fill.begin() + fill.size() / 2, fill.end());
  std::printf("figure listview_fill_ms %.3f ms\n", fill[fill.size() / 2]);

  // openfile_list_ms
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/dialogs-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in place. If it fails, the program exits with 1 before any path is
  // configured.
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root = tmpl;
  PathConfig config = defaultPathConfig();
  config.deviceRoot = root;
  config.storageCards = {StorageCardMount{u"Storage Card", root / "card"}};
  configurePaths(config);
  fs::create_directories(root / "Many");
  // Creates 2,000 one-byte files, REC_20260611_000000.ts through REC_20260611_001999.ts, and every
  // one matches the *.ts filter.
  for (int i = 0; i < 2000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "REC_20260611_%06d.ts", i);
    std::ofstream(root / "Many" / name) << "G";
  }
  std::vector<double> listing;
  for (int round = 0; round < (quick ? 5 : 15); ++round) {
    Clock::time_point start;
    double took = 0;
    // The hook runs on an idle turn of the dialog's modal loop. It records the time since start,
    // which it reads by reference after start is set below. It then posts a close so
    // openFileDialog returns. If the hook never runs, took stays 0.
    setModalIdleHook([&] {
      took = msSince(start);
      postMessage(activeWindow(), kMsgClose);
    });
    OpenFileParams p;
    p.filters = parseFileFilters(u"Streams|*.ts");
    p.initialFolder = u"\\Many";
    start = Clock::now();
    String16 chosen;
    openFileDialog(p, &chosen);
    listing.push_back(took);
  }
  // Clears the hook so later modal loops do not close themselves.
  setModalIdleHook({});
  std::nth_element(listing.begin(), listing.begin() + listing.size() / 2, listing.end());
  std::printf("figure openfile_list_ms %.3f ms\n", listing[listing.size() / 2]);
  // The error_code overload keeps a failed removal from throwing, and that error is ignored.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
