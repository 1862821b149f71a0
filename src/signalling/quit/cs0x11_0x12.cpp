#include "signalling/quit/cs0x11_0x12.h"

#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"

namespace Cs0x11_0x12 {

using nskyz::av::roomframing::kNetOrder;

tagDataSend::tagDataSend(uint32_t reason) : dwQuitReason(reason) {
  wSubCmd = kSubCmd;
  wReplySubCmd = kReplySubCmd;
  dwTryCount = kTryCount;
  dwResendIntervalMs = kResendIntervalMs;
}

void CCmdCodec::SetCodeStruct() {
  m_bSuccess = m_packOut.Adduint32(m_pSendST->dwQuitReason, kNetOrder) != 0 &&
               m_packOut.Adduint32(m_pSendST->dwValue2, kNetOrder) != 0;
}

void CCmdCodec::SetDecodeStruct(tagDataSend* send) {
  if (send != nullptr && m_pRecvST->wSubCmd != send->wReplySubCmd) KYZ_ASSERT_FAILED();
  if (!m_packIn.Getuint32(&m_pRecvST->dwReplyValue, kNetOrder, 1)) m_bSuccess = false;
}

}  // namespace Cs0x11_0x12
