#include "transport/binary/bi_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {

CBIBuffer::CBIBuffer(const CBIBuffer& other) : CBIBuffer() { CopyFrom(other.m_pBuf, other.m_nSize); }

CBIBuffer& CBIBuffer::operator=(const CBIBuffer& other) {
  CopyFrom(other.m_pBuf, other.m_nSize);
  return *this;
}

CBIBuffer& CBIBuffer::operator=(const tag_bi_buf& record) {
  CopyFrom(record.data, record.len);
  return *this;
}

CBIBuffer::operator tag_bi_buf() const {
  tag_bi_buf record;
  bi_put_buf(record, m_pBuf, m_nSize);
  return record;
}

int CBIBuffer::CopyFromTXBuffer(const CBIBuffer& other) { return CopyFrom(other.m_pBuf, other.m_nSize); }

uint32_t CBIBuffer::RoundedCapacity(uint32_t n) const {
  uint64_t rounded = (static_cast<uint64_t>(n - 1) / m_nAllocBase + 1) * m_nAllocBase;
  return rounded > UINT32_MAX ? 0 : static_cast<uint32_t>(rounded);
}

int CBIBuffer::CopyFrom(const unsigned char* bytes, uint32_t n) {
  if (bytes != nullptr && bytes == m_pBuf) return 0;
  if (bytes == nullptr || n == 0) {
    Empty();
    return 1;
  }
  if (m_nCapacity >= n) {
    // The source may lie inside our own block (not at its start): memmove.
    memmove(m_pBuf, bytes, n);
    m_nSize = n;
    return 1;
  }
  uint32_t capacity = RoundedCapacity(n);
  unsigned char* block = capacity ? static_cast<unsigned char*>(malloc(capacity)) : nullptr;
  if (block == nullptr) {
    Empty();
    return 0;
  }
  memcpy(block, bytes, n);
  free(m_pBuf);
  m_pBuf = block;
  m_nSize = n;
  m_nCapacity = capacity;
  return 1;
}

unsigned char* CBIBuffer::Resize(uint32_t n) {
  if (n == 0) {
    Empty();
    return nullptr;
  }
  if (m_nCapacity >= n) {
    m_nSize = n;
    return m_pBuf;
  }
  uint32_t capacity = RoundedCapacity(n);
  unsigned char* block = capacity ? static_cast<unsigned char*>(malloc(capacity)) : nullptr;
  if (block == nullptr) return nullptr;
  if (m_nSize) memcpy(block, m_pBuf, m_nSize < n ? m_nSize : n);
  free(m_pBuf);
  m_pBuf = block;
  m_nSize = n;
  m_nCapacity = capacity;
  return m_pBuf;
}

unsigned char* CBIBuffer::Append(const unsigned char* bytes, uint32_t n) {
  if (bytes == nullptr || n == 0) return nullptr;
  if (n > UINT32_MAX - m_nSize) return nullptr;
  uint32_t total = m_nSize + n;
  if (m_nCapacity >= total) {
    memmove(m_pBuf + m_nSize, bytes, n);
    m_nSize = total;
    return m_pBuf;
  }
  uint32_t capacity = RoundedCapacity(total);
  unsigned char* block = capacity ? static_cast<unsigned char*>(malloc(capacity)) : nullptr;
  if (block == nullptr) return nullptr;
  if (m_nSize) memcpy(block, m_pBuf, m_nSize);
  memcpy(block + m_nSize, bytes, n);  // bytes may be our old block: copy before freeing it
  free(m_pBuf);
  m_pBuf = block;
  m_nSize = total;
  m_nCapacity = capacity;
  return m_pBuf;
}

int CBIBuffer::Compare(const unsigned char* bytes, uint32_t n) const {
  if (bytes == nullptr) return -1;
  if (m_nSize == n) return n ? memcmp(m_pBuf, bytes, n) : 0;
  uint32_t shorter = m_nSize < n ? m_nSize : n;
  int c = shorter ? memcmp(m_pBuf, bytes, shorter) : 0;
  if (c != 0) return c;
  return m_nSize > n ? 1 : -1;
}

int CBIBuffer::SetAllocBase(uint32_t base) {
  if (base == 0) return 0;
  m_nAllocBase = base;
  return 1;
}

int CBIBuffer::GetAt(uint32_t i, unsigned char* out) const {
  if (out == nullptr || i >= m_nSize) return 0;
  *out = m_pBuf[i];
  return 1;
}

int CBIBuffer::SetAt(uint32_t i, unsigned char b) {
  if (i >= m_nSize) return 0;
  m_pBuf[i] = b;
  return 1;
}

void CBIBuffer::Swap(CBIBuffer& other) {
  std::swap(m_pBuf, other.m_pBuf);
  std::swap(m_nSize, other.m_nSize);
  std::swap(m_nAllocBase, other.m_nAllocBase);
  std::swap(m_nCapacity, other.m_nCapacity);
}

}  // namespace av
}  // namespace nskyz
