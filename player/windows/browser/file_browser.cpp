/*
 * Runs a modal skinned dialog in which the user picks one file (single selection) or ticks many,
 * with the data coming from browser_model. run() starts the dialog, and dialogProc sends
 * initialisation to build, which creates the background bitmap, the buttons, the owner list inside
 * a panel and, for multi-selection, the check boxes and the type combo. build then posts
 * kMsgBrowserFill so fill lists the folder once initialisation has returned. The panel's panelProc
 * turns list selection into open, scrolling into check-box placement and toggle commands into
 * ticks, and draws rows through drawRow. items_ (the current rows), selection_ (full paths),
 * folder_ and type_ are shared by these paths. OK collects the selection and makes run return 1;
 * Close makes it return 0.
 */
#include "windows/browser/file_browser.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "controls/combo_box.h"
#include "controls/info_bar.h"
#include "controls/message_dialog.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/dialog.h"
#include "plat/file.h"

namespace tunora::windows {
namespace {

constexpr const char* kSection = "FileBrowserWindow";
namespace tf = plat::text_format;

// A missing document or key gives an empty rectangle.
plat::Rect rectOf(skin::SkinDocument* doc, const std::string& key) {
  return doc ? doc->getRect(kSection, key).value_or(plat::Rect{}) : plat::Rect{};
}
int32_t numberOf(skin::SkinDocument* doc, const std::string& key, int32_t fallback = 0) {
  return doc ? doc->getNumber(kSection, key).value_or(fallback) : fallback;
}
// Clamped to 0..255, so 300 gives 255 and a missing key gives 0.
uint8_t channel(skin::SkinDocument* doc, const std::string& key) {
  return static_cast<uint8_t>(std::clamp(numberOf(doc, key), 0, 255));
}
plat::ColorRef colorOf(skin::SkinDocument* doc, const std::string& prefix) {
  return controls::skinColor(channel(doc, prefix + "R"), channel(doc, prefix + "G"), channel(doc, prefix + "B"));
}
// A string-table key with its number ("/FileBrowser/BtName%d", 2).
std::string numberedKey(const char* pattern, int32_t n) {
  // snprintf cuts a result longer than 63 characters.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, n);
  return buffer;
}

plat::String16 picture(skin::SkinDocument* doc, const std::string& key) {
  return controls::SkinPicturePath(doc, kSection, key);
}

// A skin image stretched over a whole off-screen bitmap.
void stretchedBitmap(controls::MemoryBitmap& bitmap, skin::SkinDocument* doc, const char* key, plat::Size size) {
  // When the bitmap cannot be created nothing is drawn. The black fill remains where the image is
  // missing.
  if (!bitmap.create(size)) return;
  bitmap.dc->fillRect(plat::Rect{0, 0, size.width, size.height}, 0x000000);
  if (plat::ImagePtr img = controls::LoadSkinImage(doc, kSection, key))
    bitmap.dc->drawImage(*img, plat::Rect{0, 0, size.width, size.height});
}

}  // namespace

// The Japanese flag selects which font section is read; without a configuration there is no font.
plat::FontPtr BrowserFont(skin::SkinDocument* commConfig, bool useJapaneseFont) {
  if (!commConfig) return nullptr;
  return commConfig->getFont(useJapaneseFont ? "JapaneseFontConfig" : "FontConfig", "FileBrowserFont");
}

FileBrowser::FileBrowser(FileBrowserRequest request) : request_(std::move(request)) {
  skin_ = request_.browserSkin;
  // A font passed in the request takes precedence over the configured one.
  font_ = request_.font ? request_.font : BrowserFont(request_.commConfig, request_.useJapaneseFont);
}

FileBrowser::~FileBrowser() {
  // run() clears dialog_ after the modal loop, so this only acts on a dialog that still exists.
  if (dialog_ && plat::windowExists(dialog_)) plat::destroyWindow(dialog_);
}

plat::String16 FileBrowser::text(std::string_view key) const {
  return request_.text ? request_.text(key) : plat::String16();
}

plat::Window FileBrowser::checkBox(int32_t row) const {
  return row >= 0 && row < checkBoxCount() ? checkBoxes_[static_cast<size_t>(row)] : plat::Window{};
}

browser::ListItem* FileBrowser::itemAt(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(items_.size()) ? &items_[static_cast<size_t>(index)] : nullptr;
}

int32_t FileBrowser::run() {
  plat::DialogTemplate t;
  t.kind = plat::DialogKind::Popup;
  t.centered = true;
  t.rect = plat::Rect{0, 0, 0, 0};
  plat::DialogParams p;
  p.dialog = &t;
  p.owner = request_.owner;
  p.proc = [this](plat::Window dlg, uint32_t m, plat::WParam wp, plat::LParam lp) {
    return dialogProc(this, dlg, m, wp, lp);
  };
  // Blocks until endDialog. The window handles are cleared afterwards because the windows are
  // gone.
  const intptr_t result = plat::runModalDialog(p);
  dialog_ = panel_ = list_ = bar_ = combo_ = plat::Window{};
  buttons_.clear();
  checkBoxes_.clear();
  // Any other result, including a dialog that could not run, is reported as 0.
  return result == 1 ? 1 : 0;
}

bool FileBrowser::dialogProc(FileBrowser* self, plat::Window dlg, uint32_t message, plat::WParam wp, plat::LParam lp) {
  switch (message) {
    case plat::kMsgInitDialog:
      self->build(dlg);
      return true;
    case plat::kMsgPaint: {
      plat::PaintInfo info;
      if (plat::beginPaint(dlg, &info)) {
        // The whole client area comes from the prebuilt background bitmap; the controls paint
        // themselves.
        if (self->background_) info.dc->copyFrom(plat::clientRect(dlg), *self->background_.dc, plat::Point{0, 0});
        plat::endPaint(dlg, &info);
      }
      return true;
    }
    case plat::kMsgEraseBackground:
      return true;
    case plat::kMsgDrawItem:
      controls::HandleSkinButtonDrawItem(dlg, lp);
      return true;
    case plat::kMsgCommand:
      self->command(plat::commandId(wp));
      return true;
    // Posted at the end of build, so the first listing happens after the dialog is initialised.
    case kMsgBrowserFill:
      self->fill();
      return true;
    case plat::kMsgDestroy:
      // Rows are dropped before the list is emptied. Returning false leaves the rest of
      // destruction to the default handling.
      self->items_.clear();
      if (self->list_) plat::sendMessage(self->list_, controls::LB_RESETCONTENT);
      return false;
    default:
      return false;
  }
}

void FileBrowser::build(plat::Window dlg) {
  dialog_ = dlg;
  // The dialog takes the owner's window rectangle.
  if (request_.owner && plat::windowExists(request_.owner)) plat::moveWindow(dlg, plat::windowRect(request_.owner), false);
  buildBackground();
  // Icons are indexed by ItemKind value (Up 0, Folder 1, File 2), and drawRow looks them up that
  // way.
  for (int i = 0; i < 3; ++i) {
    static constexpr const char* kIcons[] = {"FolderUpIcon", "FolderIcon", "FileIcon"};
    icons_[i] = controls::LoadSkinImage(skin_, kSection, kIcons[i]);
  }
  titleBg_ = controls::LoadSkinImage(skin_, kSection, "RichListTitleBg");
  textColor_ = colorOf(skin_, "BtnTextColor");
  // Order matters: buttons measure their captions on background_ with its font, check boxes need
  // list_, and the combo reads the initial type from the high bits of the flags before the next
  // lines clear those bits.
  createButtons();
  createList();
  if (!request_.singleSelection) createCheckBoxes();
  const plat::Rect item = rectOf(skin_, "ListItemRect");
  stretchedBitmap(rowNormal_, skin_, "ListItemBk", item.size());
  stretchedBitmap(rowCurrent_, skin_, "ListCurItem", item.size());
  if (!request_.singleSelection) createCombo();
  request_.flags &= 0xFFFF;
  // After masking, only the low 16 bits decide whether the root filter is on.
  rootFilter_ = request_.flags != 0;
  storage_ = browser::readStorageFolders(request_.flags & browser::kStorageFlagMask);
  // Hidden names are read only when the root filter is on.
  if (rootFilter_) hidden_ = browser::readHiddenFolders(request_.commConfig);
  plat::updateWindow(dlg);
  plat::postMessage(dlg, kMsgBrowserFill, 0, 0);
}

void FileBrowser::buildBackground() {
  const plat::Rect client = plat::clientRect(dialog_);
  if (!background_.create(client.size())) return;
  plat::DeviceContext& dc = *background_.dc;
  dc.fillRect(client, colorOf(skin_, "WndBgColor"));
  // At most 64 background images are drawn.
  const int32_t count = std::clamp(numberOf(skin_, "FileBrowserBgImgNum"), 0, 64);
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (plat::ImagePtr img = controls::LoadSkinImage(skin_, kSection, "FileBrowserBkImg" + n))
      dc.drawImage(*img, rectOf(skin_, "FileBrowserBkRect" + n));
  }
  // The font is selected into the background's context so createButtons measures captions with it.
  dc.selectFont(font_);
  dc.setTextColor(0xFFFFFF);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
}

void FileBrowser::createButtons() {
  // Button ids run consecutively from kBrowserCloseId, so button i gets kBrowserCloseId + i.
  const int32_t count = std::clamp(numberOf(skin_, "FileBrowserBtNum"), 0, kMaxBrowserButtons);
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const plat::Rect r = rectOf(skin_, "FileBrowserBtRect" + n);
    const plat::String16 caption = text(numberedKey("/FileBrowser/BtName%d", i));
    const plat::Window b = controls::CreateSkinButton(dialog_, kBrowserCloseId + i, r, caption);
    if (!b) continue;
    controls::SetSkinButtonFont(b, font_);
    controls::SetSkinButtonTextColors(b, textColor_, 0xFFFFFF, controls::kDefaultDisabledTextColor);
    controls::SetSkinButtonTextFormat(b, tf::kCenter | tf::kWordBreak | tf::kNoPrefix);
    // A wrapped caption shorter than the button sits in its middle.
    if (background_ && !caption.empty()) {
      plat::DeviceContext& dc = *background_.dc;
      plat::Rect measure{0, 0, r.width(), 0};
      // Example: a caption 40 high in a button 100 high gives a margin of 30 and a text rectangle
      // from 30 to 70.
      const int32_t height = dc.drawText(caption, &measure, tf::kCenter | tf::kWordBreak | tf::kCalcRect);
      if (height < r.height()) {
        const int32_t margin = (r.height() - height) / 2;
        controls::SetSkinButtonTextRect(b, plat::Rect{0, margin, r.width(), r.height() - margin});
      }
    }
    controls::SetSkinButtonPressOffset(b, true);
    for (int s = 0; s < controls::kSkinButtonStates; ++s)
      controls::SetSkinButtonImage(b, s, picture(skin_, "FileBrowserBtImg" + n + std::to_string(s)));
    // With single selection, buttons 1 and 2 are still created and kept in buttons_, but hidden.
    if (request_.singleSelection && (i == 1 || i == 2)) plat::showWindow(b, false);
    buttons_.push_back(b);
  }
}

void FileBrowser::createList() {
  const plat::Rect panel = rectOf(skin_, "RichListRect");
  panel_ = controls::CreatePlaceholderPanel(dialog_, panel.left, panel.top, panel.width(), panel.height());
  if (!panel_) return;
  // panelProc finds this browser through the panel's user data; the user data is cleared when the
  // panel is destroyed.
  plat::setUserData(panel_, reinterpret_cast<uintptr_t>(this));
  plat::setWindowProc(panel_, panelProc);
  bar_ = controls::CreateLineScrollBar(panel_, rectOf(skin_, "ListScrolllBarRect"), kBrowserScrollBarId, skin_);
  const plat::Rect l = rectOf(skin_, "OwnerListRect");
  list_ = controls::CreateOwnerList(panel_, l.left, l.top, l.width(), l.height());
  // A missing or zero row height becomes 1.
  if (list_) plat::sendMessage(list_, controls::LB_SETITEMHEIGHT, 0, std::max(numberOf(skin_, "ListRowHeight"), 1));
}

void FileBrowser::createCheckBoxes() {
  if (!list_) return;
  const int32_t rows = controls::ListModel(list_) ? controls::ListModel(list_)->rows() : 0;
  // The box count is the smallest of the skin count, kMaxCheckBoxes and the list's visible rows:
  // one box per visible row, not per item.
  const int32_t count = std::min({numberOf(skin_, "ListCheckBoxNum"), kMaxCheckBoxes, rows});
  for (int32_t i = 0; i < count; ++i) {
    const plat::Window box =
        controls::CreateSkinToggleButton(list_, kBrowserFirstCheckBoxId + i, rectOf(skin_, "ListCheckBoxRect" + std::to_string(i)));
    // Creation stops at the first failure, so the index of a box in checkBoxes_ stays equal to its
    // row.
    if (!box) break;
    controls::SetSkinToggleNormalImages(box, picture(skin_, "ListSelBoxImg0"), picture(skin_, "ListUnSelBoxImg0"));
    controls::SetSkinTogglePressedImages(box, picture(skin_, "ListSelBoxImg1"), picture(skin_, "ListUnSelBoxImg1"));
    plat::showWindow(box, false);
    checkBoxes_.push_back(box);
  }
}

void FileBrowser::createCombo() {
  combo_ = controls::CreateSkinCombo(dialog_, rectOf(skin_, "TypeComboxRect"), kBrowserTypeComboId, skin_);
  if (!combo_) return;
  if (background_) controls::SetComboBackground(combo_, *background_.dc);
  const int32_t entries = std::clamp(numberOf(skin_, "TypeComboxNum"), 0, 3);
  for (int32_t i = 0; i < entries; ++i) {
    const plat::String16 name = text(numberedKey("/FileBrowser/TypeItem%d", i));
    plat::sendMessage(combo_, controls::CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(name.c_str()));
  }
  const uint32_t initial = browser::initialTypeOf(request_.flags);
  if (initial > 0) {
    // A type the caller fixed stays: the listing never switches it, as the
    // user could not switch it back with the combo disabled.
    type_ = static_cast<int32_t>(std::min<uint32_t>(initial - 1, 2));
    userChoseType_ = true;
    plat::enableWindow(combo_, false);
  } else {
    int32_t asked = 0;
    // The start-folder callback is asked here only for the type; an answer outside 0..2 gives 0.
    if (request_.startFolder) request_.startFolder(nullptr, &asked);
    type_ = asked >= 0 && asked < 3 ? asked : 0;
  }
  previousType_ = type_;
  plat::sendMessage(combo_, controls::CB_SETCURSEL, static_cast<plat::WParam>(type_));
}

// ---- listing ----

void FileBrowser::fill() {
  if (!list_) return;
  // The start folder is asked once, before the first listing.
  if (startFolder_.empty() && request_.startFolder && items_.empty() && folder_ == u"\\") {
    plat::String16 start;
    request_.startFolder(&start, nullptr);
    // An empty or over-long start folder is ignored. Trailing separators are removed but the root
    // keeps its "\", so "\Card\\" becomes "\Card".
    if (!start.empty() && start.size() < browser::kMaxPath) {
      while (start.size() > 1 && start.back() == u'\\') start.pop_back();
      startFolder_ = start;
      folder_ = start;
    }
  }
  plat::sendMessage(list_, controls::LB_RESETCONTENT);
  items_.clear();
  // All boxes are hidden; placeCheckBoxes shows the ones that fall on file rows again.
  for (plat::Window box : checkBoxes_) plat::showWindow(box, false);
  if (panel_) {
    const plat::Rect title = rectOf(skin_, "RichListTitleBgRect");
    plat::invalidate(panel_, &title, false);
  }
  // The Up row is always at position 0, even at the root; open ignores it there.
  items_.push_back({0, browser::ItemKind::Up, u"..", false});

  browser::ListingRules rules;
  rules.rootFilter = rootFilter_;
  rules.storage = storage_;
  rules.hidden = &hidden_;
  // The video extensions act as list 0 and the audio extensions as list 1.
  rules.list0 = &request_.filters.video;
  rules.list1 = &request_.filters.audio;
  const browser::Listing listing = browser::ListFolder(folder_, rules);
  if (listing.ok) {
    for (const plat::String16& f : listing.folders)
      items_.push_back({static_cast<int32_t>(items_.size()), browser::ItemKind::Folder, f, false});
    // The type follows the listing only until the user or the caller has chosen one.
    if (!userChoseType_ && combo_) {
      type_ = browser::AutomaticType(listing);
      plat::sendMessage(combo_, controls::CB_SETCURSEL, static_cast<plat::WParam>(type_));
    }
    // With single selection, list-0 files are shown whatever type_ holds.
    const auto& files = !request_.singleSelection && type_ == 1 ? listing.files1 : listing.files0;
    for (const plat::String16& f : files) {
      // Ticks come from selection_, so they survive leaving a folder and coming back.
      const bool ticked = std::find(selection_.begin(), selection_.end(), browser::JoinPath(folder_, f)) != selection_.end();
      items_.push_back({static_cast<int32_t>(items_.size()), browser::ItemKind::File, f, ticked});
    }
  }
  // Item values are positions + 1 (0 is an empty row).
  for (const browser::ListItem& item : items_)
    plat::sendMessage(list_, controls::OL_INSERT, static_cast<plat::WParam>(item.position),
                      static_cast<plat::LParam>(item.position + 1));
  placeCheckBoxes();
  plat::showWindow(list_, true);
}

void FileBrowser::open(int32_t index) {
  const browser::ListItem* item = itemAt(index);
  if (!item) return;
  switch (item->kind) {
    case browser::ItemKind::Up:
      // Up does nothing at the root or at the start folder, so the user cannot go above the start
      // folder.
      if (folder_ == u"\\" || (!startFolder_.empty() && folder_ == startFolder_)) return;
      enterFolder(browser::ParentFolder(folder_));
      return;
    case browser::ItemKind::Folder:
      if (!browser::FolderPathFits(folder_, item->name)) {
        tellPathTooLong();
        return;
      }
      enterFolder(browser::JoinPath(folder_, item->name));
      return;
    case browser::ItemKind::File:
      // A file row only becomes the current row.
      plat::sendMessage(list_, controls::LB_SETCURSEL, static_cast<plat::WParam>(index), 1);
      return;
  }
}

void FileBrowser::enterFolder(plat::String16 folder) {
  // Ticks are collected before folder_ changes, because collect joins the row names with the
  // current folder.
  if (!request_.singleSelection) collect();
  folder_ = std::move(folder);
  fill();
}

void FileBrowser::collect() { browser::CollectTicked(selection_, folder_, items_); }

void FileBrowser::collectAtOk() {
  if (!request_.singleSelection) {
    collect();
    return;
  }
  // With single selection, the current row is taken. Its path replaces the selection only when the
  // file's attributes can be read and include the archive bit; otherwise the selection is left as
  // it is.
  const int32_t selected = list_ ? static_cast<int32_t>(plat::sendMessage(list_, controls::LB_GETCURSEL)) : -1;
  const browser::ListItem* item = itemAt(selected);
  if (!item) return;
  const plat::String16 path = browser::JoinPath(folder_, item->name);
  uint32_t attributes = 0;
  if (plat::succeeded(plat::getAttributes(path, &attributes)) && (attributes & plat::kAttrArchive))
    selection_.assign(1, path);
}

void FileBrowser::tellPathTooLong() {
  controls::DialogRequest r;
  r.parent = dialog_;
  r.message = text("/FileBrowser/PathTooLong");
  r.firstButton = text("/FileBrowser/BtName3");
  r.skin = request_.dialogSkin;
  r.font = font_;
  controls::ShowDialogModal(r);
}

void FileBrowser::command(uint16_t id) {
  switch (id) {
    case kBrowserCloseId:
      plat::endDialog(dialog_, 0);
      return;
    case kBrowserTickAllId:
    case kBrowserUntickAllId:
      for (browser::ListItem& item : items_)
        item.ticked = id == kBrowserTickAllId && item.kind == browser::ItemKind::File;
      placeCheckBoxes();
      if (list_) plat::invalidate(list_, nullptr, false);
      return;
    case kBrowserOkId:
      collectAtOk();
      plat::endDialog(dialog_, 1);
      return;
    case kBrowserTypeComboId: {
      const auto entry = static_cast<int32_t>(plat::sendMessage(combo_, controls::CB_GETCURSEL));
      if (entry < 0 || entry > 2) return;
      previousType_ = type_;
      type_ = entry;
      userChoseType_ = true;
      // Changing the type clears the whole selection, including paths from other folders, and
      // lists the folder again.
      if (type_ != previousType_) {
        selection_.clear();
        fill();
      }
      return;
    }
    default:
      return;
  }
}

// ---- check boxes ----

void FileBrowser::showCheckBox(int32_t row) {
  const plat::Window box = checkBox(row);
  if (!box || !list_) return;
  const controls::ListCore* model = controls::ListModel(list_);
  // Box row r shows the item at the list's top index plus r.
  const browser::ListItem* item = model ? itemAt(model->top() + row) : nullptr;
  const bool shown = item && item->kind == browser::ItemKind::File;
  // The state and the visibility are set only when they differ from what is shown.
  if (shown && controls::SkinToggleState(box) != item->ticked) controls::SetSkinToggleState(box, item->ticked);
  if (plat::isWindowVisible(box) != shown) plat::showWindow(box, shown);
}

void FileBrowser::placeCheckBoxes() {
  for (int32_t row = 0; row < checkBoxCount(); ++row) showCheckBox(row);
}

void FileBrowser::toggleRow(plat::Window box) {
  const auto at = std::find(checkBoxes_.begin(), checkBoxes_.end(), box);
  if (at == checkBoxes_.end() || !list_) return;
  // The box's index in checkBoxes_ is its visible row.
  const int32_t row = static_cast<int32_t>(at - checkBoxes_.begin());
  const controls::ListCore* model = controls::ListModel(list_);
  browser::ListItem* item = model ? itemAt(model->top() + row) : nullptr;
  if (!item || item->kind != browser::ItemKind::File) return;
  item->ticked = !item->ticked;
  controls::SetSkinToggleState(box, item->ticked);
}

// ---- the list panel ----

void FileBrowser::drawRow(const controls::ListDrawRecord& record) {
  plat::DeviceContext& dc = *record.item.dc;
  const plat::Rect row = record.item.rect;
  // The current row uses the stretched "ListCurItem" bitmap, other rows "ListItemBk"; black is
  // used when the bitmap is missing.
  const controls::MemoryBitmap& look =
      (record.item.state & controls::row_state::kCurrent) ? rowCurrent_ : rowNormal_;
  if (look) {
    dc.stretchFrom(row, *look.dc, plat::Rect{0, 0, look.bitmap->width(), look.bitmap->height()});
  } else {
    dc.fillRect(row, 0x000000);
  }
  if (record.item.state & controls::row_state::kEmpty) return;
  // Item data is position + 1, so an empty row's 0 becomes -1 and finds no item.
  const browser::ListItem* item = itemAt(static_cast<int32_t>(record.itemData) - 1);
  if (!item) return;
  if (const plat::ImagePtr& icon = icons_[static_cast<int>(item->kind)])
    dc.drawImage(*icon, rectOf(skin_, "ListFileIconRect").offset(row.left, row.top));
  // Drawing a row also brings its check box in line with the row's position relative to the top.
  if (const controls::ListCore* model = controls::ListModel(list_)) showCheckBox(item->position - model->top());
  plat::Rect name = rectOf(skin_, "ListNameRect").offset(row.left, row.top);
  dc.selectFont(font_);
  dc.setTextColor(0xFFFFFF);
  dc.setBackgroundMode(plat::BackgroundMode::Transparent);
  dc.drawText(item->name, &name, tf::kSingleLine | tf::kVCenter | tf::kNoPrefix | tf::kEndEllipsis);
}

void FileBrowser::paintTitle(plat::Window panel) {
  controls::paintDoubleBuffered(panel, [&](plat::DeviceContext& dc) {
    dc.fillRect(plat::clientRect(panel), 0x000000);
    if (titleBg_) dc.drawImage(*titleBg_, rectOf(skin_, "RichListTitleBgRect"));
    plat::Rect name = rectOf(skin_, "RichListTitleNameRect");
    dc.selectFont(font_);
    dc.setTextColor(textColor_);
    dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    dc.drawText(folder_, &name, tf::kSingleLine | tf::kVCenter | tf::kNoPrefix | tf::kEndEllipsis);
  });
}

plat::LResult FileBrowser::panelProc(plat::Window panel, uint32_t message, plat::WParam wp, plat::LParam lp) {
  auto* self = reinterpret_cast<FileBrowser*>(plat::userData(panel));
  if (!self) return plat::defaultWindowProc(panel, message, wp, lp);
  // The shared list-panel handler gets each message first; the messages it handles stop here.
  if (auto passed = controls::PassListPanelMessage({panel, self->list_, self->bar_}, message, wp, lp,
                                                   [self](const controls::ListDrawRecord& r) { self->drawRow(r); }))
    return *passed;
  switch (message) {
    case plat::kMsgPaint:
      self->paintTitle(panel);
      return 0;
    case plat::kMsgEraseBackground:
      return 1;
    case controls::OL_SELCHANGED:
      // wp carries the index of the row that was selected.
      self->open(static_cast<int32_t>(static_cast<intptr_t>(wp)));
      return 0;
    case controls::OL_SCROLLED:
      self->placeCheckBoxes();
      return 0;
    case controls::OL_COMMAND:
      // lp carries the handle of the toggle button that was clicked.
      self->toggleRow(plat::Window{static_cast<uint32_t>(lp)});
      return 0;
    case plat::kMsgCommand:
      return 0;
    case plat::kMsgDestroy:
      self->rowNormal_.reset();
      self->rowCurrent_.reset();
      // The user data is cleared so later messages go to the default handling.
      plat::setUserData(panel, 0);
      return 0;
    default:
      return plat::defaultWindowProc(panel, message, wp, lp);
  }
}

// ---- the callers' interface ----

std::unique_ptr<FileBrowser> FileBrowserCreate(FileBrowserRequest request) {
  return std::make_unique<FileBrowser>(std::move(request));
}

// A null browser gives -1 instead of running a dialog.
int32_t FileBrowserRun(FileBrowser* browser) { return browser ? browser->run() : -1; }

void FileBrowserDestroy(std::unique_ptr<FileBrowser> browser) { browser.reset(); }

}  // namespace tunora::windows
