// The storage folders the device's storage manager names in the registry:
// HKEY_LOCAL_MACHINE "System\StorageManager\Profiles\<profile>", value
// "Folder". A kind of storage (card, internal flash, USB disk) is the first
// of its profiles with a non-empty folder.
#pragma once
#include <cstddef>
#include <span>

#include "plat/text.h"

namespace tunora::storage {

inline constexpr char16_t kProfilesKey[] = u"System\\StorageManager\\Profiles\\";

inline constexpr const char16_t* kCardProfiles[] = {u"SDMemory", u"MMC", u"SDCARD", u"SDMMC", u"SD"};
inline constexpr const char16_t* kFlashProfiles[] = {u"FlashDrv", u"MyFlash", u"FlashDisk", u"SD_MMC_Boot"};
inline constexpr const char16_t* kUsbDiskProfiles[] = {u"USBHDProfile"};

// The folder name (no separators) of the first profile with a non-empty
// "Folder" value; empty when none. A value longer than maxLength characters
// is refused (that profile counts as having no folder); 0 = no bound.
plat::String16 profileFolder(std::span<const char16_t* const> profiles, size_t maxLength = 0);

}  // namespace tunora::storage
