#include "transport/adapter/multi_video_cs_cmd_callback_on_main_thread.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

void MultiVideoCsCmdCallbackOnMainThread::OnSuccess(const CBIBuffer& data) {
  MultiVideoCsCmdCallback* self = this;
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnSuccessInternal(self, data);
    return;
  }
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_MultiVideoCsCmdCallbackOnMainThreadOnSuccessInternal>(
                               this, "OnSuccessInternal", self, data));
}

void MultiVideoCsCmdCallbackOnMainThread::OnError(int code, const std::string& message) {
  MultiVideoCsCmdCallback* self = this;
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnErrorInternal(self, code, message);
    return;
  }
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_MultiVideoCsCmdCallbackOnMainThreadOnErrorInternal>(
                               this, "OnErrorInternal", self, code, message));
}

void MultiVideoCsCmdCallbackOnMainThread::OnSuccessInternal(MultiVideoCsCmdCallback* holder,
                                                            const CBIBuffer& data) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_MultiVideoCsCmdCallbackOnMainThreadOnSuccessInternal>(
                                 this, "OnSuccessInternal", holder, data));
    return;
  }
  if (AVScopePtr<MultiVideoCsCmdCallback> sink = GetSink()) sink->OnSuccess(data);
}

void MultiVideoCsCmdCallbackOnMainThread::OnErrorInternal(MultiVideoCsCmdCallback* holder, int code,
                                                          const std::string& message) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_MultiVideoCsCmdCallbackOnMainThreadOnErrorInternal>(
                                 this, "OnErrorInternal", holder, code, message));
    return;
  }
  if (AVScopePtr<MultiVideoCsCmdCallback> sink = GetSink()) sink->OnError(code, message);
}

}  // namespace av
}  // namespace nskyz
