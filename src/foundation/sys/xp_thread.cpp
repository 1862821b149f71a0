#include "foundation/sys/xp_thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "foundation/stl/xpstl_set.h"
#include "foundation/sys/xp_event.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_syslog.h"

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "thread ids are kept in 64 bits");

// The layer's thread record. Its life is counted: one reference for the handle (dropped once the
// thread is joined or has detached itself), one for the running thread (dropped when the entry
// wrapper ends), one for each xpthread_terminate call in progress.
struct xpthread_s {
  pthread_t handle{};             // written by the creator before anyone else sees the record
  std::atomic<uint32_t> id32{0};  // written by the thread when it starts
  std::atomic<uint64_t> id64{0};  // written by the thread when it starts
  std::atomic<int> terminate{0};  // 0 -> 1 by compare-and-swap or by the thread itself
  xpevent done = nullptr;         // manual reset: the entry has returned
  std::atomic<int> refs{1};
  xplock joinLock;  // guards joined and detached; held across the join
  bool joined = false;
  bool detached = false;
  bool registered = false;  // guarded by the registry lock
  xpthread_routine entry = nullptr;
  void* argument = nullptr;
};

namespace {

const char kTag[] = "thread";

// Every record whose handle reference is still held, so that a stale handle is recognised
// without touching the platform thread (never signal a possibly joined handle).
struct Registry {
  Registry() { xplock_init(&lock); }
  xplock lock;  // guards records and each record's registered flag
  nskyz::av::xpstl::set<xpthread_s*> records;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed: threads may outlive main
  return *registry;
}

void Release(xpthread_s* t) {
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    xpevent_destory(t->done);
    xplock_destroy(&t->joinLock);
    delete t;
  }
}

// A counted reference when the handle is still live, else null.
xpthread_s* Acquire(xpthread_s* t) {
  Registry& r = TheRegistry();
  xplock_lock(&r.lock);
  bool live = r.records.findnode(t) != nullptr;
  if (live) t->refs.fetch_add(1, std::memory_order_relaxed);
  xplock_unlock(&r.lock);
  return live ? t : nullptr;
}

// Drops the handle reference, once.
void DropHandle(xpthread_s* t) {
  Registry& r = TheRegistry();
  xplock_lock(&r.lock);
  bool drop = t->registered;
  if (drop) {
    t->registered = false;
    r.records.erase(t);
  }
  xplock_unlock(&r.lock);
  if (drop) Release(t);
}

// Joins the thread unless it was joined already. A detached thread cannot be joined: when blocking,
// wait for its entry to return instead. Not blocking: EBUSY while another caller is joining.
int JoinOnce(xpthread_s* t, bool block) {
  if (block) {
    xplock_lock(&t->joinLock);
  } else if (xplock_trylock(&t->joinLock) != 0) {
    return kXpErrBusy;
  }
  int rc = 0;
  bool waitDone = false;
  if (t->detached) {
    waitDone = block;
  } else if (!t->joined) {
    rc = pthread_join(t->handle, nullptr);
    if (rc == 0) t->joined = true;
  }
  xplock_unlock(&t->joinLock);
  if (waitDone) xpevent_wait(t->done);
  return rc;
}

void* EntryWrapper(void* p) {
  xpthread_s* t = static_cast<xpthread_s*>(p);
  t->id32.store(xpthread_selfid(), std::memory_order_relaxed);
  t->id64.store(xpthread_selfid64(), std::memory_order_release);
  intptr_t result;
  int rc = xpthread_setspecific_private(kXpKeyThreadRecord, t);
  if (rc != 0) {
    result = rc;
  } else {
    result = t->entry(t->argument);
    xpthread_setspecific_private(kXpKeyThreadRecord, nullptr);
  }
  // Completion first: a stopper that sees the flag set then finds the event signaled too.
  xpevent_broadcast(t->done);
  t->terminate.store(1, std::memory_order_release);
  Release(t);
  return reinterpret_cast<void*>(result);
}

}  // namespace

xpthread xpthread_create(xpthread_routine entry, void* argument, int priority) {
  if (!entry) {
    errno = kXpErrInvalidArgument;
    return nullptr;
  }
  xpthread_s* t = new (std::nothrow) xpthread_s;
  if (!t) return nullptr;
  t->entry = entry;
  t->argument = argument;
  t->done = xpevent_create(kXpEventManualReset, kXpEventUnsignaled);
  if (!t->done || !xplock_init(&t->joinLock)) {
    if (t->done) xpevent_destory(t->done);
    delete t;
    return nullptr;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int policy = SCHED_OTHER;
  pthread_attr_getschedpolicy(&attr, &policy);
  int lowest = sched_get_priority_min(policy);
  int highest = sched_get_priority_max(policy);
  struct sched_param param {};
  param.sched_priority = priority == ethread_priority_low      ? lowest
                         : priority == ethread_priority_middle ? (lowest + highest) / 2
                                                               : highest;
  pthread_attr_setschedparam(&attr, &param);

  Registry& r = TheRegistry();
  xplock_lock(&r.lock);
  t->registered = true;
  r.records.insert(t);
  xplock_unlock(&r.lock);

  t->refs.store(2, std::memory_order_relaxed);  // the handle and the thread
  // The registry lock is not held here; nobody can stop a thread whose handle was not yet returned.
  int rc = pthread_create(&t->handle, &attr, EntryWrapper, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    t->refs.store(1, std::memory_order_relaxed);
    DropHandle(t);
    return nullptr;
  }
  return t;
}

int xpthread_terminate(xpthread thread, int64_t timeoutMs) {
  if (!thread) {
    errno = kXpErrInvalidArgument;
    return kXpErrInvalidArgument;
  }
  xpthread_s* t = Acquire(thread);
  if (!t) return 0;  // already stopped and released

  int result = 0;
  if (t->id64.load(std::memory_order_acquire) == xpthread_selfid64()) {
    XP_SYSLOG(esyslog_error, kTag,
              "^^^^^^^^^^^^^^^^^^ xpthread_terminate try to kill self!!!! ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^");
    t->terminate.store(1, std::memory_order_release);
    // Free ourselves at exit, unless another caller is joining us right now (it frees the record then).
    if (xplock_trylock(&t->joinLock) == 0) {
      if (!t->joined && !t->detached) {
        pthread_detach(pthread_self());
        t->detached = true;
      }
      xplock_unlock(&t->joinLock);
      DropHandle(t);
    }
  } else {
    int expected = 0;
    if (t->terminate.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      XP_SYSLOG(
          esyslog_notice, kTag,
          "^^^^^^^^^^^^^^^^^^ xpthread_terminate thread terminate by other ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^");
      int rc = JoinOnce(t, true);
      if (rc == 0) {
        XP_SYSLOG(esyslog_notice, kTag,
                  "^^^^^^^^^^^^^^^^^^ xpthread_terminate thread terminate by other, join returned "
                  "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^");
        DropHandle(t);
      } else {
        XP_SYSLOG(esyslog_error, kTag,
                  "^^^^^^^^^^^^^^^^^^ xpthread_terminate join failed^^^^^^^^^^^^^^^^^^^^^^^^^^^^^");
        result = rc;
      }
    } else {
      XP_SYSLOG(esyslog_error, kTag,
                "^^^^^^^^^^^^^^^^^^ xpthread_terminate thread already terminating !!!! "
                "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^");
      // The thread ended on its own (or another caller stops it): once its entry has returned, the
      // first caller to get here joins and releases it.
      if (xpevent_timedwait(t->done, timeoutMs) == 0 && JoinOnce(t, false) == 0) DropHandle(t);
    }
  }
  Release(t);
  return result;
}

int xpthread_signaled() {
  auto* t = static_cast<xpthread_s*>(xpthread_getspecific(kXpKeyThreadRecord));
  if (!t) {
    errno = kXpErrInvalidArgument;
    return kXpErrInvalidArgument;
  }
  return t->terminate.load(std::memory_order_acquire);
}

int xpthread_signaled2(xpthread thread) {
  if (!thread) {
    errno = kXpErrInvalidArgument;
    return kXpErrInvalidArgument;
  }
  return thread->terminate.load(std::memory_order_acquire);
}

int xpthread_waitfor(xpthread thread) {
  if (!thread) {
    errno = kXpErrInvalidArgument;
    return kXpErrInvalidArgument;
  }
  xpthread_s* t = Acquire(thread);
  if (!t) return ESRCH;
  int rc = JoinOnce(t, true);
  Release(t);
  return rc;
}

uint32_t xpthread_selfid() { return static_cast<uint32_t>(static_cast<uint64_t>(pthread_self())); }

uint64_t xpthread_selfid64() { return static_cast<uint64_t>(pthread_self()); }
