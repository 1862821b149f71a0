#include "signalling/framing/cs_room_packet_codec.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

using roomframing::kNetOrder;

void CsCmdPacketCodec::SetCodeStruct() {
  CsRequestPacket* p = m_pSendST.Get();
  if (p->bufSignature.len > CsRequestPacket::kMaxSignatureBytes) {
    // The length is never logged with the bytes: the signature is a credential.
    KYZ_LOGE("binary request 0x%x refused: a signature of %u bytes does not fit its length byte", p->wSubCmd,
             p->bufSignature.len);
    m_bSuccess = false;
    return;
  }
  const uint64_t total = uint64_t{CsRequestPacket::kFixedBytes} + p->bufSignature.len + p->bufBody.len;
  if (!roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "binary request")) {
    m_bSuccess = false;
    return;
  }
  CBIPack& o = m_packOut;
  m_bSuccess = roomframing::AddBinaryHead(o, *p) && o.Adduint32(p->dwRoomId, kNetOrder) &&
               o.Adduint32(p->dwLocation, kNetOrder) &&
               o.Adduint8(static_cast<uint8_t>(p->bufSignature.len)) &&
               roomframing::AddBytes(o, p->bufSignature) && roomframing::AddBytes(o, p->bufBody) &&
               o.Adduint8(p->cEnd);
}

void CsCmdPacketCodec::SetDecodeStruct(CsRequestPacket* /*request*/) {
  CsResponsePacket* p = m_pRecvST.Get();
  CBIPack& in = m_packIn;
  m_bSuccess = roomframing::GetBinaryHead(in, *p) && in.Getuint32(&p->dwResult, kNetOrder, 1) &&
               in.GetStrWordLenHead(p->strErrMsg, 1) && roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
