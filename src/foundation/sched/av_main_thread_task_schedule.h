// av_main_thread_task_schedule.h: the dispatcher of the host's main thread. Objects register with it;
// a call for a registered object runs on the main thread, at once when the caller is already there
// (PushTask) or from the main-thread queue in a later poll. A call whose object unregistered before
// it runs is dropped.
// Threads: every method may be called from any thread. The registry's lock guards the registered set
// and is never held while a call runs. RunTaskInternal runs calls only on the main thread.
// The first thread that obtains the schedule becomes the main thread, unless one was fixed before.
#pragma once

#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/call/scope_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sched/av_multi_thread_object.h"
#include "foundation/sched/av_schedule_registry.h"

namespace nskyz {
namespace av {

class AVMainThreadTaskSchedule : public AVObject, public CAsynCall, public AVScheduleRegistry {
 public:
  static bool CreateInstance(AVMainThreadTaskSchedule** out);
  // The schedule of singleton slot 2; false once the registry is destroyed.
  static bool GetInstance(AVMainThreadTaskSchedule** out);

  // The main thread's id (low 32 bits, 0 before the main thread is known).
  uint32_t GetThreadId();
  // Whether the calling thread is the main thread (full-width id comparison).
  bool IsScheduleThread();

  // Runs the call at once on the main thread, queues it otherwise; nothing for an unregistered object.
  void PushTask(AVMultiThreadObjectBase* object, const CScopeCall& call);
  // Always queues the call, so it runs in a later poll; nothing for an unregistered object.
  void PostTask(AVMultiThreadObjectBase* object, const CScopeCall& call);
  // The on-thread test and queueing step of PushTask; the queued record calls it again.
  void RunTask(AVMultiThreadObjectBase* object, const CScopeCall& call, AVObject* holder);
  // Runs the call on the calling thread while the object is registered and accepts it.
  void RunTaskInternal(AVMultiThreadObjectBase* object, const CScopeCall& call, AVObject* holder);

 protected:
  AVMainThreadTaskSchedule();
  ~AVMainThreadTaskSchedule() override;

 private:
};

KYZ_AC_CLASS(AVMainThreadTaskSchedule);
KYZ_AC_RECORD(AVMainThreadTaskSchedule, RunTask);
KYZ_AC_RECORD(AVMainThreadTaskSchedule, RunTaskInternal);

}  // namespace av
}  // namespace nskyz
