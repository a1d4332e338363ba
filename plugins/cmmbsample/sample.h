// The media sample and the pooled buffer of the Castlet plug-in.
//
// A sample keeps its own copy of the bytes until a buffer is attached; from
// then on its data is the buffer's, and the buffer stays marked in use until
// the sample lets go of it (another buffer attached, or the sample destroyed),
// which is what returns the buffer to its pool.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "zant/castlet.h"

namespace castlet {

class Buffer final : public McObject<ICastletBuffer> {
 public:
  Status SetCapacity(uint32_t size, uint32_t allocate) override;
  Status Lock() override;
  Status Unlock() override;
  Status IsInUse(uint32_t* out) override;
  Status GetCapacity(uint32_t* out) override;
  Status GetBuffer(uint8_t** out) override;
  Status GetLength(uint32_t* out) override;
  Status SetData(const uint8_t* bytes, uint32_t length) override;

  // Marks the buffer in use when it is free; false when it was already lent.
  bool tryLend();
  bool inUse() const { return inUse_.load(std::memory_order_acquire) != 0; }
  // Bytes of the block actually allocated (0 before the first allocation).
  uint32_t allocated() const { return allocated_; }

 private:
  ~Buffer() override = default;
  bool allocate(uint32_t size);

  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t allocated_ = 0;  // the size of data_, which may lag a raised capacity
  // Written by the thread that lends the buffer and by the one whose sample
  // lets go of it; acquire/release order the data between them.
  std::atomic<uint32_t> inUse_{0};
};

class Sample final
    : public McObject<ICastletSample, ICastletSampleDump, ICastletSampleLimit, ICastletBufferAttach> {
 public:
  // ICastletSample
  Status GetPointer(uint8_t** out) override;
  Status GetLength(uint32_t* out) override;
  Status GetType(uint32_t* out) override;
  Status GetDiscontinuity(uint32_t* out) override;
  Status GetCA(uint32_t* out) override;
  Status Reserved() override;
  Status SetData(const uint8_t* bytes, uint32_t length) override;
  Status SetType(uint32_t type) override;
  Status SetDiscontinuity(uint32_t flag) override;
  Status SetCA(uint32_t mode) override;
  // ICastletSampleDump
  Status GetTypeName(char* text, uint32_t capacity) override;
  Status GetCAName(char* text, uint32_t capacity) override;
  Status Dump(char* text, uint32_t capacity) override;
  Status DumpBytes(uint32_t count, char* text, uint32_t capacity) override;
  // ICastletSampleLimit
  Status GetMaxLength(uint32_t* out) override;
  Status SetMaxLength(uint32_t length) override;
  // ICastletBufferAttach
  Status AttachBuffer(IMcUnknown* buffer) override;

  // The attached buffer, without a reference (null when none; tests).
  ICastletBuffer* attachedBuffer() const { return buffer_.get(); }

 private:
  ~Sample() override;
  void detachBuffer();

  std::unique_ptr<uint8_t[]> own_;
  uint32_t ownLength_ = 0;
  uint32_t maxLength_ = kDefaultMaxLength;
  uint32_t discontinuity_ = 0;
  uint32_t type_ = kTypeUnknown;
  uint32_t ca_ = kCaUnknown;
  McPtr<ICastletBuffer> buffer_;
};

// The name of a data type or CA mode; null for a value outside the table.
const char* typeName(uint32_t type);
const char* caName(uint32_t mode);

// Creates a sample and asks it for iid (the factory's work, shared with the pool).
Status createSample(const Guid& iid, void** out);

}  // namespace castlet
