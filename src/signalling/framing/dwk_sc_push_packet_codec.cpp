#include "signalling/framing/dwk_sc_push_packet_codec.h"

using nskyz::av::roomframing::kNetOrder;

void CDWKScPushPacketCodec::SetCodeStruct() {
  tagScPushPacketReply* p = m_pSendST.Get();
  const uint64_t total = uint64_t{tagScPushPacketReply::kFixedBytes} + p->bufBody.len;
  if (!nskyz::av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "push acknowledgement")) {
    m_bSuccess = false;
    return;
  }
  nskyz::av::CBIPack& o = m_packOut;
  m_bSuccess = nskyz::av::roomframing::AddBinaryHead(o, *p) && o.Adduint32(p->dwRoomId, kNetOrder) &&
               o.Adduint32(p->dwLocation, kNetOrder) && o.Adduint32(p->dwResult, kNetOrder) &&
               nskyz::av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void CDWKScPushPacketCodec::SetDecodeStruct(tagScPushPacketReply* /*send*/) {
  tagScPushPacketRecv* p = m_pRecvST.Get();
  nskyz::av::CBIPack& in = m_packIn;
  m_bSuccess = nskyz::av::roomframing::GetBinaryHead(in, *p) && in.Getuint32(&p->dwRoomId, kNetOrder, 1) &&
               nskyz::av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}
