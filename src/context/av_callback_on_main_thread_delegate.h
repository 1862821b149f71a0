// av_callback_on_main_thread_delegate.h: one member function of a host, reachable as an AVCallback
// whose completions run on the main thread. The entity calls the host; the proxy in front of it is
// what requests are given. When the delegate goes, the entity forgets the host, so a completion that
// arrives later does nothing.
// Threads: made and destroyed on the main thread; the proxy may be completed on any thread.
#pragma once

#include "foundation/adapter/av_callback_entity.h"
#include "foundation/adapter/av_callback_on_main_thread_proxy.h"

namespace nskyz {
namespace av {

template <class Host>
class AVCallbackOnMainThreadDelegate {
 public:
  AVCallbackOnMainThreadDelegate(Host* host, typename AVCallbackEntity<Host>::Method method)
      : m_entity(new AVCallbackEntity<Host>(host, method)),
        m_proxy(new AVCallbackOnMainThreadProxy(m_entity)) {}
  ~AVCallbackOnMainThreadDelegate() {
    m_entity->Clear();
    m_entity->Release();
    m_proxy->Release();
  }
  AVCallbackOnMainThreadDelegate(const AVCallbackOnMainThreadDelegate&) = delete;
  AVCallbackOnMainThreadDelegate& operator=(const AVCallbackOnMainThreadDelegate&) = delete;

  AVCallbackOnMainThreadProxy* GetProxy() const { return m_proxy; }

 private:
  AVCallbackEntity<Host>* m_entity;      // one reference
  AVCallbackOnMainThreadProxy* m_proxy;  // one reference; holds the entity too
};

}  // namespace av
}  // namespace nskyz
