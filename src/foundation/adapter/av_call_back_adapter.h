// av_call_back_adapter.h: turns a success/error report into one AVCallback completion, then ends
// itself: one adapter per request.
// Threads: the adapter is reported to once, on any thread; the callback runs on that thread.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"

namespace nskyz {
namespace av {

// The failure code of a request that timed out; the callback sees AV_ERR_TIMEOUT for it.
constexpr int kAVCallBackAdapterTimeoutSource = 6012;

// "%s(im_code=%d)" of the message (or "Connect unknown error" when it is empty) and the code.
void CombineErrorInfo(int code, const std::string& message, std::string& out);

class AVCallBackAdapter {
 public:
  explicit AVCallBackAdapter(AVCallback* callback) : m_callback(callback) {}
  virtual ~AVCallBackAdapter() = default;
  AVCallBackAdapter(const AVCallBackAdapter&) = delete;
  AVCallBackAdapter& operator=(const AVCallBackAdapter&) = delete;

  // Completes with (0, ""), then deletes the adapter.
  virtual void OnSuccess();
  // Completes with AV_ERR_TIMEOUT for kAVCallBackAdapterTimeoutSource and AV_ERR_UNKNOWN otherwise,
  // with the combined text; then deletes the adapter.
  virtual void OnError(int code, const std::string& message);

  // The completions themselves, for adapters of other shapes that report the same way.
  static void ReportSuccess(AVCallback* callback);
  static void ReportError(AVCallback* callback, int code, const std::string& message);

 private:
  AVScopePtr<AVCallback> m_callback;
};

}  // namespace av
}  // namespace nskyz
