// hbn_http_channel.h: the holder of one service request: it starts one request unit with the
// request's time-out (4000 ms with the header map, 10000 ms without), keeps it while it runs, and when
// the unit has finished removes it and then itself. Every channel with a request in flight is known
// to CancelAll, which the host's stop calls: after it nobody polls the main thread, so a request's end
// could never come back there.
// Threads:
// - the caller's thread: made and started;
// - worker task: a unit's end, carried on to the main thread (handled where it arrives when there is
//   no main thread any more or no host polls it);
// - main thread: the list changes and the channel ends; CancelAll.
// Locks:
// - m_mu: the unit list and the released flag;
// - the list of channels in flight (in the source): never held while a channel is called.
// Ownership: a new channel holds one reference, its creator's, and gives it up itself.
#pragma once

#include <string>
#include <vector>

#include "config/av_https_client.h"
#include "config/http_request_unit.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_main_thread_object.h"
#include "foundation/sys/xp_lock.h"
#include "transport/adapter/i_multi_video_cs_cmd_callback.h"

namespace nskyz {
namespace av {

class HBNHttpChannel : public AVMainThreadObjectRefCount {
 public:
  static constexpr unsigned int kHeaderTimeoutMs = 4000;
  static constexpr unsigned int kPlainTimeoutMs = 10000;

  HBNHttpChannel();

  void makeHttpRequest(const unsigned char* payload, unsigned int length, const std::string& url,
                       int serviceIndex, IMultiVideoCsCmdCallback* callback, const HttpHeaderMap& headers);
  void makeHttpRequest(const unsigned char* payload, unsigned int length, const std::string& url,
                       int serviceIndex, IMultiVideoCsCmdCallback* callback);
  // A unit is finished; on the main thread (queued there when called elsewhere).
  void HttpReqeustUnit_OnComplete(AVScopePtr<CHttpRequestUnit> unit);

  // Ends every channel's requests at once, on the calling thread (the host's main thread when it
  // stops): each pending callback hears 70010000 and "http request failed", each client is cancelled
  // without waiting for its server, and each channel gives up its creator's reference.
  static void CancelAll();
  // The channels with a request that has not ended yet.
  static size_t InFlightCount();

 protected:
  ~HBNHttpChannel() override;

 private:
  CHttpRequestUnit* AddUnit(IMultiVideoCsCmdCallback* callback, unsigned int timeoutMs);
  // Takes the unit (or every unit) out of the list and lets it go; once the list is empty the
  // creator's reference is given up, once however often this is reached.
  void EndUnits(CHttpRequestUnit* unit, bool all);

  CXPLock m_mu;
  std::vector<AVScopePtr<CHttpRequestUnit>> m_units KYZ_GUARDED_BY(m_mu);
  bool m_released KYZ_GUARDED_BY(m_mu) = false;
  AVScopePtr<CHttpReqeustUnitHolderCallBack<HBNHttpChannel>> m_holder;  // constant after construction
};

KYZ_AC_CLASS(HBNHttpChannel);
KYZ_AC_RECORD(HBNHttpChannel, HttpReqeustUnit_OnComplete);

}  // namespace av
}  // namespace nskyz
