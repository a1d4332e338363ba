// The main window's open-file command through the skinned file browser:
// one file when the skin's type combo offers fewer than two types (single
// selection), else any number, which then play as the "Current Playing"
// playlist.
#pragma once
#include <vector>

#include "plat/text.h"
#include "windows/browser/file_browser.h"
#include "windows/playlist/playlist_windows.h"

namespace tunora::windows {

// Whether the browser of this skin returns one file ("TypeComboxNum" < 2).
bool OpensOneFile(skin::SkinDocument* browserSkin);

// Runs the browser over request.owner, in single selection when the skin
// says so; the chosen paths (none after close).
std::vector<plat::String16> ChooseFilesToOpen(FileBrowserRequest request);

// "Current Playing" (made when the playlists have none) emptied and filled
// with the files in order, and its first entry opened. Without files nothing
// changes: a closed browser does not empty the list the user had. False
// when nothing was opened.
bool PlayAsCurrentPlaying(IVexoCmnPlaylistManager* playlists, PlaylistPlayer* player,
                          const std::vector<plat::String16>& files);

}  // namespace tunora::windows
