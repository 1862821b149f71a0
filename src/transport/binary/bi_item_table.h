// bi_item_table.h: the item table shared by the array and bundle implementations, and the
// document form both are written in (little-endian; signature, count, items).
// Threads: owned by its container.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class bi_object;
class bi_serialize_impl;

constexpr uint32_t kBiArraySignature = 0x48410001;
constexpr uint32_t kBiBundlerSignature = 0x48420001;
constexpr int kBiKeyBytes = 8;
// Nested arrays and bundles a document may hold, counting the outermost container as 1.
constexpr int kBiMaxDocDepth = 32;

struct bi_item {
  char key[kBiKeyBytes];
  uint32_t type;
  uint32_t len;
  unsigned char* bytes;  // codes 2 to 12 (strings with a NUL after them)
  bi_object* obj;        // codes 1, 13 and 14; one reference held
};

class bi_item_table {
 public:
  explicit bi_item_table(bool keyed) : m_bKeyed(keyed) {}
  bi_item_table(const bi_item_table&) = delete;
  bi_item_table& operator=(const bi_item_table&) = delete;
  ~bi_item_table() { clear(); }

  int count() const { return m_nCount; }
  bi_item* at(int i) const { return i >= 0 && i < m_nCount ? m_ppItems[i] : nullptr; }
  // Index of the key, -1 when absent; *ok is false for a null or over-long key.
  int find(const char* key, bool* ok) const;
  // A new item (taking the object reference the caller hands over); null on failure.
  static bi_item* make(uint32_t type, const void* value, uint32_t len, bi_object* obj);
  static void destroy(bi_item* item);
  int insert(int i, bi_item* item);
  void remove(int i);
  void clear();

  void write(bi_serialize_impl& cur) const;
  int read(bi_serialize_impl& cur, int depth);

 private:
  int grow();

  bool m_bKeyed;
  bi_item** m_ppItems = nullptr;
  int m_nCount = 0;
  int m_nCapacity = 0;
};

// Key bytes padded with zeros; false for a null key or one longer than 8 bytes.
bool bi_make_key(const char* name, char key[kBiKeyBytes]);
// Fixed size of a scalar type code; 0 for the others.
uint32_t bi_scalar_size(uint32_t type);

}  // namespace av
}  // namespace nskyz
