// The skinned message dialog on the headless screen and the virtual clock:
// time-outs by type, results by button, close and key, the notes to the
// parent, the layouts of the skin and the text placement.
#include "controls/message_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "plat/display.h"
#include "plat/input.h"

namespace tunora::controls {
namespace {

using testing::KitFixture;
using testing::rgb;

constexpr uint32_t kBackground = rgb(10, 20, 90);
constexpr uint32_t kButtonColour = rgb(200, 120, 0);

// One dialog notification as the parent received it.
struct Note {
  plat::WParam wParam;
  plat::LParam lParam;
};

class MessageDialogTest : public KitFixture {
 protected:
  // The window procedure is a lambda without captures, so it reaches the running fixture through
  // this pointer. It is set in SetUp and cleared in TearDown, so notes that arrive after a test
  // are dropped.
  static inline MessageDialogTest* self = nullptr;

  void SetUp() override {
    KitFixture::SetUp();
    self = this;
    png("bg.png", 10, 20, 90);
    png("bt.png", 200, 120, 0);
    png("btp.png", 0, 120, 200);
    // The class is registered once per process; later tests reuse it, and the procedure finds the
    // current fixture through `self`.
    if (!plat::isClassRegistered(u"DialogTestParent")) {
      plat::WindowClass c;
      c.name = u"DialogTestParent";
      c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        if (m == kMsgDialogNotify && self) {
          self->notes.push_back({wp, lp});
          if (lp == 1 && self->onShown) self->onShown();
        }
        return plat::defaultWindowProc(w, m, wp, lp);
      };
      c.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x000000};
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"DialogTestParent";
    p.style = plat::kStyleVisible;
    p.rect = plat::Rect{100, 100, 700, 400};
    parent = plat::createWindow(p);
    ASSERT_TRUE(parent);
    // The default skin asks for three OKCANCEL buttons.
    ASSERT_TRUE(skin.openMemory(skinXml(3), dev.progDevice()));
  }
  void TearDown() override {
    // The parent is destroyed and pending messages pumped while `self` still points here, so notes
    // from the closing dialog land in this test.
    plat::destroyWindow(parent);
    plat::pumpPendingMessages();
    self = nullptr;
    KitFixture::TearDown();
  }

  // A dialog skin whose layouts ask for `okCancelButtons` buttons in OKCANCEL.
  static std::string skinXml(int okCancelButtons) {
    // The dialog is 400x200. The text rectangle is 360 wide and 100 high at 20,20. Button
    // rectangles are given as position and size. A third OKCANCEL rectangle exists for the
    // three-button layout.
    std::string x =
        "<Skin><Picture><Item id=\"1\" value=\"img\\bg.png\"/><Item id=\"2\" value=\"img\\bt.png\"/>"
        "<Item id=\"3\" value=\"img\\btp.png\"/></Picture><Window name=\"DialogWindow\">"
        "<Item name=\"ChListBkImgRect\" value=\"0,0,400,200\"/><Item name=\"BkImage\" value=\"1\"/>"
        "<Item name=\"DeclareTextRect\" value=\"20,20,360,100\"/><Item name=\"HasLogo\" value=\"0\"/>"
        "<Item name=\"BtImg00\" value=\"2\"/><Item name=\"BtImg01\" value=\"2\"/><Item name=\"BtImg02\" value=\"3\"/>"
        "<Item name=\"BtImg03\" value=\"2\"/>"
        "<Item name=\"OKBtNumt\" value=\"1\"/><Item name=\"OKBtRect0\" value=\"120,140,160,50\"/>"
        "<Item name=\"RETRYCANCELBtNumt\" value=\"2\"/><Item name=\"RETRYCANCELBtRect0\" value=\"20,140,160,50\"/>"
        "<Item name=\"RETRYCANCELBtRect1\" value=\"220,140,160,50\"/>"
        "<Item name=\"NOBUTTONBtNumt\" value=\"0\"/>";
    x += "<Item name=\"OKCANCELBtNumt\" value=\"" + std::to_string(okCancelButtons) + "\"/>";
    x += "<Item name=\"OKCANCELBtRect0\" value=\"20,140,160,50\"/><Item name=\"OKCANCELBtRect1\" value=\"220,140,160,50\"/>";
    x += "<Item name=\"OKCANCELBtRect2\" value=\"150,20,100,30\"/>";
    return x + "</Window></Skin>";
  }

  DialogRequest request(uint32_t type, bool autoClose = false, const std::u16string& message = u"Hi") {
    return PrepareDialogRequest(parent, u"Title", message, u"OK", &skin, nullptr,
                                std::optional<plat::StringView16>(u"Cancel"), type, autoClose);
  }
  // The ids are sorted so the comparison does not depend on the order the buttons were created.
  std::vector<int32_t> buttonIds(plat::Window dialog) {
    std::vector<int32_t> ids;
    for (plat::Window c = plat::firstChild(dialog); c; c = plat::nextSibling(c)) ids.push_back(plat::controlId(c));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Text pixels (white, lightened by smoothing at most down to grey) of the
  // composed frame inside a screen rectangle; the background is dark blue.
  std::vector<plat::Point> whitePixels(const plat::Rect& r) {
    // Pending paints are delivered first so the composed frame shows the current dialog.
    plat::pumpPendingMessages();
    const auto& frame = screen.compose();
    std::vector<plat::Point> points;
    // Keeps pixels whose red and green are both at least 150. This excludes the blue background
    // (10,20) and the orange button (green 120).
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (const uint32_t p = frame.pixel(x, y) & 0xFFFFFF; ((p >> 16) & 0xFF) >= 150 && ((p >> 8) & 0xFF) >= 150)
          points.push_back({x, y});
    return points;
  }

  skin::SkinDocument skin;
  plat::Window parent;
  std::vector<Note> notes;
  std::function<void()> onShown;
};

// Each case steps the clock one second at a time and checks the window exists until its closing
// second. A case that never closes is watched for 30 seconds. An OKCANCEL dialog closes only with
// auto-close and then gives 0, while RETRYCANCEL with auto-close gives 1. Type 7 behaves like one
// button.
TEST_F(MessageDialogTest, TimeOutsByType) {
  const struct {
    const char* what;
    uint32_t type;
    bool autoClose;
    int closesAfterSeconds;  // 0: never
    int result;
  } cases[] = {
      {"one button", dialog_type::kOk, false, 6, 1},
      {"one button, short", dialog_type::kOk | dialog_type::kShortTimeout, false, 4, 1},
      {"one button, no time-out", dialog_type::kOk | dialog_type::kNoTimeout, false, 0, 0},
      {"question with auto-close", dialog_type::kOkCancel, true, 6, 0},
      {"question without auto-close", dialog_type::kOkCancel, false, 0, 0},
      {"retry with auto-close", dialog_type::kRetryCancel, true, 6, 1},
      {"no button", dialog_type::kNoButton, false, 0, 0},
      {"unknown type behaves as one button", 7, false, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRequest r = request(c.type, c.autoClose);
    const plat::Window w = ShowDialogModeless(r);
    ASSERT_TRUE(w);
    const int horizon = c.closesAfterSeconds ? c.closesAfterSeconds : 30;
    for (int s = 1; s <= horizon; ++s) {
      advance(1000);
      const bool shouldBeOpen = c.closesAfterSeconds == 0 || s < c.closesAfterSeconds;
      ASSERT_EQ(plat::windowExists(w), shouldBeOpen) << "after " << s << " s";
    }
    if (c.closesAfterSeconds) {
      // After a time-out the request is marked ended, holds the result and no longer refers to a
      // window.
      EXPECT_TRUE(r.ended);
      EXPECT_EQ(r.result, c.result);
      EXPECT_FALSE(r.window);
    } else {
      // Dialogs that never time out are closed by the test; their result stays 0.
      plat::destroyWindow(w);
      EXPECT_EQ(r.result, 0);
    }
  }
}

// The first button's rectangle is centred at 100,165 inside the dialog, which at 200,150 puts it
// at screen 300,315. The second is at 500,315. Both buttons, commands, close and keys are checked,
// and each run must send the parent exactly two notes: 1 when shown and 0 when ended.
TEST_F(MessageDialogTest, ButtonsKeysAndCloseGiveTheResultAndTellTheParent) {
  const struct {
    const char* what;
    std::function<void(plat::Window)> act;
    int result;
  } cases[] = {
      // Button centres: 100,165 and 300,165 in the dialog at 200,150.
      {"first button", [](plat::Window) { plat::injectTap(plat::Point{300, 315}); }, 1},
      {"second button", [](plat::Window) { plat::injectTap(plat::Point{500, 315}); }, 0},
      {"OK command", [](plat::Window w) { plat::sendMessage(w, plat::kMsgCommand, plat::packCommand(kDialogIdOk, 0), 0); }, 1},
      {"close", [](plat::Window w) { plat::sendMessage(w, plat::kMsgClose, 0, 0); }, 0},
      {"Enter", [](plat::Window w) { plat::sendMessage(w, plat::kMsgKeyDown, plat::kKeyReturn, 0); }, 1},
      {"Escape", [](plat::Window w) { plat::sendMessage(w, plat::kMsgKeyDown, plat::kKeyEscape, 0); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    DialogRequest r = request(dialog_type::kOkCancel);
    // The parent (600x300 at 100,100) centres the 400x200 dialog at 200,150.
    onShown = [&] {
      EXPECT_FALSE(plat::isWindowEnabled(parent));  // modal: the parent waits
      EXPECT_EQ(plat::windowRect(r.window), (plat::Rect{200, 150, 600, 350}));
      c.act(r.window);
    };
    EXPECT_EQ(ShowDialogModal(r), c.result);
    EXPECT_TRUE(plat::isWindowEnabled(parent));
    EXPECT_FALSE(r.window);
    plat::pumpPendingMessages();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].lParam, 1);
    EXPECT_EQ(notes[1].lParam, 0);
  }
  // Cleared so a later notification cannot call a lambda that refers to a finished iteration.
  onShown = nullptr;
}

// A quit posted while the modal loop runs makes `ShowDialogModal` return 0, and the quit request
// with its code 7 is still pending afterwards.
TEST_F(MessageDialogTest, AQuitInsideTheModalLoopEndsItAndIsKeptForTheOuterLoop) {
  DialogRequest r = request(dialog_type::kOk | dialog_type::kNoTimeout);
  onShown = [] { plat::postQuitMessage(7); };
  EXPECT_EQ(ShowDialogModal(r), 0);
  int code = 0;
  EXPECT_TRUE(plat::quitRequested(&code));
  EXPECT_EQ(code, 7);
  onShown = nullptr;
  // Take the quit request, as the outer loop would, so later tests start clean.
  plat::Message m;
  while (plat::getMessage(&m)) plat::dispatchMessage(m);
  EXPECT_FALSE(plat::quitRequested());
}

// Asking for three OKCANCEL buttons still yields two. Without a parent the 400x200 dialog is
// centred on the 800x480 screen: (800 - 400) / 2 = 200 and (480 - 200) / 2 = 140. The button pixel
// check looks 10 pixels inside the first button's rectangle, at x 120 for OK and x 20 otherwise,
// and 10 down from y 140.
TEST_F(MessageDialogTest, LayoutsOfTheSkin) {
  const struct {
    const char* what;
    uint32_t type;
    int okCancelButtons;
    std::vector<int32_t> ids;
  } cases[] = {
      {"OK", dialog_type::kOk, 2, {kDialogFirstButtonId}},
      {"OKCANCEL", dialog_type::kOkCancel, 2, {kDialogSecondButtonId, kDialogFirstButtonId}},
      {"a skin asking for three buttons gets two", dialog_type::kOkCancel, 3,
       {kDialogSecondButtonId, kDialogFirstButtonId}},
      {"RETRYCANCEL", dialog_type::kRetryCancel, 2, {kDialogSecondButtonId, kDialogFirstButtonId}},
      {"NOBUTTON", dialog_type::kNoButton, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    skin::SkinDocument doc;
    ASSERT_TRUE(doc.openMemory(skinXml(c.okCancelButtons), dev.progDevice()));
    DialogRequest r = PrepareDialogRequest(plat::Window{}, u"", u"Hi", u"OK", &doc, nullptr, std::nullopt, c.type, false);
    const plat::Window w = ShowDialogModeless(r);
    ASSERT_TRUE(w);
    EXPECT_EQ(buttonIds(w), c.ids);
    // No parent: centred on the 800x480 screen.
    EXPECT_EQ(plat::windowRect(w), (plat::Rect{200, 140, 600, 340}));
    EXPECT_EQ(pixelAt(205, 145), kBackground);
    if (!c.ids.empty()) {
      EXPECT_EQ(pixelAt(200 + (c.type == dialog_type::kOk ? 130 : 30), 140 + 150), kButtonColour);
    }
    plat::destroyWindow(w);
  }
}

// `bounds` starts from an inverted rectangle and grows it to cover every text pixel. Short text
// must be centred within 3 pixels across and 6 down. Twelve words must wrap left-aligned and stay
// centred vertically inside the rectangle. Eighty words are too long, so they start at the top and
// are cut off at the bottom.
TEST_F(MessageDialogTest, ShortTextCentredLongTextWrappedAndClipped) {
  // Dialog at 200,140 (no parent); text rectangle 220..580 x 160..260.
  const plat::Rect text{220, 160, 580, 260};
  const auto bounds = [](const std::vector<plat::Point>& points) {
    plat::Rect b{1 << 20, 1 << 20, -1, -1};
    for (const auto& p : points) {
      b.left = std::min(b.left, p.x);
      b.top = std::min(b.top, p.y);
      b.right = std::max(b.right, p.x + 1);
      b.bottom = std::max(b.bottom, p.y + 1);
    }
    return b;
  };
  {
    DialogRequest r = PrepareDialogRequest(plat::Window{}, u"", u"Short", u"OK", &skin, nullptr, std::nullopt,
                                           dialog_type::kNoButton, false);
    const plat::Window w = ShowDialogModeless(r);
    const plat::Rect b = bounds(whitePixels(plat::Rect{200, 140, 600, 340}));
    ASSERT_GT(b.right, b.left);
    EXPECT_NEAR((b.left + b.right) / 2, (text.left + text.right) / 2, 3);  // centred across
    EXPECT_NEAR((b.top + b.bottom) / 2, (text.top + text.bottom) / 2, 6);  // and down
    plat::destroyWindow(w);
  }
  {
    std::u16string words;
    for (int i = 0; i < 12; ++i) words += u"Kanagawa ";
    DialogRequest r = PrepareDialogRequest(plat::Window{}, u"", words, u"OK", &skin, nullptr, std::nullopt,
                                           dialog_type::kNoButton, false);
    const plat::Window w = ShowDialogModeless(r);
    const plat::Rect b = bounds(whitePixels(plat::Rect{200, 140, 600, 340}));
    EXPECT_LE(b.left, text.left + 3);          // left-aligned
    EXPECT_GT(b.height(), 20);                 // several lines
    EXPECT_GE(b.top, text.top);                // inside the rectangle
    EXPECT_LE(b.bottom, text.bottom);
    EXPECT_NEAR(b.top - text.top, text.bottom - b.bottom, 8);  // centred vertically
    plat::destroyWindow(w);
  }
  {
    std::u16string many;
    for (int i = 0; i < 80; ++i) many += u"Tokyo ";
    DialogRequest r = PrepareDialogRequest(plat::Window{}, u"", many, u"OK", &skin, nullptr, std::nullopt,
                                           dialog_type::kNoButton, false);
    const plat::Window w = ShowDialogModeless(r);
    const plat::Rect b = bounds(whitePixels(plat::Rect{200, 140, 600, 340}));
    EXPECT_GE(b.top, text.top);  // too long to fit: starts at the top, clipped at the bottom
    EXPECT_LE(b.bottom, text.bottom);
    EXPECT_LE(b.top, text.top + 4);
    plat::destroyWindow(w);
  }
}

// `MessageDialogRequest` maps a dialog window back to its request and gives null for any other
// window. `EndMessageDialog` only queues the end: the window survives until the pump, and the
// result is set by then.
TEST_F(MessageDialogTest, ModelessEndsThroughItsQueueAndAParentGoneHearsNothing) {
  DialogRequest r = request(dialog_type::kOk | dialog_type::kNoTimeout);
  const plat::Window w = ShowDialogModeless(r);
  ASSERT_TRUE(w);
  EXPECT_EQ(MessageDialogRequest(w), &r);
  EXPECT_EQ(MessageDialogRequest(parent), nullptr);
  EndMessageDialog(w, 1);
  EXPECT_TRUE(plat::windowExists(w));  // still inside whatever ended it
  plat::pumpPendingMessages();
  EXPECT_FALSE(plat::windowExists(w));
  EXPECT_EQ(r.result, 1);

  // The parent goes first: the dialog it owns goes with it.
  DialogRequest second = request(dialog_type::kOk | dialog_type::kNoTimeout);
  const plat::Window w2 = ShowDialogModeless(second);
  // Destroying the parent takes the owned dialog with it and clears the request's window.
  plat::destroyWindow(parent);
  EXPECT_FALSE(plat::windowExists(w2));
  EXPECT_FALSE(second.window);
  plat::pumpPendingMessages();
}

}  // namespace
}  // namespace tunora::controls
