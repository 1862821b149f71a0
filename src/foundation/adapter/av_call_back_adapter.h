// av_call_back_adapter.h: turns a success/error report into one AVCallback completion, then ends
// itself: one adapter per request.
// Threads: the adapter is reported to once, on any thread; the callback runs on that thread.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

// Result codes of a failed request.
constexpr int kAVCallBackAdapterTimeoutSource = 6012;
constexpr int kAVCallBackAdapterTimeout = 1005;
constexpr int kAVCallBackAdapterFailure = 0x10000;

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
  // Completes with 1005 for code 6012 and 0x10000 otherwise, with the combined text; then deletes the
  // adapter.
  virtual void OnError(int code, const std::string& message);

 private:
  AVScopePtr<AVCallback> m_callback;
};

}  // namespace av
}  // namespace nskyz
