#include "foundation/sched/av_worker_thread_object.h"

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

void AVWorkerThreadObject::Destroy() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return;  // unloading: leave the object alone
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread()) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVWorkerThreadObjectDestroy>(this, "Destroy"));
}

void AVWorkerThreadObjectRefCount::DeleteObject() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return;
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread()) {
    delete this;
    return;
  }
  schedule->PushTask(this,
                     MakeAsynCall<tag_ac_AVWorkerThreadObjectRefCountDeleteObject>(this, "DeleteObject"));
}

}  // namespace av
}  // namespace nskyz
