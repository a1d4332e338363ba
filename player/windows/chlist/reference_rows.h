// Owner-list rows whose item data holds one reference to a component object
// (a channel or a programme): the channel lists, the programme list and the
// guide keep their rows this way and release them when the list empties.
#pragma once
#include <cstdint>

#include "controls/kit_messages.h"
#include "plat/message.h"
#include "plat/window.h"

namespace tunora::windows::reference_rows {

inline int32_t count(plat::Window list) {
  return list ? static_cast<int32_t>(plat::sendMessage(list, controls::LB_GETCOUNT)) : 0;
}

// The object of a row; null outside the list.
template <class T>
T* at(plat::Window list, int32_t row) {
  if (row < 0 || row >= count(list)) return nullptr;
  return reinterpret_cast<T*>(
      static_cast<uintptr_t>(plat::sendMessage(list, controls::LB_GETITEMDATA, static_cast<plat::WParam>(row))));
}

// Releases every row's reference and empties the list.
template <class T>
void releaseAll(plat::Window list) {
  if (!list) return;
  const int32_t n = count(list);
  for (int32_t i = 0; i < n; ++i) {
    if (T* object = at<T>(list, i)) object->Release();
    plat::sendMessage(list, controls::LB_SETITEMDATA, static_cast<plat::WParam>(i), 0);
  }
  plat::sendMessage(list, controls::LB_RESETCONTENT);
}

}  // namespace tunora::windows::reference_rows
