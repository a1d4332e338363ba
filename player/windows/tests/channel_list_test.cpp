// The pop-up channel list window over the real player session (filter,
// steps, recall, events, taps) and over a counting channel double (row
// looks, references). Pictures: build/<preset>/screenshots/chlist_*.png.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "VexoEvents.h"
#include "chlist_fixture.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "plat/controls.h"
#include "windows/chlist/channel_list.h"

namespace tunora::windows {
namespace {

using testing::FakeChannel;
using testing::FakeChannelSession;
using testing::refs;

class ChannelListTest : public testing::LiveSessionTest {
 protected:
  // The window goes before the base fixture tears down, since its context holds the session
  // pointer and lambdas that capture this.
  void TearDown() override {
    wnd_.reset();
    testing::LiveSessionTest::TearDown();
  }
  // The two callbacks keep the filter choice under /Setting/ChannelType in the test's store. The
  // accelerator callbacks only record what the window registers, for
  // KeysCloseAndDraggingMovesTheWindow to inspect.
  ChannelListContext context(ChannelListSession* session, skin::SkinDocument* mainDoc = nullptr) {
    ChannelListContext c;
    c.mainDocument = mainDoc ? mainDoc : ui.doc(skin::SkinDoc::Main);
    c.commConfig = ui.doc(skin::SkinDoc::CommConfig);
    c.session = session;
    c.text = testing::englishText;
    c.loadChannelType = [this]() -> std::optional<uint32_t> { return storedDword("/Setting/ChannelType"); };
    c.saveChannelType = [this](uint32_t t) { store_->SetDWORD("/Setting/ChannelType", t); };
    c.registerAccelerators = [this](plat::Window w, const plat::AcceleratorTable* t) {
      registered_ = w;
      table_ = t;
    };
    // Only the window that registered clears registered_. After the window is destroyed, a falsy
    // registered_ shows that it unregistered itself.
    c.unregisterAccelerators = [this](plat::Window w) {
      if (w == registered_) registered_ = {};
    };
    return c;
  }
  void make(ChannelListSession* session, skin::SkinDocument* mainDoc = nullptr) {
    wnd_ = std::make_unique<CChannelListWnd>(context(session, mainDoc));
    ASSERT_TRUE(wnd_->Create());
    wnd_->SetRect(plat::Rect{0, 0, 800, 480});
    wnd_->Show();
    plat::pumpPendingMessages();
  }
  // Sends the same command message a button or accelerator would produce, with 0 as the
  // notification code, and pumps so its effects are visible.
  void command(uint16_t id) {
    plat::sendMessage(wnd_->window(), plat::kMsgCommand, plat::packCommand(id, 0), 0);
    plat::pumpPendingMessages();
  }
  // The user's choice in the filter combo.
  void chooseFilter(uint32_t filter) {
    plat::combo::select(wnd_->combo(), static_cast<int32_t>(filter));
    plat::sendMessage(wnd_->window(), plat::kMsgCommand,
                      plat::packCommand(kChannelFilterComboId, plat::kComboSelChange), 0);
    plat::pumpPendingMessages();
  }
  std::optional<uint32_t> selectedId() { return ChannelId(wnd_->rowChannel(wnd_->selectedRow())); }
  // Screen point of a row's centre.
  plat::Point rowPoint(int32_t row) {
    const plat::Rect list = plat::windowRect(wnd_->list());
    const int32_t h = ui.doc(skin::SkinDoc::Main)->getNumber("ChannellistWindow", "ChannelListRowHeight").value_or(48);
    const int32_t top = static_cast<int32_t>(plat::sendMessage(wnd_->list(), controls::LB_GETTOPINDEX));
    return plat::Point{list.left + 300, list.top + (row - top) * h + h / 2};
  }

  std::unique_ptr<CChannelListWnd> wnd_;
  plat::Window registered_;
  const plat::AcceleratorTable* table_ = nullptr;
};

// The line-up has ten services, with the radio service at index 0. For each case the playing
// service is set and announced, and then the filter is chosen.
TEST_F(ChannelListTest, FilterShowsItsChannelsAndMarksTheCurrentOneByIdentity) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  struct Case {
    const char* what;
    uint32_t filter;
    int32_t playing;      // index in the whole line-up
    int32_t rows;
    int32_t markedRow;    // -1: the filter hides it
  };
  const Case cases[] = {
      {"all, TV playing", kFilterAll, 9, 10, 9},
      {"all, radio playing", kFilterAll, 0, 10, 0},
      // The TV rows skip the radio service: line-up index 9 is row 8.
      {"TV, TV playing", kFilterTv, 9, 9, 8},
      {"TV, radio playing", kFilterTv, 0, 9, -1},
      {"radio, radio playing", kFilterRadio, 0, 1, 0},
      {"radio, TV playing", kFilterRadio, 3, 1, -1},
  };
  make(channels_.get());
  uint32_t shown = kFilterAll;
  std::optional<uint32_t> stored;  // a choice equal to the filter shown writes nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case chooses the filter already shown, so nothing is stored. The TV case is the
    // first that writes.
    if (c.filter != shown) stored = c.filter;
    shown = c.filter;
    ASSERT_EQ(session_->SelectChannelByIndex(c.playing), plat::S_OK);
    VexoEventServiceChanged changed;
    // The event is delivered by hand, so the window learns of the new playing service before the
    // filter is chosen.
    wnd_->Event(&changed);
    chooseFilter(c.filter);
    EXPECT_EQ(session_->GetChannelType(), c.filter);
    EXPECT_EQ(storedDword("/Setting/ChannelType"), stored);
    EXPECT_EQ(wnd_->rowCount(), c.rows);
    if (c.markedRow >= 0) {
      EXPECT_EQ(wnd_->selectedRow(), c.markedRow);
      EXPECT_EQ(selectedId(), idAt(c.playing));
    } else {
      EXPECT_LT(wnd_->selectedRow(), 0);
    }
    // Marking the row never tunes: the channel is still the one playing.
    EXPECT_EQ(currentId(), idAt(c.playing));
  }
}

// The window opens on the stored radio filter with one row.
TEST_F(ChannelListTest, SameFilterChoiceDoesNothingAndTheStoredFilterIsShown) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(store_->SetDWORD("/Setting/ChannelType", kFilterRadio), plat::S_OK);
  make(channels_.get());
  // The stored choice is what the combo and the rows show.
  EXPECT_EQ(plat::combo::selection(wnd_->combo()), static_cast<int32_t>(kFilterRadio));
  EXPECT_EQ(wnd_->rowCount(), 1);
  // 7 is written after the window opened. Choosing the radio filter again must neither overwrite
  // it nor rebuild the rows, which the unchanged row pointer shows.
  ASSERT_EQ(store_->SetDWORD("/Setting/ChannelType", 7), plat::S_OK);  // a marker the same choice must keep
  IZantChannel* row = wnd_->rowChannel(0);
  chooseFilter(kFilterRadio);
  EXPECT_EQ(storedDword("/Setting/ChannelType"), 7u);
  EXPECT_EQ(wnd_->rowChannel(0), row);  // not refilled
}

// Under the all filter, row and line-up index coincide. Starting at row 9 of 10, the steps wrap
// both ways, and each one tunes the row it lands on.
TEST_F(ChannelListTest, StepsWrapAndTuneTheRowTheyReach) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(9), plat::S_OK);
  make(channels_.get());
  struct Step {
    const char* what;
    uint16_t command;
    int32_t row;
  };
  const Step steps[] = {
      {"down on the last wraps to the first", chcmd::kDown, 0},
      {"up on the first wraps to the last", chcmd::kUp, 9},
      {"up again", chcmd::kUp, 8},
      {"down", chcmd::kDown, 9},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    command(s.command);
    EXPECT_EQ(wnd_->selectedRow(), s.row);
    EXPECT_EQ(currentId(), idAt(s.row));
  }
}

// No openLive, so the session has no channels. Steps and recall leave no row selected and nothing
// playing.
TEST_F(ChannelListTest, StepsOnAnEmptyListDoNothing) {
  // No source: the session has no channels.
  make(channels_.get());
  EXPECT_EQ(wnd_->rowCount(), 0);
  for (uint16_t c : {chcmd::kDown, chcmd::kUp, chcmd::kRecall}) command(c);
  EXPECT_EQ(wnd_->selectedRow(), -1);
  EXPECT_FALSE(currentId().has_value());
}

TEST_F(ChannelListTest, RecallGoesBackAndForthAndSurvivesAFilterChange) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  make(channels_.get());
  // From index 1, one step down makes 1 the recall target, so recall then alternates between
  // indices 1 and 2.
  command(chcmd::kDown);  // to index 2
  ASSERT_EQ(currentId(), idAt(2));
  command(chcmd::kRecall);
  EXPECT_EQ(currentId(), idAt(1));
  command(chcmd::kRecall);
  EXPECT_EQ(currentId(), idAt(2));

  // The radio service, then the TV filter: recall finds the TV channel's row
  // by identity (its row number changed) and tunes it.
  ASSERT_EQ(session_->SelectChannelByIndex(0), plat::S_OK);
  VexoEventServiceChanged changed;
  wnd_->Event(&changed);
  // After the radio service is announced, the recall target is still index 2. Under the TV filter
  // it sits at row 1, not row 2, so recall has to find it by identity.
  EXPECT_EQ(wnd_->recallChannel(), idAt(2));
  chooseFilter(kFilterTv);
  command(chcmd::kRecall);
  EXPECT_EQ(currentId(), idAt(2));
  EXPECT_EQ(selectedId(), idAt(2));
  // Recall to the radio service, which the filter hides: tuned by its id.
  command(chcmd::kRecall);
  EXPECT_EQ(currentId(), idAt(0));
}

TEST_F(ChannelListTest, EventsRefillAndSelectWithoutTuning) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(0), plat::S_OK);
  make(channels_.get());
  chooseFilter(kFilterTv);
  // A change made elsewhere: the row follows, nothing is tuned again.
  control_->ClearCallLog();
  ASSERT_EQ(session_->SelectChannelByIndex(9), plat::S_OK);
  control_->ClearCallLog();
  VexoEventServiceChanged changed;
  wnd_->Event(&changed);
  EXPECT_EQ(selectedId(), idAt(9));
  EXPECT_EQ(currentId(), idAt(9));
  uint32_t needed = 0;
  // The first call, with no buffer, only reports the size needed. The second call fills a string
  // of that size.
  control_->GetCallLog(nullptr, 0, &needed);
  std::string log(needed, '\0');
  control_->GetCallLog(log.data(), needed, &needed);
  EXPECT_EQ(log.find("Select"), std::string::npos) << log;

  // Scan end: the rows are made again from the session's list.
  IZantChannel* before = wnd_->rowChannel(0);
  // More than one reference means the row holds its own, on top of the session's.
  ASSERT_EQ(refs(before) > 1, true);
  VexoEventScanEnd scanEnd;
  wnd_->Event(&scanEnd);
  // Nine rows because the TV filter chosen above is still in force. The selection stays on index
  // 9.
  EXPECT_EQ(wnd_->rowCount(), 9);
  EXPECT_EQ(selectedId(), idAt(9));

  // Language change: the filter entries are read again.
  VexoEventLanguageChanged language(0x411);
  // The combo is emptied by hand first, so a count of 3 afterwards proves the event refilled it.
  // The text comes from englishText, so the entries are still English, and the TV selection is
  // restored.
  plat::combo::reset(wnd_->combo());
  wnd_->Event(&language);
  EXPECT_EQ(plat::combo::count(wnd_->combo()), 3);
  EXPECT_EQ(plat::combo::itemText(wnd_->combo(), 1), u"TV");
  EXPECT_EQ(plat::combo::selection(wnd_->combo()), static_cast<int32_t>(kFilterTv));
}

TEST_F(ChannelListTest, TapsSelectAndADoubleTapTunes) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(0), plat::S_OK);
  make(channels_.get());
  plat::injectTap(rowPoint(2));
  plat::pumpPendingMessages();
  EXPECT_EQ(wnd_->selectedRow(), 2);
  EXPECT_EQ(currentId(), idAt(0));  // one tap does not tune
  // A second of virtual time puts the first tap too far back to pair with the next two, which then
  // form the double tap.
  clock_.advance(1000);
  plat::injectTap(rowPoint(3));
  plat::injectTap(rowPoint(3));
  plat::pumpPendingMessages();
  EXPECT_EQ(wnd_->selectedRow(), 3);
  EXPECT_EQ(currentId(), idAt(3));
}

TEST_F(ChannelListTest, FilterComboChangesTheRowsByTouch) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  make(channels_.get());
  ASSERT_EQ(wnd_->rowCount(), 10);
  const plat::Rect combo = plat::windowRect(wnd_->combo());
  plat::injectTap(plat::Point{(combo.left + combo.right) / 2, (combo.top + combo.bottom) / 2});
  plat::pumpPendingMessages();
  ASSERT_TRUE(plat::combo::isDroppedDown(wnd_->combo()));
  ui.shoot("chlist_filter_open.png");
  // The drop-down is the top-level window below the combo; its third row is radio.
  plat::Window drop;
  for (plat::Window w : plat::topLevelWindows())
    if (plat::isWindowVisible(w) && plat::className(w) == u"COMBOLIST") drop = w;
  ASSERT_TRUE(drop);
  const plat::Rect d = plat::windowRect(drop);
  // The drop-down holds the three filter entries, so a third of its height is one entry. For a
  // height of 90 the tap lands at top + 75, the middle of the third entry.
  const int32_t rowHeight = d.height() / 3;
  plat::injectTap(plat::Point{(d.left + d.right) / 2, d.top + rowHeight * 2 + rowHeight / 2});
  plat::pumpPendingMessages();
  EXPECT_EQ(session_->GetChannelType(), kFilterRadio);
  EXPECT_EQ(wnd_->rowCount(), 1);
  EXPECT_EQ(storedDword("/Setting/ChannelType"), kFilterRadio);
}

TEST_F(ChannelListTest, KeysCloseAndDraggingMovesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  make(channels_.get());
  ASSERT_EQ(registered_, wnd_->window());
  ASSERT_NE(table_, nullptr);
  const struct {
    uint32_t key, modifiers;
    uint16_t command;
  } keys[] = {{plat::kKeyUp, 0, chcmd::kUp},
              {plat::kKeyDown, 0, chcmd::kDown},
              {plat::kKeyEscape, 0, chcmd::kEscape},
              {'E', plat::kModControl, chcmd::kProgrammeList}};
  for (const auto& k : keys) EXPECT_EQ(table_->find(k.key, k.modifiers), k.command);

  // At 600x400, the point (500, 20) falls on the background between the combo and the buttons. A
  // drag of (+40, +40) in four moves shifts the whole rect by that much.
  wnd_->SetRect(plat::Rect{0, 0, 600, 400});
  // A press on the background (between the combo and the buttons) drags.
  plat::injectDrag(plat::Point{500, 20}, plat::Point{540, 60}, 4);
  plat::pumpPendingMessages();
  EXPECT_EQ(wnd_->GetRect(), (plat::Rect{40, 40, 640, 440}));
  // Both Escape and Close only hide the window. Destroying it is what releases the accelerator
  // registration checked at the end.
  command(chcmd::kEscape);
  EXPECT_FALSE(plat::isWindowVisible(wnd_->window()));
  wnd_->Show();
  command(chcmd::kClose);
  EXPECT_FALSE(plat::isWindowVisible(wnd_->window()));
  wnd_.reset();
  EXPECT_FALSE(registered_);
}

TEST_F(ChannelListTest, ProgrammeListOpensForTheSelectedRowAndFollowsTaps) {
  ASSERT_NO_FATAL_FAILURE(openLive());
  ASSERT_EQ(session_->SelectChannelByIndex(1), plat::S_OK);
  ChannelListContext c = context(channels_.get());
  // With a channel document in the context, the window builds a programme list, hidden until asked
  // for.
  c.channelDocument = ui.doc(skin::SkinDoc::Channel);
  wnd_ = std::make_unique<CChannelListWnd>(c);
  ASSERT_TRUE(wnd_->Create());
  wnd_->SetRect(plat::Rect{0, 0, 800, 480});
  wnd_->Show();
  CEventListWnd* programmes = wnd_->programmeList();
  ASSERT_NE(programmes, nullptr);
  EXPECT_FALSE(plat::isWindowVisible(programmes->window()));
  command(chcmd::kProgrammeList);
  ASSERT_TRUE(plat::isWindowVisible(programmes->window()));
  EXPECT_EQ(ChannelId(programmes->channel()), idAt(1));
  EXPECT_GT(programmes->rowCount(), 0);
  // Kept on the screen: no room to the right of a full-width list.
  EXPECT_EQ(plat::windowRect(programmes->window()), (plat::Rect{0, 0, 800, 480}));
  ui.shoot("evtlist_beside.png");
  // A tap on another row while it is open shows that row's programmes.
  const int32_t h = ui.doc(skin::SkinDoc::Main)->getNumber("ChannellistWindow", "ChannelListRowHeight").value();
  // The selection change is sent straight to the panel as row 3, standing in for a tap on that
  // row.
  plat::sendMessage(wnd_->panel(), controls::OL_SELCHANGED, 3, 0);
  EXPECT_EQ(ChannelId(programmes->channel()), idAt(3));
  (void)h;
  command(chcmd::kProgrammeList);
  EXPECT_FALSE(plat::isWindowVisible(programmes->window()));
  // ShowDetails opens it again; hiding the list hides it too.
  wnd_->ShowDetails();
  EXPECT_TRUE(plat::isWindowVisible(programmes->window()));
  wnd_->Hide();
  EXPECT_FALSE(plat::isWindowVisible(programmes->window()));
}

// --- rows and references, over the counting double ----------------------------

class ChannelListRowsTest : public ChannelListTest {
 protected:
  // The double's list takes over the reference from exposed() as its only one. The reference test
  // counts that holding as 1.
  void addChannel(uint32_t id, const char16_t* name, uint32_t type, uint32_t scramble) {
    auto* c = new FakeChannel(id, name, type, scramble, std::nullopt);
    fake_.channels.push_back(McPtr<IZantChannel>::adopt(c->exposed()));
  }
  // Pixels of one row's scramble icon, type column and header.
  plat::Rect rowArea(int32_t row, const char* key) {
    skin::SkinDocument* doc = ui.doc(skin::SkinDoc::Main);
    const plat::Rect list = plat::windowRect(wnd_->list());
    const plat::Rect listRect = doc->getRect("ChannellistWindow", "ChannelListRect").value();
    const int32_t h = doc->getNumber("ChannellistWindow", "ChannelListRowHeight").value();
    plat::Rect r = doc->getRect("ChannellistWindow", key).value();
    if (std::string(key) == "ChannelCAStatusRect") return plat::Rect{list.left + r.left, list.top + row * h + r.top, list.left + r.right, list.top + row * h + r.bottom};
    return plat::Rect{list.left + r.left - listRect.left, list.top + row * h + 4, list.left + r.right - listRect.left,
                      list.top + (row + 1) * h - 4};
  }
  FakeChannelSession fake_;
};

// Per row, locked means amber pixels in the status icon, unlocked means white pixels with no
// amber, and typeText means white pixels in the type column.
TEST_F(ChannelListRowsTest, ScrambleIconAndTypeColumnFollowTheChannel) {
  struct Case {
    uint32_t type, scramble;
    bool locked, unlocked, typeText;
  };
  const Case cases[] = {
      {1, 3, false, true, true},  {2, 4, true, false, true},  {3, 0, false, false, true},
      {4, 5, false, false, true}, {5, 3, false, true, false}, {0, 4, true, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    addChannel(static_cast<uint32_t>(100 + i), u"Test channel", cases[i].type, cases[i].scramble);
  make(&fake_);
  ui.shoot("chlist_rows.png");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const plat::Rect icon = rowArea(static_cast<int32_t>(i), "ChannelCAStatusRect");
    // Amber here: red above 180, green above 90, blue below 90, and red exceeding blue by more
    // than 100.
    const int amber = ui.count(icon, [](uint32_t p) {
      return testing::red(p) > 180 && testing::green(p) > 90 && testing::blue(p) < 90 && testing::red(p) > testing::blue(p) + 100;
    });
    const int white = ui.count(icon, testing::whiteish);
    EXPECT_EQ(amber > 0, c.locked);
    EXPECT_EQ(white > 0 && amber == 0, c.unlocked);
    EXPECT_EQ(ui.count(rowArea(static_cast<int32_t>(i), "ChListTitleTextRect2"), testing::whiteish) > 0, c.typeText);
  }
}

TEST_F(ChannelListRowsTest, TwoHeaderColumnsShowNoTypeColumn) {
  addChannel(1, u"Radio one", 3, 3);
  // The shipped main document with a two-column header.
  skin::SkinDocument* shipped = ui.doc(skin::SkinDoc::Main);
  std::string xml;
  {
    const auto host = plat::toHostPath(shipped->directory() + shipped->fileName());
    ASSERT_TRUE(host);
    std::ifstream in(*host, std::ios::binary);
    xml.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string from = "name=\"ChListTitleBarNum\" value=\"3\"";
  ASSERT_NE(xml.find(from), std::string::npos);
  // Only the header count changes, from 3 to 2. The document opens from memory with the shipped
  // directory as its base.
  xml.replace(xml.find(from), from.size(), "name=\"ChListTitleBarNum\" value=\"2\"");
  skin::SkinDocument two;
  ASSERT_TRUE(two.openMemory(xml, shipped->directory()));
  make(&fake_, &two);
  ui.shoot("chlist_two_columns.png");
  EXPECT_EQ(ui.count(rowArea(0, "ChListTitleTextRect2"), testing::whiteish), 0);
  EXPECT_GT(ui.count(rowArea(0, "ChListTitleTextRect1"), testing::whiteish), 0);
  // The third header cell is not painted either.
  const plat::Rect panel = plat::windowRect(wnd_->panel());
  const plat::Rect cell = two.getRect("ChannellistWindow", "ChListTitleBarRect2").value();
  EXPECT_NE(ui.pixel(panel.left + cell.left + 4, panel.top + cell.top + 4), 0xC8C8C8u);
  // The window is destroyed here, while the local document two it reads from still exists.
  wnd_.reset();
}

// Six channels alternate between type 2 (even i, TV) and type 3 (odd i, radio), and channel 1
// plays. Under the radio filter, channel 1 should hold 3 references (list, current, row) and
// channel 0 just 1. After destruction, each channel is back to its outside count.
TEST_F(ChannelListRowsTest, EveryChannelReferenceIsReleasedOnce) {
  for (uint32_t i = 0; i < 6; ++i) addChannel(10 + i, u"Channel", i % 2 ? 3 : 2, 3);
  fake_.current = fake_.channels[1];
  // Outside the window a channel is held by the double's list and, when it
  // plays, by the double's current channel.
  const auto outside = [&](size_t i) { return 1u + (fake_.current == fake_.channels[i] ? 1u : 0u); };
  const auto rowsHold = [&](uint32_t filterShown, size_t i) {
    const uint32_t type = ChannelServiceType(fake_.channels[i].get());
    return filterShown == kFilterAll || (filterShown == kFilterRadio && type == 3) || (filterShown == kFilterTv && type == 2);
  };
  const auto check = [&](const char* when, uint32_t filterShown) {
    SCOPED_TRACE(when);
    for (size_t i = 0; i < fake_.channels.size(); ++i)
      EXPECT_EQ(refs(fake_.channels[i].get()), outside(i) + (rowsHold(filterShown, i) ? 1u : 0u)) << i;
  };
  make(&fake_);
  check("filled", kFilterAll);
  chooseFilter(kFilterRadio);
  check("radio", kFilterRadio);
  chooseFilter(kFilterAll);
  check("all again", kFilterAll);
  VexoEventScanEnd scanEnd;
  wnd_->Event(&scanEnd);
  check("scan end", kFilterAll);
  wnd_->Hide();
  wnd_->Show();
  command(chcmd::kDown);
  command(chcmd::kRecall);
  check("shown again, stepped and recalled", kFilterAll);
  wnd_.reset();
  for (size_t i = 0; i < fake_.channels.size(); ++i) EXPECT_EQ(refs(fake_.channels[i].get()), outside(i)) << i;
}

}  // namespace
}  // namespace tunora::windows
