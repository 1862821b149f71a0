// xp_event.h: events of the portability layer, manual-reset or auto-reset. A manual-reset event stays
// signaled until xpevent_reset; an auto-reset event is cleared by the one waiter that consumes the
// signal. A signal that comes before the wait is not lost. Timed waits measure a deadline on the
// monotonic clock (kXpWaitClock), so wall-clock steps do not affect them.
// Threads: signal, broadcast, reset, wait and issignaled may be called from any thread; create and
// destroy belong to the owner, with no waiter left. A null handle is logged ("illegal argument!",
// tag "event"), sets errno 22 and returns 22.
#pragma once

#include <cstdint>

#include "foundation/sys/xp_time.h"

typedef struct xpevent_s* xpevent;

// The two arguments of xpevent_create, by name.
constexpr int kXpEventAutoReset = 0;
constexpr int kXpEventManualReset = 1;
constexpr int kXpEventUnsignaled = 0;
constexpr int kXpEventSignaled = 1;

// Null when memory, the mutex or the condition cannot be had.
xpevent xpevent_create(int manualReset, int initiallySignaled);
int xpevent_destory(xpevent event);
// Sets signaled and wakes one waiter; 0.
int xpevent_signal(xpevent event);
// Sets signaled and wakes every waiter; 0. On an auto-reset event only one of them consumes it.
int xpevent_broadcast(xpevent event);
// The signaled flag, 0 or 1, unchanged.
int xpevent_issignaled(xpevent event);
int xpevent_reset(xpevent event);
// Waits until signaled, clearing the flag of an auto-reset event; 0.
int xpevent_wait(xpevent event);
// As xpevent_wait, but 60 (flag unchanged) once timeoutMs has passed; a negative time-out (-1) waits
// without limit, 0 only tests.
int xpevent_timedwait(xpevent event, int64_t timeoutMs);
