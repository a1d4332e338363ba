// The plug-in's exports: a sample, or a queue-and-pool object, asked for one
// of its interfaces.
#include "sample.h"
#include "sample_queue.h"

extern "C" __attribute__((visibility("default"))) Status CoCreateCastlet(const Guid& iid, void** out) {
  return castlet::createSample(iid, out);
}

extern "C" __attribute__((visibility("default"))) Status CoCreateCastletControl(const Guid& iid, void** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = nullptr;
  auto* queue = new (std::nothrow) castlet::SampleQueue();
  if (queue == nullptr) return plat::E_OUTOFMEMORY;
  const Status st = queue->query(iid, out);
  queue->release();
  return st;
}
