// xp_real_timer.h: the timer engine. It keeps the active timers of one owner as delayed calls on a
// task and forwards each firing to its host on that task's thread.
// Threads: an engine made without a lock (multi-thread flag 0) is used only on its timers' task thread;
// SetTimer from another thread is refused. An engine made with a lock may be set and killed from any
// thread; m_lock then guards the table, and the host is called outside it. Firings run on the task.
// Ownership: counted. Every table entry and every queued firing holds a reference, so the engine
// outlives its owner until all its queued firings have run or been cancelled.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/ref_count.h"
#include "foundation/stl/xpstl_map.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

class CXPTimerBase {
 public:
  virtual void OnTimer(unsigned int id) = 0;
  virtual ~CXPTimerBase() = default;
};

// One active timer.
struct CXPTimerInfo {
  AVScopePtr<CXPTaskBase> task;  // where the delayed call is queued
  uint32_t taskId = 0;           // the delayed call's id on that task
  uint8_t once = 0;
  uint8_t engineRef = 0;    // set while the entry holds a reference on the engine
  uint32_t generation = 0;  // tells this entry's firings from those of a replaced one
};

// The argument of every timer call.
// Counted atomically: a multi-thread engine drops its copy of the call while the task drops the queued one.
struct tag_CXPRealTimerArg : public CRefCountSafe {
  tag_CXPRealTimerArg(uint32_t timerId, uint32_t gen) : id(timerId), generation(gen) {}
  uint32_t id;
  uint32_t generation;

 protected:
  ~tag_CXPRealTimerArg() override = default;
};

class CXPRealTimer : public CRefCountSafe {
 public:
  static constexpr uint32_t kAllTimers = 0xFFFFFFFF;

  explicit CXPRealTimer(unsigned char multiThread);

  // Not counted; null stops firings from reaching anyone. On an engine with a lock, a host callback
  // running on another thread is waited for, so the old host may be destroyed once this returns.
  void SetHost(CXPTimerBase* host);
  // (Re)starts timer `id` on `task`: elapseMs from now, then every elapseMs after the end of each
  // firing unless `once`. A running timer of that id is replaced. Nothing for a null task.
  void SetTimer(CXPTaskBase* task, uint32_t elapseMs, uint32_t id, unsigned char once);
  // Stops timer `id`, or every timer for 0xFFFFFFFF. Cancelling takes effect at the task's next turn.
  void KillTimer(uint32_t id);
  // The queued call: 0 when the timer fired, 1 when it no longer exists.
  uint32_t TaskOnTimer(tag_CXPRealTimerArg* arg);

  uint32_t TimerCount();

 protected:
  ~CXPRealTimer() override;

 private:
  void Lock() {
    if (m_lock) xplock_lock(m_lock);
  }
  void Unlock() {
    if (m_lock) xplock_unlock(m_lock);
  }

  xplock* m_lock;  // null for a single-thread engine; guards m_timers and m_generation
  xpstl::map<uint32_t, CXPTimerInfo> m_timers;
  uint32_t m_generation = 0;
  std::atomic<CXPTimerBase*> m_host{nullptr};
  // Engines with a lock only: callbacks in flight, so SetHost can wait until the old host is unused.
  CXPLock m_hostLock;
  CXPCondition m_hostIdle;  // signalled when a callback leaves
  int m_hostCalls KYZ_GUARDED_BY(m_hostLock) = 0;
};

}  // namespace av
}  // namespace nskyz
