// av_callback_on_main_thread_proxy.h: an AVCallback in front of another that delivers each completion
// to its target on the main thread.
// Threads: OnComplete may be called on any thread. With the switch flag set (the default) the
// completion always runs in a later poll, even when reported on the main thread; with it clear it runs
// at once on the main thread and is queued from other threads. The target is called only on the main
// thread. Each queued completion holds the proxy until it has run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/adapter/av_thread_safe_proxy.h"
#include "foundation/call/asyn_call.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_multi_thread_object.h"

namespace nskyz {
namespace av {

class AVCallbackOnMainThreadProxy : public AVThreadSafeProxy<AVCallback>,
                                    public AVMultiThreadObject<AVMainThreadTaskSchedule>,
                                    public CAsynCall {
 public:
  // Holds `target` (may be null: completions are then dropped). The creator holds the first reference.
  explicit AVCallbackOnMainThreadProxy(AVCallback* target);

  void OnComplete(int result, const std::string& message) override;
  // The main-thread side of a completion; re-queues itself when reached elsewhere.
  void OnCompleteSafe(AVCallback* callback, int result, const std::string& message);
  // How many completions went through the main-thread queue since the last call; resets it to 0.
  uint32_t GetSwitchCount();

 protected:
  ~AVCallbackOnMainThreadProxy() override = default;

 private:
  std::atomic<uint32_t> m_switchCount{0};
};

KYZ_AC_CLASS(AVCallbackOnMainThreadProxy);
KYZ_AC_RECORD(AVCallbackOnMainThreadProxy, OnCompleteSafe);

}  // namespace av
}  // namespace nskyz
