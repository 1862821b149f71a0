// main_schedule_ref.h: the main-thread schedule for the adapters, empty once the registry is gone.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_main_thread_task_schedule.h"

namespace nskyz {
namespace av {

inline AVScopePtr<AVMainThreadTaskSchedule> GetMainScheduleRef() {
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  AVMainThreadTaskSchedule* raw = nullptr;
  if (AVMainThreadTaskSchedule::GetInstance(&raw)) schedule.Attach(raw);
  return schedule;
}

}  // namespace av
}  // namespace nskyz
