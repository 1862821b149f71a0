// av_context_adapter.h: the base of the small objects the context hands to objects it does not own
// (the room session, the room object, request jobs, the configuration read). Each holds the context
// only weakly and forwards a call to one of its methods while the context lives; a call for a
// context that is gone, or being destroyed, is dropped without a trace.
// Threads: SetAdapterHost on the context's thread before the adapter is handed out; Forward on the
// thread of the caller, which the host method runs on.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"

namespace nskyz {
namespace av {

template <class Host>
class AVContextAdapterBase {
 public:
  // Null keeps the host set before.
  void SetAdapterHost(Host* host) {
    if (!host) return;
    m_host = host->template GetWeakPtr<Host>();
  }

 protected:
  // Calls fn(host) with the host held for the call; false when the host is gone.
  template <class Fn>
  bool Forward(Fn&& fn) const {
    AVScopePtr<Host> host;
    if (!m_host.GetScopePtr(host)) return false;
    // A second count shows the host is not on its way out.
    if (host->AddRef() <= 1) {
      host->Release();
      return false;
    }
    fn(host.get());
    host->Release();
    return true;
  }

 private:
  AVWeakPtr<Host> m_host;
};

}  // namespace av
}  // namespace nskyz
