// The shape every plain factory export of the common library shares: a null
// out is answered with S_OK and nothing made, otherwise *out receives the new
// object's first interface holding the caller's one reference, or null when
// memory is exhausted; the result is S_OK either way (callers test the out
// pointer).
#pragma once
#include <new>

#include "vexo/mc.h"

namespace vexo {

template <class Object, class Interface>
Status createComponent(Interface** out) {
  if (out == nullptr) return plat::S_OK;
  *out = nullptr;
  if (auto* object = new (std::nothrow) Object()) *out = object->template exposed<Interface>();
  return plat::S_OK;
}

}  // namespace vexo
