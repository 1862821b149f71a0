// av_multi_thread_object.h: the object side of a thread schedule. An AVMultiThreadObject registers
// with its schedule for its whole life, so calls queued for it run only while it exists.
// Threads: construction and destruction may happen on any thread (registration takes the schedule's
// lock); PreRunTask is asked on the schedule's thread before each call for the object.
#pragma once

#include "foundation/call/scope_call.h"

namespace nskyz {
namespace av {

class AVMultiThreadObjectBase {
 public:
  virtual ~AVMultiThreadObjectBase() = default;
  // Asked before each call for the object runs; false drops the call.
  virtual bool PreRunTask(const CScopeCall& call) {
    (void)call;
    return true;
  }
};

// S is the schedule: AVMainThreadTaskSchedule or AVWorkerThreadTaskSchedule.
template <class S>
class AVMultiThreadObject : public AVMultiThreadObjectBase {
 public:
  // Registers with the schedule; stays unregistered when the schedule cannot be had.
  AVMultiThreadObject() {
    S* schedule = nullptr;
    if (!S::GetInstance(&schedule)) return;
    schedule->Register(this);
    schedule->Release();
  }
  ~AVMultiThreadObject() override {
    S* schedule = nullptr;
    if (!S::GetInstance(&schedule)) return;
    schedule->Unregister(this);
    schedule->Release();
  }
  AVMultiThreadObject(const AVMultiThreadObject&) = delete;
  AVMultiThreadObject& operator=(const AVMultiThreadObject&) = delete;
};

}  // namespace av
}  // namespace nskyz
