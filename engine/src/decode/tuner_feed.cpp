/*
 * Drives the plug-in's C interface. open() loads the module, resolves its three exports, asks for
 * one device, then creates and opens a tuner with partial delivery on and pacing and looping off.
 * It registers the event trampoline, passing this object as the context. The static onData and
 * onEvent cast that context back and call the stored std::function. The data callback is
 * registered only while deliver(true) is in effect. The destructor undoes these steps in reverse
 * order and frees the tuner through the plug-in's own delete export.
 */
#include "decode/tuner_feed.h"

#include <vector>

namespace zantsim::decode {

namespace {
constexpr char kTunerModuleName[] = "Tapfeed.dll";
constexpr int32_t kFilteredMode = 0;
}  // namespace

std::unique_ptr<TunerFeed> TunerFeed::open(DataFn data, EndFn end, std::string* why) {
  std::unique_ptr<TunerFeed> feed(new TunerFeed());
  plat::Status st = plat::E_FAIL;
  // On any early return below, the partly built feed is destroyed. Its destructor does nothing
  // while tuner_ is still null.
  feed->module_ = plat::loadModule(std::string_view(kTunerModuleName), &st);
  if (!feed->module_) {
    *why = "the file tuner plug-in does not load";
    return nullptr;
  }
  auto detect = feed->module_->function<int32_t (*)(TapfeedDeviceInfo*, int32_t)>("DetectTunerDevice");
  auto create = feed->module_->function<TapfeedTuner* (*)()>("CreateTuner");
  feed->delete_ = feed->module_->function<TapfeedTuner* (*)(TapfeedTuner*)>("DeleteTuner");
  if (!detect || !create || !feed->delete_) {
    *why = "the file tuner plug-in lacks its exports";
    return nullptr;
  }
  TapfeedDeviceInfo info{};
  // Only the first device is asked for and used.
  if (detect(&info, 1) < 1) {
    *why = "the file tuner reports no device";
    return nullptr;
  }
  feed->tuner_ = create();
  if (!feed->tuner_) {
    *why = "the file tuner could not be created";
    return nullptr;
  }
  if (feed->tuner_->ops->open(feed->tuner_, &info, kFilteredMode) != kTapfeedOk) {
    *why = "the file tuner does not open";
    return nullptr;
  }
  feed->data_ = std::move(data);
  feed->end_ = std::move(end);
  int32_t on = 1;
  int32_t off = 0;
  feed->setParam(kTapfeedParamPartialDelivery, &on, sizeof on);
  feed->setParam(kTapfeedParamPacing, &off, sizeof off);
  feed->setParam(kTapfeedParamLoop, &off, sizeof off);
  // The event callback stays registered from here until the tuner is closed, whether or not data
  // delivery is on.
  feed->setParam(kTapfeedParamEventCallback, reinterpret_cast<void*>(&TunerFeed::onEvent),
                 reinterpret_cast<uintptr_t>(feed.get()));
  return feed;
}

TunerFeed::~TunerFeed() {
  if (!tuner_) return;
  deliver(false);
  // Untunes only after a tune() that succeeded.
  if (tuned_) tuner_->ops->untune(tuner_);
  tuner_->ops->close(tuner_);
  delete_(tuner_);
}

int32_t TunerFeed::setParam(uint32_t id, void* value, uintptr_t extra) {
  TapfeedParam p{id, 0, value, extra};
  return tuner_->ops->setParam(tuner_, &p);
}

plat::Status TunerFeed::tune(const std::u16string& devicePath) {
  // The path plus its terminating zero must fit the ABI buffer. With a capacity of 260, at most
  // 259 characters are accepted.
  if (devicePath.empty() || devicePath.size() >= kTapfeedPathCapacity) return plat::E_INVALIDARG;
  std::vector<char16_t> path(devicePath.begin(), devicePath.end());
  path.push_back(0);
  TapfeedTuneRequest request{0, 0, path.data(), 0, 0};
  const int32_t r = tuner_->ops->tune(tuner_, &request, nullptr);
  // Keeps a missing file apart from other tune failures.
  if (r == kTapfeedNoFile) return plat::E_FILE_NOT_FOUND;
  if (r != kTapfeedOk) return plat::E_FAIL;
  tuned_ = true;
  return plat::S_OK;
}

// Passes this object as the callback's context, so the object must outlive any delivery that is
// still on.
void TunerFeed::deliver(bool on) {
  setParam(kTapfeedParamDataCallback, on ? reinterpret_cast<void*>(&TunerFeed::onData) : nullptr,
           reinterpret_cast<uintptr_t>(this));
}

plat::Status TunerFeed::addPid(uint16_t pid) {
  TapfeedPidRequest r{0, pid, 0};
  return tuner_->ops->addPid(tuner_, &r) == kTapfeedOk ? plat::S_OK : plat::E_FAIL;
}

plat::Status TunerFeed::removePid(uint16_t pid) {
  TapfeedPidRequest r{0, pid, 0};
  return tuner_->ops->removePid(tuner_, &r) == kTapfeedOk ? plat::S_OK : plat::E_FAIL;
}

plat::Status TunerFeed::seek(uint64_t ms) {
  return setParam(kTapfeedParamPosition, &ms, sizeof ms) == kTapfeedOk ? plat::S_OK : plat::E_FAIL;
}

uint64_t TunerFeed::positionMs() {
  uint64_t ms = 0;
  TapfeedParam p{kTapfeedParamPosition, 0, &ms, sizeof ms};
  // A failed query also returns 0, which looks the same as a position at the start.
  if (tuner_->ops->getParam(tuner_, &p) != kTapfeedOk) return 0;
  return ms;
}

void TunerFeed::setLoop(bool on) {
  int32_t value = on ? 1 : 0;
  setParam(kTapfeedParamLoop, &value, sizeof value);
}

void TunerFeed::setPacing(bool on) {
  int32_t value = on ? 1 : 0;
  setParam(kTapfeedParamPacing, &value, sizeof value);
}

uint64_t TunerFeed::durationMs() {
  uint64_t d = 0;
  TapfeedParam p{kTapfeedParamDuration, 0, &d, sizeof d};
  if (tuner_->ops->getParam(tuner_, &p) != kTapfeedOk) return 0;
  return d;
}

// The count returned is what the tuner treats as taken; the rest is offered again later.
int32_t TunerFeed::onData(void* context, const uint8_t* data, uint32_t length) {
  auto* self = static_cast<TunerFeed*>(context);
  return static_cast<int32_t>(self->data_(data, length));
}

// Only end-of-file acts. An empty EndFn is allowed and is skipped.
intptr_t TunerFeed::onEvent(void* context, uint32_t code, uintptr_t, uintptr_t) {
  auto* self = static_cast<TunerFeed*>(context);
  if (code == kTapfeedEventEndOfFile && self->end_) self->end_();
  return 0;
}

}  // namespace zantsim::decode
