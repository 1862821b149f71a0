// pyxo_sys_semaphore.h: the engine's counting semaphore, created with count 0.
// Timed waits measure their deadline on the monotonic clock, so a step of the wall clock neither
// cuts a wait short nor stretches it.
// Threads: Release may be called from any thread, including real-time callbacks (it never blocks);
// any thread may wait.
#pragma once

#include <semaphore.h>

namespace PX {

class CPYXOSysSemaphore {
 public:
  CPYXOSysSemaphore();
  ~CPYXOSysSemaphore();
  CPYXOSysSemaphore(const CPYXOSysSemaphore&) = delete;
  CPYXOSysSemaphore& operator=(const CPYXOSysSemaphore&) = delete;

  // Waits for one signal without limit; 0.
  int Acquire();
  // Waits at most ms milliseconds (0 or less only tests): 0 when signalled, 1 on time-out or failure.
  int Acquire(int ms);
  // One signal; 0.
  int Release();
  // n signals; nothing for n below 1. 0.
  int Release(int n);

 private:
  sem_t m_sem;
};

}  // namespace PX
