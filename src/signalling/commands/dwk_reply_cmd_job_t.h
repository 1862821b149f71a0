// dwk_reply_cmd_job_t.h: what the in-room protocol-message commands share: the reply record of
// the commands whose reply carries nothing but its head (tagEmptyCsCmdReplyT), the caller's
// completion interface of those whose caller gets the reply itself (IDWKReplyCallbackT, one type
// per command) and their job (CDWKReplyCmdJobT): success only with a reply of result
// code 0, one completion logged as "<name> Callback(eResult=%d, nRetCode=%d)" and handed to the
// stored callback's OnCallback(result, reply), which is then let go.
// Threads: as CDWKCsCmdJobT; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

template <uint16_t ReplySubCmd>
struct tagEmptyCsCmdReplyT : tagCsCmdDataReply {
  tagEmptyCsCmdReplyT() : tagCsCmdDataReply(ReplySubCmd) {}

 protected:
  ~tagEmptyCsCmdReplyT() override = default;
};

// The reply is borrowed for the call and null without one.
template <uint16_t SubCmd>
class IDWKReplyCallbackT : public AVObject {
 public:
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) = 0;

 protected:
  ~IDWKReplyCallbackT() override = default;
};

template <class Send, class Reply, class Codec, class CallbackIf>
class CDWKReplyCmdJobT : public CDWKCsCmdJobT<Send, Reply, Codec, CallbackIf> {
 public:
  void HandleReplyData(EDWKCALLBACK_RESULT& result, Send* /*send*/, Reply* reply) override {
    this->AcceptResultCodeZero(result, reply);
  }
  void Callback(EDWKCALLBACK_RESULT result, Send* /*send*/, Reply* reply) override {
    KYZ_LOGE("%s Callback(eResult=%d, nRetCode=%d)", m_szName, static_cast<int>(result),
             this->ReplyCode(reply));
    if (AVScopePtr<CallbackIf> callback = this->GetCallback(true)) callback->OnCallback(result, reply);
  }

 protected:
  // `name` (a literal) opens the completion's log line.
  explicit CDWKReplyCmdJobT(const char* name) : m_szName(name) {}
  ~CDWKReplyCmdJobT() override = default;

 private:
  const char* const m_szName;
};
