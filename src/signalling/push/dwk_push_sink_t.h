// dwk_push_sink_t.h: the sink a push handler notifies (IDWKPushSinkT, one type per list of values)
// and the owner's adapter of it (CDWKHostPushSinkT), which calls the owner's method while the owner
// lives and holds it only weakly.
// Threads: OnNotify runs on the thread of the push handler that notifies (the network task).
#pragma once

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "signalling/base/dwk_weak_host_link.h"

// The values are borrowed for the call.
template <class... Args>
class IDWKPushSinkT : public AVObject {
 public:
  virtual void OnNotify(Args... args) = 0;

 protected:
  ~IDWKPushSinkT() override = default;
};

// (host->*kNotify)(args...) while the owner lives; nothing once it is gone.
template <class Host, auto kNotify, class... Args>
class CDWKHostPushSinkT : public IDWKPushSinkT<Args...> {
 public:
  explicit CDWKHostPushSinkT(Host* host) : m_host(host) {}
  void OnNotify(Args... args) override {
    if (AVScopePtr<Host> host = m_host.Lock()) (host.get()->*kNotify)(args...);
  }

 private:
  CDWKWeakHostLink<Host> m_host;
};
