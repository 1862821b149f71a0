// xpstl_rbtree.h: the red-black tree shared by xpstl::map and xpstl::set, its node and iterators.
// Threads: none inside; the owner of a tree serialises every access (its own xplock where shared).
// Removal unlinks the node itself (no key or value is moved between nodes), so iterators and node
// pointers to other elements stay valid across an erase.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {
namespace xpstl {

// A tree node over key K and value V. New nodes are red; the root is black.
template <class K, class V>
struct RBTree {
  RBTree(const K& k, const V& v) : key(k), value(v) {}
  const K& getKey() const { return key; }
  V& getValue() { return value; }
  const V& getValue() const { return value; }

  K key;
  V value;
  RBTree* left = nullptr;
  RBTree* right = nullptr;
  RBTree* parent = nullptr;
  bool red = true;
};

// The node of a set: a key only.
template <class K>
struct RBTree<K, void> {
  explicit RBTree(const K& k) : key(k) {}
  const K& getKey() const { return key; }

  K key;
  RBTree* left = nullptr;
  RBTree* right = nullptr;
  RBTree* parent = nullptr;
  bool red = true;
};

namespace rb {

template <class N>
N* Leftmost(N* n) {
  while (n && n->left) n = n->left;
  return n;
}

template <class N>
N* Rightmost(N* n) {
  while (n && n->right) n = n->right;
  return n;
}

template <class N>
N* Successor(N* n) {
  if (n->right) return Leftmost(n->right);
  N* p = n->parent;
  while (p && n == p->right) {
    n = p;
    p = p->parent;
  }
  return p;
}

template <class N>
N* Predecessor(N* n) {
  if (n->left) return Rightmost(n->left);
  N* p = n->parent;
  while (p && n == p->left) {
    n = p;
    p = p->parent;
  }
  return p;
}

// First node of the post-order walk: the leftmost deepest node.
template <class N>
N* DeepestLeftmost(N* n) {
  while (n) {
    if (n->left) {
      n = n->left;
    } else if (n->right) {
      n = n->right;
    } else {
      break;
    }
  }
  return n;
}

template <class N>
N* PreorderNext(N* n) {
  if (n->left) return n->left;
  if (n->right) return n->right;
  // Climb until we come up from a left child whose parent has a right subtree.
  while (n->parent) {
    N* p = n->parent;
    if (n == p->left && p->right) return p->right;
    n = p;
  }
  return nullptr;
}

template <class N>
N* PostorderNext(N* n) {
  N* p = n->parent;
  if (!p) return nullptr;
  if (n == p->left && p->right) return DeepestLeftmost(p->right);
  return p;
}

// The rebalancing steps are written once for one side. `nearSide` and `farSide` name the two child links:
// (&N::left, &N::right) for the side as drawn, (&N::right, &N::left) for its mirror.
template <class N>
using Link = N* N::*;

// Turns x down towards `nearSide`: its `farSide` child takes its place.
template <class N>
void Rotate(N* x, N*& root, Link<N> nearSide, Link<N> farSide) {
  N* y = x->*farSide;
  x->*farSide = y->*nearSide;
  if (y->*nearSide) (y->*nearSide)->parent = x;
  y->parent = x->parent;
  if (!x->parent) {
    root = y;
  } else if (x == x->parent->*nearSide) {
    x->parent->*nearSide = y;
  } else {
    x->parent->*farSide = y;
  }
  y->*nearSide = x;
  x->parent = y;
}

template <class N>
bool IsRed(const N* n) {
  return n && n->red;
}

// Restores the red-black rules after z was linked as a red leaf.
template <class N>
void InsertFixup(N* z, N*& root) {
  while (z->parent && z->parent->red) {
    N* p = z->parent;
    N* g = p->parent;  // exists: a red node is never the root
    // `side` is the link of g that holds p; the steps below are the same on either side, mirrored.
    const Link<N> side = p == g->left ? &N::left : &N::right;
    const Link<N> other = p == g->left ? &N::right : &N::left;
    N* u = g->*other;
    if (IsRed(u)) {
      p->red = false;
      u->red = false;
      g->red = true;
      z = g;
    } else {
      if (z == p->*other) {
        z = p;
        Rotate(z, root, side, other);
        p = z->parent;
      }
      p->red = false;
      g->red = true;
      Rotate(g, root, other, side);
    }
  }
  root->red = false;
}

template <class N>
void Transplant(N* u, N* v, N*& root) {
  if (!u->parent) {
    root = v;
  } else if (u == u->parent->left) {
    u->parent->left = v;
  } else {
    u->parent->right = v;
  }
  if (v) v->parent = u->parent;
}

// x (possibly null) carries an extra black; xp is its parent.
template <class N>
void EraseFixup(N* x, N* xp, N*& root) {
  while (x != root && !IsRed(x)) {
    // `side` is the link of xp that holds x; the steps are the same on either side, mirrored.
    const Link<N> side = x == xp->left ? &N::left : &N::right;
    const Link<N> other = x == xp->left ? &N::right : &N::left;
    N* w = xp->*other;  // non-null: the other side has at least one black level more
    if (w->red) {
      w->red = false;
      xp->red = true;
      Rotate(xp, root, side, other);
      w = xp->*other;
    }
    if (!IsRed(w->left) && !IsRed(w->right)) {
      w->red = true;
      x = xp;
      xp = x->parent;
    } else {
      if (!IsRed(w->*other)) {
        (w->*side)->red = false;
        w->red = true;
        Rotate(w, root, other, side);
        w = xp->*other;
      }
      w->red = xp->red;
      xp->red = false;
      if (w->*other) (w->*other)->red = false;
      Rotate(xp, root, side, other);
      x = root;
      break;
    }
  }
  if (x) x->red = false;
}

// Unlinks z from the tree and rebalances; z keeps its key and value, its links are cleared.
template <class N>
void Unlink(N* z, N*& root) {
  N* y = z;
  bool removedRed = y->red;
  N* x = nullptr;
  N* xp = nullptr;
  if (!z->left) {
    x = z->right;
    xp = z->parent;
    Transplant(z, z->right, root);
  } else if (!z->right) {
    x = z->left;
    xp = z->parent;
    Transplant(z, z->left, root);
  } else {
    y = Leftmost(z->right);
    removedRed = y->red;
    x = y->right;
    if (y->parent == z) {
      xp = y;
    } else {
      xp = y->parent;
      Transplant(y, y->right, root);
      y->right = z->right;
      y->right->parent = y;
    }
    Transplant(z, y, root);
    y->left = z->left;
    y->left->parent = y;
    y->red = z->red;
  }
  if (!removedRed) EraseFixup(x, xp, root);
  z->left = z->right = z->parent = nullptr;
  z->red = true;
}

}  // namespace rb

// In-order iterator (ascending keys). It holds the tree's root field, so it stays usable while
// other elements are inserted or erased; end is the iterator whose current node is null.
template <class N>
class Iterator {
 public:
  Iterator() = default;
  Iterator(N* const* root, N* cur) : m_root(root), m_cur(cur) {}

  Iterator& operator++() {
    if (m_cur) m_cur = rb::Successor(m_cur);
    return *this;
  }
  Iterator operator++(int) {
    Iterator old = *this;
    ++*this;
    return old;
  }
  // -- on end moves to the largest key.
  Iterator& operator--() {
    if (m_cur) {
      m_cur = rb::Predecessor(m_cur);
    } else if (m_root) {
      m_cur = rb::Rightmost(*m_root);
    }
    return *this;
  }
  Iterator operator--(int) {
    Iterator old = *this;
    --*this;
    return old;
  }

  bool atEnd() const { return m_cur == nullptr; }
  N* getNode() const { return m_cur; }
  N& operator*() const { return *m_cur; }
  N* operator->() const { return m_cur; }
  bool operator==(const Iterator& o) const { return m_cur == o.m_cur; }
  bool operator!=(const Iterator& o) const { return m_cur != o.m_cur; }

 private:
  N* const* m_root = nullptr;
  N* m_cur = nullptr;
};

// Pre-order: a node before its left subtree, before its right subtree; starts at the root.
template <class N>
class ParentFirstIteratorT {
 public:
  ParentFirstIteratorT() = default;
  explicit ParentFirstIteratorT(N* root) : m_root(root), m_cur(root) {}
  void reset() { m_cur = m_root; }
  ParentFirstIteratorT& operator++() {
    if (m_cur) m_cur = rb::PreorderNext(m_cur);
    return *this;
  }
  bool atEnd() const { return m_cur == nullptr; }
  N* getNode() const { return m_cur; }
  N& operator*() const { return *m_cur; }
  N* operator->() const { return m_cur; }
  bool operator==(const ParentFirstIteratorT& o) const { return m_cur == o.m_cur; }
  bool operator!=(const ParentFirstIteratorT& o) const { return m_cur != o.m_cur; }

 private:
  N* m_root = nullptr;
  N* m_cur = nullptr;
};

// Post-order: both subtrees before the node; starts at the leftmost deepest node. The current node
// may be freed after stepping past it (clear relies on that).
template <class N>
class ParentLastIteratorT {
 public:
  ParentLastIteratorT() = default;
  explicit ParentLastIteratorT(N* root) : m_root(root), m_cur(rb::DeepestLeftmost(root)) {}
  void reset() { m_cur = rb::DeepestLeftmost(m_root); }
  ParentLastIteratorT& operator++() {
    if (m_cur) m_cur = rb::PostorderNext(m_cur);
    return *this;
  }
  bool atEnd() const { return m_cur == nullptr; }
  N* getNode() const { return m_cur; }
  N& operator*() const { return *m_cur; }
  N* operator->() const { return m_cur; }
  bool operator==(const ParentLastIteratorT& o) const { return m_cur == o.m_cur; }
  bool operator!=(const ParentLastIteratorT& o) const { return m_cur != o.m_cur; }

 private:
  N* m_root = nullptr;
  N* m_cur = nullptr;
};

// The key-ordered tree itself, without values; map and set add their value-specific members.
template <class K, class N>
class RBTreeBase {
 public:
  using Node = N;
  using iterator = Iterator<N>;
  using ParentFirstiterator = ParentFirstIteratorT<N>;
  using ParentLastiterator = ParentLastIteratorT<N>;

  RBTreeBase() = default;
  RBTreeBase(const RBTreeBase&) = delete;
  RBTreeBase& operator=(const RBTreeBase&) = delete;
  ~RBTreeBase() { clear(); }

  // Frees every node, children before parents. Values are not followed (a pointer value is not freed).
  void clear() {
    ParentLastiterator it(m_root);
    while (!it.atEnd()) {
      N* n = it.getNode();
      ++it;
      delete n;
    }
    m_root = nullptr;
    m_size = 0;
  }

  uint32_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  bool isEmpty() const { return m_size == 0; }
  N* getRoot() const { return m_root; }

  iterator begin() const { return iterator(&m_root, rb::Leftmost(m_root)); }
  iterator end() const { return iterator(&m_root, nullptr); }
  iterator getiterator() const { return begin(); }
  ParentFirstiterator getParentFirstiterator() const { return ParentFirstiterator(m_root); }
  ParentLastiterator getParentLastiterator() const { return ParentLastiterator(m_root); }

  N* findnode(const K& key) const {
    N* n = m_root;
    while (n) {
      if (key < n->key) {
        n = n->left;
      } else if (n->key < key) {
        n = n->right;
      } else {
        return n;
      }
    }
    return nullptr;
  }
  iterator find(const K& key) const { return iterator(&m_root, findnode(key)); }

  // First node whose key is not less than key.
  iterator lower_bound(const K& key) const {
    N* n = m_root;
    N* best = nullptr;
    while (n) {
      if (n->key < key) {
        n = n->right;
      } else {
        best = n;
        if (!(key < n->key)) break;  // equal key
        n = n->left;
      }
    }
    return iterator(&m_root, best);
  }

  // First node whose key is greater than key.
  iterator upper_bound(const K& key) const {
    N* n = m_root;
    N* best = nullptr;
    while (n) {
      if (key < n->key) {
        best = n;
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return iterator(&m_root, best);
  }

  bool erase(const K& key) {
    N* n = delink(key);
    if (!n) return false;
    delete n;
    return true;
  }
  bool erase(const iterator& it) {
    N* n = it.getNode();
    if (!n) return false;
    UnlinkNode(n);
    delete n;
    return true;
  }

  // Unlinks the key's node and hands it to the caller, who frees it with delete.
  N* delink(const K& key) {
    N* n = findnode(key);
    if (n) UnlinkNode(n);
    return n;
  }

 protected:
  // Links a new node built by make() unless the key is present; returns the key's node.
  template <class Make>
  N* InsertNode(const K& key, bool* inserted, Make make) {
    N* parent = nullptr;
    N** slot = &m_root;
    while (*slot) {
      parent = *slot;
      if (key < parent->key) {
        slot = &parent->left;
      } else if (parent->key < key) {
        slot = &parent->right;
      } else {
        *inserted = false;
        return parent;
      }
    }
    N* n = make();
    n->parent = parent;
    *slot = n;
    ++m_size;
    rb::InsertFixup(n, m_root);
    *inserted = true;
    return n;
  }

  void UnlinkNode(N* n) {
    rb::Unlink(n, m_root);
    --m_size;
  }

  N* m_root = nullptr;
  uint32_t m_size = 0;
};

}  // namespace xpstl
}  // namespace av
}  // namespace nskyz
