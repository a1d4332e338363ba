// The file browser: a modal dialog over its owner window that lists one
// folder at a time (folders first, then the files of the chosen type) and
// returns one file (single selection) or every file ticked across folders
// (multi selection). Its look is "FileBrowserWindow" of filebrowserskin.xml.
//
// Use: FileBrowserCreate with a request, FileBrowserRun (1 after OK, 0 after
// close, -1 when the dialog could not be made), read FileBrowserSelection,
// FileBrowserDestroy. One state serves one run.
//
// Controls: buttons 60000 + i (60000 close, 60001 tick all, 60002 untick
// all, 60003 OK), check boxes 60006 + row inside the list (multi selection),
// the type combo 2080, the list's scroll bar 100.
//
// Choices:
// - At most kMaxCheckBoxes check boxes exist, and never more than the rows
//   the list shows; a row beyond them, or a row without an item, has none.
// - A folder whose path would reach the 260-character path buffer is not
//   entered; the user is told with a message dialog. Files whose full path
//   would not fit are not listed (browser_model.h).
// - An initial type fixed by the request's flags (the combo disabled) is not
//   switched by a listing that holds only files of the other type.
// - The dialog cannot be dragged on this platform, so there is no style to
//   set against it; it covers the owner's rectangle.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/skin/skin_document.h"
#include "app/skin/skin_set.h"
#include "controls/kit.h"
#include "controls/owner_list.h"
#include "plat/gfx/font.h"
#include "plat/window.h"
#include "windows/browser/browser_model.h"

namespace tunora::windows {

inline constexpr int32_t kBrowserCloseId = 60000, kBrowserTickAllId = 60001, kBrowserUntickAllId = 60002,
                         kBrowserOkId = 60003;
inline constexpr int32_t kBrowserFirstCheckBoxId = 60006;
inline constexpr int32_t kBrowserTypeComboId = 2080;
inline constexpr int32_t kBrowserScrollBarId = 100;
inline constexpr int32_t kMaxCheckBoxes = 5;
inline constexpr int32_t kMaxBrowserButtons = 4;
// Posted once the dialog is built: fill the list.
inline constexpr uint32_t kMsgBrowserFill = 0x862;

struct FileBrowserRequest {
  plat::Window owner;                          // covered exactly by the browser
  skin::SkinDocument* browserSkin = nullptr;   // filebrowserskin.xml
  skin::SkinDocument* commConfig = nullptr;    // comm_config.xml (hidden folders, font)
  skin::SkinDocument* dialogSkin = nullptr;    // dialog.xml, for the message dialog
  std::function<plat::String16(std::string_view key)> text;  // the string table
  uint32_t flags = 0;                          // browser::kShow* bits; bits 16-31 initial type + 1
  // Called with (folder, null) for the start folder and (null, type) for the
  // initial type; either may be left alone.
  std::function<void(plat::String16* folder, int32_t* type)> startFolder;
  skin::FileTypeFilters filters;               // video is list 0, audio list 1
  bool singleSelection = false;
  plat::FontPtr font;                          // none: "FileBrowserFont" of comm_config.xml
  bool useJapaneseFont = false;                // which font section that is
};

class FileBrowser {
 public:
  explicit FileBrowser(FileBrowserRequest request);
  ~FileBrowser();
  FileBrowser(const FileBrowser&) = delete;
  FileBrowser& operator=(const FileBrowser&) = delete;

  int32_t run();
  const std::vector<plat::String16>& selection() const { return selection_; }

  // What the browser shows now (tests; valid while it runs).
  plat::Window dialog() const { return dialog_; }
  plat::Window list() const { return list_; }
  plat::Window combo() const { return combo_; }
  plat::Window checkBox(int32_t row) const;
  int32_t checkBoxCount() const { return static_cast<int32_t>(checkBoxes_.size()); }
  const plat::String16& folder() const { return folder_; }
  const std::vector<browser::ListItem>& items() const { return items_; }
  int32_t type() const { return type_; }

 private:
  static bool dialogProc(FileBrowser* self, plat::Window dlg, uint32_t message, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window panel, uint32_t message, plat::WParam wp, plat::LParam lp);
  void build(plat::Window dlg);
  void buildBackground();
  void createButtons();
  void createList();
  void createCheckBoxes();
  void createCombo();
  void fill();
  void open(int32_t index);
  void enterFolder(plat::String16 folder);
  void collect();
  void collectAtOk();
  void command(uint16_t id);
  void toggleRow(plat::Window box);
  void placeCheckBoxes();
  void showCheckBox(int32_t row);
  void drawRow(const controls::ListDrawRecord& record);
  void paintTitle(plat::Window panel);
  void tellPathTooLong();
  browser::ListItem* itemAt(int32_t index);
  plat::String16 text(std::string_view key) const;

  FileBrowserRequest request_;
  skin::SkinDocument* skin_ = nullptr;
  plat::FontPtr font_;
  plat::Window dialog_, panel_, list_, bar_, combo_;
  std::vector<plat::Window> buttons_;
  std::vector<plat::Window> checkBoxes_;
  controls::MemoryBitmap background_;
  controls::MemoryBitmap rowNormal_, rowCurrent_;
  plat::ImagePtr icons_[3];  // "..", folder, file
  plat::ImagePtr titleBg_;
  plat::ColorRef textColor_ = 0xFFFFFF;
  plat::String16 folder_ = u"\\";
  plat::String16 startFolder_;
  std::vector<plat::String16> hidden_;
  browser::StorageFolders storage_;
  bool rootFilter_ = false;
  int32_t type_ = 0, previousType_ = 0;
  bool userChoseType_ = false;
  std::vector<browser::ListItem> items_;
  std::vector<plat::String16> selection_;
};

// The interface the callers use.
std::unique_ptr<FileBrowser> FileBrowserCreate(FileBrowserRequest request);
int32_t FileBrowserRun(FileBrowser* browser);
void FileBrowserDestroy(std::unique_ptr<FileBrowser> browser);

// The font the browser uses without one in the request.
plat::FontPtr BrowserFont(skin::SkinDocument* commConfig, bool useJapaneseFont);

}  // namespace tunora::windows
