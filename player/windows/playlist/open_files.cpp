/*
 * Lets the user pick files and plays them as the current-playing playlist. ChooseFilesToOpen runs
 * the file browser and returns its non-empty selections; PlayAsCurrentPlaying refills the
 * current-playing list with those files and opens its first item.
 */
#include "windows/playlist/open_files.h"

namespace tunora::windows {

bool OpensOneFile(skin::SkinDocument* browserSkin) {
  // Single selection unless the browser skin lists at least two type combo entries; with no skin
  // it is single.
  return !browserSkin || browserSkin->getNumber("FileBrowserWindow", "TypeComboxNum").value_or(0) < 2;
}

std::vector<plat::String16> ChooseFilesToOpen(FileBrowserRequest request) {
  request.singleSelection = OpensOneFile(request.browserSkin);
  auto browser = FileBrowserCreate(std::move(request));
  std::vector<plat::String16> files;
  // The selection is taken only when the browser returns 1; otherwise the result is empty.
  if (FileBrowserRun(browser.get()) == 1) files = browser->selection();
  FileBrowserDestroy(std::move(browser));
  std::erase_if(files, [](const plat::String16& f) { return f.empty(); });
  return files;
}

bool PlayAsCurrentPlaying(IVexoCmnPlaylistManager* playlists, PlaylistPlayer* player,
                          const std::vector<plat::String16>& files) {
  // Nothing chosen (the browser closed): the list the user had stays.
  if (!playlists || !player || files.empty()) return false;
  uint32_t index = 0;
  if (plat::failed(playlists->AddPlaylist(kCurrentPlayingName, &index))) return false;
  McPtr<IVexoCmnPlaylist> current = McPtr<IVexoCmnPlaylist>::adopt(playlists->GetPlaylist(index));
  if (!current) return false;
  // Deletes from the last item to the first. A failed delete returns false and leaves the list
  // partly emptied.
  while (current->GetItemCount() > 0)
    if (plat::failed(current->DeleteItem(current->GetItemCount() - 1))) return false;
  for (const plat::String16& f : files) current->AddItem(f.c_str(), nullptr);
  // AddItem results are not checked, so this catches the case where none of the files were added.
  if (current->GetItemCount() == 0) return false;
  return plat::succeeded(player->openPlaylistItem(current.get(), 0));
}

}  // namespace tunora::windows
