#include "foundation/adapter/av_call_back_adapter.h"

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

void CombineErrorInfo(int code, const std::string& message, std::string& out) {
  xp::strutf8 text;
  text.format("%s(im_code=%d)", message.empty() ? "Connect unknown error" : message.c_str(), code);
  out.assign(text.c_str(), text.length());
}

void AVCallBackAdapter::OnSuccess() {
  if (m_callback) m_callback->OnComplete(0, "");
  delete this;
}

void AVCallBackAdapter::OnError(int code, const std::string& message) {
  if (m_callback) {
    std::string text;
    CombineErrorInfo(code, message, text);
    m_callback->OnComplete(
        code == kAVCallBackAdapterTimeoutSource ? kAVCallBackAdapterTimeout : kAVCallBackAdapterFailure,
        text);
  }
  delete this;
}

}  // namespace av
}  // namespace nskyz
