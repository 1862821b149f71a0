// seq_ring_map.h: CSeqRingMap<V>, an ordered map from 32-bit sequence numbers to values, held in
// one circular array sorted by key. The receiver's per-buffer records arrive mostly in ascending
// order and leave mostly from the front, so inserting near the back and erasing at either end cost
// no allocation and no node; a value sits beside its key instead of in a tree node of its own.
// Keys compare as plain unsigned numbers, as std::map<uint32_t, V> does.
// Iterators are positions: any insert or erase invalidates them, except that erase returns the
// position of the element that followed the erased one.
// Threads: none; the owner serialises every access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

template <class V>
class CSeqRingMap {
 public:
  // The value first: a 56-byte record and its key then take 64 bytes, without padding between.
  struct value_type {
    V second;
    uint32_t first;
  };

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = CSeqRingMap::value_type;
    using difference_type = std::ptrdiff_t;
    using Ref = std::conditional_t<Const, const value_type&, value_type&>;
    using Ptr = std::conditional_t<Const, const value_type*, value_type*>;
    using pointer = Ptr;
    using reference = Ref;
    using Owner = std::conditional_t<Const, const CSeqRingMap, CSeqRingMap>;

    Iter() = default;
    Iter(Owner* m, size_t i) : m_(m), i_(i) {}
    operator Iter<true>() const { return Iter<true>(m_, i_); }  // NOLINT: iterator to const_iterator

    Ref operator*() const { return m_->At(i_); }
    Ptr operator->() const { return &m_->At(i_); }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++i_;
      return t;
    }
    Iter& operator--() {
      --i_;
      return *this;
    }
    Iter operator--(int) {
      Iter t = *this;
      --i_;
      return t;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }
    size_t Index() const { return i_; }

   private:
    Owner* m_ = nullptr;
    size_t i_ = 0;  // logical position, 0 = the smallest key
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  CSeqRingMap() = default;
  CSeqRingMap(const CSeqRingMap&) = delete;
  CSeqRingMap& operator=(const CSeqRingMap&) = delete;
  CSeqRingMap(CSeqRingMap&& o) noexcept
      : m_slots(std::exchange(o.m_slots, nullptr)),
        m_capacity(std::exchange(o.m_capacity, 0)),
        m_head(std::exchange(o.m_head, 0)),
        m_size(std::exchange(o.m_size, 0)) {}
  CSeqRingMap& operator=(CSeqRingMap&& o) noexcept {
    if (this != &o) {
      clear();
      ::operator delete(m_slots);
      m_slots = std::exchange(o.m_slots, nullptr);
      m_capacity = std::exchange(o.m_capacity, 0);
      m_head = std::exchange(o.m_head, 0);
      m_size = std::exchange(o.m_size, 0);
    }
    return *this;
  }
  ~CSeqRingMap() {
    clear();
    ::operator delete(m_slots);
  }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, m_size); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, m_size); }

  void clear() {
    for (size_t i = 0; i < m_size; ++i) At(i).~value_type();
    m_size = 0;
    m_head = 0;
  }

  iterator lower_bound(uint32_t key) { return iterator(this, LowerBound(key)); }
  const_iterator lower_bound(uint32_t key) const { return const_iterator(this, LowerBound(key)); }
  iterator find(uint32_t key) {
    const size_t i = LowerBound(key);
    return i < m_size && At(i).first == key ? iterator(this, i) : end();
  }
  const_iterator find(uint32_t key) const {
    const size_t i = LowerBound(key);
    return i < m_size && At(i).first == key ? const_iterator(this, i) : end();
  }

  // Inserts (key, V(args...)) unless the key is present; as std::map::emplace.
  template <class... Args>
  std::pair<iterator, bool> emplace(uint32_t key, Args&&... args) {
    const size_t i = LowerBound(key);
    if (i < m_size && At(i).first == key) return {iterator(this, i), false};
    Open(i);
    new (&Slot(i)) value_type{V(std::forward<Args>(args)...), key};
    return {iterator(this, i), true};
  }

  V& operator[](uint32_t key) { return emplace(key).first->second; }

  iterator erase(iterator it) {
    const size_t i = it.Index();
    At(i).~value_type();
    Close(i);
    if (m_capacity > kShrinkAbove && m_size < m_capacity / 8) Resize(m_capacity / 2);
    return iterator(this, i);
  }
  size_t erase(uint32_t key) {
    iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  value_type& At(size_t i) { return *std::launder(&Slot(i)); }
  const value_type& At(size_t i) const { return *std::launder(&Slot(i)); }
  value_type& Slot(size_t i) const {
    const size_t j = m_head + i;  // below twice the capacity
    return m_slots[j < m_capacity ? j : j - m_capacity];
  }

  size_t LowerBound(uint32_t key) const {
    // Most lookups are for the newest key: look at the back first.
    if (m_size == 0 || At(m_size - 1).first < key) return m_size;
    size_t lo = 0, hi = m_size;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (At(mid).first < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // Makes position i free: the shorter side moves by one.
  void Open(size_t i) {
    if (m_size == m_capacity) Grow();
    if (i < m_size / 2) {
      m_head = m_head ? m_head - 1 : m_capacity - 1;
      for (size_t j = 0; j < i; ++j) MoveSlot(j + 1, j);
    } else {
      for (size_t j = m_size; j > i; --j) MoveSlot(j - 1, j);
    }
    ++m_size;
  }

  // Closes the hole at position i (its element already destroyed): the shorter side moves by one.
  void Close(size_t i) {
    if (i < m_size / 2) {
      for (size_t j = i; j > 0; --j) MoveSlot(j - 1, j);
      m_head = m_head + 1 < m_capacity ? m_head + 1 : 0;
    } else {
      for (size_t j = i; j + 1 < m_size; ++j) MoveSlot(j + 1, j);
    }
    --m_size;
  }

  // Moves the element at position from into the free slot at position to.
  void MoveSlot(size_t from, size_t to) {
    value_type& src = At(from);
    new (&Slot(to)) value_type{std::move(src.second), src.first};
    src.~value_type();
  }

  // Growth by half keeps the spare slots of a settled buffer few.
  void Grow() { Resize(m_capacity ? m_capacity + m_capacity / 2 : kFirstCapacity); }

  // A new array of `capacity` slots (at least the size), the elements from 0 on.
  void Resize(size_t capacity) {
    auto* slots = static_cast<value_type*>(::operator new(capacity * sizeof(value_type)));
    for (size_t i = 0; i < m_size; ++i) {
      value_type& src = At(i);
      new (&slots[i]) value_type{std::move(src.second), src.first};
      src.~value_type();
    }
    ::operator delete(m_slots);
    m_slots = slots;
    m_capacity = capacity;
    m_head = 0;
  }

  static constexpr size_t kFirstCapacity = 8;
  // A burst's array is halved once it is an eighth full, down to this size.
  static constexpr size_t kShrinkAbove = 64;

  value_type* m_slots = nullptr;
  size_t m_capacity = 0;
  size_t m_head = 0;  // array index of position 0
  size_t m_size = 0;
};
