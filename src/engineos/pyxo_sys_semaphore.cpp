/*
 * Wraps an unnamed POSIX semaphore shared by the threads of one process. Both waits retry when a
 * signal handler interrupts them.
 */
#include "engineos/pyxo_sys_semaphore.h"

#include <time.h>

#include <cerrno>

namespace PX {

CPYXOSysSemaphore::CPYXOSysSemaphore() { sem_init(&m_sem, 0, 0); }

CPYXOSysSemaphore::~CPYXOSysSemaphore() { sem_destroy(&m_sem); }

int CPYXOSysSemaphore::Acquire() {
  while (sem_wait(&m_sem) != 0) {
    if (errno != EINTR) return 1;
  }
  return 0;
}

int CPYXOSysSemaphore::Acquire(int ms) {
  if (ms <= 0) return sem_trywait(&m_sem) == 0 ? 0 : 1;
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // sem_clockwait rejects nanoseconds of a full second or more, so the excess is carried: 10.7 s
  // plus 1500 ms gives 11 s and 1200000000 ns, then 12.2 s.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // The deadline is absolute, so a retry does not lengthen the wait.
  while (sem_clockwait(&m_sem, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return 1;
  }
  return 0;
}

int CPYXOSysSemaphore::Release() {
  sem_post(&m_sem);
  return 0;
}

int CPYXOSysSemaphore::Release(int n) {
  for (int i = 0; i < n; ++i) sem_post(&m_sem);
  return 0;
}

}  // namespace PX
