/*
 * Counts read locks per thread, so that only a thread's first LockRD and last Unlock reach the
 * read-write lock. Two LockRD calls take the count to 1, then 2; the first Unlock leaves 1 and
 * releases nothing, the second reaches 0 and releases.
 */
#include "foundation/sys/xp_lock_rw.h"

#include "foundation/sys/xp_thread.h"

namespace nskyz {
namespace av {

CXPLockRW::CXPLockRW() : m_rwlock(xprwlock_alloc()) { xplock_init(&m_lock); }

CXPLockRW::~CXPLockRW() {
  xprwlock_destroy(m_rwlock);
  xplock_destroy(&m_lock);
}

bool CXPLockRW::IsLocked(bool count) {
  const uint64_t self = xpthread_selfid64();
  xplock_lock(&m_lock);
  auto* holder = m_holders.findnode(self);
  if (holder) {
    if (count) ++holder->value;
  } else {
    m_holders.insert(self, 1);
  }
  xplock_unlock(&m_lock);
  return holder != nullptr;
}

bool CXPLockRW::IsNeedUnLock() {
  const uint64_t self = xpthread_selfid64();
  xplock_lock(&m_lock);
  auto* holder = m_holders.findnode(self);
  bool last = false;
  if (holder) {
    if (holder->value > 0) --holder->value;
    last = holder->value == 0;
    // If the entry stayed, the thread's next LockRD would find it and skip the real lock.
    if (last) m_holders.erase(self);
  }
  xplock_unlock(&m_lock);
  return last;
}

void CXPLockRW::LockRD() {
  if (!IsLocked(true)) xprwlock_rdlock(m_rwlock);
}

void CXPLockRW::Unlock() {
  if (IsNeedUnLock()) xprwlock_unlock(m_rwlock);
}

}  // namespace av
}  // namespace nskyz
