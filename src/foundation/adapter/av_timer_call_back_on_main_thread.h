// av_timer_call_back_on_main_thread.h: an AVTimerCallBack whose firings reach its sink on the main
// thread (the sink receives itself as source). The sink is set later and read when the delivery runs.
// Threads: OnTimer and SetSink may be called on any thread. With the switch flag set (the default) a
// firing always runs in a later poll; with it clear it runs at once on the main thread and is queued
// from other threads.
#pragma once

#include "foundation/adapter/av_adapter_on_thread.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/timer/av_timer_call_back.h"

namespace nskyz {
namespace av {

class CAVTimerCallBackOnMainThread : public AVAdapterOnThread<AVTimerCallBack, AVMainThreadTaskSchedule> {
 public:
  CAVTimerCallBackOnMainThread() = default;

  void OnTimer(AVTimerCallBack* source) override;
  void OnTimerInternal(AVObject* holder, AVTimerCallBack* source);

 protected:
  ~CAVTimerCallBackOnMainThread() override = default;
};

KYZ_AC_CLASS(CAVTimerCallBackOnMainThread);
KYZ_AC_RECORD(CAVTimerCallBackOnMainThread, OnTimerInternal);

}  // namespace av
}  // namespace nskyz
