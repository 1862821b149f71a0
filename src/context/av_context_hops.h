// av_context_hops.h: how the context's steps move to the thread they run on: the main thread
// (queued with PushTask, or PostTask for a later poll) and the worker task "sdk_task_default".
// Calls queued for a context that is gone do nothing.
// Threads: any thread.
#pragma once

#include <utility>

#include "context/av_context_impl.h"
#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/context/av_util.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "report/report_instance.h"

namespace nskyz {
namespace av {

// False on the main thread (the caller goes on); otherwise the call is queued there and true.
template <class Record, class... A>
bool HopToMain(AVContextImpl* self, const char* name, A&&... args) {
  if (util::IsOnMainThreadNow()) return false;
  if (AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef())
    schedule->PushTask(self, self->MakeAsynCall<Record>(self, name, std::forward<A>(args)...));
  return true;
}

// Queued to the main thread for a later poll, wherever the caller is.
template <class Record, class... A>
void PostToMain(AVContextImpl* self, const char* name, A&&... args) {
  if (AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef())
    schedule->PostTask(self, self->MakeAsynCall<Record>(self, name, std::forward<A>(args)...));
}

inline bool OnContextWorker() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = InstanceOf<AVWorkerThreadTaskSchedule>();
  return schedule && schedule->IsScheduleThread();
}

// False on the worker task; otherwise the call is queued there and true.
template <class Record, class... A>
bool HopToWorker(AVContextImpl* self, CXPTaskBase* worker, const char* name, A&&... args) {
  if (OnContextWorker()) return false;
  if (worker) CXPTaskBase::PushTask(worker, self->MakeAsynCall<Record>(self, name, std::forward<A>(args)...));
  return true;
}

}  // namespace av
}  // namespace nskyz
