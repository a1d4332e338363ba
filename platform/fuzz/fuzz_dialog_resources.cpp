// Fuzz target: the dialog resource reader must refuse or accept any text
// without crashing, and whatever it accepts must hold its own limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plat/dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::DialogResources res;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (plat::succeeded(plat::parseDialogResources(text, &res, &error))) {
    if (res.dialogs.size() > plat::kMaxDialogsPerResource) std::abort();
    for (const auto& d : res.dialogs) {
      if (d.controls.size() > plat::kMaxControlsPerDialog || d.rect.empty()) std::abort();
      for (const auto& c : d.controls)
        if (c.rect.right > d.rect.width() || c.rect.bottom > d.rect.height() || c.rect.empty()) std::abort();
    }
  }
  return 0;
}
