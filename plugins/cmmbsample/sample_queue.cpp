#include "sample_queue.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>

#include "plat/clock.h"

namespace castlet {

namespace {

// The not-full event's name: the tick count and the object's address make it
// the object's own. The address is written in full, so two objects never
// share the event.
std::string notFullEventName(const void* object) {
  char name[128];
  std::snprintf(name, sizeof name, "event_control_mode_block_{59739834-8035-4c81-AC40-6E6DB77423B3}_%" PRIu32 "_%" PRIxPTR,
                static_cast<uint32_t>(plat::tickCount()), reinterpret_cast<uintptr_t>(object));
  return name;
}

}  // namespace

SampleQueue::SampleQueue()
    : notFull_(plat::NamedEvent::open(notFullEventName(this), plat::Event::Reset::Manual, true)) {}

SampleQueue::~SampleQueue() {
  {
    std::lock_guard l(lock_);
    pool_.clear();
  }
  notFull_->event().set();
  Flush();
}

Status SampleQueue::queryExtra(const Guid& iid, void** out) {
  if (iid == ICastletSampleQueue::iid) return exposeInterface(static_cast<ICastletSampleQueue*>(exposed()), out);
  return plat::E_NOINTERFACE;
}

SampleQueue::Node* SampleQueue::nodeAtLocked(uint32_t index) const {
  Node* node = head_;
  for (uint32_t i = 0; node != nullptr && i < index; ++i) node = node->next;
  return node;
}

SampleQueue::Node* SampleQueue::takeAllLocked() {
  Node* list = head_;
  head_ = tail_ = nullptr;
  count_ = 0;
  return list;
}

void SampleQueue::releaseNodes(Node* list) {
  while (list != nullptr) {
    Node* next = list->next;
    list->sample->Release();
    delete list;
    list = next;
  }
}

Status SampleQueue::SetMaxCount(uint32_t count) {
  std::lock_guard l(lock_);
  maxCount_ = count;
  // A raised limit lets a waiting producer look again.
  if (fullLocked()) notFull_->event().reset();
  else notFull_->event().set();
  return plat::S_OK;
}

Status SampleQueue::Push(ICastletSample* sample) {
  if (sample == nullptr) return plat::E_INVALIDARG;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  if (plat::failed(sample->GetPointer(&data)) || data == nullptr) return plat::E_INVALIDARG;
  if (plat::failed(sample->GetLength(&length)) || length == 0) return plat::E_INVALIDARG;

  void* raw = nullptr;
  const Status st = sample->QueryInterface(ICastletSample::iid, &raw);
  if (plat::failed(st)) return st;
  if (raw == nullptr) return plat::E_NOINTERFACE;
  auto* node = new (std::nothrow) Node{static_cast<ICastletSample*>(raw), nullptr};
  if (node == nullptr) {
    static_cast<ICastletSample*>(raw)->Release();
    return plat::E_OUTOFMEMORY;
  }

  std::unique_lock l(lock_);
  for (;;) {
    if (flushed_) {
      // The first push after a flush is dropped: it belonged to the data
      // before the flush.
      flushed_ = false;
      l.unlock();
      releaseNodes(node);
      return plat::S_FALSE;
    }
    if (!fullLocked() || (mode_ != kModeRefuse && mode_ != kModeBlock)) break;
    if (mode_ == kModeRefuse) {
      l.unlock();
      releaseNodes(node);
      return plat::E_FAIL;
    }
    // Wait outside the lock, then look again: another producer woken by the
    // same Pop may have taken the room.
    notFull_->event().reset();
    l.unlock();
    notFull_->event().wait();
    l.lock();
  }
  if (tail_ != nullptr) tail_->next = node;
  else head_ = node;
  tail_ = node;
  ++count_;
  if (fullLocked()) notFull_->event().reset();
  return plat::S_OK;
}

Status SampleQueue::Peek(ICastletSample** out) { return GetAt(0, out); }

Status SampleQueue::GetAt(uint32_t index, ICastletSample** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  Node* node = nodeAtLocked(index);
  if (node == nullptr) {
    *out = nullptr;
    return plat::S_FALSE;
  }
  node->sample->AddRef();
  *out = node->sample;
  return plat::S_OK;
}

Status SampleQueue::Pop(ICastletSample** out) {
  Node* node;
  {
    std::lock_guard l(lock_);
    node = head_;
    if (node != nullptr) {
      head_ = node->next;
      if (head_ == nullptr) tail_ = nullptr;
      --count_;
      node->next = nullptr;
      notFull_->event().set();
    }
  }
  if (node == nullptr) {
    if (out != nullptr) *out = nullptr;
    return plat::S_FALSE;
  }
  if (out != nullptr) {
    *out = node->sample;  // the node's reference goes to the caller
    delete node;
  } else {
    releaseNodes(node);
  }
  return plat::S_OK;
}

Status SampleQueue::Flush() {
  Node* list;
  {
    std::lock_guard l(lock_);
    flushed_ = true;
    list = takeAllLocked();
    notFull_->event().set();
  }
  releaseNodes(list);
  return plat::S_OK;
}

Status SampleQueue::GetCount(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  *out = count_;
  return plat::S_OK;
}

Status SampleQueue::SetMode(uint32_t mode) {
  std::lock_guard l(lock_);
  mode_ = mode;
  // A producer waiting under the old mode looks again under the new one.
  notFull_->event().set();
  return plat::S_OK;
}

Status SampleQueue::GetMode(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  *out = mode_;
  return plat::S_OK;
}

Status SampleQueue::GetQueuedDuration(uint32_t* ms) {
  if (ms == nullptr) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  uint32_t total = 0;
  for (Node* node = head_; node != nullptr; node = node->next) {
    uint32_t type = kTypeUnknown;
    if (plat::succeeded(node->sample->GetType(&type)) && type == kTypeService) total += kServiceSampleMs;
  }
  *ms = total;
  return plat::S_OK;
}

Status SampleQueue::GetMaxCount(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  *out = maxCount_;
  return plat::S_OK;
}

Status SampleQueue::SetBufferSize(uint32_t size) {
  if (size == 0) return plat::E_INVALIDARG;
  std::lock_guard l(lock_);
  bufferSize_ = size;
  return plat::S_OK;
}

Status SampleQueue::addToPoolLocked(McPtr<Buffer> buffer) {
  for (auto& entry : pool_) {
    if (!entry) {
      entry = std::move(buffer);
      return plat::S_OK;
    }
  }
  // Grows by three entries at a time up to the maximum count. A pool that
  // already holds the limit or more (the limit was lowered) stays as it is.
  const size_t length = pool_.size();
  const size_t target = maxCount_ == 0 ? length + 3 : std::min<size_t>(maxCount_, length + 3);
  if (target <= length) return plat::E_FAIL;
  try {
    pool_.resize(target);
  } catch (const std::bad_alloc&) {
    return plat::E_OUTOFMEMORY;
  }
  pool_[length] = std::move(buffer);
  return plat::S_OK;
}

size_t SampleQueue::pooledBuffers() {
  std::lock_guard l(lock_);
  return static_cast<size_t>(std::count_if(pool_.begin(), pool_.end(), [](const McPtr<Buffer>& b) { return bool(b); }));
}

Status SampleQueue::Commit() {
  std::lock_guard l(lock_);
  if (maxCount_ == 0) return plat::S_FALSE;
  if (std::any_of(pool_.begin(), pool_.end(), [](const McPtr<Buffer>& b) { return bool(b); })) return plat::S_FALSE;
  for (uint32_t i = 0; i < maxCount_; ++i) {
    auto buffer = McPtr<Buffer>::adopt(new (std::nothrow) Buffer());
    if (!buffer) return plat::E_OUTOFMEMORY;
    Status st = buffer->SetCapacity(bufferSize_, 1);
    if (plat::failed(st)) return st;
    st = addToPoolLocked(std::move(buffer));
    if (plat::failed(st)) return st;
  }
  return plat::S_OK;
}

Status SampleQueue::GetSample(ICastletSample** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = nullptr;
  McPtr<Buffer> lent;
  {
    // Finding a free buffer and marking it lent are one step under the lock,
    // so two consumers never get the same buffer.
    std::lock_guard l(lock_);
    for (auto& entry : pool_) {
      if (entry && entry->tryLend()) {
        lent = entry;
        break;
      }
    }
    if (!lent) {
      if (bufferSize_ == 0) return plat::E_FAIL;
      auto fresh = McPtr<Buffer>::adopt(new (std::nothrow) Buffer());
      if (!fresh) return plat::E_OUTOFMEMORY;
      fresh->SetCapacity(bufferSize_, 0);  // the block comes with the first data
      fresh->tryLend();
      const Status st = addToPoolLocked(fresh);
      if (plat::failed(st)) return st == plat::E_OUTOFMEMORY ? st : plat::E_FAIL;
      lent = std::move(fresh);
    }
  }
  auto sample = McPtr<Sample>::adopt(new (std::nothrow) Sample());
  Status st = sample ? sample->AttachBuffer(lent->identity()) : plat::E_OUTOFMEMORY;
  if (plat::failed(st)) {
    lent->Unlock();
    return st;
  }
  return sample->query(ICastletSample::iid, reinterpret_cast<void**>(out));
}

}  // namespace castlet
