// The skinned setting window and its general, audio, CA and about pages, on
// the headless screen with the shipped default skin and string table, over a
// real player session driving the simulated engine.
#include "setting_fixture.h"

namespace tunora::setting {
namespace {

using namespace settingtest;

// ---- tabs ----------------------------------------------------------------------------

TEST_F(SettingWindowTest, TabsFollowTheAvailablePages) {
  // Both extra pages write to this one log, so entries appear in the order the window called them.
  std::vector<std::string> log;
  // The scan factory comes first and the brightness factory second; the brightness page hides
  // Apply and Reset.
  ASSERT_NO_FATAL_FAILURE(makeWindow(
      {[&](VexoSettingWindow& w) {
         return std::make_unique<RecordingPage>(w.services(), w.window(), "scan", true, false, &log);
       },
       [&](VexoSettingWindow& w) {
         return std::make_unique<RecordingPage>(w.services(), w.window(), "brightness", false, true, &log);
       }}));
  // The window's four own pages plus the two extra ones.
  ASSERT_EQ(window->pageCount(), 6u);
  struct Case {
    const char* name;
    std::vector<bool> available;  // scan, general, brightness, CA, audio, about
    std::vector<size_t> tabs;      // page indexes shown as tabs
  };
  // Only available pages get tabs, in page order; in "general and about", page 1 becomes tab 0 and
  // page 5 becomes tab 1, with ids kFirstTabId and kFirstTabId + 1.
  const Case cases[] = {
      {"general and about", {false, true, false, false, false, true}, {1, 5}},
      {"all six", {true, true, true, true, true, true}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Availability is set before open because RebuildTabs, called inside open, decides the tabs
    // from it.
    for (size_t i = 0; i < 6; ++i) window->page(i)->SetAvailable(c.available[i]);
    open();
    ASSERT_EQ(window->tabCount(), c.tabs.size());
    for (size_t t = 0; t < c.tabs.size(); ++t) {
      EXPECT_EQ(window->tabPage(t), window->page(c.tabs[t]));
      EXPECT_EQ(plat::controlId(window->tabButton(t)), kFirstTabId + static_cast<int32_t>(t));
      EXPECT_EQ(plat::windowText(window->tabButton(t)), window->page(c.tabs[t])->GetTitle());
    }
    // After a rebuild the first tab is current and only its page is shown.
    EXPECT_EQ(window->currentTab(), 0);
    EXPECT_TRUE(plat::isWindowVisible(window->tabPage(0)->window()));
    for (size_t t = 1; t < window->tabCount(); ++t) EXPECT_FALSE(plat::isWindowVisible(window->tabPage(t)->window()));
  }
  // Out of range: nothing changes.
  window->SelectTab(6);
  window->SelectTab(-1);
  EXPECT_EQ(window->currentTab(), 0);
}

TEST_F(SettingWindowTest, ResetCaptionAndHiddenButtonsFollowThePage) {
  std::vector<std::string> log;
  ExtraSettingPages extra;
  // Only a scan page is added here, so the tabs are scan, general, CA, audio and about.
  extra.scan = [&](VexoSettingWindow& w) {
    return std::make_unique<RecordingPage>(w.services(), w.window(), "scan", true, false, &log);
  };
  ASSERT_NO_FATAL_FAILURE(makeWindow(extra));
  open();
  const Window reset = window->button(kResetButtonId);
  const Window apply = window->button(kApplyButtonId);
  struct Case {
    VexoSettingWindowPage* page;
    const char* resetKey;
    bool buttonsShown;
  };
  // The scan page captions the reset button with the Cancel text; the CA and about pages hide both
  // Apply and Reset.
  const Case cases[] = {
      {window->page(0), "/SettingDlg/Cancel", true},
      {pageOf<VexoGeneralSettingWindowPage>(), "/SettingDlg/Reset", true},
      {pageOf<VexoCASettingWindowPage>(), "/SettingDlg/Reset", false},
      {pageOf<VexoAudioSettingWindowPage>(), "/SettingDlg/Reset", true},
      {pageOf<VexoAboutSettingWindowPage>(), "/SettingDlg/Reset", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.page);
    SCOPED_TRACE(plat::utf16ToUtf8(c.page->GetTitle()));
    // Tapping the tab button goes through the window's own click handling rather than calling
    // SelectTab.
    tap(window->tabButton(tabOf(c.page)));  // the user's tap on the tab
    EXPECT_EQ(window->tabPage(static_cast<size_t>(window->currentTab())), c.page);
    EXPECT_EQ(plat::windowText(reset), text(c.resetKey));
    EXPECT_EQ(window->resetMode(), !c.page->IsScanPage());
    EXPECT_EQ(plat::isWindowVisible(reset), c.buttonsShown);
    EXPECT_EQ(plat::isWindowVisible(apply), c.buttonsShown);
    EXPECT_TRUE(plat::isWindowVisible(c.page->window()));
  }
}

TEST_F(SettingWindowTest, NavigationOffDuringAScan) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  open();
  // While navigation is off, Exit and Apply are hidden and every tab is disabled, but Reset stays
  // enabled.
  window->EnableNavigation(false);
  EXPECT_FALSE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_FALSE(plat::isWindowVisible(window->button(kApplyButtonId)));
  EXPECT_TRUE(plat::isWindowEnabled(window->button(kResetButtonId)));
  for (size_t t = 0; t < window->tabCount(); ++t) EXPECT_FALSE(plat::isWindowEnabled(window->tabButton(t)));
  window->EnableNavigation(true);
  EXPECT_TRUE(plat::isWindowVisible(window->button(kExitButtonId)));
  EXPECT_TRUE(plat::isWindowVisible(window->button(kApplyButtonId)));
  for (size_t t = 0; t < window->tabCount(); ++t) EXPECT_TRUE(plat::isWindowEnabled(window->tabButton(t)));
}

// ---- buttons and the loop --------------------------------------------------------------

TEST_F(SettingWindowTest, ButtonsApplyCancelOrResetThePages) {
  // Each case builds a fresh window with one scan page and one other page, switches tab, clears
  // the log and taps a button; the expected log lists the page calls that button caused.
  struct Case {
    const char* name;
    bool onScanPage;
    int32_t button;
    std::vector<std::string> expected;
    int32_t result;  // 0: still open
  };
  // Exit applies the scan page but cancels the other; on the scan page the reset button cancels
  // both and closes the window with its own id.
  const Case cases[] = {
      {"exit", false, kExitButtonId, {"scan.Apply", "other.Cancel"}, kExitButtonId},
      {"apply", false, kApplyButtonId, {"scan.Apply", "other.Apply"}, kApplyButtonId},
      {"reset stays open", false, kResetButtonId, {"scan.Reset", "other.Reset"}, 0},
      {"cancel on the scan page", true, kResetButtonId, {"scan.Cancel", "other.Cancel"}, kResetButtonId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    // Built directly rather than through CreateSettingWindow, so these two recording pages are the
    // only pages.
    window = std::make_unique<VexoSettingWindow>(services, mainWindow);
    window->AddPage(std::make_unique<RecordingPage>(window->services(), window->window(), "scan", true, false, &log));
    window->AddPage(std::make_unique<RecordingPage>(window->services(), window->window(), "other", false, false, &log));
    int32_t result = -1;
    // The steps capture the case and the window by reference; they run inside Run below, while
    // this loop iteration is still alive.
    then([&] { tap(window->tabButton(c.onScanPage ? 0 : 1)); });
    then([&] {
      // Cleared so the page calls caused by the tab switch are not counted.
      log.clear();
      tap(window->button(c.button));
    });
    // Reset keeps the window open, so a third step checks that and taps Exit.
    if (c.result == 0) then([&] {
      EXPECT_TRUE(window->running());
      EXPECT_TRUE(plat::isWindowVisible(window->window()));
      tap(window->button(kExitButtonId));
    });
    // Runs only if the window is still open after every scripted step: the test fails and quits
    // with 98.
    then([] { ADD_FAILURE() << "the window did not close"; plat::postQuitMessage(98); });
    result = window->Run();
    // The final Exit in the reset case adds more entries after Reset's two; only the first two are
    // compared.
    if (c.result == 0) log.resize(std::min<size_t>(log.size(), 2));
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(result, c.result == 0 ? kExitButtonId : c.result);
    EXPECT_FALSE(plat::isWindowVisible(window->window()));
    EXPECT_TRUE(plat::isWindowVisible(mainWindow));
    // Drops the guard step when the window closed before reaching it, so it cannot leak into the
    // next case.
    steps.clear();
  }
}

TEST_F(SettingWindowTest, ApplySavesTheStore) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  then([&] { tap(window->tabButton(tabOf(general))); });
  then([&] { choose(general->combo(kComboClosedCaption), 2); });
  // Posting kMsgSettingApply is expected to close the window the same way the apply button does.
  then([&] { plat::postMessage(window->window(), kMsgSettingApply, 0, 0); });
  then([] { ADD_FAILURE() << "message 0x4CA did not close the window"; plat::postQuitMessage(98); });
  EXPECT_EQ(window->Run(), kApplyButtonId);
  // What another reader of the settings file sees.
  McPtr<IVexoCmnSetting> reread;
  // A second setting object over the same product reads the value that Apply saved.
  ASSERT_EQ(CoCreateVexoCmnSetting(0, 0, "Norvale", "Ondavue", reread.put()), plat::S_OK);
  uint32_t v = 0;
  ASSERT_EQ(reread->GetDWORD("/Setting/General/Subtitle", &v), plat::S_OK);
  EXPECT_EQ(v, 2u);
}

// With no available page, Run returns 0 without showing the window; had its loop gone idle,
// runStep would have failed on the empty queue.
TEST_F(SettingWindowTest, RunWithoutPagesReturnsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  for (size_t i = 0; i < window->pageCount(); ++i) window->page(i)->SetAvailable(false);
  EXPECT_EQ(window->Run(), 0);
  EXPECT_FALSE(plat::isWindowVisible(window->window()));
  EXPECT_TRUE(plat::isWindowVisible(mainWindow));
  EXPECT_TRUE(steps.empty());
}

// A quit posted inside the modal loop ends Run with 0 and must stay pending, code 7 included, for
// the outer loop.
TEST_F(SettingWindowTest, QuitDuringRunReachesTheOuterLoop) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  then([] { plat::postQuitMessage(7); });
  EXPECT_EQ(window->Run(), 0);
  EXPECT_FALSE(window->running());
  EXPECT_TRUE(plat::isWindowVisible(mainWindow));
  int code = 0;
  EXPECT_TRUE(plat::quitRequested(&code));
  EXPECT_EQ(code, 7);
  // The outer loop takes it.
  plat::Message m;
  bool quit = false;
  // Other pending messages are dispatched until the quit message turns up.
  while (!quit && plat::peekMessage(&m)) {
    if (m.message == plat::kMsgQuit) quit = true;
    else plat::dispatchMessage(m);
  }
  EXPECT_TRUE(quit);
}

// ---- general page ----------------------------------------------------------------------

TEST_F(SettingWindowTest, ChannelModeShownAndStored) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  auto* audio = pageOf<VexoAudioSettingWindowPage>();
  ASSERT_TRUE(general && audio);
  struct Shown {
    uint32_t stored;
    int32_t entry;
  };
  // Stored channel mode to combo entry: 0 gives entry 2, 1 gives 0, 2 gives 1, and an unknown 7
  // selects nothing; both pages' combos use this mapping.
  for (const Shown& s : {Shown{0, 2}, Shown{1, 0}, Shown{2, 1}, Shown{7, -1}}) {
    SCOPED_TRACE(s.stored);
    store->SetDWORD("/Setting/Audio/ChannelMode", s.stored);
    const std::pair<SkinnedSettingPage*, int32_t> combos[] = {{general, kComboChannelConfig},
                                                              {audio, kComboAudioChannelMode}};
    for (const auto& [page, id] : combos) {
      page->Show();
      EXPECT_EQ(selection(page->combo(id)), s.entry);
      // Untouched, Apply leaves the stored value alone.
      page->Apply();
      EXPECT_EQ(sessionSetting(9), s.stored);
      page->Hide();
    }
  }
  struct Chosen {
    int entry;
    uint32_t stored;
  };
  // The reverse mapping: choosing entry 0 stores 1, entry 1 stores 2, entry 2 stores 0.
  for (const Chosen& c : {Chosen{0, 1}, Chosen{1, 2}, Chosen{2, 0}}) {
    SCOPED_TRACE(c.entry);
    // Starting from 7 means no entry is selected beforehand, so the value read back can only come
    // from the choice.
    store->SetDWORD("/Setting/Audio/ChannelMode", 7);
    // The same window is reopened each round; open rebuilds its tabs.
    open();
    tap(window->tabButton(tabOf(general)));
    choose(general->combo(kComboChannelConfig), c.entry);
    // The audio page, applied after the general page, was never shown and
    // must not write its own stale entry over the choice.
    tap(window->button(kApplyButtonId));
    EXPECT_EQ(sessionSetting(9), c.stored);
  }
}

TEST_F(SettingWindowTest, AudioSwitchEntriesComeFromTheSkin) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  const Window eq = general->combo(kComboAudioSwitch);
  // The number of entries comes from the skin's GeneralPage section; more than 3 are needed so
  // entry 3 exists.
  const int count = services.skin->getNumber("GeneralPage", "AudioStreamNum").value_or(0);
  ASSERT_GT(count, 3);
  EXPECT_EQ(plat::sendMessage(eq, controls::CB_GETCOUNT, 0, 0), count);
  EXPECT_EQ(entryText(eq, 2), text("/SettingWindow/GeneralPage/AudioStream2"));
  struct Case {
    uint32_t stored;
    int32_t entry;
  };
  // Stored values map straight to entries; count (one past the last entry) and 0xFFFFFFFF select
  // nothing, and Apply leaves them stored as they were.
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{static_cast<uint32_t>(count), -1}, Case{0xFFFFFFFF, -1}}) {
    SCOPED_TRACE(c.stored);
    store->SetDWORD("/Setting/Audio/EQMode", c.stored);
    general->Show();
    EXPECT_EQ(selection(eq), c.entry);
    general->Apply();
    EXPECT_EQ(stored("/Setting/Audio/EQMode"), c.stored);
  }
  open();
  tap(window->tabButton(tabOf(general)));
  // Choosing entry 3 stores 3 and session setting 8 follows it.
  choose(eq, 3);
  general->Apply();
  EXPECT_EQ(stored("/Setting/Audio/EQMode"), 3u);
  EXPECT_EQ(sessionSetting(8), 3u);
}

TEST_F(SettingWindowTest, ClosedCaptionChoices) {
  struct Case {
    const char* name;
    bool channel;
    int entry;
    int32_t selectedStream;  // the session's subtitle stream afterwards
    int32_t applied;
  };
  // Entry 0 turns captions off and entry n selects subtitle stream n - 1; without a channel
  // nothing is applied and appliedCaption stays -1.
  const Case cases[] = {
      {"off with a channel", true, 0, -1, 0},
      {"subtitle 1 with a channel", true, 1, 0, 1},
      {"subtitle 2 with a channel", true, 2, 1, 2},
      {"subtitle 2 without a channel", false, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.channel) {
      ASSERT_NO_FATAL_FAILURE(tuneTo(0));
      // Another subtitle than the one chosen is on.
      McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session->GetCurrentChannel());
      // A different stream is selected first so the choice visibly changes it: stream 1 when entry
      // 1 is chosen, otherwise stream 0.
      ASSERT_EQ(session->SelectStream(channel.get(), c.entry == 1 ? 1 : 0), plat::S_OK);
    }
    // The stored value also differs from the entry about to be chosen: 1 when entry 0 is chosen,
    // otherwise 0.
    store->SetDWORD("/Setting/General/Subtitle", c.entry == 0 ? 1 : 0);
    ASSERT_NO_FATAL_FAILURE(makeWindow());
    auto* general = pageOf<VexoGeneralSettingWindowPage>();
    open();
    tap(window->tabButton(tabOf(general)));
    // Cleared so the log only holds the calls made by the choice and Apply.
    control_->ClearCallLog();
    choose(general->combo(kComboClosedCaption), c.entry);
    general->Apply();
    EXPECT_EQ(stored("/Setting/General/Subtitle"), static_cast<uint32_t>(c.entry));
    EXPECT_EQ(selection(general->combo(kComboClosedCaption)), c.entry);
    EXPECT_EQ(general->appliedCaption(), c.applied);
    if (c.channel) {
      McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session->GetCurrentChannel());
      EXPECT_EQ(session->GetSelectedStream(channel.get()), c.selectedStream);
    } else {
      EXPECT_EQ(callLog().find("ApplySubtitle"), std::string::npos) << callLog();
    }
    // The window is destroyed and the source closed so the next case starts without a channel.
    window.reset();
    if (session->GetSource()) session->Close();
    control_->Pump(nullptr);
  }
}

TEST_F(SettingWindowTest, SubtitleChangedAppliesTheStoredChoice) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  // Chosen without a channel: stored, not applied.
  open();
  tap(window->tabButton(tabOf(general)));
  choose(general->combo(kComboClosedCaption), 1);
  general->Apply();
  EXPECT_EQ(general->appliedCaption(), -1);
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  // The channel's subtitles become known: the stored choice is applied.
  ASSERT_EQ(session->SelectStream(McPtr<IZantChannel>::adopt(session->GetCurrentChannel()).get(), 0), plat::S_OK);
  VexoEventSubtitleChanged changed;
  VexoObject::SendEvent(&changed);
  EXPECT_EQ(general->appliedCaption(), 1);
  // Once applied, a repeat of the event changes nothing.
  control_->ClearCallLog();
  VexoObject::SendEvent(&changed);
  EXPECT_EQ(callLog().find("ApplySubtitle"), std::string::npos) << callLog();
}

TEST_F(SettingWindowTest, ResetRestoresTheFactoryValues) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  // The factory store's values are read first so the user store and the session can be pushed away
  // from each of them.
  McPtr<IVexoCmnSetting> factory = services.factoryStore();
  ASSERT_TRUE(factory);
  uint32_t eq = 0, mode = 0, subtitle = 0;
  ASSERT_EQ(factory->GetDWORD("/Setting/Audio/EQMode", &eq), plat::S_OK);
  ASSERT_EQ(factory->GetDWORD("/Setting/Audio/ChannelMode", &mode), plat::S_OK);
  ASSERT_EQ(factory->GetDWORD("/Setting/General/Subtitle", &subtitle), plat::S_OK);
  // EQ mode plus 2, subtitle 2 and a flipped channel mode (2 when the factory mode is 1, otherwise
  // 1) make sure every value differs before Reset.
  store->SetDWORD("/Setting/Audio/EQMode", eq + 2);
  store->SetDWORD("/Setting/General/Subtitle", 2);
  session->SetSettingDWORD(9, mode == 1 ? 2 : 1, 1);
  open();
  tap(window->tabButton(tabOf(general)));
  // On the general page the reset button restores the factory values to the store, the session and
  // the combos, and applies the factory caption.
  tap(window->button(kResetButtonId));
  EXPECT_EQ(stored("/Setting/Audio/EQMode"), eq);
  EXPECT_EQ(sessionSetting(8), eq);
  EXPECT_EQ(sessionSetting(9), mode);
  EXPECT_EQ(stored("/Setting/General/Subtitle"), subtitle);
  EXPECT_EQ(selection(general->combo(kComboClosedCaption)), static_cast<int32_t>(subtitle));
  EXPECT_EQ(selection(general->combo(kComboChannelConfig)), ChannelModeEntry(mode));
  EXPECT_EQ(general->appliedCaption(), static_cast<int32_t>(subtitle));
}

TEST_F(SettingWindowTest, CancelRestoresTheStoredLanguage) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* general = pageOf<VexoGeneralSettingWindowPage>();
  auto* audio = pageOf<VexoAudioSettingWindowPage>();
  // Records the LCID of every language-changed event and returns false so the event is not
  // consumed.
  struct Counter : VexoObject {
    std::vector<unsigned> seen;
    bool Event(VexoEvent* e) override {
      if (e->Type() == VexoEventLanguageChanged::kType) seen.push_back(static_cast<VexoEventLanguageChanged*>(e)->GetLCID());
      return false;
    }
  } counter;
  // Same language: nothing posted.
  general->Cancel();
  plat::pumpPendingMessages();
  EXPECT_TRUE(counter.seen.empty());
  // A language being tried: Cancel brings the stored one back and every
  // text follows.
  strings->SetLCID(1041);
  VexoEventLanguageChanged tried(1041);
  VexoObject::SendEvent(&tried);
  EXPECT_EQ(plat::windowText(general->label(kGeneralChannelLabel)), text("/SettingWindow/GeneralPage/AudioChannelConfig"));
  EXPECT_EQ(plat::windowText(general->label(kGeneralChannelLabel)), u"音声チャンネル");
  counter.seen.clear();
  // The language event is posted rather than sent, so pumping is needed before the counter sees
  // it.
  general->Cancel();
  plat::pumpPendingMessages();
  EXPECT_EQ(counter.seen, std::vector<unsigned>{1033});
  EXPECT_EQ(strings->GetLCID(), 1033);
  EXPECT_EQ(plat::windowText(general->label(kGeneralChannelLabel)), u"Audio channel");
  EXPECT_EQ(entryText(general->combo(kComboChannelConfig), 2), u"Stereo");
  EXPECT_EQ(entryText(audio->combo(kComboAudioChannelMode), 0), u"Left");
  // Tab and button captions are set when the tabs are built, so a rebuild is needed before they
  // show the restored language.
  window->RebuildTabs();
  EXPECT_EQ(plat::windowText(window->button(kApplyButtonId)), u"Apply");
  EXPECT_EQ(plat::windowText(window->tabButton(tabOf(general))), u"General");
}

// ---- audio page -------------------------------------------------------------------------

TEST_F(SettingWindowTest, AudioStreamsListedByLanguage) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* audio = pageOf<VexoAudioSettingWindowPage>();
  const Window streams = audio->combo(kComboAudioStream);
  // Without a channel the stream combo holds one not-applicable entry, selected and still enabled,
  // and Apply asks the engine for no audio change.
  audio->Show();  // no channel
  EXPECT_EQ(plat::sendMessage(streams, controls::CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(entryText(streams, 0), text("/SettingDlg/AudioPage/NotApplicable"));
  EXPECT_EQ(selection(streams), 0);
  EXPECT_TRUE(plat::isWindowEnabled(streams));
  control_->ClearCallLog();
  audio->Apply();
  EXPECT_EQ(callLog().find("ApplyAudio"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  audio->Show();
  // One entry per audio stream of the first channel: known language codes are named from the
  // string table, an unknown code is shown as it is.
  ASSERT_EQ(plat::sendMessage(streams, controls::CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(entryText(streams, 0), text("/LanguageName/English"));
  EXPECT_EQ(entryText(streams, 1), text("/LanguageName/Japanese"));
  EXPECT_EQ(entryText(streams, 2), u"xyz");
  EXPECT_EQ(selection(streams), 0);  // the stream that is on
  EXPECT_EQ(audio->enabledStream(), 0);
}

TEST_F(SettingWindowTest, AudioStreamChoiceSwitchesStreamsInOrder) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* audio = pageOf<VexoAudioSettingWindowPage>();
  open();
  tap(window->tabButton(tabOf(audio)));
  // Choosing entry 2 and applying turns off the stream that was on, then turns on stream 2.
  choose(audio->combo(kComboAudioStream), 2);
  control_->ClearCallLog();
  audio->Apply();
  // The old stream is turned off and applied, then the new one: two calls.
  const std::string log = callLog();
  const size_t first = log.find("IZantServiceStreams::ApplyAudio");
  ASSERT_NE(first, std::string::npos) << log;
  // The second search starts after the first match, so two ApplyAudio calls must be present.
  EXPECT_NE(log.find("IZantServiceStreams::ApplyAudio", first + 1), std::string::npos) << log;
  EXPECT_EQ(audio->enabledStream(), 2);
  // The engine agrees, on the first Apply already: only stream 2 is on.
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(session->GetCurrentChannel());
  IZantServiceStreams* engine = nullptr;
  ASSERT_EQ(session->QueryEngineInterface(IZantServiceStreams::iid, reinterpret_cast<void**>(&engine)), plat::S_OK);
  McPtr<IZantEnum> list;
  ASSERT_EQ(engine->EnumAudio(channel.get(), list.put()), plat::S_OK);
  std::vector<uint32_t> disabled;
  IMcUnknown* item = nullptr;
  // Walks the engine's audio streams of the current channel; 9 is preset so a failed GetDisabled
  // read cannot pass as 0 or 1.
  while (list->Next(1, &item, nullptr) == plat::S_OK && item) {
    uint32_t d = 9;
    mcQuery<IZantStream>(item)->GetDisabled(&d);
    disabled.push_back(d);
    item->Release();
  }
  EXPECT_EQ(disabled, (std::vector<uint32_t>{1, 1, 0}));
}

TEST_F(SettingWindowTest, ChannelChangedAfterShowAppliesNoStream) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* audio = pageOf<VexoAudioSettingWindowPage>();
  open();
  tap(window->tabButton(tabOf(audio)));
  choose(audio->combo(kComboAudioStream), 1);
  // The choice was made for the first channel; once the second is current, Apply must not send it
  // to the engine.
  ASSERT_NO_FATAL_FAILURE(tuneTo(1));
  control_->ClearCallLog();
  audio->Apply();
  EXPECT_EQ(callLog().find("ApplyAudio"), std::string::npos) << callLog();
}

// ---- CA and about ---------------------------------------------------------------------

TEST_F(SettingWindowTest, CAAndAboutTexts) {
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  auto* ca = pageOf<VexoCASettingWindowPage>();
  auto* about = pageOf<VexoAboutSettingWindowPage>();
  // Without a source there is no card and the id reads unknown.
  ca->Show();  // no source: no card
  EXPECT_EQ(plat::windowText(ca->label(kCAIdLabel)),
            text("/SettingWindow/CAPage/CAID") + u" " + text("/SettingDlg/CAPage/Unknown"));
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ca->Hide();
  // After tuning, the labels show the card id and key-data version from the scenario's ca element,
  // each after a space.
  EXPECT_EQ(plat::windowText(ca->label(kCAIdLabel)), text("/SettingWindow/CAPage/CAID") + u" 0410 3312 5567 9021");
  EXPECT_EQ(plat::windowText(ca->label(kCAKeyDataLabel)), text("/SettingWindow/CAPage/KDAVersion") + u" 0x0107");
  // The about page reads the version when the language-changed event arrives, even for the same
  // LCID; the version follows its caption with no space.
  store->SetString("/ApplicationVersion", u"1.2.3.4");
  VexoEventLanguageChanged again(1033);
  VexoObject::SendEvent(&again);
  EXPECT_EQ(plat::windowText(about->label(kAboutVersionLabel)), text("/SettingDlg/AboutPage/Version") + u"1.2.3.4");
}

// ---- how it looks --------------------------------------------------------------------

TEST_F(SettingWindowTest, EveryPageLooksFinished) {
  ASSERT_NO_FATAL_FAILURE(tuneTo(0));
  ASSERT_NO_FATAL_FAILURE(makeWindow());
  struct Shot {
    VexoSettingWindowPage* page;
    const char* file;
  };
  const Shot shots[] = {
      {pageOf<VexoGeneralSettingWindowPage>(), "setting_general"},
      {pageOf<VexoAudioSettingWindowPage>(), "setting_audio"},
      {pageOf<VexoCASettingWindowPage>(), "setting_ca"},
      {pageOf<VexoAboutSettingWindowPage>(), "setting_about"},
  };
  // Each language reuses the same window: a step per page, then an Exit step, and a Run that
  // consumes them.
  for (int32_t lcid : {1033, 1041}) {
    strings->SetLCID(lcid);
    VexoEventLanguageChanged changed(static_cast<unsigned>(lcid));
    VexoObject::SendEvent(&changed);
    const std::string suffix = lcid == 1033 ? "_en.png" : "_ja.png";
    // The shot is captured by value because the loop variable changes before the steps run; suffix
    // and lcid stay alive because Run ends within the same iteration.
    for (const Shot& s : shots) then([&, s] {
      tap(window->tabButton(tabOf(s.page)));
      const plat::Surface& frame = screen.compose();
      // The page's labels are drawn in light text over the dark ground.
      const plat::Rect r = plat::windowRect(s.page->window());
      int light = 0;
      for (int y = r.top; y < r.bottom; y += 2)
        for (int x = r.left; x < r.right; x += 2) {
          const uint32_t p = frame.pixel(x, y);
          if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) ++light;
        }
      EXPECT_GT(light, 20) << s.file;
      shoot((std::string(s.file) + suffix).c_str());
    });
    // Exit ends Run with its own id, which the following EXPECT checks.
    then([&] { tap(window->button(kExitButtonId)); });
    EXPECT_EQ(window->Run(), kExitButtonId);
  }
}

}  // namespace
}  // namespace tunora::setting
