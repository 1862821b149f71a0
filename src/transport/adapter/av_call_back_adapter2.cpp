#include "transport/adapter/av_call_back_adapter2.h"

#include "foundation/adapter/av_call_back_adapter.h"

namespace nskyz {
namespace av {

AVCallBackAdapter2::AVCallBackAdapter2(AVCallback* callback)
    : IMultiVideoCsCmdCallback(nullptr, 0, 0), m_callback(callback) {}

// The result mapping lives in AVCallBackAdapter; a one-shot one reports for us and deletes itself.
void AVCallBackAdapter2::OnSuccess(int cmdTag, const CBIBuffer& data) {
  (void)cmdTag;
  (void)data;
  (new AVCallBackAdapter(m_callback.get()))->OnSuccess();
  Destroy();
}

void AVCallBackAdapter2::OnError(int cmdTag, int code, const std::string& message) {
  (void)cmdTag;
  (new AVCallBackAdapter(m_callback.get()))->OnError(code, message);
  Destroy();
}

}  // namespace av
}  // namespace nskyz
