// xp_thread.h: threads of the portability layer. A thread polls xpthread_signaled in its loop and
// returns from its entry when asked to stop; nothing is cancelled by force.
// Thread rules:
// - xpthread_create may be called from any thread; the returned handle stays valid until
//   xpthread_terminate has stopped the thread (from another thread) or the thread terminated itself
//   and its entry returned. A handle is not used after that.
// - xpthread_terminate may be called from any thread, concurrently: exactly one caller joins, the
//   others only wait; a handle already released is recognised and answered with 0.
// - Thread identity: xpthread_selfid is the low 32 bits of the platform handle, for log lines only.
//   Every "am I on thread X" test compares xpthread_selfid64 values, which are unique among live
//   threads.
#pragma once

#include <cstdint>

#include "foundation/sys/thread_local_storage_posix.h"
#include "foundation/sys/xp_time.h"

typedef struct xpthread_s* xpthread;
// The entry: takes its argument, returns a pointer-sized result.
typedef intptr_t (*xpthread_routine)(void* argument);

// Priority classes: low takes the policy's minimum, middle the mean, any other value the maximum.
enum ethread_priority {
  ethread_priority_low = 0,
  ethread_priority_middle = 1,
  ethread_priority_high = 2,
};

// The new thread's handle, or null (a null entry sets errno 22).
xpthread xpthread_create(xpthread_routine entry, void* argument, int priority);
// Asks the thread to stop and waits for it: 0, or the join error (the handle then stays and the
// call may be retried). From the thread itself: marks it to stop and returns 0 at once; its record is
// freed when its entry returns. When another caller is already stopping it, or the thread ended on its
// own, waits at most timeoutMs (negative: no limit) for the entry to return. 22 for null.
int xpthread_terminate(xpthread thread, int64_t timeoutMs);
// The calling thread's terminate flag (0 or 1); 22 when the thread was not started by xpthread_create.
int xpthread_signaled();
// That thread's terminate flag; 22 for null.
int xpthread_signaled2(xpthread thread);
// Joins the thread (once; later calls return 0); the platform result, 3 when the handle is unknown.
int xpthread_waitfor(xpthread thread);
// Low 32 bits of the calling thread's platform handle: for logs, not for identity.
uint32_t xpthread_selfid();
// The calling thread's full id; equal values mean the same live thread.
uint64_t xpthread_selfid64();
