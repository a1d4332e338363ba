// The engine library's exports: the two factories and the test interface.
#include <string>

#include "fronts.h"
#include "plat/file.h"
#include "runtime.h"
#include "zant/engine.h"
#include "zant/test_control.h"

namespace zantsim {
namespace {

class TestControlObj final : public McObject<IZantTestControl> {
 public:
  // Any nonzero engineThread counts as true and zero as false. The runtime's status is returned
  // unchanged.
  Status SetEventThreading(uint32_t engineThread) override { return Runtime::get().setThreading(engineThread != 0); }

  Status LoadScenario(const char* hostPath) override {
    if (hostPath == nullptr) return plat::E_POINTER;
    std::string text;
    // The read is capped at kMaxScenarioBytes and a read failure is returned as it is. The text
    // then takes the same path as LoadScenarioText.
    if (Status s = plat::readWholeFileHost(hostPath, &text, kMaxScenarioBytes); plat::failed(s)) return s;
    return LoadScenarioText(text.data(), static_cast<uint32_t>(text.size()));
  }

  Status LoadScenarioText(const char* xml, uint32_t size) override {
    if (xml == nullptr) return plat::E_POINTER;
    Scenario s;
    std::string error;
    // Parsing happens before the runtime mutex is taken, so a scenario that does not parse never
    // reaches runtime state. The parser's message is stored in lastError_ only on failure, and a
    // later success does not clear it.
    if (Status r = parseScenario(std::string_view(xml, size), &s, &error); plat::failed(r)) {
      lastError_ = error;
      return r;
    }
    Runtime& rt = Runtime::get();
    std::lock_guard lock(rt.mu);
    return rt.loadScenario(s);
  }

  Status ScriptEvent(uint32_t delayMs, uint32_t code, uintptr_t p1, uintptr_t p2) override {
    Runtime& rt = Runtime::get();
    // The event is tagged with the address of scriptOwner_. When it fires it builds its outbox
    // under the runtime mutex and delivers only after the lock is released, so sinks are not
    // called with mu held. The lambda captures only values and fetches the Runtime again, so it
    // does not refer to this object.
    rt.schedule(delayMs, [code, p1, p2] {
      Runtime& r = Runtime::get();
      Outbox out;
      {
        std::lock_guard lock(r.mu);
        r.broadcastLocked(out, code, p1, p2, nullptr);
      }
      r.deliver(std::move(out));
    }, &scriptOwner_);
    return plat::S_OK;
  }

  Status InjectFailure(const char* method, Status result, uint32_t times) override {
    if (method == nullptr) return plat::E_POINTER;
    Runtime::get().injectFailure(method, result, times);
    return plat::S_OK;
  }
  Status ClearFailures() override {
    Runtime::get().clearFailures();
    return plat::S_OK;
  }
  Status WithholdInterface(const Guid& iid, uint32_t withhold) override {
    Runtime::get().withhold(iid, withhold != 0);
    return plat::S_OK;
  }
  // The contract is the same as copyLog below: needed gets length plus one, a null buffer or zero
  // capacity is a size query, and S_FALSE means truncated.
  Status GetCallLog(char* buffer, uint32_t capacity, uint32_t* needed) override {
    std::string log = Runtime::get().callLog();
    if (needed) *needed = static_cast<uint32_t>(log.size() + 1);
    if (buffer == nullptr || capacity == 0) return plat::S_FALSE;
    size_t n = std::min<size_t>(log.size(), capacity - 1);
    log.copy(buffer, n);
    buffer[n] = '\0';
    return n == log.size() ? plat::S_OK : plat::S_FALSE;
  }
  Status ClearCallLog() override {
    Runtime::get().clearCallLog();
    return plat::S_OK;
  }
  Status Pump(uint32_t* ran) override {
    uint32_t n = Runtime::get().pump();
    if (ran) *ran = n;
    return plat::S_OK;
  }
  Status RaiseAlarm(uint32_t kind, const uint32_t* areaCodes, uint32_t count, uint32_t durationMs) override {
    // More than kMaxAreas codes, or a null array with a nonzero count, is refused. A count of zero
    // with a null array is accepted and gives an empty list.
    if (count > kMaxAreas || (count > 0 && areaCodes == nullptr)) return plat::E_INVALIDARG;
    std::vector<uint32_t> areas(areaCodes, areaCodes + count);
    // Every code must fit in 12 bits. One bad code refuses the whole call before the runtime sees
    // any of them.
    for (uint32_t a : areas)
      if (a > 0xFFF) return plat::E_INVALIDARG;
    Runtime::get().raiseAlarm(kind, std::move(areas), durationMs);
    return plat::S_OK;
  }
  Status SetSignalLevel(uint32_t level) override {
    if (level > 100) return plat::E_INVALIDARG;
    Runtime::get().setSignalLevel(level);
    return plat::S_OK;
  }
  Status SetBattery(int32_t level, uint32_t charging) override {
    if (level < 0 || level > 100) return plat::E_INVALIDARG;
    Runtime::get().setBattery(level, charging != 0);
    return plat::S_OK;
  }
  Status SetCAStatus(uint32_t status) override {
    Runtime::get().setCAStatus(status);
    return plat::S_OK;
  }
  Status SetDevicePresent(uint32_t deviceId, uint32_t present) override {
    return Runtime::get().setDevicePresent(deviceId, present != 0);
  }
  Status SetSimulatedMedia(uint32_t on) override {
    Runtime::get().simulatedMedia = on != 0;
    return plat::S_OK;
  }
  // The contract is the same as copyLog below, applied to the caption log.
  Status GetCaptionLog(char* buffer, uint32_t capacity, uint32_t* needed) override {
    std::string log = Runtime::get().captionLog();
    if (needed) *needed = static_cast<uint32_t>(log.size() + 1);
    if (buffer == nullptr || capacity == 0) return plat::S_FALSE;
    size_t n = std::min<size_t>(log.size(), capacity - 1);
    log.copy(buffer, n);
    buffer[n] = '\0';
    return n == log.size() ? plat::S_OK : plat::S_FALSE;
  }
  Status SetReception(uint32_t flowing, int32_t casError) override {
    // flowing may only use bits inside ReceptionFlow::kAll. casError must lie in
    // kCasUnknown..kCasDevice, both ends included.
    if ((flowing & ~ReceptionFlow::kAll) != 0 || casError < watchpost::kCasUnknown || casError > watchpost::kCasDevice)
      return plat::E_INVALIDARG;
    Runtime::get().setReception(flowing, casError);
    return plat::S_OK;
  }
  Status GetReceptionLog(char* buffer, uint32_t capacity, uint32_t* needed) override {
    return copyLog(Runtime::get().receptionLog(), buffer, capacity, needed);
  }
  Status GetSampleFlow(ZantSampleFlow* flow) override {
    if (flow == nullptr) return plat::E_POINTER;
    // The caller must set size to sizeof(ZantSampleFlow) first. Any other size is refused, so a
    // struct of a different size is never written.
    if (flow->size != sizeof(ZantSampleFlow)) return plat::E_INVALIDARG;
    const SampleFlowStats& f = Runtime::get().sampleFlow;
    flow->pushed = f.pushed;
    flow->popped = f.popped;
    flow->guide = f.guide;
    flow->poolEmpty = f.poolEmpty;
    flow->underruns = f.underruns;
    flow->discontinuities = f.discontinuities;
    flow->corrupt = f.corrupt;
    flow->queued = f.queued;
    flow->queuedMs = f.queuedMs;
    return plat::S_OK;
  }
  Status SetBroadcastFolder(const char* hostFolder) override {
    Runtime& rt = Runtime::get();
    std::lock_guard lock(rt.mu);
    // A null folder is passed on as an empty string. The call runs under the runtime mutex.
    return rt.useBroadcastFolder(hostFolder ? std::string(hostFolder) : std::string());
  }

 private:
  // needed always receives the full length plus the terminator, even when nothing is copied. At
  // most capacity-1 characters are copied and always terminated, and S_FALSE means the copy was
  // cut. For example, log "abcd" with capacity 3 gives "ab", needed 5 and S_FALSE.
  static Status copyLog(const std::string& log, char* buffer, uint32_t capacity, uint32_t* needed) {
    if (needed) *needed = static_cast<uint32_t>(log.size() + 1);
    if (buffer == nullptr || capacity == 0) return plat::S_FALSE;
    const size_t n = std::min<size_t>(log.size(), capacity - 1);
    log.copy(buffer, n);
    buffer[n] = '\0';
    return n == log.size() ? plat::S_OK : plat::S_FALSE;
  }
  ~TestControlObj() override = default;
  // Only this member's address is used: it tags the events that ScriptEvent schedules.
  const char scriptOwner_ = 0;
  std::string lastError_;
};

}  // namespace
}  // namespace zantsim

extern "C" {
// Declared here: nothing includes the definitions, callers find them by name.
Status CoCreateZNMediaPlayer(const Guid* iid, void** out);
Status CoCreateZNSourceDeviceManager(const Guid* iid, void** out, uint32_t reserved);
Status ZNGetTestControl(const Guid* iid, void** out);

__attribute__((visibility("default"))) Status CoCreateZNMediaPlayer(const Guid* iid, void** out) {
  return zantsim::createPlayer(iid, out);
}

// The reserved argument is unnamed and never used.
__attribute__((visibility("default"))) Status CoCreateZNSourceDeviceManager(const Guid* iid, void** out, uint32_t) {
  return zantsim::createDeviceManager(iid, out);
}

__attribute__((visibility("default"))) Status ZNGetTestControl(const Guid* iid, void** out) {
  // Both pointers are checked before *out is cleared, so a null iid leaves *out untouched.
  // createPlayer clears *out before it checks iid.
  if (out == nullptr || iid == nullptr) return plat::E_POINTER;
  *out = nullptr;
  // nothrow new turns a failed allocation into E_OUTOFMEMORY, so no exception crosses the C
  // boundary.
  auto* t = new (std::nothrow) zantsim::TestControlObj();
  if (t == nullptr) return plat::E_OUTOFMEMORY;
  Status s = t->query(*iid, out);
  // The reference held since construction is released after query. The object's lifetime then
  // rests on the reference that query gave to the caller.
  t->release();
  return s;
}

}  // extern "C"
