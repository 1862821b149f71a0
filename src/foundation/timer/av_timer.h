// av_timer.h: a self-contained counted timer with a process-unique id. It runs on the shared worker
// task "sdk_task_default" and calls its AVTimerCallBack there.
// Threads: Start, Stop, IsStart, AddRef and Release may be called from any thread; every state change
// is moved to the worker task, where the object is also deleted (after its timer is stopped).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_worker_thread_object.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/timer/av_timer_call_back.h"
#include "foundation/timer/xp_timer.h"

namespace nskyz {
namespace av {

class AVTimer : public AVWorkerThreadObjectRefCount, public CXPTimer {
 public:
  // Ids of AVTimers run from just above kFirstUniqueTimerId to kLastUniqueTimerId, then wrap.
  static constexpr uint32_t kFirstUniqueTimerId = 0xE00000;
  static constexpr uint32_t kLastUniqueTimerId = 0xF00000;

  // False when either argument is null; otherwise a new timer for `callback` in `out` (the caller
  // owns the creation reference).
  static bool CreateAVTimer(AVTimer** out, AVTimerCallBack* callback);
  // The next id of the process-wide counter.
  static uint32_t GetUniqueTimerId();
  // The counter step itself: adds one and wraps a result above 0xF00000 to 0xE00000.
  static uint32_t NextUniqueTimerId(std::atomic<uint32_t>& counter);

  // Starts the timer unless it runs (a second Start keeps the first interval).
  void Start(uint32_t intervalMs, bool once);
  void Stop();
  bool IsStart() const { return m_started.load(std::memory_order_acquire) != 0; }
  uint32_t GetTimerId() const { return m_timerId; }

  void OnTimer(unsigned int id) override;
  void DeleteObject() override;

 protected:
  explicit AVTimer(AVTimerCallBack* callback);
  ~AVTimer() override;

 private:
  bool OnWorkerTask();

  AVScopePtr<AVTimerCallBack> m_callback;  // worker task only
  const uint32_t m_timerId;
  std::atomic<uint8_t> m_started{0};  // written on the worker task
  CXPTaskShared m_sharedTask{XPTaskManager::kDefault};
};

KYZ_AC_CLASS(AVTimer);
KYZ_AC_RECORD(AVTimer, Start);
KYZ_AC_RECORD(AVTimer, Stop);
KYZ_AC_RECORD(AVTimer, DeleteObject);

}  // namespace av
}  // namespace nskyz
