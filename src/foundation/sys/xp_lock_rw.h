// xp_lock_rw.h: a read-write lock whose read side may be re-entered by the thread that holds it.
// Only the first LockRD of a thread blocks on the lock; nested ones are counted, and only the Unlock
// that brings the thread's count to zero releases it.
// Threads: LockRD, Unlock, IsLocked and IsNeedUnLock may be called from any thread and concern the
// calling thread only. Holders are told apart by their full thread id (xpthread_selfid64). The
// bookkeeping lock guards the holder map and is never held while blocking on the read-write lock.
#pragma once

#include <cstdint>

#include "foundation/stl/xpstl_map.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class CXPLockRW {
 public:
  CXPLockRW();
  ~CXPLockRW();
  CXPLockRW(const CXPLockRW&) = delete;
  CXPLockRW& operator=(const CXPLockRW&) = delete;

  // True when the calling thread already holds the lock (adding one re-entry when count is set);
  // false after recording the calling thread as a holder with count 1.
  bool IsLocked(bool count);
  // False when the calling thread holds nothing; otherwise one re-entry off, true when none is left.
  bool IsNeedUnLock();
  void LockRD();
  void Unlock();

 private:
  xprwlock m_rwlock;
  xplock m_lock;                             // guards m_holders
  xpstl::map<uint64_t, uint32_t> m_holders;  // full thread id -> re-entry count
};

}  // namespace av
}  // namespace nskyz
