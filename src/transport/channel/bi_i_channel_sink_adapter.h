// bi_i_channel_sink_adapter.h: a channel sink that forwards each event to its owner while the owner
// lives, through a weak pointer; events for an owner that is gone are dropped.
// Threads: events are forwarded synchronously on the calling (network task) thread; the owner is held
// by a strong pointer for the duration of each call only. SetAdapterHost belongs to the owner's thread
// before the adapter is handed to a channel.
// T derives from AVObject and has Channel_OnConnect(bool), Channel_OnRecv(const u8*, int),
// Channel_OnTimeOut(u32, int) and Channel_OnClose().
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "transport/channel/bi_i_channel.h"

namespace nskyz {
namespace av {

template <class T>
class CBIIChannelSinkAdapter : public CBIIChannelSink {
 public:
  CBIIChannelSinkAdapter() = default;
  explicit CBIIChannelSinkAdapter(T* host) { SetAdapterHost(host); }

  void SetAdapterHost(T* host) { m_host = host ? host->template GetWeakPtr<T>() : AVWeakPtr<T>(); }

  void OnConnect(bool ok) override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) host->Channel_OnConnect(ok);
  }
  // The data pointer is not kept beyond the call.
  void OnRecv(const u8* data, int length) override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) host->Channel_OnRecv(data, length);
  }
  void OnTimeOut(u32 id, int reason) override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) host->Channel_OnTimeOut(id, reason);
  }
  void OnClose() override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) host->Channel_OnClose();
  }

 protected:
  ~CBIIChannelSinkAdapter() override = default;

 private:
  AVWeakPtr<T> m_host;
};

}  // namespace av
}  // namespace nskyz
