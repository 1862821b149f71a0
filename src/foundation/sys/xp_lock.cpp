/*
 * Puts a null check in front of the pthread mutex and read-write lock calls. A null handle goes
 * through one helper that logs it and yields the error code; any other handle goes to pthread,
 * whose return code is passed back. The mutex lives in storage the caller provides, while the
 * read-write lock is allocated on the heap and is freed by its destroy call.
 */
#include "foundation/sys/xp_lock.h"

#include <cerrno>
#include <new>

#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_syslog.h"

struct xprwlock_s {
  pthread_rwlock_t rwlock;
};

namespace {

const char kTag[] = "lock";

int IllegalArgument(int line) { return xpsyslog_illegal_argument(kTag, line); }

}  // namespace

xplock* xplock_init(xplock* lock) {
  if (!lock) {
    IllegalArgument(__LINE__);
    return nullptr;
  }
  if (pthread_mutex_init(lock, nullptr) != 0) {
    XP_SYSLOG(esyslog_error, kTag, "faile to init mutex object!");
    return nullptr;
  }
  return lock;
}

int xplock_destroy(xplock* lock) { return lock ? pthread_mutex_destroy(lock) : IllegalArgument(__LINE__); }
int xplock_lock(xplock* lock) { return lock ? pthread_mutex_lock(lock) : IllegalArgument(__LINE__); }
int xplock_unlock(xplock* lock) { return lock ? pthread_mutex_unlock(lock) : IllegalArgument(__LINE__); }
int xplock_trylock(xplock* lock) { return lock ? pthread_mutex_trylock(lock) : IllegalArgument(__LINE__); }

xprwlock xprwlock_alloc() {
  xprwlock lock = new (std::nothrow) xprwlock_s;
  // When the allocation fails, the init is skipped and the delete below gets null, which does
  // nothing. When the init fails, there is no lock to destroy, so only the memory is freed.
  if (!lock || pthread_rwlock_init(&lock->rwlock, nullptr) != 0) {
    XP_SYSLOG(esyslog_error, kTag, "faile to init rwlock object!");
    delete lock;
    return nullptr;
  }
  return lock;
}

int xprwlock_destroy(xprwlock lock) {
  if (!lock) return IllegalArgument(__LINE__);
  int rc = pthread_rwlock_destroy(&lock->rwlock);
  if (rc != 0) {
    XP_SYSLOG(esyslog_error, kTag, "faile to destroy rwlock object!");
    // pthread calls return their error rather than set errno, so the code is copied there, after
    // the logging that might change it.
    errno = rc;
    return rc;
  }
  delete lock;
  return 0;
}

int xprwlock_rdlock(xprwlock lock) {
  return lock ? pthread_rwlock_rdlock(&lock->rwlock) : IllegalArgument(__LINE__);
}
int xprwlock_tryrdlock(xprwlock lock) {
  return lock ? pthread_rwlock_tryrdlock(&lock->rwlock) : IllegalArgument(__LINE__);
}
int xprwlock_wrlock(xprwlock lock) {
  return lock ? pthread_rwlock_wrlock(&lock->rwlock) : IllegalArgument(__LINE__);
}
int xprwlock_tryrwlock(xprwlock lock) {
  return lock ? pthread_rwlock_trywrlock(&lock->rwlock) : IllegalArgument(__LINE__);
}
int xprwlock_unlock(xprwlock lock) {
  return lock ? pthread_rwlock_unlock(&lock->rwlock) : IllegalArgument(__LINE__);
}
