// sys_lock.h: the engine's locks: a recursive mutex, a spin lock for very short sections, a
// read/write lock, and the scoped holders over them.
// Threads: any thread may take and release a lock; the owner creates and destroys it while no other
// thread uses it. A scoped holder lives on one thread's stack.
#pragma once

#include <pthread.h>

#include <atomic>

#include "foundation/sys/xp_thread_annotations.h"

namespace PX {

class KYZ_CAPABILITY("mutex") CSysLockBase {
 public:
  virtual ~CSysLockBase() = default;
  virtual int Acquire() KYZ_ACQUIRE() = 0;
  virtual int Release() KYZ_RELEASE() = 0;
  // 0 when the lock was taken.
  virtual int TryAcquire() KYZ_TRY_ACQUIRE(0) = 0;
};

// A recursive mutex: the thread holding it may take it again and must release it as often.
class KYZ_CAPABILITY("mutex") CSysLock : public CSysLockBase {
 public:
  CSysLock();
  ~CSysLock() override;
  CSysLock(const CSysLock&) = delete;
  CSysLock& operator=(const CSysLock&) = delete;

  int Acquire() override KYZ_ACQUIRE();
  int Release() override KYZ_RELEASE();
  // 0 when taken, otherwise the platform's code (busy).
  int TryAcquire() override KYZ_TRY_ACQUIRE(0);

 private:
  pthread_mutex_t m_mutex;
};

// Spins until free; for sections of a few instructions only (the buffer queues). Not recursive.
class CSysSpinLock : public CSysLockBase {
 public:
  CSysSpinLock() = default;
  CSysSpinLock(const CSysSpinLock&) = delete;
  CSysSpinLock& operator=(const CSysSpinLock&) = delete;

  int Acquire() override KYZ_ACQUIRE();
  int Release() override KYZ_RELEASE();
  // 0 when taken, -1 when another holder has it.
  int TryAcquire() override KYZ_TRY_ACQUIRE(0);

 private:
  std::atomic<bool> m_locked{false};
};

class CSysRWLockBase {
 public:
  virtual ~CSysRWLockBase() = default;
  virtual int AcquireRD() = 0;
  virtual int AcquireWR() = 0;
  virtual int TryAcquireRD() = 0;
  virtual int TryAcquireWR() = 0;
  virtual int Release() = 0;
};

class CSysRWLock : public CSysRWLockBase {
 public:
  CSysRWLock();
  ~CSysRWLock() override;
  CSysRWLock(const CSysRWLock&) = delete;
  CSysRWLock& operator=(const CSysRWLock&) = delete;

  int AcquireRD() override;
  int AcquireWR() override;
  // 0 when taken, otherwise the platform's code.
  int TryAcquireRD() override;
  int TryAcquireWR() override;
  int Release() override;

 private:
  pthread_rwlock_t m_lock;
};

// Releases the lock it was handed when it goes out of scope; a null lock is ignored.
template <typename T>
class CSysAutoLockBase {
 public:
  CSysAutoLockBase(const CSysAutoLockBase&) = delete;
  CSysAutoLockBase& operator=(const CSysAutoLockBase&) = delete;
  ~CSysAutoLockBase() {
    if (m_pLock) m_pLock->Release();
  }

 protected:
  explicit CSysAutoLockBase(T* lock) : m_pLock(lock) {}
  T* m_pLock;
};

class KYZ_SCOPED_CAPABILITY CSysAutoLock : public CSysAutoLockBase<CSysLockBase> {
 public:
  explicit CSysAutoLock(CSysLockBase* lock) KYZ_ACQUIRE(lock) : CSysAutoLockBase(lock) {
    if (m_pLock) m_pLock->Acquire();
  }
  ~CSysAutoLock() KYZ_RELEASE() {}
};

class CSysAutoLockRD : public CSysAutoLockBase<CSysRWLockBase> {
 public:
  explicit CSysAutoLockRD(CSysRWLockBase* lock) : CSysAutoLockBase(lock) {
    if (m_pLock) m_pLock->AcquireRD();
  }
};

}  // namespace PX
