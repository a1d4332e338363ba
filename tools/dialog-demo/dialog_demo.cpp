// Shows the standard dialogs: a gallery with one of every control (from the
// resource file gallery.dlg), message boxes with each icon, the open-file
// dialog over transport-stream files and the folder-browse dialog.
//   dialog-demo [--headless] [--screenshot DIR] [--scale 1|2]
// With --screenshot it walks through every dialog by injected keys and
// writes one PNG per view into DIR, then exits. Without a display it runs
// headless.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "plat/button.h"
#include "plat/common_dialogs.h"
#include "plat/controls.h"
#include "plat/dialog.h"
#include "plat/file.h"
#include "plat/gfx/display_input.h"
#include "plat/gfx/sdl_display.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/paths.h"
#include "plat/window.h"

namespace demo {
// Declared here and defined outside this file; main hands its text to parseDialogResources, and
// that parse must succeed before the gallery is shown.
std::string_view galleryResources();
}

namespace {

using namespace plat;
namespace fs = std::filesystem;

// Prints the synopsis; main returns the value 2 as the exit status for any argument it cannot
// accept.
int usage() {
  std::fprintf(stderr, "usage: dialog-demo [--headless] [--screenshot DIR] [--scale 1|2]\n");
  return 2;
}

// A storage card with recordings, snapshots and a few other files.
void makeSampleCard(const fs::path& card) {
  // create_directories also makes the missing parents, so the card folder needs no call of its
  // own, and it is no error if the folders already exist.
  fs::create_directories(card / "Recorder");
  fs::create_directories(card / "Snapshot");
  fs::create_directories(card / "Movies" / "ドラマ");
  const char* recordings[] = {"REC_20260611_090004.ts", "REC_20260611_184500.ts", "REC_20260612_070000.ts",
                              "NHK総合_ニュース.ts", "TOKYO MX_アニメ.ts"};
  // Each recording is three times the size of the one before: 188000, 564000, 1692000, 5076000 and
  // 15228000 bytes. All are whole multiples of 188-byte transport-stream packets.
  int size = 1;
  for (const char* name : recordings) {
    std::ofstream(card / "Recorder" / name, std::ios::binary) << std::string(static_cast<size_t>(size) * 188 * 1000, 'G');
    size *= 3;
  }
  // A file that is not a stream, so the *.ts filter of the open-file dialog has something to leave
  // out.
  std::ofstream(card / "Recorder" / "notes.txt") << "not a stream\n";
  std::ofstream(card / "Snapshot" / "SNAP_20260611_090023.bmp") << "BM";
}

// State shared by main, the scripted steps and the modal idle hook. idle() takes one step from the
// queue on each idle turn of whichever modal loop is running.
struct Demo {
  Window gallery;
  // A step that opens a nested modal dialog does not return until that dialog ends. It therefore
  // pushes its follow-up steps to the front first, and the nested loop's idle turns run them.
  std::deque<std::function<void()>> steps;
  std::function<void()> interactive;  // the SDL pump, when there is a display
  // Set in main before the modal run starts; snap dereferences it without a check.
  Screen* screen = nullptr;
  fs::path shots;
  // Counts screenshots that could not be written; main exits with 1 when it is not zero.
  int failures = 0;

  void snap(const std::string& name) {
    // Composes first so the file holds the current state of every window, including any nested
    // dialog.
    screen->compose();
    const fs::path path = shots / name;
    if (failed(screen->writeScreenshot(path))) {
      std::fprintf(stderr, "dialog-demo: cannot write %s\n", path.c_str());
      ++failures;
    } else {
      std::printf("wrote %s\n", path.c_str());
    }
  }

  // Runs at every idle turn of a modal loop: the next scripted step, or the
  // display, or (script done, headless) the end of every dialog.
  void idle() {
    if (!steps.empty()) {
      // The step is taken off the queue before it runs. A step that pushes to the front, or opens
      // a nested loop that calls idle again, then never meets itself at the head.
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    } else if (interactive) {
      interactive();
    } else {
      // Posted on every idle turn once nothing is left, so each open modal loop is told to end.
      postQuitMessage(0);
    }
  }
};

Demo* g_demo = nullptr;

// The gallery's dialog procedure. It returns true for a message it handled and false to leave the
// message to the default handling; the control numbers are those of the gallery resource.
bool galleryProc(Window dlg, uint32_t message, WParam wp, LParam) {
  switch (message) {
    case kMsgInitDialog: {
      const Window regions = dialogItem(dlg, 30);
      const char16_t* names[] = {u"関東 (Kanto)", u"東京都", u"神奈川県", u"千葉県", u"埼玉県", u"茨城県", u"栃木県", u"群馬県"};
      // Each entry carries item data 13 + i, so the first entry carries 13. select(1) then shows
      // the second entry.
      for (size_t i = 0; i < std::size(names); ++i) combo::addItem(regions, names[i], 13 + i);
      combo::select(regions, 1);
      const Window list = dialogItem(dlg, 31);
      // Three columns, 56, 190 and 124 pixels wide; the first holds the row number.
      listview::insertColumn(list, 0, u"No.", 56);
      listview::insertColumn(list, 1, u"Program", 190);
      listview::insertColumn(list, 2, u"Frequency", 124);
      const struct { const char16_t* name; const char16_t* freq; } rows[] = {
          {u"NHK総合・東京", u"557.143 MHz"}, {u"NHK Eテレ東京", u"551.143 MHz"}, {u"日テレ", u"545.143 MHz"},
          {u"テレビ朝日", u"521.143 MHz"},   {u"TBS", u"527.143 MHz"},          {u"テレビ東京", u"533.143 MHz"},
          {u"フジテレビ", u"539.143 MHz"},   {u"TOKYO MX", u"491.143 MHz"}};
      for (size_t i = 0; i < std::size(rows); ++i) {
        // insertItem returns the row that setItemText then fills; the number shown is i + 1 and
        // the item data is i.
        const int32_t row = listview::insertItem(list, static_cast<int32_t>(i), utf8ToUtf16(std::to_string(i + 1)), i);
        listview::setItemText(list, row, 1, rows[i].name);
        listview::setItemText(list, row, 2, rows[i].freq);
      }
      // Selects the third row.
      listview::select(list, 2);
      setChecked(dlg, 12, true);
      // Radio buttons 14 to 16 form one group, and 14 is the one checked.
      checkRadio(dlg, 14, 16, 14);
      const Window updown = dialogItem(dlg, 23);
      updown::setRange(updown, 1, 1200);
      updown::setPosition(updown, 300);
      // The slider runs from -12 to 12 and starts at 3. Label 44 is set to match by hand because
      // kMsgHScroll only updates it when the thumb moves.
      trackbar::setRange(dialogItem(dlg, 40), -12, 12);
      trackbar::setPosition(dialogItem(dlg, 40), 3);
      setItemText(dlg, 44, u"3");
      progress::setPosition(dialogItem(dlg, 41), 62);
      const Window tabs = dialogItem(dlg, 42);
      // Inserting at the current count appends, so the tabs keep the order of the list.
      for (const char16_t* t : {u"Scan", u"General", u"Video", u"Audio"}) tab::insertItem(tabs, tab::count(tabs), t);
      return true;
    }
    case kMsgCommand:
      switch (commandId(wp)) {
        case 10:
          // Runs a nested modal box over the gallery; the gallery's own loop resumes when it
          // closes.
          messageBox(dlg, u"Recording stopped: the storage card is full.", u"Recorder", StandardIcon::Exclamation);
          return true;
        case 17: {
          OpenFileParams p;
          p.owner = dlg;
          p.title = u"Open a recording";
          // Description and pattern alternate, separated by '|'. The first pattern lists two
          // extensions separated by ';'.
          p.filters = parseFileFilters(u"Transport streams (*.ts)|*.ts;*.m2ts|All files (*.*)|*.*");
          // The device-style path of the folder makeSampleCard fills under the configured root.
          p.initialFolder = u"\\Storage Card\\Recorder";
          String16 chosen;
          // Item 24 changes only when a file is confirmed; Escape in the script cancels and leaves
          // it as it was.
          if (openFileDialog(p, &chosen)) setItemText(dlg, 24, chosen);
          return true;
        }
        case 18: {
          BrowseFolderParams p;
          p.owner = dlg;
          p.title = u"Recording folder";
          p.initialFolder = u"\\Storage Card";
          // The folder dialog accepts a folder only when checkFolderWritable succeeds on it.
          p.validate = [](StringView16 folder) { return succeeded(checkFolderWritable(folder)); };
          String16 chosen;
          if (browseFolderDialog(p, &chosen)) setItemText(dlg, 24, chosen);
          return true;
        }
        default:
          return false;
      }
    case kMsgHScroll:
      // Only thumb-track and end-track codes update the label; other scroll codes are still
      // reported as handled.
      if (scrollCode(wp) == trackbar::kThumbTrack || scrollCode(wp) == trackbar::kEndTrack)
        setItemText(dlg, 44, utf8ToUtf16(std::to_string(scrollPosition(wp))));
      return true;
    default:
      return false;
  }
}

// The walk through every view for --screenshot.
void scriptScreenshots(Demo& d) {
  // Captures nothing, so it can be static. Each call makes a closure that injects one key with the
  // given modifiers.
  static const auto key = [](uint32_t k, uint32_t mods = 0) -> std::function<void()> { return [k, mods] { injectKey(k, 0, mods); }; };
  // name is copied into the step and d is held by reference; d lives in main until runModalDialog
  // returns.
  auto snap = [&d](std::string name) { return [&d, name] { d.snap(name); }; };
  auto& s = d.steps;
  // Runs on the first idle turn after the gallery's init, so the first shot shows the initial
  // state.
  s.push_back(snap("gallery.png"));
  // Focus on the number edit, the combo open, the disabled look is in every shot.
  s.push_back([&d] { setFocus(dialogItem(d.gallery, 22)); });
  s.push_back(snap("gallery-focus-edit.png"));
  s.push_back([&d] {
    setFocus(dialogItem(d.gallery, 30));
    combo::showDropDown(dialogItem(d.gallery, 30), true);
  });
  s.push_back(snap("gallery-combo-open.png"));
  // Closes the dropped-down list of the combo.
  s.push_back(key(kKeyEscape));
  // Message boxes, one per icon, each run nested inside the gallery.
  const struct { StandardIcon icon; const char16_t* text; const char16_t* caption; MessageBoxButtons buttons; const char* file; } boxes[] = {
      {StandardIcon::None, u"Channel list saved.", u"Scan", MessageBoxButtons::Ok, "msgbox-none.png"},
      {StandardIcon::Exclamation, u"Invalid End Frequency Given", u"Invalid", MessageBoxButtons::Ok, "msgbox-exclamation.png"},
      {StandardIcon::Stop, u"The storage card cannot be written. Check that it is not locked and try again.", u"Error",
       MessageBoxButtons::Ok, "msgbox-stop.png"},
      {StandardIcon::Information,
       u"チャンネルが見つかりませんでした。空のチャンネルリストを保存しますか？「いいえ」を選ぶと前のチャンネルリストに戻ります。",
       u"警告", MessageBoxButtons::YesNo, "msgbox-information-ja.png"},
      {StandardIcon::Question, u"Delete the reservation \"気象情報 09:45-10:00\"?", u"Reservation", MessageBoxButtons::YesNo,
       "msgbox-question.png"}};
  for (const auto& b : boxes) {
    // b is copied into the closure because the boxes array is gone by the time the step runs.
    s.push_back([&d, b] {
      // Pushed in reverse: inside the box's own loop the snapshot runs first, then Escape closes
      // the box, and messageBox returns to the outer queue.
      d.steps.push_front(key(kKeyEscape));
      d.steps.push_front([&d, b] { d.snap(b.file); });
      messageBox(d.gallery, b.text, b.caption, b.icon, b.buttons);
    });
  }
  // The open-file dialog over the recordings, then the folder dialog.
  s.push_back([&d] {
    // Runs as Tab, Down, snapshot, Escape, all within the open-file dialog's loop. sendMessage
    // reaches galleryProc's case 17 at once and opens the dialog.
    d.steps.push_front(key(kKeyEscape));
    d.steps.push_front([&d] { d.snap("openfile.png"); });
    d.steps.push_front([] { injectKey(kKeyDown); });
    d.steps.push_front([] { injectKey(kKeyTab); });
    sendMessage(d.gallery, kMsgCommand, packCommand(17, kButtonClicked), 0);
  });
  s.push_back([&d] {
    // The same four steps as above, for the folder dialog opened by command 18.
    d.steps.push_front(key(kKeyEscape));
    d.steps.push_front([&d] { d.snap("browse-folder.png"); });
    d.steps.push_front([] { injectKey(kKeyDown); });
    d.steps.push_front([] { injectKey(kKeyTab); });
    sendMessage(d.gallery, kMsgCommand, packCommand(18, kButtonClicked), 0);
  });
  // Ends the gallery, so runModalDialog in main returns and cleanup follows.
  s.push_back([&d] { endDialog(d.gallery, kIdOk); });
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string shots;
  int scale = 1;
  // An unknown argument, or an option missing its value, ends in usage().
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) shots = argv[++i];
    else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = std::atoi(argv[++i]);
    else return usage();
  }
  if (scale != 1 && scale != 2) return usage();
  std::string reason;
  // The display is probed only for an interactive run; a screenshot run never opens a display.
  if (!headless && shots.empty() && !displayAvailable(&reason)) {
    std::fprintf(stderr, "dialog-demo: %s; running headless\n", reason.c_str());
    headless = true;
  }

  // A private device root with a sample storage card.
  char rootTemplate[] = "/tmp/dialog-demo-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so rootTemplate holds the real folder name afterwards.
  if (!mkdtemp(rootTemplate)) {
    std::fprintf(stderr, "dialog-demo: cannot make a temporary folder\n");
    return 1;
  }
  const fs::path root = rootTemplate;
  PathConfig config = oneRootPathConfig(root);
  // Paths are configured before the card is made and before any dialog resolves a device path.
  configurePaths(config);
  makeSampleCard(root / "Storage Card");

  DialogResources resources;
  std::string error;
  if (failed(parseDialogResources(demo::galleryResources(), &resources, &error))) {
    std::fprintf(stderr, "dialog-demo: %s\n", error.c_str());
    return 1;
  }

  Screen screen;
  screen.install();
  Demo d;
  g_demo = &d;
  d.screen = &screen;
  std::unique_ptr<SdlDisplay> display;
  // A screenshot run takes precedence over a display, so a scripted walk works with no screen at
  // all.
  if (!shots.empty()) {
    d.shots = shots;
    fs::create_directories(d.shots);
    scriptScreenshots(d);
  } else if (!headless) {
    // scale is 1 or 2 here, as checked above.
    display = SdlDisplay::open(screenSize(), scale, "Tunora dialogs", &error);
    if (!display) {
      std::fprintf(stderr, "dialog-demo: %s\n", error.c_str());
      return 1;
    }
    // Input goes into the queue, where the modal loop (with its keyboard
    // navigation) takes it; then a frame is shown.
    d.interactive = [&] {
      display->wait(16, [](const DisplayEvent& e) { deliverDisplayEvent(e); });
      screen.compose();
      display->present(screen.frame());
    };
  }
  // Installed before the gallery starts so its first idle turn already sees it, and cleared
  // afterwards so the hook no longer refers to d.
  setModalIdleHook([&d] { d.idle(); });

  DialogParams p;
  p.dialog = resources.find(1);
  p.resources = &resources;
  p.proc = [&d](Window w, uint32_t m, WParam wp, LParam lp) {
    // Records the gallery window at init so the scripted steps can address d.gallery.
    if (m == kMsgInitDialog) d.gallery = w;
    return galleryProc(w, m, wp, lp);
  };
  runModalDialog(p);
  setModalIdleHook({});
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing; it does not change the exit status.
  fs::remove_all(root, ec);
  // Any screenshot that could not be written makes the exit status 1.
  return d.failures == 0 ? 0 : 1;
}
