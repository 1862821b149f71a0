#include "engineos/sys_lock.h"

#include <sched.h>

namespace {

constexpr int kAcquireSpins = 100;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

namespace PX {

CSysLock::CSysLock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

CSysLock::~CSysLock() { pthread_mutex_destroy(&m_mutex); }
int CSysLock::Acquire() {
  // Engine sections under this lock are short (a ring copy, a flag): a brief spin usually finds it
  // free again and saves the sleep and wake-up of a contended mutex.
  for (int i = 0; i < kAcquireSpins; ++i) {
    if (pthread_mutex_trylock(&m_mutex) == 0) return 0;
    CpuRelax();
  }
  return pthread_mutex_lock(&m_mutex);
}
int CSysLock::Release() { return pthread_mutex_unlock(&m_mutex); }
int CSysLock::TryAcquire() { return pthread_mutex_trylock(&m_mutex); }

int CSysSpinLock::Acquire() {
  for (;;) {
    if (!m_locked.exchange(true, std::memory_order_acquire)) return 0;
    // Wait on a plain read so the cache line is not written while the holder works.
    for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
      if (spins >= 64) {
        sched_yield();
        spins = 0;
      }
    }
  }
}

int CSysSpinLock::Release() {
  m_locked.store(false, std::memory_order_release);
  return 0;
}

int CSysSpinLock::TryAcquire() {
  if (m_locked.load(std::memory_order_relaxed)) return -1;
  return m_locked.exchange(true, std::memory_order_acquire) ? -1 : 0;
}

CSysRWLock::CSysRWLock() { pthread_rwlock_init(&m_lock, nullptr); }
CSysRWLock::~CSysRWLock() { pthread_rwlock_destroy(&m_lock); }
int CSysRWLock::AcquireRD() { return pthread_rwlock_rdlock(&m_lock); }
int CSysRWLock::AcquireWR() { return pthread_rwlock_wrlock(&m_lock); }
int CSysRWLock::TryAcquireRD() { return pthread_rwlock_tryrdlock(&m_lock); }
int CSysRWLock::TryAcquireWR() { return pthread_rwlock_trywrlock(&m_lock); }
int CSysRWLock::Release() { return pthread_rwlock_unlock(&m_lock); }

}  // namespace PX
