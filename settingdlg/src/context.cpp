/*
 * Helpers for the dialog pages that read localized text, stored settings and session values. Each
 * returns a fallback instead of failing when its source object is null or the call fails.
 */
#include "context.h"

#include <string>

namespace settingdlg {

plat::String16 DialogContext::text(const char* key) const {
  char16_t buffer[plat::kMaxPath] = {};
  // A missing loader or unknown key shows the key itself, converted to UTF-16, so the gap is
  // visible on screen.
  if (!strings || plat::failed(strings->GetString(key, buffer, plat::kMaxPath))) return plat::utf8ToUtf16(key);
  return plat::String16(buffer, plat::boundedLength(buffer, plat::kMaxPath));
}

plat::String16 DialogContext::storeString(const char* path) const {
  char16_t buffer[plat::kMaxPath] = {};
  if (!store || plat::failed(store->GetString(path, buffer, plat::kMaxPath))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, plat::kMaxPath));
}

uint32_t DialogContext::storeDword(const char* path, uint32_t fallback) const {
  uint32_t value = fallback;
  if (!store || plat::failed(store->GetDWORD(path, &value))) return fallback;
  return value;
}

uint32_t DialogContext::sessionDword(uint32_t id) const {
  uint32_t value = 0;
  if (!session || plat::failed(session->GetSettingDWORD(id, &value))) return 0;
  return value;
}

// The standard is bits 16 to 27 of the source type: 0x1000A3 gives 0x10.
uint32_t DialogContext::standard() const { return session ? (session->GetSourceType() >> 16) & 0xFFF : 0; }

bool DialogContext::hasEngineInterface(const Guid& iid) const {
  void* out = nullptr;
  if (!session || plat::failed(session->QueryEngineInterface(iid, &out)) || !out) return false;
  // Only a time-shift interface is released here. The result only tells whether the engine offers
  // the interface.
  if (iid == IZantTimeShift::iid) static_cast<IZantTimeShift*>(out)->Release();
  return true;
}

plat::String16 number16(int64_t value) { return plat::utf8ToUtf16(std::to_string(value)); }

}  // namespace settingdlg
