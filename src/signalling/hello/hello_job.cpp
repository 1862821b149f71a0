#include "signalling/hello/hello_job.h"

#include <new>

namespace Cs0x115_0x116 {

bool CCsCmdJob::Init(CHelloInfo* info) {
  if (!KYZ_CHECK(info != nullptr)) return false;
  AVScopePtr<CHelloInfo> kept;
  // A count that does not rise above one belongs to an object already being released.
  if (info->AddRef() > 1) {
    kept.Attach(info);
  } else {
    info->Release();
  }
  m_pHelloInfo = std::move(kept);
  info->Init();
  m_bMultiSend = true;
  return true;
}

bool CCsCmdJob::CreateSendData(tagHelloSend** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  *out = new tagDataSend();
  return true;
}

bool CCsCmdJob::Hello(tagHelloSend* send, IHelloCallback* callback) {
  if (!KYZ_CHECK(send != nullptr)) return false;
  auto* typed = dynamic_cast<tagDataSend*>(send);
  // A record the job did not make cannot go through its codec.
  const bool sent = KYZ_CHECK(typed != nullptr) && SendPBCsCmdWithCallback(typed, false, callback);
  if (m_pHelloInfo) m_pHelloInfo->Reset(send->dwTimeEnd, send->dwUTimeEnd);
  return sent;
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) {
  AVScopePtr<IHelloCallback> callback = GetCallback(true);
  if (!callback) return;
  // Not called when it is already being destroyed.
  if (callback->AddRef() > 1) callback->OnCallback(result, send, reply);
  callback->Release();
}

}  // namespace Cs0x115_0x116
