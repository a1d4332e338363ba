// The CMMB sample plug-in: factories, samples and their dumps, buffers, the
// bounded queue in its modes and the buffer pool, alone and between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plat/module.h"
#include "sample.h"
#include "sample_queue.h"
#include "zant/castlet.h"

namespace {

using namespace std::chrono_literals;
using castlet::Buffer;
using castlet::SampleQueue;

template <class I>
McPtr<I> newSample() {
  McPtr<I> p;
  EXPECT_EQ(CoCreateCastlet(I::iid, p.putVoid()), plat::S_OK);
  return p;
}

template <class I>
McPtr<I> newControl() {
  McPtr<I> p;
  EXPECT_EQ(CoCreateCastletControl(I::iid, p.putVoid()), plat::S_OK);
  return p;
}

McPtr<ICastletSample> sampleWith(std::vector<uint8_t> bytes, uint32_t type = castlet::kTypeTs0) {
  auto s = newSample<ICastletSample>();
  EXPECT_EQ(s->SetData(bytes.data(), static_cast<uint32_t>(bytes.size())), plat::S_OK);
  s->SetType(type);
  return s;
}

std::vector<uint8_t> bytesOf(ICastletSample* s) {
  uint8_t* p = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(s->GetPointer(&p), plat::S_OK);
  EXPECT_EQ(s->GetLength(&n), plat::S_OK);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

template <class I, class From>
McPtr<I> as(From* from) {
  auto p = mcQuery<I>(from);
  EXPECT_TRUE(p) << "interface not answered";
  return p;
}

McPtr<Buffer> newBuffer(uint32_t capacity, bool allocate) {
  auto b = McPtr<Buffer>::adopt(new Buffer());
  EXPECT_EQ(b->SetCapacity(capacity, allocate ? 1 : 0), plat::S_OK);
  return b;
}

uint32_t countOf(ICastletSampleQueue* q) {
  uint32_t n = 999;
  EXPECT_EQ(q->GetCount(&n), plat::S_OK);
  return n;
}

// ------------------------------------------------------------ factories

using Factory = Status (*)(const Guid&, void**);

// Each case pairs one of the two factories with an interface identifier and the status that
// factory must give; together they show that the sample factory answers the four sample interfaces
// and IUnknown, and the control factory answers the queue, the pool and IUnknown.
TEST(CastletFactory, AnswersTheInterfacesOfItsObjectOnly) {
  struct Case {
    const char* name;
    Factory factory;
    Guid iid;
    Status expected;
  };
  const Case cases[] = {
      {"sample", CoCreateCastlet, ICastletSample::iid, plat::S_OK},
      {"sample dump", CoCreateCastlet, ICastletSampleDump::iid, plat::S_OK},
      {"sample limit", CoCreateCastlet, ICastletSampleLimit::iid, plat::S_OK},
      {"buffer attach", CoCreateCastlet, ICastletBufferAttach::iid, plat::S_OK},
      {"sample IUnknown", CoCreateCastlet, IID_IUnknown, plat::S_OK},
      {"sample: buffer", CoCreateCastlet, ICastletBuffer::iid, plat::E_NOINTERFACE},
      {"sample: queue", CoCreateCastlet, ICastletSampleQueue::iid, plat::E_NOINTERFACE},
      {"sample: pool", CoCreateCastlet, ICastletSamplePool::iid, plat::E_NOINTERFACE},
      {"queue", CoCreateCastletControl, ICastletSampleQueue::iid, plat::S_OK},
      {"pool", CoCreateCastletControl, ICastletSamplePool::iid, plat::S_OK},
      {"control IUnknown", CoCreateCastletControl, IID_IUnknown, plat::S_OK},
      {"control: sample", CoCreateCastletControl, ICastletSample::iid, plat::E_NOINTERFACE},
      {"control: buffer", CoCreateCastletControl, ICastletBuffer::iid, plat::E_NOINTERFACE},
      {"control: unknown", CoCreateCastletControl, plat::guidLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
       plat::E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null sentinel, so a failing call is seen to write null into the out pointer rather
    // than leave it untouched.
    void* out = reinterpret_cast<void*>(uintptr_t{0x1234});
    EXPECT_EQ(c.factory(c.iid, &out), c.expected);
    if (c.expected == plat::S_OK) {
      ASSERT_NE(out, nullptr);
      // The creation reference is gone: the caller's is the only one.
      EXPECT_EQ(static_cast<IMcUnknown*>(out)->Release(), 0u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
}

// With no place to put the new object, neither factory creates one; both give E_INVALIDARG.
TEST(CastletFactory, NullOutIsInvalid) {
  EXPECT_EQ(CoCreateCastlet(ICastletSample::iid, nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(CoCreateCastletControl(ICastletSamplePool::iid, nullptr), plat::E_INVALIDARG);
}

// Walks from the sample through each of its other interfaces and back again; each step queries
// from the interface before it, so every interface must answer for all the others.
TEST(CastletFactory, InterfacesOfOneObjectShareItsIdentity) {
  auto sample = newSample<ICastletSample>();
  auto dump = as<ICastletSampleDump>(sample.get());
  auto limit = as<ICastletSampleLimit>(dump.get());
  auto attach = as<ICastletBufferAttach>(limit.get());
  auto back = as<ICastletSample>(attach.get());
  EXPECT_EQ(back.get(), sample.get());
  void* a = nullptr;
  void* b = nullptr;
  // Raw QueryInterface adds a reference to what it returns, so both pointers are released by hand
  // below.
  ASSERT_EQ(sample->QueryInterface(IID_IUnknown, &a), plat::S_OK);
  ASSERT_EQ(attach->QueryInterface(IID_IUnknown, &b), plat::S_OK);
  // Two different interfaces of one object give the same IUnknown pointer, which is how identity
  // is compared.
  EXPECT_EQ(a, b);
  static_cast<IMcUnknown*>(a)->Release();
  static_cast<IMcUnknown*>(b)->Release();

  // The pool interface begins with the queue's: both identifiers give it.
  auto pool = newControl<ICastletSamplePool>();
  auto queue = as<ICastletSampleQueue>(pool.get());
  // A plain static_cast from the pool pointer gives the same address that a query for the queue
  // interface returns, so no separate queue object stands behind it.
  EXPECT_EQ(static_cast<ICastletSampleQueue*>(pool.get()), queue.get());
  EXPECT_EQ(as<ICastletSamplePool>(queue.get()).get(), pool.get());
}

// The same two factories, reached through the module loader and its exported names instead of a
// direct link.
TEST(CastletFactory, LoadedByModuleName) {
  plat::Status st = plat::S_OK;
  // On failure the loader leaves a null handle and writes its reason into st, which the assertion
  // message prints.
  plat::ModuleHandle module = plat::loadModule(kCastletModuleName, &st);
  ASSERT_TRUE(module) << plat::statusName(st);
  EXPECT_FALSE(module->hostPath().empty());
  auto createSample = module->function<CastletCreateFn>(kCastletCreateExport);
  auto createControl = module->function<CastletCreateFn>(kCastletControlCreateExport);
  ASSERT_NE(createSample, nullptr);
  ASSERT_NE(createControl, nullptr);

  McPtr<ICastletSamplePool> pool;
  ASSERT_EQ(createControl(ICastletSamplePool::iid, pool.putVoid()), plat::S_OK);
  McPtr<ICastletSample> sample;
  ASSERT_EQ(createSample(ICastletSample::iid, sample.putVoid()), plat::S_OK);
  const uint8_t data[] = {1, 2, 3};
  ASSERT_EQ(sample->SetData(data, 3), plat::S_OK);
  // The pool is also a queue: a sample made by the other factory can be pushed to it.
  EXPECT_EQ(pool->Push(sample.get()), plat::S_OK);
  EXPECT_EQ(countOf(pool.get()), 1u);
  pool.reset();
  sample.reset();  // objects of the module go before the module
}

// ------------------------------------------------------------ sample

TEST(CastletSample, KeepsACopyUpToTheMaximumLength) {
  // 100000 bytes is more than the default maximum length of 65536, so the copy must be cut.
  std::vector<uint8_t> big(100000);
  // Bytes follow the pattern i * 7 (mod 256), so a cut taken from anywhere but the start would
  // fail the comparison below.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  auto s = newSample<ICastletSample>();
  ASSERT_EQ(s->SetData(big.data(), 100000), plat::S_OK);
  const auto kept = bytesOf(s.get());
  ASSERT_EQ(kept.size(), 65536u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), big.begin()));
  big[0] ^= 0xFF;  // a copy, not the caller's bytes
  EXPECT_EQ(bytesOf(s.get())[0], 0);

  auto limit = as<ICastletSampleLimit>(s.get());
  uint32_t max = 0;
  EXPECT_EQ(limit->GetMaxLength(&max), plat::S_OK);
  EXPECT_EQ(max, 65536u);
  // A maximum of 0 is refused; the earlier maximum stays in force.
  EXPECT_EQ(limit->SetMaxLength(0), plat::E_INVALIDARG);
  EXPECT_EQ(limit->SetMaxLength(10), plat::S_OK);
  // With a maximum of 10, a 188-byte SetData still succeeds and keeps only the first 10 bytes: in
  // copy mode too much data is cut, not refused.
  ASSERT_EQ(s->SetData(big.data(), 188), plat::S_OK);
  EXPECT_EQ(bytesOf(s.get()).size(), 10u);
}

TEST(CastletSample, RefusesEmptyDataAndKeepsWhatItHad) {
  auto s = sampleWith({9, 8, 7});
  const uint8_t one = 1;
  // Both a null pointer and a zero length are refused before anything is freed, so the sample's
  // three bytes survive both calls.
  EXPECT_EQ(s->SetData(nullptr, 5), plat::E_INVALIDARG);
  EXPECT_EQ(s->SetData(&one, 0), plat::E_INVALIDARG);
  EXPECT_EQ(bytesOf(s.get()), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(CastletSample, FieldsAndNullOutPointers) {
  auto s = newSample<ICastletSample>();
  uint32_t v = 99;
  // A non-null sentinel so the test sees GetPointer write null for a sample without data.
  uint8_t* p = reinterpret_cast<uint8_t*>(uintptr_t{1});
  // A fresh sample: no data, every field 0.
  EXPECT_EQ(s->GetPointer(&p), plat::S_OK);
  EXPECT_EQ(p, nullptr);
  // Member-function pointers let one loop check, for each of the four getters, that a fresh sample
  // reads 0 and that a null out pointer gives E_INVALIDARG.
  for (auto getter : {&ICastletSample::GetLength, &ICastletSample::GetType, &ICastletSample::GetDiscontinuity,
                      &ICastletSample::GetCA}) {
    v = 99;
    EXPECT_EQ((s.get()->*getter)(&v), plat::S_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ((s.get()->*getter)(nullptr), plat::E_INVALIDARG);
  }
  EXPECT_EQ(s->GetPointer(nullptr), plat::E_INVALIDARG);
  // Reserved answers E_NOTIMPL on every call shown here.
  EXPECT_EQ(s->Reserved(), plat::E_NOTIMPL);

  s->SetType(castlet::kTypeEmm);
  s->SetDiscontinuity(1);
  s->SetCA(castlet::kCaFta);
  EXPECT_EQ(s->GetType(&v), plat::S_OK);
  EXPECT_EQ(v, castlet::kTypeEmm);
  EXPECT_EQ(s->GetDiscontinuity(&v), plat::S_OK);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(s->GetCA(&v), plat::S_OK);
  EXPECT_EQ(v, castlet::kCaFta);

  auto limit = as<ICastletSampleLimit>(s.get());
  EXPECT_EQ(limit->GetMaxLength(nullptr), plat::E_INVALIDARG);
}

TEST(CastletSample, AttachedBufferHoldsTheData) {
  auto s = sampleWith({1, 2, 3, 4});
  auto buffer = newBuffer(188, false);
  auto attach = as<ICastletBufferAttach>(s.get());
  auto limit = as<ICastletSampleLimit>(s.get());
  auto dump = as<ICastletSampleDump>(s.get());

  // Attaching nothing is refused and the sample keeps its copy.
  EXPECT_EQ(attach->AttachBuffer(nullptr), plat::E_INVALIDARG);
  // An object that is not a buffer is refused and the sample keeps its copy.
  auto other = newSample<ICastletSample>();
  EXPECT_EQ(attach->AttachBuffer(other.get()), plat::E_NOINTERFACE);
  EXPECT_EQ(bytesOf(s.get()), (std::vector<uint8_t>{1, 2, 3, 4}));

  // identity() gives the buffer's own interface pointer, the form AttachBuffer accepts; the sample
  // then marks the buffer in use.
  ASSERT_EQ(attach->AttachBuffer(buffer->identity()), plat::S_OK);
  EXPECT_TRUE(buffer->inUse());
  EXPECT_TRUE(bytesOf(s.get()).empty());  // the own copy is gone
  char text[64];
  // With the copy gone and the buffer still empty, the sample has no data pointer, so dumping
  // bytes gives E_POINTER.
  EXPECT_EQ(dump->DumpBytes(4, text, sizeof text), plat::E_POINTER);

  uint32_t max = 0;
  EXPECT_EQ(limit->GetMaxLength(&max), plat::S_OK);
  // While a buffer is attached, the maximum length is the buffer's capacity (188 here), not the
  // sample's own setting.
  EXPECT_EQ(max, 188u);
  // The maximum can't be changed while attached; it follows the buffer.
  EXPECT_EQ(limit->SetMaxLength(100), plat::E_UNEXPECTED);

  std::vector<uint8_t> packet(188, 0x47);
  // Unlike copy mode, data longer than the buffer's capacity is refused, not cut: 189 > 188.
  EXPECT_EQ(s->SetData(packet.data(), 189), plat::E_INVALIDARG);
  ASSERT_EQ(s->SetData(packet.data(), 188), plat::S_OK);
  uint8_t* p = nullptr;
  uint8_t* inBuffer = nullptr;
  ASSERT_EQ(s->GetPointer(&p), plat::S_OK);
  ASSERT_EQ(buffer->GetBuffer(&inBuffer), plat::S_OK);
  // The sample's data pointer is the buffer's block, so SetData wrote into the buffer and no
  // second copy exists.
  EXPECT_EQ(p, inBuffer);
  EXPECT_EQ(bytesOf(s.get()), packet);

  // The sample's end frees the buffer.
  attach.reset();
  limit.reset();
  dump.reset();
  s.reset();
  // inUse falls back only once every interface pointer to the sample is gone, since all four hold
  // the same object.
  EXPECT_FALSE(buffer->inUse());
}

// A sample holds at most one buffer: attaching a second one unlocks the first and drops the
// sample's reference to it.
TEST(CastletSample, AttachingAnotherBufferFreesTheFirst) {
  auto first = newBuffer(16, false);
  auto second = newBuffer(16, false);
  auto attach = newSample<ICastletBufferAttach>();
  ASSERT_EQ(attach->AttachBuffer(first->identity()), plat::S_OK);
  ASSERT_EQ(attach->AttachBuffer(second->identity()), plat::S_OK);
  EXPECT_FALSE(first->inUse());
  EXPECT_TRUE(second->inUse());
  EXPECT_EQ(first->refCount(), 1);  // the sample let go of it
  // The same buffer again stays lent.
  ASSERT_EQ(attach->AttachBuffer(second->identity()), plat::S_OK);
  EXPECT_TRUE(second->inUse());
  // Two references, the test's and the sample's: attaching the buffer the sample already holds
  // adds no second reference.
  EXPECT_EQ(second->refCount(), 2);
}

// ------------------------------------------------------------ buffer

TEST(CastletBuffer, CapacityRaisedWithoutAllocatingThenData) {
  // With allocate set, the 4-byte block exists before any data.
  auto b = newBuffer(4, true);
  // SetData needs the buffer marked in use; unlocked it fails with E_FAIL, as the next test shows.
  ASSERT_EQ(b->Lock(), plat::S_OK);
  const uint8_t small[4] = {1, 2, 3, 4};
  ASSERT_EQ(b->SetData(small, 4), plat::S_OK);
  EXPECT_EQ(b->allocated(), 4u);

  // The capacity grows past the block: the next data gets a block that fits.
  ASSERT_EQ(b->SetCapacity(4096, 0), plat::S_OK);
  uint32_t length = 9;
  EXPECT_EQ(b->GetLength(&length), plat::S_OK);
  // Changing the capacity empties the buffer: its length goes back to 0.
  EXPECT_EQ(length, 0u);
  std::vector<uint8_t> big(4096);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(b->SetData(big.data(), 4096), plat::S_OK);
  // At least 4096 bytes: the new block only has to fit the data.
  EXPECT_GE(b->allocated(), 4096u);
  uint8_t* p = nullptr;
  ASSERT_EQ(b->GetBuffer(&p), plat::S_OK);
  EXPECT_EQ(std::memcmp(p, big.data(), big.size()), 0);

  // A lowered capacity keeps the larger block.
  ASSERT_EQ(b->SetCapacity(8, 0), plat::S_OK);
  EXPECT_EQ(b->SetData(big.data(), 8), plat::S_OK);
  // The limit is the capacity (8), not the larger block still held, so 9 bytes are refused.
  EXPECT_EQ(b->SetData(big.data(), 9), plat::E_INVALIDARG);
}

TEST(CastletBuffer, RefusedData) {
  auto b = newBuffer(188, false);
  uint8_t* p = reinterpret_cast<uint8_t*>(uintptr_t{1});
  ASSERT_EQ(b->GetBuffer(&p), plat::S_OK);
  // Without allocate there is no block yet, so GetBuffer gives null.
  EXPECT_EQ(p, nullptr);  // allocated with the first data

  std::vector<uint8_t> data(200, 5);
  struct Case {
    const char* name;
    bool lent;
    const uint8_t* bytes;
    uint32_t length;
    Status expected;
  };
  // Cases run in order on one buffer; only the last stores data, so the length checked after the
  // loop is 188 from that case.
  const Case cases[] = {
      {"not in use", false, data.data(), 188, plat::E_FAIL},
      {"null", true, nullptr, 10, plat::E_INVALIDARG},
      {"empty", true, data.data(), 0, plat::E_INVALIDARG},
      {"above capacity", true, data.data(), 189, plat::E_INVALIDARG},
      {"whole", true, data.data(), 188, plat::S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lock and Unlock switch the in-use mark that SetData checks; IsInUse then reads it as 1 or 0.
    if (c.lent) b->Lock();
    else b->Unlock();
    uint32_t mark = 9;
    EXPECT_EQ(b->IsInUse(&mark), plat::S_OK);
    EXPECT_EQ(mark, c.lent ? 1u : 0u);
    EXPECT_EQ(b->SetData(c.bytes, c.length), c.expected);
  }
  uint32_t n = 0;
  EXPECT_EQ(b->GetLength(&n), plat::S_OK);
  EXPECT_EQ(n, 188u);
  EXPECT_EQ(b->GetCapacity(&n), plat::S_OK);
  EXPECT_EQ(n, 188u);
  // A capacity of 0 is refused whether or not allocation is asked for.
  EXPECT_EQ(b->SetCapacity(0, 1), plat::E_INVALIDARG);
  for (auto getter : {&Buffer::IsInUse, &Buffer::GetCapacity, &Buffer::GetLength})
    EXPECT_EQ((b.get()->*getter)(nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(b->GetBuffer(nullptr), plat::E_INVALIDARG);
}

// ------------------------------------------------------------ dump

TEST(CastletDump, NamesTypeAndCaModeOrPrintsTheirNumbers) {
  struct Case {
    uint32_t type, ca, discontinuity;
    const char* ending;
  };
  const Case cases[] = {
      {2, 3, 1, "(discontinue) type:MT_ESG CA:MCA_Scramble"},
      {9, 1, 0, ", m_nDataLen:3 type:9 CA:MCA_Free"},
      {0, 4, 0, " type:MT_Unknown CA:4"},
      {5, 0xFFFFFFFF, 1, "(discontinue) type:MT_SBC CA:4294967295"},
      {0x80000000, 2, 0, " type:2147483648 CA:MCA_FTA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    auto s = sampleWith({1, 2, 3}, c.type);
    s->SetCA(c.ca);
    s->SetDiscontinuity(c.discontinuity);
    char text[256];
    ASSERT_EQ(as<ICastletSampleDump>(s.get())->Dump(text, sizeof text), plat::S_OK);
    const std::string dump = text;
    // Guards the substr below, which would throw if the dump were shorter than the expected
    // ending.
    ASSERT_GE(dump.size(), std::strlen(c.ending));
    EXPECT_EQ(dump.substr(dump.size() - std::strlen(c.ending)), c.ending);
  }
}

TEST(CastletDump, PrintsTheDataPointerInFullWidth) {
  auto s = sampleWith({1, 2, 3, 4, 5});
  uint8_t* p = nullptr;
  ASSERT_EQ(s->GetPointer(&p), plat::S_OK);
  char text[256];
  ASSERT_EQ(as<ICastletSampleDump>(s.get())->Dump(text, sizeof text), plat::S_OK);
  char expected[64];
  // The pointer is printed as 0x with 16 zero-padded hex digits, whatever its value, followed by
  // the length.
  std::snprintf(expected, sizeof expected, "m_pDataBuff:0x%016" PRIxPTR ", m_nDataLen:5 ", reinterpret_cast<uintptr_t>(p));
  // rfind at position 0 matches only at the start, so this checks that the dump begins with the
  // expected text.
  EXPECT_EQ(std::string(text).rfind(expected, 0), 0u) << text;
}

TEST(CastletDump, NeverWritesPastTheCapacity) {
  auto s = sampleWith({0x00, 0xAB, 0x10, 0xFF}, castlet::kTypeService);
  auto dump = as<ICastletSampleDump>(s.get());
  char full[256];
  ASSERT_EQ(dump->Dump(full, sizeof full), plat::S_OK);
  // The last capacity equals the full dump's length, one short of room for its NUL, so even that
  // case is cut.
  for (uint32_t capacity : {1u, 10u, 40u, static_cast<uint32_t>(std::strlen(full))}) {
    SCOPED_TRACE(capacity);
    // Sixteen extra 'Z' bytes past the capacity show whether Dump writes beyond it.
    std::vector<char> text(capacity + 16, 'Z');
    // A cut dump still succeeds but gives S_FALSE; e.g. with capacity 10 it holds the first 9
    // characters and a NUL.
    EXPECT_EQ(dump->Dump(text.data(), capacity), plat::S_FALSE);
    EXPECT_EQ(std::string(text.data()), std::string(full, capacity - 1));
    for (size_t i = capacity; i < text.size(); ++i) ASSERT_EQ(text[i], 'Z') << i;
  }
  EXPECT_EQ(dump->Dump(nullptr, 10), plat::E_INVALIDARG);
  EXPECT_EQ(dump->Dump(full, 0), plat::E_INVALIDARG);

  std::vector<char> bytes(8, 'Z');
  // Each byte takes three characters, so 7 chars hold two bytes ("00 ab " plus NUL); the third and
  // fourth don't fit, giving S_FALSE.
  EXPECT_EQ(dump->DumpBytes(4, bytes.data(), 7), plat::S_FALSE);
  EXPECT_STREQ(bytes.data(), "00 ab ");
  // The eighth character, just past the capacity of 7, is never written.
  EXPECT_EQ(bytes[7], 'Z');
}

TEST(CastletDump, DumpsTheFirstBytes) {
  auto s = sampleWith({0x00, 0xAB, 0x10});
  auto dump = as<ICastletSampleDump>(s.get());
  char text[64];
  ASSERT_EQ(dump->DumpBytes(2, text, sizeof text), plat::S_OK);
  EXPECT_STREQ(text, "00 ab ");
  // Asking for more bytes than the sample holds dumps only its 3 bytes and still gives S_OK.
  ASSERT_EQ(dump->DumpBytes(100, text, sizeof text), plat::S_OK);
  EXPECT_STREQ(text, "00 ab 10 ");
  EXPECT_EQ(dump->DumpBytes(2, nullptr, 10), plat::E_INVALIDARG);
  // A fresh sample has no data pointer, so there is nothing to dump.
  EXPECT_EQ(newSample<ICastletSampleDump>()->DumpBytes(2, text, sizeof text), plat::E_POINTER);
}

TEST(CastletDump, CopiesNames) {
  struct Case {
    const char* what;
    uint32_t value;
    uint32_t capacity;
    Status expected;
    const char* name;
  };
  // Unlike Dump, a name that doesn't fit is refused, not cut: "MT_SERVICE" needs 11 chars with its
  // NUL, so 10 gives E_INVALIDARG; values without a name (type 6, CA 4) give E_FAIL instead of a
  // number.
  const Case cases[] = {
      {"type", 2, 64, plat::S_OK, "MT_ESG"},
      {"type", 3, 11, plat::S_OK, "MT_SERVICE"},  // exactly the name and its NUL
      {"type", 3, 10, plat::E_INVALIDARG, nullptr},
      {"type", 6, 64, plat::E_FAIL, nullptr},
      {"type", 1, 0, plat::E_INVALIDARG, nullptr},
      {"ca", 3, 64, plat::S_OK, "MCA_Scramble"},
      {"ca", 0, 12, plat::S_OK, "MCA_Unknown"},
      {"ca", 1, 8, plat::E_INVALIDARG, nullptr},
      {"ca", 4, 64, plat::E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value) + " in " + std::to_string(c.capacity));
    auto s = newSample<ICastletSample>();
    const bool type = std::strcmp(c.what, "type") == 0;
    if (type) s->SetType(c.value);
    else s->SetCA(c.value);
    auto dump = as<ICastletSampleDump>(s.get());
    // Four 'Z' bytes past the capacity show that no call writes beyond it, even a failing one.
    std::vector<char> text(c.capacity + 4, 'Z');
    const Status st = type ? dump->GetTypeName(text.data(), c.capacity) : dump->GetCAName(text.data(), c.capacity);
    EXPECT_EQ(st, c.expected);
    if (c.name) {
      EXPECT_STREQ(text.data(), c.name);
    }
    for (size_t i = c.capacity; i < text.size(); ++i) ASSERT_EQ(text[i], 'Z');
    EXPECT_EQ(type ? dump->GetTypeName(nullptr, 64) : dump->GetCAName(nullptr, 64), plat::E_INVALIDARG);
  }
}

// ------------------------------------------------------------ queue

TEST(CastletQueue, RefusingModeFailsWhenFullUntilAPop) {
  // A fresh queue holds kDefaultMaxCount samples at most and blocks a push when full.
  auto q = newControl<ICastletSampleQueue>();
  uint32_t v = 0;
  EXPECT_EQ(q->GetMaxCount(&v), plat::S_OK);
  EXPECT_EQ(v, castlet::kDefaultMaxCount);
  EXPECT_EQ(q->GetMode(&v), plat::S_OK);
  EXPECT_EQ(v, castlet::kModeBlock);

  ASSERT_EQ(q->SetMaxCount(2), plat::S_OK);
  ASSERT_EQ(q->SetMode(castlet::kModeRefuse), plat::S_OK);
  auto a = sampleWith({1}), b = sampleWith({2}), c = sampleWith({3});
  EXPECT_EQ(q->Push(a.get()), plat::S_OK);
  EXPECT_EQ(q->Push(b.get()), plat::S_OK);
  // In refusing mode a push on a full queue fails at once instead of waiting, and the sample is
  // not queued.
  EXPECT_EQ(q->Push(c.get()), plat::E_FAIL);
  EXPECT_EQ(countOf(q.get()), 2u);
  McPtr<ICastletSample> head;
  ASSERT_EQ(q->Pop(head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), a.get());
  // One Pop makes room, so the refused sample now fits.
  EXPECT_EQ(q->Push(c.get()), plat::S_OK);

  // First in, first out; Peek and GetAt leave the queue as it is.
  ASSERT_EQ(q->Peek(head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), b.get());
  ASSERT_EQ(q->GetAt(1, head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), c.get());
  // An index past the end gives S_FALSE and a null out pointer rather than an error.
  EXPECT_EQ(q->GetAt(2, head.put()), plat::S_FALSE);
  EXPECT_EQ(head.get(), nullptr);
  EXPECT_EQ(countOf(q.get()), 2u);
  ASSERT_EQ(q->Pop(head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), b.get());
  ASSERT_EQ(q->Pop(nullptr), plat::S_OK);  // c, released by the queue
  // Pop on an empty queue doesn't wait: it gives S_FALSE and a null sample.
  EXPECT_EQ(q->Pop(head.put()), plat::S_FALSE);
  EXPECT_EQ(head.get(), nullptr);
  EXPECT_EQ(q->Peek(head.put()), plat::S_FALSE);
  EXPECT_EQ(q->Pop(nullptr), plat::S_FALSE);
  EXPECT_EQ(c.detach()->Release(), 0u);  // only our reference was left
}

TEST(CastletQueue, RefusesSamplesWithoutData) {
  auto q = newControl<ICastletSampleQueue>();
  // A queued sample must hold data: null, a sample without data, and a pooled sample whose buffer
  // is still empty all give E_INVALIDARG.
  EXPECT_EQ(q->Push(nullptr), plat::E_INVALIDARG);
  auto empty = newSample<ICastletSample>();
  EXPECT_EQ(q->Push(empty.get()), plat::E_INVALIDARG);
  // A pooled sample whose buffer has no data yet.
  auto pool = newControl<ICastletSamplePool>();
  ASSERT_EQ(pool->SetBufferSize(188), plat::S_OK);
  McPtr<ICastletSample> pooled;
  ASSERT_EQ(pool->GetSample(pooled.put()), plat::S_OK);
  EXPECT_EQ(q->Push(pooled.get()), plat::E_INVALIDARG);
  EXPECT_EQ(countOf(q.get()), 0u);
  // Every getter of the queue refuses a null out pointer.
  for (auto out : {&ICastletSampleQueue::GetCount, &ICastletSampleQueue::GetMode, &ICastletSampleQueue::GetMaxCount,
                   &ICastletSampleQueue::GetQueuedDuration})
    EXPECT_EQ((q.get()->*out)(nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(q->Peek(nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(q->GetAt(0, nullptr), plat::E_INVALIDARG);
}

TEST(CastletQueue, KeepsItsOwnReference) {
  auto q = newControl<ICastletSampleQueue>();
  auto s = sampleWith({4, 5, 6});
  ASSERT_EQ(q->Push(s.get()), plat::S_OK);
  ICastletSample* raw = s.detach();
  // Release returns 1 after the test drops its reference: the queue added its own on Push and
  // holds it until Pop hands it over.
  EXPECT_EQ(raw->Release(), 1u);
  McPtr<ICastletSample> back;
  ASSERT_EQ(q->Pop(back.put()), plat::S_OK);
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(bytesOf(back.get()), (std::vector<uint8_t>{4, 5, 6}));
}

TEST(CastletQueue, OtherModesQueuePastTheMaximum) {
  auto q = newControl<ICastletSampleQueue>();
  // Mode 7 is neither of the named modes; in it the queue takes all three pushes past a maximum of
  // 1, neither refusing nor blocking.
  q->SetMaxCount(1);
  q->SetMode(7);
  auto s = sampleWith({1});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(q->Push(s.get()), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 3u);
  // No limit at all.
  q->SetMode(castlet::kModeRefuse);
  // A maximum of 0 lifts the limit, even in refusing mode.
  q->SetMaxCount(0);
  EXPECT_EQ(q->Push(s.get()), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 4u);
}

// Default mode: a push on a full queue blocks the pushing thread until a Pop makes room.
TEST(CastletQueue, BlockingPushWaitsForAPop) {
  auto q = newControl<ICastletSampleQueue>();
  q->SetMaxCount(1);
  auto first = sampleWith({1}), second = sampleWith({2});
  ASSERT_EQ(q->Push(first.get()), plat::S_OK);
  auto pushed = std::async(std::launch::async, [&] { return q->Push(second.get()); });
  // Still pending after 100 ms shows the push is waiting, not failed; the count stays at 1.
  EXPECT_EQ(pushed.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(countOf(q.get()), 1u);
  McPtr<ICastletSample> head;
  ASSERT_EQ(q->Pop(head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), first.get());
  // The 30 s bound only keeps a hung push from stalling the whole run.
  ASSERT_EQ(pushed.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(pushed.get(), plat::S_OK);
  ASSERT_EQ(q->Peek(head.put()), plat::S_OK);
  EXPECT_EQ(head.get(), second.get());
}

// A Flush empties the queue and wakes a blocked push; that push returns S_FALSE and its sample is
// dropped, not queued.
TEST(CastletQueue, FlushWakesABlockedPushWhichIsDropped) {
  auto q = newControl<ICastletSampleQueue>();
  q->SetMaxCount(1);
  auto first = sampleWith({1}), second = sampleWith({2});
  ASSERT_EQ(q->Push(first.get()), plat::S_OK);
  auto pushed = std::async(std::launch::async, [&] { return q->Push(second.get()); });
  EXPECT_EQ(pushed.wait_for(100ms), std::future_status::timeout);
  ASSERT_EQ(q->Flush(), plat::S_OK);
  ASSERT_EQ(pushed.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(pushed.get(), plat::S_FALSE);
  EXPECT_EQ(countOf(q.get()), 0u);
  // Dropped once: the next push is queued.
  EXPECT_EQ(q->Push(second.get()), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 1u);
  EXPECT_EQ(first.detach()->Release(), 0u);  // the flush released the queue's reference
}

// Without a waiter, the flag Flush leaves behind drops the next push instead: S_FALSE and no
// sample queued, then pushes queue again as usual.
TEST(CastletQueue, PushAfterFlushIsDroppedOnce) {
  auto q = newControl<ICastletSampleQueue>();
  auto s = sampleWith({1});
  ASSERT_EQ(q->Push(s.get()), plat::S_OK);
  ASSERT_EQ(q->Flush(), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 0u);
  EXPECT_EQ(q->Push(s.get()), plat::S_FALSE);
  EXPECT_EQ(countOf(q.get()), 0u);
  EXPECT_EQ(q->Push(s.get()), plat::S_OK);
  EXPECT_EQ(q->Push(s.get()), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 2u);
}

TEST(CastletQueue, TwoProducersWokenByOnePopDoNotOverfill) {
  auto q = newControl<ICastletSampleQueue>();
  q->SetMaxCount(1);
  auto s = sampleWith({1});
  ASSERT_EQ(q->Push(s.get()), plat::S_OK);
  // Counts producers whose Push has returned, read from this thread while they run.
  std::atomic<int> returned{0};
  auto producer = [&] {
    const Status st = q->Push(s.get());
    ++returned;
    return st;
  };
  auto a = std::async(std::launch::async, producer);
  auto b = std::async(std::launch::async, producer);
  std::this_thread::sleep_for(100ms);  // both at their wait (or about to see a full queue)
  EXPECT_EQ(returned.load(), 0);
  // One Pop frees one place for two waiting producers.
  ASSERT_EQ(q->Pop(nullptr), plat::S_OK);
  // One of them takes the room; the other must wait for the next Pop.
  for (int i = 0; i < 3000 && returned.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(returned.load(), 1);
  // A further 100 ms with still only one returned shows the other is waiting, not just late.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(returned.load(), 1);
  EXPECT_EQ(countOf(q.get()), 1u);
  // The second Pop lets the other producer in, leaving one sample queued.
  ASSERT_EQ(q->Pop(nullptr), plat::S_OK);
  ASSERT_EQ(a.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(a.get(), plat::S_OK);
  EXPECT_EQ(b.get(), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 1u);
}

// Three producers against a slow consumer on a queue of 2: however their
// wake-ups interleave, the queue never holds more than its maximum.
TEST(CastletQueue, BlockedProducersNeverOverfill) {
  auto q = newControl<ICastletSampleQueue>();
  q->SetMaxCount(2);
  constexpr int kPerProducer = 2000;
  // The highest count any thread has seen, raised only upward.
  std::atomic<uint32_t> most{0};
  auto noteCount = [&] {
    const uint32_t n = countOf(q.get());
    uint32_t seen = most.load();
    // compare_exchange_weak reloads seen on failure, so the loop stops once most is at least n or
    // the swap succeeds.
    while (n > seen && !most.compare_exchange_weak(seen, n)) {
    }
  };
  auto producer = [&] {
    auto s = sampleWith({1});
    for (int i = 0; i < kPerProducer; ++i) {
      // Default blocking mode: each push returns S_OK once there is room.
      EXPECT_EQ(q->Push(s.get()), plat::S_OK);
      noteCount();
    }
  };
  std::vector<std::thread> producers;
  for (int i = 0; i < 3; ++i) producers.emplace_back(producer);
  for (int popped = 0; popped < 3 * kPerProducer;) {
    noteCount();
    // Pop doesn't wait, so an empty queue gives S_FALSE and the consumer yields instead of
    // counting it.
    if (q->Pop(nullptr) == plat::S_OK) ++popped;
    else std::this_thread::yield();
  }
  for (auto& t : producers) t.join();
  // Counts are read between calls, not inside them, yet none of them may exceed the maximum of 2.
  EXPECT_LE(most.load(), 2u);
  EXPECT_EQ(countOf(q.get()), 0u);
}

TEST(CastletQueue, RaisedLimitReleasesABlockedProducer) {
  auto q = newControl<ICastletSampleQueue>();
  q->SetMaxCount(1);
  auto s = sampleWith({1});
  ASSERT_EQ(q->Push(s.get()), plat::S_OK);
  auto pushed = std::async(std::launch::async, [&] { return q->Push(s.get()); });
  EXPECT_EQ(pushed.wait_for(50ms), std::future_status::timeout);
  // Raising the maximum wakes the blocked push, which then fits as the second sample.
  ASSERT_EQ(q->SetMaxCount(2), plat::S_OK);
  ASSERT_EQ(pushed.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(pushed.get(), plat::S_OK);
  EXPECT_EQ(countOf(q.get()), 2u);
}

// Only samples of type kTypeService add to the queued duration, 1000 ms each: three service
// samples and one ESG sample give 3000.
TEST(CastletQueue, DurationCountsServiceSamples) {
  auto q = newControl<ICastletSampleQueue>();
  uint32_t ms = 9;
  ASSERT_EQ(q->GetQueuedDuration(&ms), plat::S_OK);
  EXPECT_EQ(ms, 0u);
  for (uint32_t type : {castlet::kTypeService, castlet::kTypeEsg, castlet::kTypeService, castlet::kTypeService}) {
    auto s = sampleWith({1}, type);
    ASSERT_EQ(q->Push(s.get()), plat::S_OK);
  }
  ASSERT_EQ(q->GetQueuedDuration(&ms), plat::S_OK);
  EXPECT_EQ(ms, 3000u);
  // The popped head is a service sample, so 1000 ms comes off: 3000 becomes 2000.
  q->Pop(nullptr);
  ASSERT_EQ(q->GetQueuedDuration(&ms), plat::S_OK);
  EXPECT_EQ(ms, 2000u);
}

// ------------------------------------------------------------ pool

TEST(CastletPool, LendsAtMostTheMaximumCountOfBuffers) {
  // The same limits must hold whether the buffers are made up front by Commit or as samples are
  // asked for.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "grown on demand");
    auto pool = newControl<ICastletSamplePool>();
    ASSERT_EQ(pool->SetMaxCount(3), plat::S_OK);
    ASSERT_EQ(pool->SetBufferSize(188), plat::S_OK);
    if (commit) {
      ASSERT_EQ(pool->Commit(), plat::S_OK);
    }
    std::vector<McPtr<ICastletSample>> lent(3);
    std::vector<uint8_t*> blocks;
    const std::vector<uint8_t> packet(188, 0x47);
    for (auto& s : lent) {
      ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
      ASSERT_EQ(s->SetData(packet.data(), 188), plat::S_OK);
      uint8_t* p = nullptr;
      s->GetPointer(&p);
      blocks.push_back(p);
    }
    // Each lent sample gets its own block.
    EXPECT_NE(blocks[0], blocks[1]);
    EXPECT_NE(blocks[1], blocks[2]);
    EXPECT_NE(blocks[0], blocks[2]);
    McPtr<ICastletSample> fourth;
    // With three lent and a maximum of 3, a fourth is refused and the out pointer is left null.
    EXPECT_EQ(pool->GetSample(fourth.put()), plat::E_FAIL);
    EXPECT_EQ(fourth.get(), nullptr);
    // Releasing the sample gives its buffer back to the pool.
    lent[1].reset();
    ASSERT_EQ(pool->GetSample(fourth.put()), plat::S_OK);
    uint8_t* p = nullptr;
    fourth->GetPointer(&p);
    EXPECT_EQ(p, blocks[1]);  // the freed buffer, lent again
    McPtr<ICastletSample> fifth;
    EXPECT_EQ(pool->GetSample(fifth.put()), plat::E_FAIL);
    // A null out pointer is refused before any buffer is lent.
    EXPECT_EQ(pool->GetSample(nullptr), plat::E_INVALIDARG);
  }
}

TEST(CastletPool, Commit) {
  auto pool = newControl<ICastletSamplePool>();
  // A buffer size of 0 is refused and leaves the pool without one.
  EXPECT_EQ(pool->SetBufferSize(0), plat::E_INVALIDARG);
  EXPECT_EQ(pool->Commit(), plat::E_INVALIDARG);  // no buffer size
  ASSERT_EQ(pool->SetBufferSize(188), plat::S_OK);
  ASSERT_EQ(pool->Commit(), plat::S_OK);
  // Commit creates as many buffers as the maximum count, here the default.
  EXPECT_EQ(static_cast<SampleQueue*>(pool.get())->pooledBuffers(), castlet::kDefaultMaxCount);
  // A second Commit has nothing more to create and gives S_FALSE.
  EXPECT_EQ(pool->Commit(), plat::S_FALSE);
  // Committed buffers are allocated before any data.
  McPtr<ICastletSample> s;
  ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
  uint8_t* p = nullptr;
  s->GetPointer(&p);
  EXPECT_NE(p, nullptr);

  auto unlimited = newControl<ICastletSamplePool>();
  unlimited->SetBufferSize(188);
  unlimited->SetMaxCount(0);
  // With no maximum there is no count to commit, so Commit makes no buffers and gives S_FALSE.
  EXPECT_EQ(unlimited->Commit(), plat::S_FALSE);
  EXPECT_EQ(static_cast<SampleQueue*>(unlimited.get())->pooledBuffers(), 0u);

  // Without a buffer size and nothing committed there is nothing to lend.
  auto bare = newControl<ICastletSamplePool>();
  EXPECT_EQ(bare->GetSample(s.put()), plat::E_FAIL);
}

TEST(CastletPool, LimitLoweredBelowThePoolLeavesItWhole) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetMaxCount(6);
  pool->SetBufferSize(188);
  std::vector<McPtr<ICastletSample>> lent(6);
  for (auto& s : lent) ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
  // Lowering the maximum to 4 while 6 are lent destroys nothing; it only stops new buffers from
  // being made.
  ASSERT_EQ(pool->SetMaxCount(4), plat::S_OK);
  McPtr<ICastletSample> more;
  EXPECT_EQ(pool->GetSample(more.put()), plat::E_FAIL);
  auto* object = static_cast<SampleQueue*>(pool.get());
  EXPECT_EQ(object->pooledBuffers(), 6u);
  lent[5].reset();
  // Five are still lent, above the new maximum of 4, yet the freed buffer is lent again: the limit
  // bounds how many buffers exist, not how many may be reused.
  EXPECT_EQ(pool->GetSample(more.put()), plat::S_OK);
  EXPECT_EQ(object->pooledBuffers(), 6u);
}

// Attaching a sample's own buffer gives its pooled buffer back to the pool, so a second sample can
// be lent even with a maximum of 1.
TEST(CastletPool, ReattachingAPooledSampleReturnsItsBuffer) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetMaxCount(1);
  pool->SetBufferSize(188);
  McPtr<ICastletSample> s, other;
  ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
  EXPECT_EQ(pool->GetSample(other.put()), plat::E_FAIL);
  auto own = newBuffer(64, false);
  ASSERT_EQ(as<ICastletBufferAttach>(s.get())->AttachBuffer(own->identity()), plat::S_OK);
  EXPECT_TRUE(own->inUse());
  EXPECT_EQ(pool->GetSample(other.put()), plat::S_OK);
  s.reset();
  // The sample's end frees the attached buffer too, not only pooled ones.
  EXPECT_FALSE(own->inUse());
}

// With a maximum of 2, each round lends two buffers; a round could only begin if the last round's
// buffers had come back, by Pop or by Flush.
TEST(CastletPool, QueuedSamplesReturnTheirBuffersWhenDone) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetMaxCount(2);
  pool->SetBufferSize(188);
  const std::vector<uint8_t> packet(188, 0x47);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 2; ++i) {
      McPtr<ICastletSample> s;
      ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK) << round;
      ASSERT_EQ(s->SetData(packet.data(), 188), plat::S_OK);
      ASSERT_EQ(pool->Push(s.get()), plat::S_OK);
    }
    if (round == 1) {
      ASSERT_EQ(pool->Flush(), plat::S_OK);
      // The push right after a flush is dropped; its buffer comes back too.
      McPtr<ICastletSample> s;
      ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
      s->SetData(packet.data(), 188);
      EXPECT_EQ(pool->Push(s.get()), plat::S_FALSE);
    } else {
      // Pop with a null out releases each sample as it leaves the queue, which returns its buffer.
      while (pool->Pop(nullptr) == plat::S_OK) {
      }
    }
  }
}

TEST(CastletPool, SamplesOutliveThePool) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetBufferSize(188);
  McPtr<ICastletSample> s;
  ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
  ASSERT_EQ(pool->Push(s.get()), plat::E_INVALIDARG);  // no data yet
  const std::vector<uint8_t> packet(188, 0x47);
  ASSERT_EQ(s->SetData(packet.data(), 188), plat::S_OK);
  ASSERT_EQ(pool->Push(s.get()), plat::S_OK);
  // The sample keeps its buffer and its bytes after the pool is released.
  pool.reset();
  EXPECT_EQ(bytesOf(s.get()), packet);
}

// Two consumers take samples from one committed pool as fast as they can: no
// buffer is ever lent to both. Each claims the block of the sample it got
// until it releases the sample.
TEST(CastletPool, TwoConsumersNeverShareABuffer) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetMaxCount(4);
  pool->SetBufferSize(188);
  ASSERT_EQ(pool->Commit(), plat::S_OK);
  // The pool's four blocks, each with a claim count.
  std::map<uint8_t*, std::atomic<int>> claims;
  {
    // Lends all four at once to learn each block's address; leaving the scope releases them back
    // to the pool.
    std::vector<McPtr<ICastletSample>> all(4);
    for (auto& s : all) {
      ASSERT_EQ(pool->GetSample(s.put()), plat::S_OK);
      uint8_t* p = nullptr;
      s->GetPointer(&p);
      claims[p] = 0;
    }
    ASSERT_EQ(claims.size(), 4u);
  }
  std::atomic<int> shared{0};
  constexpr int kRounds = 100000;
  auto consumer = [&](int id) {
    std::vector<uint8_t> packet(188, static_cast<uint8_t>(id));
    for (int round = 0; round < kRounds; ++round) {
      McPtr<ICastletSample> s;
      if (pool->GetSample(s.put()) != plat::S_OK) {
        ++shared;  // four buffers for two consumers: one is always free
        continue;
      }
      uint8_t* p = nullptr;
      s->GetPointer(&p);
      auto claim = claims.find(p);
      // A block that isn't one of the four committed ones counts as a fault.
      if (claim == claims.end()) {
        ++shared;
        continue;
      }
      // A claim count above 0 before this claim means the other consumer holds the same block.
      if (claim->second.fetch_add(1) != 0) ++shared;
      packet[0] = static_cast<uint8_t>(round);
      // Writes this consumer's bytes into the block and reads them back through the raw pointer; a
      // changed byte would mean another writer.
      if (s->SetData(packet.data(), 188) != plat::S_OK || std::memcmp(p, packet.data(), 188) != 0) ++shared;
      claim->second.fetch_sub(1);
    }
  };
  std::thread a(consumer, 1), b(consumer, 2);
  a.join();
  b.join();
  EXPECT_EQ(shared.load(), 0);
  // Four committed buffers are still all there is: the pool never had to make another.
  EXPECT_EQ(static_cast<SampleQueue*>(pool.get())->pooledBuffers(), 4u);
}

// A producer fills pooled samples and pushes them; a consumer pops them in
// order, checks the bytes and releases them, which frees their buffers.
TEST(CastletPool, ProducerAndConsumerThroughTheQueue) {
  auto pool = newControl<ICastletSamplePool>();
  pool->SetMaxCount(4);
  pool->SetBufferSize(188);
  ASSERT_EQ(pool->Commit(), plat::S_OK);
  constexpr uint32_t kCount = 20000;
  std::atomic<uint32_t> pushed{0};
  std::atomic<bool> producerDone{false};
  std::thread producer([&] {
    std::vector<uint8_t> packet(188);
    for (uint32_t i = 0; i < kCount;) {
      McPtr<ICastletSample> s;
      // GetSample fails while all four buffers are lent or queued; yielding waits for the consumer
      // to free one.
      if (pool->GetSample(s.put()) != plat::S_OK) {
        std::this_thread::yield();
        continue;
      }
      // The sequence number fills the first four bytes; the other 184 repeat its low byte, checked
      // at index 100 below.
      std::memcpy(packet.data(), &i, sizeof i);
      std::memset(packet.data() + 4, static_cast<int>(i & 0xFF), 184);
      s->SetData(packet.data(), 188);
      s->SetType(i % 2 ? castlet::kTypeService : castlet::kTypeTs0);
      // Any status other than S_OK stops the producer early, which the check of pushed at the end
      // shows.
      if (pool->Push(s.get()) != plat::S_OK) break;
      pushed = ++i;
    }
    producerDone = true;
  });
  uint32_t expected = 0, bad = 0;
  while (expected < kCount) {
    McPtr<ICastletSample> s;
    // Pop doesn't wait, so an empty queue means the producer hasn't pushed the next sample yet.
    if (pool->Pop(s.put()) != plat::S_OK) {
      // Stops only once the producer is finished and nothing is left, so a producer that stopped
      // early can't hang the loop.
      if (producerDone && countOf(pool.get()) == 0) break;
      std::this_thread::yield();
      continue;
    }
    const auto bytes = bytesOf(s.get());
    uint32_t seq = 0;
    std::memcpy(&seq, bytes.data(), sizeof seq);
    uint32_t type = 0;
    s->GetType(&type);
    // Samples must come out in push order with their own bytes and type intact.
    if (bytes.size() != 188 || seq != expected || bytes[100] != (seq & 0xFF) ||
        type != (seq % 2 ? castlet::kTypeService : castlet::kTypeTs0))
      ++bad;
    ++expected;
  }
  producer.join();
  EXPECT_EQ(pushed.load(), kCount);
  EXPECT_EQ(expected, kCount);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(countOf(pool.get()), 0u);
}

}  // namespace
