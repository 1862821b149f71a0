#include "foundation/sched/av_main_thread_object.h"

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

namespace {

// The schedule when a deletion asked for on this thread must be queued to the main thread; empty when
// it is done here: on the main thread, or when no main thread would run it (the registry is gone as
// the process unloads, or the host has stopped polling).
AVScopePtr<AVMainThreadTaskSchedule> QueueTo() {
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return schedule;
  schedule.Attach(raw);
  if (schedule->IsScheduleThread() || !MainThreadHelp::GetInstance()->IsPolled()) schedule.reset();
  return schedule;
}

}  // namespace

void AVMainThreadObject::Destroy() {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = QueueTo();
  if (!schedule) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVMainThreadObjectDestroy>(this, "Destroy"));
}

void AVMainThreadObjectRefCount::DeleteObject() {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = QueueTo();
  if (!schedule) {
    delete this;
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVMainThreadObjectRefCountDeleteObject>(this, "DeleteObject"));
}

}  // namespace av
}  // namespace nskyz
