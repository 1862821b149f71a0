// av_worker_thread_object.h: bases of objects that belong to the shared worker task and must be deleted
// there. AVWorkerThreadObject is for classes without their own count (deleted through Destroy);
// AVWorkerThreadObjectRefCount is for AVObjects (deleted when the last Release reaches DeleteObject).
// Threads: Destroy, AddRef and Release may be called on any thread; the deleting destructor runs on the
// worker task, queued there when the caller is elsewhere, unless the task would not run it: once the
// singleton registry is destroyed (library unloading) or while the task is stopped the object is
// deleted on the caller's thread.
#pragma once

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sched/av_multi_thread_object.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace nskyz {
namespace av {

class AVWorkerThreadObject : public AVMultiThreadObject<AVWorkerThreadTaskSchedule>, public CAsynCall {
 public:
  AVWorkerThreadObject() = default;
  // Deletes the object on the worker task.
  virtual void Destroy();

 protected:
  ~AVWorkerThreadObject() override = default;
};

class AVWorkerThreadObjectRefCount : public AVObject,
                                     public AVMultiThreadObject<AVWorkerThreadTaskSchedule>,
                                     public CAsynCall {
 public:
  AVWorkerThreadObjectRefCount() = default;
  // Reached through the last Release: deletes the object on the worker task.
  void DeleteObject() override;

 protected:
  ~AVWorkerThreadObjectRefCount() override = default;
};

KYZ_AC_CLASS(AVWorkerThreadObject);
KYZ_AC_RECORD(AVWorkerThreadObject, Destroy);
KYZ_AC_CLASS(AVWorkerThreadObjectRefCount);
KYZ_AC_RECORD(AVWorkerThreadObjectRefCount, DeleteObject);

}  // namespace av
}  // namespace nskyz
