// dwk_weak_host_link.h: CDWKWeakHostLink, what the small adapters hold that the room logic and the
// member manager give their push handlers and jobs as sinks and callbacks: their owner (Host, an
// AVObject) held weakly, so that an adapter never keeps its owner alive and forwards a
// notification only while the owner lives.
// Threads: set once at construction; Lock may be called from any thread.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"

template <class Host>
class CDWKWeakHostLink {
 public:
  explicit CDWKWeakHostLink(Host* host) {
    if (host != nullptr) m_pHost = host->template GetWeakPtr<Host>();
  }
  // The owner with a reference; null once it is gone (or being destroyed).
  AVScopePtr<Host> Lock() const {
    AVScopePtr<Host> host;
    m_pHost.GetScopePtr(host);
    return host;
  }

 private:
  AVWeakPtr<Host> m_pHost;  // written only by the constructor
};
