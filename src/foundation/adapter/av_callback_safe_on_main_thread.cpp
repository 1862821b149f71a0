#include "foundation/adapter/av_callback_safe_on_main_thread.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

void AVCallbackSafeOnMainThread::OnComplete(int result, const std::string& message) {
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnCompleteSafe(this, result, message);
    return;
  }
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_AVCallbackSafeOnMainThreadOnCompleteSafe>(
                               this, "OnCompleteSafe", this, result, message));
}

void AVCallbackSafeOnMainThread::OnCompleteSafe(AVCallback* callback, int result,
                                                const std::string& message) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_AVCallbackSafeOnMainThreadOnCompleteSafe>(
                                 this, "OnCompleteSafe", callback, result, message));
    return;
  }
  if (AVScopePtr<AVCallback> sink = GetSink()) sink->OnComplete(result, message);
}

}  // namespace av
}  // namespace nskyz
