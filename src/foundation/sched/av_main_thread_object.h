// av_main_thread_object.h: bases of objects that belong to the host's main thread and must be deleted
// there. AVMainThreadObject is for classes without their own count (deleted through Destroy);
// AVMainThreadObjectRefCount is for AVObjects (deleted when the last Release reaches DeleteObject).
// Threads: Destroy, AddRef and Release may be called on any thread; the deleting destructor runs on the
// main thread, queued there when the caller is elsewhere, unless no main thread would run it: once
// the singleton registry is destroyed (library unloading) or while no host polls the main thread
// (MainThreadHelp::IsPolled) the object is deleted on the caller's thread.
#pragma once

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_multi_thread_object.h"

namespace nskyz {
namespace av {

class AVMainThreadObject : public AVMultiThreadObject<AVMainThreadTaskSchedule>, public CAsynCall {
 public:
  AVMainThreadObject() = default;
  // Deletes the object on the main thread.
  virtual void Destroy();

 protected:
  ~AVMainThreadObject() override = default;
};

class AVMainThreadObjectRefCount : public AVObject,
                                   public AVMultiThreadObject<AVMainThreadTaskSchedule>,
                                   public CAsynCall {
 public:
  AVMainThreadObjectRefCount() = default;
  // Reached through the last Release: deletes the object on the main thread.
  void DeleteObject() override;

 protected:
  ~AVMainThreadObjectRefCount() override = default;
};

KYZ_AC_CLASS(AVMainThreadObject);
KYZ_AC_RECORD(AVMainThreadObject, Destroy);
KYZ_AC_CLASS(AVMainThreadObjectRefCount);
KYZ_AC_RECORD(AVMainThreadObjectRefCount, DeleteObject);

}  // namespace av
}  // namespace nskyz
