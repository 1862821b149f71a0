// bi_channel_sink_holder.h: the counted sink of a request channel and the calls that report to it.
// Each report takes a reference on the sink under the lock and calls it after the lock is dropped,
// so a sink may replace itself or release the channel from inside a call.
// Threads: Set and Take may be called from any thread; the Notify calls run on the channel's task.
#pragma once

#include <vector>

#include "foundation/sys/xp_lock.h"
#include "transport/channel/bi_i_channel.h"

namespace nskyz {
namespace av {

class CBIChannelSinkHolder {
 public:
  CBIChannelSinkHolder();
  // Releases the sink still held.
  ~CBIChannelSinkHolder();
  CBIChannelSinkHolder(const CBIChannelSinkHolder&) = delete;
  CBIChannelSinkHolder& operator=(const CBIChannelSinkHolder&) = delete;

  // Takes a reference on the new sink and releases the old one; null detaches.
  void Set(CBIIChannelSink* sink);
  // The sink with one reference for the caller, or null.
  CBIIChannelSink* Take();

  void NotifyConnect(bool ok);
  void NotifyRecv(const u8* data, int length);
  // One report per id, in order; nothing when ids is empty.
  void NotifyTimeOut(const std::vector<u32>& ids, int reason);
  void NotifyClose();

 private:
  CXPLock m_lock;  // the owner may set the sink on any thread
  CBIIChannelSink* m_sink KYZ_GUARDED_BY(m_lock) = nullptr;
};

// Holds a reference on a counted object for a scope: every channel callback holds one on its channel,
// so a sink releasing the channel from inside a call does not destroy it under the callback.
template <class T>
class CBIRefScope {
 public:
  explicit CBIRefScope(T* p) : m_p(p) { m_p->AddRef(); }
  ~CBIRefScope() { m_p->Release(); }
  CBIRefScope(const CBIRefScope&) = delete;
  CBIRefScope& operator=(const CBIRefScope&) = delete;

 private:
  T* m_p;
};

}  // namespace av
}  // namespace nskyz
