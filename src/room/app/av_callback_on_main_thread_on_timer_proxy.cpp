#include "room/app/av_callback_on_main_thread_on_timer_proxy.h"

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

namespace {

AVScopePtr<AVMainThreadTaskSchedule> MainSchedule() {
  AVMainThreadTaskSchedule* raw = nullptr;
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  if (AVMainThreadTaskSchedule::GetInstance(&raw)) schedule.Attach(raw);
  return schedule;
}

}  // namespace

AVCallbackOnMainThreadOnTimerProxy::AVCallbackOnMainThreadOnTimerProxy(AVCallbackOnTimer* target)
    : AVThreadSafeProxy<AVCallbackOnTimer>(target) {}

void AVCallbackOnMainThreadOnTimerProxy::OnTimer(unsigned int id) {
  m_threadSwitchCount.fetch_add(1, std::memory_order_relaxed);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = MainSchedule();
  if (!schedule) return;
  const bool defer = m_switchThread.load(std::memory_order_acquire) != 0;
  if (!defer && schedule->IsScheduleThread()) {
    if (m_target) m_target->OnTimer(id);
    return;
  }
  CScopeCall call =
      MakeAsynCall<tag_ac_AVCallbackOnMainThreadOnTimerProxyOnTimerSafe>(this, "OnTimerSafe", this, id);
  if (defer) {
    schedule->PostTask(this, call);
  } else {
    schedule->PushTask(this, call);
  }
}

void AVCallbackOnMainThreadOnTimerProxy::OnTimerSafe(AVCallbackOnTimer* target, unsigned int id) {
  m_threadSwitchCount.fetch_add(1, std::memory_order_relaxed);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = MainSchedule();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_AVCallbackOnMainThreadOnTimerProxyOnTimerSafe>(
                                 this, "OnTimerSafe", target, id));
    return;
  }
  if (m_target) m_target->OnTimer(id);
}

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
