// v_lock.h: the reliable-UDP layer's own lock. A VLock may be locked from any thread; it is not
// recursive. Both are capabilities for clang's analysis, so members can be marked KYZ_GUARDED_BY.
#pragma once

#include <pthread.h>

#include "foundation/sys/xp_thread_annotations.h"

class KYZ_CAPABILITY("mutex") VBaseLock {
 public:
  virtual ~VBaseLock() = default;
  virtual void Lock() KYZ_ACQUIRE() = 0;
  virtual void Unlock() KYZ_RELEASE() = 0;
};

class KYZ_CAPABILITY("mutex") VLock : public VBaseLock {
 public:
  VLock() { pthread_mutex_init(&mutex_, nullptr); }
  ~VLock() override { pthread_mutex_destroy(&mutex_); }
  VLock(const VLock&) = delete;
  VLock& operator=(const VLock&) = delete;
  void Lock() override KYZ_ACQUIRE() { pthread_mutex_lock(&mutex_); }
  void Unlock() override KYZ_RELEASE() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

// Holds a lock for one scope.
class KYZ_SCOPED_CAPABILITY VAutoLock {
 public:
  explicit VAutoLock(VBaseLock& lock) KYZ_ACQUIRE(lock) : lock_(lock) { lock_.Lock(); }
  ~VAutoLock() KYZ_RELEASE() { lock_.Unlock(); }
  VAutoLock(const VAutoLock&) = delete;
  VAutoLock& operator=(const VAutoLock&) = delete;

 private:
  VBaseLock& lock_;
};
