// The base of every object the simulated engine hands out, and the entry
// macro of its methods. Both reach the engine's test hooks (call log,
// injected failures, withheld interfaces) through two functions, so the data
// objects do not depend on the runtime that owns them: the runtime includes
// the objects, never the other way round.
#pragma once
#include <optional>

#include "vexo/collection.h"
#include "vexo/mc.h"
#include "zant/engine.h"

namespace zantsim {

// Records the call in the log; the injected result when a failure is armed.
std::optional<Status> enterHook(const char* method);
// Whether a test withholds the interface from every engine object.
bool withheldHook(const Guid& iid);

// Logs the call and returns an injected failure when one is armed.
#define ZSIM_ENTER(name)                                                   \
  do {                                                                     \
    if (auto injected_ = ::zantsim::enterHook(name)) return *injected_;    \
  } while (0)

// The enumerations the engine's objects hand out.
using ZantEnumObj = McCollection<IZantEnum>;
inline ZantEnumObj* newEnum() { return ZantEnumObj::create(IZantEnum::iid, plat::E_POINTER); }

// Base of every engine object: answers its interfaces unless a test withholds one.
template <class... Is>
class SimObject : public McObject<Is...> {
 protected:
  bool answers(const Guid& iid) override { return !withheldHook(iid); }
  Status queryExtra(const Guid&, void**) override { return plat::E_NOINTERFACE; }
};

}  // namespace zantsim
