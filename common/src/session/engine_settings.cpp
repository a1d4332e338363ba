// The engine settings by number (see engine_settings.h).
#include "engine_settings.h"

#include "plat/file.h"

namespace vexo::session {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::S_OK;

// The engine counts these from 0 to 255; the store and the dialogs in percent.
constexpr uint32_t kEngineScaleMax = 255;
constexpr uint32_t kPercentMax = 100;

uint32_t EngineSettings::engineValue(uint32_t id, uint32_t value) {
  // Example: 50 percent gives 50 * 255 / 100 = 127, with the fraction dropped, and 100 gives 255.
  // The product is formed in 64 bits, so large values do not wrap before the division.
  if (id == zant::kSetContrast || id == zant::kSetBrightness || id == zant::kSetSaturation)
    return static_cast<uint32_t>(static_cast<uint64_t>(value) * kEngineScaleMax / kPercentMax);
  return value;
}

Status EngineSettings::getDword(uint32_t id, uint32_t* value) {
  const char* path = sessionSettingPath(id);
  // A null path means the id is not a setting and gives E_INVALIDARG; an empty path means it has
  // no stored key and gives E_FAIL.
  if (path == nullptr || value == nullptr) return E_INVALIDARG;
  if (s_.store == nullptr || *path == '\0') return E_FAIL;
  return s_.store->GetDWORD(path, value);
}

Status EngineSettings::setDword(uint32_t id, uint32_t value, uint32_t save) {
  const char* path = sessionSettingPath(id);
  if (path == nullptr) return E_INVALIDARG;
  auto settings = s_.held(s_.engineSettings);
  if (!settings || s_.store == nullptr) return E_FAIL;
  // The time-changed event fires before either write, so it is sent even when a write then fails.
  if (id == zant::kSetSyncTime) s_.fire(kSessionTimeChanged, 0, 0);
  Status stored = S_OK;
  // A save of 0, or an id without a store key, skips the store; a failed store write returns
  // before the engine is told.
  if (save != 0 && *path != '\0') stored = s_.store->SetDWORD(path, value);
  if (plat::failed(stored)) return stored;
  // The engine gets the scaled value while the store keeps the percentage.
  return settings->SetDWORD(id, engineValue(id, value));
}

Status EngineSettings::getString(uint32_t id, char16_t* buffer, uint32_t capacity) {
  const char* path = sessionSettingPath(id);
  if (path == nullptr || buffer == nullptr || capacity == 0) return E_INVALIDARG;
  if (s_.store == nullptr || *path == '\0') return E_FAIL;
  return s_.store->GetString(path, buffer, capacity);
}

Status EngineSettings::setString(uint32_t id, const char16_t* text) {
  const char* path = sessionSettingPath(id);
  if (path == nullptr || text == nullptr) return E_INVALIDARG;
  auto settings = s_.held(s_.engineSettings);
  if (!settings || s_.store == nullptr) return E_FAIL;
  // An id without a store key is passed only to the engine.
  if (*path != '\0') {
    Status stored = s_.store->SetString(path, text);
    if (plat::failed(stored)) return stored;
  }
  return settings->SetString(id, text);
}

void EngineSettings::reapply(uint32_t first, uint32_t last) {
  for (uint32_t id = first; id <= last; ++id) reapplyDword(id);
}

void EngineSettings::reapplyDword(uint32_t id) {
  uint32_t value = 0;
  // The stored value is written back with save set and pushed to the engine; ids with no stored
  // value are skipped.
  if (plat::succeeded(getDword(id, &value))) setDword(id, value, 1);
}

void EngineSettings::applyAfterOpen() {
  reapply(kOpenSettingsFirst, kOpenSettingsLast);
  for (uint32_t id : kOpenLimitSettings) reapplyDword(id);
  for (uint32_t id : kOpenFolderSettings) {
    char16_t text[kTextCapacity] = {};
    if (plat::succeeded(getString(id, text, kTextCapacity))) setString(id, text);
  }
  reapplyDword(zant::kSetTimeShiftSeconds);
  plat::String16 cache = residentFlashPath() + kChannelListFolder;
  setString(zant::kSetChannelCachePath, cache.c_str());
}

int32_t EngineSettings::supports(uint32_t id) {
  auto settings = s_.held(s_.engineSettings);
  if (!settings) return 0;
  uint32_t ids[kTextCapacity] = {};
  uint32_t count = kTextCapacity;
  if (plat::failed(settings->GetSupportedIds(&count, ids))) return 0;
  // count comes back from the engine and is clamped to the buffer, so the search never reads past
  // ids.
  if (count > kTextCapacity) count = kTextCapacity;
  for (uint32_t i = 0; i < count; ++i)
    if (ids[i] == id) return 1;
  return 0;
}

bool EngineSettings::folderExists(uint32_t id) {
  char16_t folder[kTextCapacity] = {};
  if (plat::failed(getString(id, folder, kTextCapacity))) return false;
  uint32_t attributes = 0;
  // True only when the folder setting can be read and names an existing directory.
  return plat::succeeded(plat::getAttributes(folder, &attributes)) && (attributes & plat::kAttrDirectory) != 0;
}

}  // namespace vexo::session
