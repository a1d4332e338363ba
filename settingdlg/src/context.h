// What every part of one setting dialog shares: the borrowed services, the
// dialog resources, and small helpers for texts and settings.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "plat/dialog.h"
#include "plat/text.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "vexo/string_loader.h"

namespace settingdlg {

// The library's dialog resources (read once, checked at build time).
const plat::DialogResources& resources();

struct DialogContext {
  IVexoCmnStringLoader* strings = nullptr;
  IVexoCmnSetting* store = nullptr;
  IVexoCmnPlayerSession* session = nullptr;
  IVexoCmnSourceManager* sources = nullptr;
  plat::Window frame;        // the frame dialog once it exists
  bool scanOnly = false;
  bool autoStart = false;

  // The text of a string key in the current language (the key itself when missing).
  plat::String16 text(const char* key) const;
  // A setting string of the store, "" when missing.
  plat::String16 storeString(const char* path) const;
  uint32_t storeDword(const char* path, uint32_t fallback = 0) const;
  // Engine setting through the session (0 when it cannot be read).
  uint32_t sessionDword(uint32_t id) const;
  // Current standard bits of the session's source (type & 0x0FFF0000 >> 16).
  uint32_t standard() const;
  // Whether the session's engine offers an interface. QueryEngineInterface
  // lends its interfaces without a reference, except the time-shift one.
  bool hasEngineInterface(const Guid& iid) const;
};

// "%d" as UTF-16.
plat::String16 number16(int64_t value);

}  // namespace settingdlg
