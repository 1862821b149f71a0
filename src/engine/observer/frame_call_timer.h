// frame_call_timer.h: times one frame call of the data observer for its slow-call log line. A frame
// call runs every 20 ms on an audio thread, and two reads of the monotonic clock cost more than the
// copy of the frame itself, so on x86-64 the call is timed by the processor's time-stamp counter (a
// few cycles). Counters run at 1 GHz or more, so a call of fewer than ten million counts took less
// than 10 ms; only a longer one is converted into milliseconds, against the monotonic system clock,
// and only while the engine's clock is the system's (a clock handed to the engine by a test makes no
// call slow). Elsewhere the engine's monotonic clock is read at both ends.
// Threads: an object belongs to the call that made it; the shared calibration point is written once,
// at load time.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <x86intrin.h>
#define KYZ_FRAME_TIMER_TSC 1
#endif

namespace PX {

class CFrameCallTimer {
 public:
#if defined(KYZ_FRAME_TIMER_TSC)
  CFrameCallTimer() : m_start(__rdtsc()) {}
  // Whole milliseconds since construction; 0 for a call that cannot have lasted 10 ms.
  int64_t ElapsedMs() const {
    const uint64_t counts = __rdtsc() - m_start;
    return counts < kQuickCounts ? 0 : CountsToMs(counts);
  }
#else
  CFrameCallTimer();
  int64_t ElapsedMs() const;
#endif

 private:
  // At 1 GHz or more, fewer counts than this are less than 10 ms.
  static constexpr uint64_t kQuickCounts = 10000000;
  static int64_t CountsToMs(uint64_t counts);

  uint64_t m_start;
};

}  // namespace PX
