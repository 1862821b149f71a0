// xp_time.h: the core's clocks. xp_gettickcount (monotonic milliseconds since system start) is the
// clock of every time-out, deadline and statistic; wall-clock time is only for display and stamps.
// Threads: every function may be called from any thread and takes no lock.
#pragma once

#include <sys/time.h>
#include <time.h>

#include <cstdint>

// The clock every timed wait of the layer measures its deadline on. Condition variables that wait
// with such a deadline are created with pthread_condattr_setclock(kXpWaitClock), so a step of the
// wall clock neither stalls nor fires a wait.
constexpr clockid_t kXpWaitClock = CLOCK_MONOTONIC;

// A time-out that never runs out (timed waits, xpthread_terminate).
constexpr int64_t kXpWaitForever = -1;

// Milliseconds since system start, monotonic.
uint64_t xp_gettickcount();
// The same clock read cheaply, at the resolution of the system's timer tick (a few ms); for budgets
// that are checked often and need no finer grain. Compare it only with its own readings.
uint64_t xp_gettickcount_coarse();
// The absolute deadline timeoutMs from now on kXpWaitClock (saturating far in the future).
void xp_deadline_after_ms(uint64_t timeoutMs, struct timespec* deadline);
// {seconds, microseconds} since system start (from xp_gettickcount, not since 1970); 0, or 22 for null.
int kyz_xp_gettimeofday(struct timeval* tv);
// The wall-clock time of day; the platform's result.
int kyz_xp_gettimeofday4unix(struct timeval* tv);
// Seconds since 1970.
int64_t xp_time();
// The local time zone's offset in minutes east of UTC.
int xp_gettimeoffsetutc();
// Sleeps ms milliseconds (resuming after signals); the platform's result.
int kyz_xp_msleep(uint32_t ms);
