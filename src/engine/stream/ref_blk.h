// ref_blk.h: a reference-counted block that may belong to a pool, and the pool's free list.
// A pooled block is free (on its pool's list, count 0), in use (count 1 or more) or destroyed; its
// final Release recycles it (OnRelease) and hands it back to the pool, or destroys an unpooled one.
// Threads: a block is used by one thread at a time, but may be released on any thread.
#pragma once

#include <cstdint>

#include "engine/stream/ref_obj.h"

namespace PX {

class CRefBlkAllocRef;

class CRefBlk : public CRefObj {
 public:
  CRefBlk();
  ~CRefBlk() override;

  // Lowers the count; at 0 runs OnRelease, then goes back to its pool (or is destroyed when it has
  // none). A release past 0 (a caller's double release) is ignored. The new count.
  int64_t Release() override;
  // Recycling hook, run before the hand-back; 0.
  virtual int OnRelease();

  CRefBlkAllocRef* GetAlloc() const { return m_pAlloc.get(); }

 protected:
  friend class CRefBlkList;
  friend class CRefBlkAllocRef;

  CRefPtr<CRefBlkAllocRef> m_pAlloc;  // the owning pool's state; null for an unpooled block
  CRefBlk* m_pNext = nullptr;         // free-list link, null while in use
};

// The free list of a pool: last in, first out, threaded through the blocks' links.
// Threads: no lock of its own; its pool state guards it.
class CRefBlkList {
 public:
  void push_back(CRefBlk* blk);
  // The most recently pushed block with its link cleared, or null.
  CRefBlk* pop_front();
  // Empties the list and returns its former head (the rest follow through the links).
  CRefBlk* take_all();
  int size() const { return m_nCount; }

 private:
  CRefBlk* m_pHead = nullptr;
  int m_nCount = 0;
};

}  // namespace PX
