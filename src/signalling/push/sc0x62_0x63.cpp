#include "signalling/push/sc0x62_0x63.h"

#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"

namespace Sc0x62_0x63 {

using nskyz::av::roomframing::kNetOrder;

void CCmdCodec::SetDecodeStruct(tagDataReply* /*send*/) {
  tagDataRecv& r = *m_pRecvST;
  m_bSuccess = m_packIn.Getuint32(&r.dwValue1, kNetOrder, 1) &&
               m_packIn.Getuint16(&r.wValue2, kNetOrder, 1) && m_packIn.Getuint8(&r.cClientType, 1) &&
               m_packIn.Getuint32(&r.dwValue4, kNetOrder, 1);
}

bool CScPushHandler::HandleRecvData(tagDataRecv* recv, tagDataReply* reply) {
  if (!KYZ_CHECK(recv != nullptr && reply != nullptr)) return false;
  if (AVScopePtr<IServerKickOutSink> sink = GetSink()) sink->OnNotify(recv->cClientType);
  return true;
}

}  // namespace Sc0x62_0x63
