// xp_timer.h: the mixin a class inherits to own timers. Its timers run on one task: the task given at
// construction or with SetTimerTask, or else the task of the thread that first calls SetTimer. The
// owning class receives OnTimer(id) on that task's thread.
// Threads: made with multi-thread flag 0 (the usual case), every method belongs to the timer task's
// thread. With flag 1, SetTimer, KillTimer and SetTimerTask may be called from any thread.
// The destructor kills every timer and detaches the owner, so no firing reaches a destroyed owner.
#pragma once

#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_real_timer.h"

namespace nskyz {
namespace av {

class CXPTimer : public CXPTimerBase {
 public:
  static constexpr uint32_t kAllTimers = CXPRealTimer::kAllTimers;

  explicit CXPTimer(unsigned char multiThread = 0, CXPTaskBase* task = nullptr);
  ~CXPTimer() override;
  CXPTimer(const CXPTimer&) = delete;
  CXPTimer& operator=(const CXPTimer&) = delete;

  // Binds the timers to `task`; a different task first kills every timer.
  void SetTimerTask(CXPTaskBase* task);
  // (Re)starts timer `id`: after elapseMs, then periodically unless `once`. Without a task, adopts
  // the calling thread's task; logs "SetTimer Fail, Task = NULL" and does nothing when there is none.
  void SetTimer(uint32_t elapseMs, uint32_t id, unsigned char once);
  // Stops timer `id`, every timer for 0xFFFFFFFF; nothing before a task is set.
  void KillTimer(uint32_t id);

  // The task the timers run on (null until bound); no reference is added.
  CXPTaskBase* GetTimerTask();

 private:
  CXPRealTimer* m_engine;  // one reference held, constant after construction
  CXPLock m_taskLock;      // needed only for multi-thread use
  AVScopePtr<CXPTaskBase> m_task KYZ_GUARDED_BY(m_taskLock);  // one reference held, or null until first use
};

// The same for owners that set timers from several threads, each on a task named per call.
// Threads: every method may be called from any thread; OnTimer runs on the task of that timer.
class CXPTimer_MultiThread : public CXPTimerBase {
 public:
  static constexpr uint32_t kAllTimers = CXPRealTimer::kAllTimers;

  CXPTimer_MultiThread();
  ~CXPTimer_MultiThread() override;
  CXPTimer_MultiThread(const CXPTimer_MultiThread&) = delete;
  CXPTimer_MultiThread& operator=(const CXPTimer_MultiThread&) = delete;

  void SetTimer(CXPTaskBase* task, uint32_t elapseMs, uint32_t id, unsigned char once);
  void KillTimer(uint32_t id);

 private:
  CXPRealTimer* m_engine;  // made with its lock; one reference held
};

}  // namespace av
}  // namespace nskyz
