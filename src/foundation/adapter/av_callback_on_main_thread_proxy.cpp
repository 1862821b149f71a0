#include "foundation/adapter/av_callback_on_main_thread_proxy.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

AVCallbackOnMainThreadProxy::AVCallbackOnMainThreadProxy(AVCallback* target) : AVThreadSafeProxy(target) {}

void AVCallbackOnMainThreadProxy::OnComplete(int result, const std::string& message) {
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnCompleteSafe(this, result, message);
    return;
  }
  m_switchCount.fetch_add(1, std::memory_order_relaxed);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;  // unloading: the completion is lost
  schedule->PostTask(this, MakeAsynCall<tag_ac_AVCallbackOnMainThreadProxyOnCompleteSafe>(
                               this, "OnCompleteSafe", this, result, message));
}

void AVCallbackOnMainThreadProxy::OnCompleteSafe(AVCallback* callback, int result,
                                                 const std::string& message) {
  m_switchCount.fetch_add(1, std::memory_order_relaxed);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_AVCallbackOnMainThreadProxyOnCompleteSafe>(
                                 this, "OnCompleteSafe", callback, result, message));
    return;
  }
  m_switchCount.fetch_sub(1, std::memory_order_relaxed);
  if (AVCallback* target = GetTarget()) target->OnComplete(result, message);
}

uint32_t AVCallbackOnMainThreadProxy::GetSwitchCount() {
  return m_switchCount.exchange(0, std::memory_order_relaxed);
}

}  // namespace av
}  // namespace nskyz
