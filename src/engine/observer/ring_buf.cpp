#include "engine/observer/ring_buf.h"

#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"

namespace PX {

CRingBuf::~CRingBuf() = default;

int CRingBuf::Init(int size) {
  if (m_pData || size < 0) return -1;
  m_pData.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]());
  if (!m_pData) return -1;
  m_nbufTotalSize = size;
  m_nRead = m_nWrite = 0;
  m_bWrapped = false;
  return 0;
}

int CRingBuf::ReInit(int size) {
  if (m_pData && size == m_nbufTotalSize) {
    PYXO_LOG(PYXO_LOG_INFO, "ReInit SameSize\n");
    return 0;
  }
  m_pData.reset();
  m_nbufTotalSize = 0;
  return Init(size);
}

void CRingBuf::AdvanceRead(int count) {
  m_nRead += count;
  if (m_nRead >= m_nbufTotalSize && count > 0) {
    m_nRead -= m_nbufTotalSize;
    m_bWrapped = false;
  }
}

void CRingBuf::AdvanceWrite(int count) {
  m_nWrite += count;
  if (m_nWrite >= m_nbufTotalSize && count > 0) {
    m_nWrite -= m_nbufTotalSize;
    m_bWrapped = true;
  }
}

int CRingBuf::ReadBuffer(uint8_t* dst, int n) {
  if (!m_pData) {
    PYXO_LOG(PYXO_LOG_ERROR, "ReadBuffer m_ppbufInst == NULL");
    return -1;
  }
  if (!dst || n < 1 || n > m_nbufTotalSize) return -1;
  const int readable = Readable();
  const int count = n < readable ? n : readable;
  const int first = count < m_nbufTotalSize - m_nRead ? count : m_nbufTotalSize - m_nRead;
  if (first > 0) memcpy(dst, m_pData.get() + m_nRead, static_cast<size_t>(first));
  if (count > first) memcpy(dst + first, m_pData.get(), static_cast<size_t>(count - first));
  AdvanceRead(count);
  return count;
}

int CRingBuf::WriteBuffer(const uint8_t* src, int n) {
  if (!m_pData) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBuffer m_ppbufInst == NULL");
    return -1;
  }
  if ((!src && n > 0) || n < 0 || n > m_nbufTotalSize) return -1;
  const int room = m_nbufTotalSize - Readable();
  const int count = n < room ? n : room;
  const int first = count < m_nbufTotalSize - m_nWrite ? count : m_nbufTotalSize - m_nWrite;
  if (first > 0) memcpy(m_pData.get() + m_nWrite, src, static_cast<size_t>(first));
  if (count > first) memcpy(m_pData.get(), src + first, static_cast<size_t>(count - first));
  AdvanceWrite(count);
  return count;
}

int CRingBuf::WriteBufferWithFlush(const uint8_t* src, int n) {
  if (!m_pData) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBufferWithFlush m_ppbufInst == NULL");
    return -1;
  }
  if (n > m_nbufTotalSize) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBufferWithFlush over m_nbufTotalSize = %d,nBytessize = %d\n",
             m_nbufTotalSize, n);
    return -1;
  }
  const int excess = Readable() + n - m_nbufTotalSize;
  if (excess > 0) Skip(excess);
  return WriteBuffer(src, n);
}

int CRingBuf::GetBufferedSize() {
  if (!m_pData) {
    PYXO_LOG(PYXO_LOG_ERROR, "GetBufferedSize m_ppbufInst == NULL");
    return 0;
  }
  return Readable();
}

bool CRingBuf::IsEmpty() { return GetBufferedSize() == 0; }

bool CRingBuf::IsFull() { return GetBufferedSize() == m_nbufTotalSize; }

int CRingBuf::GetRoom() { return m_nbufTotalSize - GetBufferedSize(); }

int CRingBuf::Clear() {
  if (!m_pData) return -1;
  m_nRead = m_nWrite = 0;
  m_bWrapped = false;
  memset(m_pData.get(), 0, static_cast<size_t>(m_nbufTotalSize));
  return 0;
}

uint8_t* CRingBuf::PeekContiguous(int n) {
  if (!m_pData || n < 1 || n > Readable() || n > m_nbufTotalSize - m_nRead) return nullptr;
  return m_pData.get() + m_nRead;
}

int CRingBuf::Skip(int n) {
  if (!m_pData || n < 1 || n > m_nbufTotalSize) return -1;
  const int readable = Readable();
  const int count = n < readable ? n : readable;
  AdvanceRead(count);
  return count;
}

}  // namespace PX
