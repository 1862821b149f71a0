// xp_lock.h: mutex and read-write lock of the portability layer, CXPLock, an object holding one
// mutex, CXPCondition, a condition variable waited on with a CXPLock, and CXPLockGuard, which holds a
// CXPLock for one scope. Locks are plain (not recursive), except CXPRecursiveLock and its guard. A null
// handle is logged ("illegal argument!", tag "lock"), sets errno 22 and returns 22 (xplock_init returns
// null). Threads: any thread may lock and unlock; init and destroy belong to the lock's owner, with no other
// thread using the lock at that time.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "foundation/sys/xp_thread_annotations.h"
#include "foundation/sys/xp_time.h"

// The caller embeds the storage in its own object and passes its address.
typedef pthread_mutex_t xplock;
// A heap-allocated read-write lock.
typedef struct xprwlock_s* xprwlock;

// The same address, or null when the address is null or the platform refuses.
xplock* xplock_init(xplock* lock);
int xplock_destroy(xplock* lock);
int xplock_lock(xplock* lock);
int xplock_unlock(xplock* lock);
// 0 when acquired, otherwise the platform's busy code (16).
int xplock_trylock(xplock* lock);

// Null when initialisation fails.
xprwlock xprwlock_alloc();
// 0 and the handle freed; when the platform refuses, its code and the handle stays allocated.
int xprwlock_destroy(xprwlock lock);
int xprwlock_rdlock(xprwlock lock);
int xprwlock_tryrdlock(xprwlock lock);
int xprwlock_wrlock(xprwlock lock);
int xprwlock_tryrwlock(xprwlock lock);
int xprwlock_unlock(xprwlock lock);

namespace nskyz {
namespace av {

// One xplock, initialised and destroyed with its owner. Derived classes and owners document what
// it guards (KYZ_GUARDED_BY, checked by clang).
class KYZ_CAPABILITY("mutex") CXPLock {
 public:
  CXPLock() { xplock_init(&m_lock); }
  ~CXPLock() { xplock_destroy(&m_lock); }
  CXPLock(const CXPLock&) = delete;
  CXPLock& operator=(const CXPLock&) = delete;

  // The lock is never null here, so these skip xplock_*'s argument check.
  int Lock() KYZ_ACQUIRE() { return pthread_mutex_lock(&m_lock); }
  int Unlock() KYZ_RELEASE() { return pthread_mutex_unlock(&m_lock); }
  // 0 when acquired.
  int TryLock() KYZ_TRY_ACQUIRE(0) { return pthread_mutex_trylock(&m_lock); }
  xplock* GetLock() { return &m_lock; }

 protected:
  xplock m_lock;
};

// A mutex the thread holding it may lock again; it is free once every Lock has had its Unlock. For an
// object that calls out (a sink, a callback) with its lock held and may be called back from there.
// The analysis checks only that a guarded member is touched with the lock held, not the nesting.
class KYZ_CAPABILITY("mutex") CXPRecursiveLock {
 public:
  CXPRecursiveLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_lock, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~CXPRecursiveLock() { pthread_mutex_destroy(&m_lock); }
  CXPRecursiveLock(const CXPRecursiveLock&) = delete;
  CXPRecursiveLock& operator=(const CXPRecursiveLock&) = delete;

  int Lock() KYZ_ACQUIRE() { return pthread_mutex_lock(&m_lock); }
  int Unlock() KYZ_RELEASE() { return pthread_mutex_unlock(&m_lock); }
  // 0 when acquired (always so for the thread that holds it).
  int TryLock() KYZ_TRY_ACQUIRE(0) { return pthread_mutex_trylock(&m_lock); }

 private:
  pthread_mutex_t m_lock;
};

// A condition variable waited on with a CXPLock held, so the waiter's checks of the guarded members
// stay visible to the analysis: `while (!ready) cond.Wait(lock);`. Wakes may be spurious. Timed
// waits run on the monotonic clock, so a change of the wall clock neither ends nor stretches them.
class CXPCondition {
 public:
  CXPCondition() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, kXpWaitClock);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  ~CXPCondition() { pthread_cond_destroy(&m_cond); }
  CXPCondition(const CXPCondition&) = delete;
  CXPCondition& operator=(const CXPCondition&) = delete;

  // Releases `lock` while it waits and holds it again when it returns.
  void Wait(CXPLock& lock) KYZ_REQUIRES(lock) { pthread_cond_wait(&m_cond, lock.GetLock()); }
  // As Wait, for `timeout` at most (a negative one counts as 0); false when the time ran out, true
  // on a notify or a spurious wake.
  bool WaitFor(CXPLock& lock, std::chrono::milliseconds timeout) KYZ_REQUIRES(lock) {
    const int64_t ms = timeout.count();
    struct timespec due;
    xp_deadline_after_ms(ms > 0 ? static_cast<uint64_t>(ms) : 0, &due);
    return pthread_cond_timedwait(&m_cond, lock.GetLock(), &due) != ETIMEDOUT;
  }
  void NotifyOne() { pthread_cond_signal(&m_cond); }
  void NotifyAll() { pthread_cond_broadcast(&m_cond); }

 private:
  pthread_cond_t m_cond;
};

// Holds a CXPLock from construction to the end of the scope.
class KYZ_SCOPED_CAPABILITY CXPLockGuard {
 public:
  explicit CXPLockGuard(CXPLock& lock) KYZ_ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
  ~CXPLockGuard() KYZ_RELEASE() { m_lock.Unlock(); }
  CXPLockGuard(const CXPLockGuard&) = delete;
  CXPLockGuard& operator=(const CXPLockGuard&) = delete;

 private:
  CXPLock& m_lock;
};

// Holds a CXPRecursiveLock from construction to the end of the scope.
class KYZ_SCOPED_CAPABILITY CXPRecursiveLockGuard {
 public:
  explicit CXPRecursiveLockGuard(CXPRecursiveLock& lock) KYZ_ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
  ~CXPRecursiveLockGuard() KYZ_RELEASE() { m_lock.Unlock(); }
  CXPRecursiveLockGuard(const CXPRecursiveLockGuard&) = delete;
  CXPRecursiveLockGuard& operator=(const CXPRecursiveLockGuard&) = delete;

 private:
  CXPRecursiveLock& m_lock;
};

}  // namespace av
}  // namespace nskyz
