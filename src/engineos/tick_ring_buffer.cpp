#include "engineos/tick_ring_buffer.h"

#include <cstring>
#include <new>

#include "engineos/sys_lock.h"

namespace {

// Every ring of the process serialises on this one lock; never destroyed, so a ring released during
// exit still finds it.
PX::CSysLock& RingLock() {
  static PX::CSysLock* _lckRingBuf = new PX::CSysLock();
  return *_lckRingBuf;
}

}  // namespace

namespace PX {

RingBuffer::RingBuffer(int capacity, int blockSize) {
  if (capacity <= 0) return;
  m_pData.reset(new (std::nothrow) unsigned char[capacity]);
  if (!m_pData) return;
  m_nCapacity = capacity;
  if (blockSize > 0) {
    const int blocks = capacity / blockSize + (capacity % blockSize ? 1 : 0);
    m_pTicks.reset(new (std::nothrow) uint32_t[blocks]());
    if (m_pTicks) {
      m_nBlockCount = blocks;
      m_nBlockSize = blockSize;
    }
  }
}

RingBuffer::~RingBuffer() = default;

int RingBuffer::Readable() const {
  if (m_bEmpty) return 0;
  return m_nWrite > m_nRead ? m_nWrite - m_nRead : m_nCapacity - m_nRead + m_nWrite;
}

// The blocks whose first byte lies in [fromByte, toByte): those the copied bytes reach from the
// block's start.
void RingBuffer::Stamp(int fromByte, int toByte, uint32_t tick) {
  if (m_nBlockCount == 0) return;
  int last = (toByte + m_nBlockSize - 1) / m_nBlockSize;
  if (last > m_nBlockCount) last = m_nBlockCount;
  for (int b = (fromByte + m_nBlockSize - 1) / m_nBlockSize; b < last; ++b) m_pTicks[b] = tick;
}

void RingBuffer::Push(const void* data, int n, uint32_t tick) {
  if (data == nullptr || n < 1 || n > m_nCapacity) return;
  CSysAutoLock hold(&RingLock());
  if (m_nCapacity - Readable() < n) m_nRead = (m_nWrite + n) % m_nCapacity;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  const int first = n < m_nCapacity - m_nWrite ? n : m_nCapacity - m_nWrite;
  memcpy(m_pData.get() + m_nWrite, in, static_cast<size_t>(first));
  Stamp(m_nWrite, m_nWrite + n, tick);
  if (first < n) {
    memcpy(m_pData.get(), in + first, static_cast<size_t>(n - first));
    Stamp(0, n - first, tick);
  }
  m_nWrite = (m_nWrite + n) % m_nCapacity;
  m_bEmpty = false;
}

void RingBuffer::CopyOut(void* dst, int n) const {
  unsigned char* out = static_cast<unsigned char*>(dst);
  const int first = n < m_nCapacity - m_nRead ? n : m_nCapacity - m_nRead;
  memcpy(out, m_pData.get() + m_nRead, static_cast<size_t>(first));
  memcpy(out + first, m_pData.get(), static_cast<size_t>(n - first));
}

bool RingBuffer::Pop(void* dst, int n) { return Pop(dst, n, nullptr); }

bool RingBuffer::Pop(void* dst, int n, uint32_t* tick) {
  if (dst == nullptr || n < 1) return false;
  CSysAutoLock hold(&RingLock());
  if (Readable() < n) return false;
  if (tick) *tick = m_nBlockCount ? m_pTicks[m_nRead / m_nBlockSize] : 0;
  CopyOut(dst, n);
  m_nRead = (m_nRead + n) % m_nCapacity;
  if (m_nRead == m_nWrite) m_bEmpty = true;
  return true;
}

bool RingBuffer::Look(void* dst, int n) {
  if (dst == nullptr || n < 1) return false;
  CSysAutoLock hold(&RingLock());
  if (Readable() < n) return false;
  CopyOut(dst, n);
  return true;
}

void RingBuffer::Discard(int n) {
  if (n < 1) return;
  CSysAutoLock hold(&RingLock());
  // Never past the writer: discarding more than is readable only empties the ring.
  const int readable = Readable();
  if (n > readable) n = readable;
  if (n == 0) return;
  m_nRead = (m_nRead + n) % m_nCapacity;
  if (m_nRead == m_nWrite) m_bEmpty = true;
}

int RingBuffer::RemainRead() {
  CSysAutoLock hold(&RingLock());
  return Readable();
}

int RingBuffer::RemainWrite() {
  CSysAutoLock hold(&RingLock());
  return m_nCapacity - Readable();
}

void RingBuffer::Clear() {
  CSysAutoLock hold(&RingLock());
  m_nRead = m_nWrite = 0;
  m_bEmpty = true;
  if (m_nBlockCount) memset(m_pTicks.get(), 0, sizeof(uint32_t) * static_cast<size_t>(m_nBlockCount));
}

}  // namespace PX
