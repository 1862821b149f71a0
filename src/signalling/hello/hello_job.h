// hello_job.h: Cs0x115_0x116::CCsCmdJob, the heartbeat job: it sends each heartbeat record as a
// protocol-message command whose completion stays on the network task, restarts the counters'
// period with every heartbeat, and hands the completion to the callback of the last heartbeat
// sent. It is concurrent: a heartbeat in flight never blocks the next, and when two are
// outstanding only the first completion reaches the callback (which each successful Hello sets).
// Threads: as IHelloJob; the template's job lock guards the callback slot.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/hello/hello_cmd_codec.h"
#include "signalling/hello/i_hello_job.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

namespace Cs0x115_0x116 {

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IHelloCallback, IHelloJob> {
 public:
  bool Init(CHelloInfo* info) override;
  bool CreateSendData(tagHelloSend** out) override;
  bool Hello(tagHelloSend* send, IHelloCallback* callback) override;

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

  CHelloInfo* GetHelloInfo() const { return m_pHelloInfo.get(); }

 protected:
  ~CCsCmdJob() override = default;

 private:
  AVScopePtr<CHelloInfo> m_pHelloInfo;  // the worker task's; set by Init
};

}  // namespace Cs0x115_0x116
