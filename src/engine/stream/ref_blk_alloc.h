// ref_blk_alloc.h: pools of reference-counted blocks.
// A pool object (CRefBlkAlloc) makes blocks through its factory (CreateBlk) and keeps them in a
// state (CRefBlkAllocRef) that outlives the pool while blocks still point to it. GetBlk takes the
// most recently freed block, or makes a new one when none is free. A released block goes back on the
// free list, up to a cap (the blocks made by Init, and at least kDefaultFreeCap), so a warm pool
// serves a steady stream without allocating; one past the cap is destroyed. Once the pool object is
// destroyed its state makes no more blocks and destroys each block released later; the last of them
// destroys the state.
// Threads: GetBlk and the final Release of a block may run on any thread; the free list is guarded
// by a spin lock held only to push or pop. Init, SetFreeCap and the pool's destruction belong to the
// pool's owner and must not race with GetBlk.
#pragma once

#include <cstdint>

#include <atomic>

#include "engine/stream/ref_blk.h"
#include "engineos/sys_lock.h"

namespace PX {

// The factory of a pool: makes one new block (count 0), or null.
class CRefBlkAllocCB {
 public:
  virtual CRefBlk* CreateBlk() = 0;

 protected:
  virtual ~CRefBlkAllocCB() = default;
};

class CRefBlkAllocRef : public CRefObj {
 public:
  static constexpr int kDefaultFreeCap = 64;

  CRefBlkAllocRef();
  ~CRefBlkAllocRef() override;

  // Makes count blocks (when a factory is set and count >= 1) and pushes them on the free list; the
  // cap rises to hold them. 0.
  int Init(int count);
  // -1 for a null out or when no block can be had; otherwise 0 with a block of count 1 for the
  // caller.
  int GetBlk(CRefBlk** out);
  // A new block of count 0 owned by this state, or null (no factory, or the factory failed).
  CRefBlk* CreateBlk();
  // Takes back a block whose count reached 0; 0. May destroy the block, and with it this state.
  int ReleaseBlk(CRefBlk* blk);
  // Destroys the block (nothing for null); 0.
  int DeleteBlk(CRefBlk* blk);
  int SetAllocCB(CRefBlkAllocCB* cb);
  // Refuses new blocks from now on and destroys the free ones; 0.
  int Quit();

  // The most free blocks kept; values below 0 count as 0. 0.
  int SetFreeCap(int cap);
  int GetFreeCap();
  int GetFreeCount();

 private:
  CSysSpinLock m_oFreeLock;  // guards the three members below
  CRefBlkList m_oFreeList;
  int m_nFreeCap = kDefaultFreeCap;
  bool m_bQuit = false;
  std::atomic<CRefBlkAllocCB*> m_pAllocCB{nullptr};  // the pool object; cleared by Quit
};

class CRefBlkAlloc : public CRefBlkAllocCB, public CRefObj {
 public:
  CRefBlkAlloc();
  ~CRefBlkAlloc() override;

  // Makes a plain CRefBlk.
  CRefBlk* CreateBlk() override;
  // See CRefBlkAllocRef::Init; 0.
  virtual int Init(int count);
  int GetBlk(CRefBlk** out);

  // The pool's state (null when it could not be made).
  CRefBlkAllocRef* GetRef() const { return m_pRef.get(); }

 protected:
  CRefPtr<CRefBlkAllocRef> m_pRef;
};

}  // namespace PX
