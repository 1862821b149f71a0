/*
 * Routes each call for a registered object to the shared worker task held in m_task. PushTask
 * passes through RunTask, which either hands over to RunTaskInternal on the worker thread or
 * queues itself, so that the thread test succeeds when the record runs. PostTask queues
 * RunTaskInternal directly and skips that test. Registration is checked on entry and again just
 * before the call, because the object may unregister while its record waits.
 */
#include "foundation/sched/av_worker_thread_task_schedule.h"

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

bool AVWorkerThreadTaskSchedule::CreateInstance(AVWorkerThreadTaskSchedule** out) {
  if (!out) return false;
  *out = new AVWorkerThreadTaskSchedule();
  return true;
}

bool AVWorkerThreadTaskSchedule::GetInstance(AVWorkerThreadTaskSchedule** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kAVWorkerThreadTaskSchedule,
                                                       out);
}

// When GetInstance builds the schedule, m_task asks the registry for the task manager while this
// schedule's slot is still locked, so the manager's construction must not ask for this schedule in
// turn.
AVWorkerThreadTaskSchedule::AVWorkerThreadTaskSchedule() = default;

AVWorkerThreadTaskSchedule::~AVWorkerThreadTaskSchedule() = default;

uint32_t AVWorkerThreadTaskSchedule::GetThreadId() {
  CXPTaskBase* task = m_task.GetTask();
  return task ? task->GetThreadId() : 0;
}

bool AVWorkerThreadTaskSchedule::IsScheduleThread() {
  CXPTaskBase* task = m_task.GetTask();
  return task && task->IsCurrentThread();
}

bool AVWorkerThreadTaskSchedule::GetWorkTask(CXPTaskBase** out) {
  CXPTaskBase* task = m_task.GetTask();
  if (!out || !task) return false;
  // m_task only lends the pointer; this reference belongs to the caller, who must release it.
  task->AddRef();
  *out = task;
  return true;
}

void AVWorkerThreadTaskSchedule::StartTask() {
  KYZ_LOGE_ROUTINE("CXPTaskBase StartTask !!!");
  if (CXPTaskBase* task = m_task.GetTask()) task->Start();
}

void AVWorkerThreadTaskSchedule::StopTask() {
  KYZ_LOGE_ROUTINE("CXPTaskBase StopTask !!!");
  if (CXPTaskBase* task = m_task.GetTask()) task->Stop();
}

bool AVWorkerThreadTaskSchedule::IsTaskRunning() {
  CXPTaskBase* task = m_task.GetTask();
  return task && task->IsStarted();
}

void AVWorkerThreadTaskSchedule::PushTask(AVMultiThreadObjectBase* object, const CScopeCall& call) {
  // Keeps the schedule alive through a direct run, where the call itself may release the last
  // other reference.
  AVScopePtr<AVObject> holder(this);
  if (!IsRegistered(object)) return;
  CScopeCall copy(call);
  RunTask(object, copy, holder.get());
}

void AVWorkerThreadTaskSchedule::RunTask(AVMultiThreadObjectBase* object, const CScopeCall& call,
                                         AVObject* holder) {
  if (IsScheduleThread()) {
    RunTaskInternal(object, call, holder);
    return;
  }
  // Without a task the task layer logs and refuses the call.
  CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_AVWorkerThreadTaskScheduleRunTask>(
                                              this, "RunTask", object, call, holder));
}

void AVWorkerThreadTaskSchedule::RunTaskInternal(AVMultiThreadObjectBase* object, const CScopeCall& call,
                                                 AVObject* holder) {
  (void)holder;  // kept alive by the caller or the queued record
  // Must come before PreRunTask: the object may have been destroyed while the record waited, and
  // this lookup only compares its address.
  if (!IsRegistered(object)) return;
  if (object->PreRunTask(call)) call();
}

void AVWorkerThreadTaskSchedule::PostTask(AVMultiThreadObjectBase* object, const CScopeCall& call) {
  if (!IsRegistered(object)) return;
  AVScopePtr<AVObject> holder(this);
  CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_AVWorkerThreadTaskScheduleRunTaskInternal>(
                                              this, "RunTaskInternal", object, call, holder.get()));
}

}  // namespace av
}  // namespace nskyz
