// av_callback_safe_on_main_thread.h: an AVCallback whose completions reach its sink on the main
// thread. The sink is set later (SetSink) and read only when the delivery runs.
// Threads: OnComplete and SetSink may be called on any thread. With the switch flag set (the default)
// a completion always runs in a later poll; with it clear it runs at once on the main thread and is
// queued from other threads. Each queued completion holds the adapter until it has run.
#pragma once

#include <string>

#include "foundation/adapter/av_adapter_on_thread.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/sched/av_main_thread_task_schedule.h"

namespace nskyz {
namespace av {

class AVCallbackSafeOnMainThread : public AVAdapterOnThread<AVCallback, AVMainThreadTaskSchedule> {
 public:
  AVCallbackSafeOnMainThread() = default;

  void OnComplete(int result, const std::string& message) override;
  void OnCompleteSafe(AVCallback* callback, int result, const std::string& message);

 protected:
  ~AVCallbackSafeOnMainThread() override = default;
};

KYZ_AC_CLASS(AVCallbackSafeOnMainThread);
KYZ_AC_RECORD(AVCallbackSafeOnMainThread, OnCompleteSafe);

}  // namespace av
}  // namespace nskyz
