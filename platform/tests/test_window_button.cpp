// The stock push button: tracking a press, clicks, owner-draw records.
#include "plat/button.h"
#include "plat/gfx/window_surfaces.h"
#include "window_test_util.h"

using namespace plat;
using wtest::Recorder;

namespace {

// The parent's handler keeps each draw-item record and fills the item's rectangle in one colour
// when it is selected and another when it is not; the composed screen then reads 0xFF0000 for
// selected and 0x00FF00 otherwise, so the pixel checks show the state.
class StockButton : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.install();
    ASSERT_TRUE(registerButtonClass());
    ASSERT_TRUE(registerButtonClass());  // a second call finds it registered
    parent = wtest::makeTop(Rect{0, 0, 300, 200});
    Recorder::instance().setHandler(parent, [this](Window, uint32_t m, WParam, LParam lp) -> std::optional<LResult> {
      if (m == kMsgDrawItem) {
        const auto* rec = reinterpret_cast<const DrawItemRecord*>(lp);
        drawn.push_back(*rec);
        rec->dc->fillRect(rec->rect, (rec->state & draw_item_state::kSelected) ? 0x0000FF : 0x00FF00);
        // Returning 1 marks the draw-item message as handled by the parent.
        return 1;
      }
      return std::nullopt;
    });
  }
  void TearDown() override {
    // Focus is cleared before the windows it could point to are removed.
    setFocus(Window{});
    wtest::cleanUp();
  }
  // The button spans (10,10) to (110,60) in the parent, so its client rectangle is 0,0,100,50, and
  // the point (50,30) on the screen lies inside it.
  Window makeButton(uint32_t extraStyle) {
    CreateWindowParams p;
    p.className = kButtonClassName;
    p.title = u"OK";
    p.style = kStyleChild | kStyleVisible | kButtonPushLike | extraStyle;
    p.rect = Rect{10, 10, 110, 60};
    p.parent = parent;
    p.controlId = 77;
    return createWindow(p);
  }
  // Keeps only the command messages from the parent's log.
  std::vector<wtest::Recorded> commands() {
    std::vector<wtest::Recorded> out;
    for (auto& m : Recorder::instance().log(parent))
      if (m.message == kMsgCommand) out.push_back(m);
    return out;
  }
  // Pending paints are pumped first so the composed screen is current; the top byte is masked off.
  uint32_t pixel(int x, int y) {
    pumpPendingMessages();
    return screen.compose().pixel(x, y) & 0xFFFFFF;
  }

  VirtualClock clock;
  // Declared after clock, so it is built once the clock exists and removed before it.
  ScopedClock scoped{clock};
  Screen screen{Size{800, 480}};
  Window parent;
  std::vector<DrawItemRecord> drawn;
};

TEST_F(StockButton, OwnerDrawnPressAndClick) {
  const Window b = makeButton(kButtonOwnerDraw);
  pumpPendingMessages();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().controlType, kDrawItemControlButton);
  EXPECT_EQ(drawn.back().controlId, 77);
  EXPECT_EQ(drawn.back().window, b);
  EXPECT_EQ(drawn.back().rect, (Rect{0, 0, 100, 50}));
  EXPECT_EQ(pixel(50, 30), 0x00FF00u);

  // A press alone selects the button and sets its pressed flag, but sends no command until the
  // release.
  injectMouseDown({50, 30});
  pumpPendingMessages();
  EXPECT_TRUE(drawn.back().state & draw_item_state::kSelected);
  EXPECT_EQ(sendMessage(b, kMsgButtonGetPressed), 1);
  EXPECT_EQ(pixel(50, 30), 0xFF0000u);
  EXPECT_TRUE(commands().empty());
  injectMouseUp({50, 30});
  pumpPendingMessages();
  EXPECT_FALSE(drawn.back().state & draw_item_state::kSelected);
  ASSERT_EQ(commands().size(), 1u);
  // The command packs control id 77 with the clicked code, and lParam carries the button's id.
  EXPECT_EQ(commands()[0].wParam, packCommand(77, kButtonClicked));
  EXPECT_EQ(commands()[0].lParam, static_cast<LParam>(b.id));
}

TEST_F(StockButton, ReleasedOutsideIsNoClick) {
  makeButton(kButtonOwnerDraw);
  injectMouseDown({50, 30});
  // Leaving the button while held clears the selection; capture stays, so coming back inside
  // selects it again.
  injectMouseMove({200, 150});
  pumpPendingMessages();
  EXPECT_FALSE(drawn.back().state & draw_item_state::kSelected);
  injectMouseMove({60, 30});  // back inside: pressed again
  pumpPendingMessages();
  EXPECT_TRUE(drawn.back().state & draw_item_state::kSelected);
  injectMouseMove({200, 150});
  injectMouseUp({200, 150});
  pumpPendingMessages();
  EXPECT_TRUE(commands().empty());
  // A release outside sends no command and ends the capture.
  EXPECT_EQ(captureWindow(), Window{});
}

TEST_F(StockButton, DisabledIsDrawnSoAndTakesNoTaps) {
  const Window b = makeButton(kButtonOwnerDraw);
  // A disabled button is redrawn with the disabled state, and a tap on it produces no command.
  enableWindow(b, false);
  pumpPendingMessages();
  EXPECT_TRUE(drawn.back().state & draw_item_state::kDisabled);
  injectTap({50, 30});
  pumpPendingMessages();
  EXPECT_TRUE(commands().empty());
}

TEST_F(StockButton, PlainButtonPaintsItselfAndClicks) {
  makeButton(0);
  // Without the owner-draw style the button paints its own face and the parent receives no
  // draw-item messages.
  EXPECT_EQ(pixel(20, 40), 0x3A5C96u);  // the dialogs' button face
  EXPECT_TRUE(drawn.empty());
  injectTap({50, 30});
  pumpPendingMessages();
  EXPECT_EQ(commands().size(), 1u);
}

}  // namespace
