// av_config_extension_impl.h: the configuration extension behind AVConfigExtension.
// Threads: a main-thread object (see av_config_extension.h); m_delegate forwards the channel's
// outcomes while the extension lives and drops them afterwards.
#pragma once

#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "ids/av_config_extension.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class AVConfigExtensionImpl : public AVConfigExtension {
 public:
  AVConfigExtensionImpl();

  void Request(const std::string& text, unsigned long long tinyId, AVCallback* callback) override;

  // Reached only through m_delegate, on the main thread.
  void MultiVideoCsCmd_OnSuccess(const CBIBuffer& reply);
  void MultiVideoCsCmd_OnError(int code, const std::string& message);

 protected:
  ~AVConfigExtensionImpl() override;

 private:
  AVScopePtr<AVCallback> m_callback;               // of the last Request
  AVScopePtr<MultiVideoCsCmdCallback> m_delegate;  // holds this extension weakly
};

}  // namespace av
}  // namespace nskyz
