// The session's shared state (see session_state.h).
#include "session_state.h"

#include "plat/text.h"

namespace vexo::session {

uint32_t typeOf(IZantSourceDevice* source) {
  uint32_t type = 0;
  // A null source and a failed GetType both give 0, the same as a source with no type.
  if (source == nullptr || plat::failed(source->GetType(&type))) return 0;
  return type;
}

plat::String16 nameOf(IZantSourceDevice* source) {
  if (source == nullptr) return {};
  char16_t buffer[kTextCapacity] = {};
  uint32_t length = kTextCapacity;
  if (plat::failed(source->GetName(buffer, &length))) return {};
  // boundedLength stops at kTextCapacity, so a name the engine leaves unterminated is cut at 260
  // characters.
  return plat::String16(buffer, plat::boundedLength(buffer, kTextCapacity));
}

Status SessionState::state(int32_t* out, uint32_t timeoutMs) {
  // The null output check comes first, so it takes precedence over a missing player.
  if (out == nullptr) return plat::E_INVALIDARG;
  auto p = player();
  if (!p) return plat::E_FAIL;
  return p->GetState(out, timeoutMs);
}

}  // namespace vexo::session
