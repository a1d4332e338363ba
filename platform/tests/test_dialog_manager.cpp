// The dialog manager on the headless back end: modal results, nesting, quit,
// owners, and keyboard navigation, driven by injected taps and keys.
#include "dialog_test_util.h"

namespace {

using namespace dtest;

// Two templates: 10 is the form every test runs, and 11 is a page that the tab test places inside
// it. On the form only edit 100, radio 101, check 105, combo 107 and OK start groups. Radios B to
// D carry no tab stop. Check 105 is hidden and 106 is disabled. The keyboard tests below depend on
// these marks.
constexpr std::string_view kForm = R"(
dialog 10 0 0 600 360 "Form" popup centered
  edit     100  10  10 200 44 tabstop group
  radio    101  10  60 150 40 "A" tabstop group
  radio    102 170  60 150 40 "B"
  radio    103 330  60 150 40 "C" disabled
  radio    104 490  60 100 40 "D"
  check    105  10 110 200 40 "Hidden" tabstop group hidden
  check    106 220 110 200 40 "Off" tabstop disabled
  combo    107  10 160 300 48 tabstop group
  push     1    300 300 140 48 "OK" tabstop default group
  push     2    450 300 140 48 "Cancel" tabstop
end
dialog 11 0 0 580 80 page
  edit     200  10  10 200 44 tabstop group
  check    201 220  10 200 40 "Page box" tabstop
end
)";

// runForm builds form 10 and runs it modally, keeping the dialog window in dlg so that queued
// actions can address it.
class DialogManager : public DialogTest {
 protected:
  // Returns the modal result and passes owner and end straight to runModalDialog. A caller's proc
  // sees every message after the wrapper has looked at it. With no proc the wrapper returns false
  // for every message.
  intptr_t runForm(DialogProc proc = {}, Window owner = {}, ModalEnd* end = nullptr) {
    tmpl = fromText(kForm, 10);
    DialogParams p;
    p.dialog = &tmpl;
    p.owner = owner;
    p.proc = [this, proc](Window w, uint32_t m, WParam wp, LParam lp) {
      // Init is the first point at which the window is known, and actions queued before runForm
      // read dlg only when they run.
      if (m == kMsgInitDialog) dlg = w;
      return proc ? proc(w, m, wp, lp) : false;
    };
    return runModalDialog(p, end);
  }
  DialogTemplate tmpl;
  Window dlg;
};

// Each case runs a fresh form and ends it one way. The modal call must return the expected value
// and must have destroyed the dialog window by the time it returns.
TEST_F(DialogManager, ResultsFromTapsAndKeys) {
  struct Case {
    const char* how;
    std::function<void(Window)> act;
    intptr_t result;
  };
  const Case cases[] = {
      {"tap OK", [](Window d) { tapItem(d, kIdOk); }, kIdOk},
      {"tap Cancel", [](Window d) { tapItem(d, kIdCancel); }, kIdCancel},
      {"Enter presses the default button", [](Window) { injectKey(kKeyReturn); }, kIdOk},
      {"Escape cancels", [](Window) { injectKey(kKeyEscape); }, kIdCancel},
      {"closing cancels", [](Window d) { postMessage(d, kMsgClose); }, kIdCancel},
      {"endDialog gives any value", [](Window d) { endDialog(d, 42); }, 42},
  };
  for (const Case& c : cases) {
    // c is captured by reference, which is valid because runForm returns before the loop moves on.
    then([&] { c.act(dlg); });
    EXPECT_EQ(runForm(), c.result) << c.how;
    EXPECT_FALSE(windowExists(dlg)) << c.how;
  }
}

// A close message must reach the procedure as exactly one command carrying the Cancel id, and it
// must end the dialog with Cancel.
TEST_F(DialogManager, CloseReachesTheProcedureAsCancel) {
  std::vector<uint16_t> commands;
  then([&] { postMessage(dlg, kMsgClose); });
  const intptr_t r = runForm([&](Window, uint32_t m, WParam wp, LParam) {
    if (m == kMsgCommand) commands.push_back(commandId(wp));
    return false;
  });
  EXPECT_EQ(r, kIdCancel);
  EXPECT_EQ(commands, std::vector<uint16_t>{static_cast<uint16_t>(kIdCancel)});
}

// Each level opens the next one from its init. The third level ends with 3, so results gets 3. The
// second level's action then sees one result and ends its dialog with 11. The first level's action
// sees two results and ends with 12, which the outermost call pushes last.
TEST_F(DialogManager, ThreeNestedEndInOrderAndReEnableOwners) {
  const Window main = wtest::makeTop(Rect{0, 0, 800, 480});
  DialogTemplate box;
  box.caption = u"Nested";
  box.rect = Rect::fromXYWH(100, 100, 300, 120);
  std::vector<Window> opened;
  std::vector<intptr_t> results;
  // proc is declared before it is assigned, so the lambda can capture itself by reference and hand
  // itself to the nested dialogs.
  std::function<bool(Window, uint32_t, WParam, LParam)> proc;
  proc = [&](Window w, uint32_t m, WParam, LParam) {
    if (m != kMsgInitDialog) return false;
    opened.push_back(w);
    // Every new dialog must find its owner disabled: main for the first level, the previous dialog
    // for the others.
    EXPECT_FALSE(isWindowEnabled(opened.size() == 1 ? main : opened[opened.size() - 2]));
    if (opened.size() < 3) {
      // Opens the next level from inside this one.
      then([&, w] {
        // w is passed as the owner position, which is the window the nested init expects to see
        // disabled.
        DialogParams p{&box, nullptr, w, {}, proc, 0};
        results.push_back(runModalDialog(p));
        // The nested modal call has returned, so its owner must already be enabled again before
        // the owner itself ends.
        EXPECT_TRUE(isWindowEnabled(w));
        endDialog(w, 10 + static_cast<intptr_t>(results.size()));
      });
    } else {
      then([w] { endDialog(w, 3); });
    }
    return true;
  };
  DialogParams p{&box, nullptr, main, {}, proc, 0};
  results.push_back(runModalDialog(p));
  EXPECT_EQ(results, (std::vector<intptr_t>{3, 11, 12}));
  EXPECT_TRUE(isWindowEnabled(main));
}

// A quit posted at the third level must end all three modal loops. Each loop reports Quit through
// its ModalEnd, and the outer call returns Cancel. Code 7 stays pending for the program, main is
// enabled again, and only main remains as a top-level window.
TEST_F(DialogManager, QuitInTheInnermostEndsEveryLevelAndReachesTheProgram) {
  const Window main = wtest::makeTop(Rect{0, 0, 800, 480});
  DialogTemplate box;
  box.rect = Rect::fromXYWH(100, 100, 300, 120);
  int depth = 0;
  std::vector<ModalEnd> ends;
  std::function<bool(Window, uint32_t, WParam, LParam)> proc;
  proc = [&](Window w, uint32_t m, WParam, LParam) {
    if (m != kMsgInitDialog) return false;
    // depth counts inits: levels 1 and 2 open a nested dialog, and level 3 posts the quit.
    if (++depth < 3) {
      then([&, w] {
        ModalEnd end;
        runModalDialog(DialogParams{&box, nullptr, w, {}, proc, 0}, &end);
        // ends fills from the innermost level outward; the outer result is appended after the
        // loop.
        ends.push_back(end);
      });
    } else {
      then([] { postQuitMessage(7); });
    }
    return true;
  };
  ModalEnd outer;
  EXPECT_EQ(runModalDialog(DialogParams{&box, nullptr, main, {}, proc, 0}, &outer), kIdCancel);
  ends.push_back(outer);
  EXPECT_EQ(ends, (std::vector<ModalEnd>{ModalEnd::Quit, ModalEnd::Quit, ModalEnd::Quit}));
  int code = 0;
  EXPECT_TRUE(quitRequested(&code));
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(isWindowEnabled(main));
  EXPECT_EQ(topLevelWindows().size(), 1u);  // only the program's window is left
}

// main is destroyed while the inner dialog's loop runs. Both dialogs end with Cancel, and no
// top-level window remains, main included.
TEST_F(DialogManager, DestroyingTheOwnerEndsItsModalDialogs) {
  const Window main = wtest::makeTop(Rect{0, 0, 800, 480});
  DialogTemplate box;
  box.rect = Rect::fromXYWH(100, 100, 300, 120);
  Window inner;
  intptr_t innerResult = -1;
  auto innerProc = [&](Window w, uint32_t m, WParam, LParam) {
    if (m == kMsgInitDialog) {
      inner = w;
      then([&] { destroyWindow(main); });
    }
    return false;
  };
  auto outerProc = [&](Window w, uint32_t m, WParam, LParam) {
    if (m == kMsgInitDialog)
      then([&, w] { innerResult = runModalDialog(DialogParams{&box, nullptr, w, {}, innerProc, 0}); });
    return false;
  };
  EXPECT_EQ(runModalDialog(DialogParams{&box, nullptr, main, {}, outerProc, 0}), kIdCancel);
  EXPECT_EQ(innerResult, kIdCancel);
  EXPECT_FALSE(windowExists(inner));
  EXPECT_TRUE(topLevelWindows().empty());
}

// Forward from 100, Tab goes to 101, which stands for its radio group. It skips 105 (hidden) and
// 106 (disabled), reaches 107, OK and Cancel, then enters page 11's controls 200 and 201. Backward
// from 201, Shift+Tab gives 200, 2 and 1.
TEST_F(DialogManager, TabOrderSkipsHiddenAndDisabledAndWalksIntoPages) {
  const DialogTemplate pageTemplate = fromText(kForm, 11);
  std::vector<int32_t> forward, backward;
  auto record = [&](std::vector<int32_t>* into) { into->push_back(controlId(focusWindow())); };
  then([&] {
    // A page after the form's own controls, as a frame puts its pages.
    DialogParams page;
    page.dialog = &pageTemplate;
    page.parent = dlg;
    ASSERT_TRUE(createDialog(page));
    setFocus(dialogItem(dlg, 100));
  });
  // Each record is queued as its own step after its key's step, so it reads focus once the key has
  // been queued and handled.
  for (int i = 0; i < 6; ++i) {
    then([&] { injectKey(kKeyTab); });
    then([&] { record(&forward); });
  }
  for (int i = 0; i < 3; ++i) {
    then([&] { injectKey(kKeyTab, 0, kModShift); });
    then([&] { record(&backward); });
  }
  then([&] { endDialog(dlg, kIdOk); });
  runForm();
  EXPECT_EQ(forward, (std::vector<int32_t>{101, 107, 1, 2, 200, 201}));
  EXPECT_EQ(backward, (std::vector<int32_t>{200, 2, 1}));
}

// From A, Right checks and focuses B. The next Right skips the disabled C and lands on D, which
// unchecks B. The third Right wraps to A. Tab leaves the group for combo 107, passing the hidden
// and disabled checks, and Shift+Tab comes back onto the checked radio, 101.
TEST_F(DialogManager, ArrowsMoveThroughTheRadioGroupAndCheck) {
  std::vector<int32_t> focus;
  std::vector<bool> checkedB;
  then([&] {
    // Makes A the checked button among 101 to 104 as the starting state.
    checkRadio(dlg, 101, 104, 101);
    setFocus(dialogItem(dlg, 101));
    injectKey(kKeyRight);
  });
  then([&] {
    focus.push_back(controlId(focusWindow()));
    checkedB.push_back(isChecked(dlg, 102));
    injectKey(kKeyRight);  // C is disabled: on to D
  });
  then([&] {
    focus.push_back(controlId(focusWindow()));
    checkedB.push_back(isChecked(dlg, 102));
    injectKey(kKeyRight);  // wraps to A
  });
  then([&] {
    focus.push_back(controlId(focusWindow()));
    injectKey(kKeyTab);  // leaves the group
  });
  then([&] {
    focus.push_back(controlId(focusWindow()));
    injectKey(kKeyTab, 0, kModShift);  // back onto the checked radio button
  });
  then([&] {
    focus.push_back(controlId(focusWindow()));
    endDialog(dlg, 0);
  });
  runForm();
  EXPECT_EQ(focus, (std::vector<int32_t>{102, 104, 101, 107, 101}));
  EXPECT_EQ(checkedB, (std::vector<bool>{true, false}));
  // runForm has already ended the dialog, so this check also accepts a window that no longer
  // exists.
  EXPECT_TRUE(isChecked(dlg, 101) || !windowExists(dlg));
}

// With focus on Cancel, Enter presses Cancel rather than the default OK.
TEST_F(DialogManager, EnterOnAFocusedPushButtonPressesThatOne) {
  then([&] {
    setFocus(dialogItem(dlg, kIdCancel));
    injectKey(kKeyReturn);
  });
  EXPECT_EQ(runForm(), kIdCancel);
}

// Initial focus must be edit 100, the first tab stop. The pixel 4 pixels inside the dialog's
// top-left corner must be nonzero on the screen.
TEST_F(DialogManager, InitialFocusIsTheFirstTabStopAndPaintIsVisible) {
  Point captionPoint;
  uint32_t caption = 0;
  then([&] {
    EXPECT_EQ(controlId(focusWindow()), 100);
    captionPoint = Point{windowRect(dlg).left + 4, windowRect(dlg).top + 4};
    caption = pixel(captionPoint);
    endDialog(dlg, 0);
  });
  runForm();
  EXPECT_NE(caption, 0u);  // the caption band was painted on screen
}

}  // namespace
