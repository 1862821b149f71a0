// xpstl_map.h: the core's ordered map (unique keys, red-black tree, one node per key).
// Threads: none inside; the owner serialises every access, with its own xplock when the map is shared.
// Keys are ordered by operator< on K. Iterators walk nodes; erasing one element leaves iterators to
// the others valid.
#pragma once

#include <utility>

#include "foundation/stl/xpstl_rbtree.h"

namespace nskyz {
namespace av {
namespace xpstl {

template <class K, class V>
class map : public RBTreeBase<K, RBTree<K, V>> {
  using Base = RBTreeBase<K, RBTree<K, V>>;

 public:
  using Node = RBTree<K, V>;
  using iterator = typename Base::iterator;

  // A map and a key: assigning sets the value, reading yields the value (value-initialised when
  // the key is absent; callers read only present keys).
  class AccessClass {
   public:
    AccessClass(map& m, const K& key) : m_map(m), m_key(key) {}
    AccessClass& operator=(const V& value) {
      m_map.set(m_key, value);
      return *this;
    }
    operator V() const {
      Node* n = m_map.findnode(m_key);
      return n ? n->value : V();
    }

   private:
    map& m_map;
    K m_key;
  };

  map() = default;
  map(const map& other) : Base() { CopyFrom(other); }
  map& operator=(const map& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // False, and nothing changed, when the key is present.
  bool insert(const K& key, const V& value) {
    bool inserted = false;
    this->InsertNode(key, &inserted, [&] { return new Node(key, value); });
    return inserted;
  }
  std::pair<iterator, bool> insert(const std::pair<K, V>& kv) {
    bool inserted = false;
    Node* n = this->InsertNode(kv.first, &inserted, [&] { return new Node(kv.first, kv.second); });
    return {iterator(&this->m_root, n), inserted};
  }
  // Overwrites the value of a present key, else inserts.
  void set(const K& key, const V& value) {
    bool inserted = false;
    Node* n = this->InsertNode(key, &inserted, [&] { return new Node(key, value); });
    if (!inserted) n->value = value;
  }
  V& operator[](const K& key) {
    bool inserted = false;
    return this->InsertNode(key, &inserted, [&] { return new Node(key, V()); })->value;
  }

 private:
  void CopyFrom(const map& other) {
    this->clear();
    for (iterator it = other.begin(); !it.atEnd(); ++it) insert(it->key, it->value);
  }
};

}  // namespace xpstl
}  // namespace av
}  // namespace nskyz
