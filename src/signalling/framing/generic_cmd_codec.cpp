#include "signalling/framing/generic_cmd_codec.h"

#include "signalling/framing/room_framing.h"

namespace Cs0xXX_0xXX {

void CCmdCodec::SetCodeStruct() {
  m_bSuccess = nskyz::av::roomframing::AddBytes(m_packOut, m_pSendST->bufRawBody);
}

void CCmdCodec::SetDecodeStruct(tagCsCmdDataSend* send) {
  tagCsCmdDataReply* reply = m_pRecvST.Get();
  if (send != nullptr) reply->wSubCmd = send->wReplySubCmd;
  m_bSuccess = nskyz::av::roomframing::ReadBytes(m_packIn, m_packIn.GetBufferByteLeft(), reply->bufRawBody);
}

}  // namespace Cs0xXX_0xXX
