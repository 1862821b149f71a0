// xpstl_set.h: the core's ordered set (unique keys, red-black tree, one node per key).
// Threads: none inside; the owner serialises every access, with its own xplock when the set is shared.
#pragma once

#include <utility>

#include "foundation/stl/xpstl_rbtree.h"

namespace nskyz {
namespace av {
namespace xpstl {

template <class K>
class set : public RBTreeBase<K, RBTree<K, void>> {
  using Base = RBTreeBase<K, RBTree<K, void>>;

 public:
  using Node = RBTree<K, void>;
  using iterator = typename Base::iterator;

  set() = default;
  set(const set& other) : Base() { CopyFrom(other); }
  set& operator=(const set& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // False, and nothing changed, when the key is present.
  bool insert(const K& key) {
    bool inserted = false;
    this->InsertNode(key, &inserted, [&] { return new Node(key); });
    return inserted;
  }

 private:
  void CopyFrom(const set& other) {
    this->clear();
    for (iterator it = other.begin(); !it.atEnd(); ++it) insert(it->key);
  }
};

}  // namespace xpstl
}  // namespace av
}  // namespace nskyz
