#include "foundation/sched/av_main_thread_object.h"

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

void AVMainThreadObject::Destroy() {
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return;  // unloading: leave the object alone
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread()) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVMainThreadObjectDestroy>(this, "Destroy"));
}

void AVMainThreadObjectRefCount::DeleteObject() {
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return;
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread()) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVMainThreadObjectRefCountDeleteObject>(this, "DeleteObject"));
}

}  // namespace av
}  // namespace nskyz
