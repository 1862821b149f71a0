#include "engine/observer/frame_call_timer.h"

#include <ctime>

#include "engineos/sys_time.h"

namespace PX {

#if defined(KYZ_FRAME_TIMER_TSC)

namespace {

constexpr int64_t kSameClockUs = 1000;

int64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The counter's rate comes from its distance to this point, taken when the library is loaded.
struct CalibrationPoint {
  uint64_t counts = __rdtsc();
  int64_t ns = MonotonicNs();
};
const CalibrationPoint g_point;

}  // namespace

int64_t CFrameCallTimer::CountsToMs(uint64_t counts) {
  const int64_t now = MonotonicNs();
  // Under a clock the engine was handed (a test's), whose readings are not the system's, the counter
  // says nothing about that clock's time: no call counts as slow.
  const int64_t apart = xc_get_timestamp() - now / 1000;
  if (apart > kSameClockUs || apart < -kSameClockUs) return 0;
  const int64_t ns = now - g_point.ns;
  const uint64_t since = __rdtsc() - g_point.counts;
  if (ns <= 0 || since == 0) return 0;
  return static_cast<int64_t>(static_cast<double>(counts) * (static_cast<double>(ns) / 1e6) /
                              static_cast<double>(since));
}

#else

CFrameCallTimer::CFrameCallTimer() : m_start(xc_tick_count()) {}

int64_t CFrameCallTimer::ElapsedMs() const { return static_cast<int64_t>(xc_tick_count() - m_start); }

int64_t CFrameCallTimer::CountsToMs(uint64_t counts) { return static_cast<int64_t>(counts); }

#endif

}  // namespace PX
