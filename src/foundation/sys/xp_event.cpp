/*
 * Builds events from a flag, a mutex and a condition variable. Signal and broadcast set the flag
 * under the mutex before they wake anyone, and the waits loop on the flag, so early signals are
 * seen and spurious wake-ups ignored. A wait that succeeds on an auto-reset event clears the flag
 * before it lets go of the mutex.
 */
#include "foundation/sys/xp_event.h"

#include <pthread.h>

#include <cerrno>
#include <new>

#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_time.h"

struct xpevent_s {
  pthread_mutex_t mutex;  // guards signaled
  pthread_cond_t cond;    // on kXpWaitClock
  bool manualReset;
  bool signaled;
};

namespace {

const char kTag[] = "event";

int IllegalArgument(int line) { return xpsyslog_illegal_argument(kTag, line); }

}  // namespace

// A step that fails undoes those before it, so a null result leaves nothing allocated.
xpevent xpevent_create(int manualReset, int initiallySignaled) {
  xpevent e = new (std::nothrow) xpevent_s;
  if (!e) {
    XP_SYSLOG(esyslog_error, kTag, "out of memory!");
    return nullptr;
  }
  e->manualReset = manualReset != 0;
  e->signaled = initiallySignaled != 0;
  if (pthread_mutex_init(&e->mutex, nullptr) != 0) {
    XP_SYSLOG(esyslog_error, kTag, "failed to create mutex for new event!");
    delete e;
    return nullptr;
  }
  pthread_condattr_t attr;
  bool ok = pthread_condattr_init(&attr) == 0;
  if (ok) {
    // The condition must run on the clock that the deadlines of xpevent_timedwait are measured on;
    // otherwise they would be compared with another clock's time.
    ok = pthread_condattr_setclock(&attr, kXpWaitClock) == 0 && pthread_cond_init(&e->cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
  }
  if (!ok) {
    XP_SYSLOG(esyslog_error, kTag, "failed to create cond for new event!");
    pthread_mutex_destroy(&e->mutex);
    delete e;
    return nullptr;
  }
  return e;
}

int xpevent_destory(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
  return 0;
}

int xpevent_signal(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_mutex_lock(&e->mutex);
  // Set under the mutex, the flag cannot change between a waiter's test and its sleep, where the
  // wake-up would be missed.
  e->signaled = true;
  pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
  return 0;
}

int xpevent_broadcast(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_mutex_lock(&e->mutex);
  e->signaled = true;
  // On an auto-reset event the first waiter to get the mutex clears the flag; the others find it
  // clear and sleep again.
  pthread_cond_broadcast(&e->cond);
  pthread_mutex_unlock(&e->mutex);
  return 0;
}

int xpevent_issignaled(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_mutex_lock(&e->mutex);
  int signaled = e->signaled ? 1 : 0;
  pthread_mutex_unlock(&e->mutex);
  // Only a snapshot: another thread may change the flag right after the unlock.
  return signaled;
}

int xpevent_reset(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_mutex_lock(&e->mutex);
  e->signaled = false;
  pthread_mutex_unlock(&e->mutex);
  return 0;
}

int xpevent_wait(xpevent e) {
  if (!e) return IllegalArgument(__LINE__);
  pthread_mutex_lock(&e->mutex);
  while (!e->signaled) pthread_cond_wait(&e->cond, &e->mutex);
  if (!e->manualReset) e->signaled = false;
  pthread_mutex_unlock(&e->mutex);
  return 0;
}

int xpevent_timedwait(xpevent e, int64_t timeoutMs) {
  if (!e) return IllegalArgument(__LINE__);
  if (timeoutMs < 0) return xpevent_wait(e);
  struct timespec deadline;
  // The deadline is absolute and computed once, so repeated wake-ups do not lengthen the wait.
  xp_deadline_after_ms(static_cast<uint64_t>(timeoutMs), &deadline);
  int result = 0;
  pthread_mutex_lock(&e->mutex);
  while (!e->signaled) {
    int rc = pthread_cond_timedwait(&e->cond, &e->mutex, &deadline);
    // A signal that arrives together with the time-out wins: the flag is set, the loop ends and
    // the result is 0. With timeoutMs 0, a set flag skips the loop altogether.
    if (rc == ETIMEDOUT && !e->signaled) {
      result = kXpErrTimedOut;
      break;
    }
  }
  if (result == 0 && !e->manualReset) e->signaled = false;
  pthread_mutex_unlock(&e->mutex);
  return result;
}
