// av_call_back_adapter2.h: a service request's completion for callers that pass an AVCallback (the
// report requests): the outcome becomes one AVCallback completion, with the result codes and text of
// AVCallBackAdapter, at once on the reporting thread; then the adapter ends itself. One per request.
// Threads: reported to once, on any thread (the worker task, for the request unit); the callback runs
// there. The adapter itself is deleted on the main thread, at once when reported to there, in a
// later poll otherwise.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_scope_ptr.h"
#include "transport/adapter/i_multi_video_cs_cmd_callback.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class AVCallBackAdapter2 : public IMultiVideoCsCmdCallback {
 public:
  // Keeps one reference to the callback while it is alive.
  explicit AVCallBackAdapter2(AVCallback* callback);

  // Completes with (0, ""); the answer is not passed on. Then ends the adapter.
  void OnSuccess(int result, const CBIBuffer& body) override;
  // Completes with AV_ERR_TIMEOUT for kAVCallBackAdapterTimeoutSource and AV_ERR_UNKNOWN otherwise,
  // with "%s(im_code=%d)" of the message (or
  // "Connect unknown error" when it is empty) and the code; then ends the adapter.
  void OnError(int result, int code, const std::string& message) override;

 protected:
  ~AVCallBackAdapter2() override = default;

 private:
  AVScopePtr<AVCallback> m_callback;
};

}  // namespace av
}  // namespace nskyz
