// Registration of the standard control classes.
#include "dialog/control_state.h"

namespace plat {
namespace controls_impl {

// An already registered name counts as success, and a failed registerClass still returns true when
// the name is registered afterwards, so calling this again, or from two places, reports success.
bool registerControlClass(const char16_t* name, WindowProc proc, uint32_t classStyle) {
  if (isClassRegistered(name)) return true;
  WindowClass c;
  c.name = name;
  c.style = classStyle;
  c.proc = std::move(proc);
  return registerClass(c) || isClassRegistered(name);
}

}  // namespace controls_impl

bool registerStandardControls() {
  using namespace controls_impl;
  // Stops at the first class that fails to register, and the whole call returns false.
  return registerButtonClass() && registerStaticClass() && registerEditClass() && registerMultiLineEditClass() && registerComboClass() &&
         registerListViewClass() && registerRangeClasses() && registerTabClass();
}

}  // namespace plat
