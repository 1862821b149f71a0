/*
 * Carries bound calls to the host's main thread through the queue of MainThreadHelp. PushTask runs
 * a call at once when already on that thread and otherwise queues RunTask, whereas PostTask queues
 * RunTaskInternal even from the main thread. Both drop a call whose object is not registered, and
 * RunTaskInternal checks again just before running it.
 */
#include "foundation/sched/av_main_thread_task_schedule.h"

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

bool AVMainThreadTaskSchedule::CreateInstance(AVMainThreadTaskSchedule** out) {
  if (!out) return false;
  *out = new AVMainThreadTaskSchedule();
  return true;
}

bool AVMainThreadTaskSchedule::GetInstance(AVMainThreadTaskSchedule** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kAVMainThreadTaskSchedule,
                                                       out);
}

AVMainThreadTaskSchedule::AVMainThreadTaskSchedule() { MainThreadHelp::GetInstance()->Init(); }

AVMainThreadTaskSchedule::~AVMainThreadTaskSchedule() = default;

uint32_t AVMainThreadTaskSchedule::GetThreadId() { return MainThreadHelp::GetInstance()->GetMainThreadId(); }

bool AVMainThreadTaskSchedule::IsScheduleThread() { return MainThreadHelp::GetInstance()->IsMainThread(); }

void AVMainThreadTaskSchedule::PushTask(AVMultiThreadObjectBase* object, const CScopeCall& call) {
  if (!IsRegistered(object)) return;
  // Holds a reference on this schedule, so the call may drop other references without deleting it
  // midway.
  AVScopePtr<AVObject> holder(this);
  CScopeCall copy(call);
  RunTask(object, copy, holder.get());
}

void AVMainThreadTaskSchedule::RunTask(AVMultiThreadObjectBase* object, const CScopeCall& call,
                                       AVObject* holder) {
  // A queued RunTask arrives here again on the main thread and takes this branch, so it is not
  // queued twice.
  if (IsScheduleThread()) {
    RunTaskInternal(object, call, holder);
    return;
  }
  MainThreadHelp::GetInstance()->PushTask(
      MakeAsynCall<tag_ac_AVMainThreadTaskScheduleRunTask>(this, "RunTask", object, call, holder));
}

void AVMainThreadTaskSchedule::RunTaskInternal(AVMultiThreadObjectBase* object, const CScopeCall& call,
                                               AVObject* holder) {
  (void)holder;  // kept alive by the caller or the queued record
  // The object can go while its call waits in the queue, so its pointer is looked up before
  // PreRunTask uses it.
  if (!IsRegistered(object)) return;
  if (object->PreRunTask(call)) call();
}

void AVMainThreadTaskSchedule::PostTask(AVMultiThreadObjectBase* object, const CScopeCall& call) {
  if (!IsRegistered(object)) return;
  AVScopePtr<AVObject> holder(this);
  MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVMainThreadTaskScheduleRunTaskInternal>(
      this, "RunTaskInternal", object, call, holder.get()));
}

}  // namespace av
}  // namespace nskyz
