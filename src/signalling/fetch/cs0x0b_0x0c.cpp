#include "signalling/fetch/cs0x0b_0x0c.h"

#include <new>

#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"

namespace Cs0x0B_0x0C {

using nskyz::av::roomframing::kNetOrder;

tagDataSend::tagDataSend() {
  wSubCmd = kSubCmd;
  wReplySubCmd = kReplySubCmd;
  dwTryCount = kTryCount;
  dwResendIntervalMs = kResendIntervalMs;
}

void CCmdCodec::SetCodeStruct() { m_bSuccess = m_packOut.Adduint32(m_pSendST->dwSeq, kNetOrder) != 0; }

void CCmdCodec::SetDecodeStruct(tagDataSend* send) {
  tagDataReply& r = *m_pRecvST;
  if (send != nullptr && r.wSubCmd != send->wReplySubCmd) KYZ_ASSERT_FAILED();
  uint16_t count = 0;
  if (!m_packIn.Getuint32(&r.dwValue1, kNetOrder, 1) || !m_packIn.Getuint32(&r.dwNewSeq, kNetOrder, 1) ||
      !m_packIn.Getuint16(&count, kNetOrder, 1)) {
    m_bSuccess = false;
    return;
  }
  // Members are read only as far as the body holds them: the count alone allocates nothing.
  while (r.users.size() < count) {
    r.users.emplace_back();
    tagUserInfo& u = r.users.back();
    if (!m_packIn.Getuint64(&u.u64Uin, kNetOrder, 1) || !m_packIn.Getuint8(&u.cFlag, 1) ||
        !m_packIn.Getuint8(&u.cFlag2, 1)) {
      m_bSuccess = false;
      return;
    }
  }
  m_bSuccess = m_packIn.Getuint32(&r.dwTrailing, kNetOrder, 1) != 0;
}

bool CCsCmdJob::FetchAll(uint32_t dwSeq, IFetchCallback* cb) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new (std::nothrow) tagDataSend());
  if (!send) return false;
  send->dwSeq = dwSeq;
  // Not safe: the completion comes on the network task, perhaps before this call returns.
  const bool accepted = SendCsCmdWithCallback(send.Get(), false, cb);
  if (accepted) {
    KYZ_LOGI("FetchAll Start(dwSeq=%u)", dwSeq);
  } else {
    KYZ_LOGI("FetchAll Error");
  }
  return accepted;
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  if (reply == nullptr) {
    KYZ_ASSERT_FAILED();
    result = EDWKCALLBACK_FAIL;
    return;
  }
  result = EDWKCALLBACK_SUCCESS;
  if (reply->dwResult != 0 || reply->users.empty()) return;
  const uint64_t self = nskyz::av::AVContextInfo::selfTinyId();
  for (const tagUserInfo& u : reply->users) {
    if (u.u64Uin == self) return;
  }
  KYZ_ASSERT_FAILED();
  KYZ_LOGE("SelfUin is not found in Cs0x0B_0x0C ReplyData");
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* /*send*/, tagDataReply* reply) {
  const int code = ReplyCode(reply);
  AVScopePtr<IFetchCallback> cb = GetCallback(true);  // a callback serves one fetch
  if (!cb) return;
  KYZ_LOGI("FetchAll Callback(eResult=%d, nRetCode=%d)", static_cast<int>(result), code);
  cb->OnCallback(result, reply);
}

}  // namespace Cs0x0B_0x0C
