/*
 * Both overrides skip the base class's queued delivery and complete the held callback directly
 * before ending the object.
 */
#include "transport/adapter/av_call_back_adapter2.h"

#include "foundation/adapter/av_call_back_adapter.h"

namespace nskyz {
namespace av {

// The base holds no callback here; m_callback alone gets the outcome.
AVCallBackAdapter2::AVCallBackAdapter2(AVCallback* callback)
    : IMultiVideoCsCmdCallback(nullptr, 0, 0), m_callback(callback) {}

void AVCallBackAdapter2::OnSuccess(int result, const CBIBuffer& body) {
  (void)result;
  (void)body;
  AVCallBackAdapter::ReportSuccess(m_callback.get());
  Destroy();
}

void AVCallBackAdapter2::OnError(int result, int code, const std::string& message) {
  (void)result;
  AVCallBackAdapter::ReportError(m_callback.get(), code, message);
  // Stays last: on the main thread this deletes the object at once, releasing m_callback.
  Destroy();
}

}  // namespace av
}  // namespace nskyz
