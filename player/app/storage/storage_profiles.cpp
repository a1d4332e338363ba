/*
 * Looks up each named storage profile under the registry's profiles key in order and returns the
 * first usable "Folder" value, or an empty string.
 */
#include "app/storage/storage_profiles.h"

#include "plat/registry.h"

namespace tunora::storage {

plat::String16 profileFolder(std::span<const char16_t* const> profiles, size_t maxLength) {
  for (const char16_t* profile : profiles) {
    plat::String16 folder;
    const plat::String16 key = plat::String16(kProfilesKey) + profile;
    if (plat::failed(plat::regGetString(plat::RegRoot::LocalMachine, key, u"Folder", &folder)) || folder.empty())
      continue;
    if (maxLength != 0 && folder.size() > maxLength) continue;
    return folder;
  }
  return {};
}

}  // namespace tunora::storage
