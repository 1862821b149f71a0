// av_callback_entity.h: an AVCallback bound to one member function of a host it does not own. The
// host clears the binding before it goes, so a completion arriving later does nothing.
// Threads: bind, clear and complete on the host's thread (the main thread, behind a main-thread proxy).
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"

namespace nskyz {
namespace av {

template <class Host>
class AVCallbackEntity : public AVCallback {
 public:
  using Method = void (Host::*)(int result, const std::string& message);

  AVCallbackEntity(Host* host, Method method) : m_host(host), m_method(method) {}

  void OnComplete(int result, const std::string& message) override {
    if (m_host && m_method) (m_host->*m_method)(result, message);
  }
  void Clear() {
    m_host = nullptr;
    m_method = nullptr;
  }

 protected:
  ~AVCallbackEntity() override = default;

 private:
  Host* m_host;  // not counted
  Method m_method;
};

}  // namespace av
}  // namespace nskyz
