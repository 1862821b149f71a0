// av_thread_safe_proxy.h: the base of thread adapters that wrap a target given at construction.
// Threads: the target is fixed at construction; the switch flag is a public field that callers set
// and clear around calls on the thread that makes them.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

template <class I>
class AVThreadSafeProxy : public I {
 public:
  explicit AVThreadSafeProxy(I* target) : m_target(target) {}

  I* GetTarget() const { return m_target.get(); }

  // 1: notifications are moved to the main thread and delivered in a later poll; 0: delivered at once
  // when the caller is on the main thread, queued to it otherwise.
  std::atomic<uint8_t> m_switchThread{1};

 protected:
  ~AVThreadSafeProxy() override = default;

  AVScopePtr<I> m_target;  // null when construction was given null; constant afterwards
};

}  // namespace av
}  // namespace nskyz
