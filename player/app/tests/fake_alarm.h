// Engine-side objects of an emergency alarm for the main window's tests,
// answering as the engine's own alarm objects do (area codes by capacity,
// texts through the engine's in/out copy rule).
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "vexo/mc.h"
#include "zant/engine.h"

namespace tunora::mainwnd::testing {

// An enumerator over a fixed list, as the engine's enumerators behave.
class FakeEnum final : public McObject<IZantEnum> {
 public:
  explicit FakeEnum(std::vector<IMcUnknown*> items) : items_(std::move(items)) {
    for (IMcUnknown* i : items_) i->AddRef();
  }
  Status Clone(IZantEnum**) override { return plat::E_NOTIMPL; }
  Status Next(uint32_t count, IMcUnknown** items, uint32_t* fetched) override {
    uint32_t n = 0;
    while (n < count && next_ < items_.size()) {
      items[n] = items_[next_++];
      items[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? plat::S_OK : plat::S_FALSE;
  }
  Status Reset() override {
    next_ = 0;
    return plat::S_OK;
  }
  Status Skip(uint32_t count) override {
    next_ = std::min(items_.size(), next_ + count);
    return plat::S_OK;
  }
  Status GetCount(uint32_t* count) override {
    *count = static_cast<uint32_t>(items_.size());
    return plat::S_OK;
  }

 private:
  ~FakeEnum() override {
    for (IMcUnknown* i : items_) i->Release();
  }
  std::vector<IMcUnknown*> items_;
  size_t next_ = 0;
};

// One alarm text, answered through the engine's own in/out copy rule.
class FakeAlarmMessage final : public McObject<IZantAlarmMessage> {
 public:
  explicit FakeAlarmMessage(std::u16string text) : text_(std::move(text)) {}
  Status GetText(uint32_t index, char16_t* buffer, uint32_t* length) override {
    if (index != 0) return plat::E_INVALIDARG;
    return zant::copyTextInOut(text_, buffer, length);
  }

 private:
  ~FakeAlarmMessage() override = default;
  std::u16string text_;
};

// The alarm object as the engine hands it over (see its AlarmObj).
class FakeAlarm final : public McObject<IZantEmergencyAlarm> {
 public:
  FakeAlarm(uint32_t id, bool active, uint32_t type, uint32_t kind, std::vector<uint32_t> areas,
            std::vector<std::u16string> texts)
      : id_(id), active_(active), type_(type), kind_(kind), areas_(std::move(areas)), texts_(std::move(texts)) {}
  Status GetId(uint32_t* id, uint32_t) override {
    *id = id_;
    return plat::S_OK;
  }
  Status IsActive(uint32_t* active) override {
    *active = active_ ? 1 : 0;
    return plat::S_OK;
  }
  Status GetType(uint32_t* type) override {
    *type = type_;
    return plat::S_OK;
  }
  Status GetAreaCodes(uint32_t* codes, uint32_t* count) override {
    if (!codes) {
      *count = static_cast<uint32_t>(areas_.size());
      return plat::S_OK;
    }
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(areas_.size()));
    for (uint32_t i = 0; i < n; ++i) codes[i] = areas_[i];
    *count = n;
    return n == areas_.size() ? plat::S_OK : plat::S_FALSE;
  }
  Status GetKind(uint32_t* category, uint32_t* kind) override {
    if (category) *category = 1;
    if (kind) *kind = kind_;
    return plat::S_OK;
  }
  Status GetMessages(IZantEnum** out, uint32_t) override {
    std::vector<IMcUnknown*> items;
    for (const auto& t : texts_) {
      auto* m = new FakeAlarmMessage(t);
      items.push_back(m->exposed());
    }
    auto* list = new FakeEnum(items);
    for (IMcUnknown* i : items) i->Release();
    *out = list->exposed();
    return plat::S_OK;
  }

 private:
  ~FakeAlarm() override = default;
  uint32_t id_;
  bool active_;
  uint32_t type_, kind_;
  std::vector<uint32_t> areas_;
  std::vector<std::u16string> texts_;
};

}  // namespace tunora::mainwnd::testing
