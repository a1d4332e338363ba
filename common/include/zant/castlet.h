// The CMMB media sample plug-in ("Castlet.dll"): media samples, pooled
// buffers and a bounded sample queue for the engine's CMMB data path.
//
// A sample is a block of CMMB data with its data type, CA mode and
// discontinuity flag; it holds its own copy of the bytes, or is backed by a
// buffer lent from a pool. The queue-and-pool object is a bounded first-in
// first-out queue of samples (a producer thread pushes, a consumer pops)
// together with the pool that hands out buffer-backed samples.
//
// Typical use on the engine side:
//
//   ICastletSamplePool* pool;                        // CoCreateCastletControl
//   pool->SetBufferSize(188); pool->Commit();        // 20 buffers of 188 bytes
//   ICastletSample* s; pool->GetSample(&s);          // E_FAIL while all are lent
//   s->SetData(bytes, n); s->SetType(castlet::kTypeService);
//   pool->Push(s); s->Release();                     // the queue holds its own reference
//   ... consumer: pool->Pop(&s) (S_FALSE when empty), read, s->Release()
//   (the buffer returns to the pool when the last reference to the sample goes)
//
// Threads: every queue and pool operation may be called from any thread. A
// full queue in mode 1 blocks Push until a Pop or Flush. Samples and buffers
// have no lock of their own: fill a sample before it is queued.
// Texts are narrow (ASCII); capacities count chars including the NUL.
#pragma once
#include <cstdint>

#include "vexo/mc.h"

namespace castlet {

// Sample data types, as the dump names them: MT_Unknown, MT_TS0, MT_ESG,
// MT_SERVICE, MT_EMM, MT_SBC. Other values are stored and passed on as given.
inline constexpr uint32_t kTypeUnknown = 0;
inline constexpr uint32_t kTypeTs0 = 1;
inline constexpr uint32_t kTypeEsg = 2;
inline constexpr uint32_t kTypeService = 3;  // counts 1000 ms of queued duration
inline constexpr uint32_t kTypeEmm = 4;
inline constexpr uint32_t kTypeSbc = 5;

// CA modes: MCA_Unknown, MCA_Free, MCA_FTA, MCA_Scramble.
inline constexpr uint32_t kCaUnknown = 0;
inline constexpr uint32_t kCaFree = 1;
inline constexpr uint32_t kCaFta = 2;
inline constexpr uint32_t kCaScramble = 3;

// Queue modes: a full queue refuses (Push gives E_FAIL) or blocks the
// producer until a Pop or a Flush. Any other mode queues beyond the maximum.
inline constexpr uint32_t kModeRefuse = 0;
inline constexpr uint32_t kModeBlock = 1;

inline constexpr uint32_t kDefaultMaxLength = 65536;  // own copy of a new sample
inline constexpr uint32_t kDefaultMaxCount = 20;      // queue length and pool size
inline constexpr uint32_t kServiceSampleMs = 1000;    // duration of one MT_SERVICE sample

}  // namespace castlet

// A block of CMMB data. Its bytes are the attached buffer's when one is
// attached, else its own copy.
class ICastletSample : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{59A6402F-CE7D-47A2-B53A-79FC8C487462}");
  // Every getter: E_INVALIDARG for a null out pointer.
  /*3*/ virtual Status GetPointer(uint8_t** out) = 0;
  /*4*/ virtual Status GetLength(uint32_t* out) = 0;
  /*5*/ virtual Status GetType(uint32_t* out) = 0;
  /*6*/ virtual Status GetDiscontinuity(uint32_t* out) = 0;
  /*7*/ virtual Status GetCA(uint32_t* out) = 0;
  /*8*/ virtual Status Reserved() = 0;  // E_NOTIMPL
  // Null bytes or length 0: E_INVALIDARG. With a buffer attached, the
  // buffer's SetData (E_INVALIDARG above its capacity). Otherwise keeps a copy
  // of at most the maximum length (the rest is dropped); E_OUTOFMEMORY leaves
  // the sample empty.
  /*9*/ virtual Status SetData(const uint8_t* bytes, uint32_t length) = 0;
  /*10*/ virtual Status SetType(uint32_t type) = 0;
  /*11*/ virtual Status SetDiscontinuity(uint32_t flag) = 0;
  /*12*/ virtual Status SetCA(uint32_t mode) = 0;

 protected:
  ~ICastletSample() = default;
};

// Diagnostic texts of a sample. Nothing is written past the capacity.
class ICastletSampleDump : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{00028831-FAE9-4EE6-82FF-D09A0AEDFDE3}");
  // The name of the type / CA mode: E_INVALIDARG for a null text, a capacity
  // of 0 or too small for the name and its NUL; E_FAIL for an unnamed value.
  /*3*/ virtual Status GetTypeName(char* text, uint32_t capacity) = 0;
  /*4*/ virtual Status GetCAName(char* text, uint32_t capacity) = 0;
  // "m_pDataBuff:0x<16 hex digits>, m_nDataLen:<n>[(discontinue)] type:<name> CA:<name>"
  // (own data pointer and length; an unnamed type or CA mode prints its
  // number). Cut to the capacity (S_FALSE when cut); E_INVALIDARG for a null
  // text or a capacity of 0.
  /*5*/ virtual Status Dump(char* text, uint32_t capacity) = 0;
  // "%.2x " for each of the first min(count, own length) own bytes, cut to
  // the capacity (S_FALSE when cut); E_POINTER without own data.
  /*6*/ virtual Status DumpBytes(uint32_t count, char* text, uint32_t capacity) = 0;

 protected:
  ~ICastletSampleDump() = default;
};

class ICastletSampleLimit : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{782718F4-4625-4209-BB72-E2CAB90EA76D}");
  // The attached buffer's capacity, else the maximum length of the own copy.
  /*3*/ virtual Status GetMaxLength(uint32_t* out) = 0;
  // 0: E_INVALIDARG; with a buffer attached: E_UNEXPECTED.
  /*4*/ virtual Status SetMaxLength(uint32_t length) = 0;

 protected:
  ~ICastletSampleLimit() = default;
};

class ICastletBufferAttach : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{93B4CF14-9586-4D35-B3E7-E873CFC4D6E4}");
  // Backs the sample by the buffer (any interface of a buffer object): marks
  // it in use and drops the own copy. A previously attached buffer is marked
  // free and released. Null: E_INVALIDARG; not a buffer: E_NOINTERFACE (the
  // sample keeps what it had).
  /*3*/ virtual Status AttachBuffer(IMcUnknown* buffer) = 0;

 protected:
  ~ICastletBufferAttach() = default;
};

// A fixed-capacity byte buffer with an in-use mark (lent to a sample).
class ICastletBuffer : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{3A3D1E14-C84F-46C7-81FA-80735CE51523}");
  // Size 0: E_INVALIDARG. Empties the buffer and sets the capacity; with
  // allocate non-zero the block is allocated now (E_OUTOFMEMORY), else when
  // data is next set if the block is smaller than the capacity.
  /*3*/ virtual Status SetCapacity(uint32_t size, uint32_t allocate) = 0;
  /*4*/ virtual Status Lock() = 0;    // in use
  /*5*/ virtual Status Unlock() = 0;  // free
  /*6*/ virtual Status IsInUse(uint32_t* out) = 0;
  /*7*/ virtual Status GetCapacity(uint32_t* out) = 0;
  /*8*/ virtual Status GetBuffer(uint8_t** out) = 0;
  /*9*/ virtual Status GetLength(uint32_t* out) = 0;
  // Null or 0, or above the capacity: E_INVALIDARG; not in use: E_FAIL.
  /*10*/ virtual Status SetData(const uint8_t* bytes, uint32_t length) = 0;

 protected:
  ~ICastletBuffer() = default;
};

// A bounded first-in first-out queue of samples.
class ICastletSampleQueue : public IMcUnknown {
 public:
  static constexpr Guid iid = plat::guidLiteral("{148CC80A-131F-4D49-AB66-7DDCD13BE4A8}");
  // 0: no limit (and a pool that Commit does not fill).
  /*3*/ virtual Status SetMaxCount(uint32_t count) = 0;
  // Queues a reference to the sample. E_INVALIDARG for a null sample or one
  // without data; a full queue: E_FAIL in mode 0, waits in mode 1. S_FALSE
  // when a Flush came first: the sample is dropped (once per Flush).
  /*4*/ virtual Status Push(ICastletSample* sample) = 0;
  // The head, with a reference for the caller; S_FALSE and null when empty.
  /*5*/ virtual Status Peek(ICastletSample** out) = 0;
  // Takes the head off (out may be null: the sample is released).
  /*6*/ virtual Status Pop(ICastletSample** out) = 0;
  // Drops every queued sample and wakes a blocked producer.
  /*7*/ virtual Status Flush() = 0;
  /*8*/ virtual Status GetCount(uint32_t* out) = 0;
  // The index-th sample from the head; S_FALSE and null out of range.
  /*9*/ virtual Status GetAt(uint32_t index, ICastletSample** out) = 0;
  /*10*/ virtual Status SetMode(uint32_t mode) = 0;
  /*11*/ virtual Status GetMode(uint32_t* out) = 0;
  // 1000 ms for each queued MT_SERVICE sample.
  /*12*/ virtual Status GetQueuedDuration(uint32_t* ms) = 0;
  /*13*/ virtual Status GetMaxCount(uint32_t* out) = 0;

 protected:
  ~ICastletSampleQueue() = default;
};

// The queue's operations, then the pool's. The queue-and-pool object answers
// both identifiers with this one interface.
class ICastletSamplePool : public ICastletSampleQueue {
 public:
  static constexpr Guid iid = plat::guidLiteral("{5AB253C2-5AA3-4D12-8FD7-96D647500FE2}");
  // Capacity of the buffers the pool creates from now on; 0: E_INVALIDARG.
  /*14*/ virtual Status SetBufferSize(uint32_t size) = 0;
  // A new sample backed by a free pooled buffer (a new buffer is added while
  // the pool holds fewer than the maximum count). E_FAIL when every buffer is
  // lent and the pool is full, or no buffer size is set.
  /*15*/ virtual Status GetSample(ICastletSample** out) = 0;
  // Fills an empty pool with the maximum count of buffers, allocated now.
  // S_FALSE when the pool already holds buffers or the maximum count is 0.
  /*16*/ virtual Status Commit() = 0;

 protected:
  ~ICastletSamplePool() = default;
};

extern "C" {
// Create a sample / a queue-and-pool object and ask it for the interface
// iid. A null out: E_INVALIDARG (otherwise *out is set to null first); an
// unknown identifier: E_NOINTERFACE; E_OUTOFMEMORY. The plug-in's exports;
// callers load the module by name and look them up.
Status CoCreateCastlet(const Guid& iid, void** out);
Status CoCreateCastletControl(const Guid& iid, void** out);
using CastletCreateFn = Status (*)(const Guid& iid, void** out);
inline constexpr char kCastletCreateExport[] = "CoCreateCastlet";
inline constexpr char kCastletControlCreateExport[] = "CoCreateCastletControl";
inline constexpr char kCastletModuleName[] = "Castlet.dll";
}
