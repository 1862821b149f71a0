// node_pool.h: a free list of equal-sized blocks and an allocator over it, so that the node-based
// containers of the reliable-UDP layer (one node per packet in flight) stop touching the heap once
// they have held as many packets as they ever do: an erased node waits in the list for the next
// insert. Blocks of another size (a vector's array) go to the heap as usual.
// Threads: none of its own; a pool is used under the lock of the containers it serves.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace udtns {

class NodePool {
 public:
  explicit NodePool(size_t maxFree = 4096) : max_free_(maxFree) {}
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    while (head_ != nullptr) {
      Block* next = head_->next;
      ::operator delete(head_);
      head_ = next;
    }
  }

  void* Get(size_t bytes) {
    if (bytes_ == 0 && bytes >= sizeof(Block)) bytes_ = bytes;  // the first node sets the size
    if (bytes == bytes_ && head_ != nullptr) {
      Block* b = head_;
      head_ = b->next;
      --free_;
      return b;
    }
    return ::operator new(bytes);
  }
  void Put(void* p, size_t bytes) {
    if (bytes == bytes_ && free_ < max_free_) {
      auto* b = static_cast<Block*>(p);
      b->next = head_;
      head_ = b;
      ++free_;
      return;
    }
    ::operator delete(p);
  }
  size_t FreeCount() const { return free_; }

 private:
  struct Block {
    Block* next;
  };
  Block* head_ = nullptr;
  size_t bytes_ = 0;
  size_t free_ = 0;
  const size_t max_free_;
};

// Without a pool (default-constructed) it is the heap. The pool moves with a container's contents.
template <class T>
class NodePoolAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  NodePoolAllocator() = default;
  explicit NodePoolAllocator(NodePool* pool) : pool_(pool) {}
  template <class U>
  NodePoolAllocator(const NodePoolAllocator<U>& other) : pool_(other.pool()) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    if (n == 1 && pool_ != nullptr) return static_cast<T*>(pool_->Get(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n == 1 && pool_ != nullptr) {
      pool_->Put(p, sizeof(T));
    } else {
      ::operator delete(p);
    }
  }
  NodePool* pool() const { return pool_; }
  template <class U>
  bool operator==(const NodePoolAllocator<U>& o) const {
    return pool_ == o.pool();
  }
  template <class U>
  bool operator!=(const NodePoolAllocator<U>& o) const {
    return pool_ != o.pool();
  }

 private:
  NodePool* pool_ = nullptr;
};

// Fills the pool of an empty map with `count` nodes at set-up, so that its first seconds of traffic
// take their nodes from the pool rather than from the heap of a real-time thread.
template <class Map>
void WarmNodePool(Map& map, size_t count) {
  if (!map.empty()) return;
  for (size_t i = 0; i < count; ++i) {
    map.emplace_hint(map.end(), static_cast<typename Map::key_type>(i), typename Map::mapped_type{});
  }
  map.clear();
}

}  // namespace udtns
