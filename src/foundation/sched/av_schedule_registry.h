// av_schedule_registry.h: the set of objects registered with a thread schedule, under the schedule's
// lock. Both schedules derive from it; a call for an object that is not (or no longer) in the set is
// dropped.
// Threads: every method may be called from any thread; the lock is held only around the set.
#pragma once

#include "foundation/sched/av_multi_thread_object.h"
#include "foundation/stl/xpstl_set.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVScheduleRegistry : public CXPLock {
 public:
  // A second registration changes nothing; true.
  bool Register(AVMultiThreadObjectBase* object) {
    Lock();
    m_objects.insert(object);
    Unlock();
    return true;
  }
  void Unregister(AVMultiThreadObjectBase* object) {
    Lock();
    m_objects.erase(object);
    Unlock();
  }
  bool IsRegistered(AVMultiThreadObjectBase* object) {
    Lock();
    const bool registered = m_objects.findnode(object) != nullptr;
    Unlock();
    return registered;
  }

 protected:
  AVScheduleRegistry() = default;
  ~AVScheduleRegistry() {
    Lock();
    m_objects.clear();
    Unlock();
  }

 private:
  xpstl::set<AVMultiThreadObjectBase*> m_objects;  // guarded by the CXPLock base
};

}  // namespace av
}  // namespace nskyz
