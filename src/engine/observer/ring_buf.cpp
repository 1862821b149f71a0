#include "engine/observer/ring_buf.h"

#include "engine/os/apm_buffer.h"
#include "engine/os/pyxo_log.h"

namespace PX {

CRingBuf::~CRingBuf() {
  if (m_ppbufInst) Apm_FreeBuffer(m_ppbufInst);
}

int CRingBuf::Init(int size) {
  if (m_ppbufInst) return -1;
  ApmBuffer* buf = nullptr;
  if (Apm_CreateBuffer(&buf, size) != 0) return -1;
  Apm_InitBuffer(buf);
  m_ppbufInst = buf;
  m_nbufTotalSize = size;
  return 0;
}

int CRingBuf::ReInit(int size) {
  if (m_ppbufInst && size == m_nbufTotalSize) {
    PYXO_LOG(PYXO_LOG_INFO, "ReInit SameSize\n");
    return 0;
  }
  if (m_ppbufInst) Apm_FreeBuffer(m_ppbufInst);
  m_ppbufInst = nullptr;
  m_nbufTotalSize = 0;
  return Init(size);
}

int CRingBuf::ReadBuffer(uint8_t* dst, int n) {
  if (!m_ppbufInst) {
    PYXO_LOG(PYXO_LOG_ERROR, "ReadBuffer m_ppbufInst == NULL");
    return -1;
  }
  return Apm_ReadBuffer(m_ppbufInst, dst, n);
}

int CRingBuf::WriteBuffer(const uint8_t* src, int n) {
  if (!m_ppbufInst) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBuffer m_ppbufInst == NULL");
    return -1;
  }
  return Apm_WriteBuffer(m_ppbufInst, src, n);
}

int CRingBuf::WriteBufferWithFlush(const uint8_t* src, int n) {
  if (!m_ppbufInst) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBufferWithFlush m_ppbufInst == NULL");
    return -1;
  }
  if (n > m_nbufTotalSize) {
    PYXO_LOG(PYXO_LOG_ERROR, "WriteBufferWithFlush over m_nbufTotalSize = %d,nBytessize = %d\n",
             m_nbufTotalSize, n);
    return -1;
  }
  const int excess = Apm_get_buffer_size(m_ppbufInst) + n - m_nbufTotalSize;
  if (excess > 0) Apm_FlushBuffer(m_ppbufInst, excess);
  return Apm_WriteBuffer(m_ppbufInst, src, n);
}

int CRingBuf::GetBufferedSize() {
  if (!m_ppbufInst) {
    PYXO_LOG(PYXO_LOG_ERROR, "GetBufferedSize m_ppbufInst == NULL");
    return 0;
  }
  return Apm_get_buffer_size(m_ppbufInst);
}

bool CRingBuf::IsEmpty() { return GetBufferedSize() == 0; }

bool CRingBuf::IsFull() { return GetBufferedSize() == m_nbufTotalSize; }

int CRingBuf::GetRoom() { return m_nbufTotalSize - GetBufferedSize(); }

int CRingBuf::Clear() {
  if (!m_ppbufInst) return -1;
  return Apm_InitBuffer(m_ppbufInst);
}

}  // namespace PX
