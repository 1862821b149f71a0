// sys_event.h: an event over the engine semaphore: every Set releases exactly one Wait, and sets
// made before anyone waits are kept (they accumulate).
// Threads: Set from any thread, including real-time callbacks; any thread may wait.
#pragma once

#include "engineos/pyxo_sys_semaphore.h"

namespace PX {

class CSysEvent {
 public:
  int Set() { return m_oSem.Release(); }
  // 0 once a set is consumed.
  int Wait() { return m_oSem.Acquire(); }
  // 0 when a set was consumed, 1 after ms milliseconds without one.
  int Wait(int ms) { return m_oSem.Acquire(ms); }

 private:
  CPYXOSysSemaphore m_oSem;
};

}  // namespace PX
