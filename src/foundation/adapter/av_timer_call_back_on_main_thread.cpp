#include "foundation/adapter/av_timer_call_back_on_main_thread.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

void CAVTimerCallBackOnMainThread::OnTimer(AVTimerCallBack* source) {
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnTimerInternal(this, source);
    return;
  }
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_CAVTimerCallBackOnMainThreadOnTimerInternal>(
                               this, "OnTimerInternal", static_cast<AVObject*>(this), source));
}

void CAVTimerCallBackOnMainThread::OnTimerInternal(AVObject* holder, AVTimerCallBack* source) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_CAVTimerCallBackOnMainThreadOnTimerInternal>(
                                 this, "OnTimerInternal", holder, source));
    return;
  }
  if (AVScopePtr<AVTimerCallBack> sink = GetSink()) sink->OnTimer(sink.get());
}

}  // namespace av
}  // namespace nskyz
