/*
 * Moves bytes through a circular array addressed by a read and a write index. Push and Pop are
 * all-or-nothing: under the lock they check the free or stored amount, copy in up to two pieces
 * around the end, then publish the new index. Equal indexes mean empty, hence the array's extra
 * byte.
 */
#include "foundation/ring/ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nskyz {
namespace av {

CRingBuffer::CRingBuffer(uint32_t capacity) {
  if (capacity == UINT32_MAX) return;  // capacity + 1 would not fit the index type
  m_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity) + 1]);
  if (m_buffer) m_size = capacity + 1;
}

CRingBuffer::~CRingBuffer() {
  CXPLockGuard lock(m_lock);
  m_buffer.reset();
}

uint32_t CRingBuffer::GetLenght() const {
  if (m_size == 0) return 0;
  uint32_t r = m_read.load(std::memory_order_acquire);
  uint32_t w = m_write.load(std::memory_order_acquire);
  // Adding m_size first keeps a wrapped ring positive: size 8, read 6, write 2 gives (2 + 8 - 6) %
  // 8 = 4.
  return static_cast<uint32_t>((static_cast<uint64_t>(w) + m_size - r) % m_size);
}

uint32_t CRingBuffer::GetRemain() const { return m_size == 0 ? 0 : m_size - 1 - GetLenght(); }

uint32_t CRingBuffer::Push(const void* data, uint32_t n) {
  if (!data || n == 0) return 0;
  CXPLockGuard lock(m_lock);
  // With m_size 0 this refuses every n, so the null buffer and the modulo by zero below are not
  // reached.
  if (n > GetRemain()) return 0;
  uint32_t w = m_write.load(std::memory_order_relaxed);
  uint32_t first = std::min(n, m_size - w);
  std::memcpy(m_buffer.get() + w, data, first);
  std::memcpy(m_buffer.get(), static_cast<const uint8_t*>(data) + first, n - first);
  m_write.store(static_cast<uint32_t>((static_cast<uint64_t>(w) + n) % m_size), std::memory_order_release);
  return n;
}

uint32_t CRingBuffer::Pop(void* buffer, uint32_t n) {
  if (!buffer || n == 0) return 0;
  CXPLockGuard lock(m_lock);
  if (n > GetLenght()) return 0;
  uint32_t r = m_read.load(std::memory_order_relaxed);
  uint32_t first = std::min(n, m_size - r);
  std::memcpy(buffer, m_buffer.get() + r, first);
  std::memcpy(static_cast<uint8_t*>(buffer) + first, m_buffer.get(), n - first);
  m_read.store(static_cast<uint32_t>((static_cast<uint64_t>(r) + n) % m_size), std::memory_order_release);
  return n;
}

void CRingBuffer::Clear() {
  CXPLockGuard lock(m_lock);
  m_read.store(0, std::memory_order_release);
  m_write.store(0, std::memory_order_release);
}

}  // namespace av
}  // namespace nskyz
