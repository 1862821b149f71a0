// bi_serialize_impl.h: the cursor that writes and reads the document form of arrays and bundles.
// Without a block it only measures. Threads: a local object of one get_doc/set_doc call.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class bi_serialize_impl {
 public:
  bi_serialize_impl() = default;
  // Reads or writes the caller's block in place; the destructor frees a block still held.
  bi_serialize_impl(char* block, uint32_t size) : m_pBlock(block), m_nSize(size) {}
  bi_serialize_impl(const bi_serialize_impl&) = delete;
  bi_serialize_impl& operator=(const bi_serialize_impl&) = delete;
  virtual ~bi_serialize_impl();

  // Copies what fits; the position always advances by n, so a cursor without a block measures.
  virtual int write(const void* p, uint32_t n);
  virtual int read(void* p, uint32_t n);
  virtual int putsig(uint32_t sig);
  virtual int checksig(uint32_t sig, bool keep);
  virtual int put(const void* p, uint32_t n);
  // Points at a u32-length-prefixed value; the position stays at the value's first byte.
  virtual int get(char*& p, uint32_t& n);
  virtual int getallout(char*& block, uint32_t& n, bool detach);
  virtual uint32_t tell() const { return m_nPos; }
  virtual int seek(int whence, uint32_t offset);

  uint32_t left() const { return m_nPos < m_nSize ? m_nSize - m_nPos : 0; }
  const char* cursor() const { return m_pBlock + m_nPos; }

 private:
  char* m_pBlock = nullptr;
  uint32_t m_nPos = 0;
  uint32_t m_nSize = 0;
};

}  // namespace av
}  // namespace nskyz
