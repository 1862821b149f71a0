// buf_queue.h: queues of buffer references. A queue holds one reference per buffer it keeps and
// never copies data. The ring under it starts with 64 slots and doubles when full (it never
// shrinks), so a queue that has reached its working depth does not allocate again.
// Threads: CBufQueue and CBufDeque have no lock; one thread uses one at a time (under its node's
// lock). CSafeBufQueue and CSafeBufDeque serialise every operation on a spin lock and may be used
// from any thread.
#pragma once

#include <cstdint>
#include <new>

#include "engine/stream/dat_buf.h"
#include "engineos/sys_lock.h"

namespace PX {

// A growable ring of Item_t values; index arithmetic masks with capacity - 1.
template <class Item_t>
class pyxo_seq_list_base {
 public:
  static constexpr int32_t kInitialCapacity = 64;

  pyxo_seq_list_base() {
    m_pItems = new (std::nothrow) Item_t[kInitialCapacity]();
    m_nCapacity = m_pItems ? kInitialCapacity : 0;
    m_nTail = m_nCapacity - 1;
  }
  ~pyxo_seq_list_base() { delete[] m_pItems; }
  pyxo_seq_list_base(const pyxo_seq_list_base&) = delete;
  pyxo_seq_list_base& operator=(const pyxo_seq_list_base&) = delete;

  // false when the ring was full and could not grow.
  bool push_back(Item_t item) {
    if (m_nCount == m_nCapacity && !Grow()) return false;
    m_nTail = (m_nTail + 1) & (m_nCapacity - 1);
    m_pItems[m_nTail] = item;
    ++m_nCount;
    return true;
  }
  bool push_front(Item_t item) {
    if (m_nCount == m_nCapacity && !Grow()) return false;
    m_nHead = (m_nHead - 1) & (m_nCapacity - 1);
    m_pItems[m_nHead] = item;
    ++m_nCount;
    return true;
  }
  // Callers check empty() first.
  Item_t pop_front() {
    Item_t item = m_pItems[m_nHead];
    m_pItems[m_nHead] = Item_t();
    m_nHead = (m_nHead + 1) & (m_nCapacity - 1);
    --m_nCount;
    return item;
  }
  Item_t pop_back() {
    Item_t item = m_pItems[m_nTail];
    m_pItems[m_nTail] = Item_t();
    m_nTail = (m_nTail - 1) & (m_nCapacity - 1);
    --m_nCount;
    return item;
  }
  Item_t front() const { return m_pItems[m_nHead]; }
  Item_t back() const { return m_pItems[m_nTail]; }
  bool empty() const { return m_nCount == 0; }
  int32_t size() const { return m_nCount; }
  int32_t capacity() const { return m_nCapacity; }
  // Forgets every item (the caller has released them) and resets the indexes.
  void reset() {
    for (int32_t i = 0; i < m_nCapacity; ++i) m_pItems[i] = Item_t();
    m_nCount = 0;
    m_nHead = 0;
    m_nTail = m_nCapacity - 1;
  }

 private:
  // Doubles the capacity. A wrapped used region keeps the slots before the head at the start and
  // moves those from the head on to the end of the new array.
  bool Grow() {
    const int32_t capacity = m_nCapacity ? m_nCapacity * 2 : kInitialCapacity;
    Item_t* items = new (std::nothrow) Item_t[capacity]();
    if (!items) return false;
    if (m_nCapacity == 0) {
      m_nTail = capacity - 1;
    } else if (m_nTail >= m_nHead) {
      for (int32_t i = 0; i < m_nCapacity; ++i) items[i] = m_pItems[i];
    } else {
      const int32_t growth = capacity - m_nCapacity;
      for (int32_t i = 0; i < m_nHead; ++i) items[i] = m_pItems[i];
      for (int32_t i = m_nHead; i < m_nCapacity; ++i) items[i + growth] = m_pItems[i];
      m_nHead += growth;
    }
    delete[] m_pItems;
    m_pItems = items;
    m_nCapacity = capacity;
    return true;
  }

  Item_t* m_pItems = nullptr;
  int32_t m_nCapacity = 0;
  int32_t m_nCount = 0;
  int32_t m_nHead = 0;
  int32_t m_nTail = -1;
};

// First in, first out.
class CBufQueue {
 public:
  CBufQueue() = default;
  virtual ~CBufQueue();
  CBufQueue(const CBufQueue&) = delete;
  CBufQueue& operator=(const CBufQueue&) = delete;

  // Appends with a reference held by the queue; -1 for null (or when the ring cannot grow).
  int QueueIn(CDatBuf* buf);
  // Hands out the head with the queue's reference; -1 and null when empty.
  int QueueOut(CDatBuf** out);
  // The head with a reference added; 1 (not -1) and null when empty.
  int Peek(CDatBuf** out);
  // The head without a reference, or null.
  CDatBuf* Peek();
  uint32_t GetCount() const { return m_nCount; }
  bool Empty() const { return m_nCount == 0; }
  // Releases every buffer; 0.
  int Clear();

 protected:
  // One body for each end: put in, take out, look (with the answer for an empty queue).
  int Insert(CDatBuf* buf, bool atFront);
  int Take(CDatBuf** out, bool fromBack);
  int Look(CDatBuf** out, bool atBack, int emptyResult);

  pyxo_seq_list_base<CDatBuf*> m_oList;
  uint32_t m_nCount = 0;  // kept equal to the ring's count
};

// Adds the other end.
class CBufDeque : public CBufQueue {
 public:
  // Inserts before the head; -1 for null.
  int QueueInFront(CDatBuf* buf);
  // Takes the tail with the queue's reference; -1 and null when empty.
  int QueueOutBack(CDatBuf** out);
  // The tail with a reference added; -1 and null when empty.
  int PeekBack(CDatBuf** out);
  // The tail without a reference, or null.
  CDatBuf* PeekBack();
};

// CBufQueue's operations, each under the queue's spin lock.
class CSafeBufQueue : protected CBufDeque {
 public:
  int QueueIn(CDatBuf* buf);
  int QueueOut(CDatBuf** out);
  int Peek(CDatBuf** out);
  int Clear();
  uint32_t GetCount();
  bool Empty();

 protected:
  CSysSpinLock m_oLock;  // guards the ring and the count
};

// Adds the other end, under the same lock.
class CSafeBufDeque : public CSafeBufQueue {
 public:
  int QueueInFront(CDatBuf* buf);
  int QueueOutBack(CDatBuf** out);
  int PeekBack(CDatBuf** out);
};

}  // namespace PX
