// bi_buffer.h: CBIBuffer, the growable byte buffer every binary codec and channel passes data in.
// Threads: not thread-safe; one thread owns a buffer at a time and hands it over whole.
// Blocks come from malloc/free so that they can move between containers by pointer (Attach/Detach).
#pragma once

#include <cstdint>
#include <cstdlib>

namespace nskyz {
namespace av {

struct tag_bi_buf;

class CBIBuffer {
 public:
  CBIBuffer() : m_pBuf(nullptr), m_nSize(0), m_nAllocBase(1), m_nCapacity(0) {}
  CBIBuffer(const CBIBuffer& other);
  CBIBuffer& operator=(const CBIBuffer& other);
  CBIBuffer& operator=(const tag_bi_buf& record);
  ~CBIBuffer() {
    if (m_pBuf) free(m_pBuf);
  }

  // A new record holding a copy of the contents.
  operator tag_bi_buf() const;

  int CopyFromTXBuffer(const CBIBuffer& other);
  // Frees the block; the allocation base stays. Returns 1.
  int Empty() {
    if (m_pBuf) free(m_pBuf);
    m_pBuf = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
    return 1;
  }
  bool IsEmpty() const { return m_pBuf == nullptr; }
  unsigned char* GetNativeBuf() const { return m_pBuf; }
  uint32_t GetSize() const { return m_nSize; }
  uint32_t GetCapacity() const { return m_nCapacity; }
  uint32_t GetAllocBase() const { return m_nAllocBase; }

  // 0 when bytes is the buffer's own block; null or n = 0 empties the buffer (1); otherwise copies.
  // An allocation failure gives 0 and an empty buffer.
  int CopyFrom(const unsigned char* bytes, uint32_t n);
  // Takes ownership of a malloc'd block. 0 (nothing changes) when it is the current block.
  int Attach(unsigned char* block, uint32_t n) {
    if (block != nullptr && block == m_pBuf) return 0;
    Empty();
    if (block != nullptr && n > 0) {
      m_pBuf = block;
      m_nSize = n;
      m_nCapacity = n;
    }
    return 1;
  }
  // Gives up the block without freeing it; the caller frees it with free().
  unsigned char* Detach() {
    unsigned char* block = m_pBuf;
    m_pBuf = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
    return block;
  }
  // Sets the size, keeping min(old, n) bytes; bytes past the old size are not initialised.
  // 0 empties the buffer and returns null; an allocation failure returns null and changes nothing.
  unsigned char* Resize(uint32_t n);
  // Appends n bytes; null or n = 0 returns null and changes nothing, as does an allocation failure.
  unsigned char* Append(const unsigned char* bytes, uint32_t n);
  // memcmp-like: -1 for null bytes; a shorter buffer with an equal prefix is smaller.
  int Compare(const unsigned char* bytes, uint32_t n) const;
  // Capacity granule; 0 is refused.
  int SetAllocBase(uint32_t base);
  int GetAt(uint32_t i, unsigned char* out) const;
  int SetAt(uint32_t i, unsigned char b);
  void Swap(CBIBuffer& other);

 private:
  // Capacity for n bytes rounded up to the allocation base; 0 when that overflows.
  uint32_t RoundedCapacity(uint32_t n) const;

  unsigned char* m_pBuf;
  uint32_t m_nSize;
  uint32_t m_nAllocBase;
  uint32_t m_nCapacity;
};

}  // namespace av
}  // namespace nskyz
