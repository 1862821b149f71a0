// multi_video_cs_cmd_callback_safe_delegate.h: the answer receiver of one send of a command job. It
// holds the job only weakly, so an answer that arrives after the job is gone does nothing, and it
// carries the number of the series the send belongs to, so the job can tell answers of an earlier
// series.
// Threads: made on the host's main thread; its operations are called there (through a main-thread
// adapter).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"

namespace nskyz {
namespace av {

// Host provides MultiVideoCsCmd_OnSuccess(series, reply) and MultiVideoCsCmd_OnError(series, code,
// text).
template <class Host>
class MultiVideoCsCmdCallbackSafeDelegate : public MultiVideoCsCmdCallback {
 public:
  MultiVideoCsCmdCallbackSafeDelegate() = default;

  void SetAdapterHost(Host* host, uint32_t series) {
    m_host = host->template GetWeakPtr<Host>();
    m_series = series;
  }

  void OnSuccess(const CBIBuffer& reply) override {
    AVScopePtr<Host> host;
    if (m_host.GetScopePtr(host)) host->MultiVideoCsCmd_OnSuccess(m_series, reply);
  }
  void OnError(int code, const std::string& errorInfo) override {
    AVScopePtr<Host> host;
    if (m_host.GetScopePtr(host)) host->MultiVideoCsCmd_OnError(m_series, code, errorInfo);
  }

 protected:
  ~MultiVideoCsCmdCallbackSafeDelegate() override = default;

 private:
  AVWeakPtr<Host> m_host;
  uint32_t m_series = 0;
};

}  // namespace av
}  // namespace nskyz
