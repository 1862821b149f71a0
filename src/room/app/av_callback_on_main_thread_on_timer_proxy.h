// av_callback_on_main_thread_on_timer_proxy.h: the path that carries a timer tick from the task thread
// on which a timer fires to an object that lives on the main thread: the tick interface, the entity
// that calls a member of its host, the proxy that moves the tick to the main thread, and the delegate
// that owns an entity and a proxy for one host.
// Threads: the proxy's OnTimer may be called on any thread; the entity is called, and the delegate
// made and destroyed, on the main thread. Once the delegate is gone, a tick still queued reaches an
// entity without host or target and does nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/adapter/av_thread_safe_proxy.h"
#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_multi_thread_object.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class AVCallbackOnTimer : public AVRefCount {
 public:
  virtual void OnTimer(unsigned int id) = 0;

 protected:
  ~AVCallbackOnTimer() override = default;
};

// Calls host->*target(id) while both are set. The host is not counted.
template <class Host>
class AVCallbackOnTimerEntity : public AVCallbackOnTimer {
 public:
  using HostType = Host;
  using Target = void (Host::*)(unsigned int);

  explicit AVCallbackOnTimerEntity(Host* host) : m_host(host) {}

  void SetTarget(Target target) { m_target = target; }
  void Clear() {
    m_host = nullptr;
    m_target = nullptr;
  }
  void OnTimer(unsigned int id) override {
    if (m_host && m_target) (m_host->*m_target)(id);
  }

 protected:
  ~AVCallbackOnTimerEntity() override { m_target = nullptr; }

 private:
  Host* m_host;
  Target m_target = nullptr;
};

// With the defer flag set (as made) every tick runs in a later Poll, also one delivered on the main
// thread; with it clear a tick on the main thread reaches the target at once and one from another
// thread is queued. A queued tick holds the proxy until it runs; without the main-thread schedule the
// tick is dropped.
class AVCallbackOnMainThreadOnTimerProxy : public AVThreadSafeProxy<AVCallbackOnTimer>,
                                           public AVMultiThreadObject<AVMainThreadTaskSchedule>,
                                           public CAsynCall {
 public:
  explicit AVCallbackOnMainThreadOnTimerProxy(AVCallbackOnTimer* target);

  void OnTimer(unsigned int id) override;
  // The main-thread side of a queued tick: calls the proxy's own target (the argument only keeps the
  // proxy alive while queued).
  void OnTimerSafe(AVCallbackOnTimer* target, unsigned int id);
  // One per OnTimer and one per OnTimerSafe.
  uint32_t GetThreadSwitchCount() const { return m_threadSwitchCount.load(std::memory_order_relaxed); }

 protected:
  ~AVCallbackOnMainThreadOnTimerProxy() override = default;

 private:
  std::atomic<uint32_t> m_threadSwitchCount{0};  // the tick crosses threads
};

KYZ_AC_CLASS(AVCallbackOnMainThreadOnTimerProxy);
KYZ_AC_RECORD(AVCallbackOnMainThreadOnTimerProxy, OnTimerSafe);

// Owns one entity for `host` and one proxy targeting it; the owner sets the entity's target.
template <class I, class Entity, class Proxy>
class AVThreadSafeDelegate {
 public:
  explicit AVThreadSafeDelegate(typename Entity::HostType* host)
      : m_entity(new Entity(host)), m_proxy(new Proxy(m_entity)) {}
  ~AVThreadSafeDelegate() {
    m_entity->Clear();
    m_entity->Release();
    m_proxy->Release();
  }
  AVThreadSafeDelegate(const AVThreadSafeDelegate&) = delete;
  AVThreadSafeDelegate& operator=(const AVThreadSafeDelegate&) = delete;

  Entity* GetEntity() const { return m_entity; }
  Proxy* GetProxy() const { return m_proxy; }

 private:
  Entity* m_entity;  // one reference
  Proxy* m_proxy;    // one reference
};

template <class Host>
class AVCallbackOnMainThreadOnTimerDelegate
    : public AVThreadSafeDelegate<AVCallbackOnTimer, AVCallbackOnTimerEntity<Host>,
                                  AVCallbackOnMainThreadOnTimerProxy> {
 public:
  AVCallbackOnMainThreadOnTimerDelegate(Host* host, typename AVCallbackOnTimerEntity<Host>::Target target)
      : AVThreadSafeDelegate<AVCallbackOnTimer, AVCallbackOnTimerEntity<Host>,
                             AVCallbackOnMainThreadOnTimerProxy>(host) {
    this->GetEntity()->SetTarget(target);
  }
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
