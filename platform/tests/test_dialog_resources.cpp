// The dialog resource reader: what a valid text gives, and which faults
// refuse a text (with the line named).
#include <gtest/gtest.h>

#include "plat/dialog.h"

using namespace plat;

namespace {

// Holds a comment line, a bitmap declaration and two dialogs. Frame 110 has a tab control and two
// buttons. Page 124 covers "-" ids, name=value options (limit, buddy, bitmap, icon), escaped
// quotes and backslashes, and a non-ASCII caption.
constexpr std::string_view kValid = R"(# a frame and a page
bitmap 159 "images\\about.png"
dialog 110 0 0 780 420 "Setting 設定" popup centered
  tab      1020   8   8 764 340 tabstop
  push     1031 312 360 140  48 "OK" tabstop default group
  push     1032 462 360 140  48 "Cancel \"now\"" tabstop
end
dialog 124 0 0 760 280 page
  text     -     10  10 200  40 "From" right
  edit     2000 220  10 200  44 number limit=8 tabstop
  updown   2001 424  10  60  44 buddy=2000
  radio    1121  10  60 200  40 "Auto" group tabstop
  radio    1122 220  60 200  40 "Manual" disabled
  bitmap   -    500 100 100 100 bitmap=159
  icon     -    620 100  48  48 icon=stop
  trackbar 1300  10 120 300  44 vertical hidden
end
)";

// The valid text must parse, and each field must land where the checks below expect it.
TEST(DialogResources, ValidTextGivesEveryField) {
  DialogResources res;
  std::string error;
  ASSERT_EQ(parseDialogResources(kValid, &res, &error), S_OK) << error;
  ASSERT_EQ(res.dialogs.size(), 2u);
  const DialogTemplate* frame = res.find(110);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->caption, u"Setting 設定");
  EXPECT_EQ(frame->rect, Rect::fromXYWH(0, 0, 780, 420));
  EXPECT_EQ(frame->kind, DialogKind::Popup);
  EXPECT_TRUE(frame->centered);
  ASSERT_EQ(frame->controls.size(), 3u);
  EXPECT_EQ(frame->controls[0].kind, ControlKind::Tab);
  // Flags combine as bits; OK carries tabstop, default and group together.
  EXPECT_EQ(frame->controls[1].flags, control_flag::kTabStop | control_flag::kDefault | control_flag::kGroup);
  EXPECT_EQ(frame->controls[2].text, u"Cancel \"now\"");

  const DialogTemplate* page = res.find(124);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->kind, DialogKind::Page);
  // A "-" in the id position gives kIdStatic.
  EXPECT_EQ(page->controls[0].id, kIdStatic);
  EXPECT_EQ(page->controls[0].flags, control_flag::kRight);
  EXPECT_EQ(page->controls[1].limit, 8);
  EXPECT_EQ(page->controls[1].flags, control_flag::kNumber | control_flag::kTabStop);
  EXPECT_EQ(page->controls[2].buddyId, 2000);
  // Index 4 is radio 1122, whose only flag is disabled; the group and tabstop flags belong to
  // 1121.
  EXPECT_EQ(page->controls[4].flags, control_flag::kDisabled);
  EXPECT_EQ(page->controls[5].bitmapId, 159);
  EXPECT_EQ(page->controls[6].icon, StandardIcon::Stop);
  EXPECT_EQ(page->controls[7].flags, control_flag::kVertical | control_flag::kHidden);
  ASSERT_NE(res.findBitmap(159), nullptr);
  // The doubled backslash in the text is read as a single one.
  EXPECT_EQ(res.findBitmap(159)->file, u"images\\about.png");
}

// A text the parser must refuse, with the prefix its error message must start with. For "missing
// end" only the word "line" is required, with no number.
struct Fault {
  const char* name;
  std::string_view text;
  const char* line;  // the line the error must name
};

const Fault kFaults[] = {
    {"unknown kind", "dialog 1 0 0 100 100\n  slider 5 0 0 10 10\nend\n", "line 2:"},
    {"duplicate control id", "dialog 1 0 0 100 100\n push 5 0 0 10 10\n check 5 0 20 10 10\nend\n", "line 3:"},
    {"duplicate dialog id", "dialog 1 0 0 100 100\nend\ndialog 1 0 0 50 50\nend\n", "line 3:"},
    {"rectangle outside", "dialog 1 0 0 100 100\n push 5 50 50 60 10\nend\n", "line 2:"},
    {"unterminated text", "dialog 1 0 0 100 100\n push 5 0 0 10 10 \"OK\nend\n", "line 2:"},
    {"missing end", "dialog 1 0 0 100 100\n push 5 0 0 10 10\n", "line"},
    {"nested dialog", "dialog 1 0 0 100 100\ndialog 2 0 0 100 100\nend\n", "line 2:"},
    {"zero width", "dialog 1 0 0 0 100\nend\n", "line 1:"},
    {"number with junk", "dialog 1 0 0 100x 100\nend\n", "line 1:"},
    {"number too large", "dialog 1 0 0 99999999999 100\nend\n", "line 1:"},
    {"negative position", "dialog 1 0 0 100 100\n push 5 -1 0 10 10\nend\n", "line 2:"},
    {"flag not for kind", "dialog 1 0 0 100 100\n push 5 0 0 10 10 password\nend\n", "line 2:"},
    {"unknown flag", "dialog 1 0 0 100 100\n push 5 0 0 10 10 shiny\nend\n", "line 2:"},
    {"buddy not an edit", "dialog 1 0 0 100 100\n push 5 0 0 10 10\n updown 6 20 0 10 10 buddy=5\nend\n", "line 3:"},
    {"undeclared bitmap", "dialog 1 0 0 100 100\n bitmap - 0 0 10 10 bitmap=7\nend\n", "line 2:"},
    {"bitmap without id", "dialog 1 0 0 100 100\n bitmap - 0 0 10 10\nend\n", "line 2:"},
    {"bad escape", "dialog 1 0 0 100 100 \"a\\q\"\nend\n", "line 1:"},
    {"two captions", "dialog 1 0 0 100 100 \"a\" \"b\"\nend\n", "line 1:"},
    {"control outside dialog", "push 5 0 0 10 10\n", "line 1:"},
    {"end outside dialog", "end\n", "line 1:"},
    {"climbing bitmap file", "bitmap 3 \"..\\..\\etc\\passwd\"\n", "line 1:"},
    {"multiline edit not readonly", "dialog 1 0 0 100 100\n edit 5 0 0 90 90 multiline\nend\n", "line 2:"},
    {"multiline edit with limit", "dialog 1 0 0 100 100\n edit 5 0 0 90 90 multiline readonly limit=9\nend\n", "line 2:"},
    {"multiline text", "dialog 1 0 0 100 100\n text 5 0 0 90 90 multiline\nend\n", "line 2:"},
};

class DialogResourceFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(DialogResourceFaults, RefusedWithTheLine) {
  DialogResources res;
  // res is given one dialog before parsing, and a refused text must add nothing to it.
  res.dialogs.push_back(DialogTemplate{});  // must stay as it was
  std::string error;
  EXPECT_EQ(parseDialogResources(GetParam().text, &res, &error), E_DATA_INVALID);
  // rfind with position 0 finds the prefix only at the start, so a result of 0 means the error
  // begins with that text.
  EXPECT_EQ(error.rfind(GetParam().line, 0), 0u) << error;
  EXPECT_EQ(res.dialogs.size(), 1u);
}

// Turns each case name into a test name by replacing every non-alphanumeric character with an
// underscore, since gtest names allow only letters, digits and underscores. For example, "unknown
// kind" becomes unknown_kind.
INSTANTIATE_TEST_SUITE_P(All, DialogResourceFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// Text of exactly kMaxResourceTextLength characters is accepted, and one character more is
// refused. A null error pointer is accepted.
TEST(DialogResources, TextLongerThanTheLimitIsRefused) {
  const std::string text = "dialog 1 0 0 100 100 \"" + std::string(kMaxResourceTextLength + 1, 'a') + "\"\nend\n";
  DialogResources res;
  EXPECT_EQ(parseDialogResources(text, &res, nullptr), E_DATA_INVALID);
  const std::string fits = "dialog 1 0 0 100 100 \"" + std::string(kMaxResourceTextLength, 'a') + "\"\nend\n";
  EXPECT_EQ(parseDialogResources(fits, &res, nullptr), S_OK);
}

struct NumberCase {
  std::u16string_view text;
  uint32_t value;
  bool ok;
};

// Digits only. Empty text gives 0 and is valid. A value above 4294967295 clamps to it, so
// 4294967296 and 99999999999 both give 4294967295. A sign, a letter or a leading space gives 0 and
// fails.
TEST(DialogNumbers, DigitsOnlySaturatedAtTheLargest32BitValue) {
  const NumberCase cases[] = {
      {u"", 0, true},
      {u"0", 0, true},
      {u"473143", 473143, true},
      {u"4294967295", 4294967295u, true},
      {u"4294967296", 4294967295u, true},
      {u"99999999999", 4294967295u, true},
      {u"12a", 0, false},
      {u"-5", 0, false},
      {u" 5", 0, false},
  };
  for (const auto& c : cases) {
    // ok starts as the opposite of the expected value, so the check shows that the parser actually
    // wrote it.
    bool ok = !c.ok;
    EXPECT_EQ(parseSaturatedNumber(c.text, &ok), c.value) << utf16ToUtf8(c.text);
    EXPECT_EQ(ok, c.ok) << utf16ToUtf8(c.text);
  }
}

}  // namespace
