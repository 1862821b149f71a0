#include "foundation/sched/av_worker_thread_object.h"

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

namespace {

// The schedule when a deletion asked for on this thread must be queued to the worker task; empty when
// it is done here: on the worker task, or when the task would not run it (the registry is gone as the
// process unloads, or the task is stopped and may never start again).
AVScopePtr<AVWorkerThreadTaskSchedule> QueueTo() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread() || !schedule->IsTaskRunning()) schedule.reset();
  return schedule;
}

}  // namespace

void AVWorkerThreadObject::Destroy() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = QueueTo();
  if (!schedule) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVWorkerThreadObjectDestroy>(this, "Destroy"));
}

void AVWorkerThreadObjectRefCount::DeleteObject() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = QueueTo();
  if (!schedule) {
    delete this;
    return;
  }
  schedule->PushTask(this,
                     MakeAsynCall<tag_ac_AVWorkerThreadObjectRefCountDeleteObject>(this, "DeleteObject"));
}

}  // namespace av
}  // namespace nskyz
