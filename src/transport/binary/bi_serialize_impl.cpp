#include "transport/binary/bi_serialize_impl.h"

#include <cstdlib>
#include <cstring>

namespace nskyz {
namespace av {

bi_serialize_impl::~bi_serialize_impl() { free(m_pBlock); }

int bi_serialize_impl::write(const void* p, uint32_t n) {
  if (m_pBlock && m_nPos < m_nSize) {
    uint32_t room = m_nSize - m_nPos;
    memcpy(m_pBlock + m_nPos, p, n < room ? n : room);
  }
  m_nPos += n;
  return 1;
}

int bi_serialize_impl::read(void* p, uint32_t n) {
  if (m_pBlock == nullptr || left() < n) return 0;
  memcpy(p, m_pBlock + m_nPos, n);
  m_nPos += n;
  return 1;
}

namespace {
void PutLE32(unsigned char* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t GetLE32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
}  // namespace

int bi_serialize_impl::putsig(uint32_t sig) {
  unsigned char b[4];
  PutLE32(b, sig);
  return write(b, 4);
}

int bi_serialize_impl::checksig(uint32_t sig, bool keep) {
  uint32_t start = m_nPos;
  unsigned char b[4];
  bool ok = read(b, 4) && GetLE32(b) == sig;
  if (!ok || !keep) m_nPos = start;
  return ok ? 1 : 0;
}

int bi_serialize_impl::put(const void* p, uint32_t n) {
  unsigned char b[4];
  PutLE32(b, n);
  write(b, 4);
  return write(p, n);
}

int bi_serialize_impl::get(char*& p, uint32_t& n) {
  uint32_t start = m_nPos;
  unsigned char b[4];
  if (!read(b, 4)) return 0;
  uint32_t len = GetLE32(b);
  if (left() < len) {
    m_nPos = start;
    return 0;
  }
  p = m_pBlock + m_nPos;
  n = len;
  return 1;
}

int bi_serialize_impl::getallout(char*& block, uint32_t& n, bool detach) {
  block = m_pBlock;
  n = m_nPos;
  if (detach) {
    m_pBlock = nullptr;
    m_nPos = 0;
    m_nSize = 0;
  }
  return 1;
}

int bi_serialize_impl::seek(int whence, uint32_t offset) {
  switch (whence) {
    case 0:
      m_nPos = offset;
      return 1;
    case 1:
      m_nPos += offset;
      return 1;
    case 2:
      m_nPos = m_nSize;
      return 1;
    default:
      return 0;
  }
}

}  // namespace av
}  // namespace nskyz
