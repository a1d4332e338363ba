// Standard controls (other than the stock button, which keeps a table) hold
// their state in the window's user-data slot: created at kMsgCreate, freed
// at kMsgFinalDestroy.
#pragma once
#include "plat/button.h"
#include "plat/controls.h"
#include "plat/window.h"

namespace plat::controls_impl {

template <typename T>
T* stateOf(Window w) {
  return reinterpret_cast<T*>(userData(w));
}

// The usual life cycle around a control procedure: state made on create,
// freed on final destroy, everything else to `proc` with the state.
template <typename T, typename Proc>
LResult withState(Window w, uint32_t message, WParam wp, LParam lp, Proc&& proc) {
  if (message == kMsgCreate) {
    setUserData(w, reinterpret_cast<uintptr_t>(new T()));
  }
  T* st = stateOf<T>(w);
  if (!st) return defaultWindowProc(w, message, wp, lp);
  if (message == kMsgFinalDestroy) {
    setUserData(w, 0);
    delete st;
    return 0;
  }
  return proc(*st);
}

inline void redraw(Window w) { invalidate(w, nullptr, false); }

inline void notifyCommand(Window w, uint16_t code) {
  const Window parent = parentOf(w);
  if (parent)
    sendMessage(parent, kMsgCommand, packCommand(static_cast<uint16_t>(controlId(w)), code),
                static_cast<LParam>(w.id));
}

inline LResult notify(Window w, NotifyHeader* header, uint32_t code) {
  header->from = w;
  header->id = controlId(w);
  header->code = code;
  const Window parent = parentOf(w);
  return parent ? sendMessage(parent, kMsgNotify, static_cast<WParam>(header->id), reinterpret_cast<LParam>(header)) : 0;
}

bool registerControlClass(const char16_t* name, WindowProc proc, uint32_t classStyle = 0);
bool registerStaticClass();
bool registerEditClass();
bool registerMultiLineEditClass();
bool registerComboClass();
bool registerListViewClass();
bool registerRangeClasses();
bool registerTabClass();

}  // namespace plat::controls_impl
