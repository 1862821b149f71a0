// A millisecond clock that moves only when the test moves it, as a TickSource.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/task/tick_source.h"

namespace sigtest {

class ManualClock {
 public:
  explicit ManualClock(uint64_t startMs) : m_now(startMs) {}
  uint64_t Now() const { return m_now.load(); }
  void Set(uint64_t ms) { m_now.store(ms); }
  void Advance(uint64_t ms) { m_now.fetch_add(ms); }
  nskyz::av::TickSource Source() { return nskyz::av::TickSource{&ManualClock::Read, this}; }

 private:
  static uint64_t Read(void* self) { return static_cast<ManualClock*>(self)->Now(); }
  std::atomic<uint64_t> m_now;
};

}  // namespace sigtest
