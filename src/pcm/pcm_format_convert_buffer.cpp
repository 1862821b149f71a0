/*
 * Stored bytes form one run from the start of the block: writes append at the fill, reads begin at
 * byte 0, and consuming moves the remainder down. Lock and unlock calls go through CreateInternal,
 * so the first of them after Create allocates. The unlock calls ignore the pointer and length they
 * are given; only the count moves the fill.
 */
#include "pcm/pcm_format_convert_buffer.h"

#include <cstring>
#include <new>

CPCMFormatConvertBuffer::~CPCMFormatConvertBuffer() { delete[] m_pStorage; }

int CPCMFormatConvertBuffer::Create(int size) {
  delete[] m_pStorage;
  m_pStorage = nullptr;
  m_pData = nullptr;
  m_nSize = size > 0 ? size : 0;
  m_nFill = 0;
  return 0;
}

uint8_t* CPCMFormatConvertBuffer::CreateInternal() {
  if (!m_pStorage && m_nSize > 0) {
    // A failed allocation leaves m_pStorage null, so the next call tries again.
    m_pStorage = new (std::nothrow) uint8_t[static_cast<size_t>(m_nSize)];
    m_pData = m_pStorage;
    m_nFill = 0;
  }
  return m_pData;
}

int CPCMFormatConvertBuffer::DetectOutofBoundWrite() { return CreateInternal() ? 0 : -1; }

int CPCMFormatConvertBuffer::LockWrite(uint8_t** ptr, int* room) {
  if (!CreateInternal()) {
    *ptr = nullptr;
    *room = 0;
    return -1;
  }
  *ptr = m_pData + m_nFill;
  *room = m_nSize - m_nFill;
  return 0;
}

int CPCMFormatConvertBuffer::UnlockWrite(uint8_t* /*ptr*/, int /*len*/, int written) {
  if (!CreateInternal() || written <= 0) return 0;
  const int room = m_nSize - m_nFill;
  m_nFill += written < room ? written : room;
  return 0;
}

int CPCMFormatConvertBuffer::LockRead(uint8_t** ptr, int* len) {
  if (!CreateInternal()) {
    *ptr = nullptr;
    *len = 0;
    return -1;
  }
  *ptr = m_pData;
  *len = m_nFill;
  return 0;
}

int CPCMFormatConvertBuffer::UnlockRead(uint8_t* /*ptr*/, int /*len*/, int consumed) {
  if (!CreateInternal() || consumed <= 0) return 0;
  if (m_nFill > consumed) {
    // The ranges may overlap, hence memmove: with 100 bytes stored and 30 consumed, 70 bytes move
    // down by 30.
    memmove(m_pData, m_pData + consumed, static_cast<size_t>(m_nFill - consumed));
    m_nFill -= consumed;
  } else {
    m_nFill = 0;
  }
  return 0;
}

int CPCMFormatConvertBuffer::Reset() {
  m_nFill = 0;
  return 0;
}
