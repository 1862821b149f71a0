// xpstl_vector.h: the core's growable array (capacity doubles, elements copied on growth).
// Threads: none inside; the owner serialises every access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace nskyz {
namespace av {
namespace xpstl {

// Capacity taken by the first reserve of an empty vector: 32 for 32-bit integers, 1 for 128-byte
// records; a type may specialise this (the text type takes 8).
template <class T>
struct vector_initial_capacity {
  static constexpr uint32_t value = sizeof(T) >= 128 ? 1u : static_cast<uint32_t>(128 / sizeof(T));
};

template <class T>
class vector {
 public:
  class iterator {
   public:
    iterator() = default;
    explicit iterator(T* p) : m_p(p) {}
    iterator& operator++() {
      ++m_p;
      return *this;
    }
    iterator& operator--() {
      --m_p;
      return *this;
    }
    T& operator*() const { return *m_p; }
    T* operator->() const { return m_p; }
    bool operator==(const iterator& o) const { return m_p == o.m_p; }
    bool operator!=(const iterator& o) const { return m_p != o.m_p; }
    // Exchanges the values of the two elements.
    void swap(iterator& other) {
      using std::swap;
      swap(*m_p, *other.m_p);
    }

   private:
    T* m_p = nullptr;
  };

  vector() = default;
  vector(const vector& other) {
    reserve(other.m_count);
    for (uint32_t i = 0; i < other.m_count; ++i) push_back(other.m_data[i]);
  }
  vector& operator=(const vector& other) {
    if (this != &other) {
      clear();
      reserve(other.m_count);
      for (uint32_t i = 0; i < other.m_count; ++i) push_back(other.m_data[i]);
    }
    return *this;
  }
  ~vector() {
    clear();
    ::operator delete(m_data);
  }

  uint32_t size() const { return m_count; }
  uint32_t capacity() const { return m_capacity; }
  bool empty() const { return m_count == 0; }
  T& operator[](uint32_t i) { return m_data[i]; }
  const T& operator[](uint32_t i) const { return m_data[i]; }
  T* data() { return m_data; }
  iterator begin() { return iterator(m_data); }
  iterator end() { return iterator(m_data + m_count); }

  // Nothing when the capacity is already n; else the larger of n and twice the old capacity (or of
  // n and the initial capacity when there was none). Returns 0.
  int reserve(uint32_t n) {
    if (m_capacity >= n) return 0;
    uint32_t grown = m_capacity ? m_capacity * 2 : vector_initial_capacity<T>::value;
    uint32_t cap = n > grown ? n : grown;
    T* fresh = static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(cap)));
    for (uint32_t i = 0; i < m_count; ++i) {
      new (fresh + i) T(m_data[i]);
      m_data[i].~T();
    }
    ::operator delete(m_data);
    m_data = fresh;
    m_capacity = cap;
    return 0;
  }

  void push_back(const T& v) {
    if (m_count == m_capacity) {
      T copy(v);  // v may live in the array that reserve frees
      reserve(m_count + 1);
      new (m_data + m_count) T(std::move(copy));
    } else {
      new (m_data + m_count) T(v);
    }
    ++m_count;
  }

  // Removes first through last, both included; -1 (nothing changed) unless first <= last < size.
  int erase(uint32_t first, uint32_t last) {
    if (first > last || last >= m_count) return -1;
    uint32_t gap = last - first + 1;
    for (uint32_t i = first; i + gap < m_count; ++i) m_data[i] = m_data[i + gap];
    for (uint32_t i = m_count - gap; i < m_count; ++i) m_data[i].~T();
    m_count -= gap;
    return 0;
  }

  void clear() {
    for (uint32_t i = 0; i < m_count; ++i) m_data[i].~T();
    m_count = 0;
  }

 private:
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  T* m_data = nullptr;
};

}  // namespace xpstl
}  // namespace av
}  // namespace nskyz
