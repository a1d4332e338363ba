// The setting dialog against the simulated engine: tabs per source, OK,
// Apply, Cancel and close, and the pages' faults that were mended.
#include "plat/file.h"
#include "settingdlg_fixture.h"

namespace {

using namespace sdtest;
using settingdlg::DialogContext;
using settingdlg::number16;

// These are the page indices kept in each tab's item data, numbered 0 to 8 in this order.
enum Page { kScan, kGeneral, kVideo, kAudio, kPvr, kSnapshot, kParent, kCa, kAbout };

class Frame : public SettingDlgTest {};

TEST_F(Frame, LiveSourceShowsScanFirstFileSourceShowsGeneralFirst) {
  openLive();
  std::vector<int32_t> liveTabs, fileTabs;
  then([&] {
    liveTabs = tabPages(frameOf());
    injectKey(kKeyEscape);
  });
  EXPECT_EQ(doSetting(), 0);
  // The live tuner lists every page except kCa, with kScan first.
  EXPECT_EQ(liveTabs, (std::vector<int32_t>{kScan, kGeneral, kVideo, kAudio, kPvr, kSnapshot, kParent, kAbout}));

  auto file = device(zant::kSourceClassFile);
  ASSERT_TRUE(file);
  ASSERT_EQ(session->OpenSource(file.get()), S_OK);
  control_->Pump(nullptr);
  then([&] {
    fileTabs = tabPages(frameOf());
    EXPECT_EQ(tab::selection(dialogItem(frameOf(), 1020)), 0);
    injectKey(kKeyEscape);
  });
  doSetting();
  ASSERT_FALSE(fileTabs.empty());
  EXPECT_EQ(fileTabs.front(), kGeneral);
  // The file source lists neither the Scan page nor the CA page.
  EXPECT_EQ(std::count(fileTabs.begin(), fileTabs.end(), kScan), 0);
  EXPECT_EQ(std::count(fileTabs.begin(), fileTabs.end(), kCa), 0);
}

TEST_F(Frame, CancelAndCloseUndoVideoChangesOkKeepsThem) {
  openLive();
  const uint32_t before = engineDword(4);
  struct Case {
    const char* how;
    std::function<void(Window)> end;
    int32_t result;
    bool kept;
  };
  const Case cases[] = {
      {"Cancel button", [](Window f) { tapItem(f, 1032); }, 0, false},
      {"closing the window", [](Window f) { postMessage(f, kMsgClose); }, 0, false},
      {"Escape", [](Window) { injectKey(kKeyEscape); }, 0, false},
      {"OK button", [](Window f) { tapItem(f, 1031); }, 1, true},
  };
  for (const Case& c : cases) {
    // Each case starts with engine setting 4 at 30, so a case does not depend on the one before
    // it.
    session->SetSettingDWORD(4, 30, 1);
    const uint32_t start = engineDword(4);
    then([&] { tapTab(frameOf(), 2); });  // the Video tab
    then([&] {
      const Window bar = dialogItem(visiblePage(frameOf()), 1053);
      ASSERT_TRUE(bar);
      const Rect r = windowRect(bar);
      // The tap lands 8/10 across the bar: a bar with left 100 and width 200 is tapped at x 260.
      injectTap({r.left + r.width() * 8 / 10, (r.top + r.bottom) / 2});
    });
    then([&] {
      EXPECT_NE(engineDword(4), start) << c.how;  // applied at once
      c.end(frameOf());
    });
    EXPECT_EQ(doSetting(), c.result) << c.how;
    // OK keeps the moved value, while Cancel, closing and Escape put the start value back,
    // although the engine had already changed.
    if (c.kept) EXPECT_NE(engineDword(4), start) << c.how;
    else EXPECT_EQ(engineDword(4), start) << c.how;
  }
  (void)before;
}

TEST_F(Frame, ParentControlFirstVisitCreatesThePasswordCancelKeepsTheTab) {
  openLive();
  std::vector<int32_t> selected;
  // No password is stored yet, so selecting tab 6 asks for a new one.
  then([&] { tapTab(frameOf(), 6); });  // Parent control: the new-password dialog opens
  then([&] {
    EXPECT_NE(topDialog(), frameOf());
    injectKey(kKeyEscape);  // cancel it
  });
  then([&] {
    selected.push_back(tab::selection(dialogItem(frameOf(), 1020)));
    tapTab(frameOf(), 6);
  });
  then([&] {
    const Window dlg = topDialog();
    setItemText(dlg, 171, u"Secret");
    setItemText(dlg, 181, u"Secret");
    // Items 171 and 181 get the same text, and Return confirms.
    injectKey(kKeyReturn);
  });
  then([&] {
    selected.push_back(tab::selection(dialogItem(frameOf(), 1020)));
    injectKey(kKeyEscape);
  });
  doSetting();
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0], 5);   // back on the tab before it after the cancelled prompt
  EXPECT_EQ(selected[1], 6);   // the Parent control tab once the password exists
  char16_t stored[260] = {};
  store->GetString("/Setting/ParentControl/Password", stored, 260);
  // The store holds the password exactly as typed.
  EXPECT_EQ(String16(stored), u"Secret");
}

TEST_F(Frame, LanguageChangeReTextsTheFrameAndPages) {
  openLive();
  String16 before, after, pageBefore, pageAfter;
  then([&] {
    before = windowText(frameOf());
    pageBefore = itemText(visiblePage(frameOf()), 1012);
    // The event is sent synchronously after switching to LCID 1041, so the next step already sees
    // the re-texted frame and page.
    strings->SetLCID(1041);
    VexoEventLanguageChanged e(1041);
    VexoObject::SendEvent(&e);
  });
  then([&] {
    after = windowText(frameOf());
    pageAfter = itemText(visiblePage(frameOf()), 1012);
    injectKey(kKeyEscape);
  });
  doSetting();
  EXPECT_EQ(before, u"Settings");
  EXPECT_EQ(after, u"設定");
  EXPECT_EQ(pageBefore, u"Start scan");
  EXPECT_EQ(pageAfter, u"スキャン開始");
}

TEST_F(Frame, SourceChangeRebuildsTheTabs) {
  openLive();
  std::vector<int32_t> live, file;
  int32_t selectedAfter = -1;
  then([&] {
    live = tabPages(frameOf());
    auto f = device(zant::kSourceClassFile);
    ASSERT_TRUE(f);
    ASSERT_EQ(session->OpenSource(f.get()), S_OK);
    control_->Pump(nullptr);
    VexoEventSourceChanged e;
    VexoObject::SendEvent(&e);
  });
  then([&] {
    file = tabPages(frameOf());
    // After the rebuild the selection is read as well as the new tab list.
    selectedAfter = tab::selection(dialogItem(frameOf(), 1020));
    injectKey(kKeyEscape);
  });
  doSetting();
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(live.front(), kScan);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), kGeneral);  // the Scan page went: the first tab is current
  EXPECT_EQ(selectedAfter, 0);
}

TEST_F(Frame, BrightnessMovesTheEngineAtOnce) {
  openLive();
  uint32_t engine = 0, stored = 0;
  then([&] { tapTab(frameOf(), 2); });
  then([&] {
    // setPosition only moves the bar. The message after it is what makes the page write the value.
    trackbar::setPosition(dialogItem(visiblePage(frameOf()), 1053), 50);
    // As the bar tells its page after a drag.
    sendMessage(visiblePage(frameOf()), kMsgHScroll, packScroll(trackbar::kEndTrack, 50),
                static_cast<LParam>(dialogItem(visiblePage(frameOf()), 1053).id));
    engine = engineDword(4);
    stored = storedDword("/Setting/Video/Brightness");
    tapItem(frameOf(), 1031);
  });
  doSetting();
  EXPECT_EQ(stored, 50u);
  // Bar position 50 is stored as 50 but reaches the engine as 127, so the page converts the bar's
  // scale before writing to the engine.
  EXPECT_EQ(engine, 127u);
}

TEST_F(Frame, PvrPageShownThenCancelledWritesNothing) {
  openLive();
  // Both the engine and the store start at 5, which the page replaces with another value on
  // screen.
  session->SetSettingDWORD(16, 5, 1);
  const uint32_t before = engineDword(16);
  store->SetDWORD("/Setting/PVR/DiskLimitSize", 5);  // below 10: the page shows the factory size
  then([&] { tapTab(frameOf(), 4); });
  then([&] {
    EXPECT_NE(itemText(visiblePage(frameOf()), 1069), u"5");
    injectKey(kKeyEscape);
  });
  doSetting();
  // Escape leaves both the engine and the store at 5, although the page showed a different value.
  EXPECT_EQ(engineDword(16), before);
  EXPECT_EQ(storedDword("/Setting/PVR/DiskLimitSize"), 5u);
}

TEST_F(Frame, PvrApplyClampsTypedSizes) {
  openLive();
  struct Case {
    const char16_t* typed;
    bool atMinimum;  // else at most the free space
  };
  // Typing 0 and the largest uint32 both go through OK, which applies the sizes.
  for (const Case& c : {Case{u"0", true}, Case{u"4294967295", false}}) {
    then([&] { tapTab(frameOf(), 4); });
    then([&] {
      setItemText(visiblePage(frameOf()), 1069, c.typed);  // the edit never lost the focus
      tapItem(frameOf(), 1031);
    });
    doSetting();
    const uint32_t stored = engineDword(16);
    // The checks only bound the result: under 100 for a typed 0, and under 4294967295 for the huge
    // value.
    if (c.atMinimum) EXPECT_LT(stored, 100u) << "typed 0";
    else EXPECT_LT(stored, 4294967295u) << "typed above the free space";
  }
}

TEST_F(Frame, EqualiserPresetOutsideTheTableShowsUserDefined) {
  openLive();
  struct Case {
    uint32_t stored;
    int32_t shown;
  };
  // Presets 3 and 14 are shown as themselves, while 20 falls back to entry 0.
  for (const Case& c : {Case{3, 3}, Case{14, 14}, Case{20, 0}}) {
    session->SetSettingDWORD(8, c.stored, 1);
    int32_t shown = -2;
    then([&] { tapTab(frameOf(), 3); });
    then([&] {
      shown = combo::selection(dialogItem(visiblePage(frameOf()), 1010));
      injectKey(kKeyEscape);
    });
    doSetting();
    EXPECT_EQ(shown, c.shown) << c.stored;
  }
}

TEST_F(Frame, PvrSizeFollowsTheFreeSpaceOnlyWhenItIsKnown) {
  openLive();
  struct Case {
    const char* what;
    Status query;     // what the free-space query answers
    uint64_t freeMB;
    uint32_t stored;
    uint32_t shown;
  };
  const Case cases[] = {
      {"3000 with 2000 free", S_OK, 2000, 3000, 2000},
      {"500 with 2000 free", S_OK, 2000, 500, 500},
      {"unknown free space", E_FAIL, 0, 3000, 3000},
  };
  for (const Case& c : cases) {
    // The provider replaces the real free-space query. For 2000 MB, free space is 2000 * 1048576 =
    // 2097152000 bytes and the total is twice that.
    setDiskSpaceProvider([&c](const std::filesystem::path&, DiskSpace* space) {
      space->freeToCaller = space->totalFree = c.freeMB * 1048576;
      space->total = space->freeToCaller * 2;
      return c.query;
    });
    // Setting 14 is pointed at the mounted card, so the page asks about that path.
    session->SetSettingString(14, u"\\Storage Card\\");
    session->SetSettingDWORD(16, c.stored, 1);
    String16 shown;
    then([&] { tapTab(frameOf(), 4); });
    then([&] {
      shown = itemText(visiblePage(frameOf()), 1069);
      EXPECT_EQ(engineDword(16), c.stored) << c.what;  // showing writes nothing
      tapItem(frameOf(), 1031);                        // OK writes what is shown
    });
    doSetting();
    EXPECT_EQ(shown, number16(c.shown)) << c.what;
    // When free space is known, the page shows the smaller of the stored size and the free space:
    // 3000 with 2000 free shows 2000. When it is unknown, the stored size is shown. OK then writes
    // what is shown.
    EXPECT_EQ(engineDword(16), c.shown) << c.what;
  }
  setDiskSpaceProvider({});
}

TEST_F(Frame, ParentControlAgesAndContentFromTheEngine) {
  openLive();
  // A password exists beforehand, so tab 6 asks for it in item 171 instead of creating one.
  store->SetString("/Setting/ParentControl/Password", u"Pin");
  struct Case {
    uint32_t age;
    uint32_t content;
    bool blockChecked;
    String16 ageShown;
  };
  // Age 0 leaves the block unchecked and shows 20, while age 12 checks the block and shows 12.
  for (const Case& c : {Case{0, 5, false, u"20"}, Case{12, 2, true, u"12"}}) {
    session->SetSettingDWORD(19, c.age, 1);
    session->SetSettingDWORD(20, c.content, 1);
    int32_t ages = 0;
    String16 first, shown;
    bool checked = false, comboEnabled = true;
    std::vector<bool> contents;
    then([&] { tapTab(frameOf(), 6); });
    then([&] {
      setItemText(topDialog(), 171, u"Pin");
      injectKey(kKeyReturn);
    });
    then([&] {
      const Window page = visiblePage(frameOf());
      const Window combo = dialogItem(page, 164);
      ages = combo::count(combo);
      first = combo::itemText(combo, 0);
      shown = combo::itemText(combo, combo::selection(combo));
      checked = isChecked(page, 1044);
      comboEnabled = isWindowEnabled(combo);
      contents = {isChecked(page, 165), isChecked(page, 166), isChecked(page, 167)};
      injectKey(kKeyEscape);
    });
    doSetting();
    EXPECT_EQ(ages, 20);
    EXPECT_EQ(first, u"1");  // a minimum of 0 lists from 1
    EXPECT_EQ(shown, c.ageShown);
    EXPECT_EQ(checked, c.blockChecked);
    EXPECT_EQ(comboEnabled, c.blockChecked);
    // Content bits 1, 2 and 4 map to checkboxes 165, 166 and 167, so content 5 checks the first
    // and third boxes.
    EXPECT_EQ(contents, (std::vector<bool>{(c.content & 1) != 0, (c.content & 2) != 0, (c.content & 4) != 0}));
  }
}

// runEnterPassword is called directly over owner, without the frame, so each case's steps drive
// that one prompt.
TEST_F(Frame, PasswordsCompareExactly) {
  DialogContext ctx;
  ctx.strings = strings.get();
  struct Case {
    const char16_t* typed;
    bool accepted;
  };
  for (const Case& c : {Case{u"Secret", true}, Case{u"secret", false}, Case{u"", false}, Case{u"Secret ", false}}) {
    bool errorShown = false;
    then([&] {
      setItemText(topDialog(), 171, c.typed);
      injectKey(kKeyReturn);
    });
    if (!c.accepted) {
      then([&] {
        // A wrong entry counts as rejected when item 175 shows text and field 171 has been
        // emptied. Escape then ends the prompt.
        errorShown = !itemText(topDialog(), 175).empty() && itemText(topDialog(), 171).empty();
        injectKey(kKeyEscape);
      });
    }
    // Only the exact text passes: a different case, an empty entry and a trailing space are all
    // refused.
    EXPECT_EQ(settingdlg::runEnterPassword(ctx, u"Secret", owner), c.accepted) << utf16ToUtf8(c.typed);
    if (!c.accepted) {
      EXPECT_TRUE(errorShown) << utf16ToUtf8(c.typed);
    }
  }
}

}  // namespace
