// Reader of the dialog resource text (format: README.md in this folder).
// Line-oriented: each line is one declaration, tokens split at blanks, texts
// in double quotes. Every number, rectangle, text and reference is checked;
// the first fault refuses the whole text with the line it was found on.
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "plat/dialog.h"

namespace plat {
namespace {

struct KindName {
  ControlKind kind;
  std::string_view name;
};
// Searched both ways: by name for the first token of a control line, and by kind in
// controlKindName.
constexpr KindName kKinds[] = {
    {ControlKind::PushButton, "push"}, {ControlKind::CheckBox, "check"},
    {ControlKind::RadioButton, "radio"}, {ControlKind::GroupBox, "group"},
    {ControlKind::Text, "text"},       {ControlKind::Bitmap, "bitmap"},
    {ControlKind::Icon, "icon"},       {ControlKind::Edit, "edit"},
    {ControlKind::Combo, "combo"},     {ControlKind::ListView, "listview"},
    {ControlKind::TrackBar, "trackbar"}, {ControlKind::UpDown, "updown"},
    {ControlKind::Tab, "tab"},         {ControlKind::Progress, "progress"},
};

struct FlagName {
  std::string_view name;
  uint32_t flag;
};
// Flag words a control line may carry. Whether a kind accepts a flag is decided by flagsAllowed.
// "group" here is a flag, distinct from the group kind, because only the first token names a kind.
constexpr FlagName kFlags[] = {
    {"tabstop", control_flag::kTabStop}, {"group", control_flag::kGroup},
    {"default", control_flag::kDefault}, {"hidden", control_flag::kHidden},
    {"disabled", control_flag::kDisabled}, {"center", control_flag::kCenter},
    {"wrap", control_flag::kWrap},       {"password", control_flag::kPassword},
    {"readonly", control_flag::kReadOnly}, {"number", control_flag::kNumber},
    {"vertical", control_flag::kVertical}, {"right", control_flag::kRight},
    {"multiline", control_flag::kMultiLine},
};

// Which flags each kind accepts beyond the common ones.
uint32_t flagsAllowed(ControlKind kind) {
  using namespace control_flag;
  // Every kind accepts these four flags, and the switch adds the kind-specific ones. So "vertical"
  // is accepted only on track bars, and "default" only on push buttons.
  const uint32_t common = kTabStop | kGroup | kHidden | kDisabled;
  switch (kind) {
    case ControlKind::PushButton: return common | kDefault;
    case ControlKind::Text: return common | kCenter | kWrap | kRight;
    case ControlKind::Edit: return common | kPassword | kReadOnly | kNumber | kMultiLine;
    case ControlKind::TrackBar: return common | kVertical;
    default: return common;
  }
}

// quoted separates texts from keywords and numbers, so a "12" in quotes is never read as a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Reads one resource text into DialogResources. current_ is the dialog open between "dialog" and
// "end", and line_ is the 1-based line being read. Bitmap uses and buddy faults are held back
// because they may refer forward.
class Reader {
 public:
  Reader(std::string_view text, std::string* error) : text_(text), error_(error) {}

  bool run(DialogResources* out) {
    if (text_.size() > kMaxResourceBytes) return fail("the resource text is larger than 1 MiB");
    size_t pos = 0;
    // The <= reads the last line even without a trailing newline. A text ending in a newline
    // yields one extra empty line, which has no tokens and is skipped.
    while (pos <= text_.size()) {
      size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      std::vector<Token> tokens;
      if (!tokenize(text_.substr(pos, end - pos), &tokens)) return false;
      if (!tokens.empty() && !handle(tokens)) return false;
      pos = end + 1;
    }
    // A dialog still open at the end is reported against the last line counted.
    if (current_) return fail("dialog " + std::to_string(current_->id) + " has no \"end\"");
    // Bitmap controls may name a bitmap declared further down, so the uses are checked only here.
    // line_ is set back to the use so the error points at it. The multimap is ordered by id, so
    // the smallest undeclared id is the one reported.
    for (const auto& [id, where] : bitmapUses_)
      if (!result_.findBitmap(id)) {
        line_ = where;
        return fail("bitmap " + std::to_string(id) + " is not declared");
      }
    *out = std::move(result_);
    return true;
  }

 private:
  // Always returns false, so callers can write return fail(...). The message is prefixed with the
  // current line.
  bool fail(const std::string& what) {
    if (error_) *error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  bool tokenize(std::string_view line, std::vector<Token>* tokens) {
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      // A carriage return counts as a blank, so CRLF line ends are accepted.
      if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
      // # starts a comment only where a token would begin. Inside an unquoted token it is kept as
      // text.
      if (c == '#') break;
      Token t;
      if (c == '"') {
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') { closed = true; break; }
          if (d == '\\') {
            // A backslash at the very end of the line leaves closed false, so the text is reported
            // as unterminated.
            if (i >= line.size()) break;
            const char e = line[i++];
            if (e == 'n') d = '\n';
            else if (e == '"' || e == '\\') d = e;
            else return fail(std::string("unknown escape \\") + e);
          }
          t.text.push_back(d);
        }
        if (!closed) return fail("unterminated text");
        // The length is counted in UTF-16 units after unescaping, not in bytes.
        if (utf8ToUtf16(t.text).size() > kMaxResourceTextLength) return fail("text longer than 1024 characters");
      } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"') t.text.push_back(line[i++]);
      }
      tokens->push_back(std::move(t));
    }
    return true;
  }

  // Parses a decimal int32 that must fill the whole token and lie in lo..hi. Quoted tokens are
  // refused. from_chars takes a leading minus but not a plus, so "-3" reaches the range check and
  // "+3" fails. On failure the error is set and nullopt returned.
  std::optional<int32_t> number(const Token& t, int32_t lo, int32_t hi, const char* what) {
    int32_t v = 0;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (t.quoted || t.text.empty() || ec != std::errc() || p != e || v < lo || v > hi) {
      fail(std::string("bad ") + what + " \"" + t.text + "\"");
      return std::nullopt;
    }
    return v;
  }

  // x y w h starting at tokens[at].
  std::optional<Rect> rect(const std::vector<Token>& tokens, size_t at) {
    // Needs four tokens starting at at. x and y may be 0, width and height must be at least 1, and
    // all four are capped at kMaxDialogExtent.
    if (tokens.size() < at + 4) {
      fail("a rectangle needs x, y, width and height");
      return std::nullopt;
    }
    auto x = number(tokens[at], 0, kMaxDialogExtent, "x");
    if (!x) return std::nullopt;
    auto y = number(tokens[at + 1], 0, kMaxDialogExtent, "y");
    if (!y) return std::nullopt;
    auto w = number(tokens[at + 2], 1, kMaxDialogExtent, "width");
    if (!w) return std::nullopt;
    auto h = number(tokens[at + 3], 1, kMaxDialogExtent, "height");
    if (!h) return std::nullopt;
    return Rect::fromXYWH(*x, *y, *w, *h);
  }

  bool handle(const std::vector<Token>& tokens) {
    const Token& head = tokens[0];
    if (head.quoted) return fail("a line starts with a keyword, not a text");
    if (head.text == "dialog") return startDialog(tokens);
    if (head.text == "end") {
      if (!current_) return fail("\"end\" outside a dialog");
      if (tokens.size() != 1) return fail("\"end\" takes nothing after it");
      finishDialog();
      return true;
    }
    // "bitmap" declares a bitmap only outside a dialog. Inside one, the same word is the bitmap
    // control kind and goes to addControl.
    if (head.text == "bitmap" && !current_) return declareBitmap(tokens);
    // Inside a dialog, an unknown first word is reported by addControl as an unknown control kind.
    if (!current_) return fail("unknown keyword \"" + head.text + "\"");
    return addControl(tokens);
  }

  bool declareBitmap(const std::vector<Token>& tokens) {
    if (tokens.size() != 3 || !tokens[2].quoted) return fail("bitmap needs an id and a quoted file name");
    auto id = number(tokens[1], 1, 65535, "bitmap id");
    if (!id) return false;
    if (result_.findBitmap(*id)) return fail("duplicate bitmap id " + std::to_string(*id));
    const String16 file = utf8ToUtf16(tokens[2].text);
    // The file name must be non-empty and shorter than kMaxPath, must contain no "..", and must
    // not start with a backslash.
    if (file.empty() || file.size() >= kMaxPath || file.find(u"..") != String16::npos || file[0] == u'\\')
      return fail("bad bitmap file name");
    result_.bitmaps.push_back(BitmapResource{*id, file});
    return true;
  }

  bool startDialog(const std::vector<Token>& tokens) {
    if (current_) return fail("dialog inside dialog " + std::to_string(current_->id) + " (missing \"end\")");
    if (result_.dialogs.size() >= kMaxDialogsPerResource) return fail("too many dialogs");
    if (tokens.size() < 6) return fail("dialog needs an id and a rectangle");
    auto id = number(tokens[1], 1, 65535, "dialog id");
    if (!id) return false;
    // Dialog ids run from 1 to 65535 and must be unique across the whole text.
    if (result_.find(*id)) return fail("duplicate dialog id " + std::to_string(*id));
    auto r = rect(tokens, 2);
    if (!r) return false;
    DialogTemplate d;
    d.id = *id;
    d.rect = *r;
    bool haveCaption = false;
    // After the rectangle come at most one quoted caption, "popup" or "page" (the later one wins)
    // and "centered", in any order.
    for (size_t i = 6; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.quoted) {
        if (haveCaption) return fail("a dialog has one caption");
        d.caption = utf8ToUtf16(t.text);
        haveCaption = true;
      } else if (t.text == "popup") {
        d.kind = DialogKind::Popup;
      } else if (t.text == "page") {
        d.kind = DialogKind::Page;
      } else if (t.text == "centered") {
        d.centered = true;
      } else {
        return fail("unknown dialog style \"" + t.text + "\"");
      }
    }
    current_ = std::move(d);
    // Control ids and buddies are tracked per dialog, so two dialogs may use the same control ids.
    controlIds_.clear();
    buddies_.clear();
    return true;
  }

  bool addControl(const std::vector<Token>& tokens) {
    const KindName* kind = nullptr;
    for (const auto& k : kKinds)
      if (k.name == tokens[0].text) kind = &k;
    if (!kind) return fail("unknown control kind \"" + tokens[0].text + "\"");
    if (current_->controls.size() >= kMaxControlsPerDialog) return fail("too many controls");
    if (tokens.size() < 6) return fail("a control needs an id and a rectangle");
    ControlTemplate c;
    c.kind = kind->kind;
    // An unquoted "-" gives kIdStatic and skips the duplicate check, so any number of controls may
    // use it. Numbered ids may be 0 to 65535 and must be unique within the dialog.
    if (!tokens[1].quoted && tokens[1].text == "-") {
      c.id = kIdStatic;
    } else {
      auto id = number(tokens[1], 0, 65535, "control id");
      if (!id) return false;
      if (!controlIds_.insert(*id).second) return fail("duplicate control id " + std::to_string(*id));
      c.id = *id;
    }
    auto r = rect(tokens, 2);
    if (!r) return false;
    // Control rectangles are relative to the dialog. In a dialog 200 wide, a control at x 150 with
    // width 60 ends at 210 and is refused.
    if (r->right > current_->rect.width() || r->bottom > current_->rect.height())
      return fail("control " + std::to_string(c.id) + " lies outside its dialog");
    c.rect = *r;
    bool haveText = false;
    for (size_t i = 6; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.quoted) {
        if (haveText) return fail("a control has one text");
        c.text = utf8ToUtf16(t.text);
        haveText = true;
        continue;
      }
      const size_t eq = t.text.find('=');
      if (eq != std::string::npos) {
        const std::string key = t.text.substr(0, eq);
        // The part after '=' is checked like an unquoted token, so limit=abc fails the number
        // check.
        const Token value{t.text.substr(eq + 1), false};
        if (key == "limit" && c.kind == ControlKind::Edit) {
          auto v = number(value, 1, 4096, "limit");
          if (!v) return false;
          c.limit = *v;
        } else if (key == "bitmap" && c.kind == ControlKind::Bitmap) {
          auto v = number(value, 1, 65535, "bitmap id");
          if (!v) return false;
          c.bitmapId = *v;
          // The line is kept so that run can report a missing bitmap against this control.
          bitmapUses_.emplace(*v, line_);
        } else if (key == "buddy" && c.kind == ControlKind::UpDown) {
          auto v = number(value, 0, 65535, "buddy id");
          if (!v) return false;
          c.buddyId = *v;
          // Checked in finishDialog, since the edit may come after the up-down.
          buddies_.emplace_back(*v, line_);
        } else if (key == "icon" && c.kind == ControlKind::Icon) {
          if (value.text == "exclamation") c.icon = StandardIcon::Exclamation;
          else if (value.text == "stop") c.icon = StandardIcon::Stop;
          else if (value.text == "information") c.icon = StandardIcon::Information;
          else if (value.text == "question") c.icon = StandardIcon::Question;
          else return fail("unknown icon \"" + value.text + "\"");
        } else {
          // Each option belongs to one kind: limit to edits, bitmap to bitmap controls, buddy to
          // up-downs and icon to icons.
          return fail("\"" + key + "\" does not apply to " + tokens[0].text);
        }
        continue;
      }
      const FlagName* flag = nullptr;
      for (const auto& f : kFlags)
        if (f.name == t.text) flag = &f;
      if (!flag) return fail("unknown flag \"" + t.text + "\"");
      if (!(flagsAllowed(c.kind) & flag->flag)) return fail("\"" + t.text + "\" does not apply to " + tokens[0].text);
      c.flags |= flag->flag;
    }
    // bitmapId stays 0 unless set, and a set value is at least 1, so 0 means the option was never
    // given.
    if (c.kind == ControlKind::Bitmap && c.bitmapId == 0) return fail("a bitmap control needs bitmap=ID");
    if (c.flags & control_flag::kMultiLine) {
      // Multi-line edits only show text.
      if (!(c.flags & control_flag::kReadOnly)) return fail("a multiline edit must be readonly");
      // limit is above 0 only when a limit option was given.
      if (c.flags & (control_flag::kPassword | control_flag::kNumber) || c.limit > 0)
        return fail("a multiline edit takes no password, number or limit");
    }
    current_->controls.push_back(std::move(c));
    return true;
  }

  void finishDialog() {
    // Buddies must name an edit of the same dialog; checked at its end so the
    // edit may come after the up-down.
    for (const auto& [id, where] : buddies_) {
      bool found = false;
      for (const auto& c : current_->controls)
        if (c.id == id && c.kind == ControlKind::Edit) found = true;
      // The dialog is kept even when a buddy is bad. Only the first fault in the whole text is
      // remembered, and it is reported after run.
      if (!found && !buddyFault_) buddyFault_ = std::make_pair(id, where);
    }
    result_.dialogs.push_back(std::move(*current_));
    current_.reset();
  }

 public:
  // Called after run has succeeded. It sets line_ to the up-down's line so the message points
  // there. Because it runs last, an unclosed dialog or a missing bitmap is reported in its place,
  // even when the buddy fault came earlier in the text.
  bool buddyFaultReported() {
    if (!buddyFault_) return false;
    line_ = buddyFault_->second;
    fail("buddy " + std::to_string(buddyFault_->first) + " is not an edit of the dialog");
    return true;
  }

 private:
  std::string_view text_;
  std::string* error_;
  int line_ = 0;
  DialogResources result_;
  std::optional<DialogTemplate> current_;
  // Numbered ids of the open dialog. kIdStatic controls are not recorded here.
  std::set<int32_t> controlIds_;
  std::vector<std::pair<int32_t, int>> buddies_;
  std::optional<std::pair<int32_t, int>> buddyFault_;
  // Maps each used bitmap id to the line that used it. It is a multimap because several controls
  // may show one bitmap.
  std::multimap<int32_t, int> bitmapUses_;
};

}  // namespace

std::string_view controlKindName(ControlKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  // Returned for a kind that is not in the table.
  return "?";
}

// Linear search that returns the first match. The reader refuses duplicate ids, so a read text has
// at most one match.
const DialogTemplate* DialogResources::find(int32_t id) const {
  for (const auto& d : dialogs)
    if (d.id == id) return &d;
  return nullptr;
}

const BitmapResource* DialogResources::findBitmap(int32_t id) const {
  for (const auto& b : bitmaps)
    if (b.id == id) return &b;
  return nullptr;
}

// Parses into a local, so *out is untouched on any failure. Returns E_POINTER when out is null.
// Returns E_DATA_INVALID with the error text set when the text is refused. Clears the error text
// on success.
Status parseDialogResources(std::string_view text, DialogResources* out, std::string* error) {
  if (!out) return E_POINTER;
  Reader reader(text, error);
  DialogResources parsed;
  if (!reader.run(&parsed)) return E_DATA_INVALID;
  if (reader.buddyFaultReported()) return E_DATA_INVALID;
  *out = std::move(parsed);
  if (error) error->clear();
  return S_OK;
}

}  // namespace plat
