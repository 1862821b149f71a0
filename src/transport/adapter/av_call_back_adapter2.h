// av_call_back_adapter2.h: turns the success or failure of one signalling command into one
// AVCallback completion, with the same result codes and text as AVCallBackAdapter, then ends itself:
// one adapter per request.
// Threads: reported to once, on any thread; the callback runs on that thread. The adapter is deleted
// on the main thread (at once when reported to there, in a later poll otherwise).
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
  explicit AVCallBackAdapter2(AVCallback* callback);

  // Completes with (0, ""); the reply bytes are not passed on. Then ends the adapter.
  void OnSuccess(int cmdTag, const CBIBuffer& data) override;
  // Completes with 1005 for code 6012 and 0x10000 otherwise, with the combined text; then ends the
  // adapter.
  void OnError(int cmdTag, int code, const std::string& message) override;

 protected:
  ~AVCallBackAdapter2() override = default;

 private:
  AVScopePtr<AVCallback> m_callback;
};

}  // namespace av
}  // namespace nskyz
