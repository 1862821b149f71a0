// av_adapter_on_thread.h: the base of thread adapters whose consumer (the sink) is set later. The
// adapter is registered with schedule S, so deliveries queued for it are dropped once it is gone.
// Threads: SetSink may be called from any thread (m_sinkLock guards the sink); the sink is read only
// when a delivery runs. The switch flag is a public field callers set and clear around calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_multi_thread_object.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class I, class S>
class AVAdapterOnThread : public I, public AVMultiThreadObject<S>, public CAsynCall {
 public:
  AVAdapterOnThread() = default;

  // Holds the new sink and releases the previous one; null clears it.
  void SetSink(I* sink) {
    AVScopePtr<I> next(sink);
    AVScopePtr<I> old;
    {
      CXPLockGuard guard(m_sinkLock);
      old = std::move(m_sink);
      m_sink = std::move(next);
    }
    // `old` is released here, outside the lock.
  }
  // The current sink with a reference, or null.
  AVScopePtr<I> GetSink() {
    CXPLockGuard guard(m_sinkLock);
    return m_sink;
  }

  // 1: notifications are moved to the main thread and delivered in a later poll; 0: delivered at once
  // when the caller is on the schedule's thread, queued to it otherwise.
  std::atomic<uint8_t> m_switchThread{1};

 protected:
  ~AVAdapterOnThread() override = default;

 private:
  CXPLock m_sinkLock;
  AVScopePtr<I> m_sink KYZ_GUARDED_BY(m_sinkLock);
};

}  // namespace av
}  // namespace nskyz
