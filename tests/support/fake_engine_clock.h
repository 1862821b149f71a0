// fake_engine_clock.h: an engine time source the test moves by hand. Installed for its lifetime;
// a sleep through SysSleep advances it instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "engineos/sys_time.h"

namespace kyz_test {

class FakeEngineClock {
 public:
  explicit FakeEngineClock(int64_t wallUs = 1700000000000000LL, int64_t monotonicUs = 5000000)
      : m_wallUs(wallUs), m_monoUs(monotonicUs) {
    m_source.wallUs = [](void* c) { return static_cast<FakeEngineClock*>(c)->m_wallUs.load(); };
    m_source.monotonicUs = [](void* c) { return static_cast<FakeEngineClock*>(c)->m_monoUs.load(); };
    m_source.sleepMs = [](void* c, uint32_t ms) { static_cast<FakeEngineClock*>(c)->AdvanceMs(ms); };
    m_source.context = this;
    PX::PyxoSetTimeSource(&m_source);
  }
  ~FakeEngineClock() { PX::PyxoSetTimeSource(nullptr); }
  FakeEngineClock(const FakeEngineClock&) = delete;
  FakeEngineClock& operator=(const FakeEngineClock&) = delete;

  // Both clocks move together.
  void AdvanceUs(int64_t us) {
    m_wallUs += us;
    m_monoUs += us;
  }
  void AdvanceMs(int64_t ms) { AdvanceUs(ms * 1000); }
  // Steps only the wall clock, as a clock correction would.
  void StepWallUs(int64_t us) { m_wallUs += us; }
  void SetWallUs(int64_t us) { m_wallUs = us; }

 private:
  PX::PyxoTimeSource m_source;
  std::atomic<int64_t> m_wallUs;
  std::atomic<int64_t> m_monoUs;
};

}  // namespace kyz_test
