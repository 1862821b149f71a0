// multi_video_cs_cmd_callback_on_main_thread.h: a MultiVideoCsCmdCallback whose reports reach its
// sink on the main thread. The sink is set later (SetSink) and read only when the delivery runs.
// Threads: OnSuccess, OnError and SetSink may be called on any thread. With the switch flag set (the
// default) a report always runs in a later poll; with it clear it runs at once on the main thread and
// is queued from other threads. Each queued report holds the adapter and a copy of its arguments until
// it has run.
#pragma once

#include <string>

#include "foundation/adapter/av_adapter_on_thread.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class MultiVideoCsCmdCallbackOnMainThread
    : public AVAdapterOnThread<MultiVideoCsCmdCallback, AVMainThreadTaskSchedule> {
 public:
  MultiVideoCsCmdCallbackOnMainThread() = default;

  void OnSuccess(const CBIBuffer& data) override;
  void OnError(int code, const std::string& message) override;
  void OnSuccessInternal(MultiVideoCsCmdCallback* holder, const CBIBuffer& data);
  void OnErrorInternal(MultiVideoCsCmdCallback* holder, int code, const std::string& message);

 protected:
  ~MultiVideoCsCmdCallbackOnMainThread() override = default;
};

KYZ_AC_CLASS(MultiVideoCsCmdCallbackOnMainThread);
KYZ_AC_RECORD(MultiVideoCsCmdCallbackOnMainThread, OnSuccessInternal);
KYZ_AC_RECORD(MultiVideoCsCmdCallbackOnMainThread, OnErrorInternal);

}  // namespace av
}  // namespace nskyz
