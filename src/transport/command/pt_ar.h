// pt_ar.h: pt_ar<T>, an owning array of pointers to counted records (decoded lists such as a
// member list), in the order they were added. Its destructor releases every element.
// Threads: belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace nskyz {
namespace av {

template <typename T>
class pt_ar {
 public:
  pt_ar() : m_nCapacity(0), m_nCount(0), m_ppItems(nullptr) {}
  pt_ar(const pt_ar&) = delete;
  pt_ar& operator=(const pt_ar&) = delete;
  ~pt_ar() { clear(); }

  uint32_t size() const { return m_nCount; }
  // Null when i is out of range.
  T* at(uint32_t i) const { return i < m_nCount ? m_ppItems[i] : nullptr; }
  T* operator[](uint32_t i) const { return at(i); }

  // Takes over the caller's reference. 0 for a null item or when the table cannot grow.
  int push_back(T* item) {
    if (item == nullptr) return 0;
    if (m_nCount == m_nCapacity) {
      uint32_t capacity = m_nCapacity ? m_nCapacity * 2 : 4;
      if (capacity < m_nCapacity) return 0;
      T** table = static_cast<T**>(realloc(m_ppItems, sizeof(T*) * static_cast<size_t>(capacity)));
      if (table == nullptr) return 0;
      m_ppItems = table;
      m_nCapacity = capacity;
    }
    m_ppItems[m_nCount++] = item;
    return 1;
  }

  void clear() {
    for (uint32_t i = 0; i < m_nCount; ++i) m_ppItems[i]->Release();
    free(m_ppItems);
    m_ppItems = nullptr;
    m_nCount = 0;
    m_nCapacity = 0;
  }

 private:
  uint32_t m_nCapacity;
  uint32_t m_nCount;
  T** m_ppItems;
};

}  // namespace av
}  // namespace nskyz
