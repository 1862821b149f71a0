// av_weak_ref.h: the liveness block shared by one AVObject and every weak pointer to it.
// Threads: any thread. The alive flag is read and written only under the block's lock; the count
// (the object's one reference plus one per weak pointer) is atomic.
#pragma once

#include "foundation/obj/ref_count.h"
#include "foundation/sys/xp_lock.h"

class AVWeakRef : public nskyz::av::CRefCountSafe {
 public:
  AVWeakRef() { xplock_init(&m_lock); }

  // Takes the lock and reads the alive flag. False: the lock is released again. True: the lock stays
  // held and the caller must call Unlock.
  bool TryAccess();
  void Unlock();
  // Clears the alive flag; the lock must be held (after TryAccess returned true).
  void MarkDeadLocked() { m_alive = false; }
  // Clears the alive flag under the lock; the releasing thread calls it before the object is deleted.
  void MarkDead();

 protected:
  ~AVWeakRef() override { xplock_destroy(&m_lock); }

 private:
  xplock m_lock;  // guards m_alive
  bool m_alive = true;
};
