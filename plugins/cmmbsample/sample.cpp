/*
 * Implements the pooled buffer and the media sample, plus the name tables and a bounded text
 * writer used by the dump methods. A sample copies incoming bytes into its own block, cut to its
 * maximum length, until AttachBuffer gives it a buffer. From then on GetPointer, GetLength,
 * SetData and GetMaxLength go to the buffer. The buffer's in-use flag is set by Lock or tryLend
 * and cleared by Unlock, which detachBuffer calls. The buffer only accepts data while that flag is
 * set, and it allocates its block lazily, up to its capacity.
 */
#include "sample.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace castlet {

namespace {

// Indexed by the raw value. typeName and caName return null for any index past the last entry, and
// Dump then prints the number instead.
constexpr const char* kTypeNames[] = {"MT_Unknown", "MT_TS0", "MT_ESG", "MT_SERVICE", "MT_EMM", "MT_SBC"};
constexpr const char* kCaNames[] = {"MCA_Unknown", "MCA_Free", "MCA_FTA", "MCA_Scramble"};

// Appends formatted text to a buffer of fixed capacity; keeps it terminated
// and remembers whether anything had to be cut.
class TextOut {
 public:
  // Terminates at once, so the text is a valid string even if no add writes anything; capacity
  // must be at least 1, which every caller checks.
  TextOut(char* text, uint32_t capacity) : text_(text), capacity_(capacity) { text_[0] = '\0'; }

  template <class... Args>
  void add(const char* format, Args... args) {
    // used_ never passes capacity_ - 1, so room is at least 1 and snprintf always has space for
    // its terminator.
    const size_t room = capacity_ - used_;
    const int wanted = std::snprintf(text_ + used_, room, format, args...);
    if (wanted < 0) {
      cut_ = true;
      return;
    }
    // snprintf reports the full length it wanted. Example: capacity 8, used 5, wanted 6 gives room
    // 3, so two characters are written and used_ becomes 7. Every later add then has room 1 and
    // writes only the terminator.
    if (static_cast<size_t>(wanted) >= room) {
      cut_ = true;
      used_ = capacity_ - 1;
    } else {
      used_ += static_cast<size_t>(wanted);
    }
  }
  // S_FALSE tells the caller the text is complete but shortened.
  Status status() const { return cut_ ? plat::S_FALSE : plat::S_OK; }

 private:
  char* text_;
  size_t capacity_;
  size_t used_ = 0;
  bool cut_ = false;
};

// A null name (value outside the table) gives E_FAIL. A name that does not fit with its terminator
// gives E_INVALIDARG: "MT_ESG" needs 7 bytes, so capacity 6 fails and the text is left untouched.
Status copyName(const char* name, char* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0) return plat::E_INVALIDARG;
  if (name == nullptr) return plat::E_FAIL;
  const size_t length = std::strlen(name);
  if (length + 1 > capacity) return plat::E_INVALIDARG;
  std::memcpy(text, name, length + 1);
  return plat::S_OK;
}

}  // namespace

const char* typeName(uint32_t type) { return type < std::size(kTypeNames) ? kTypeNames[type] : nullptr; }
const char* caName(uint32_t mode) { return mode < std::size(kCaNames) ? kCaNames[mode] : nullptr; }

// ---------------------------------------------------------------- Buffer

bool Buffer::allocate(uint32_t size) {
  // The old block is freed first, so a failed allocation leaves no block and allocated_ at 0.
  data_.reset();
  allocated_ = 0;
  data_.reset(new (std::nothrow) uint8_t[size]);
  if (!data_) return false;
  allocated_ = size;
  return true;
}

// With allocateNow zero the old block stays, and allocated_ may be below the new capacity until
// SetData allocates.
Status Buffer::SetCapacity(uint32_t size, uint32_t allocateNow) {
  if (size == 0) return plat::E_INVALIDARG;
  length_ = 0;
  capacity_ = size;
  if (allocateNow != 0 && !allocate(size)) return plat::E_OUTOFMEMORY;
  return plat::S_OK;
}

Status Buffer::Lock() {
  inUse_.store(1, std::memory_order_release);
  return plat::S_OK;
}

Status Buffer::Unlock() {
  inUse_.store(0, std::memory_order_release);
  return plat::S_OK;
}

// Succeeds only when the flag goes from 0 to 1, so a buffer already lent or locked is never lent
// twice.
bool Buffer::tryLend() {
  uint32_t expected = 0;
  return inUse_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

Status Buffer::IsInUse(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = inUse_.load(std::memory_order_acquire);
  return plat::S_OK;
}

Status Buffer::GetCapacity(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = capacity_;
  return plat::S_OK;
}

Status Buffer::GetBuffer(uint8_t** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = data_.get();
  return plat::S_OK;
}

Status Buffer::GetLength(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = length_;
  return plat::S_OK;
}

Status Buffer::SetData(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0 || length > capacity_) return plat::E_INVALIDARG;
  // Refused unless the buffer is marked in use, i.e. lent or locked by an attached sample.
  if (!inUse()) return plat::E_FAIL;
  // The block may be older than the capacity (raised without allocating):
  // it is allocated anew whenever it is smaller than what may be copied.
  if (allocated_ < capacity_ && !allocate(capacity_)) {
    length_ = 0;
    return plat::E_OUTOFMEMORY;
  }
  std::memcpy(data_.get(), bytes, length);
  length_ = length;
  return plat::S_OK;
}

// ---------------------------------------------------------------- Sample

Sample::~Sample() { detachBuffer(); }

void Sample::detachBuffer() {
  // Marked free before the reference goes, so the pool can lend it again.
  if (buffer_) buffer_->Unlock();
  buffer_.reset();
}

// Without a buffer this is the sample's own copy, which is null before any SetData.
Status Sample::GetPointer(uint8_t** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  if (buffer_) return buffer_->GetBuffer(out);
  *out = own_.get();
  return plat::S_OK;
}

Status Sample::GetLength(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  if (buffer_) return buffer_->GetLength(out);
  *out = ownLength_;
  return plat::S_OK;
}

Status Sample::GetType(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = type_;
  return plat::S_OK;
}

Status Sample::GetDiscontinuity(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = discontinuity_;
  return plat::S_OK;
}

Status Sample::GetCA(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = ca_;
  return plat::S_OK;
}

Status Sample::Reserved() { return plat::E_NOTIMPL; }

Status Sample::SetData(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) return plat::E_INVALIDARG;
  if (buffer_) return buffer_->SetData(bytes, length);
  own_.reset();
  ownLength_ = 0;
  // Longer data is cut, not refused: with maximum 100, a 150-byte SetData keeps 100 bytes and
  // returns S_OK. An attached buffer instead refuses lengths above its capacity.
  const uint32_t kept = length < maxLength_ ? length : maxLength_;
  own_.reset(new (std::nothrow) uint8_t[kept]);
  if (!own_) return plat::E_OUTOFMEMORY;
  std::memcpy(own_.get(), bytes, kept);
  ownLength_ = kept;
  return plat::S_OK;
}

Status Sample::SetType(uint32_t type) {
  type_ = type;
  return plat::S_OK;
}

Status Sample::SetDiscontinuity(uint32_t flag) {
  discontinuity_ = flag;
  return plat::S_OK;
}

Status Sample::SetCA(uint32_t mode) {
  ca_ = mode;
  return plat::S_OK;
}

Status Sample::GetTypeName(char* text, uint32_t capacity) { return copyName(typeName(type_), text, capacity); }

Status Sample::GetCAName(char* text, uint32_t capacity) { return copyName(caName(ca_), text, capacity); }

Status Sample::Dump(char* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0) return plat::E_INVALIDARG;
  TextOut out(text, capacity);
  // The pointer in full width: a 64-bit address must not lose its upper half.
  out.add("m_pDataBuff:0x%016" PRIxPTR ", m_nDataLen:%" PRIu32 "%s", reinterpret_cast<uintptr_t>(own_.get()),
          ownLength_, discontinuity_ != 0 ? "(discontinue)" : "");
  // Values without a name are printed as numbers.
  if (const char* name = typeName(type_)) out.add(" type:%s", name);
  else out.add(" type:%" PRIu32, type_);
  if (const char* name = caName(ca_)) out.add(" CA:%s", name);
  else out.add(" CA:%" PRIu32, ca_);
  // S_FALSE when the text had to be cut.
  return out.status();
}

Status Sample::DumpBytes(uint32_t count, char* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0) return plat::E_INVALIDARG;
  // Only the sample's own copy is dumped; attaching a buffer discards it, so an attached sample
  // gets E_POINTER.
  if (!own_) return plat::E_POINTER;
  TextOut out(text, capacity);
  const uint32_t shown = count < ownLength_ ? count : ownLength_;
  // Each byte takes three characters, so count 4 needs capacity 13 to avoid cutting.
  for (uint32_t i = 0; i < shown; ++i) out.add("%.2x ", static_cast<unsigned>(own_[i]));
  return out.status();
}

Status Sample::GetMaxLength(uint32_t* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  if (buffer_) return buffer_->GetCapacity(out);
  *out = maxLength_;
  return plat::S_OK;
}

Status Sample::SetMaxLength(uint32_t length) {
  if (length == 0) return plat::E_INVALIDARG;
  // While attached, the buffer's capacity is the limit, so the sample's own maximum cannot change.
  if (buffer_) return plat::E_UNEXPECTED;
  maxLength_ = length;
  return plat::S_OK;
}

Status Sample::AttachBuffer(IMcUnknown* buffer) {
  if (buffer == nullptr) return plat::E_INVALIDARG;
  // Asked first, so a refused object leaves the sample as it was.
  void* raw = nullptr;
  const Status st = buffer->QueryInterface(ICastletBuffer::iid, &raw);
  if (plat::failed(st)) return st;
  if (raw == nullptr) return plat::E_NOINTERFACE;
  auto attached = McPtr<ICastletBuffer>::adopt(static_cast<ICastletBuffer*>(raw));
  // The previous buffer is unlocked before the new one is locked and stored, and the own copy is
  // dropped because the data is now the buffer's.
  detachBuffer();
  attached->Lock();
  buffer_ = std::move(attached);
  own_.reset();
  ownLength_ = 0;
  return plat::S_OK;
}

Status createSample(const Guid& iid, void** out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  *out = nullptr;
  auto* sample = new (std::nothrow) Sample();
  if (sample == nullptr) return plat::E_OUTOFMEMORY;
  const Status st = sample->query(iid, out);
  sample->release();
  return st;
}

}  // namespace castlet
