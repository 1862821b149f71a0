// xp_barray.h: a fixed-capacity array kept sorted by the key in each element's first field; no
// allocation, binary search. For small hot tables (thread keys, select-loop descriptors).
// Threads: none inside; the owner serialises every access with its own xplock.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace nskyz {
namespace av {
namespace xp {

template <class T, class K, uint32_t N>
class barray {
  static_assert(std::is_standard_layout<T>::value, "the key must be the first field of T");
  static_assert(std::is_trivially_copyable<T>::value, "elements are moved as plain memory");

 public:
  barray() = default;
  barray(const barray&) = delete;
  barray& operator=(const barray&) = delete;

  T* begin() { return m_items; }
  // The pointer lookups return when they fail: just past the last element.
  T* end() { return m_items + m_count; }
  uint32_t size() const { return m_count; }
  uint32_t capacity() const { return N; }
  T& operator[](uint32_t i) { return m_items[i]; }

  T* find(const K& key) {
    uint32_t at = LowerIndex(key);
    return (at < m_count && KeyOf(m_items[at]) == key) ? &m_items[at] : end();
  }

  // The element with that key: the present one, else a new value-initialised one at its sorted
  // place; end() when the array is full.
  T* insert(const K& key) {
    T element{};
    std::memcpy(static_cast<void*>(&element), &key, sizeof(K));
    return insert(element);
  }
  T* insert(const T& element) {
    const K key = KeyOf(element);
    uint32_t at = LowerIndex(key);
    if (at < m_count && KeyOf(m_items[at]) == key) return &m_items[at];
    if (m_count >= N) return end();
    std::memmove(static_cast<void*>(m_items + at + 1), m_items + at, sizeof(T) * (m_count - at));
    m_items[at] = element;
    ++m_count;
    return &m_items[at];
  }

  // Removes the element, moving later ones down; end() when absent. On success the result points
  // at the slot the element held (now its successor, or end()).
  T* erase(const K& key) {
    uint32_t at = LowerIndex(key);
    if (at >= m_count || !(KeyOf(m_items[at]) == key)) return end();
    std::memmove(static_cast<void*>(m_items + at), m_items + at + 1, sizeof(T) * (m_count - at - 1));
    --m_count;
    return m_items + at;
  }

 private:
  static K KeyOf(const T& t) {
    K k;
    std::memcpy(&k, &t, sizeof(K));
    return k;
  }
  uint32_t LowerIndex(const K& key) const {
    uint32_t lo = 0, hi = m_count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (KeyOf(m_items[mid]) < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  T m_items[N] = {};
  uint32_t m_count = 0;
};

}  // namespace xp
}  // namespace av
}  // namespace nskyz
