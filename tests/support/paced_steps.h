// paced_steps.h: runs an audio device's periods from the test's thread (the virtual device's clock
// in manual mode) for tests whose engine sends audio round a loopback room and plays what comes
// back.
// Threads: the test's thread; the device's units run on it inside each step.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "support/thread_test_support.h"

namespace kyz_test {

// Runs `step` (one period of `period`, e.g. vad::Step(1)) until `done` holds: no faster than real
// time (the engine's own clocks are real), a late period not made up for with a burst, and never
// more periods in all than `allowed()` says, so the loop's audio comes back before the speaker
// needs it however slow a loaded machine is. False when a step fails or none could run for the
// generous wait.
inline bool StepPaced(const std::function<bool()>& step, std::chrono::microseconds period,
                      const std::function<uint64_t()>& allowed, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  uint64_t steps = 0;
  auto progress = Clock::now();
  auto next = progress;
  while (!done()) {
    const auto now = Clock::now();
    if (now >= next && steps < allowed()) {
      if (!step()) return false;
      ++steps;
      progress = now;
      next = std::max(next + period, now);
      continue;
    }
    if (now - progress > kGenerousWait) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(period / 4, std::chrono::milliseconds(1)));
  }
  return true;
}

}  // namespace kyz_test
