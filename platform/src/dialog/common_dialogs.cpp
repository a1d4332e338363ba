// The message box, the open-file dialog and the folder-browse dialog, built
// from in-memory templates on the dialog manager.
#include "plat/common_dialogs.h"

#include <mutex>

#include "dialog/theme.h"
#include "plat/clock.h"
#include "plat/controls.h"
#include "plat/file.h"
#include "plat/paths.h"
#include "plat/window.h"

namespace plat {
namespace {

// The standard texts are shared behind this mutex and handed out by copy.
std::mutex& textsMutex() {
  static std::mutex m;
  return m;
}
StandardDialogTexts& textsStore() {
  static StandardDialogTexts t;
  return t;
}

ControlTemplate control(ControlKind kind, int32_t id, Rect r, StringView16 text, uint32_t flags = 0) {
  ControlTemplate c;
  c.kind = kind;
  c.id = id;
  c.rect = r;
  c.text = String16(text);
  c.flags = flags;
  return c;
}

// Height of wrapped text in the body font at a width.
int32_t wrappedHeight(StringView16 text, int32_t width) {
  // The wrapped height is measured with kCalcRect on a memory context in the body font. It is
  // never less than one text line.
  auto dc = DeviceContext::createMemory();
  dc->selectFont(theme::bodyFont());
  Rect r{0, 0, width, 0};
  dc->drawText(text, &r, text_format::kWordBreak | text_format::kCalcRect | text_format::kNoPrefix);
  return std::max<int32_t>(theme::kTextHeight, r.height());
}

// Measures each newline-separated line. The loop also runs at start == size, so a trailing newline
// adds an empty line that measures 0. The result is 0 when there is no body font.
int32_t widestLine(StringView16 text) {
  const FontPtr font = theme::bodyFont();
  int32_t widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == StringView16::npos) end = text.size();
    widest = std::max(widest, font ? font->measure(text.substr(start, end - start)).width : 0);
    start = end + 1;
  }
  return widest;
}

// ---- folder listings shared by the two file dialogs ----

struct Entry {
  String16 name;
  bool folder = false;
  uint64_t size = 0;
  FileTime modified = 0;
};

// At the root the name is simply appended, so "\\" and "Docs" give "\\Docs".
String16 childPath(StringView16 folder, StringView16 name) {
  return folder == u"\\" ? String16(u"\\") + String16(name) : joinDevicePath(folder, name);
}

// Trailing backslashes are trimmed, but a lone "\\" is kept. An empty result becomes the root.
String16 parentFolder(StringView16 folder) {
  if (folder == u"\\") return u"\\";
  String16 dir = deviceDirectoryOf(folder);
  while (dir.size() > 1 && dir.back() == u'\\') dir.pop_back();
  return dir.empty() ? String16(u"\\") : dir;
}

// Patterns are separated by ';' with the spaces around each piece trimmed, and empty pieces are
// skipped. For example, "*.txt; *.log" matches "a.log".
bool matchesAny(StringView16 patterns, StringView16 name) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == StringView16::npos) end = patterns.size();
    StringView16 one = patterns.substr(start, end - start);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == u' ') one.remove_suffix(1);
    if (!one.empty() && wildcardMatch(one, name)) return true;
    start = end + 1;
  }
  return false;
}

// Hidden entries and names starting with '.' are left out. Folders always appear. Files appear
// only when files are wanted and the patterns match; empty patterns match every file. Folders come
// before files, each group in find order. A failed search gives an empty list.
std::vector<Entry> listFolder(StringView16 folder, bool foldersOnly, StringView16 patterns) {
  std::vector<FindEntry> found;
  const String16 pattern = folder == u"\\" ? String16(u"\\*") : joinDevicePath(folder, u"*");
  std::vector<Entry> folders, files;
  if (failed(findFiles(pattern, &found))) return {};
  for (const FindEntry& e : found) {
    if (e.attributes & kAttrHidden) continue;
    if (!e.name.empty() && e.name[0] == u'.') continue;
    const bool isFolder = (e.attributes & kAttrDirectory) != 0;
    if (isFolder) folders.push_back(Entry{e.name, true, 0, e.lastWrite});
    else if (!foldersOnly && (patterns.empty() || matchesAny(patterns, e.name)))
      files.push_back(Entry{e.name, false, e.size, e.lastWrite});
  }
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

// For example, 512 gives "512 B", 1536 gives "1.5 KB" and 3 << 20 gives "3.0 MB".
String16 sizeText(uint64_t bytes) {
  char buf[32];
  if (bytes < 1024) std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
  else if (bytes < 1024ull * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1024.0 * 1024));
  else std::snprintf(buf, sizeof buf, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
  return utf8ToUtf16(buf);
}

String16 timeText(FileTime t) {
  // A zero time shows as empty. Any other time is shown in local time as year-month-day
  // hours:minutes.
  if (t == 0) return {};
  const SystemTime c = fileTimeToSystemTime(utcToLocal(t));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", int(c.year), int(c.month), int(c.day), int(c.hour), int(c.minute));
  return utf8ToUtf16(buf);
}

// Control ids of the file dialogs.
enum : int32_t {
  kIdPath = 100,
  kIdUp = 101,
  kIdList = 102,
  kIdFilter = 103,
};

// One browser for both dialogs: a path line with Up, a list of folders (and
// files), an optional filter combo, OK and Cancel.
class Browser {
 public:
  // One instance serves one dialog run. In folder mode only folders are listed and validate
  // applies. In file mode files are listed under the chosen filter.
  Browser(bool pickFolder, const std::vector<FileFilter>& filters, std::function<bool(StringView16)> validate)
      : pickFolder_(pickFolder), filters_(filters), validate_(std::move(validate)) {}

  DialogTemplate makeTemplate(StringView16 title) const {
    const StandardDialogTexts t = standardDialogTexts();
    DialogTemplate d;
    d.caption = String16(title);
    d.rect = Rect::fromXYWH(0, 0, 780, 420);
    d.centered = true;
    using namespace control_flag;
    d.controls.push_back(control(ControlKind::Text, kIdPath, Rect::fromXYWH(12, 10, 600, 40), u""));
    d.controls.push_back(control(ControlKind::PushButton, kIdUp, Rect::fromXYWH(628, 8, 140, 44), t.up, kTabStop));
    d.controls.push_back(control(ControlKind::ListView, kIdList, Rect::fromXYWH(12, 60, 756, 284), u"", kTabStop));
    // The filter combo exists only in file mode with at least one filter. dialogItem then finds
    // nothing for it in folder mode.
    if (!pickFolder_ && !filters_.empty())
      d.controls.push_back(control(ControlKind::Combo, kIdFilter, Rect::fromXYWH(12, 360, 440, 48), u"", kTabStop));
    d.controls.push_back(control(ControlKind::PushButton, kIdOk, Rect::fromXYWH(472, 360, 140, 48), t.ok, kTabStop | kDefault));
    d.controls.push_back(control(ControlKind::PushButton, kIdCancel, Rect::fromXYWH(628, 360, 140, 48), t.cancel, kTabStop));
    return d;
  }

  bool proc(Window dlg, uint32_t message, WParam wp, LParam lp) {
    switch (message) {
      case kMsgInitDialog: {
        // The dialog window is kept for the helpers below, none of which receive it.
        dlg_ = dlg;
        const StandardDialogTexts t = standardDialogTexts();
        const Window list = dialogItem(dlg, kIdList);
        // The columns fill 736 pixels in both modes: 736 alone, or 400 + 130 + 206.
        listview::insertColumn(list, 0, t.name, pickFolder_ ? 736 : 400);
        if (!pickFolder_) {
          listview::insertColumn(list, 1, t.size, 130);
          listview::insertColumn(list, 2, t.modified, 206);
        }
        if (const Window filter = dialogItem(dlg, kIdFilter)) {
          for (const FileFilter& f : filters_) combo::addItem(filter, f.description);
          // Selecting by message does not send kComboSelChange, so fill runs only once here.
          combo::select(filter, 0);
        }
        fill();
        return true;
      }
      case kMsgCommand:
        switch (commandId(wp)) {
          case kIdUp:
            enter(parentFolder(folder_));
            return true;
          case kIdFilter:
            // Only the user's choice of filter refills the list.
            if (commandCode(wp) == kComboSelChange) fill();
            return true;
          case kIdOk:
            accept();
            return true;
          default:
            return false;
        }
      case kMsgNotify: {
        const auto* n = reinterpret_cast<const listview::NotifyListView*>(lp);
        if (!n || n->header.id != kIdList) return false;
        if (n->header.code == listview::kItemChanged) updateOk();
        else if (n->header.code == listview::kDoubleTap) open(n->item);
        return true;
      }
      default:
        return false;
    }
  }

  void setFolder(StringView16 folder) {
    auto normal = normalizeDevicePath(folder);
    // Falls back to the root when the path cannot be normalized or is not an existing folder.
    folder_ = normal && directoryExists(*normal) ? *normal : String16(u"\\");
  }

  const String16& chosen() const { return chosen_; }

 private:
  String16 patterns() const {
    if (pickFolder_ || filters_.empty()) return {};
    const int32_t sel = combo::selection(dialogItem(dlg_, kIdFilter));
    // The patterns come from the filter selected in the combo. They are empty in folder mode, with
    // no filters, or with no valid selection.
    return sel >= 0 && sel < static_cast<int32_t>(filters_.size()) ? filters_[static_cast<size_t>(sel)].patterns : String16();
  }

  // entries_ matches the list row for row, and each row's data is its index. Up is disabled at the
  // root.
  void fill() {
    setItemText(dlg_, kIdPath, folder_);
    const Window list = dialogItem(dlg_, kIdList);
    listview::deleteAll(list);
    entries_ = listFolder(folder_, pickFolder_, patterns());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      const int32_t row = listview::insertItem(list, static_cast<int32_t>(i), e.folder ? e.name + u"\\" : e.name, i);
      if (!pickFolder_ && !e.folder) {
        listview::setItemText(list, row, 1, sizeText(e.size));
        listview::setItemText(list, row, 2, timeText(e.modified));
      }
    }
    enableItem(dlg_, kIdUp, folder_ != u"\\");
    updateOk();
  }

  // The path OK would choose now; empty when there is none.
  String16 candidate() const {
    // In folder mode, a selected folder gives its path and no selection gives the current folder.
    // In file mode, a selected file gives its path, while a folder or no selection gives nothing.
    const int32_t sel = listview::selection(dialogItem(dlg_, kIdList));
    if (sel >= 0 && sel < static_cast<int32_t>(entries_.size())) {
      const Entry& e = entries_[static_cast<size_t>(sel)];
      if (pickFolder_ == e.folder) return childPath(folder_, e.name);
      if (!pickFolder_) return {};
    }
    return pickFolder_ ? folder_ : String16();
  }

  void updateOk() {
    const String16 c = candidate();
    bool ok = !c.empty();
    // validate is consulted only in folder mode.
    if (ok && pickFolder_ && validate_) ok = validate_(c);
    // A selected folder in the file dialog opens with OK.
    const int32_t sel = listview::selection(dialogItem(dlg_, kIdList));
    // In file mode OK is also enabled on a selected folder, because accept then enters that
    // folder.
    if (!pickFolder_ && sel >= 0 && sel < static_cast<int32_t>(entries_.size()) && entries_[static_cast<size_t>(sel)].folder)
      ok = true;
    enableItem(dlg_, kIdOk, ok);
  }

  bool tooLong(StringView16 path) {
    // Paths of kMaxPath characters or more are refused with a message box captioned with the
    // dialog's title.
    if (path.size() < kMaxPath) return false;
    messageBox(dlg_, standardDialogTexts().pathTooLong, windowText(dlg_), StandardIcon::Stop);
    return true;
  }

  void enter(const String16& folder) {
    if (tooLong(folder)) return;
    folder_ = folder;
    fill();
  }

  // A double tap enters a folder and accepts a file.
  void open(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(entries_.size())) return;
    const Entry& e = entries_[static_cast<size_t>(row)];
    if (e.folder) enter(childPath(folder_, e.name));
    else accept();
  }

  void accept() {
    const int32_t sel = listview::selection(dialogItem(dlg_, kIdList));
    // In file mode, OK on a selected folder enters it instead of closing the dialog.
    if (!pickFolder_ && sel >= 0 && sel < static_cast<int32_t>(entries_.size()) && entries_[static_cast<size_t>(sel)].folder) {
      open(sel);
      return;
    }
    const String16 c = candidate();
    if (c.empty()) return;
    // validate is checked again here because OK can also come from the keyboard.
    if (pickFolder_ && validate_ && !validate_(c)) return;
    if (tooLong(c)) return;
    chosen_ = c;
    endDialog(dlg_, kIdOk);
  }

  bool pickFolder_;
  std::vector<FileFilter> filters_;
  std::function<bool(StringView16)> validate_;
  Window dlg_;
  String16 folder_ = u"\\";
  std::vector<Entry> entries_;
  String16 chosen_;
};

bool runBrowser(Browser& browser, Window owner, StringView16 title, StringView16 initial, String16* out) {
  // An empty initial folder starts at the root.
  browser.setFolder(initial.empty() ? StringView16(u"\\") : initial);
  const DialogTemplate t = browser.makeTemplate(title);
  DialogParams p;
  p.dialog = &t;
  p.owner = owner;
  // The lambda holds browser by reference. That is valid because runModalDialog returns before
  // runBrowser does.
  p.proc = [&browser](Window w, uint32_t m, WParam wp, LParam lp) { return browser.proc(w, m, wp, lp); };
  if (runModalDialog(p) != kIdOk) return false;
  // out is written only when the dialog ended with OK.
  if (out) *out = browser.chosen();
  return true;
}

}  // namespace

void setStandardDialogTexts(const StandardDialogTexts& texts) {
  std::lock_guard lock(textsMutex());
  textsStore() = texts;
}

StandardDialogTexts standardDialogTexts() {
  std::lock_guard lock(textsMutex());
  return textsStore();
}

int32_t messageBox(Window owner, StringView16 text, StringView16 caption, StandardIcon icon, MessageBoxButtons buttons) {
  const StandardDialogTexts t = standardDialogTexts();
  constexpr int32_t kButtonWidth = 150, kButtonHeight = 48, kIconSize = 56, kMargin = 20;
  const int32_t iconSpace = icon == StandardIcon::None ? 0 : kIconSize + kMargin;
  const int32_t buttonCount = buttons == MessageBoxButtons::Ok ? 1 : 2;
  // Width is the widest line plus the icon space, margins and 8, kept between max(380, the button
  // row) and 680. Example: text 500 wide with an icon gives 500 + 76 + 40 + 8 = 624, and the text
  // column is then 624 - 76 - 40 = 508.
  const int32_t width = std::clamp(widestLine(text) + iconSpace + 2 * kMargin + 8,
                                   std::max(380, buttonCount * (kButtonWidth + 12) + 2 * kMargin), 680);
  const int32_t textWidth = width - iconSpace - 2 * kMargin;
  // Caps the text so the whole box stays within 480 pixels tall. The height is margin, body,
  // margin, buttons and margin.
  const int32_t maxTextHeight = 480 - kDialogCaptionHeight - kButtonHeight - 3 * kMargin - 16;
  const int32_t textHeight = std::min(wrappedHeight(text, textWidth), maxTextHeight);
  const int32_t bodyHeight = std::max(textHeight, icon == StandardIcon::None ? 0 : kIconSize);
  const int32_t height = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;

  DialogTemplate d;
  d.caption = String16(caption);
  d.rect = Rect::fromXYWH(0, 0, width, height);
  d.centered = true;
  using namespace control_flag;
  if (icon != StandardIcon::None) {
    ControlTemplate c = control(ControlKind::Icon, kIdStatic, Rect::fromXYWH(kMargin, kMargin, kIconSize, kIconSize), u"");
    c.icon = icon;
    d.controls.push_back(c);
  }
  // Shorter text is centred vertically beside the icon.
  const int32_t textTop = kMargin + std::max(0, (bodyHeight - textHeight) / 2);
  d.controls.push_back(control(ControlKind::Text, kIdStatic, Rect::fromXYWH(kMargin + iconSpace, textTop, textWidth, textHeight),
                               text, kWrap));
  struct Choice { int32_t id; String16 label; };
  std::vector<Choice> choices;
  if (buttons == MessageBoxButtons::Ok) choices = {{kIdOk, t.ok}};
  else if (buttons == MessageBoxButtons::OkCancel) choices = {{kIdOk, t.ok}, {kIdCancel, t.cancel}};
  else choices = {{kIdYes, t.yes}, {kIdNo, t.no}};
  // The buttons are right-aligned with 12-pixel gaps. For width 624 and two buttons, x = 624 - 20
  // - 324 + 12 = 292, then 454, and the last ends at 604, one margin from the edge.
  int32_t x = width - kMargin - static_cast<int32_t>(choices.size()) * (kButtonWidth + 12) + 12;
  for (size_t i = 0; i < choices.size(); ++i) {
    d.controls.push_back(control(ControlKind::PushButton, choices[i].id,
                                 Rect::fromXYWH(x, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight),
                                 choices[i].label, kTabStop | (i == 0 ? kDefault : 0u)));
    x += kButtonWidth + 12;
  }
  DialogParams p;
  p.dialog = &d;
  p.owner = owner;
  // Yes and No end the dialog here. OK and Cancel are left to the dialog manager by returning
  // false.
  p.proc = [buttons](Window dlg, uint32_t m, WParam wp, LParam) {
    if (m != kMsgCommand) return false;
    const int32_t id = commandId(wp);
    if (id == kIdYes || id == kIdNo) {
      endDialog(dlg, id);
      return true;
    }
    if (id == kIdCancel && buttons == MessageBoxButtons::YesNo) {
      // With Yes and No there is no Cancel button, so a cancel command answers No.
      endDialog(dlg, kIdNo);  // Escape and closing answer No
      return true;
    }
    return false;
  };
  const intptr_t result = runModalDialog(p);
  // In the Yes/No box every result other than Yes is reported as No.
  if (buttons == MessageBoxButtons::YesNo && result != kIdYes) return kIdNo;
  return static_cast<int32_t>(result);
}

// Parts alternate between description and patterns. "Text|*.txt|All|*.*" gives two filters. A last
// description without patterns, and any pair with empty patterns, are dropped.
std::vector<FileFilter> parseFileFilters(StringView16 text) {
  std::vector<StringView16> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'|', start);
    if (end == StringView16::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FileFilter> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i + 1].empty()) out.push_back(FileFilter{String16(parts[i]), String16(parts[i + 1])});
  return out;
}

bool openFileDialog(const OpenFileParams& params, String16* path) {
  Browser browser(false, params.filters, {});
  return runBrowser(browser, params.owner, params.title, params.initialFolder, path);
}

bool browseFolderDialog(const BrowseFolderParams& params, String16* folder) {
  Browser browser(true, {}, params.validate);
  return runBrowser(browser, params.owner, params.title, params.initialFolder, folder);
}

}  // namespace plat
