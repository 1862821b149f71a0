// process_instance.h: the process-wide instance of a class that may be destroyed and made again:
// Get makes it when there is none, Take hands it out and forgets it, so the next Get makes a new one.
// Threads:
// - any thread: Get and Take; the caller of Take deletes the instance, and must not race with users
//   of it.
// Locks:
// - m_lock: the instance pointer, held while an instance is made.
#pragma once

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class T>
class ProcessInstance {
 public:
  // Made on first use and never destroyed, so it is there for callers at any point of start-up or exit.
  static ProcessInstance& Get() {
    static ProcessInstance* holder = new ProcessInstance();
    return *holder;
  }

  // The instance; `make` makes one (under the lock) when there is none.
  template <class Make>
  T* Instance(Make make) {
    CXPLockGuard hold(m_lock);
    if (!m_instance) m_instance = make();
    return m_instance;
  }

  // The instance, now forgotten; null when there was none.
  T* Take() {
    CXPLockGuard hold(m_lock);
    T* instance = m_instance;
    m_instance = nullptr;
    return instance;
  }

 private:
  ProcessInstance() = default;

  CXPLock m_lock;
  T* m_instance KYZ_GUARDED_BY(m_lock) = nullptr;
};

}  // namespace av
}  // namespace nskyz
