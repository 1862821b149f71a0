// v_lock.h: the reliable-UDP layer's own lock. A VLock may be locked from any thread; it is not
// recursive.
#pragma once

#include <pthread.h>

class VBaseLock {
 public:
  virtual ~VBaseLock() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class VLock : public VBaseLock {
 public:
  VLock() { pthread_mutex_init(&mutex_, nullptr); }
  ~VLock() override { pthread_mutex_destroy(&mutex_); }
  VLock(const VLock&) = delete;
  VLock& operator=(const VLock&) = delete;
  void Lock() override { pthread_mutex_lock(&mutex_); }
  void Unlock() override { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

// Holds a lock for one scope.
class VAutoLock {
 public:
  explicit VAutoLock(VBaseLock& lock) : lock_(lock) { lock_.Lock(); }
  ~VAutoLock() { lock_.Unlock(); }
  VAutoLock(const VAutoLock&) = delete;
  VAutoLock& operator=(const VAutoLock&) = delete;

 private:
  VBaseLock& lock_;
};
