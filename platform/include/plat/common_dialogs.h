// Standard dialogs every program of the system uses: the message box, the
// open-file dialog and the folder-browse dialog. All are modal pop-ups in the
// dialogs' look, centred over their owner (or the screen).
//
// Their own words (button texts, column titles, the long-path message) come
// from one table that a program sets from its string table once it has one;
// until then they are English.
#pragma once
#include <functional>
#include <vector>

#include "plat/dialog.h"
#include "plat/text.h"

namespace plat {

struct StandardDialogTexts {
  String16 ok = u"OK";
  String16 cancel = u"Cancel";
  String16 yes = u"Yes";
  String16 no = u"No";
  String16 up = u"Up";
  String16 name = u"Name";
  String16 size = u"Size";
  String16 modified = u"Modified";
  String16 pathTooLong = u"The path is too long. Choose a place with a shorter path.";
};
void setStandardDialogTexts(const StandardDialogTexts& texts);
StandardDialogTexts standardDialogTexts();

enum class MessageBoxButtons { Ok, OkCancel, YesNo };

// Shows the text (wrapped; Japanese and Chinese included) under the caption
// with an icon and the buttons, and returns kIdOk, kIdCancel, kIdYes or kIdNo.
// Escape and closing answer kIdCancel, or kIdNo for a Yes/No box.
int32_t messageBox(Window owner, StringView16 text, StringView16 caption,
                   StandardIcon icon = StandardIcon::None, MessageBoxButtons buttons = MessageBoxButtons::Ok);

struct FileFilter {
  String16 description;  // "Transport streams (*.ts)"
  String16 patterns;     // "*.ts;*.m2ts"
};
// Reads "description|patterns|description|patterns..." (a trailing '|' is
// allowed). Pairs without patterns are dropped.
std::vector<FileFilter> parseFileFilters(StringView16 text);

struct OpenFileParams {
  Window owner;
  String16 title;
  std::vector<FileFilter> filters;  // empty: every file
  String16 initialFolder;           // device path; "\" when empty or missing
};
// Lets the user walk folders and pick a file. True with *path set (a device
// path shorter than kMaxPath characters) when one was chosen.
bool openFileDialog(const OpenFileParams& params, String16* path);

struct BrowseFolderParams {
  Window owner;
  String16 title;
  String16 initialFolder;
  // Called for the folder OK would choose; OK is enabled only when it
  // answers true. Empty: every folder is fine.
  std::function<bool(StringView16 folder)> validate;
};
// Lets the user pick a folder. True with *folder set (a device path without
// a trailing '\', shorter than kMaxPath characters) when one was chosen.
bool browseFolderDialog(const BrowseFolderParams& params, String16* folder);

}  // namespace plat
