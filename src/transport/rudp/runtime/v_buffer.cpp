/*
 * Owns one malloc block and tracks the bytes in use apart from the bytes allocated. Writes that
 * may grow it go through AdjustBuffer, which leaves copying and freeing the old block to its
 * caller. Blocks must come from malloc, because Attach and Detach pass them across the class
 * boundary and free releases them.
 */
#include "transport/rudp/runtime/v_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

VBuffer::VBuffer(const VBuffer& other) { CopyFrom(other.data_, other.size_); }

VBuffer& VBuffer::operator=(const VBuffer& other) {
  if (this != &other) CopyFrom(other.data_, other.size_);
  return *this;
}

VBuffer::~VBuffer() { std::free(data_); }

// Capacity is rounded up to a multiple of the granule: n = 100 with a granule of 64 gives 128. The
// sum is done in 64 bits so that it cannot wrap, and a result beyond 32 bits falls back to n
// exactly. A null return with ok true means there is nothing to copy over or free.
uint8_t* VBuffer::AdjustBuffer(uint32_t n, bool& ok) {
  ok = true;
  if (capacity_ >= n) {
    size_ = n;
    return nullptr;
  }
  uint64_t cap = (static_cast<uint64_t>(n) + granule_ - 1) / granule_ * granule_;
  if (cap > UINT32_MAX) cap = n;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cap)));
  if (!block) {
    ok = false;
    size_ = 0;
    return nullptr;
  }
  uint8_t* old = data_;
  data_ = block;
  capacity_ = static_cast<uint32_t>(cap);
  size_ = n;
  return old;
}

bool VBuffer::CopyFrom(const uint8_t* src, uint32_t n) {
  if (src != nullptr && src == data_) return false;
  if (!src || n == 0) {
    Empty();
    return true;
  }
  bool ok;
  uint8_t* old = AdjustBuffer(n, ok);
  if (!ok) return false;
  std::memcpy(data_, src, n);
  std::free(old);
  return true;
}

uint8_t* VBuffer::Append(const uint8_t* src, uint32_t n) {
  if (!src || n == 0) return nullptr;
  if (n > UINT32_MAX - size_) return nullptr;
  uint32_t oldSize = size_;
  bool ok;
  uint8_t* old = AdjustBuffer(oldSize + n, ok);
  if (!ok) return nullptr;
  if (old) {
    std::memcpy(data_, old, oldSize);
    std::free(old);
  }
  std::memmove(data_ + oldSize, src, n);
  return data_;
}

// Bytes gained by growing are not initialised. Shrinking keeps the block, so growing again within
// its capacity allocates nothing.
uint8_t* VBuffer::Resize(uint32_t n) {
  if (n == 0) {
    Empty();
    return nullptr;
  }
  uint32_t keep = std::min(size_, n);
  bool ok;
  uint8_t* old = AdjustBuffer(n, ok);
  if (!ok) return nullptr;
  if (old) {
    std::memcpy(data_, old, keep);
    std::free(old);
  }
  return data_;
}

bool VBuffer::Attach(uint8_t* p, uint32_t n) {
  if (p != nullptr && p == data_) return false;
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  if (p && n > 0) {
    data_ = p;
    size_ = capacity_ = n;
  } else {
    // A block passed with n = 0 is still taken over, so it is freed here rather than left to the
    // caller.
    std::free(p);
  }
  return true;
}

uint8_t* VBuffer::Detach() {
  uint8_t* p = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return p;
}

// Orders by content first, then by length: "abc" against "ab" agrees on two bytes and gives 1. A
// null p gives -1 even for an empty buffer.
int32_t VBuffer::Compare(const uint8_t* p, uint32_t n) const {
  if (!p) return -1;
  if (n == size_) {
    if (n == 0) return 0;
    int r = std::memcmp(data_, p, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  uint32_t common = std::min(n, size_);
  int r = common ? std::memcmp(data_, p, common) : 0;
  if (r != 0) return r < 0 ? -1 : 1;
  return size_ < n ? -1 : 1;
}

bool VBuffer::GetAt(uint32_t i, uint8_t* b) const {
  if (i >= size_ || !b) return false;
  *b = data_[i];
  return true;
}

bool VBuffer::SetAt(uint32_t i, uint8_t b) {
  if (i >= size_) return false;
  data_[i] = b;
  return true;
}

bool VBuffer::Empty() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  return true;
}

bool VBuffer::SetAllocBase(uint32_t granule) {
  // AdjustBuffer divides by the granule, so zero is refused.
  if (granule == 0) return false;
  granule_ = granule;
  return true;
}

void VBuffer::Swap(VBuffer& other) {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(granule_, other.granule_);
  std::swap(capacity_, other.capacity_);
}
