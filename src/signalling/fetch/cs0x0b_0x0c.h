// cs0x0b_0x0c.h: the member list fetch, binary command 0x0B with reply 0x0C. The request body is
// the client's update sequence (u32); the reply body is {u32 (not used), the server's update
// sequence u32, u16 member count N, N members of {tiny id u64, media state u8, second state byte
// u8}, u32 (not used)}: 14 + 10 N bytes. The reply's result code says what the list means (0: the
// server's list, which is current when it has no members; -15: nothing changed; -8, -10, -11, -12:
// refused); the job completes with success whatever the code, and leaves it to the caller.
//
// The job sends without the safe flag, so its completion runs on the processor's network task, and
// it may come before the sending call has returned: the template stores the caller's callback and
// the sending flag before the send and takes them back when the processor refuses.
// Threads: FetchAll on the member manager's thread; the completion on the processor's network task.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "signalling/records/user_info.h"
#include "transport/command/bi_cmd_codec.h"

namespace Cs0x0B_0x0C {

constexpr uint16_t kSubCmd = 0x0B;
constexpr uint16_t kReplySubCmd = 0x0C;
constexpr uint32_t kTryCount = 3;
constexpr uint32_t kResendIntervalMs = 1000;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend();
  uint32_t dwSeq = 0;  // the update sequence of the client's list

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}
  uint32_t dwValue1 = 0;
  uint32_t dwNewSeq = 0;           // the update sequence of the server's list
  std::vector<tagUserInfo> users;  // kind of change and linked room stay 0
  uint32_t dwTrailing = 0;

 protected:
  ~tagDataReply() override = default;
};

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagDataSend, tagDataReply> {
 protected:
  void SetCodeStruct() override;
  // A count larger than the members that follow fails the decode.
  void SetDecodeStruct(tagDataSend* send) override;
};

class IFetchCallback : public AVObject {
 public:
  // The reply is borrowed for the call; null on a failure or time-out.
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagDataReply* reply) = 0;

 protected:
  ~IFetchCallback() override = default;
};

// The member manager's adapter: Host::Fetch_OnCallback(result, reply) while the manager lives.
template <class Host>
class CFetchCallback : public IFetchCallback {
 public:
  explicit CFetchCallback(Host* host) : m_host(host) {}
  void OnCallback(EDWKCALLBACK_RESULT result, tagDataReply* reply) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->Fetch_OnCallback(result, reply);
  }

 private:
  CDWKWeakHostLink<Host> m_host;
};

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IFetchCallback> {
 public:
  // Sends 0x0B with `dwSeq`; whether the processor took it. `cb` is called once, with the
  // completion, and released; a refused fetch keeps nothing and never completes.
  bool FetchAll(uint32_t dwSeq, IFetchCallback* cb);

  // Success whenever a reply came; a member list without the client's own tiny id is logged.
  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x0B_0x0C
