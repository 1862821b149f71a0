/*
 * Wraps the system clocks as tick counts, wait deadlines, time stamps and a sleep, with no state
 * kept between calls. Ticks and deadlines come from monotonic clocks, so setting the wall clock
 * does not move them.
 */
#include "foundation/sys/xp_time.h"

#include <cerrno>
#include <climits>

#include "foundation/sys/xp_result.h"

uint64_t xp_gettickcount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t xp_gettickcount_coarse() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void xp_deadline_after_ms(uint64_t timeoutMs, struct timespec* deadline) {
  struct timespec now;
  clock_gettime(kXpWaitClock, &now);
  const uint64_t maxSeconds = static_cast<uint64_t>(LLONG_MAX / 2);
  uint64_t seconds = timeoutMs / 1000u;
  // Both parts are below one second, so a single carry is enough: 1500 ms from a clock at 0.7 s
  // gives 1200000000 ns, which becomes 200000000 ns and 2 seconds.
  long nanos = now.tv_nsec + static_cast<long>(timeoutMs % 1000u) * 1000000L;
  if (nanos >= 1000000000L) {
    nanos -= 1000000000L;
    ++seconds;
  }
  if (seconds > maxSeconds - static_cast<uint64_t>(now.tv_sec)) {
    deadline->tv_sec = static_cast<time_t>(maxSeconds);
    deadline->tv_nsec = 0;
    return;
  }
  deadline->tv_sec = now.tv_sec + static_cast<time_t>(seconds);
  deadline->tv_nsec = nanos;
}

int kyz_xp_gettimeofday(struct timeval* tv) {
  if (!tv) {
    errno = kXpErrInvalidArgument;
    return kXpErrInvalidArgument;
  }
  uint64_t ms = xp_gettickcount();
  tv->tv_sec = static_cast<time_t>(ms / 1000u);
  // The source counts whole milliseconds, so this is a multiple of 1000: tick 12345 gives 12 s and
  // 345000 us.
  tv->tv_usec = static_cast<suseconds_t>((ms % 1000u) * 1000u);
  return 0;
}

int kyz_xp_gettimeofday4unix(struct timeval* tv) { return gettimeofday(tv, nullptr); }

int64_t xp_time() { return static_cast<int64_t>(time(nullptr)); }

int xp_gettimeoffsetutc() {
  time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

int kyz_xp_msleep(uint32_t ms) {
  struct timespec want;
  want.tv_sec = static_cast<time_t>(ms / 1000u);
  want.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  // An interrupted nanosleep stores the unslept time here, and the loop continues with that
  // instead of starting the full sleep again.
  struct timespec left;
  int rc;
  while ((rc = nanosleep(&want, &left)) != 0 && errno == EINTR) want = left;
  return rc;
}
