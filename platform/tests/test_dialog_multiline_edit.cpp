// The multi-line read-only edit on the headless back end: wrapping (with and
// without spaces), every way of scrolling to the end showing the last line,
// keys and drags moving by lines and pixels, and the font it is given.
#include <algorithm>

#include "dialog_test_util.h"
#include "plat/gfx/font.h"

namespace {

using namespace dtest;

constexpr std::string_view kBox = R"(
dialog 30 0 0 600 400 "Text" popup
  edit     1   20  20 400 240 multiline readonly tabstop
  push     2   20 300 140  56 "OK" tabstop default
end
)";

constexpr int32_t kBar = 32;  // the scroll bar's width (touch-sized)
constexpr char16_t kSquares[] = u"■■■■■■■■■■■■■■■■■■■■";

FontPtr bodyFont(int32_t height = 22) { return createFont(FontSpec{u"Noto Sans CJK JP", height, kWeightNormal}); }

String16 numberedLines(int count) {
  String16 text;
  for (int i = 1; i <= count; ++i) text += u"line " + utf8ToUtf16(std::to_string(i)) + u"\n";
  return text;
}

class MultiLineEdit : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    tmpl = fromText(kBox, 30);
    DialogParams p;
    p.dialog = &tmpl;
    dlg = createDialog(p);
    ASSERT_TRUE(dlg);
    box = dialogItem(dlg, 1);
    ASSERT_TRUE(box);
    pumpPendingMessages();
  }
  void TearDown() override {
    if (dlg) destroyWindow(dlg);
    DialogTest::TearDown();
  }
  void setText(StringView16 text) {
    setItemText(dlg, 1, text);
    pumpPendingMessages();
  }
  // Bright (text-coloured) pixels per row of the text area, top to bottom.
  std::vector<int> inkPerRow() {
    pumpPendingMessages();
    const Rect r = windowRect(box);
    const Surface& frame = screen.compose();
    std::vector<int> rows;
    for (int32_t y = r.top + 3; y < r.bottom - 3; ++y) {
      int n = 0;
      for (int32_t x = r.left + 3; x < r.right - kBar - 4; ++x) {
        const uint32_t px = frame.pixel(x, y);
        if (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) > 600) ++n;
      }
      rows.push_back(n);
    }
    return rows;
  }
  // A row more than a third covered: only the line of squares gives one.
  bool squaresShown() {
    const std::vector<int> rows = inkPerRow();
    const int third = (windowRect(box).width() - kBar - 10) / 3;
    return std::any_of(rows.begin(), rows.end(), [third](int n) { return n > third; });
  }
  // Rows with any ink, from the first inked row to the last.
  int inkHeight() {
    const std::vector<int> rows = inkPerRow();
    auto first = std::find_if(rows.begin(), rows.end(), [](int n) { return n > 0; });
    auto last = std::find_if(rows.rbegin(), rows.rend(), [](int n) { return n > 0; });
    if (first == rows.end()) return 0;
    return static_cast<int>(std::distance(first, last.base()));
  }
  // The box's own ground, between the text and the frame.
  uint32_t boxGround() { return pixel(Point{windowRect(box).left + 6, windowRect(box).bottom - 4}); }
  uint32_t barPixel() { return pixel(Point{windowRect(box).right - kBar / 2 - 2, windowRect(box).top + kBar + 40}); }
  Point barPoint(int32_t fromBottom) const {
    const Rect r = windowRect(box);
    return Point{r.right - 2 - kBar / 2, r.bottom - 2 - fromBottom};
  }

  DialogTemplate tmpl;
  Window dlg;
  Window box;
};

struct WrapCase {
  const char* name;
  const char16_t* paragraph;
};

const WrapCase kWraps[] = {
    {"words", u"The evening news brings the weather for the whole week and the traffic on the coast roads. "},
    {"japanese without spaces", u"今日の天気は晴れのち曇り、夕方から雨が降るでしょう。沿岸の道路は混雑が予想されます。"},
    {"one long word", u"Donaudampfschifffahrtsgesellschaftskapitaenswitwenrentenversicherung"},
};

// Each text is wider than the box several times over: it must take at least
// as many lines as its width needs (nothing cut off at the right), and a
// scroll bar appears once it is taller than the box.
TEST_F(MultiLineEdit, WrapsLongTextToTheWidth) {
  const int32_t textWidth = windowRect(box).width() - kBar;
  for (const WrapCase& c : kWraps) {
    SCOPED_TRACE(c.name);
    String16 text;
    for (int i = 0; i < 16; ++i) text += c.paragraph;
    setText(text);
    const int32_t width = bodyFont()->measure(text).width;
    const int32_t atLeast = (width + textWidth - 1) / textWidth;
    EXPECT_GE(multiline_edit::lineCount(box), atLeast);
    EXPECT_LE(multiline_edit::lineCount(box), 3 * atLeast) << "lines are not broken needlessly short";
    EXPECT_EQ(multiline_edit::firstVisibleLine(box), 0);
    EXPECT_NE(barPixel(), boxGround()) << "the scroll bar shows";
  }
  // Line breaks in the text stay; a short text needs no scroll bar.
  setText(u"first\nsecond\n\nfourth");
  EXPECT_EQ(multiline_edit::lineCount(box), 4);
  EXPECT_EQ(barPixel(), boxGround());
}

enum class Way { EndKey, ThumbDrag, TextDrags, TrackTaps, ArrowTaps };
struct EndCase {
  const char* name;
  Way way;
};
const EndCase kEnds[] = {
    {"End key", Way::EndKey},       {"thumb dragged down", Way::ThumbDrag}, {"text dragged up", Way::TextDrags},
    {"taps on the track", Way::TrackTaps}, {"taps on the down arrow", Way::ArrowTaps},
};

// A long description ends with a line of squares; each way of scrolling to
// the end brings that last line into view.
TEST_F(MultiLineEdit, EveryWayToTheEndShowsTheLastLine) {
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.name);
    setText(numberedLines(30) + kSquares);
    ASSERT_FALSE(squaresShown()) << "the last line starts below the box";
    const Rect r = windowRect(box);
    switch (c.way) {
      case Way::EndKey:
        setFocus(box);
        injectKey(kKeyEnd);
        break;
      case Way::ThumbDrag:
        injectDrag(Point{r.right - 2 - kBar / 2, r.top + 2 + kBar + 10}, Point{r.right - 2 - kBar / 2, r.bottom + 60});
        break;
      case Way::TextDrags:
        for (int i = 0; i < 12; ++i) injectDrag(Point{r.left + 100, r.bottom - 20}, Point{r.left + 100, r.top + 20});
        break;
      case Way::TrackTaps:
        for (int i = 0; i < 10; ++i) injectTap(barPoint(kBar + 4));
        break;
      case Way::ArrowTaps:
        for (int i = 0; i < 40; ++i) injectTap(barPoint(kBar / 2));
        break;
    }
    pumpPendingMessages();
    EXPECT_TRUE(squaresShown());
    const int32_t first = multiline_edit::firstVisibleLine(box);
    EXPECT_GT(first, 0);
    EXPECT_EQ(multiline_edit::scrollToLine(box, multiline_edit::lineCount(box)), first) << "already at the end";
  }
}

// Up and Down move one line, Page Down a box of whole lines, Home back to the
// top; a drag moves the text with the finger, pixel for pixel.
TEST_F(MultiLineEdit, KeysMoveByLinesAndDragsFollowTheFinger) {
  setText(numberedLines(40));
  setFocus(box);
  injectKey(kKeyUp);
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 0);
  injectKey(kKeyDown);
  injectKey(kKeyDown);
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 2);
  const int32_t lineHeight = bodyFont()->metrics().height;
  const int32_t page = (windowRect(box).height() - 4 - 10) / lineHeight;
  injectKey(kKeyPageDown);
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 2 + page);
  injectKey(kKeyHome);
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 0);

  const Rect r = windowRect(box);
  injectDrag(Point{r.left + 80, r.top + 20 + 4 * lineHeight}, Point{r.left + 80, r.top + 20});
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 4);
  injectDrag(Point{r.left + 80, r.top + 20}, Point{r.left + 80, r.top + 20 + 2 * lineHeight});
  pumpPendingMessages();
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 2);
  // A new text starts at its top.
  setText(numberedLines(40));
  EXPECT_EQ(multiline_edit::firstVisibleLine(box), 0);
}

// The font given to the box draws its text: a bigger font draws taller
// glyphs and needs more lines for the same text.
TEST_F(MultiLineEdit, DrawsWithTheFontItIsGiven) {
  setText(kSquares);
  const int small = inkHeight();
  ASSERT_GT(small, 0);
  String16 words;
  for (int i = 0; i < 8; ++i) words += kWraps[0].paragraph;
  setText(words);
  const int32_t smallLines = multiline_edit::lineCount(box);

  multiline_edit::setFont(box, bodyFont(40));
  setText(kSquares);
  EXPECT_GT(inkHeight(), small * 3 / 2);
  setText(words);
  EXPECT_GT(multiline_edit::lineCount(box), smallLines * 3 / 2);
}

}  // namespace
