#include "transport/channel/bi_channel_sink_holder.h"

namespace nskyz {
namespace av {

CBIChannelSinkHolder::CBIChannelSinkHolder() = default;

CBIChannelSinkHolder::~CBIChannelSinkHolder() {
  if (m_sink) m_sink->Release();
}

void CBIChannelSinkHolder::Set(CBIIChannelSink* sink) {
  if (sink) sink->AddRef();
  CBIIChannelSink* old;
  {
    CXPLockGuard guard(m_lock);
    old = m_sink;
    m_sink = sink;
  }
  if (old) old->Release();
}

CBIIChannelSink* CBIChannelSinkHolder::Take() {
  CXPLockGuard guard(m_lock);
  CBIIChannelSink* s = m_sink;
  if (s) s->AddRef();
  return s;
}

void CBIChannelSinkHolder::NotifyConnect(bool ok) {
  if (CBIIChannelSink* s = Take()) {
    s->OnConnect(ok);
    s->Release();
  }
}

void CBIChannelSinkHolder::NotifyRecv(const u8* data, int length) {
  if (CBIIChannelSink* s = Take()) {
    s->OnRecv(data, length);
    s->Release();
  }
}

void CBIChannelSinkHolder::NotifyTimeOut(const std::vector<u32>& ids, int reason) {
  if (ids.empty()) return;
  if (CBIIChannelSink* s = Take()) {
    for (u32 id : ids) s->OnTimeOut(id, reason);
    s->Release();
  }
}

void CBIChannelSinkHolder::NotifyClose() {
  if (CBIIChannelSink* s = Take()) {
    s->OnClose();
    s->Release();
  }
}

}  // namespace av
}  // namespace nskyz
