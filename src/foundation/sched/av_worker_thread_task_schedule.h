// av_worker_thread_task_schedule.h: the dispatcher of the shared worker task "sdk_task_default".
// Objects register with it; a call for a registered object runs on the worker task, at once when the
// caller is already there (PushTask) or queued to the task otherwise. A call whose object unregistered
// before it runs is dropped. The schedule holds the shared task for its whole life.
// Threads: every method may be called from any thread. The registry's lock guards the registered set
// and is never held while a call runs. RunTaskInternal runs calls only on the worker task.
#pragma once

#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/call/scope_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sched/av_multi_thread_object.h"
#include "foundation/sched/av_schedule_registry.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

class AVWorkerThreadTaskSchedule : public AVObject, public CAsynCall, public AVScheduleRegistry {
 public:
  static bool CreateInstance(AVWorkerThreadTaskSchedule** out);
  // The schedule of singleton slot 3; false once the registry is destroyed.
  static bool GetInstance(AVWorkerThreadTaskSchedule** out);

  // The worker task's thread id (low 32 bits); 0 without a task or before it runs.
  uint32_t GetThreadId();
  // Whether the calling thread is the worker task's thread (full-width id comparison).
  bool IsScheduleThread();
  // The worker task with one reference; false for a null output or without a task.
  bool GetWorkTask(CXPTaskBase** out);
  // Start or stop the worker task; nothing without one.
  void StartTask();
  void StopTask();
  // Whether the worker task runs calls now; false while it is stopped, when queued calls wait for a
  // start that may never come.
  bool IsTaskRunning();

  // Runs the call at once on the worker task, queues it otherwise; nothing for an unregistered object.
  void PushTask(AVMultiThreadObjectBase* object, const CScopeCall& call);
  // Always queues the call, so it runs in a later turn of the task; nothing for an unregistered object.
  void PostTask(AVMultiThreadObjectBase* object, const CScopeCall& call);
  // The on-thread test and queueing step of PushTask; the queued record calls it again.
  void RunTask(AVMultiThreadObjectBase* object, const CScopeCall& call, AVObject* holder);
  // Runs the call on the calling thread while the object is registered and accepts it.
  void RunTaskInternal(AVMultiThreadObjectBase* object, const CScopeCall& call, AVObject* holder);

 protected:
  AVWorkerThreadTaskSchedule();
  ~AVWorkerThreadTaskSchedule() override;

 private:
  CXPTaskShared m_task{XPTaskManager::kDefault};  // constant after construction
};

KYZ_AC_CLASS(AVWorkerThreadTaskSchedule);
KYZ_AC_RECORD(AVWorkerThreadTaskSchedule, RunTask);
KYZ_AC_RECORD(AVWorkerThreadTaskSchedule, RunTaskInternal);

}  // namespace av
}  // namespace nskyz
