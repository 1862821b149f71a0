// cs_cmd_job_timer.h: the re-send timer of a command job. The timers are armed, killed and fired only
// on the shared worker task "sdk_task_default"; a call from another thread is queued there, holding
// the timer object until it runs. Each firing is handed to the job's main-thread timer proxy with
// the proxy's defer flag set, so it reaches the job in a later Poll. The object is kept apart from
// the job, which lives on the main thread, so that it is destroyed on the task its timers fire on:
// no firing can then race its destruction.
// Threads: AsynSetTimer and AsynKillTimer on any thread (queued to the task in call order); OnTimer
// and the destructor on the task.
#pragma once

#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/timer/xp_timer.h"
#include "room/app/av_callback_on_main_thread_on_timer_proxy.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class CsCmdJobTimer : public AVObject, public CXPTimer, public CAsynCall {
 public:
  static constexpr uint32_t kAllTimers = CXPTimer::kAllTimers;

  // Ticks go to `proxy` (held).
  explicit CsCmdJobTimer(AVCallbackOnMainThreadOnTimerProxy* proxy);

  // Arms timer `id` (replacing an armed one of that id) or kills it; `self` is held by a queued call.
  void AsynSetTimer(AVObject* self, uint32_t intervalMs, uint32_t id, bool once);
  void AsynKillTimer(AVObject* self, uint32_t id);

  void OnTimer(unsigned int id) override;
  // The last reference ends the object on the task.
  void DeleteObject() override;

 protected:
  ~CsCmdJobTimer() override = default;

 private:
  CXPTaskShared m_task{XPTaskManager::kDefault};
  AVScopePtr<AVCallbackOnMainThreadOnTimerProxy> m_proxy;
};

KYZ_AC_CLASS(CsCmdJobTimer);
KYZ_AC_RECORD(CsCmdJobTimer, AsynSetTimer);
KYZ_AC_RECORD(CsCmdJobTimer, AsynKillTimer);
KYZ_AC_RECORD(CsCmdJobTimer, DeleteObject);

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
