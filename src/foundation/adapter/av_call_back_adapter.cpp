#include "foundation/adapter/av_call_back_adapter.h"

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

void CombineErrorInfo(int code, const std::string& message, std::string& out) {
  xp::strutf8 text;
  text.format("%s(im_code=%d)", message.empty() ? "Connect unknown error" : message.c_str(), code);
  out.assign(text.c_str(), text.length());
}

void AVCallBackAdapter::ReportSuccess(AVCallback* callback) {
  if (callback) callback->OnComplete(0, "");
}

void AVCallBackAdapter::ReportError(AVCallback* callback, int code, const std::string& message) {
  if (!callback) return;
  std::string text;
  CombineErrorInfo(code, message, text);
  callback->OnComplete(code == kAVCallBackAdapterTimeoutSource ? AV_ERR_TIMEOUT : AV_ERR_UNKNOWN, text);
}

void AVCallBackAdapter::OnSuccess() {
  ReportSuccess(m_callback.get());
  delete this;
}

void AVCallBackAdapter::OnError(int code, const std::string& message) {
  ReportError(m_callback.get(), code, message);
  delete this;
}

}  // namespace av
}  // namespace nskyz
