// xpstl_list.h: the core's doubly linked list, one heap item per element.
// Threads: none inside; the owner serialises every access (the task queues hold their own xplock).
// Detach hands an item to the caller; insert takes an item the caller made with new.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {
namespace xpstl {

template <class T>
class list {
 public:
  struct Item {
    explicit Item(const T& v) : value(v) {}
    Item* next = nullptr;
    Item* prev = nullptr;
    T value;
  };

  class iterator {
   public:
    iterator() = default;
    iterator(const list* owner, Item* cur) : m_list(owner), m_cur(cur) {}
    iterator& operator++() {
      if (m_cur) m_cur = m_cur->next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    // -- on end moves to the last item.
    iterator& operator--() {
      if (m_cur) {
        m_cur = m_cur->prev;
      } else if (m_list) {
        m_cur = m_list->m_last;
      }
      return *this;
    }
    iterator operator--(int) {
      iterator old = *this;
      --*this;
      return old;
    }
    bool atEnd() const { return m_cur == nullptr; }
    Item* getItem() const { return m_cur; }
    T& operator*() const { return m_cur->value; }
    T* operator->() const { return &m_cur->value; }
    bool operator==(const iterator& o) const { return m_cur == o.m_cur; }
    bool operator!=(const iterator& o) const { return m_cur != o.m_cur; }

   private:
    const list* m_list = nullptr;
    Item* m_cur = nullptr;
  };

  list() = default;
  list(const list& other) { CopyFrom(other); }
  list& operator=(const list& other) {
    if (this != &other) {
      clear();
      CopyFrom(other);
    }
    return *this;
  }
  ~list() { clear(); }

  uint32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  iterator begin() const { return iterator(this, m_first); }
  iterator end() const { return iterator(this, nullptr); }
  // Callers check empty() first.
  T& front() const { return m_first->value; }
  T& back() const { return m_last->value; }

  void push_back(const T& v) { insert(end(), *new Item(v)); }
  void push_front(const T& v) { insert(begin(), *new Item(v)); }
  void pop_front() {
    if (m_first) erase(begin());
  }
  void pop_back() {
    if (m_last) erase(iterator(this, m_last));
  }

  // Links item before where's item, or at the tail when where is at end.
  void insert(const iterator& where, Item& item) {
    Item* at = where.getItem();
    item.next = at;
    item.prev = at ? at->prev : m_last;
    if (item.prev) {
      item.prev->next = &item;
    } else {
      m_first = &item;
    }
    if (at) {
      at->prev = &item;
    } else {
      m_last = &item;
    }
    ++m_count;
  }

  // Unlinks item without freeing it; the caller owns it afterwards.
  void Detach(Item& item) {
    if (item.prev) {
      item.prev->next = item.next;
    } else {
      m_first = item.next;
    }
    if (item.next) {
      item.next->prev = item.prev;
    } else {
      m_last = item.prev;
    }
    item.next = item.prev = nullptr;
    --m_count;
  }

  // Unlinks and frees the item; returns the iterator to the next one.
  iterator erase(const iterator& it) {
    Item* item = it.getItem();
    if (!item) return end();
    Item* next = item->next;
    Detach(*item);
    delete item;
    return iterator(this, next);
  }

  void clear() {
    Item* item = m_first;
    while (item) {
      Item* next = item->next;
      delete item;
      item = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
  }

 private:
  void CopyFrom(const list& other) {
    for (Item* i = other.m_first; i; i = i->next) push_back(i->value);
  }

  uint32_t m_count = 0;
  Item* m_first = nullptr;
  Item* m_last = nullptr;
};

}  // namespace xpstl
}  // namespace av
}  // namespace nskyz
