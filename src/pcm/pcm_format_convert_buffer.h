// pcm_format_convert_buffer.h: a byte staging buffer between conversion stages. Writers lock the
// free room after the stored bytes and commit what they wrote; readers lock the stored bytes from
// the start and commit what they consumed, and the rest moves to the front. The storage is
// allocated on first use (or by CreateInternal, which owners call while they are set up, so the
// audio path allocates nothing).
// Threads: one user at a time; no locks.
#pragma once

#include <cstdint>

class CPCMFormatConvertBuffer {
 public:
  CPCMFormatConvertBuffer() = default;
  ~CPCMFormatConvertBuffer();
  CPCMFormatConvertBuffer(const CPCMFormatConvertBuffer&) = delete;
  CPCMFormatConvertBuffer& operator=(const CPCMFormatConvertBuffer&) = delete;

  // Frees the storage; the size becomes size (0 for a negative one) and the fill 0. 0.
  int Create(int size);
  // The storage, allocated now if there is none; null when memory is short.
  uint8_t* CreateInternal();
  uint8_t* GetBuffer() { return CreateInternal(); }
  // 0 when the storage exists (allocating it if need be), -1 when memory is short.
  int DetectOutofBoundWrite();

  // *ptr = data + fill, *room = size - fill; -1 (null, 0) without storage.
  int LockWrite(uint8_t** ptr, int* room);
  // fill += min(written, size - fill); a negative count adds nothing. 0.
  int UnlockWrite(uint8_t* ptr, int len, int written);
  // *ptr = data, *len = fill; -1 (null, 0) without storage.
  int LockRead(uint8_t** ptr, int* len);
  // Drops consumed bytes from the front; the rest moves there. A count at or above the fill empties
  // the buffer, a count below 1 changes nothing. 0.
  int UnlockRead(uint8_t* ptr, int len, int consumed);
  // Empties the buffer; 0.
  int Reset();

  int GetSize() const { return m_nSize; }
  int GetFill() const { return m_nFill; }
  int GetRoom() const { return m_nSize - m_nFill; }

 private:
  uint8_t* m_pStorage = nullptr;  // owned
  uint8_t* m_pData = nullptr;     // start of the stored bytes; equals the storage
  int m_nSize = 0;
  int m_nFill = 0;
};

// Locks the free room of a buffer for its lifetime and commits SetCount bytes when it ends.
class CPCMFormatConvertorBufferWrite {
 public:
  explicit CPCMFormatConvertorBufferWrite(CPCMFormatConvertBuffer* buffer) : m_pBuffer(buffer) {
    m_pBuffer->LockWrite(&m_pPtr, &m_nLen);
  }
  ~CPCMFormatConvertorBufferWrite() { m_pBuffer->UnlockWrite(m_pPtr, m_nLen, m_nCount); }
  CPCMFormatConvertorBufferWrite(const CPCMFormatConvertorBufferWrite&) = delete;
  CPCMFormatConvertorBufferWrite& operator=(const CPCMFormatConvertorBufferWrite&) = delete;

  uint8_t* Ptr() const { return m_pPtr; }
  int Len() const { return m_nLen; }
  void SetCount(int written) { m_nCount = written; }

 private:
  CPCMFormatConvertBuffer* m_pBuffer;
  uint8_t* m_pPtr = nullptr;
  int m_nLen = 0;
  int m_nCount = 0;
};

// Locks the stored bytes of a buffer for its lifetime and consumes SetCount bytes when it ends.
class CPCMFormatConvertorBufferRead {
 public:
  explicit CPCMFormatConvertorBufferRead(CPCMFormatConvertBuffer* buffer) : m_pBuffer(buffer) {
    m_pBuffer->LockRead(&m_pPtr, &m_nLen);
  }
  ~CPCMFormatConvertorBufferRead() { m_pBuffer->UnlockRead(m_pPtr, m_nLen, m_nCount); }
  CPCMFormatConvertorBufferRead(const CPCMFormatConvertorBufferRead&) = delete;
  CPCMFormatConvertorBufferRead& operator=(const CPCMFormatConvertorBufferRead&) = delete;

  uint8_t* Ptr() const { return m_pPtr; }
  int Len() const { return m_nLen; }
  void SetCount(int consumed) { m_nCount = consumed; }

 private:
  CPCMFormatConvertBuffer* m_pBuffer;
  uint8_t* m_pPtr = nullptr;
  int m_nLen = 0;
  int m_nCount = 0;
};
