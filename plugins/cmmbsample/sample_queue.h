// The queue-and-pool object of the Castlet plug-in: a bounded first-in
// first-out queue of samples shared by a producer and a consumer thread, and
// a pool of buffers lent to the samples it hands out.
//
// Every access to the list and to the pool takes the lock; the not-full event
// is the only waiting point (a producer in mode 1 waits on it outside the
// lock and checks the count again under the lock when it wakes). Samples are
// released outside the lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/sync.h"
#include "sample.h"
#include "zant/castlet.h"

namespace castlet {

class SampleQueue final : public McObject<ICastletSamplePool> {
 public:
  SampleQueue();

  // ICastletSampleQueue
  Status SetMaxCount(uint32_t count) override;
  Status Push(ICastletSample* sample) override;
  Status Peek(ICastletSample** out) override;
  Status Pop(ICastletSample** out) override;
  Status Flush() override;
  Status GetCount(uint32_t* out) override;
  Status GetAt(uint32_t index, ICastletSample** out) override;
  Status SetMode(uint32_t mode) override;
  Status GetMode(uint32_t* out) override;
  Status GetQueuedDuration(uint32_t* ms) override;
  Status GetMaxCount(uint32_t* out) override;
  // ICastletSamplePool
  Status SetBufferSize(uint32_t size) override;
  Status GetSample(ICastletSample** out) override;
  Status Commit() override;

  // The not-full event's name and the number of pooled buffers (tests).
  const std::string& eventName() const { return notFull_->name(); }
  size_t pooledBuffers();

 protected:
  // The pool interface begins with the queue's operations: the queue's
  // identifier is answered with the same interface.
  Status queryExtra(const Guid& iid, void** out) override;

 private:
  struct Node {
    ICastletSample* sample;  // a reference
    Node* next;
  };
  ~SampleQueue() override;

  bool fullLocked() const { return maxCount_ > 0 && count_ >= maxCount_; }
  Node* nodeAtLocked(uint32_t index) const;
  // Detaches every node; the caller releases them outside the lock.
  Node* takeAllLocked();
  static void releaseNodes(Node* list);
  // Puts a buffer in the first empty entry, growing the array when there is none.
  Status addToPoolLocked(McPtr<Buffer> buffer);

  plat::CriticalSection lock_;
  std::shared_ptr<plat::NamedEvent> notFull_;  // manual reset, created set
  uint32_t maxCount_ = kDefaultMaxCount;
  uint32_t mode_ = kModeBlock;
  bool flushed_ = false;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint32_t count_ = 0;
  uint32_t bufferSize_ = 0;
  std::vector<McPtr<Buffer>> pool_;  // entries may be empty
};

}  // namespace castlet
