#include "effects/spsc_byte_ring.h"

#include <cstring>
#include <new>

namespace PX {

bool CSpscByteRing::Init(int capacity) {
  if (m_pData) return true;
  if (capacity < 1) return false;
  m_pData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
  if (!m_pData) return false;
  m_nCapacity = capacity;
  Reset();
  return true;
}

void CSpscByteRing::CopyIn(uint64_t at, const uint8_t* src, int n) {
  const int pos = static_cast<int>(at % static_cast<uint64_t>(m_nCapacity));
  const int first = n < m_nCapacity - pos ? n : m_nCapacity - pos;
  memcpy(m_pData.get() + pos, src, static_cast<size_t>(first));
  if (n > first) memcpy(m_pData.get(), src + first, static_cast<size_t>(n - first));
}

void CSpscByteRing::CopyOut(uint64_t at, uint8_t* dst, int n) const {
  const int pos = static_cast<int>(at % static_cast<uint64_t>(m_nCapacity));
  const int first = n < m_nCapacity - pos ? n : m_nCapacity - pos;
  memcpy(dst, m_pData.get() + pos, static_cast<size_t>(first));
  if (n > first) memcpy(dst + first, m_pData.get(), static_cast<size_t>(n - first));
}

bool CSpscByteRing::Write(const void* src, int n) {
  if (!m_pData || !src || n < 1 || n > GetRoom()) return false;
  const uint64_t written = m_nWritten.load(std::memory_order_relaxed);
  CopyIn(written, static_cast<const uint8_t*>(src), n);
  m_nWritten.store(written + static_cast<uint64_t>(n), std::memory_order_release);
  return true;
}

int CSpscByteRing::GetRoom() const {
  const uint64_t read = m_nRead.load(std::memory_order_acquire);
  return m_nCapacity - static_cast<int>(m_nWritten.load(std::memory_order_relaxed) - read);
}

bool CSpscByteRing::Read(void* dst, int n) {
  if (!m_pData || !dst || n < 1 || n > GetFilled()) return false;
  const uint64_t read = m_nRead.load(std::memory_order_relaxed);
  CopyOut(read, static_cast<uint8_t*>(dst), n);
  m_nRead.store(read + static_cast<uint64_t>(n), std::memory_order_release);
  return true;
}

bool CSpscByteRing::Skip(int n) {
  if (!m_pData || n < 1 || n > GetFilled()) return false;
  m_nRead.store(m_nRead.load(std::memory_order_relaxed) + static_cast<uint64_t>(n),
                std::memory_order_release);
  return true;
}

int CSpscByteRing::GetFilled() const {
  const uint64_t written = m_nWritten.load(std::memory_order_acquire);
  return static_cast<int>(written - m_nRead.load(std::memory_order_relaxed));
}

void CSpscByteRing::Reset() {
  m_nWritten.store(0, std::memory_order_relaxed);
  m_nRead.store(0, std::memory_order_relaxed);
}

}  // namespace PX
