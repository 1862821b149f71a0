/*
 * Builds a waitable flag from a mutex, a condition variable and the signalled byte. Setters change
 * the byte under the mutex and wake waiters. Both waits loop on the byte, so a set made before the
 * wait is not lost and a spurious wakeup does not end it.
 */
#include "transport/rudp/runtime/udt_event.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

event_t* event_create(bool manualReset, bool initialState) {
  auto* ev = static_cast<event_t*>(std::calloc(1, sizeof(event_t)));
  if (!ev) return nullptr;
  ev->signalled = initialState ? 1 : 0;
  ev->manual_reset = manualReset ? 1 : 0;
  if (pthread_mutex_init(&ev->mutex, nullptr) != 0) {
    std::free(ev);
    return nullptr;
  }
  // Deadlines run on the monotonic clock so that a step of the wall clock neither stalls nor fires them.
  pthread_condattr_t attr;
  bool ok = pthread_condattr_init(&attr) == 0;
  if (ok) {
    ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&ev->cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
  }
  if (!ok) {
    pthread_mutex_destroy(&ev->mutex);
    std::free(ev);
    return nullptr;
  }
  return ev;
}

int32_t event_wait(event_t* ev) {
  if (!ev || pthread_mutex_lock(&ev->mutex) != 0) return -1;
  while (!ev->signalled) {
    if (pthread_cond_wait(&ev->cond, &ev->mutex) != 0) {
      pthread_mutex_unlock(&ev->mutex);
      return -1;
    }
  }
  if (!ev->manual_reset) ev->signalled = 0;
  return pthread_mutex_unlock(&ev->mutex) == 0 ? 0 : -1;
}

// The deadline is fixed before the mutex is taken, so time spent waiting for the lock counts
// against it. With ms at zero or below, the call only polls the current state.
int32_t event_timedwait(event_t* ev, int64_t ms) {
  if (!ev) return -1;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (ms < 0) ms = 0;
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // tv_nsec must stay below one second, hence the carry: 1500 ms added to 700000000 ns gives
  // 1200000000, which becomes one more second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  if (pthread_mutex_lock(&ev->mutex) != 0) return -1;
  int32_t result = 0;
  while (!ev->signalled) {
    int rc = pthread_cond_timedwait(&ev->cond, &ev->mutex, &deadline);
    if (rc == ETIMEDOUT) {
      result = 1;
      break;
    }
    if (rc != 0) {
      result = -1;
      break;
    }
  }
  if (result == 0 && !ev->manual_reset) ev->signalled = 0;
  pthread_mutex_unlock(&ev->mutex);
  return result;
}

int32_t event_set(event_t* ev) {
  if (!ev || pthread_mutex_lock(&ev->mutex) != 0) return -1;
  ev->signalled = 1;
  // A manual-reset event stays signalled, so all waiters may pass; an auto-reset one is cleared by
  // the first waiter through, so waking one is enough.
  int rc = ev->manual_reset ? pthread_cond_broadcast(&ev->cond) : pthread_cond_signal(&ev->cond);
  pthread_mutex_unlock(&ev->mutex);
  return rc == 0 ? 0 : -1;
}

int32_t event_reset(event_t* ev) {
  if (!ev || pthread_mutex_lock(&ev->mutex) != 0) return -1;
  ev->signalled = 0;
  return pthread_mutex_unlock(&ev->mutex) == 0 ? 0 : -1;
}

void event_destroy(event_t* ev) {
  if (!ev) return;
  pthread_cond_destroy(&ev->cond);
  pthread_mutex_destroy(&ev->mutex);
  std::free(ev);
}
